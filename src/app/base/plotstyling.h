#pragma once

#include <QColor>

class QCustomPlot;
class QPalette;

// The background of a plot on a widget whose buttons have that colour: lightened by how dark the
// colour is, a quarter less saturated, lightened once more.
QColor plotBackground(const QColor &button);
// That background from the plot's parent widget, the window's text colour on the four axes, a white
// axis rectangle. A plot without a parent widget stays as it is.
void stylePlot(QCustomPlot *plot, const QPalette &windowPalette);
