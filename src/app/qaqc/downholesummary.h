#pragma once

#include "upbgeochronology.h"

#include <QStringList>

class QCustomPlot;

// The down-hole fractionation summary: one panel per fitted ratio (selections, mean curve, fit and
// the fit's error and bias) and a panel of residual histograms. Throws what the numeric library
// throws for an empty mean curve or curves of different lengths; panels built so far stay.
void buildDownholeSummary(QCustomPlot *plot, const UPbGeochronology::DownholeMap &downhole, const QStringList &labels,
                          bool calculate208);

// Error (root of the summed squares over m - 1) and bias (mean) of the finite percentage residuals
// (mean - fit) * 100 / fit.
QPair<double, double> downholeFiguresOfMerit(const arma::vec &mean, const arma::vec &fit);
