#pragma once

#include "independentreduction.h"
#include "realdatasession.h"

#include <QtTest>

#include <cmath>

// The three limits of detection of the trace-elements run recomputed from the raw counts alone:
// the baseline window the results take (the first at or after the selection's middle, else the last),
// its standard deviation and mean in counts per second, the dwell time from the counts' quantum (one
// count is 1/dwell counts per second), and the sensitivity in the sample (the primary glass's response
// per ppm, scaled by the internal standard's yield in the sample against the glass).
namespace lodcheck {

struct Limits
{
    double longerich;
    double howell;
    double pettke;
};

// The smallest step between the distinct values: one count per dwell time.
inline double countQuantum(const arma::vec &cps)
{
    const arma::vec v = arma::unique(cps);
    double q = HUGE_VAL;
    for (arma::uword i = 1; i < v.n_elem; ++i)
        q = std::min(q, v[i] - v[i - 1]);
    return q;
}

inline Limits independent(const terealdata::RealSession &session, const terealdata::IndependentReduction &hand,
                          const terealdata::Window &w, const QString &ch)
{
    using namespace terealdata;
    QList<Window> gas;
    for (const Window &b : session.windows)
        if (b.group == QLatin1String("Baseline"))
            gas << b;
    const auto mid = [&session](const Window &x) { return session.exportOf(x.file).start + (x.from + x.to) / 2.0; };
    Window b = gas.last();
    for (const Window &g : gas) {
        if (mid(g) >= mid(w)) {
            b = g;
            break;
        }
    }
    const Export &be = session.exportOf(b.file);
    const arma::vec counts = be.counts.at(ch);
    const arma::vec gasCounts = counts.elem(pointsOf(be, b.from, b.to));
    const double sigma = arma::stddev(gasCounts);
    const double B = arma::mean(gasCounts);
    const double nb = double(gasCounts.n_elem);
    const double ns = double(pointsOf(session.exportOf(w.file), w.from, w.to).n_elem);
    const double tau = 1.0 / countQuantum(gasCounts);

    // Calcite: 40.04 wt% Ca; the internal standard's counts per ppm in the sample against the glass's.
    const double ca = 400400.0;
    const arma::vec isCps = hand.cps(w, QStringLiteral("Ca43")).elem(hand.points(w));
    const double yield =
        arma::mean(isCps / ca) / (hand.response(QStringLiteral("Ca43")) / hand.primaryValue(QStringLiteral("Ca43")));
    const double S = hand.response(ch) / hand.primaryValue(ch) * yield;
    const double root = std::sqrt(1.0 / ns + 1.0 / nb);
    return {3.0 * sigma * root / S, 3.0 * (sigma == 0.0 ? 7.0 : sigma) * root / S,
            (3.29 * std::sqrt(B * tau * ns * (1.0 + ns / nb)) + 2.71) / (ns * tau * S)};
}

} // namespace lodcheck
