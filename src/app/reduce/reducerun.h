#pragma once

#include "reduce/reducearguments.h"
#include "reduce/reduceconfig.h"
#include "reduce/reducesummary.h"

#include <QString>

class DataReductionScheme;
class OutputStage;
class ReduceProgress;

// One reduction from the command line, in the open session of the process: the reference
// materials, the import (or the saved session), the selections, the scheme's run, the result
// export and the session, the outputs put in place only when everything succeeded.
class ReduceRun
{
public:
    enum class Status { Done = 0, Failed = 1, BadInput = 2 };

    struct Outcome
    {
        Status status = Status::Done;
        QString message;
        ReduceSummary summary;
    };

    // privateFolder: the run's own folder (its reference materials go there).
    ReduceRun(const ReduceArguments &arguments, const QString &privateFolder, ReduceProgress &progress);

    Outcome run();

    // The scheme the arguments name, from the process's holder.
    static DataReductionScheme *scheme(ReduceArguments::Scheme which);
    // The scheme's settings with the key of its primary material: what a config may set.
    static QVariantMap settingDefaults(ReduceArguments::Scheme which);

private:
    bool readConfig(Outcome &outcome);
    bool readExportConfig(Outcome &outcome);
    bool loadMaterials(Outcome &outcome);
    bool checkMaterials(Outcome &outcome);
    bool importInputs(Outcome &outcome);
    bool openSession(Outcome &outcome);
    // Loads the re-run's session into the program's session, saying the step (%1: the file's name);
    // false (with the outcome's message) when not.
    bool loadSessionFile(Outcome &outcome, const QString &step);
    // A re-run without --scheme: the scheme whose results its session holds.
    bool takeSchemeOfSession(Outcome &outcome);
    bool makeSelections(Outcome &outcome);
    bool checkPrimary(Outcome &outcome);
    void setInternalStandards(Outcome &outcome);
    bool runScheme(Outcome &outcome);
    bool writeOutputs(OutputStage &stage, Outcome &outcome);

    static bool fail(Outcome &outcome, Status status, const QString &message);

    ReduceArguments m_arguments;
    QString m_folder;
    ReduceProgress &m_progress;
    ReduceConfig m_config;
    DataReductionScheme *m_scheme = nullptr;
};
