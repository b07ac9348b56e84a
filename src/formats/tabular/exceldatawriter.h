#pragma once

#include "formatsexport.h"
#include "tabular/datawriter.h"

// Writes the grid as a workbook with one worksheet. A sheet name that workbooks refuse is
// mended: "_" for each of []:*?/\ and for a leading or trailing apostrophe, cut to 31
// characters, "Sheet1" when empty.
class MIRELO_FORMATS_EXPORT ExcelDataWriter : public DataWriter
{
public:
    ExcelDataWriter(const QString &fileName, const QString &sheetName);
    ExcelDataWriter(const ExcelDataWriter &) = default;
    ExcelDataWriter(ExcelDataWriter &&) = default;
    ExcelDataWriter &operator=(const ExcelDataWriter &) = default;
    ExcelDataWriter &operator=(ExcelDataWriter &&) = default;
    ~ExcelDataWriter() override;

    bool write() override;

private:
    QString m_sheetName;
};
