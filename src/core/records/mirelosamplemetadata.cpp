/*
 * Stores one sample of a mass-spectrometer file and converts it to and from JSON. Name and times
 * live in the base record as seconds, and only the source path is added here. The key names are
 * repeated in write and read and must stay the same in both.
 */
#include "records/mirelosamplemetadata.h"

#include "services/secondsfromjson.h"

MireloSampleMetaData::MireloSampleMetaData() : m_sourceFilePath(QString()) {}

MireloSampleMetaData::MireloSampleMetaData(QString name, double start, double end, QDir sourcePath)
    : SampleMetaData(std::move(name), start, end), m_sourceFilePath(std::move(sourcePath))
{
}

// Converts through milliseconds, so 2250 ms becomes 2.25 s and finer parts do not exist in the
// input.
MireloSampleMetaData::MireloSampleMetaData(QString name, const QDateTime &start, const QDateTime &end, QDir sourcePath)
    : SampleMetaData(std::move(name), start.toMSecsSinceEpoch() / 1000.0, end.toMSecsSinceEpoch() / 1000.0),
      m_sourceFilePath(std::move(sourcePath))
{
}

MireloSampleMetaData::~MireloSampleMetaData() = default;

// Returns the path as it was set, relative or not, whereas write stores the absolute one.
QString MireloSampleMetaData::sourceFileName() const
{
    return m_sourceFilePath.path();
}

void MireloSampleMetaData::write(QJsonObject &json) const
{
    json[QStringLiteral("Sample Name")] = sampleName();
    json[QStringLiteral("File Path")] = m_sourceFilePath.absolutePath();
    json[QStringLiteral("Start Time")] = startTimestamp();
    json[QStringLiteral("End Time")] = endTimestamp();
}

void MireloSampleMetaData::read(const QJsonObject &json)
{
    // A missing name reads as an empty string and replaces the current one.
    setSampleName(json.value(QStringLiteral("Sample Name")).toString());
    m_sourceFilePath = QDir(json.value(QStringLiteral("File Path")).toString());
    setStartTimestamp(secondsFromJson(json.value(QStringLiteral("Start Time"))));
    setEndTimestamp(secondsFromJson(json.value(QStringLiteral("End Time"))));
}
