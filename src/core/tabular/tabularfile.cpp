/*
 * Picks between a QSaveFile and a plain QFile in open(), then device(), errorString() and commit()
 * work on whichever was created. Before open() there is no device, so device() returns null.
 */
#include "tabularfile.h"

#include <QFileInfo>

TabularFile::TabularFile(const QString &fileName) : m_fileName(fileName) {}

bool TabularFile::open(QIODevice::OpenMode mode)
{
    const QFileInfo info(m_fileName);
    // A directory is left to QSaveFile, whose open() refuses it.
    if (info.exists() && !info.isDir() && !info.isFile()) {
        m_directFile = std::make_unique<QFile>(m_fileName);
        return m_directFile->open(mode | QIODevice::Truncate);
    }
    m_saveFile = std::make_unique<QSaveFile>(m_fileName);
    return m_saveFile->open(mode);
}

QIODevice *TabularFile::device() const
{
    if (m_saveFile)
        return m_saveFile.get();
    return m_directFile.get();
}

QString TabularFile::errorString() const
{
    const QIODevice *target = device();
    return target ? target->errorString() : QString();
}

bool TabularFile::commit()
{
    if (m_saveFile)
        return m_saveFile->commit();
    if (!m_directFile || !m_directFile->isOpen())
        return false;
    const bool flushed = m_directFile->flush();
    // The error is read before close(), which can clear it.
    const bool clean = m_directFile->error() == QFileDevice::NoError;
    m_directFile->close();
    return flushed && clean && m_directFile->error() == QFileDevice::NoError;
}
