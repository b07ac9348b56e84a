#pragma once

// Registers the import models' value types with the meta-type system ("DataFilesModel::DataFile",
// "DataHash", "QSharedPointer<arma::vec>", "LogSamplesModel::LogFile"); safe to call often.
void registerImportMetaTypes();
