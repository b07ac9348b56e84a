/*
 * Builds sample metadata that also remembers its source path, accepting the time span either as
 * numbers or as date-times.
 */
#include "mirelosamplemetadata.h"

MireloSampleMetaData::MireloSampleMetaData() : m_sourceFilePath(QString()) {}

MireloSampleMetaData::MireloSampleMetaData(QString name, double start, double end, QDir sourcePath)
    : SampleMetaData(std::move(name), start, end), m_sourceFilePath(std::move(sourcePath))
{
}

// Converts to seconds since the epoch. Dividing by 1000.0 rather than 1000 keeps the milliseconds:
// 1500 ms becomes 1.5, not 1.
MireloSampleMetaData::MireloSampleMetaData(QString name, const QDateTime &start, const QDateTime &end, QDir sourcePath)
    : SampleMetaData(std::move(name), start.toMSecsSinceEpoch() / 1000.0, end.toMSecsSinceEpoch() / 1000.0),
      m_sourceFilePath(std::move(sourcePath))
{
}

MireloSampleMetaData::~MireloSampleMetaData() = default;

QString MireloSampleMetaData::sourceFileName() const
{
    return m_sourceFilePath.path();
}
