#pragma once

#include "mireloarray.h"
#include "mirelocore.h"
#include "records/laserlogsample.h"
#include "records/mireloimportedfile.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSharedPointer>

#include <mutex>

// Record of one imported laser log file with its per-row arrays.
class MIRELO_CORE_EXPORT ImportedLaserLogFile : public MireloImportedFile
{
    Q_OBJECT
    Q_PROPERTY(QList<QSharedPointer<LaserLogSample>> samples READ samples WRITE setSamples)

public:
    enum LaserArrayName : int {
        lasertime = 0,
        laserstate = 1,
        laserx = 2,
        lasery = 3,
        laserz = 4,
        laserspotshape = 5,
        laserspotheight = 6,
        laserspotwidth = 7,
        laserslitangle = 8,
        laservertexnumber = 9,
        laserreprate = 10
    };
    Q_ENUM(LaserArrayName)

    using Column = arma::Col<double>;
    using ColumnPtr = QSharedPointer<Column>;

    ImportedLaserLogFile();
    // Arrays from an import table: time and state always, the others only when the table holds their key.
    ImportedLaserLogFile(double start, double end, QDir path, QDateTime importTime,
                         QList<QSharedPointer<LaserLogSample>> samples, double timeOffset,
                         const QHash<QString, arma::Col<double>> &table);
    ~ImportedLaserLogFile() override;

    const QList<QSharedPointer<LaserLogSample>> &samples() const { return m_samples; }
    void setSamples(const QList<QSharedPointer<LaserLogSample>> &samples) { m_samples = samples; }
    void appendSample(QSharedPointer<LaserLogSample> sample);

    QStringList sampleNames() const;
    QStringList repRates() const;
    QStringList speeds() const;
    QStringList spotHeights() const;
    QStringList spotWidths() const;
    QStringList spotTypes() const;

    double timeOffset() const;
    void setTimeOffset(double offset);
    const QString &imagesPath() const { return m_imagesPath; }
    void setImagesPath(const QString &path) { m_imagesPath = path; }

    // The array itself, shared; raises for a name outside the enum or an array the record lacks.
    ColumnPtr laserData(LaserArrayName name) const;
    ColumnPtr laserLogTime() const { return laserData(lasertime); }
    ColumnPtr laserState() const { return laserData(laserstate); }
    void setLaserData(LaserArrayName name, ColumnPtr array);
    void readLaserArray(ColumnPtr target, const QJsonArray &values);
    void writeLaserArray(QJsonObject &json, ColumnPtr array, const QString &key) const;

    // Rebuilds a coarse laser trace, four points per sample, then announces the change of the logs.
    void updateArraysFromSamples();
    // Shifts the laser times around one sample by offset and re-sorts every array by time.
    void adjustArrays(QSharedPointer<LaserLogSample> sample, double offset);

    void write(QJsonObject &json) const;
    void read(const QJsonObject &json);

private:
    ColumnPtr *array(LaserArrayName name);
    const ColumnPtr *array(LaserArrayName name) const;

    QList<QSharedPointer<LaserLogSample>> m_samples;
    mutable std::mutex m_offsetLock;
    double m_timeOffset = 0.0;
    QString m_imagesPath;
    ColumnPtr m_laserState;
    ColumnPtr m_laserTime;
    ColumnPtr m_laserX;
    ColumnPtr m_laserY;
    ColumnPtr m_laserZ;
    ColumnPtr m_laserSpotShape;
    ColumnPtr m_laserSpotHeight;
    ColumnPtr m_laserSpotWidth;
    ColumnPtr m_laserSlitAngle;
    ColumnPtr m_laserVertexNumber;
    ColumnPtr m_laserRepRate;
};
