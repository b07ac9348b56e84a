#pragma once

#include <QMetaType>
#include <QObject>
#include <QSharedPointer>

class Selection;
class SelectionGroup;

// One node of the data tree: a group row, a selection row or a summary row of a group.
class DataContainer
{
    Q_GADGET

public:
    enum SummaryType : int { None = 0, Spline = 1 };
    Q_ENUM(SummaryType)

    QSharedPointer<SelectionGroup> group;
    QSharedPointer<Selection> selection;
    SummaryType summaryType = None;

    // The node's identity: a constant of its kind plus the hashes of the group's and the selection's UUIDs.
    quint64 hash() const;
};

Q_DECLARE_METATYPE(DataContainer::SummaryType)
