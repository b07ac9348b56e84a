/*
 * Describes an imported data file as sample metadata, adding its kind, path, load time and machine
 * to the name and time span passed to the base class. The extra fields are Qt properties, so they
 * can also be read and set by name through the meta-object system.
 */
#pragma once

#include "mirelocore.h"
#include "samplemetadata.h"

// Record of one imported file.
class MIRELO_CORE_EXPORT MireloImportedFile : public SampleMetaData
{
    Q_OBJECT
    Q_PROPERTY(MireloImportedFile::FileType fileType READ fileType WRITE setFileType)
    Q_PROPERTY(QDir filePath READ filePath WRITE setFilePath)
    Q_PROPERTY(QDateTime timeLoaded READ timeLoaded WRITE setTimeLoaded)
    Q_PROPERTY(QString machineName READ machineName WRITE setMachineName)

public:
    // The numbers are explicit, so reordering the names does not change their values.
    enum FileType : int { MassSpec = 0, LaserLog = 1 };
    Q_ENUM(FileType)

    MireloImportedFile();
    MireloImportedFile(double start, double end, QDir path, FileType type, QDateTime timeLoaded, QString machineName);
    ~MireloImportedFile() override;

    // The getters return references into the record: they must not outlive it, and they show later
    // changes made by the setters.
    const FileType &fileType() const { return m_fileType; }
    const QDir &filePath() const { return m_filePath; }
    const QDateTime &timeLoaded() const { return m_timeLoaded; }
    const QString &machineName() const { return m_machineName; }
    void setFileType(const FileType &type) { m_fileType = type; }
    void setFilePath(const QDir &path) { m_filePath = path; }
    void setTimeLoaded(const QDateTime &time) { m_timeLoaded = time; }
    void setMachineName(const QString &name) { m_machineName = name; }

    // The path text exactly as the record holds it.
    QString fileName() const;

Q_SIGNALS:
    void changed();
    void propertyChanged();

private:
    FileType m_fileType = MassSpec;
    // A default QDir stands for ".", so fileName() of a default record is "." and not empty.
    QDir m_filePath;
    QDateTime m_timeLoaded;
    QString m_machineName;
};
