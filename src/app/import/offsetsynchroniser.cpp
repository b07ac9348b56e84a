/*
 * Computes the time shift that aligns the laser's on/off pattern with one data channel and ties
 * the shift to model rows. The run sorts its own copies of the files and samples by start, then
 * works in one of three scopes: one shift for all samples together, one for a file and sample
 * paired by position, or one for a sample within a window of the joined data. In all three the log
 * signal is built without applying the samples' offsets. Shifts, cancellation and a caught
 * exception travel back in one result, so a failure in the computation does not reach the caller
 * as a throw.
 */
#include "import/offsetsynchroniser.h"

#include "helpers/timeoffset.h"
#include "import/importsettings.h"
#include "import/logsamplesmodel.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <stdexcept>

double OffsetSynchroniser::offset(int method, const arma::vec &dataTime, const arma::vec &dataValues,
                                  const arma::vec &logTime, const arma::vec &logOnOff)
{
    // Any value other than Correlation takes the rising-edge path, so an unknown method still
    // gives a result.
    if (method == Correlation)
        return MireloHelpers::timeOffset(dataTime, dataValues, logTime, logOnOff);
    return MireloHelpers::offsetForOnOffToMatchRisingEdge(dataTime, dataValues, logTime, logOnOff);
}

OffsetSynchroniser::Result OffsetSynchroniser::run(int mode, int method, const QString &channel,
                                                   QList<DataFilesModel::DataFile> files, QList<RowSample> samples,
                                                   const std::atomic<bool> *cancel)
{
    // Pairwise matches file i with sample i, so this order decides the pairs; the stable sort
    // keeps the given order for equal starts.
    std::stable_sort(
        files.begin(), files.end(),
        [](const DataFilesModel::DataFile &a, const DataFilesModel::DataFile &b) { return a.startTime < b.startTime; });
    std::stable_sort(samples.begin(), samples.end(),
                     [](const RowSample &a, const RowSample &b) { return a.sample.start < b.sample.start; });
    const auto cancelled = [cancel]() { return cancel && cancel->load(); };

    Result result;
    // A row whose shift is NaN gets no entry at all, so a reader of the result must not expect one
    // pair per sample.
    const auto keep = [&result](int row, double value) {
        if (!std::isnan(value))
            result.offsets << qMakePair(row, value);
    };
    try {
        switch (mode) {
        case Settings::Selection: {
            auto data = DataFilesModel::combinedChannel(files, channel);
            // NaN and infinite readings become zero in this local copy before the whole joined
            // channel is compared with the log.
            data.second.elem(arma::find_nonfinite(data.second)).zeros();
            QList<LogSample> all;
            for (const RowSample &s : qAsConst(samples))
                all << s.sample;
            const auto log = LogSamplesModel::onOffSignal(all, false);
            const double value = offset(method, data.first, data.second, log.first, log.second);
            qDebug() << "Synced offset: " << value;
            // The one shift is written to the row of each sample, as the samples were matched as a
            // single pattern.
            for (const RowSample &s : qAsConst(samples))
                keep(s.row, value);
            break;
        }
        case Settings::Pairwise:
            // The shorter list ends the pairing: with 3 files and 5 samples, only the first 3
            // samples by start get a shift.
            for (int i = 0; i < files.size() && i < samples.size(); ++i) {
                if (cancelled()) {
                    result.cancelled = true;
                    return result;
                }
                const DataFilesModel::DataFile &file = files.at(i);
                const RowSample &s = samples.at(i);
                const auto values = file.data.value(channel);
                // Skipping the pair uses up both its file and its sample, so the later pairs keep
                // their positions.
                if (!values || !file.time) {
                    qDebug() << "No" << channel << "in" << file.fileName << "- no offset for" << s.sample.name;
                    continue;
                }
                const auto log = LogSamplesModel::onOffSignal({s.sample}, false);
                const double value = offset(method, *file.time, *values, log.first, log.second);
                qDebug() << "Synced offset: " << s.sample.name << value;
                keep(s.row, value);
            }
            break;
        case Settings::Local: {
            const auto data = DataFilesModel::combinedChannel(files, channel);
            const arma::vec &t = data.first;
            for (const RowSample &s : qAsConst(samples)) {
                if (cancelled()) {
                    result.cancelled = true;
                    return result;
                }
                // The window adds half the sample's length on both sides of its currently shifted
                // place: start 100, end 140 and offset 5 give half 20, lo 85 and hi 165.
                const double half = (s.sample.end - s.sample.start) * 0.5;
                const double lo = s.sample.start + s.sample.offset - half;
                const double hi = s.sample.end + s.sample.offset + half;
                // The binary search needs ascending times. With points at 0, 10, 20 and so on, lo
                // 85 gives n = 9 (time 90) and hi 165 gives p = 17 (time 170).
                const arma::uword n = arma::uword(std::lower_bound(t.begin(), t.end(), lo) - t.begin());
                arma::uword p = arma::uword(std::lower_bound(t.begin(), t.end(), hi) - t.begin());
                // True when all times lie before the window, or when there are none; this also
                // keeps n_elem - 1 below from wrapping round at zero. The throw ends the run for
                // the remaining samples too.
                if (n >= t.n_elem)
                    throw std::runtime_error(QStringLiteral("The synchronisation window of %1 holds no data")
                                                 .arg(s.sample.name)
                                                 .toStdString());
                // subvec includes its last index, so a window reaching past the data is cut at the
                // last point.
                if (p >= t.n_elem)
                    p = t.n_elem - 1;
                const auto log = LogSamplesModel::onOffSignal({s.sample}, false);
                const double value = offset(method, t.subvec(n, p), data.second.subvec(n, p), log.first, log.second);
                qDebug() << "Synced offset: " << s.sample.name << value;
                keep(s.row, value);
            }
            break;
        }
        default:
            break;
        }
    } catch (...) {
        // Catches any exception type and keeps it for the caller to rethrow, on another thread if
        // need be.
        result.error = std::current_exception();
    }
    return result;
}
