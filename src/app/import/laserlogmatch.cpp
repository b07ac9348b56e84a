/*
 * Compares a log's lines with the ablations found in a measured signal, by number and by median
 * length. The log's own lengths and gaps set the parameters of the search, so they are worked out
 * before the signal is examined. Differences are collected as phrases and joined into one
 * sentence; when the comparison cannot be made, the text stays empty as well.
 */
#include "import/laserlogmatch.h"

#include "selections/signalablationfinder.h"

#include <QObject>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace laserlogmatch {

// Takes a copy because nth_element reorders it. For an even count this is the upper of the two
// middle values: 1, 2, 3, 4 gives 3.
double median(std::vector<double> values)
{
    if (values.empty())
        return std::numeric_limits<double>::quiet_NaN();
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(middle), values.end());
    return values[middle];
}

} // namespace laserlogmatch

LaserLogMatch::Result LaserLogMatch::check(const arma::vec &time, const arma::vec &signal,
                                           const QList<QPair<double, double>> &lines)
{
    Result result;
    result.logLines = lines.size();
    result.logSeconds = result.dataSeconds = std::numeric_limits<double>::quiet_NaN();
    if (lines.isEmpty() || time.n_elem < 4 || time.n_elem != signal.n_elem)
        return result;

    // Gaps are measured between neighbours, so the lines must be in order of their start; the
    // caller's list stays as it is.
    QList<QPair<double, double>> sorted = lines;
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> lengths, gaps;
    for (int i = 0; i < sorted.size(); ++i) {
        lengths.push_back(sorted.at(i).second - sorted.at(i).first);
        if (i > 0)
            gaps.push_back(sorted.at(i).first - sorted.at(i - 1).second);
    }
    result.logSeconds = laserlogmatch::median(lengths);
    // The median keeps a few pauses in the recording from distorting the usual distance between
    // points.
    const double step = arma::median(arma::diff(time));
    // A single line has no neighbour, so its gap is infinite and cannot fail the spacing test.
    const double gap =
        gaps.empty() ? std::numeric_limits<double>::infinity() : *std::min_element(gaps.begin(), gaps.end());
    // Lines that follow each other more closely than a few points cannot be told apart in the signal.
    if (!(step > 0) || !(gap > 4 * step) || !(result.logSeconds > 4 * step))
        return result;

    arma::vec values = signal;
    values.elem(arma::find_nonfinite(values)).zeros();
    SignalAblationFinder::Parameters parameters;
    // Lines of 30 s that are 1.2 s apart give a minimum of 15 s and a bridge of 0.6 s. Keeping the
    // bridge at half the smallest gap prevents neighbouring ablations from being joined.
    parameters.minDuration = 0.5 * result.logSeconds;
    parameters.bridge = std::min(1.0, 0.5 * gap);
    const SignalAblationFinder::Result found = SignalAblationFinder(parameters).find(time, values);
    result.ablations = found.ablations.size();
    std::vector<double> seen;
    for (const SignalAblationFinder::Span &span : found.ablations)
        seen.push_back(span.end - span.start);
    // Without any ablation this is NaN, which skips the length comparison below and leaves only
    // the count to report.
    result.dataSeconds = laserlogmatch::median(seen);

    QStringList faults;
    if (result.ablations != result.logLines) {
        const auto count = [](int n, const QString &one, const QString &many) { return n == 1 ? one : many.arg(n); };
        faults << QObject::tr("the log has %1, the data shows %2")
                      .arg(count(result.logLines, QObject::tr("1 line"), QObject::tr("%1 lines")),
                           result.ablations == 0
                               ? QObject::tr("no ablation")
                               : count(result.ablations, QObject::tr("1 ablation"), QObject::tr("%1 ablations")));
    }
    // The signal's edges move by a few points with the wash-out: a tenth, or a second, is allowed.
    if (std::isfinite(result.dataSeconds) &&
        std::abs(result.logSeconds - result.dataSeconds) > std::max({1.0, 4 * step, 0.1 * result.dataSeconds}))
        faults << QObject::tr("its lines last %1 s, the ablations in the data %2 s")
                      .arg(result.logSeconds, 0, 'f', 1)
                      .arg(result.dataSeconds, 0, 'f', 1);
    if (!faults.isEmpty())
        result.text = QObject::tr("The laser log does not match the data: %1.").arg(faults.join(QStringLiteral("; ")));
    return result;
}
