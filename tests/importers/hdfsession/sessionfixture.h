/*
 * Helpers for tests of HDF5 sessions: they write a small session file, alter it, load it with the
 * real importer and collect what that reports. findPlugins has to come before load, which asks the
 * plug-in manager for its reader. The usual path is then writeMinimalSession, perhaps editFile,
 * and load, whose Report is checked along with the log and the data store. A load works on the
 * application's shared session, so tests that look at the store have to start from an empty one.
 */
#pragma once

#include "messagecapture.h"

#include "h5/h5file.h"
#include "log/log.h"
#include "plugins/abstractexporter.h"
#include "plugins/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

#include <H5Cpp.h>

#include <functional>
#include <mutex>

namespace session {

// Finds the placement's plug-ins once per process.
inline void findPlugins()
{
    // The function is inline, so this flag is a single object for the program even when several
    // source files include the header.
    static std::once_flag once;
    std::call_once(once, [] { Plugins().findPlugins(); });
}

// A library of the placement's plug-in folder, by its base name.
inline QString pluginPath(const QString &baseName)
{
    // The application object must exist by now, because applicationDirPath depends on it.
    return PluginManager::pluginFolder(QCoreApplication::applicationDirPath()) + QLatin1Char('/') + baseName +
           QStringLiteral(".so");
}

// What an importer or exporter reported.
struct Report
{
    // Each list keeps its own signals in order of arrival; the order between different kinds of
    // signal isn't kept.
    QStringList tasks;
    QList<double> progress;
    QStringList messages;
    QStringList errors;
    QStringList warnings;
    // A count and not a flag, so that a signal sent twice shows.
    int finished = 0;
};

// The lambdas refer to report and have no context object, so they stay connected until the reader
// is deleted: report must outlive the reader. They run on the thread that emits, and nothing
// guards the lists, so the reader has to work on the thread that reads the report.
inline void record(AbstractImporter *reader, Report &report)
{
    QObject::connect(reader, &AbstractImporter::task, [&report](const QString &t) { report.tasks << t; });
    QObject::connect(reader, &AbstractImporter::progress, [&report](double p) { report.progress << p; });
    QObject::connect(reader, &AbstractImporter::message, [&report](const QString &m) { report.messages << m; });
    QObject::connect(reader, &AbstractImporter::importError, [&report](const QString &e) { report.errors << e; });
    QObject::connect(reader, &AbstractImporter::importWarning, [&report](const QString &w) { report.warnings << w; });
    QObject::connect(reader, &AbstractImporter::finished, [&report] { ++report.finished; });
}

// Runs the real reader on the calling thread.
inline Report load(const QString &path)
{
    Report report;
    AbstractImporter *reader = Plugins().sessionImporter();
    reader->setFileName(path);
    // Connected before the import starts, since signals sent earlier would be lost.
    record(reader, report);
    reader->importData(true);
    // Deleting the reader ends the connections that refer to the local report.
    delete reader;
    return report;
}

using MessageCapture = ::MessageCapture;

// Texts of the application log's entries.
inline QStringList logTexts()
{
    QStringList texts;
    for (const auto &entry : MiLog().entries())
        texts << entry->message();
    return texts;
}

// Spins the event loop until the condition holds or the time is up.
inline bool waitFor(const std::function<bool()> &condition, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the time, so one that already holds succeeds without any
    // event being processed.
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        // This returns at once when nothing is pending, so the loop polls without sleeping. A
        // single slow handler can carry the wait past the limit.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The smallest session the reader takes: one input on the index time, one with its own time;
// userBlock bytes at the start are left for a checksum.
inline void writeMinimalSession(const QString &path, std::uint64_t userBlock = 0)
{
    // HDF5 accepts 0 or a power of two from 512 up as the size of a user block.
    h5::File file(path, h5::File::Truncate, userBlock);
    h5::Group root = file.root();
    root.writeAttribute(QStringLiteral("FileFormatVersion"), std::int32_t(1));
    root.writeAttribute(QStringLiteral("Uuid"), QStringLiteral("{6f1c3e4a-1b2c-4d5e-8f90-a1b2c3d4e5f6}"));
    root.writeAttribute(QStringLiteral("StatsMethods"), QStringLiteral("{\"Baseline\":3,\"Normal\":5}"));
    root.writeAttribute(QStringLiteral("Messages"),
                        QStringLiteral("{\"Log Entries\":[{\"Time\":\"2024-01-02 03:04:05.006\",\"Type\":2,"
                                       "\"Message\":\"restored entry\",\"Origin\":\"\"}]}"));
    root.writeAttribute(QStringLiteral("DRS Settings"), QStringLiteral("{\"SessionTreeScheme\":{\"Mass\":238}}"));
    root.writeAttribute(QStringLiteral("TimeSeries State"), QStringLiteral("{\"zoom\":2}"));
    root.writeAttribute(QStringLiteral("QAQC State"), QStringLiteral("[{\"module\":\"a\"}]"));
    root.writeAttribute(QStringLiteral("Notes"), QStringLiteral("notes"));
    root.writeAttribute(QStringLiteral("RM Data"), QStringLiteral("{}"));

    h5::Group groups = root.createGroup(QStringLiteral("SelectionGroups"));
    groups.createDataSet(QStringLiteral("00000000"),
                         QStringLiteral("{\"Name\":\"Zircons\",\"Type\":4,\"Selections\":[]}"));
    root.createGroup(QStringLiteral("Files"));
    h5::Group samples = root.createGroup(QStringLiteral("Samples"));
    samples.createDataSet(QStringLiteral("00000000"), QStringLiteral("{}"));
    root.createGroup(QStringLiteral("Laser Log Samples"));

    // The column's own times lie half a step after the index times, 100.5 against 100.0, so a
    // column read with the wrong times can be told apart.
    const double index[] = {100.0, 101.0, 102.0, 103.0};
    const double values[] = {1.0, 2.0, 3.0, 4.0};
    const double own[] = {100.5, 101.5, 102.5, 103.5};
    h5::Group inputs = root.createGroup(QStringLiteral("Inputs"));
    // A slash separates groups in an HDF5 path, so the channel Pb/206 is stored as Pb|206; after a
    // load the tests find it with the slash again.
    inputs.writeAttribute(QStringLiteral("Names"), QStringLiteral("U238;Pb|206"));
    h5::DataSet u = inputs.createDataSet(QStringLiteral("U238"), values, 4);
    // With 1 the values use the times in Special/IndexTime, so both hold four elements. With 0 the
    // times come from a data set of the same name with "_time" added.
    u.writeAttribute(QStringLiteral("UsesIndexTime"), std::int32_t(1));
    u.writeAttribute(QStringLiteral("Properties"), QStringLiteral("{\"Mass\":238}"));
    h5::DataSet pb = inputs.createDataSet(QStringLiteral("Pb|206"), values, 4);
    pb.writeAttribute(QStringLiteral("UsesIndexTime"), std::int32_t(0));
    pb.writeAttribute(QStringLiteral("Properties"), QStringLiteral("{}"));
    inputs.createDataSet(QStringLiteral("Pb|206_time"), own, 4);
    for (const char *name : {"Intermediates", "Outputs", "Splines", "Temp"})
        root.createGroup(QLatin1String(name)).writeAttribute(QStringLiteral("Names"), QString());
    root.createGroup(QStringLiteral("Special")).createDataSet(QStringLiteral("IndexTime"), index, 4);
    h5::Group panel = root.createGroup(QStringLiteral("UIPlugins")).createGroup(QStringLiteral("SessionTreePanel"));
    // The panel plug-in reads this attribute on a restore and puts the 7 into "panelRestored".
    panel.writeAttribute(QStringLiteral("State"), std::int32_t(7));
}

// Changes a written file with the HDF5 interface itself, for shapes and types our layer never writes.
inline void editFile(const QString &path, const std::function<void(H5::H5File &)> &edit)
{
    // Declared first and so destroyed last: the library's objects below are released while the
    // lock is still held.
    h5::Lock lock;
    // Stops the library from printing its error stack; the exceptions are still thrown.
    H5::Exception::dontPrint();
    H5::H5File file(path.toStdString(), H5F_ACC_RDWR);
    edit(file);
    // HDF5 keeps a file open while handles to its objects live, so the edit must not let any of
    // them outlast its call.
    file.close();
}

inline void replaceDataSet(H5::Group group, const std::string &name, const std::vector<hsize_t> &dims)
{
    // HDF5 refuses a second link of the same name, so the old one goes first. Its attributes go
    // with it, and the new data set has none.
    if (group.nameExists(name))
        group.unlink(name);
    // Starting at 1 makes the product right: dimensions 2 and 3 give 6 values, and a zero
    // dimension gives none.
    hsize_t count = 1;
    for (hsize_t d : dims)
        count *= d;
    std::vector<double> values(count, 1.0);
    H5::DataSet set =
        group.createDataSet(name, H5::PredType::NATIVE_DOUBLE, H5::DataSpace(int(dims.size()), dims.data()));
    set.write(values.data(), H5::PredType::NATIVE_DOUBLE);
}

} // namespace session
