#pragma once

#include "mirelocore.h"
#include "tabular/xlsxworksheet.h"

#include <QString>

#include <memory>

// Reads workbooks through the file-format library, which is loaded the first time a workbook is read,
// so that what never reads one does not load the libraries behind it.
class MIRELO_CORE_EXPORT WorkbookLoader
{
public:
    // The entry the format library exports: a new copy of the workbook's current worksheet, or null.
    using SheetReader = XlsxWorksheet *(*)(const QString &path);
    static constexpr const char *sheetReaderName = "mirelo_read_current_worksheet";

    // The current worksheet (the active tab, else the first sheet), or null when the file is missing,
    // unreadable or its current sheet is no worksheet. Throws std::runtime_error when the format library
    // cannot be loaded.
    static std::unique_ptr<XlsxWorksheet> currentWorksheet(const QString &path);
    // The file the format library is loaded from: beside the core library.
    static QString libraryPath();
};
