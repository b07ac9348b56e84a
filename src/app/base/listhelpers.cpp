/*
 * Orders channel names and builds combinations of list entries. The comparison ranks first by
 * whether a name is an isotope, then by mass and symbol or by text, which keeps it a consistent
 * order for std::sort.
 */
#include "base/listhelpers.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

bool channelNameLessThan(const QString &a, const QString &b)
{
    // The whole name must match: "Pb206" does, "206Pb" and "Pb206/U238" do not.
    const QRegularExpression isotope(QStringLiteral("^([A-Z][a-z]?)(\\d+)$"));
    const QRegularExpressionMatch ma = isotope.match(a);
    const QRegularExpressionMatch mb = isotope.match(b);
    if (ma.hasMatch() && mb.hasMatch()) {
        const int massA = ma.captured(2).toInt();
        const int massB = mb.captured(2).toInt();
        if (massA != massB)
            return massA < massB;
        return ma.captured(1) < mb.captured(1);
    }
    if (ma.hasMatch() != mb.hasMatch())
        return ma.hasMatch();
    return a < b;
}

void sortChannelNamesByMass(QStringList &names)
{
    std::sort(names.begin(), names.end(), channelNameLessThan);
}

namespace {

// Recurses from the last list down to index 0, where current is complete. For {a, b} and {x, y} it
// yields xa, xb, ya, yb; an empty list anywhere yields nothing.
void appendCombinations(const QList<QStringList> &lists, int index, QStringList &current, QList<QStringList> &out)
{
    for (const QString &entry : lists.at(index)) {
        current.append(entry);
        if (index == 0)
            out.append(current);
        else
            appendCombinations(lists, index - 1, current, out);
        current.removeLast();
    }
}

} // namespace

QList<QStringList> cartesianProduct(const QList<QStringList> &lists, bool keepOrder)
{
    QList<QStringList> combinations;
    if (lists.isEmpty())
        return combinations;
    QStringList current;
    appendCombinations(lists, lists.size() - 1, current, combinations);
    if (keepOrder)
        return combinations;

    std::sort(combinations.begin(), combinations.end(), [](const QStringList &x, const QStringList &y) {
        return std::lexicographical_compare(x.cbegin(), x.cend(), y.cbegin(), y.cend());
    });
    QList<QStringList> orderings;
    for (QStringList combination : combinations) {
        // next_permutation reaches every ordering only when it starts from the sorted one; equal
        // entries within a combination are not swapped into repeats.
        std::sort(combination.begin(), combination.end());
        do
            orderings.append(combination);
        while (std::next_permutation(combination.begin(), combination.end()));
    }
    return orderings;
}
