#pragma once

#include "mirelocore.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <memory>

// The target of a tabular writer. A regular (or new) file is written through a temporary
// file that replaces it only on success; a device or pipe is written in place, since
// renaming over it would replace the device itself.
class MIRELO_CORE_EXPORT TabularFile
{
public:
    explicit TabularFile(const QString &fileName);

    bool open(QIODevice::OpenMode mode);
    QIODevice *device() const;
    QString errorString() const;
    // Flushes and closes; true only when every byte reached the file.
    bool commit();

private:
    QString m_fileName;
    std::unique_ptr<QSaveFile> m_saveFile;
    std::unique_ptr<QFile> m_directFile;
};
