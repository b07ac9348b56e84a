/*
 * Sums at most three 32-bit numbers in 64 bits, so the total cannot overflow; a null group or
 * selection adds nothing, so a group row lacks the part its selection rows add.
 */
#include "browser/datacontainer.h"

#include "selections/selection.h"
#include "selections/selectiongroup.h"

#include <QHash>

namespace {
constexpr quint32 kGroupOrSelectionNode = 0x5a17c3e1u;
constexpr quint32 kSplineNode = 0x2c9e4b07u;
} // namespace

quint64 DataContainer::hash() const
{
    quint64 value = 0;
    if (summaryType == None)
        value += kGroupOrSelectionNode;
    else if (summaryType == Spline)
        value += kSplineNode;
    if (group)
        value += quint32(qHash(group->uuid(), 0));
    if (selection)
        value += quint32(qHash(selection->property(QStringLiteral("UUID")).toString(), 0));
    return value;
}
