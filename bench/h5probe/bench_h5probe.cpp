/*
 * Times FileProbe::check, which has a separate program examine a file, on a text file, on a
 * session and a netCDF-4 run written here, and on two shared damaged files. The inputs and the
 * application object are made once, on the first call of files(), and stay until exit. Each
 * benchmark hands one path and kind to the common loop in probe(), which adds the file size and
 * the children's CPU time as counters. A missing file or a non-empty answer from the check ends a
 * benchmark with an error instead of a time.
 */
#include "h5/fileprobe.h"
#include "h5/h5file.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <netcdf>

#include <benchmark/benchmark.h>

#include <vector>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {

constexpr int s_channels = 10;
// 12,500 doubles of 8 bytes make 100,000 bytes a column. Special/IndexTime is an eleventh column
// of this length, so the session's values come to 1.1 MB.
constexpr std::uint64_t s_points = 12500; // 10 columns of 100 kB: a 1 MB session

struct Files
{
    // Deletes the directory and the generated files when the static Files object is destroyed at
    // exit.
    QTemporaryDir dir;
    QString program;
    QString session;
    QString netcdf;
    QString notHdf5;

    Files()
    {
        // QCoreApplication keeps references to argc and argv, so both must live as long as it
        // does; name is an array because argv needs writable characters.
        static int argc = 1;
        static char name[] = "bench_h5probe";
        static char *argv[] = {name, nullptr};
        // applicationDirPath() on the next line needs an existing application object.
        static QCoreApplication app(argc, argv);
        program = QCoreApplication::applicationDirPath() + QStringLiteral("/../plugins/mirelo-h5probe");

        // A session of the reader's layout, as far as the probe cares: groups, text attributes, columns.
        session = dir.filePath(QStringLiteral("session.h5"));
        {
            // Declared first, so it is destroyed last: the groups and the file close before the
            // lock goes. The end of this block also completes the file before a probe opens it.
            h5::Lock lock;
            h5::File file(session, h5::File::Truncate);
            h5::Group root = file.root();
            for (const char *text : {"Uuid", "StatsMethods", "Messages", "DRS Settings", "Notes", "RM Data"})
                root.writeAttribute(QLatin1String(text), QStringLiteral("{\"a\":1}"));
            h5::Group inputs = root.createGroup(QStringLiteral("Inputs"));
            const std::vector<double> values(s_points, 1.5);
            QStringList names;
            for (int i = 0; i < s_channels; ++i) {
                names << QStringLiteral("Ch%1").arg(i);
                h5::DataSet set = inputs.createDataSet(names.last(), values.data(), s_points);
                set.writeAttribute(QStringLiteral("UsesIndexTime"), std::int32_t(1));
                set.writeAttribute(QStringLiteral("Properties"), QStringLiteral("{\"Mass\":238}"));
            }
            // The channel lists the probe's second pass follows.
            inputs.writeAttribute(QStringLiteral("Names"), names.join(QLatin1Char(';')));
            for (const char *group : {"Intermediates", "Outputs", "Splines", "Temp"})
                root.createGroup(QLatin1String(group)).writeAttribute(QStringLiteral("Names"), QString());
            root.createGroup(QStringLiteral("Special"))
                .createDataSet(QStringLiteral("IndexTime"), values.data(), s_points);
        }

        // A PerkinElmer run in netCDF-4 of 1 MB: 125,000 intensities.
        netcdf = dir.filePath(QStringLiteral("run.cdf"));
        {
            using namespace netCDF;
            // The destructor at the end of the block closes the file, which puts its contents on
            // disk before a probe reads it.
            NcFile file(netcdf.toStdString(), NcFile::replace, NcFile::nc4);
            file.putAtt("experiment_title", "Run A");
            file.putAtt("netcdf_file_date_time_stamp", "20200101120000+0000");
            file.putAtt("actual_run_time_length", ncDouble, 60.0);
            const std::vector<double> intensities(125000, 3.0);
            file.addVar("intensity_values", ncDouble, file.addDim("n", intensities.size())).putVar(intensities.data());
            const std::vector<double> masses = {88.1, 204};
            file.addVar("group_masses", ncDouble, file.addDim("m", masses.size())).putVar(masses.data());
        }

        notHdf5 = dir.filePath(QStringLiteral("text.h5"));
        // Closed, and so flushed, when the constructor returns.
        QFile text(notHdf5);
        text.open(QIODevice::WriteOnly);
        text.write("not HDF5\n");
    }
};

Files &files()
{
    static Files made;
    return made;
}

// CPU seconds of the finished probe processes so far: on a busy machine the wall time is mostly waiting.
double childSeconds()
{
#ifdef Q_OS_UNIX
    rusage usage{};
    // RUSAGE_CHILDREN counts only children that have ended and been waited for; a probe still
    // running adds nothing.
    getrusage(RUSAGE_CHILDREN, &usage);
    // User plus system time: 1 s and 250,000 µs give 1.25.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
#else
    // Without getrusage the probe_cpu_ms counter reads 0.
    return 0;
#endif
}

void probe(benchmark::State &state, const QString &path, FileProbe::Kind kind)
{
    if (!QFileInfo::exists(path)) {
        state.SkipWithError("file not found");
        return;
    }
    const double before = childSeconds();
    for (auto _ : state) {
        const QString damage = FileProbe::check(path, kind, FileProbe::timeLimitMs, files().program);
        if (!damage.isEmpty()) {
            // SkipWithError does not leave the loop by itself, hence the return, which also leaves
            // the counters unset.
            state.SkipWithError(damage.toUtf8().constData());
            return;
        }
    }
    state.counters["bytes"] = double(QFileInfo(path).size());
    // Mean per run: 0.5 s of child time over 100 iterations gives 5 ms.
    state.counters["probe_cpu_ms"] = 1000.0 * (childSeconds() - before) / double(state.iterations());
}

// The fixed cost: the process starts, the library refuses the file at once.
void BM_ProbeStartOnly(benchmark::State &state)
{
    probe(state, files().notHdf5, FileProbe::SessionFile);
}
BENCHMARK(BM_ProbeStartOnly)->Unit(benchmark::kMillisecond);

void BM_ProbeSession1MB(benchmark::State &state)
{
    probe(state, files().session, FileProbe::SessionFile);
}
BENCHMARK(BM_ProbeSession1MB)->Unit(benchmark::kMillisecond);

void BM_ProbeNetCDF1MB(benchmark::State &state)
{
    probe(state, files().netcdf, FileProbe::NetCDFFile);
}
BENCHMARK(BM_ProbeNetCDF1MB)->Unit(benchmark::kMillisecond);

// The shared damaged files whose headers are sound: a whole session layout and a netCDF-4 run.
void BM_ProbeSharedSession(benchmark::State &state)
{
    // The macro must expand to a string literal, since it is joined to the rest of the path at
    // compile time.
    probe(state, QStringLiteral(MIRELO_SHARED_DATA_DIR "/damaged/huge_data_2p27.h5"), FileProbe::SessionFile);
}
BENCHMARK(BM_ProbeSharedSession)->Unit(benchmark::kMillisecond);

void BM_ProbeSharedNetCDF(benchmark::State &state)
{
    probe(state, QStringLiteral(MIRELO_SHARED_DATA_DIR "/damaged/huge_intensity_2p27.cdf"), FileProbe::NetCDFFile);
}
BENCHMARK(BM_ProbeSharedNetCDF)->Unit(benchmark::kMillisecond);

} // namespace
