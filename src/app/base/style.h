#pragma once

#include <QByteArray>
#include <QPalette>
#include <QString>

// The palette and the style sheet that a style file gives.
struct StyleResult
{
    QPalette palette;
    QString sheet;
};

// Builds palette and sheet from the text of a style file in its dark or light variant, starting from start.
StyleResult buildStyle(const QByteArray &text, bool dark, const QPalette &start);

// Gives the whole program its look: the Fusion style, then palette, sheet and font from the built-in style
// file in the variant of the setting "Style"; the application object must exist.
void loadStyle();

// As loadStyle, with the style file at path.
void loadStyleFrom(const QString &path);
