/*
 * Gives the reader and the writer of a session one spelling for the parts of the file: root
 * attributes, JSON keys, record groups, channel groups and the data sets beside them. Nothing here
 * holds state or touches a file; the functions return literals or convert a name passed in. The
 * texts are stored in the files themselves, so changing one means that sessions already saved no
 * longer have a part under that name. storedName() and channelName() are a pair and must change
 * together.
 */
#pragma once

#include "channels/timeseriesdata.h"

#include <QLatin1String>

#include <array>

// Names of the saved-session file, shared by its reader and its writer.
namespace SessionLayout {

constexpr int formatVersion = 1;

// Root attributes.
inline QLatin1String fileFormatVersion()
{
    return QLatin1String("FileFormatVersion");
}
inline QLatin1String uuid()
{
    return QLatin1String("Uuid");
}
inline QLatin1String statsMethods()
{
    return QLatin1String("StatsMethods");
}
inline QLatin1String messages()
{
    return QLatin1String("Messages");
}
inline QLatin1String drsSettings()
{
    return QLatin1String("DRS Settings");
}
inline QLatin1String timeSeriesState()
{
    return QLatin1String("TimeSeries State");
}
inline QLatin1String qaqcState()
{
    return QLatin1String("QAQC State");
}
inline QLatin1String appStates()
{
    return QLatin1String("App States");
}
inline QLatin1String notes()
{
    return QLatin1String("Notes");
}
inline QLatin1String rmData()
{
    return QLatin1String("RM Data");
}

// Keys inside the JSON texts.
inline QLatin1String baselineKey()
{
    return QLatin1String("Baseline");
}
inline QLatin1String normalKey()
{
    return QLatin1String("Normal");
}
inline QLatin1String logEntriesKey()
{
    return QLatin1String("Log Entries");
}
inline QLatin1String nameKey()
{
    return QLatin1String("Name");
}
inline QLatin1String fileTypeKey()
{
    return QLatin1String("File Type");
}
inline QLatin1String massSpecFileType()
{
    return QLatin1String("MassSpec");
}

// Root groups of records, one JSON text per member.
inline QLatin1String selectionGroups()
{
    return QLatin1String("SelectionGroups");
}
inline QLatin1String files()
{
    return QLatin1String("Files");
}
inline QLatin1String samples()
{
    return QLatin1String("Samples");
}
inline QLatin1String laserLogSamples()
{
    return QLatin1String("Laser Log Samples");
}

// Channel groups and what they hold.
struct ChannelGroup
{
    const char *name;
    TimeSeriesData::TimeSeriesType type;
};
// Ties each group name to the series type it holds, so that one loop can serve both directions.
// The size is written out: a sixth entry needs the 5 raised, and a removed one needs it lowered,
// or the array ends with a null name.
constexpr std::array<ChannelGroup, 5> channelGroups{{{"Inputs", TimeSeriesData::tsInput},
                                                     {"Intermediates", TimeSeriesData::tsIntermediate},
                                                     {"Outputs", TimeSeriesData::tsOutput},
                                                     {"Splines", TimeSeriesData::tsSpline},
                                                     {"Temp", TimeSeriesData::tsTemp}}};
inline QLatin1String names()
{
    return QLatin1String("Names");
}
inline QLatin1String usesIndexTime()
{
    return QLatin1String("UsesIndexTime");
}
inline QLatin1String properties()
{
    return QLatin1String("Properties");
}
inline QLatin1String timeSuffix()
{
    return QLatin1String("_time");
}
inline QLatin1String totalBeam()
{
    return QLatin1String("TotalBeam");
}
inline QChar nameSeparator()
{
    return QLatin1Char(';');
}

inline QLatin1String special()
{
    return QLatin1String("Special");
}
inline QLatin1String indexTime()
{
    return QLatin1String("IndexTime");
}
inline QLatin1String uiPlugins()
{
    return QLatin1String("UIPlugins");
}

// A channel name as stored: HDF5 names cannot hold "/".
inline QString storedName(QString name)
{
    // The slash separates path levels in HDF5, so "Pb206/U238" would name a member inside a group;
    // it is stored as "Pb206|U238". The parameter is a copy, so the caller's name stays as it was.
    return name.replace(QLatin1Char('/'), QLatin1Char('|'));
}
inline QString channelName(QString stored)
{
    return stored.replace(QLatin1Char('|'), QLatin1Char('/'));
}

// Member names that sort in list order.
inline QString memberName(int index)
{
    // Pads to eight digits: 42 gives "00000042". Without the zeros "10" would sort before "9";
    // text order equals number order up to index 99999999.
    return QStringLiteral("%1").arg(index, 8, 10, QLatin1Char('0'));
}

} // namespace SessionLayout
