#pragma once

#include "mireloarray.h"
#include "mirelocore.h"

#include <QList>
#include <QString>

#include <limits>

// Finds the ablations of one signal file from its signal alone, where no laser log tells them:
// a laser-on jump above the gas blank, the laser-off fall, and the gas blank between them.
class MIRELO_CORE_EXPORT SignalAblationFinder
{
public:
    struct Parameters
    {
        // Counts above which the laser is on; not finite: derived from the signal's gas blank.
        double threshold = std::numeric_limits<double>::quiet_NaN();
        // Seconds cut from the start and the end of each ablation and each gas blank.
        double startTrim = 2.0;
        double endTrim = 2.0;
        // Ablations shorter than this (s, before trimming) are left out.
        double minDuration = 3.0;
        // Dips under the threshold shorter than this (s) do not split an ablation.
        double bridge = 1.0;
    };

    struct Span
    {
        double start = 0.0;
        double end = 0.0;
    };

    struct Result
    {
        // The laser-on and laser-off edges of each ablation, in time order.
        QList<Span> ablations;
        // The ablations with the trims taken off: what becomes sample selections.
        QList<Span> selections;
        // Gas blank before the first ablation and in each gap, trimmed.
        QList<Span> baselines;
        double threshold = 0.0;
        // Empty when ablations were found; otherwise why none were.
        QString message;
    };

    SignalAblationFinder();
    explicit SignalAblationFinder(const Parameters &parameters);

    const Parameters &parameters() const { return m_parameters; }

    // The gas-blank level: the median of the lowest quarter of the values (0 for none).
    static double blankLevel(const arma::vec &signal);
    // Ten times the gas blank; a hundredth of the highest value where the blank reads zero.
    static double defaultThreshold(const arma::vec &signal);

    // time in seconds, rising; signal of the same length.
    Result find(const arma::vec &time, const arma::vec &signal) const;

private:
    Parameters m_parameters;
};
