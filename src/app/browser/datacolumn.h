#pragma once

#include <QSharedPointer>
#include <QString>
#include <QVariant>

#include <functional>

class Selection;

// One fixed column of the data tree: its title, how a selection row's cell reads and stores its
// value, and which editor the cell delegate opens.
struct DataColumn
{
    QString name;
    std::function<QVariant(const QSharedPointer<Selection> &)> getter;
    // False when the value is not of a kind the column stores.
    std::function<bool(const QSharedPointer<Selection> &, const QVariant &)> setter;
    int editorType = 0;
};
