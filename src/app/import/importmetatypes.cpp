/*
 * Registers four value types by name in the initialiser of a function-local static, which runs
 * once however often and from whichever thread the function is called.
 */
#include "import/importmetatypes.h"

#include "import/datafilesmodel.h"
#include "import/logsamplesmodel.h"

void registerImportMetaTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<DataFilesModel::DataFile>("DataFilesModel::DataFile");
        qRegisterMetaType<DataHash>("DataHash");
        qRegisterMetaType<QSharedPointer<arma::vec>>("QSharedPointer<arma::vec>");
        qRegisterMetaType<LogSamplesModel::LogFile>("LogSamplesModel::LogFile");
        return true;
    }();
    Q_UNUSED(registered)
}
