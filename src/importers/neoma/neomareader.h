#pragma once

#include <QString>

class AbstractImporter;
class DataManager;

// Reads one Neoma XML-spreadsheet export for an importer object and reports through its signals.
class NeomaReader
{
public:
    NeomaReader(AbstractImporter *importer, DataManager *store);

    // True when line 1 holds "xml" and line 2 "Excel.Sheet".
    static bool correctFormat(const QString &fileName, const QString &origin);

    // signature is the subject of the timing entry.
    void importData(bool addToSession, const QString &signature);

private:
    AbstractImporter *m_importer;
    DataManager *m_store;
};
