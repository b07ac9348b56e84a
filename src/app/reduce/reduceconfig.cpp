/*
 * Turns the JSON of one reduction into a ReduceConfig and back again. read() opens and parses the
 * file, then hands the object to fromJson(), which starts from defaults() and overwrites it
 * section by section. The checks share one JsonChecker built on the caller's error text, and the
 * first failure ends the reading, so a returned config is complete only when error is empty.
 * toJson() writes the same sections in a form that fromJson() accepts, and ruleFor() later applies
 * the group rules to ablation names.
 */
#include "reduce/reduceconfig.h"

#include "reduce/exportoptionsfile.h"
#include "reduce/jsonchecker.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QObject>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace reduceconfig {

// The keys accepted at the top level; a new section has to be added here as well as in fromJson(),
// or the check there turns it away. "comment" is accepted but not read, which leaves room for a
// note in the file.
const QStringList s_topKeys{QStringLiteral("groups"),
                            QStringLiteral("primary"),
                            QStringLiteral("internalStandard"),
                            QStringLiteral("settings"),
                            QStringLiteral("selections"),
                            QStringLiteral("export"),
                            QStringLiteral("referenceMaterials"),
                            QStringLiteral("dateFormats"),
                            QStringLiteral("comment")};

// The JSON type a stored setting's value has.
QJsonValue::Type jsonTypeOf(const QVariant &value)
{
    // The cast to int lets labels from two enums, QVariant::Type and QMetaType::Type, stand in one
    // switch. JSON has a single number type, so integers and floating-point values alike map to
    // Double.
    switch (int(value.type())) {
    case QVariant::Bool:
        return QJsonValue::Bool;
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong:
    case QVariant::Double:
    case QMetaType::Float:
        return QJsonValue::Double;
    case QVariant::String:
        return QJsonValue::String;
    default:
        // Other types are judged by what Qt converts them to: a string list becomes an Array, an
        // invalid variant Null.
        return QJsonValue::fromVariant(value).type();
    }
}

double finiteOrNaN(const QJsonValue &value)
{
    return value.isNull() ? std::numeric_limits<double>::quiet_NaN() : value.toDouble();
}

} // namespace reduceconfig

using namespace reduceconfig;

// fromJson() moves the setting of this name into primary and toJson() drops it from the settings,
// so the material is held in one place. Schemes other than UPb, None included, get the
// trace-element key.
QString ReduceConfig::primaryKey(ReduceArguments::Scheme scheme)
{
    return scheme == ReduceArguments::Scheme::UPb ? QStringLiteral("ReferenceMaterial")
                                                  : QStringLiteral("DefaultRefMat");
}

// The base that fromJson() builds on and that read() returns when the file cannot be used. A
// scheme of None takes the trace-element branch.
ReduceConfig ReduceConfig::defaults(ReduceArguments::Scheme scheme)
{
    ReduceConfig config;
    config.scheme = scheme;
    config.exportOptions = ExportOptionsFile::defaults();
    if (scheme == ReduceArguments::Scheme::UPb) {
        config.primary = QStringLiteral("Z_91500");
        // The pattern has to cover the whole name: "91500*" takes "91500-1" but not "Z_91500". The
        // empty group text means the rule names only a material.
        config.groups << GroupRule{QStringLiteral("91500*"), QString(), QStringLiteral("Z_91500")};
    } else {
        config.primary = QStringLiteral("G_NIST610");
        // As the session window runs it: the total beam as index, no mask.
        config.settings = {{QStringLiteral("IndexChannel"), QStringLiteral("TotalBeam")},
                           {QStringLiteral("MaskResults"), false},
                           {QStringLiteral("MaskMethod"), QStringLiteral("Laser log")}};
        // With a star on both sides, "NIST610-1" and "A-NIST610" both match, while "NIST 610" with
        // a space does not.
        config.groups << GroupRule{QStringLiteral("*NIST610*"), QString(), QStringLiteral("G_NIST610")};
    }
    return config;
}

// Failures before fromJson() return the plain defaults with error set, later ones a partly filled
// config. Callers therefore have to test error, not the config. Error is cleared only once
// fromJson() is reached, so an early failure simply overwrites it.
ReduceConfig ReduceConfig::read(const QString &path, ReduceArguments::Scheme scheme, const QVariantMap &schemeDefaults,
                                QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QObject::tr("the config %1 cannot be read: %2").arg(path, file.errorString());
        return defaults(scheme);
    }
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError) {
        error =
            QObject::tr("the config %1 is not JSON: %2 at offset %3").arg(path, parse.errorString()).arg(parse.offset);
        return defaults(scheme);
    }
    // An array at the top level is valid JSON too and passes the parser, but the sections are
    // looked up by key.
    if (!document.isObject()) {
        error = QObject::tr("the config %1 must hold one JSON object").arg(path);
        return defaults(scheme);
    }
    ReduceConfig config = fromJson(document.object(), scheme, schemeDefaults, error);
    // fromJson() knows no file name, so the path is put in front here. A rule with only a pattern
    // in run.json gives: config run.json: groups[0] needs a "group" or a "material".
    if (!error.isEmpty())
        error = QObject::tr("config %1: %2").arg(path, error);
    return config;
}

// Each section is optional, and a missing one keeps its default. schemeDefaults serves twice for
// "settings": its keys are the allowed names and its values give the expected types. After a
// failure the sections read so far stay in the returned config.
ReduceConfig ReduceConfig::fromJson(const QJsonObject &json, ReduceArguments::Scheme scheme,
                                    const QVariantMap &schemeDefaults, QString &error)
{
    ReduceConfig config = defaults(scheme);
    // read() takes a non-empty error as failure, so a message left from an earlier call must not
    // survive.
    error.clear();
    JsonChecker check(error);
    if (!check.known(json, s_topKeys, QObject::tr("the config")))
        return config;

    if (json.contains(QLatin1String("groups"))) {
        const QJsonValue groups = json.value(QLatin1String("groups"));
        if (!check.expect(groups, QJsonValue::Array, QStringLiteral("groups")))
            return config;
        // Given rules replace the default ones instead of adding to them; an empty array leaves no
        // rule, and ruleFor() then returns null for every name.
        config.groups.clear();
        const QStringList keys{QStringLiteral("pattern"), QStringLiteral("group"), QStringLiteral("material")};
        for (int i = 0; i < groups.toArray().size(); ++i) {
            const QString where = QStringLiteral("groups[%1]").arg(i);
            const QJsonValue entry = groups.toArray().at(i);
            if (!check.expect(entry, QJsonValue::Object, where))
                return config;
            const QJsonObject rule = entry.toObject();
            if (!check.known(rule, keys, where))
                return config;
            GroupRule made;
            // The pattern is required: a missing key yields an undefined value, which is not a
            // string and fails the same check.
            if (!check.expect(rule.value(QLatin1String("pattern")), QJsonValue::String,
                              where + QStringLiteral(".pattern")))
                return config;
            made.pattern = rule.value(QLatin1String("pattern")).toString();
            // Both keys may be missing, but a value of another type has to be refused here, since
            // toString() would quietly make it an empty text.
            for (const char *key : {"group", "material"}) {
                const QJsonValue value = rule.value(QLatin1String(key));
                if (!value.isUndefined() &&
                    !check.expect(value, QJsonValue::String, where + QLatin1Char('.') + QLatin1String(key)))
                    return config;
            }
            made.group = rule.value(QLatin1String("group")).toString();
            made.material = rule.value(QLatin1String("material")).toString();
            // A rule needs somewhere to send its ablations. An empty text counts as missing, and
            // giving both is allowed.
            if (made.group.isEmpty() && made.material.isEmpty()) {
                check.fail(QObject::tr("%1 needs a \"group\" or a \"material\"").arg(where));
                return config;
            }
            config.groups << made;
        }
    }

    if (json.contains(QLatin1String("primary"))) {
        if (!check.expect(json.value(QLatin1String("primary")), QJsonValue::String, QStringLiteral("primary")))
            return config;
        config.primary = json.value(QLatin1String("primary")).toString();
    }

    if (json.contains(QLatin1String("internalStandard"))) {
        const QJsonValue value = json.value(QLatin1String("internalStandard"));
        if (!check.expect(value, QJsonValue::Object, QStringLiteral("internalStandard")))
            return config;
        const QJsonObject standard = value.toObject();
        // Once the section is present, all three values are required. The chain stops at the first
        // failed check, so error describes that one alone.
        if (!check.known(standard, {QStringLiteral("channel"), QStringLiteral("value"), QStringLiteral("units")},
                         QStringLiteral("internalStandard")) ||
            !check.expect(standard.value(QLatin1String("channel")), QJsonValue::String,
                          QStringLiteral("internalStandard.channel")) ||
            !check.expect(standard.value(QLatin1String("value")), QJsonValue::Double,
                          QStringLiteral("internalStandard.value")) ||
            !check.expect(standard.value(QLatin1String("units")), QJsonValue::String,
                          QStringLiteral("internalStandard.units")))
            return config;
        config.internalStandard.channel = standard.value(QLatin1String("channel")).toString();
        config.internalStandard.value = standard.value(QLatin1String("value")).toDouble();
        config.internalStandard.units = standard.value(QLatin1String("units")).toString();
        // The type check above accepts any text as units; this one narrows it to the four known
        // spellings. It runs after the values are stored, so a failure here leaves them in the
        // returned config.
        if (!check.oneOf(
                standard.value(QLatin1String("units")),
                {QStringLiteral("ppm"), QStringLiteral("ppb"), QStringLiteral("wtpc"), QStringLiteral("wtpc_oxide")},
                QStringLiteral("internalStandard.units")))
            return config;
    }

    if (json.contains(QLatin1String("settings"))) {
        const QJsonValue value = json.value(QLatin1String("settings"));
        if (!check.expect(value, QJsonValue::Object, QStringLiteral("settings")))
            return config;
        const QJsonObject settings = value.toObject();
        if (!check.known(settings, schemeDefaults.keys(), QStringLiteral("settings")))
            return config;
        // The type comes from the scheme's default for the same key: a default of false accepts
        // only true or false, a default of 5 any number. The known() check before the loop ensures
        // that each key has a default to compare with.
        for (auto it = settings.begin(); it != settings.end(); ++it) {
            if (!check.expect(it.value(), jsonTypeOf(schemeDefaults.value(it.key())),
                              QStringLiteral("settings.") + it.key()))
                return config;
            // Overwrites one key at a time, so the settings from defaults() that the file does not
            // name stay in force.
            config.settings.insert(it.key(), it.value().toVariant());
        }
        // The primary material by the scheme's own key.
        const QString key = primaryKey(scheme);
        // take() also removes the key from the settings. This runs after "primary" was read, so
        // when a file gives both, the value under the scheme's own key wins.
        if (config.settings.contains(key))
            config.primary = config.settings.take(key).toString();
    }

    if (json.contains(QLatin1String("selections"))) {
        const QJsonValue value = json.value(QLatin1String("selections"));
        if (!check.expect(value, QJsonValue::Object, QStringLiteral("selections")))
            return config;
        const QJsonObject selections = value.toObject();
        // The order has to match the fields array below, which is paired with these names by
        // index.
        const QStringList numbers{QStringLiteral("startTrim"), QStringLiteral("endTrim"), QStringLiteral("minDuration"),
                                  QStringLiteral("bridge")};
        if (!check.known(selections, numbers + QStringList{QStringLiteral("channel"), QStringLiteral("threshold")},
                         QStringLiteral("selections")))
            return config;
        if (selections.contains(QLatin1String("channel"))) {
            if (!check.expect(selections.value(QLatin1String("channel")), QJsonValue::String,
                              QStringLiteral("selections.channel")))
                return config;
            config.selectionChannel = selections.value(QLatin1String("channel")).toString();
        }
        // Three cases: a missing threshold keeps the finder's default, null becomes NaN, and a
        // number is used as it is, negative ones included.
        const QJsonValue threshold = selections.value(QLatin1String("threshold"));
        if (!threshold.isUndefined() && !threshold.isNull() &&
            !check.expect(threshold, QJsonValue::Double, QStringLiteral("selections.threshold")))
            return config;
        if (!threshold.isUndefined())
            config.finder.threshold = finiteOrNaN(threshold);
        // Same order as numbers: index 2 is "minDuration" in both. A new entry has to go into both
        // lists at the same place.
        double *fields[] = {&config.finder.startTrim, &config.finder.endTrim, &config.finder.minDuration,
                            &config.finder.bridge};
        for (int i = 0; i < numbers.size(); ++i) {
            const QJsonValue number = selections.value(numbers.at(i));
            if (number.isUndefined())
                continue;
            if (!check.expect(number, QJsonValue::Double, QStringLiteral("selections.") + numbers.at(i)))
                return config;
            // Zero is allowed. The message names the key, as in "selections.bridge must not be
            // negative".
            if (number.toDouble() < 0) {
                check.fail(QObject::tr("selections.%1 must not be negative").arg(numbers.at(i)));
                return config;
            }
            *fields[i] = number.toDouble();
        }
    }

    if (json.contains(QLatin1String("export"))) {
        const QJsonValue value = json.value(QLatin1String("export"));
        if (!check.expect(value, QJsonValue::Object, QStringLiteral("export")))
            return config;
        // Works directly on the defaults already in exportOptions, so options the file leaves out
        // keep their recommended values.
        if (!ExportOptionsFile::apply(value.toObject(), QStringLiteral("export"), QStringLiteral("export"),
                                      config.exportOptions, check))
            return config;
    }

    if (json.contains(QLatin1String("dateFormats"))) {
        const QJsonValue value = json.value(QLatin1String("dateFormats"));
        if (!check.expect(value, QJsonValue::Object, QStringLiteral("dateFormats")))
            return config;
        const QJsonObject formats = value.toObject();
        if (!check.known(formats, {QStringLiteral("agilent"), QStringLiteral("xseries")},
                         QStringLiteral("dateFormats")))
            return config;
        // The formats are only checked to be texts; whether one fits the data files is not tested
        // here. ReduceImport::run() looks formats up by the same two keys.
        for (auto it = formats.begin(); it != formats.end(); ++it) {
            if (!check.expect(it.value(), QJsonValue::String, QStringLiteral("dateFormats.") + it.key()))
                return config;
            config.dateFormats.insert(it.key(), it.value().toString());
        }
    }

    if (json.contains(QLatin1String("referenceMaterials"))) {
        if (!check.expect(json.value(QLatin1String("referenceMaterials")), QJsonValue::String,
                          QStringLiteral("referenceMaterials")))
            return config;
        // Kept as written in the file; whether the folder exists is not checked here.
        config.materialsFolder = json.value(QLatin1String("referenceMaterials")).toString();
    }
    return config;
}

// Uses only keys that fromJson() knows, so the result can be read back with the same
// schemeDefaults. A "comment" from a file that was read is not kept.
QJsonObject ReduceConfig::toJson(const QVariantMap &schemeDefaults) const
{
    QJsonArray rules;
    for (const GroupRule &rule : groups) {
        // The pattern is always written since reading requires it; empty group and material texts
        // are left out, which reads back the same.
        QJsonObject entry{{QStringLiteral("pattern"), rule.pattern}};
        if (!rule.group.isEmpty())
            entry.insert(QStringLiteral("group"), rule.group);
        if (!rule.material.isEmpty())
            entry.insert(QStringLiteral("material"), rule.material);
        rules.append(entry);
    }
    QJsonObject json{{QStringLiteral("groups"), rules}, {QStringLiteral("primary"), primary}};
    // Left out without a channel, because the empty units would fail the check in fromJson().
    if (internalStandard.given())
        json.insert(QStringLiteral("internalStandard"),
                    QJsonObject{{QStringLiteral("channel"), internalStandard.channel},
                                {QStringLiteral("value"), internalStandard.value},
                                {QStringLiteral("units"), internalStandard.units}});
    QVariantMap merged;
    for (auto it = schemeDefaults.begin(); it != schemeDefaults.end(); ++it)
        if (it.value().type() != QVariant::String || !it.value().toString().isEmpty())
            merged.insert(it.key(), it.value());
    // Set between the scheme's defaults and the config's own settings, so it follows the internal
    // standard unless the settings name "Full-Quant" themselves. With a channel given it becomes
    // true, but an explicit false in settings still wins.
    if (scheme == ReduceArguments::Scheme::TraceElements && merged.contains(QStringLiteral("Full-Quant")))
        merged.insert(QStringLiteral("Full-Quant"), internalStandard.given());
    for (auto it = settings.begin(); it != settings.end(); ++it)
        merged.insert(it.key(), it.value());
    // The material is already written as "primary". Left in the settings, the scheme's default
    // would override that value on reading, because fromJson() prefers the scheme's key.
    merged.remove(primaryKey(scheme));
    json.insert(QStringLiteral("settings"), QJsonObject::fromVariantMap(merged));
    // JSON has no NaN or infinity, so a threshold that is not finite is written as null, which
    // finiteOrNaN() reads back as NaN.
    json.insert(
        QStringLiteral("selections"),
        QJsonObject{{QStringLiteral("channel"), selectionChannel},
                    {QStringLiteral("threshold"),
                     std::isfinite(finder.threshold) ? QJsonValue(finder.threshold) : QJsonValue(QJsonValue::Null)},
                    {QStringLiteral("startTrim"), finder.startTrim},
                    {QStringLiteral("endTrim"), finder.endTrim},
                    {QStringLiteral("minDuration"), finder.minDuration},
                    {QStringLiteral("bridge"), finder.bridge}});
    json.insert(QStringLiteral("export"), QJsonObject::fromVariantMap(exportOptions));
    if (!dateFormats.isEmpty())
        json.insert(QStringLiteral("dateFormats"), QJsonObject::fromVariantMap(dateFormats));
    if (!materialsFolder.isEmpty())
        json.insert(QStringLiteral("referenceMaterials"), materialsFolder);
    return json;
}

// The first match in list order wins, so narrow patterns belong before wide ones: with "91500*"
// before "*", "91500-2" gets the first rule and "STD-1" the second. The pointer refers into groups
// and holds only as long as that list is not changed.
const ReduceConfig::GroupRule *ReduceConfig::ruleFor(const QString &name) const
{
    for (const GroupRule &rule : groups) {
        // The converted expression is anchored at both ends and case-sensitive, so a pattern
        // without wildcards matches only the identical name.
        const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(rule.pattern));
        if (pattern.match(name).hasMatch())
            return &rule;
    }
    return nullptr;
}
