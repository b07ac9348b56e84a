#pragma once

#include <QString>

class QWidget;

// Asks "Replace file?" when path names an existing file. True when nothing is there or the user
// chose Yes.
bool mayReplaceFile(QWidget *parent, const QString &path);
