/*
 * Parses mass tags from channel names, finds the row where a block of data joins a time column,
 * and sums channels into a total beam. The functions keep no state between calls besides two
 * compiled patterns.
 */
#include "store/dataintake.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace DataIntake {

MassTags massTags(const QString &name)
{
    static const QRegularExpression elementMass(QStringLiteral("([A-Z][a-z]{0,2})(\\d{1,3})"));
    static const QRegularExpression number(QStringLiteral("([\\d.]+)"));
    const QString simple = name.simplified();
    MassTags tags;
    const QRegularExpressionMatch match = elementMass.match(simple);
    if (match.hasMatch()) {
        tags.hasElement = true;
        tags.element = match.captured(1);
        tags.mass = match.captured(2);
        return tags;
    }
    tags.mass = number.match(simple).captured(1);
    return tags;
}

arma::uword insertionRow(const arma::vec &time, double startMs, double endMs)
{
    return insertionRow(time, time.min(), time.max(), startMs, endMs);
}

arma::uword insertionRow(const arma::vec &time, double timeMin, double timeMax, double startMs, double endMs)
{
    if (timeMin * 1000.0 > endMs)
        return 0;
    if (startMs > timeMax * 1000.0)
        return time.n_elem;
    // The column is in seconds and the block in milliseconds: for times 10, 20, 30 and a start of
    // 15000, the search for 15 gives row 1.
    const double *begin = time.memptr();
    return arma::uword(std::lower_bound(begin, begin + time.n_elem, startMs / 1000.0) - begin);
}

bool addToTotalBeam(arma::vec &total, const arma::vec &indexTime, const arma::vec &time, const arma::vec &data)
{
    // Equal length is taken as the same time grid; the times themselves are not compared.
    if (time.n_elem == total.n_elem) {
        if (data.n_elem != total.n_elem)
            return false;
        total += data;
        return true;
    }
    const arma::uword n = std::min(time.n_elem, data.n_elem);
    arma::uvec finite(n);
    arma::uword count = 0;
    // A point counts if both its time and its value are finite, so one NaN drops that point and
    // not the channel.
    for (arma::uword i = 0; i < n; ++i)
        if (std::isfinite(time[i]) && std::isfinite(data[i]))
            finite[count++] = i;
    finite.resize(count);
    arma::vec interpolated;
    arma::interp1(arma::vec(time.elem(finite)), arma::vec(data.elem(finite)), indexTime, interpolated, "linear", 0.0);
    total += interpolated;
    return true;
}

} // namespace DataIntake
