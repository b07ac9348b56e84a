#include "selectioncycles.h"

#include "selection.h"
#include "selectiongroup.h"

#include <QSet>

void cutSelectionCycles(const SelectionGroup *group, QList<QSharedPointer<Selection>> held)
{
    QSet<const Selection *> seen;
    for (const QSharedPointer<Selection> &s : qAsConst(held))
        seen.insert(s.data());
    // Linked selections and components taken out of the list earlier may still hold members.
    const auto hold = [&](const QSharedPointer<Selection> &s) {
        if (s && s->group().data() == group && !seen.contains(s.data())) {
            seen.insert(s.data());
            held.append(s);
        }
    };
    for (int i = 0; i < held.size(); ++i) {
        const QSharedPointer<Selection> s = held.at(i);
        if (!s)
            continue;
        QObject::disconnect(s.data(), nullptr, group, nullptr);
        hold(s->linkedSelection());
        if (s->isLinked())
            for (const QSharedPointer<Selection> &component : s->linkedSelections())
                hold(component);
    }
    // Every link is cut while all of them are held, so no dying selection looks for its linked selection.
    for (const QSharedPointer<Selection> &s : qAsConst(held)) {
        if (!s)
            continue;
        if (s->isLinked())
            s->clearLinkedSelections();
        if (s->hasLinks())
            s->setLinkedSelection({});
    }
}
