#pragma once

#include "mirelocore.h"
#include "tabular/xlsxworksheet.h"

#include <QString>

#include <memory>

// An Excel workbook (.xlsx) read for its current worksheet: the active tab, else the first sheet.
// A missing or unreadable file, or a current sheet that is no worksheet (a chart sheet), gives none.
class MIRELO_CORE_EXPORT XlsxDocument
{
public:
    explicit XlsxDocument(const QString &path);
    ~XlsxDocument();

    bool isLoaded() const { return m_loaded; }
    // The current worksheet, or nullptr.
    const XlsxWorksheet *currentWorksheet() const { return m_sheet.get(); }

private:
    void load(const QString &path);

    bool m_loaded = false;
    std::unique_ptr<XlsxWorksheet> m_sheet;
};
