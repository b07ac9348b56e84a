#pragma once

#include <QString>

class AbstractImporter;
class DataManager;

// Reads one iCAP export for an importer object and reports through its signals.
class ICAPReader
{
public:
    ICAPReader(AbstractImporter *importer, DataManager *store);

    // True when one of the first 20 lines holds "Configuration:Machine=iCAP".
    static bool correctFormat(const QString &fileName, const QString &origin);

    // openOrigin goes with "Couldn't open file %1", signature with the other entries.
    void importData(bool addToSession, const QString &openOrigin, const QString &signature);

private:
    AbstractImporter *m_importer;
    DataManager *m_store;
};
