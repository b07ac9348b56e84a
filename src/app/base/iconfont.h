#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace fa {

// Icon styles of the callers; the font has one style, so every style draws the same glyph.
enum Style : int { Solid = 0, Regular = 1, Brands = 2 };

// The program's icon font: glyphs of the embedded Font Awesome 4.7 font by name or code point, drawn at any
// size. Newer names draw the glyph of their older name; a name or code point the font lacks draws a neutral
// glyph. Option "color" (a QColor or a colour name) sets the colour.
class IconFont : public QObject
{
    Q_OBJECT

public:
    explicit IconFont(QObject *parent = nullptr);

    // Loads the embedded font (once; later calls change nothing) and sets the property "Initialized" to true.
    // False when the font cannot be loaded; icons are then empty.
    bool initFontAwesome();

    QIcon icon(const QString &name, const QVariantMap &options = QVariantMap()) const;
    QIcon icon(int style, int character, const QVariantMap &options = QVariantMap()) const;

    // The family name of the loaded font; empty before initFontAwesome or when it failed.
    QString fontFamily() const { return m_family; }

    // The code point of a glyph name, 0 when the font has no glyph of that name.
    static char32_t codePoint(const QString &name);
    static bool hasGlyph(char32_t codePoint);
    // The neutral glyph drawn for names and code points the font lacks.
    static char32_t fallbackCodePoint();

private:
    QIcon glyphIcon(char32_t codePoint, const QVariantMap &options) const;

    int m_fontId = -1;
    QString m_family;
};

} // namespace fa
