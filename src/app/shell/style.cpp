/*
 * Selects Qt's built-in Fusion style instead of the platform's own.
 */
#include "shell/style.h"

#include <QApplication>

void loadStyle()
{
    QApplication::setStyle(QStringLiteral("Fusion"));
}
