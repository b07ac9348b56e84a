/*
 * Shows a label that tells the user what stands between the session and its maps. refresh() runs
 * at construction and on each image manager signal connected here, and takes the first case that
 * applies: a warning that the laser log does not fit the data, nothing when maps exist, or advice
 * on the next step. logMismatch() keeps its last result, so repeated refreshes do not repeat the
 * comparison.
 */
#include "window/imaginghint.h"

#include "imaging/imagemanager.h"
#include "import/laserlogmatch.h"
#include "import/signalselections.h"
#include "records/laserlogsample.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "widgets/guardedcall.h"

ImagingHint::ImagingHint(ImageManager *manager, QWidget *parent) : QLabel(parent), m_manager(manager)
{
    setObjectName(QStringLiteral("imagingHint"));
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setMargin(12);
    const auto follow = [this] { guardedCall(QStringLiteral("ImagingHint"), [this] { refresh(); }); };
    connect(manager, &ImageManager::imagesCleared, this, follow);
    connect(manager, &ImageManager::imagesCreated, this, follow);
    // The manager reports each image it makes.
    connect(manager, &ImageManager::imageCreated, this, follow);
    connect(manager, &ImageManager::imageDiscarded, this, follow);
    refresh();
}

namespace imaginghint {

// The samples of laser logs; selections found in the signal become samples too, without a log.
QList<QSharedPointer<LaserLogSample>> loggedSamples()
{
    QList<QSharedPointer<LaserLogSample>> logged;
    for (const QSharedPointer<LaserLogSample> &sample : Session().data()->laserLogSamples())
        if (sample && !SignalSelections::isSignalPath(sample->sourceFileDir().path()))
            logged << sample;
    return logged;
}

} // namespace imaginghint

QString ImagingHint::logMismatch()
{
    DataManager *data = Session().data();
    const auto time = data->indexTime();
    const auto beam = data->totalBeam();
    const QList<QSharedPointer<LaserLogSample>> samples = imaginghint::loggedSamples();
    // Without a time axis or beam there is nothing to compare, which counts as no mismatch and
    // leaves the kept result alone.
    if (!time || !beam || time->is_empty())
        return QString();
    QList<QPair<double, double>> lines;
    double sum = 0.0;
    for (const QSharedPointer<LaserLogSample> &sample : samples) {
        lines << qMakePair(sample->startTimestamp(), sample->endTimestamp());
        sum += sample->startTimestamp() + sample->endTimestamp();
    }
    // Identifies the input without reading the signal: address and length of both vectors, number
    // of samples and sum of their times. Samples at 10 to 20 and 30 to 40 contribute 2 and 100.
    // Seventeen digits tell any two different sums apart.
    const QString key = QStringLiteral("%1/%2/%3/%4/%5/%6")
                            .arg(quintptr(time->memptr()))
                            .arg(time->n_elem)
                            .arg(quintptr(beam->memptr()))
                            .arg(beam->n_elem)
                            .arg(lines.size())
                            .arg(sum, 0, 'g', 17);
    if (key != m_checkedKey) {
        m_checkedKey = key;
        m_mismatch = LaserLogMatch::check(*time, *beam, lines).text;
    }
    return m_mismatch;
}

void ImagingHint::refresh()
{
    const bool logged = !imaginghint::loggedSamples().isEmpty();
    // An empty text means no mismatch; without logged samples the check is skipped.
    const QString mismatch = logged ? logMismatch() : QString();
    // Tested before the image count, so the warning stays up even while maps are on show.
    if (!mismatch.isEmpty()) {
        setText(mismatch + QLatin1Char(' ') +
                tr("Maps drawn with it put the data in the wrong places: import the laser log of this run."));
        show();
        return;
    }
    // Maps on show need no advice on how to make them.
    if (m_manager->imageCount() > 0) {
        hide();
        return;
    }
    if (!logged)
        setText(tr("Maps need a laser log: import the laser's log file together with the data files (Session ▸ New "
                   "Session, or drop the log on the import window), then choose a group and channels above."));
    else
        setText(tr("Choose a group and one or more channels above to draw maps."));
    show();
}
