/*
 * Extends the common sample record with the laser settings, stage positions, image name and source
 * of one log sample. The values are exposed as Qt properties, so they can also be reached by name
 * through QObject::property and setProperty. Most setters only store their value; the one for the
 * offset also moves the start and end held in the base class. No setter emits a signal, and there
 * is no lock around the members.
 */
#pragma once

#include "mirelocore.h"
#include "records/samplemetadata.h"

#include <QJsonObject>

// One sample (line, spot or raster) of a laser log.
class MIRELO_CORE_EXPORT LaserLogSample : public SampleMetaData
{
    Q_OBJECT
    Q_PROPERTY(double offset READ offset WRITE setOffset)
    Q_PROPERTY(QString sourceFileName READ sourceFileName WRITE setSourceFileName)
    Q_PROPERTY(QDir sourceFileDir READ sourceFileDir WRITE setSourceFileDir)
    Q_PROPERTY(QString spotShape READ spotShape WRITE setSpotShape)
    Q_PROPERTY(double spotWidth READ spotWidth WRITE setSpotWidth)
    Q_PROPERTY(double spotHeight READ spotHeight WRITE setSpotHeight)
    Q_PROPERTY(double repRate READ repRate WRITE setRepRate)
    Q_PROPERTY(double scanSpeed READ scanSpeed WRITE setScanSpeed)
    Q_PROPERTY(double angle READ angle WRITE setAngle)
    Q_PROPERTY(double startX READ startX WRITE setStartX)
    Q_PROPERTY(double startY READ startY WRITE setStartY)
    Q_PROPERTY(double startZ READ startZ WRITE setStartZ)
    Q_PROPERTY(double endX READ endX WRITE setEndX)
    Q_PROPERTY(double endY READ endY WRITE setEndY)
    Q_PROPERTY(double endZ READ endZ WRITE setEndZ)
    Q_PROPERTY(QString imageFileName READ imageFileName WRITE setImageFileName)

public:
    LaserLogSample();
    // Start and end are seconds since the Unix epoch, the unit in which the base class turns them
    // into dates.
    LaserLogSample(QString name, double start, double end, QDir sourceDir);
    // The times passed here must already include the offset, because this constructor does not add
    // it. Mind the order too: height, then width.
    LaserLogSample(QString name, double start, double end, QDir sourceDir, QString spotShape, double spotHeight,
                   double spotWidth, double repRate, double scanSpeed, double angle, double offset);
    ~LaserLogSample() override;

    // The last value given to setOffset, the constructor or read; it is not needed to work out the
    // start or end, which already contain it.
    double offset() const { return m_offset; }
    // Stores x as the offset and moves start and end by x.
    void setOffset(double x);

    // Writes into the caller's object and replaces just the keys it uses, so other entries already
    // in that object survive.
    void write(QJsonObject &json) const;
    // Can be called on a sample that already has values. Most fields are then overwritten even if
    // their key is missing, but the X and Y positions keep their old values in that case.
    void read(const QJsonObject &json);

    const QString &sourceFileName() const { return m_sourceFileName; }
    // Changes the text alone; the directory from sourceFileDir stays as it is, and write saves the
    // directory, not this text.
    void setSourceFileName(const QString &value) { m_sourceFileName = value; }
    const QDir &sourceFileDir() const { return m_sourceFileDir; }
    void setSourceFileDir(const QDir &value) { m_sourceFileDir = value; }
    const QString &spotShape() const { return m_spotShape; }
    void setSpotShape(const QString &value) { m_spotShape = value; }
    // Like the other reference getters, this refers to the member itself: it shows later changes
    // and must not outlive the sample.
    const double &spotWidth() const { return m_spotWidth; }
    void setSpotWidth(const double &value) { m_spotWidth = value; }
    const double &spotHeight() const { return m_spotHeight; }
    void setSpotHeight(const double &value) { m_spotHeight = value; }
    const double &repRate() const { return m_repRate; }
    void setRepRate(const double &value) { m_repRate = value; }
    const double &scanSpeed() const { return m_scanSpeed; }
    void setScanSpeed(const double &value) { m_scanSpeed = value; }
    const double &angle() const { return m_angle; }
    // Stored without conversion or range check, as are the other numeric settings.
    void setAngle(const double &value) { m_angle = value; }
    const double &startX() const { return m_startX; }
    void setStartX(const double &value) { m_startX = value; }
    const double &startY() const { return m_startY; }
    void setStartY(const double &value) { m_startY = value; }
    const double &startZ() const { return m_startZ; }
    void setStartZ(const double &value) { m_startZ = value; }
    const double &endX() const { return m_endX; }
    void setEndX(const double &value) { m_endX = value; }
    const double &endY() const { return m_endY; }
    void setEndY(const double &value) { m_endY = value; }
    const double &endZ() const { return m_endZ; }
    void setEndZ(const double &value) { m_endZ = value; }
    const QString &imageFileName() const { return m_imageFileName; }
    void setImageFileName(const QString &value) { m_imageFileName = value; }

private:
    // Separate from the directory below: the constructors fill only the directory, while read
    // fills both.
    QString m_sourceFileName;
    QDir m_sourceFileDir;
    QString m_spotShape;
    double m_spotWidth = 0.0;
    double m_spotHeight = 0.0;
    double m_repRate = 0.0;
    double m_scanSpeed = 0.0;
    double m_angle = 0.0;
    // Zero doubles as the default, so a position of 0 does not tell whether one was ever set.
    double m_startX = 0.0;
    double m_startY = 0.0;
    double m_startZ = 0.0;
    double m_endX = 0.0;
    double m_endY = 0.0;
    double m_endZ = 0.0;
    QString m_imageFileName;
    // In seconds, the same unit as the start and end that setOffset adds it to.
    double m_offset = 0.0;
};
