#pragma once

#include "reduce/reduceconfig.h"

#include <QString>
#include <QStringList>

// Selections from the signal where no laser log tells the ablations: each imported file's ablations
// found on the config's channel (one threshold for all files, from their gas blank unless the config
// gives one) become selections named after the file, in the group of the first matching pattern (else
// a sample group named after the file's stem), and the gas blank between them baselines.
class SignalRunSelections
{
public:
    struct Outcome
    {
        int ablations = 0;
        QStringList messages;
        QString error;
    };

    static Outcome make(const ReduceConfig &config);
};
