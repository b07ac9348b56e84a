#pragma once

#include "formatsexport.h"
#include "tabular/xlsxworksheet.h"

#include <QString>
#include <QStringList>

#include <memory>

// An Excel workbook (.xlsx) read for its current worksheet: the active tab, else the first sheet.
// A missing or unreadable file, or a current sheet that is no worksheet (a chart sheet), gives none.
class MIRELO_FORMATS_EXPORT XlsxDocument
{
public:
    explicit XlsxDocument(const QString &path);
    // The worksheet of that name instead of the current one (none when there is no such sheet).
    XlsxDocument(const QString &path, const QString &sheetName);
    ~XlsxDocument();

    bool isLoaded() const { return m_loaded; }
    // The current worksheet, or nullptr.
    const XlsxWorksheet *currentWorksheet() const { return m_sheet.get(); }
    // The names of all sheets, in workbook order.
    QStringList sheetNames() const { return m_sheetNames; }

private:
    void load(const QString &path, const QString &sheetName);

    bool m_loaded = false;
    QStringList m_sheetNames;
    std::unique_ptr<XlsxWorksheet> m_sheet;
};
