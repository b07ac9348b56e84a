#pragma once

#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

// Reads back the first worksheet of a workbook: cell (row, column), both from 0, to its value
// (double, bool or text; a cell without a value reads as an empty text).
struct WorkbookContents
{
    bool ok = false;
    QStringList sheetNames;
    QMap<QPair<int, int>, QVariant> cells;
};

WorkbookContents readWorkbook(const QString &fileName);
