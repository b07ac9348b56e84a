#pragma once

#include <QString>

class AbstractImporter;
class DataManager;

// Reads one Thermo Element or Neptune ".FIN2" export for an importer object, and the dwell times
// of the ".FIN" method file beside it.
class ElementReader
{
public:
    ElementReader(AbstractImporter *importer, DataManager *store);

    // True for an Element or Neptune title on line 1 unless line 3 names a peak-scan method.
    static bool correctFormat(const QString &fileName, const QString &origin);

    // signature is the origin of the entries that carry one and the subject of the timing entry.
    void importData(bool addToSession, const QString &signature);

private:
    void loadDwellTimes(const QString &fileName);

    AbstractImporter *m_importer;
    DataManager *m_store;
};
