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

    // A global attribute: text, or a number of any numeric type of length 1 (as a double); invalid
    // for anything else.
    // Throws std::runtime_error with the library's message when it is missing or unreadable.
    static QVariant readGlobalAttribute(int dataSet, const char *name, std::recursive_mutex &lock);
    // A variable of one dimension, or the first row of one of two; throws std::runtime_error.
    static arma::vec readVariable(int dataSet, const char *name, std::recursive_mutex &lock, qint64 fileSize);
    // Sets the values equal to the variable's fill value (its "_FillValue" or the library's default
    // for its type: data never written) to NaN; gives their number. Throws std::runtime_error.
    static arma::uword markUnwritten(int dataSet, const char *name, arma::vec &values, std::recursive_mutex &lock);

private:
    AbstractImporter *m_importer;
    DataManager *m_store;
    std::recursive_mutex &m_lock;
};
