#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <vector>

// Records of the controller's run history, read from its JSON answers (readers throw like those of
// the pattern records).

struct KR2TavrelStatus
{
    bool IsConnected = false;
    QString IpAddress;
    bool SyncEnabled = false;
    bool IsConfigured = false;
    double Timeout = 0;
};

struct KR2ElementData
{
    QString ElementName;
    std::vector<double> Data;
};

struct KR2TavrelEntry
{
    std::vector<double> TimeData;
    int PatternId = 0;
    QString FilePathICP;
    QString IcpType;
    QString FilePathDataLog;
    QDateTime ExperimentStartTime;
    std::vector<KR2ElementData> DataDictionary;
};

KR2TavrelStatus readKR2TavrelStatus(const nlohmann::json &json);
KR2ElementData readKR2ElementData(const nlohmann::json &json);
KR2TavrelEntry readKR2TavrelEntry(const nlohmann::json &json);
// The answer of "GetTavrelInfo": an array of entries, in its order.
QList<KR2TavrelEntry> readKR2TavrelEntries(const nlohmann::json &json);
