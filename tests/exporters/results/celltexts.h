// A row of cells read back from a table, as the texts of its cells.
#pragma once

#include <QStringList>
#include <QVariant>
#include <QVector>

inline QStringList texts(const QVector<QVariant> &row)
{
    QStringList out;
    for (const QVariant &cell : row)
        out << cell.toString();
    return out;
}
