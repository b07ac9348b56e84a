#pragma once

#include "mireloarray.h"
#include "mirelocore.h"

#include <QString>

// Small pieces of the data intake and the total beam, usable without a session.
namespace DataIntake {

// Element symbol and mass number read from a channel name: "Ca44" gives Ca and 44; a name without an
// element gives the first run of digits and dots as mass ("Mass 43.9" gives 43.9), or an empty mass.
struct MIRELO_CORE_EXPORT MassTags
{
    bool hasElement = false;
    QString element;
    QString mass;
};
MIRELO_CORE_EXPORT MassTags massTags(const QString &name);

// Row at which a block from startMs to endMs (milliseconds since the epoch) goes into an ascending time
// column in seconds: 0 before it, the row count after it, else the first row not earlier than the start.
// The column must not be empty.
MIRELO_CORE_EXPORT arma::uword insertionRow(const arma::vec &time, double startMs, double endMs);
// The same with the column's smallest and largest value given (as its channel keeps them).
MIRELO_CORE_EXPORT arma::uword insertionRow(const arma::vec &time, double timeMin, double timeMax, double startMs,
                                            double endMs);

// Adds one channel to a total beam on the index time: point for point when the time column is as long
// as the total beam, else interpolated linearly over its finite points with 0 outside its range.
// Returns false, changing nothing, when the time column is as long as the total beam but the data is
// not; interpolation errors are raised, also changing nothing.
MIRELO_CORE_EXPORT bool addToTotalBeam(arma::vec &total, const arma::vec &indexTime, const arma::vec &time,
                                       const arma::vec &data);

} // namespace DataIntake
