#pragma once

#include <QString>

class AbstractImporter;
class DataManager;

// Reads one Nu Plasma II/III export for an importer object and reports through its signals.
class NuPlasmaReader
{
public:
    NuPlasmaReader(AbstractImporter *importer, DataManager *store);

    // True when "Analysis Information" stands in the first 20 lines and the next line is the rule.
    static bool correctFormat(const QString &fileName, const QString &origin);

    // signature is the origin of the time-stamp warning and the subject of the timing entry.
    void importData(bool addToSession, const QString &signature);

private:
    AbstractImporter *m_importer;
    DataManager *m_store;
};
