#include "splines/weightedlinearfitinterpolator.h"

#include <QDebug>

#include <limits>
#include <stdexcept>

WeightedLinearFitInterpolator::WeightedLinearFitInterpolator(const MireloArray &x, const MireloArray &y,
                                                             const MireloArray &w)
{
    try {
        const MireloArray weights = 1.0 / arma::square(w);
        // Fitted on x centred at its weighted mean, so large x (epoch seconds) keep their precision.
        const double centre = arma::accu(weights % x) / arma::accu(weights);
        // No points or equal x give a singular system; centring must not hide that behind rounding.
        if (x.n_elem == 0 || x.min() == x.max())
            throw std::runtime_error("inv(): matrix is singular");
        arma::mat design(x.n_elem, 2);
        design.col(0).ones();
        design.col(1) = x - centre;
        const arma::mat weighted = design.t() * arma::diagmat(weights);
        const arma::mat inverse = arma::inv(weighted * design);
        const MireloArray beta = inverse * (weighted * y);
        m_slope = beta(1);
        m_intercept = beta(0) - m_slope * centre;
    } catch (const std::exception &e) {
        m_slope = std::numeric_limits<double>::quiet_NaN();
        m_intercept = std::numeric_limits<double>::quiet_NaN();
        qDebug() << e.what();
    }
}
