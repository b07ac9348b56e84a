/*
 * Builds records of mass-spectrometer files from a time range, a path, a data-point count and the
 * channel names. The constructor taking dates turns them into seconds since the epoch and
 * delegates to the one taking doubles, so the members are filled in one place.
 */
#include "importedmassspecfile.h"

ImportedMassSpecFile::ImportedMassSpecFile() = default;

ImportedMassSpecFile::ImportedMassSpecFile(double start, double end, QDir path, QDateTime importTime,
                                           int numberOfDataPoints, QList<QString> channelNames)
    : MireloImportedFile(start, end, std::move(path), MassSpec, std::move(importTime), QString()),
      m_numberOfDataPoints(numberOfDataPoints), m_listOfIsotopes(std::move(channelNames))
{
}

// Dividing by 1000.0 and not by the integer 1000 keeps the fraction of a second: 1500 ms becomes
// 1.5, not 1.
ImportedMassSpecFile::ImportedMassSpecFile(const QDateTime &start, const QDateTime &end, QDir path,
                                           QDateTime importTime, int numberOfDataPoints, QList<QString> channelNames)
    : ImportedMassSpecFile(start.toMSecsSinceEpoch() / 1000.0, end.toMSecsSinceEpoch() / 1000.0, std::move(path),
                           std::move(importTime), numberOfDataPoints, std::move(channelNames))
{
}

ImportedMassSpecFile::~ImportedMassSpecFile() = default;
