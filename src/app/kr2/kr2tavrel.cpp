/*
 * Copies the JSON of the run history field by field into plain structs. readKR2TavrelEntries reads
 * each array element with readKR2TavrelEntry, which in turn uses readKR2ElementData for its nested
 * list. Nothing is caught on the way, so one unreadable entry fails the whole list.
 */
#include "kr2/kr2tavrel.h"

#include "kr2/kr2jsonread.h"

using namespace kr2json;

KR2TavrelStatus readKR2TavrelStatus(const nlohmann::json &json)
{
    KR2TavrelStatus status;
    status.IsConnected = readBool(json, "IsConnected");
    status.IpAddress = readText(json, "IpAddress");
    status.SyncEnabled = readBool(json, "SyncEnabled");
    status.IsConfigured = readBool(json, "IsConfigured");
    status.Timeout = readDouble(json, "Timeout");
    return status;
}

KR2ElementData readKR2ElementData(const nlohmann::json &json)
{
    KR2ElementData data;
    data.ElementName = readText(json, "ElementName");
    data.Data = readList<double>(json, "Data", asDouble);
    return data;
}

KR2TavrelEntry readKR2TavrelEntry(const nlohmann::json &json)
{
    KR2TavrelEntry entry;
    entry.TimeData = readList<double>(json, "TimeData", asDouble);
    entry.PatternId = readInt(json, "PatternId");
    entry.FilePathICP = readText(json, "FilePathICP");
    entry.IcpType = readText(json, "IcpType");
    entry.FilePathDataLog = readText(json, "FilePathDataLog");
    // Text in another form, for example with fractions of a second, does not throw but yields an
    // invalid date, which users of the entry must expect.
    entry.ExperimentStartTime =
        QDateTime::fromString(readText(json, "ExperimentStartTime"), QStringLiteral("yyyy-MM-ddThh:mm:ss"));
    entry.DataDictionary = readList<KR2ElementData>(json, "DataDictionary", readKR2ElementData);
    return entry;
}

QList<KR2TavrelEntry> readKR2TavrelEntries(const nlohmann::json &json)
{
    // Without this check, iterating an object would visit its values and null would pass as an
    // empty list. The error has the library's own type for a wrong JSON type.
    if (!json.is_array())
        throw nlohmann::json::type_error::create(302, std::string("type must be array, but is ") + json.type_name(),
                                                 &json);
    QList<KR2TavrelEntry> entries;
    for (const nlohmann::json &element : json)
        entries.append(readKR2TavrelEntry(element));
    return entries;
}
