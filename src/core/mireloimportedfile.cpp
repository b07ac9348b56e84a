/*
 * Builds import records and gives their path as text.
 */
#include "mireloimportedfile.h"

MireloImportedFile::MireloImportedFile() = default;

// The base class gets an empty name, as an imported file is identified here by its path.
MireloImportedFile::MireloImportedFile(double start, double end, QDir path, FileType type, QDateTime timeLoaded,
                                       QString machineName)
    : SampleMetaData(QString(), start, end), m_fileType(type), m_filePath(std::move(path)),
      m_timeLoaded(std::move(timeLoaded)), m_machineName(std::move(machineName))
{
}

MireloImportedFile::~MireloImportedFile() = default;

QString MireloImportedFile::fileName() const
{
    // QDir::path() does not make a relative path absolute.
    return m_filePath.path();
}
