#pragma once

#include "import/datafilesmodel.h"
#include "import/logfilerecord.h"
#include "selections/signalablationfinder.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Selections proposed from the data files' signal where no laser log tells the ablations: one
// laser-log record of the ablations found, their destination groups and the files without any.
class SignalSelections
{
public:
    struct Proposal
    {
        // The ablations as laser-log samples on the data's clock, trims as crops.
        LogFileRecord log;
        // Destination -> proposed group type for names no reference material has.
        QHash<QString, int> types;
        // One line per file in which nothing was found, with the reason.
        QStringList messages;
        // The threshold used, and the gas blank's baselines found in the signal (s since the epoch).
        double threshold = 0.0;
        QList<SignalAblationFinder::Span> baselines;
    };

    // The channel's values over all included files.
    static arma::vec combinedSignal(const QList<DataFilesModel::DataFile> &files, const QString &channel);
    // The finder's threshold for the files together, so that a file of signal only stands out.
    static double defaultThreshold(const QList<DataFilesModel::DataFile> &files, const QString &channel);
    // Finds the ablations of every included file; a non-finite threshold in parameters is the default.
    static Proposal propose(const QList<DataFilesModel::DataFile> &files, const QString &channel,
                            SignalAblationFinder::Parameters parameters, const QStringList &materials,
                            double matchCutoff);
    // Where a proposal's laser-log record says it came from.
    static QString recordPath(const QString &folder);
    static bool isSignalRecord(const LogFileRecord &log);
    // Whether a path (a sample's source) is that of the record of selections found in the signal.
    static bool isSignalPath(const QString &path);
};
