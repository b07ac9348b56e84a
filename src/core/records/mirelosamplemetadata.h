/*
 * Adds the path of the source file to the common sample record, along with a JSON form.
 */
#pragma once

#include "mirelocore.h"
#include "records/samplemetadata.h"

#include <QJsonObject>

// A sample (one block) of a mass-spectrometer file.
class MIRELO_CORE_EXPORT MireloSampleMetaData : public SampleMetaData
{
    Q_OBJECT
    Q_PROPERTY(QDir sourceFilePath READ sourceFilePath WRITE setSourceFilePath)

public:
    MireloSampleMetaData();
    // Times are seconds since the Unix epoch; the overload below takes dates instead.
    MireloSampleMetaData(QString name, double start, double end, QDir sourcePath);
    MireloSampleMetaData(QString name, const QDateTime &start, const QDateTime &end, QDir sourcePath);
    ~MireloSampleMetaData() override;

    const QDir &sourceFilePath() const { return m_sourceFilePath; }
    void setSourceFilePath(const QDir &path) { m_sourceFilePath = path; }
    QString sourceFileName() const;

    // Not virtual, so the caller needs the concrete type for this and for read.
    void write(QJsonObject &json) const;
    void read(const QJsonObject &json);

private:
    QDir m_sourceFilePath;
};
