/*
 * Keeps what one laser log holds: a list of shared samples, exposed through a getter, a setter and
 * a Qt property, and one array of doubles per logged quantity. The arrays sit behind shared
 * pointers that the constructor fills, so a copied pointer refers to the same array rather than to
 * a second one.
 */
#pragma once

#include "laserlogsample.h"
#include "mireloarray.h"
#include "mirelocore.h"
#include "mireloimportedfile.h"

#include <QHash>
#include <QList>
#include <QSharedPointer>

#include <mutex>

// Record of one imported laser log file with its per-row arrays.
class MIRELO_CORE_EXPORT ImportedLaserLogFile : public MireloImportedFile
{
    Q_OBJECT
    Q_PROPERTY(QList<QSharedPointer<LaserLogSample>> samples READ samples WRITE setSamples)

public:
    // Numbers the eleven columns from 0 to 10. The order is not that of the members below: time is
    // 0 and state is 1, while the members begin with state.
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
    ~ImportedLaserLogFile() override;

    // Returns a reference to the member, so its contents change with the next setSamples() and it
    // must not outlive this object; copy the list to keep it.
    const QList<QSharedPointer<LaserLogSample>> &samples() const { return m_samples; }
    // Replaces the whole list. The samples themselves stay shared with the caller, so a later
    // change to one shows on both sides.
    void setSamples(const QList<QSharedPointer<LaserLogSample>> &samples) { m_samples = samples; }

private:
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
