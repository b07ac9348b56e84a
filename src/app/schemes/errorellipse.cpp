/*
 * Computes the confidence ellipse of a correlated x-y pair and draws it as a plot curve. The
 * covariance matrix built from the two errors and rho is decomposed; its eigenvectors give the
 * tilt, and its eigenvalues with a chi-squared quantile give the half-axes. The record overload
 * only reorders its values and calls the main one, which turns a computation error into a debug
 * line and an empty curve, so callers get a curve object either way.
 */
#include "errorellipse.h"

#include "chisquaredquantile.h"

#include <qcustomplot.h>

#include <QDebug>

#include <cmath>
#include <stdexcept>

namespace {

const char *const kFailure = "The was a problem plotting an ellipse.";

QCPCurve *emptyCurve(QCustomPlot *plot, QCPAxis *keyAxis, QCPAxis *valueAxis)
{
    return new QCPCurve(keyAxis ? keyAxis : plot->xAxis, valueAxis ? valueAxis : plot->yAxis);
}

} // namespace

std::pair<arma::vec, arma::vec> errorEllipsePoints(double x, double sx, double y, double sy, double rho,
                                                   double confidence)
{
    const double c = (sx * rho) * sy;
    const arma::mat cov = {{sx * sx, c}, {c, sy * sy}};
    arma::vec eigval;
    arma::mat eigvec;
    if (!cov.is_finite() || !arma::eig_sym(eigval, eigvec, cov, "dc"))
        throw std::runtime_error(kFailure);
    if (eigval.has_nan())
        throw std::runtime_error(kFailure);
    // The half-axes below rely on this order: a belongs to the smaller eigenvalue and its
    // direction phi, b to the larger one at right angles.
    const arma::uvec order = arma::sort_index(eigval, "ascend");
    eigval = eigval.elem(order);
    eigvec = eigvec.cols(order);

    const double phi = std::atan2(eigvec(1, 0), eigvec(0, 0));
    // Two degrees of freedom, as x and y vary together. With sx 1, sy 2, rho 0 and confidence
    // 0.95, q is about 5.99, so a is about 2.45 and b about 4.90, along y.
    const double q = chiSquaredQuantile(confidence, 2.0);
    const double a = std::sqrt(eigval[0]) * (2.0 * std::sqrt(q)) * 0.5;
    const double b = std::sqrt(eigval[1]) * (2.0 * std::sqrt(q)) * 0.5;

    arma::vec keys(100), values(100);
    for (int k = 0; k < 100; ++k) {
        // The step is a full turn divided by 99; the last angle is written out as the full turn,
        // so the outline closes without the product's rounding.
        const double theta = k == 99 ? 6.283185307179586 : k * 0.06346651825433926;
        keys[k] = (std::cos(theta) * (a * std::cos(phi)) + x) - std::sin(theta) * (b * std::sin(phi));
        values[k] = (std::cos(theta) * (a * std::sin(phi)) + y) + std::sin(theta) * (b * std::cos(phi));
    }
    return {keys, values};
}

QCPCurve *plotErrorEllipse(QCustomPlot *plot, double x, double sx, double y, double sy, double rho, const QBrush &brush,
                           const QPen &pen, QCPLayer *layer, QCPAxis *keyAxis, QCPAxis *valueAxis, double confidence)
{
    keyAxis = keyAxis ? keyAxis : plot->xAxis;
    valueAxis = valueAxis ? valueAxis : plot->yAxis;
    std::pair<arma::vec, arma::vec> points;
    try {
        points = errorEllipsePoints(x, sx, y, sy, rho, confidence);
    } catch (const std::exception &error) {
        qDebug().noquote() << error.what();
        return emptyCurve(plot, keyAxis, valueAxis);
    }
    auto *curve = new QCPCurve(keyAxis, valueAxis);
    curve->setData(QVector<double>(points.first.begin(), points.first.end()),
                   QVector<double>(points.second.begin(), points.second.end()));
    if (layer)
        curve->setLayer(layer);
    curve->setPen(pen);
    curve->setBrush(brush);
    curve->setLineStyle(QCPCurve::lsLine);
    return curve;
}

QCPCurve *plotErrorEllipse(QCustomPlot *plot, const QVector<double> &record, const QBrush &brush, const QPen &pen,
                           QCPLayer *layer, QCPAxis *keyAxis, QCPAxis *valueAxis, double confidence)
{
    if (record.size() < 6) {
        qDebug().noquote() << kFailure << "The record holds" << record.size() << "values, not 6.";
        return emptyCurve(plot, keyAxis, valueAxis);
    }
    // The record keeps both values before both errors, while the parameters pair each value with
    // its error, hence the order 0, 2, 1, 3.
    return plotErrorEllipse(plot, record[0], record[2], record[1], record[3], record[5], brush, pen, layer, keyAxis,
                            valueAxis, confidence);
}
