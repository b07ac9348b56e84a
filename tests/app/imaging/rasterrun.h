#pragma once

#include "importwindow/windowfixture.h"
#include "testpaths.h"

#include "imagemanager.h"
#include "mireloimage.h"
#include "plugins/pluginmanager.h"
#include "selections/selectiongroup.h"
#include "store/datamanager.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#ifndef MIRELO_RASTER_SIMULATOR
#error "the raster-run tests need the simulator's path"
#endif

// A raster run written by the simulator (as a child process), imported through the import window
// with its laser log, synchronised there, and the maps of its lines made on the cell space.
namespace rasterrun {

// Runs the simulator into folder; the text of the failure, or empty.
inline QString simulate(const QString &folder, const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(testPath(MIRELO_RASTER_SIMULATOR), QStringList{folder} + arguments);
    if (!child.waitForStarted(10000))
        return QStringLiteral("the simulator did not start: ") + child.errorString();
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished(2000);
        return QStringLiteral("the simulator did not finish in time");
    }
    const QString output = QString::fromUtf8(child.readAll());
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return QStringLiteral("the simulator failed (%1): %2").arg(child.exitCode()).arg(output);
    return QString();
}

inline QJsonObject truth(const QString &folder)
{
    QFile file(QDir(folder).filePath(QStringLiteral("truth/truth.json")));
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A picture the simulator wrote: a little-endian float32 .npy in C order; element (i, j) of the
// result is row i, column j of the file. Empty when the file is not of that kind.
inline arma::fmat readPicture(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return arma::fmat();
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 10 || !bytes.startsWith("\x93NUMPY"))
        return arma::fmat();
    const int major = quint8(bytes[6]);
    const int headerAt = major == 1 ? 10 : 12;
    const qint64 headerLength = major == 1 ? qint64(quint8(bytes[8])) | (qint64(quint8(bytes[9])) << 8)
                                           : qint64(quint8(bytes[8])) | (qint64(quint8(bytes[9])) << 8) |
                                                 (qint64(quint8(bytes[10])) << 16) | (qint64(quint8(bytes[11])) << 24);
    const QString header = QString::fromLatin1(bytes.mid(headerAt, int(headerLength)));
    const QRegularExpressionMatch shape =
        QRegularExpression(QStringLiteral("'shape': \\((\\d+), (\\d+)\\)")).match(header);
    if (!header.contains(QLatin1String("'descr': '<f4'")) ||
        !header.contains(QLatin1String("'fortran_order': False")) || !shape.hasMatch())
        return arma::fmat();
    const arma::uword rows = shape.captured(1).toULongLong(), cols = shape.captured(2).toULongLong();
    const qint64 start = headerAt + headerLength;
    if (bytes.size() - start != qint64(rows * cols * 4))
        return arma::fmat();
    // C order: the file's rows are the columns of a matrix of cols x rows.
    arma::fmat transposed(cols, rows);
    std::memcpy(transposed.memptr(), bytes.constData() + start, size_t(rows * cols * 4));
    return transposed.t();
}

// Moves the window to its last page and presses Import; waits until the window has gone.
inline bool importFromWindow(ImportWidget *window)
{
    QPointer<ImportWidget> w = window;
    auto *next = wfx::child<QPushButton>(w, "continueButton");
    while (wfx::child<QStackedWidget>(w, "stackedWidget")->currentIndex() < 3)
        next->click();
    if (!QTest::qWaitFor([&w]() { return !w->previewing(); }, 20000))
        return false;
    next->click();
    return QTest::qWaitFor([&w]() { return w.isNull(); }, 20000);
}

inline bool synchroniseAndWait(ImportWidget *w)
{
    w->synchronise();
    return QTest::qWaitFor([w]() { return !w->synchronising(); }, 30000);
}

// The folder's run through the import window: scanned, synchronised with nothing selected (every
// file and every line), imported. The offsets the synchronisation found, in the log model's order.
struct Imported
{
    QString failure;
    QList<double> offsets;
    QString note;
    QString counts;
};

inline Imported importRun(const QString &runFolder, const std::function<void(ImportWidget *)> &beforeImport = {})
{
    Imported result;
    auto *w = new ImportWidget;
    w->setAttribute(Qt::WA_DeleteOnClose);
    if (!wfx::scanAndWait(w, runFolder)) {
        result.failure = QStringLiteral("the import window did not load the run");
        delete w;
        return result;
    }
    if (!QTest::qWaitFor([w]() { return !wfx::dataModel(w)->busy(); }, 20000)) {
        result.failure = QStringLiteral("the data files were not read in time");
        delete w;
        return result;
    }
    wfx::child<QTableView>(w, "dataFilesTable")->clearSelection();
    wfx::child<QTableView>(w, "logSamplesTable")->clearSelection();
    const bool logged = w->hasLaserLogs();
    int samplesLeftOut = 0;
    for (const LogSample &sample : wfx::logModel(w)->samples())
        samplesLeftOut += sample.excluded ? 1 : 0;
    if (logged && !synchroniseAndWait(w)) {
        result.failure = QStringLiteral("the synchronisation did not end");
        delete w;
        return result;
    }
    result.offsets = wfx::offsets(w);
    int excluded = 0;
    for (const DataFilesModel::DataFile &file : wfx::dataModel(w)->dataFiles())
        excluded += file.excluded ? 1 : 0;
    result.counts = QStringLiteral("%1 data files (%2 left out), %3 log samples (%4 left out), log %5")
                        .arg(wfx::dataModel(w)->rowCount())
                        .arg(excluded)
                        .arg(wfx::logModel(w)->rowCount())
                        .arg(samplesLeftOut)
                        .arg(logged);
    QTest::qWait(20);
    result.note = wfx::child<QLabel>(w, "laserLogNote")->text();
    if (beforeImport)
        beforeImport(w);
    if (!importFromWindow(w))
        result.failure = QStringLiteral("the import did not finish");
    return result;
}

// The images of every channel but the total beam, on the cell space of the group.
inline std::unique_ptr<ImageManager> mapsOf(const QString &groupName, const QStringList &elements)
{
    DataManager *data = Session().data();
    auto manager = std::make_unique<ImageManager>();
    manager->setImageType(MireloImaging::ImageType::CellSpace);
    manager->setSelectionGroup(data->selectionGroup(groupName), false);
    QList<QSharedPointer<TimeSeriesData>> channels;
    for (const QString &name : elements)
        if (const auto channel = data->timeSeries(name, TimeSeriesData::tsInput))
            channels << channel;
    manager->setChannels(channels, true);
    return manager;
}

// A map pixel's stage position, as the maps paint a point at the pixel nearest to it: row r at
// x = min x + r / ppm, column c at y = min y + height - c / ppm (column 0 at the largest y).
struct MapGeometry
{
    QPointF min;
    QSizeF size;
    double pixel = 0.0;

    double x(double r) const { return min.x() + r * pixel; }
    double y(double c) const { return min.y() + size.height() - c * pixel; }
};

// The true picture averaged over every map pixel (NaN where the map pixel lies outside it).
inline arma::fmat truthOnMap(const arma::fmat &picture, QPointF origin, double truthPixel, const MapGeometry &map,
                             arma::uword rows, arma::uword cols)
{
    arma::fmat out(rows, cols);
    for (arma::uword c = 0; c < cols; ++c) {
        for (arma::uword r = 0; r < rows; ++r) {
            const double x0 = map.x(double(r)) - 0.5 * map.pixel, y0 = map.y(double(c)) - 0.5 * map.pixel;
            const long j0 = long(std::floor((x0 - origin.x()) / truthPixel));
            const long j1 = long(std::ceil((x0 + map.pixel - origin.x()) / truthPixel));
            const long i0 = long(std::floor((y0 - origin.y()) / truthPixel));
            const long i1 = long(std::ceil((y0 + map.pixel - origin.y()) / truthPixel));
            if (i0 < 0 || j0 < 0 || i1 > long(picture.n_rows) || j1 > long(picture.n_cols) || i1 <= i0 || j1 <= j0) {
                out(r, c) = arma::datum::nan;
                continue;
            }
            out(r, c) =
                arma::accu(picture.submat(arma::uword(i0), arma::uword(j0), arma::uword(i1 - 1), arma::uword(j1 - 1))) /
                float((i1 - i0) * (j1 - j0));
        }
    }
    return out;
}

// Pearson's correlation over the pixels finite in both.
inline double correlation(const arma::fmat &a, const arma::fmat &b)
{
    const arma::uvec both = arma::find_finite(a % b);
    if (both.n_elem < 3)
        return arma::datum::nan;
    const arma::vec x = arma::conv_to<arma::vec>::from(arma::fvec(a.elem(both)));
    const arma::vec y = arma::conv_to<arma::vec>::from(arma::fvec(b.elem(both)));
    return arma::as_scalar(arma::cor(x, y));
}

// Where a step lies in profile[first..last] (a few pixels of each level at the ends), by its area:
// the index of the first pixel past the step, with fractions. NaN when a pixel is missing or
// there is no step.
inline double stepAt(const arma::fvec &profile, arma::uword first, arma::uword last)
{
    if (last >= profile.n_elem || last < first + 8)
        return arma::datum::nan;
    const arma::fvec v = profile.subvec(first, last);
    if (!v.is_finite())
        return arma::datum::nan;
    const double low = arma::mean(v.head(3)), high = arma::mean(v.tail(3));
    if (!(std::abs(high - low) > 0))
        return arma::datum::nan;
    return double(first) + arma::accu((high - arma::conv_to<arma::vec>::from(v)) / (high - low));
}

} // namespace rasterrun
