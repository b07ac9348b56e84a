/*
 * Two helpers for code that copies selections between groups or restores them: one builds a copy
 * without adding it to the group itself, the other adds only what is absent, so calling it twice
 * does not add a selection twice.
 */
#include "browser/selectioncopy.h"

#include "selections/selection.h"
#include "selections/selectiongroup.h"

QSharedPointer<Selection> copySelection(const QSharedPointer<Selection> &source,
                                        const QSharedPointer<SelectionGroup> &group, double startCrop, double endCrop,
                                        bool keepUuid)
{
    auto copy = QSharedPointer<Selection>::create(group, false);
    const QString uuidKey = QStringLiteral("UUID");
    // Read before the loop below, which overwrites it with the source's UUID along with the other
    // properties.
    const QVariant ownUuid = copy->property(uuidKey);
    copy->setStartTimestamp(source->startTimestamp() + startCrop);
    // A crop of 2 and 3 turns a source span of 10 to 30 into 12 to 27; negative crops widen it.
    copy->setEndTimestamp(source->endTimestamp() - endCrop);
    const QVariantMap properties = source->properties();
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        copy->setProperty(it.key(), it.value());
    if (!keepUuid)
        copy->setProperty(uuidKey, ownUuid);
    return copy;
}

void addMissingSelections(const QSharedPointer<SelectionGroup> &group,
                          const QList<QSharedPointer<Selection>> &selections)
{
    // Membership goes by shared pointer, so a copy with equal properties still counts as missing.
    const QList<QSharedPointer<Selection>> current = group->selections();
    QList<QSharedPointer<Selection>> missing;
    for (const QSharedPointer<Selection> &s : selections)
        if (!current.contains(s))
            missing.append(s);
    if (!missing.isEmpty())
        group->addSelections(missing);
}
