#pragma once

#include "mirelocore.h"

#include <QList>
#include <QSharedPointer>
#include <QString>

class DataManager;
class Selection;

// The filter language of a group's selections: terms "field operator value" joined by ";", each narrowing the list.
class MIRELO_CORE_EXPORT SelectionFilter
{
public:
    // Channel terms look their channel up in the data manager; its "no matches" error reaches the caller.
    static QList<QSharedPointer<Selection>> apply(const QString &expression, QList<QSharedPointer<Selection>> list,
                                                  DataManager *dataManager, const QString &origin);
};
