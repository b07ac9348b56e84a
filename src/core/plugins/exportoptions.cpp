/*
 * Builds the keys of the export options in four functions that return a new container at each call
 * and share no state. Spelling alone ties them together: each key in recommended() also stands in
 * flagKeys() or textKeys(), and its sorting value is one of sortings(), so a rename has to be made
 * in both places.
 */
#include "plugins/exportoptions.h"

QVariantMap ExportOptions::recommended()
{
    // Not all flags are listed: "median" has no entry, so value("median").toBool() gives false,
    // the same answer as for "timeseries", which is stored as false. The two differ for
    // contains().
    return {{QStringLiteral("stats"), true},
            {QStringLiteral("timeseries"), false},
            {QStringLiteral("excel"), true},
            {QStringLiteral("csv"), true},
            {QStringLiteral("groups"), QStringLiteral("Samples;Reference Materials;")},
            {QStringLiteral("channels"), QStringLiteral("Outputs;")},
            {QStringLiteral("mean"), true},
            {QStringLiteral("se"), true},
            {QStringLiteral("basic2SE"), true},
            {QStringLiteral("longerich"), true},
            {QStringLiteral("maskLODString"), QStringLiteral("BelowLOD")},
            {QStringLiteral("groupstats"), true},
            {QStringLiteral("reportRMVals"), true},
            {QStringLiteral("sorting"), QStringLiteral("by group then time")}};
}

QStringList ExportOptions::flagKeys()
{
    return {QStringLiteral("stats"),        QStringLiteral("timeseries"),
            QStringLiteral("excel"),        QStringLiteral("csv"),
            QStringLiteral("mean"),         QStringLiteral("median"),
            QStringLiteral("points"),       QStringLiteral("se"),
            QStringLiteral("sd"),           QStringLiteral("basic2SE"),
            QStringLiteral("prop2SE"),      QStringLiteral("rmInc2SE"),
            QStringLiteral("seFallback"),   QStringLiteral("outliers"),
            QStringLiteral("longerich"),    QStringLiteral("howell"),
            QStringLiteral("pettke"),       QStringLiteral("maskLODs"),
            QStringLiteral("groupstats"),   QStringLiteral("excludeCompSels"),
            QStringLiteral("rmvalues"),     QStringLiteral("reportRMVals"),
            QStringLiteral("qaqc"),         QStringLiteral("log"),
            QStringLiteral("startTime"),    QStringLiteral("endTime"),
            QStringLiteral("duration"),     QStringLiteral("comment"),
            QStringLiteral("spotxy"),       QStringLiteral("spotz"),
            QStringLiteral("spotxyz_cols"), QStringLiteral("spotsize")};
}

QStringList ExportOptions::textKeys()
{
    // In recommended() these four carry strings, while the flag keys carry bools.
    return {QStringLiteral("groups"), QStringLiteral("channels"), QStringLiteral("maskLODString"),
            QStringLiteral("sorting")};
}

QStringList ExportOptions::sortings()
{
    // The second entry has to keep the spelling that recommended() uses.
    return {QStringLiteral("by time"), QStringLiteral("by group then time"), QStringLiteral("by label then time"),
            QStringLiteral("by group then label then time")};
}
