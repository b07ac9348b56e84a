#pragma once

#include <QString>

class AbstractImporter;
class DataManager;

// Reads one X Series II export for an importer object and reports every run through its signals.
class XSeriesReader
{
public:
    XSeriesReader(AbstractImporter *importer, DataManager *store);

    // True when one of the first 5 lines is a "Time" or "Region" channel header.
    static bool correctFormat(const QString &fileName, const QString &origin);

    // signature is the origin of the entries and the subject of the timing entry.
    void importData(bool addToSession, const QString &signature);

private:
    AbstractImporter *m_importer;
    DataManager *m_store;
};
