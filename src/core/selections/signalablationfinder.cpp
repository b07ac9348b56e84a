#include "selections/signalablationfinder.h"

#include <QObject>

#include <algorithm>
#include <cmath>

namespace {

// Neighbouring ablation edges look this far (s) into the ablation for its level.
constexpr double s_levelWindow = 5.0;
// Fractions of the ablation's median that mark its body, and of its last level that marks the fall.
constexpr double s_bodyFraction = 0.3;
constexpr double s_fallFraction = 0.7;
// Gas blanks shorter than this (s) after trimming are left out.
constexpr double s_minBaseline = 1.0;

struct Run
{
    arma::uword first = 0;
    arma::uword last = 0;
};

double medianOf(const arma::vec &values)
{
    return values.is_empty() ? 0.0 : arma::median(values);
}

QString number(double value)
{
    return QString::number(value, 'g', 4);
}

// Runs of consecutive points above the threshold, joined across dips shorter than bridge seconds.
QList<Run> runsAbove(const arma::vec &time, const arma::vec &signal, double threshold, double bridge)
{
    QList<Run> runs;
    const arma::uword n = signal.n_elem;
    for (arma::uword i = 0; i < n; ++i) {
        if (!(signal(i) > threshold))
            continue;
        arma::uword j = i;
        while (j + 1 < n && signal(j + 1) > threshold)
            ++j;
        if (!runs.isEmpty() && time(i) - time(runs.last().last) < bridge)
            runs.last().last = j;
        else
            runs << Run{i, j};
        i = j;
    }
    return runs;
}

// The values of the run between two times (both inclusive).
arma::vec valuesBetween(const arma::vec &time, const arma::vec &signal, const Run &run, double from, double to)
{
    const arma::vec t = time.subvec(run.first, run.last);
    const arma::vec v = signal.subvec(run.first, run.last);
    return v.elem(arma::find(t >= from && t <= to));
}

// Laser on: where the rise crosses halfway (in decades) from the gas blank to the ablation's
// first level, interpolated between the two points around it.
double riseEdge(const arma::vec &time, const arma::vec &signal, const Run &run, double blank)
{
    const double body = s_bodyFraction * medianOf(signal.subvec(run.first, run.last));
    arma::uword s = run.first;
    while (s < run.last && signal(s) < body)
        ++s;
    const double head = medianOf(valuesBetween(time, signal, run, time(s), time(s) + s_levelWindow));
    const double floor = std::max(blank, 1e-9);
    const auto decades = [floor](double v) { return std::log10(std::max(v, floor)); };
    const double level = 0.5 * (decades(blank) + decades(head));
    arma::uword k = run.first;
    while (k < run.last && decades(signal(k)) < level)
        ++k;
    if (k == 0)
        return time(0);
    const double below = decades(signal(k - 1)), above = decades(signal(k));
    if (!(above > below))
        return time(k);
    return time(k - 1) + (level - below) / (above - below) * (time(k) - time(k - 1));
}

// Laser off: where the signal first falls under 70 % of its level over the last seconds of the
// ablation, interpolated between the two points around it.
double fallEdge(const arma::vec &time, const arma::vec &signal, const Run &run)
{
    const double body = s_bodyFraction * medianOf(signal.subvec(run.first, run.last));
    arma::uword e = run.last;
    while (e > run.first && signal(e) < body)
        --e;
    const double tail = medianOf(valuesBetween(time, signal, run, time(e) - s_levelWindow, time(e)));
    const double level = s_fallFraction * tail;
    arma::uword k = run.last;
    while (k > run.first && signal(k) < level)
        --k;
    if (k + 1 >= signal.n_elem)
        return time(k);
    const double above = signal(k), below = signal(k + 1);
    if (!(above > below))
        return time(k);
    return time(k) + (above - level) / (above - below) * (time(k + 1) - time(k));
}

} // namespace

SignalAblationFinder::SignalAblationFinder() = default;

SignalAblationFinder::SignalAblationFinder(const Parameters &parameters) : m_parameters(parameters) {}

double SignalAblationFinder::blankLevel(const arma::vec &signal)
{
    const arma::vec finite = signal.elem(arma::find_finite(signal));
    if (finite.is_empty())
        return 0.0;
    const arma::vec sorted = arma::sort(finite);
    const arma::uword quarter = std::max<arma::uword>(1, sorted.n_elem / 4);
    return arma::median(sorted.head(quarter));
}

double SignalAblationFinder::defaultThreshold(const arma::vec &signal)
{
    const double blank = blankLevel(signal);
    if (blank > 0.0)
        return 10.0 * blank;
    const arma::vec finite = signal.elem(arma::find_finite(signal));
    return finite.is_empty() ? 0.0 : 0.01 * finite.max();
}

SignalAblationFinder::Result SignalAblationFinder::find(const arma::vec &time, const arma::vec &signal) const
{
    Result result;
    const Parameters &p = m_parameters;
    result.threshold = std::isfinite(p.threshold) ? p.threshold : defaultThreshold(signal);
    const QString threshold = number(result.threshold);
    if (time.n_elem != signal.n_elem || time.n_elem < 3) {
        result.message = QObject::tr("The signal has %1 points and %2 times: too few to find ablations in.")
                             .arg(signal.n_elem)
                             .arg(time.n_elem);
        return result;
    }
    const arma::vec finite = signal.elem(arma::find_finite(signal));
    const double highest = finite.is_empty() ? 0.0 : finite.max();
    if (!(highest > result.threshold)) {
        result.message = QObject::tr("No ablation found: the signal never rises above the threshold %1 (its highest "
                                     "value is %2).")
                             .arg(threshold, number(highest));
        return result;
    }
    const arma::uvec above = arma::find(signal > result.threshold);
    if (above.n_elem == signal.n_elem) {
        result.message = QObject::tr("No ablation found: the signal stays above the threshold %1 over the whole "
                                     "file, so there is no gas blank to tell ablations apart.")
                             .arg(threshold);
        return result;
    }

    const double blank = blankLevel(signal);
    const QList<Run> runs = runsAbove(time, signal, result.threshold, p.bridge);
    int partial = 0, tooShort = 0;
    // The gas blank before an ablation starts where the signal last fell back under the threshold.
    double blankStart = time(0);
    bool atFileStart = true;
    for (const Run &run : runs) {
        const double after = run.last + 1 < signal.n_elem ? time(run.last + 1) : time(run.last);
        // An ablation cut by the file's start or end has an edge the signal does not show.
        if (run.first == 0 || run.last + 1 >= signal.n_elem) {
            ++partial;
        } else {
            const Span edges{riseEdge(time, signal, run, blank), fallEdge(time, signal, run)};
            if (edges.end - edges.start >= p.minDuration) {
                result.ablations << edges;
                const Span trimmed{edges.start + p.startTrim, edges.end - p.endTrim};
                if (trimmed.end > trimmed.start)
                    result.selections << trimmed;
                const Span gap{atFileStart ? blankStart : blankStart + p.endTrim, edges.start - p.startTrim};
                if (gap.end - gap.start >= s_minBaseline)
                    result.baselines << gap;
            } else {
                ++tooShort;
            }
        }
        blankStart = after;
        atFileStart = false;
    }
    if (result.ablations.isEmpty())
        result.message = QObject::tr("No ablation found: %1 rise(s) above the threshold %2 were cut by the file's "
                                     "start or end and %3 lasted less than %4 s.")
                             .arg(partial)
                             .arg(threshold)
                             .arg(tooShort)
                             .arg(number(p.minDuration));
    return result;
}
