#pragma once

#include "mireloarray.h"

#include <QString>
#include <QVariant>

#include <mutex>

class AbstractImporter;
class DataManager;

// Reads one PerkinElmer netCDF run for an importer object through the netCDF C library, under the
// importers' shared HDF5/netCDF lock.
class PENetCDFReader
{
public:
    PENetCDFReader(AbstractImporter *importer, DataManager *store, std::recursive_mutex &lock);

    // True when the library opens the file and it carries "experiment_title".
    static bool correctFormat(const QString &fileName, std::recursive_mutex &lock);

    // signature goes with the console line of the kept time stamp.
    void importData(bool addToSession, const QString &signature);

    // A global attribute: text, or a float or double of length 1; invalid for anything else.
    // Throws std::runtime_error with the library's message when it is missing or unreadable.
    static QVariant readGlobalAttribute(int dataSet, const char *name, std::recursive_mutex &lock);
    // A variable of one dimension, or the first row of one of two; throws std::runtime_error.
    static arma::vec readVariable(int dataSet, const char *name, std::recursive_mutex &lock, qint64 fileSize);

private:
    AbstractImporter *m_importer;
    DataManager *m_store;
    std::recursive_mutex &m_lock;
};
