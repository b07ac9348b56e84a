#pragma once

#include "mireloarray.h"

#include <QBrush>
#include <QPen>
#include <QVector>

#include <utility>

class QCPAxis;
class QCPCurve;
class QCPLayer;
class QCustomPlot;

// The confidence ellipse of a bivariate normal point: 100 points (key, value), the last equal to the
// first. Throws std::runtime_error when the covariance cannot be decomposed or holds NaN.
std::pair<arma::vec, arma::vec> errorEllipsePoints(double x, double sx, double y, double sy, double rho,
                                                   double confidence);

// The ellipse as a closed curve on the plot (which owns it); null axes mean the plot's xAxis and yAxis and
// a null layer the current one. A failure gives an empty curve and a debug line. GUI thread only.
QCPCurve *plotErrorEllipse(QCustomPlot *plot, double x, double sx, double y, double sy, double rho, const QBrush &brush,
                           const QPen &pen, QCPLayer *layer, QCPAxis *keyAxis, QCPAxis *valueAxis, double confidence);
// The record holds x, y, sx, sy, one value not read, and rho; a shorter record gives an empty curve.
QCPCurve *plotErrorEllipse(QCustomPlot *plot, const QVector<double> &record, const QBrush &brush, const QPen &pen,
                           QCPLayer *layer, QCPAxis *keyAxis, QCPAxis *valueAxis, double confidence);
