#pragma once

#include "mireloarray.h"

#include <QList>
#include <QPair>
#include <QString>

// Whether the lines of a laser log are the ablations the data's signal shows: as many of them and
// as long. Lines are (start, end) in seconds on the data's clock.
class LaserLogMatch
{
public:
    struct Result
    {
        int logLines = 0;
        // -1 when the signal was not asked (no data, or lines too close together to tell apart).
        int ablations = -1;
        // Median length of the log's lines and of the ablations found (s); NaN when unknown.
        double logSeconds = 0.0;
        double dataSeconds = 0.0;
        // Empty when the log fits the data; otherwise what does not fit, as the user reads it.
        QString text;

        bool matches() const { return text.isEmpty(); }
    };

    static Result check(const arma::vec &time, const arma::vec &signal, const QList<QPair<double, double>> &lines);
};
