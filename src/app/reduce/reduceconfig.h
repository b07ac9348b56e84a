#pragma once

#include "reduce/reducearguments.h"
#include "selections/signalablationfinder.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

// The settings of one reduction from its JSON file: groups by name patterns, the primary material,
// the internal standard, the scheme's settings by the keys a session stores, how selections are
// found in the signal and the export options by the export form's keys.
class ReduceConfig
{
public:
    // Ablations whose name ("STD-1", "STD-1 #2") matches the pattern (wildcards * and ?) go to the
    // group: a reference-material group named after the material, else a sample group.
    struct GroupRule
    {
        QString pattern;
        QString group;
        QString material;
    };

    struct InternalStandard
    {
        QString channel;
        double value = 0.0;
        QString units;
        bool given() const { return !channel.isEmpty(); }
    };

    ReduceArguments::Scheme scheme = ReduceArguments::Scheme::TraceElements;
    QList<GroupRule> groups;
    QString primary;
    InternalStandard internalStandard;
    // Scheme settings to change, checked against the scheme's own keys and value types. Without an
    // internal standard the trace elements are reduced semi-quantitatively unless "Full-Quant" says.
    QVariantMap settings;
    QString selectionChannel = QStringLiteral("TotalBeam");
    SignalAblationFinder::Parameters finder;
    // Export options over the recommended ones; "excel" and "csv" follow the output's suffix.
    QVariantMap exportOptions;
    // Date formats of the data files by importer ("agilent", "xseries"): used as given, not guessed.
    QVariantMap dateFormats;
    // A folder of further reference-material files, besides the built-in ones.
    QString materialsFolder;

    // The scheme setting that names the primary material ("primary" in the config stands for it).
    static QString primaryKey(ReduceArguments::Scheme scheme);
    // The defaults of a scheme.
    static ReduceConfig defaults(ReduceArguments::Scheme scheme);
    // Reads and checks the file against the scheme's setting keys and types (schemeDefaults); error
    // names what is wrong and where.
    static ReduceConfig read(const QString &path, ReduceArguments::Scheme scheme, const QVariantMap &schemeDefaults,
                             QString &error);
    static ReduceConfig fromJson(const QJsonObject &json, ReduceArguments::Scheme scheme,
                                 const QVariantMap &schemeDefaults, QString &error);
    // The whole config; of the scheme's defaults those that are empty texts (chosen from the data
    // at run time) are left out.
    QJsonObject toJson(const QVariantMap &schemeDefaults) const;

    // The rule for an ablation's name; null when none matches.
    const GroupRule *ruleFor(const QString &name) const;
};
