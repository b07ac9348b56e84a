#pragma once

#include "import/datafilesmodel.h"
#include "import/groupsmodel.h"
#include "import/logsamplesmodel.h"
#include "splines/interpolator.h"

#include <QList>

// Hands the import window's data files and laser logs to the session (GUI thread).
class SelectedDataImport
{
public:
    // One data file's channels, file and sample records, then the channels' bounds and the total
    // beam. False (the reason logged) when the file has no time points or the store refuses it.
    static bool importDataFile(const DataFilesModel::DataFile &file);
    // One laser log's samples with their offsets applied, its file record and automatic
    // selections; then the baseline group's spline type and the schemes' primary materials.
    static void importLogFile(const LogSamplesModel::LogFile &log, const QList<GroupsModel::Group> &groups,
                              Interpolator::InterpolatorType baselineType);
};
