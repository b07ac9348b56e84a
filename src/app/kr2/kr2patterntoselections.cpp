/*
 * Places a pattern in time against the session's last mass-spec file and records it in the first
 * laser log file, creating one if there is none. patternToSelections checks the pattern, fills a
 * sample from its geometry, gets two delays through waitForCommand and picks start and end by the
 * alignment mode. alignToTotalBeam serves the modes that fit the sample to the measured signal.
 * The sample is stored only after both delays have arrived, so a missing answer leaves no
 * half-filled sample behind.
 */
#include "kr2/kr2patterntoselections.h"

#include "async/timedwait.h"
#include "base/shellsettings.h"
#include "channels/timeseriesdata.h"
#include "helpers/timeoffset.h"
#include "import/importhelper.h"
#include "kr2/kr2client.h"
#include "kr2/kr2pattern.h"
#include "records/importedlaserlogfile.h"
#include "records/importedmassspecfile.h"
#include "records/laserlogsample.h"
#include "selections/selection.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QDateTime>
#include <QDebug>

#include <cmath>
#include <functional>

namespace {
// Applies to each command, so the two waits of patternToSelections can block for up to 10 seconds
// together.
const int kCommandWaitMs = 5000;
// Gap between the off and on points of an edge: small enough to act as a step, yet keeping the
// times distinct.
const double kEdge = 1e-6;

using OffsetFunction = std::function<double(const arma::Col<double> &, const arma::Col<double> &,
                                            const arma::Col<double> &, const arma::Col<double> &)>;

void appendToLaserArray(const QSharedPointer<ImportedLaserLogFile> &log, ImportedLaserLogFile::LaserArrayName name,
                        const arma::Col<double> &values)
{
    // Inserting at n_rows appends, so the rows of earlier samples keep their places.
    const ImportedLaserLogFile::ColumnPtr array = log->laserData(name);
    array->insert_rows(array->n_rows, values);
}

// Start and end of the sample against the total beam of the file, from the start placement.
void alignToTotalBeam(const OffsetFunction &offsetFunction, const ImportedMassSpecFile &file, double warmup,
                      double duration, LaserLogSample &sample)
{
    // A selection without a group, used only as the time range of the whole file for the two
    // extractions.
    const auto window = QSharedPointer<Selection>::create(QSharedPointer<SelectionGroup>(), file.startTimestamp(),
                                                          file.endTimestamp(), false);
    const auto totalBeam =
        Session().data()->timeSeries(QStringLiteral("TotalBeam"), TimeSeriesData::AllTimeSeriesTypes);
    const arma::Col<double> time = *totalBeam->extractTime(window);
    arma::Col<double> values = *totalBeam->extractData(window);
    // Missing or infinite readings count as no signal, so the offset function gets finite values
    // only.
    values.elem(arma::find_nonfinite(values)).zeros();

    const double start = file.startTimestamp() + warmup;
    const double end = start + duration;
    // Written before the fit, so that the early return below leaves a usable placement.
    sample.setStartTimestamp(start);
    sample.setEndTimestamp(end);
    // An on/off model of the laser. With start 12 and duration 10 the times are 11.999999, 12, 22
    // and 22.000001, and the values 0, 1, 1, 0.
    const arma::Col<double> modelTime = {start - kEdge, start, end, end + kEdge};
    const arma::Col<double> modelValues = {0, 1, 1, 0};
    const double offset = offsetFunction(time, values, modelTime, modelValues);
    qDebug() << "Offset: " << offset;
    if (std::isnan(offset))
        return; // no fit: the start placement stays
    // Both ends move by the same amount, which keeps the duration: an offset of 0.5 turns 12 to 22
    // into 12.5 to 22.5.
    sample.setStartTimestamp(start + offset);
    sample.setEndTimestamp(end + offset);
}
} // namespace

KR2NoAnswer::KR2NoAnswer(const QString &name)
    : std::runtime_error((QStringLiteral("No answer from KR2 to ") + name).toStdString())
{
}

QVariant waitForCommand(const QString &name, int timeoutMs)
{
    bool answered = false;
    const QVariant answer =
        async::resultWithin(KR2Client::instance()->sendCommand(name, {}).future(), timeoutMs, &answered);
    // The flag decides, not the value, so an answer that is merely empty is returned to the
    // caller.
    if (!answered)
        throw KR2NoAnswer(name);
    return answer;
}

void patternToSelections(const KR2Pattern &pattern)
{
    // These checks come first because front() and back() below are undefined on an empty
    // container.
    if (pattern.Vertices.empty())
        throw std::runtime_error(QStringLiteral("Pattern %1 has no vertices").arg(pattern.Name).toStdString());
    const KR2PatternPass &pass = pattern.AblationPass;
    if (pattern.isImaging() && pass.ImagingModeInfo.ImagingShotInfo.empty())
        throw std::runtime_error(
            QStringLiteral("Imaging pattern %1 has no shot information").arg(pattern.Name).toStdString());

    DataManager *data = Session().data();
    const auto massSpecFiles = data->importedMassSpecFiles();
    if (massSpecFiles.isEmpty())
        throw std::runtime_error("No data file to place the pattern against");
    // The last file in the list is taken to be the one of this run; the import calls this only
    // after the file count has grown.
    const QSharedPointer<ImportedMassSpecFile> file = massSpecFiles.last();

    if (data->importedLaserLogFiles().isEmpty()) {
        auto created = QSharedPointer<ImportedLaserLogFile>::create();
        created->setTimeLoaded(QDateTime::currentDateTime());
        data->appendFileToFileList(created);
    }
    // Patterns share this one log file: the first call may create it, later calls append to it.
    const QSharedPointer<ImportedLaserLogFile> log = data->importedLaserLogFiles().first();

    auto sample = QSharedPointer<LaserLogSample>::create();
    const KR2Point &first = pattern.Vertices.front();
    const KR2Point &last = pattern.Vertices.back();
    sample->setStartX(first.X);
    sample->setStartY(first.Y);
    sample->setStartZ(first.Z);
    sample->setEndX(last.X);
    sample->setEndY(last.Y);
    sample->setEndZ(last.Z);
    sample->setRepRate(pass.RepRate);
    sample->setSpotShape(pass.UseXyr ? QStringLiteral("rect") : QStringLiteral("circle"));
    // A circle uses its single spot size as both width and height, with angle 0.
    sample->setSpotWidth(pass.UseXyr ? pass.Xyr.X : pass.SpotSize);
    sample->setSpotHeight(pass.UseXyr ? pass.Xyr.Y : pass.SpotSize);
    sample->setAngle(pass.UseXyr ? pass.Xyr.R : 0);
    sample->setSampleName(pattern.Name);

    // Both delays are requested whatever the mode, though washout matters only to AlignToEnd and
    // warmup to the other placements.
    const double warmup = waitForCommand(QStringLiteral("GetLaserWarmupTime"), kCommandWaitMs).toDouble();
    const double washout = waitForCommand(QStringLiteral("GetWashoutDelay"), kCommandWaitMs).toDouble();

    double duration = pass.DwellTime;
    if (pattern.isImaging()) {
        // An imaging pattern ends at its last shot point rather than its last vertex, while Z
        // stays that of the vertex. Its duration replaces the dwell time: 300 shots at a rate of
        // 20 last 15 seconds.
        const KR2ShotInfo &shots = pass.ImagingModeInfo.ImagingShotInfo.front();
        sample->setEndX(shots.LastShotPoint.X);
        sample->setEndY(shots.LastShotPoint.Y);
        duration = double(shots.NumShots) / sample->repRate();
    }

    // For a file from 100 to 160 with warmup 5, washout 3 and duration 20, AlignToStart gives 105
    // to 125 and AlignToEnd 137 to 157. The three beam modes begin at 105 to 125 and shift from
    // there.
    switch (int(liveDataAlignmentMode())) {
    case MireloPlenar::AlignToStart:
        sample->setStartTimestamp(file->startTimestamp() + warmup);
        sample->setEndTimestamp(file->startTimestamp() + warmup + duration);
        break;
    case MireloPlenar::AlignToEnd:
        sample->setStartTimestamp(file->endTimestamp() - washout - duration);
        sample->setEndTimestamp(file->endTimestamp() - washout);
        break;
    case MireloPlenar::AlignToMaxCorrelation:
        alignToTotalBeam(MireloHelpers::timeOffset, *file, warmup, duration, *sample);
        break;
    case MireloPlenar::AlignToRisingEdge:
        alignToTotalBeam(MireloHelpers::offsetForOnOffToMatchRisingEdge, *file, warmup, duration, *sample);
        break;
    case MireloPlenar::AlignToFallingEdge:
        alignToTotalBeam(MireloHelpers::offsetForOnOffToMatchFallingEdge, *file, warmup, duration, *sample);
        break;
    default:
        break;
    }

    log->appendSample(sample);
    data->appendLogSampleToLogSampleList(sample);

    const double s = sample->startTimestamp();
    const double e = sample->endTimestamp();
    const double shape = sample->spotShape() == QLatin1String("circle") ? 0.0 : 1.0;
    using L = ImportedLaserLogFile;
    // The arrays are parallel, so each must grow by the same four rows: off just before the start,
    // on at the start, on at the end, off just after. Position holds the start point for the first
    // two rows and the end point for the last two.
    appendToLaserArray(log, L::lasertime, {s - kEdge, s, e, e + kEdge});
    appendToLaserArray(log, L::laserstate, {0, 1, 1, 0});
    appendToLaserArray(log, L::laserx, {sample->startX(), sample->startX(), sample->endX(), sample->endX()});
    appendToLaserArray(log, L::lasery, {sample->startY(), sample->startY(), sample->endY(), sample->endY()});
    appendToLaserArray(log, L::laserz, {sample->startZ(), sample->startZ(), sample->endZ(), sample->endZ()});
    const auto four = [](double value) { return arma::Col<double>(4, arma::fill::value(value)); };
    appendToLaserArray(log, L::laserspotshape, four(shape));
    appendToLaserArray(log, L::laserspotheight, four(sample->spotHeight()));
    appendToLaserArray(log, L::laserspotwidth, four(sample->spotWidth()));
    appendToLaserArray(log, L::laserslitangle, four(sample->angle()));
    appendToLaserArray(log, L::laservertexnumber, four(0));
    appendToLaserArray(log, L::laserreprate, four(sample->repRate()));

    // Read from the whole array, not just the new rows, so the file's range runs from the first
    // appended sample to the latest.
    const ImportedLaserLogFile::ColumnPtr time = log->laserData(L::lasertime);
    log->setStartTimestamp(time->front());
    log->setEndTimestamp(time->back());

    // Comes last because the sample, its array rows and the file's time range have to be in place
    // by then.
    ImportHelper::instance()->createAutomaticSelections(log, true, false);
    emit ImportHelper::instance()->newDataAvailable();
}
