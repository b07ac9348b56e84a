// Helpers of the selection tests: a selection added to a group, and the log entries with a message.
#pragma once

#include "log/log.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"

#include <QSharedPointer>

using SelectionPtr = QSharedPointer<Selection>;
using GroupPtr = QSharedPointer<SelectionGroup>;

inline SelectionPtr addTo(const GroupPtr &group, double start, double end, const QString &name = QString())
{
    auto s = SelectionPtr::create(group, start, end, false);
    if (!name.isEmpty())
        s->setName(name);
    group->addSelection(s);
    return s;
}

inline int logEntriesWith(const QString &text)
{
    int n = 0;
    for (const auto &entry : MiLog().entries())
        if (entry->message() == text)
            ++n;
    return n;
}
