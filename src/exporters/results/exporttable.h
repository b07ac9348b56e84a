#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

// One table of an export: a worksheet of the workbook, a file of the comma-separated export.
// `key` names the csv file (name_key.csv), `title` the worksheet.
struct ExportTable
{
    QString key;
    QString title;
    QVector<QVector<QVariant>> rows;
};
