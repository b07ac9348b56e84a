/*
 * Finds the delay between the laser's on/off signal and the session's total beam, then moves the
 * log's times by it and passes the shift on to the log and its stored samples. All checks come
 * before the first change, so an early return leaves the times untouched.
 */
#include "import/laserlogsync.h"

#include "helpers/timeoffset.h"
#include "records/importedlaserlogfile.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QDebug>

#include <cmath>

void autoSyncLaserLog(const QSharedPointer<ImportedLaserLogFile> &log)
{
    qDebug().noquote() << QStringLiteral("AutoSyncing Laser Log: ") + QLatin1String(Q_FUNC_INFO);
    DataManager *data = Session().data();
    if (data->importedMassSpecFiles().isEmpty()) {
        qDebug() << "No mass spec files, so now autosyncing...";
        return;
    }
    if (!log) {
        qDebug() << "Laser log not synchronised: no laser log";
        return;
    }

    const auto indexTime = data->indexTime();
    const auto totalBeam = data->totalBeam();
    const auto laserTime = log->laserLogTime();
    const auto laserState = log->laserState();
    if (!laserTime || laserTime->is_empty() || !laserState) {
        qDebug() << "Laser log not synchronised: the laser log has no laser times";
        return;
    }
    // Kept before the times are changed in place, since the shift is measured against it
    // afterwards.
    const double firstBefore = laserTime->front();

    // A copy, so that replacing NaN and infinite values with 0 for the matching does not alter the
    // session's beam.
    arma::Col<double> beam = *totalBeam;
    beam.elem(arma::find_nonfinite(beam)).zeros();

    qDebug() << indexTime->n_elem << beam.n_elem << laserTime->n_elem << laserState->n_elem;
    qDebug() << indexTime->max() << indexTime->min() << beam.min() << beam.max();

    const double delay = MireloHelpers::timeOffset(*indexTime, beam, *laserTime, *laserState);
    qDebug().noquote() << QStringLiteral("CALCULATED LASER *DELAY*: ") + QString::number(delay, 'g', 17);
    if (!std::isfinite(delay)) {
        qDebug().noquote() << QStringLiteral("Laser log not synchronised: the delay is not a number (") +
                                  QString::number(delay) + QLatin1Char(')');
        return;
    }

    *laserTime += delay;
    // Measured on the first time instead of taken from delay: adding to a large epoch time rounds,
    // and this records how far the times really moved.
    const double offset = laserTime->front() - firstBefore;
    qDebug().noquote() << QStringLiteral("CALCULATED LASER OFFSET: ") + QString::number(offset, 'g', 17);
    log->setTimeOffset(offset);
    data->applyOffsetToLaserLogSamples(log->filePath().absolutePath(), offset, true);
}
