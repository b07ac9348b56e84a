#include "base/listhelpers.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

bool channelNameLessThan(const QString &a, const QString &b)
{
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
        std::sort(combination.begin(), combination.end());
        do
            orderings.append(combination);
        while (std::next_permutation(combination.begin(), combination.end()));
    }
    return orderings;
}

QList<QColor> distinctColors(int count, const QColor &first)
{
    const double goldenRatio = 0.618033988749895;
    QList<QColor> colors{first};
    for (int i = 1; i < count; ++i) {
        const QColor last = colors.constLast();
        // An achromatic colour has the hue -1; the remainder is taken into [0, 1).
        double hue = std::fmod(last.hsvHueF() + goldenRatio, 1.0);
        if (hue < 0)
            hue += 1.0;
        colors.append(QColor::fromHsvF(hue, last.hsvSaturationF(), last.valueF(), 1.0));
    }
    return colors;
}
