#pragma once

#include "mirelocore.h"
#include "records/samplemetadata.h"

#include <QJsonObject>
#include <QJsonValue>

// Record of one imported file.
class MIRELO_CORE_EXPORT MireloImportedFile : public SampleMetaData
{
    Q_OBJECT
    Q_PROPERTY(MireloImportedFile::FileType fileType READ fileType WRITE setFileType)
    Q_PROPERTY(QDir filePath READ filePath WRITE setFilePath)
    Q_PROPERTY(QDateTime timeLoaded READ timeLoaded WRITE setTimeLoaded)
    Q_PROPERTY(QString machineName READ machineName WRITE setMachineName)

public:
    enum FileType : int { MassSpec = 0, LaserLog = 1 };
    Q_ENUM(FileType)

    MireloImportedFile();
    MireloImportedFile(double start, double end, QDir path, FileType type, QDateTime timeLoaded, QString machineName);
    ~MireloImportedFile() override;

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

    using QObject::property;
    using QObject::setProperty;
    // A declared or dynamic property; an invalid variant when there is none.
    QVariant property(const QString &name) const;
    // Sets a declared or dynamic property (an invalid value removes a dynamic one), then emits propertyChanged.
    void setProperty(const QString &name, const QVariant &value);
    void removeProperty(const QString &name);
    void setProperties(const QMap<QString, QVariant> &properties);

Q_SIGNALS:
    void changed();
    void propertyChanged();

protected:
    // The "Properties" object of the JSON forms, with "LIBSDataPaths" as Base64 of its stream form.
    QJsonObject propertiesJson() const;
    void readPropertiesJson(const QJsonObject &properties);
    // "Import Time": a text in the given format (local time), else a number of milliseconds.
    static QDateTime importTimeFromJson(const QJsonValue &value, const QString &format);
    // "Machine Name" is written with the form and read back when present.
    void writeMachineName(QJsonObject &json) const;
    void readMachineName(const QJsonObject &json);

private:
    FileType m_fileType = MassSpec;
    QDir m_filePath;
    QDateTime m_timeLoaded;
    QString m_machineName;
};
