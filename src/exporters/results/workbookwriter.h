#pragma once

#include "exporttable.h"

#include <QList>
#include <QString>

// Writes tables as the worksheets of one workbook, replacing the target only when the whole workbook
// was built. Non-finite numbers are empty cells; a null cell stays empty.
class WorkbookWriter
{
public:
    explicit WorkbookWriter(const QString &fileName);

    // False, with the reason in error(), when the workbook could not be written.
    bool write(const QList<ExportTable> &tables);
    QString error() const { return m_error; }

    // The worksheet name the workbook accepts: forbidden characters become "_", at most 31 characters,
    // unique among `taken` (a number appended).
    static QString sheetName(const QString &title, const QStringList &taken);

private:
    QString m_fileName;
    QString m_error;
};
