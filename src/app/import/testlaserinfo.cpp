/*
 * Reads a comma-separated laser info file into the session's store. importTestLaserInfo first
 * collects the usable lines, then turns each into a sample and four points in the laser columns,
 * and tracks the earliest start and latest end for the log record. The finished record is added to
 * the file list before logsChanged is emitted. isTestLaserInfoFile is the separate check of the
 * header, which the import itself does not repeat.
 */
#include "import/testlaserinfo.h"

#include "mireloarray.h"
#include "records/importedlaserlogfile.h"
#include "records/laserlogsample.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <array>
#include <optional>

namespace {

// sampleFromFields reads up to index 13, so shorter lines must be dropped before it is called.
const int s_fieldsPerLine = 14;

// A field that is not a number reads as 0.
double number(const QString &field)
{
    bool ok = false;
    const double value = field.trimmed().toDouble(&ok);
    return ok ? value : 0.0;
}

using Arrays = std::array<arma::Col<double>, 10>;

// Fills rows k to k + 3, which must exist already. Columns not written here keep their zeros.
void writePoints(Arrays &arrays, arma::uword k, const LaserLogSample &sample)
{
    using L = ImportedLaserLogFile;
    const double start = sample.startTimestamp();
    const double end = sample.endTimestamp();
    // The four points make a rectangular pulse: a sample from 10 to 20 s gives times 9.999999, 10,
    // 20 and 20.000001 with states 0, 1, 1, 0. The microsecond steps keep the laser off outside
    // the sample when values are interpolated.
    arrays[L::lasertime].subvec(k, k + 3) = arma::Col<double>{start - 1e-6, start, end, end + 1e-6};
    arrays[L::laserstate].subvec(k, k + 3) = arma::Col<double>{0, 1, 1, 0};
    arrays[L::laserx].subvec(k, k + 3) =
        arma::Col<double>{sample.startX(), sample.startX(), sample.endX(), sample.endX()};
    arrays[L::lasery].subvec(k, k + 3) =
        arma::Col<double>{sample.startY(), sample.startY(), sample.endY(), sample.endY()};
    arrays[L::laserspotshape].subvec(k, k + 3).fill(1.0);
    arrays[L::laserspotheight].subvec(k, k + 3).fill(sample.spotHeight());
    arrays[L::laserspotwidth].subvec(k, k + 3).fill(sample.spotWidth());
    arrays[L::laserslitangle].subvec(k, k + 3).fill(sample.angle());
}

QSharedPointer<LaserLogSample> sampleFromFields(const QStringList &fields, const QString &path)
{
    QSharedPointer<LaserLogSample> sample(new LaserLogSample());
    sample->setSampleName(fields.at(1));
    // The file's times are in milliseconds and the sample's in seconds: 1500 becomes 1.5.
    sample->setStartTimestamp(number(fields.at(2)) / 1000.0);
    sample->setEndTimestamp(number(fields.at(3)) / 1000.0);
    sample->setSpotWidth(number(fields.at(4)));
    sample->setSpotHeight(number(fields.at(5)));
    sample->setStartX(number(fields.at(6)));
    sample->setStartY(number(fields.at(7)));
    sample->setEndX(number(fields.at(8)));
    sample->setEndY(number(fields.at(9)));
    sample->setSpotShape(fields.at(10));
    sample->setRepRate(number(fields.at(11)));
    sample->setAngle(number(fields.at(12)));
    sample->setScanSpeed(number(fields.at(13)));
    sample->setSourceFileName(path);
    sample->setSourceFileDir(QDir(path));
    sample->setProperty("LiveFile", fields.at(0));
    return sample;
}

} // namespace

void importTestLaserInfo(const QString &path)
{
    qDebug() << Q_FUNC_INFO << path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "Could not open laser log info file!";
        return;
    }
    // Collected before anything is built, because the columns are sized from the number of usable
    // lines.
    QList<QStringList> lines;
    bool header = true;
    while (!file.atEnd()) {
        const QStringList fields = QString::fromLatin1(file.readLine()).trimmed().split(QLatin1Char(','));
        // The first line is dropped whatever it holds.
        if (header) {
            qDebug() << "Header:" << fields;
            header = false;
        } else if (fields.size() < s_fieldsPerLine) {
            // A blank line splits into one empty field, so it ends up here too.
            qDebug() << "Skipped a laser info line with fewer than 14 fields:" << fields;
        } else {
            lines << fields;
        }
    }

    QSharedPointer<ImportedLaserLogFile> log(new ImportedLaserLogFile());
    log->setFileType(MireloImportedFile::LaserLog);
    log->setFilePath(QDir(path));
    log->setTimeLoaded(QDateTime::currentDateTime());
    Arrays arrays;
    // Four rows per line, so 3 lines give columns of 12 rows.
    for (arma::Col<double> &array : arrays)
        array.zeros(4 * arma::uword(lines.size()));

    DataManager *data = Session().data();
    std::optional<QDateTime> earliest;
    std::optional<QDateTime> latest;
    for (int n = 0; n < lines.size(); ++n) {
        // The line with n = 2 starts at row 8 and fills rows 8 to 11.
        const arma::uword k = 4 * arma::uword(n);
        qDebug() << k << lines.at(n);
        const QSharedPointer<LaserLogSample> sample = sampleFromFields(lines.at(n), path);
        log->appendSample(sample);
        // The log and the session's sample list are given the same sample object.
        data->appendLogSampleToLogSampleList(sample);
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(qint64(sample->startTimestamp() * 1000.0));
        const QDateTime end = QDateTime::fromMSecsSinceEpoch(qint64(sample->endTimestamp() * 1000.0));
        // Compares every sample, so the lines need not be in time order. The columns themselves
        // keep the order of the file.
        if (!earliest || start < *earliest)
            earliest = start;
        if (!latest || end > *latest)
            latest = end;
        writePoints(arrays, k, *sample);
    }
    // Without sample lines the record spans nothing.
    log->setStartTimestamp(earliest ? earliest->toMSecsSinceEpoch() / 1000.0 : 0.0);
    log->setEndTimestamp(latest ? latest->toMSecsSinceEpoch() / 1000.0 : 0.0);
    // The enum value doubles as the index into arrays, so the two must stay in step. The columns
    // are moved out, so arrays must not be read afterwards.
    for (int name = ImportedLaserLogFile::lasertime; name <= ImportedLaserLogFile::laservertexnumber; ++name)
        log->setLaserData(ImportedLaserLogFile::LaserArrayName(name),
                          ImportedLaserLogFile::ColumnPtr::create(std::move(arrays[size_t(name)])));
    data->appendFileToFileList(log);
    // Emitted last, when the record is complete and in the file list.
    emit data->logsChanged();
}

bool isTestLaserInfoFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Looks at the first line only; an empty file gives false.
    return file.readLine().contains("Sequence Number, SubPoint Number");
}
