#pragma once

#include <QColor>
#include <QList>

// count colours from first, each next hue moved on by the golden ratio at the same saturation and value.
QList<QColor> distinctColors(int count, const QColor &first);
