/*
 * Runs the mirelo-reduce command line as a child process and checks its exit code, its text on
 * standard error and the files it leaves. The main reductions are repeated in this process through
 * ReduceRun, and the two sets of tables must agree byte for byte. The tests share one temporary
 * folder: initTestCase writes the two configs there, and traceElements and uPb leave finished runs
 * in te-child and upb-child. Several later tests read those folders, and Qt Test runs slots in the
 * order of declaration, so that order matters. Tests that need the shared data skip themselves
 * where it is absent.
 */
#include "exportreadback.h"
#include "reduce/reducearguments.h"
#include "reduce/reduceprogress.h"
#include "reduce/reducerun.h"
#include "reducekit.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "results/result.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "testpaths.h"
#include "testregistry.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>

#include <signal.h>
#include <sys/stat.h>

using namespace reducekit;

namespace {

// A csv file read by Python's csv module.
readback::Rows independentCsv(const QString &folder, const QString &file)
{
    const ChildProcess::Outcome read = ChildProcess::run(
        readback::python(),
        {QStringLiteral("-c"),
         QStringLiteral("import csv, json, sys; json.dump(list(csv.reader(open(sys.argv[1], newline='', "
                        "encoding='utf-8'))), sys.stdout)"),
         QDir(folder).filePath(file)},
        60000);
    // A Python run that fails is not reported here: output that is no JSON parses to a null
    // document, whose array is empty. The callers notice through their own checks on the rows, the
    // column or the group found.
    return readback::rowsOf(QJsonDocument::fromJson(read.output).array());
}

// The column of a header cell, -1 when none.
int columnOf(const readback::Rows &rows, const QString &header)
{
    // The match is on the whole cell, so a header with a unit has to be given with it, as in
    // "Al27_ppm". The first of equal headers wins.
    return rows.isEmpty() ? -1 : rows.first().indexOf(header);
}

// The first row whose first cells are group and text.
const QVector<QVariant> *rowOf(const readback::Rows &rows, const QString &group, const QString &label)
{
    // The pointer returned points into the caller's rows, which have to outlive it and stay
    // unchanged. Rows with fewer than two cells are passed over before at(1) could reach past
    // their end.
    for (const auto &row : rows)
        if (row.size() > 1 && row.at(0).toString() == group && row.at(1).toString() == label)
            return &row;
    // Callers check for null before they read a cell.
    return nullptr;
}

} // namespace

// The command-line reduction as a whole process: bad input, both schemes on the shared data against
// the same reduction in this process, the session it writes, and runs at once.
class TestReduceProcess : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;
    // Paths of the two config files, not their text. They are set once in initTestCase and the
    // tests only read the files; a test that needs a variant writes its own under another name.
    QString m_teConfig;
    QString m_upbConfig;

    // The folder is made on first use and returned as it is afterwards, not emptied. Nested names
    // such as "killed/out" work because mkpath creates the parents. Tests that list a folder's
    // files therefore need a name no other test writes to.
    QString folder(const QString &name)
    {
        const QString path = m_work.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    // The same reduction in this process, into folder.
    ReduceRun::Outcome inProcess(const QStringList &arguments)
    {
        // The session is one object for the whole test process, so what an earlier in-process run
        // left in it has to go before the next reduction starts.
        Session().newSession();
        QCoreApplication::processEvents();
        // processEvents does not carry out deletions asked for with deleteLater at this level of
        // the event loop, so they are sent explicitly. Objects of the old session are then gone
        // before the new run begins.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QString error;
        const ReduceArguments parsed = ReduceArguments::parse(arguments, error);
        // A parse error is only printed; the run still starts and the caller judges it by the
        // status in the outcome.
        if (!error.isEmpty())
            qWarning() << error;
        // The run's private folder lives until this function returns, which is after run() has
        // finished with it. The session, by contrast, keeps the reduced data, and traceElements
        // and configMaterials look into it afterwards.
        QTemporaryDir own;
        ReduceProgress progress;
        return ReduceRun(parsed, own.path(), progress).run();
    }

    // Two output folders agree when they hold the same file names and their tables have the same
    // bytes. Names in skip are taken out of both lists first: te-child holds te.mi4 and te-here
    // does not, so skipping te.mi4 makes the lists comparable. A failed check returns from this
    // function only; the test is marked failed but its remaining lines still run.
    static void sameFiles(const QString &a, const QString &b, const QStringList &skip = {})
    {
        QStringList left = filesUnder(a);
        QStringList right = filesUnder(b);
        for (const QString &name : skip) {
            left.removeAll(name);
            right.removeAll(name);
        }
        // Comparing the names first means a table missing from either side is found, and the loop
        // below can read each name from both folders.
        QCOMPARE(left, right);
        for (const QString &name : qAsConst(left)) {
            // Logs, workbooks and the like count by name alone; only the csv tables are compared
            // by content.
            if (!name.endsWith(QLatin1String(".csv")) || name.endsWith(QLatin1String("_log.csv")))
                continue;
            QVERIFY2(read(QDir(a).filePath(name)) == read(QDir(b).filePath(name)), qPrintable(name));
        }
    }

private slots:
    // Qt Test calls this before the other slots and runs none of them if it fails, so the tests
    // can rely on both configs being there.
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        m_teConfig = m_work.filePath(QStringLiteral("te.json"));
        m_upbConfig = m_work.filePath(QStringLiteral("upb.json"));
        QVERIFY(write(m_teConfig, traceElementsConfig()));
        QVERIFY(write(m_upbConfig, uPbConfig()));
    }

    // Each row gives the input path, the text of the config, the output name and a piece of the
    // message expected on standard error. An output name that starts with a slash is used as it
    // is, another is placed in the row's own folder.
    void badInput_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("said");
        const QString unreadable = folder(QStringLiteral("unreadable"));
        // One file has content that is no data table and one is empty. The rows about faulty
        // configs use this folder too, so the message they expect comes from the config and not
        // from any data. badExportConfig reads the folder again.
        QVERIFY(write(QDir(unreadable).filePath(QStringLiteral("notes.csv")), "not,a\nsignal,file\n"));
        QVERIFY(write(QDir(unreadable).filePath(QStringLiteral("empty.csv")), ""));
        const QByteArray good = traceElementsConfig();
        QTest::newRow("missing folder") << m_work.filePath(QStringLiteral("nowhere")) << good << "results.csv"
                                        << "the input " + m_work.filePath(QStringLiteral("nowhere")) +
                                               " does not exist";
        QTest::newRow("no readable files") << unreadable << good << "results.csv"
                                           << "no readable data files in";
        // The outer folder holds a folder and no file of its own. The data file lies in
        // "nested/run 1", and the message has to name that path so that it can be given as the
        // input.
        const QString nested = folder(QStringLiteral("nested"));
        QVERIFY(write(QDir(folder(QStringLiteral("nested/run 1"))).filePath(QStringLiteral("STD-1.csv")),
                      "Time,Ca43\n0,1\n"));
        QTest::newRow("data one level down")
            << nested << good << "results.csv"
            << "no data files in " + nested + " (the folders in it are not read; name them as inputs: " + nested +
                   "/run 1)";
        QTest::newRow("unknown key") << unreadable << QByteArray(R"({"primary": "G_NIST610", "colour": "red"})")
                                     << "results.csv"
                                     << "unknown key \"colour\" in the config";
        // The number 1 is not taken for true: the value has to be a JSON boolean.
        QTest::newRow("wrong type") << unreadable << QByteArray(R"({"settings": {"UseRatios": 1}})") << "results.csv"
                                    << "settings.UseRatios must be true or false, not a number";
        QTest::newRow("not json") << unreadable << QByteArray("{\"primary\": ") << "results.csv"
                                  << "is not JSON";
        // The name is one digit off G_NIST610 and G_NIST612, so a lookup that settled for a near
        // match would fail this row.
        QTest::newRow("unknown material")
            << unreadable << QByteArray(R"({"groups": [{"pattern": "STD*", "material": "G_NIST611"}]})")
            << "results.csv"
            << "groups[0].material: there is no reference material \"G_NIST611\"";
        QTest::newRow("unknown primary") << unreadable << QByteArray(R"({"primary": "Z_91501"})") << "results.xlsx"
                                         << "primary: there is no reference material \"Z_91501\"";
        // The folder "missing" is not created by the test, and the run must refuse it instead of
        // making it.
        QTest::newRow("output folder missing") << unreadable << good << "missing/results.csv"
                                               << "the output folder";
        // Not writable even for the superuser.
        QTest::newRow("output folder unwritable") << unreadable << good << "/proc/results.csv"
                                                  << "the output folder /proc cannot be written";
        // The default group pattern matches none of these file names.
        if (QDir(latools()).exists())
            QTest::newRow("no primary selections")
                << latools() << QByteArray(R"({"groups": [{"pattern": "*NIST610*", "material": "G_NIST610"}]})")
                << "results.csv"
                << "no selections of the primary material G_NIST610";
    }

    // Each a message naming the fault and exit code 2; nothing written.
    void badInput()
    {
        QFETCH(QString, input);
        QFETCH(QByteArray, config);
        QFETCH(QString, out);
        QFETCH(QString, said);
        // Each data row gets a folder of its own, such as "bad-not json", which holds nothing but
        // the config when the run starts. The listing at the end can then be compared with that
        // one name.
        const QString outputs = folder(QStringLiteral("bad-") + QTest::currentDataTag());
        const QString configFile = QDir(outputs).filePath(QStringLiteral("config.json"));
        QVERIFY(write(configFile, config));
        const QString target = out.startsWith(QLatin1Char('/')) ? out : QDir(outputs).filePath(out);
        // A session is asked for as well as the tables, so the check that nothing was written
        // covers both kinds of output.
        const Finished done = run({input, QStringLiteral("--scheme"), QStringLiteral("trace-elements"),
                                   QStringLiteral("--config"), configFile, QStringLiteral("--out"), target,
                                   QStringLiteral("--session"), QDir(outputs).filePath(QStringLiteral("s.mi4"))});
        // This comes before the exit code, which means nothing for a process that crashed or ran
        // out of time.
        QVERIFY2(done.inTime && !done.crashed, qPrintable(done.errors));
        QCOMPARE(done.exitCode, 2);
        QVERIFY2(done.errors.contains(said), qPrintable(done.errors));
        // Only the config the test wrote may remain: no table, no session and no staged file.
        QCOMPARE(filesUnder(outputs), QStringList{QStringLiteral("config.json")});
        QCOMPARE(done.homeFiles, QStringList());
    }

    // The program links no widget or plot library, so it starts without loading them.
    // Neither the program nor a library it loads at start needs widgets, plots, the GUI module, HDF5 or
    // the archive and workbook formats.
    void linksNoWidgets()
    {
        // ldd resolves the libraries of the program and, in turn, of those libraries. It does not
        // see what is opened later while the program runs, such as plug-ins;
        // csvRunLoadsOnlyWhatItNeeds looks at those.
        const ChildProcess::Outcome listed =
            ChildProcess::run(QStringLiteral("ldd"), {testPath(MIRELO_REDUCE_PROGRAM)}, 60000);
        if (!listed.started)
            QSKIP("ldd is not installed");
        const QString needed = QString::fromLatin1(listed.output);
        // The checks below pass on any text that lacks a name, even an empty one. Requiring a
        // library that must be there first shows that the listing is real.
        QVERIFY2(needed.contains(QLatin1String("libmirelo_core.so")), qPrintable(needed));
        // The names carry no suffix or version, so "libQt5Gui" matches whichever file name of that
        // library ldd prints.
        for (const char *library :
             {"libQt5Widgets", "libQCustomPlot", "libQt5PrintSupport", "libhdf5", "libcurl", "libQt5Gui", "libGL",
              "libX11", "libxcb", "libharfbuzz", "libfreetype", "libpng", "libzip", "libcrypto", "libxlsxwriter",
              "libminizip", "libpugixml", "libmirelo_formats"})
            QVERIFY2(!needed.contains(QLatin1String(library)), qPrintable(library + QStringLiteral(":\n") + needed));
    }

    // A run that writes comma-separated tables and no session loads none of those either, not even with
    // its plug-ins, nor HDF5: the zircon folder's truth.json, whose suffix names no importer, has what
    // none of the importers declare of their files.
    void csvRunLoadsOnlyWhatItNeeds_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("trace elements") << QStringLiteral("trace-elements");
        QTest::newRow("U-Pb") << QStringLiteral("u-pb");
    }

    // The run is watched from outside through the dynamic loader's own trace, which also covers
    // libraries opened after the start. Afterwards the trace is searched for names that must not
    // occur.
    void csvRunLoadsOnlyWhatItNeeds()
    {
        QFETCH(QString, scheme);
        const bool traceElements = scheme == QLatin1String("trace-elements");
        const QString input = traceElements ? latools() : zircons();
        if (!QDir(input).exists())
            QSKIP("the shared data is not beside this checkout");
        const QString out = folder(QStringLiteral("loaded-") + scheme);
        Child child({input, QStringLiteral("--scheme"), scheme, QStringLiteral("--config"),
                     traceElements ? m_teConfig : m_upbConfig, QStringLiteral("--out"),
                     QDir(out).filePath(QStringLiteral("run.csv"))});
        // The dynamic loader names every library it loads on standard error.
        child.setEnvironment(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        // The variable has to be in the child's environment before this, since the loader reads it
        // as the process starts.
        child.start();
        const Finished done = child.wait();
        // The trace shares standard error with the program's own messages and is long, so only its
        // last 2000 characters are shown on failure.
        QVERIFY2(done.inTime && !done.crashed && done.exitCode == 0, qPrintable(done.errors.right(2000)));
        // This importer does have to be loaded for both inputs. Finding its name proves that the
        // trace was written, without which the searches below would pass for the wrong reason.
        QVERIFY2(done.errors.contains(QLatin1String("importer_csv_agilent.so")), qPrintable(done.errors.right(2000)));
        // The list joins the libraries of the other formats with the importers that have no file
        // to read in either folder. A new importer or format library belongs here if a csv run can
        // do without it.
        const QStringList notLoaded{
            "libQt5Gui", "libGL", "libX11", "libxcb", "libharfbuzz", "libfreetype", "libpng", "libzip", "libxlsxwriter",
            "libminizip", "libpugixml", "libmirelo_formats", "libhdf5", "libnetcdf", "libmirelo_h5", "libcrypto",
            // importers whose declared files no input is
            "importer_csv_icap", "importer_csv_nuplasma", "importer_csv_xseries", "importer_cdf_perkinelmer",
            "importer_fin_element", "importer_xml_neoma", "importer_session_h5"};
        for (const QString &library : notLoaded)
            QVERIFY2(!done.errors.contains(library), qPrintable(library));
    }

    // Nor does the log file go to the user's data folder where one exists: runs at once would share it,
    // each emptying it at its start.
    void logStaysInTheRun()
    {
        if (!QDir(latools()).exists())
            QSKIP("the shared data is not beside this checkout");
        const QString out = folder(QStringLiteral("log-stays"));
        Child child({latools(), QStringLiteral("--scheme"), QStringLiteral("trace-elements"),
                     QStringLiteral("--config"), m_teConfig, QStringLiteral("--out"),
                     QDir(out).filePath(QStringLiteral("te.csv"))});
        // The folder is made in the child's own home before the start, because the case of
        // interest is a data folder that already exists. Without it the run would have no such
        // place to be tempted by and the test would show nothing.
        const QDir data(QDir(child.home()).filePath(QStringLiteral(".local/share/mirelo-reduce/mirelo-reduce")));
        QVERIFY(data.mkpath(QStringLiteral(".")));
        child.start();
        const Finished done = child.wait();
        QVERIFY2(done.inTime && !done.crashed && done.exitCode == 0, qPrintable(done.errors));
        // Hidden entries are listed too, so a dot file or a lock file left there also fails the
        // test.
        QCOMPARE(data.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // An interrupted run removes its private settings and staged outputs and ends by the signal. The
    // run waits on a pipe nobody writes, with both folders made.
    void interruptLeavesNothing_data()
    {
        // The signal's name is taken from strsignal here, as its wording differs between
        // platforms; a fixed text would tie the test to one of them.
        QTest::addColumn<int>("signo");
        QTest::addColumn<QString>("named");
        QTest::newRow("Ctrl-C") << int(SIGINT) << QString::fromLocal8Bit(strsignal(SIGINT));
        QTest::newRow("scheduler's limit") << int(SIGTERM) << QString::fromLocal8Bit(strsignal(SIGTERM));
        QTest::newRow("terminal closed") << int(SIGHUP) << QString::fromLocal8Bit(strsignal(SIGHUP));
    }

    // The test holds a run at a known point, sends the signal and looks at what is left in the two
    // folders. The signal number is part of the folder name, so each data row starts with empty
    // folders.
    void interruptLeavesNothing()
    {
        QFETCH(int, signo);
        QFETCH(QString, named);
        const QString base = folder(QStringLiteral("interrupt-%1").arg(signo));
        const QDir runtime(folder(QStringLiteral("interrupt-%1/runtime").arg(signo)));
        const QDir out(folder(QStringLiteral("interrupt-%1/out").arg(signo)));
        const QString pipe = QDir(base).filePath(QStringLiteral("waiting.csv"));
        // Opening a named pipe for reading blocks until somebody opens it for writing. Nobody
        // does, so the run stays at its input for as long as the test needs, without any timing of
        // real work.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        Child child({pipe, QStringLiteral("--scheme"), QStringLiteral("trace-elements"), QStringLiteral("--config"),
                     m_teConfig, QStringLiteral("--out"), out.filePath(QStringLiteral("run.csv"))});
        // Pointing the runtime folder into the test's own area makes the private settings folder
        // visible to the test and keeps other processes' entries out of the listing.
        child.setEnvironment(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        child.start();
        const auto entries = [](const QDir &dir) {
            return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        };
        // The signal is worth sending only when there is something to remove, so the test waits
        // until both folders have an entry.
        QTRY_VERIFY_WITH_TIMEOUT(!entries(runtime).isEmpty() && !entries(out).isEmpty(), 20000);
        // The entries appear before the run reaches the pipe; the short wait lets it get on to the
        // blocking open.
        QTest::qWait(300);
        child.sendSignal(signo);
        const Finished done = child.wait(20000);
        // Here crashed is the wanted result: the run has to end by the signal itself, not by a
        // normal exit after the cleanup. A shell or a scheduler can then tell that it was
        // interrupted.
        QVERIFY2(done.inTime && done.crashed, qPrintable(done.errors.right(2000)));
        QCOMPARE(entries(runtime), QStringList());
        QCOMPARE(entries(out), QStringList());
        QVERIFY2(done.errors.contains(QStringLiteral("mirelo-reduce: interrupted (%1); the run's temporary files "
                                                     "were removed")
                                          .arg(named)),
                 qPrintable(done.errors.right(2000)));
    }

    // A run killed outright cannot clean up; the next run with folders beside its folders removes them,
    // and leaves those of a run still going.
    void killedRunsFoldersGoWithTheNext()
    {
        const QString base = folder(QStringLiteral("killed"));
        const QDir runtime(folder(QStringLiteral("killed/runtime")));
        const QDir out(folder(QStringLiteral("killed/out")));
        const auto entries = [](const QDir &dir) {
            return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        };
        // Two runs wait on pipes nobody writes: the first is killed, the second stays.
        std::vector<std::unique_ptr<Child>> waiting;
        // The runs are started one after the other, so that the new entries of each can be waited
        // for before the next begins.
        for (const QString &name : {QStringLiteral("killed"), QStringLiteral("going")}) {
            const QString pipe = QDir(base).filePath(name + QStringLiteral(".csv"));
            QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
            waiting.push_back(std::make_unique<Child>(
                QStringList{pipe, QStringLiteral("--scheme"), QStringLiteral("trace-elements"), QStringLiteral("--out"),
                            out.filePath(name + QStringLiteral(".csv"))}));
            waiting.back()->setEnvironment(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
            // The count before the start serves for both folders, since each waiting run adds one
            // entry to each. For the first run it is 0 and the wait ends at 1 and 1; for the
            // second it is 1 and the wait ends at 2 and 2.
            const int before = entries(runtime).size();
            waiting.back()->start();
            QTRY_VERIFY_WITH_TIMEOUT(entries(runtime).size() > before && entries(out).size() > before, 20000);
        }
        QTest::qWait(300);
        // The names are kept, not just their number, so that the entries left at the end can be
        // recognised as belonging to these two runs.
        const QStringList ofBoth = entries(runtime) + entries(out);
        // SIGKILL cannot be caught, so the run gets no chance to remove anything.
        waiting.front()->sendSignal(SIGKILL);
        QVERIFY(waiting.front()->wait(20000).crashed);
        // All the entries must still be there after the kill. Otherwise their absence later would
        // say nothing about the next run's cleanup.
        QCOMPARE(entries(runtime) + entries(out), ofBoth);

        // The input does not exist, so this run ends early with exit code 2. It still has to
        // remove the killed run's folders, and its own, on the way.
        Child next({QDir(base).filePath(QStringLiteral("missing")), QStringLiteral("--scheme"),
                    QStringLiteral("trace-elements"), QStringLiteral("--out"), out.filePath(QStringLiteral("n.csv"))});
        // The cleanup looks beside the run's own folders, so this run needs the same runtime
        // folder and the same output folder as the killed one.
        next.setEnvironment(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        next.start();
        const Finished done = next.wait(60000);
        QVERIFY2(done.inTime && !done.crashed && done.exitCode == 2, qPrintable(done.errors));
        // Of the two entries in each folder one is left. If the killed run's folder had stayed
        // there would be two, and if the cleanup had been too eager there would be none.
        QCOMPARE(entries(runtime).size(), 1);
        QCOMPARE(entries(out).size(), 1);
        // The count alone would also fit a leftover of the third run with both others removed. The
        // names rule that out.
        QVERIFY(ofBoth.contains(entries(runtime).first()) && ofBoth.contains(entries(out).first()));

        // The run still going ends as it would have.
        waiting.back()->sendSignal(SIGTERM);
        // The waiting run removes its own folders on SIGTERM, which also shows that the run in
        // between had not disturbed them.
        QVERIFY(waiting.back()->wait(20000).crashed);
        QCOMPARE(entries(runtime), QStringList());
        QCOMPARE(entries(out), QStringList());
    }

    // A faulty export config stops the run before anything is written.
    void badExportConfig()
    {
        const QString outputs = folder(QStringLiteral("bad-export"));
        const QString exportFile = QDir(outputs).filePath(QStringLiteral("export.json"));
        QVERIFY(write(exportFile, R"({"timeseries": "yes"})"));
        const Finished done = run({m_work.filePath(QStringLiteral("unreadable")), QStringLiteral("--scheme"),
                                   QStringLiteral("trace-elements"), QStringLiteral("--export-config"), exportFile,
                                   QStringLiteral("--out"), QDir(outputs).filePath(QStringLiteral("r.xlsx"))});
        QVERIFY2(done.inTime && !done.crashed, qPrintable(done.errors));
        QCOMPARE(done.exitCode, 2);
        QVERIFY2(done.errors.contains(
                     QStringLiteral("export config %1: timeseries must be true or false, not a text").arg(exportFile)),
                 qPrintable(done.errors));
        // The export config the test wrote is the only file that may remain.
        QCOMPARE(filesUnder(outputs), QStringList{QStringLiteral("export.json")});
    }

    // --out is the last argument and has no value after it. The message has to name that option
    // and the usage has to follow.
    void badArguments()
    {
        const Finished done = run({QStringLiteral("--scheme"), QStringLiteral("u-pb"), QStringLiteral("--out")});
        QCOMPARE(done.exitCode, 2);
        QVERIFY2(done.errors.contains(QLatin1String("--out needs a value")) &&
                     done.errors.contains(QLatin1String("Usage:")),
                 qPrintable(done.errors));
    }

    // --write-config writes each scheme's defaults; the file runs as a config.
    void writeConfig()
    {
        for (const QString &scheme : {QStringLiteral("trace-elements"), QStringLiteral("u-pb")}) {
            const QString file = m_work.filePath(scheme + QStringLiteral("-defaults.json"));
            // No input and no output are given: with --write-config the scheme is all that is
            // needed.
            const Finished done = run({QStringLiteral("--write-config"), file, QStringLiteral("--scheme"), scheme});
            QCOMPARE(done.exitCode, 0);
            const QJsonObject json = QJsonDocument::fromJson(read(file)).object();
            QVERIFY2(json.contains(QLatin1String("settings")) && json.contains(QLatin1String("groups")),
                     read(file).constData());
            // The keys are joined into one text, so the check below asks whether a name occurs
            // anywhere in it. Each scheme is told by one setting: FitStartCrop for u-pb and
            // UseRatios for trace-elements.
            const QString settings = json.value(QLatin1String("settings")).toObject().keys().join(QLatin1Char(' '));
            QVERIFY2(settings.contains(scheme == QLatin1String("u-pb") ? "FitStartCrop" : "UseRatios"),
                     qPrintable(settings));
            QCOMPARE(json.value(QLatin1String("primary")).toString(),
                     scheme == QLatin1String("u-pb") ? QStringLiteral("Z_91500") : QStringLiteral("G_NIST610"));
            // Read back by a run: it stops at the missing input, past the config.
            const Finished again = run({m_work.filePath(QStringLiteral("nowhere")), QStringLiteral("--scheme"), scheme,
                                        QStringLiteral("--config"), file, QStringLiteral("--out"),
                                        m_work.filePath(QStringLiteral("x.csv"))});
            // Exit code 2 alone would also come from a config that was refused. The text about the
            // missing input, checked next, shows that the config was accepted.
            QCOMPARE(again.exitCode, 2);
            QVERIFY2(again.errors.contains(QLatin1String("does not exist")), qPrintable(again.errors));
        }
        // To standard output, a pipe and so fully buffered: the text reaches it only by the flush at exit.
        const Finished piped = run({QStringLiteral("--write-config"), QStringLiteral("-"), QStringLiteral("--scheme"),
                                    QStringLiteral("u-pb")});
        QCOMPARE(piped.exitCode, 0);
        // The file compared with was written in the second pass of the loop above, so this part
        // has to follow it. Equal bytes mean the text was neither cut short nor mixed with other
        // messages.
        QCOMPARE(piped.output, read(m_work.filePath(QStringLiteral("u-pb-defaults.json"))));
    }

    // A config's material folder adds to the built-in materials and replaces the one of a file's name.
    void configMaterials()
    {
        if (!QDir(latools()).exists())
            QSKIP("the shared data is not beside this checkout");
        const QString materials = folder(QStringLiteral("materials"));
        // A built-in material's file serves as the base for both test materials, so they are
        // complete and differ only in the properties changed below.
        QJsonObject nist612 =
            QJsonDocument::fromJson(read(testPath(MIRELO_SOURCE_DIR "/resources/reference_materials/G_NIST612.json")))
                .object();
        QJsonObject properties = nist612.value(QLatin1String("Properties")).toObject();
        properties.insert(QStringLiteral("Description"), QStringLiteral("replaced"));
        // toObject returned a copy, so the changed properties have to be put back into the
        // material before it is written. The same is done again for the second one.
        nist612.insert(QStringLiteral("Properties"), properties);
        QVERIFY(write(QDir(materials).filePath(QStringLiteral("G_NIST612.json")), QJsonDocument(nist612).toJson()));
        // The second material has the name G_EXTRA but lies in extra.json. Finding it as G_EXTRA
        // below shows that the name in the properties is what it is listed under.
        properties.insert(QStringLiteral("Name"), QStringLiteral("G_EXTRA"));
        nist612.insert(QStringLiteral("Properties"), properties);
        QVERIFY(write(QDir(materials).filePath(QStringLiteral("extra.json")), QJsonDocument(nist612).toJson()));
        QJsonObject config = QJsonDocument::fromJson(read(m_teConfig)).object();
        config.insert(QStringLiteral("referenceMaterials"), materials);
        const QString configFile = m_work.filePath(QStringLiteral("materials.json"));
        QVERIFY(write(configFile, QJsonDocument(config).toJson()));

        const ReduceRun::Outcome outcome =
            inProcess({latools(), QStringLiteral("--scheme"), QStringLiteral("trace-elements"),
                       QStringLiteral("--config"), configFile, QStringLiteral("--out"),
                       QDir(folder(QStringLiteral("materials-out"))).filePath(QStringLiteral("te.csv"))});
        QVERIFY2(outcome.status == ReduceRun::Status::Done, qPrintable(outcome.message));
        const QStringList names = Session().RMs()->referenceMaterialNames();
        // Nine built-in materials and G_EXTRA make ten. G_NIST612 is replaced, so it counts once;
        // if it had been added beside the built-in one the list would not come out at this number.
        // Adding a built-in material changes the number expected here.
        QCOMPARE(names.size(), 10);
        QVERIFY(names.contains(QStringLiteral("G_EXTRA")) && names.contains(QStringLiteral("G_NIST610")));
        QCOMPARE(Session().RMs()->referenceMaterial(QStringLiteral("G_NIST612"))->property("Description").toString(),
                 QStringLiteral("replaced"));
        // A material the folder does not name keeps its built-in description.
        QCOMPARE(Session().RMs()->referenceMaterial(QStringLiteral("G_NIST610"))->property("Description").toString(),
                 QStringLiteral("NIST SRM 610 glass"));
    }

    // The glass data are reduced twice, by the program and in this process, and compared; then the
    // second glass is checked against its accepted values. The program's output stays in te-child,
    // tables and session, where oneCore, givenDateFormat, sessionOpensAndReruns and fourAtOnce use
    // it, so this test has to come before them and its folder must not be changed later.
    void traceElements()
    {
        if (!QDir(latools()).exists())
            QSKIP("the shared data is not beside this checkout");
        const QString child = folder(QStringLiteral("te-child"));
        const QString here = folder(QStringLiteral("te-here"));
        const Finished done =
            run({latools(), QStringLiteral("--scheme"), QStringLiteral("trace-elements"), QStringLiteral("--config"),
                 m_teConfig, QStringLiteral("--out"), QDir(child).filePath(QStringLiteral("te.csv")),
                 QStringLiteral("--session"), QDir(child).filePath(QStringLiteral("te.mi4"))});
        QVERIFY2(done.inTime && !done.crashed && done.exitCode == 0, qPrintable(done.errors));
        QVERIFY2(done.errors.contains(QLatin1String("Summary: 5 data file(s), 0 laser log(s)")),
                 qPrintable(done.errors));
        // The date format is guessed with none stored: no failed conversion is reported.
        QVERIFY2(!done.errors.contains(QLatin1String("Could not process the date/time stamp")),
                 qPrintable(done.errors));
        QCOMPARE(done.homeFiles, QStringList());

        // No session is asked for here, which is why te.mi4 is skipped in the comparison.
        const ReduceRun::Outcome same = inProcess(
            {latools(), QStringLiteral("--scheme"), QStringLiteral("trace-elements"), QStringLiteral("--config"),
             m_teConfig, QStringLiteral("--out"), QDir(here).filePath(QStringLiteral("te.csv"))});
        QVERIFY2(same.status == ReduceRun::Status::Done, qPrintable(same.message));
        sameFiles(child, here, {QStringLiteral("te.mi4")});
        // The counts come from the in-process summary; the groups in the session file are counted
        // again in sessionOpensAndReruns.
        QCOMPARE(same.summary.groups.value(QStringLiteral("G_NIST610")), 2);
        QCOMPARE(same.summary.groups.value(QStringLiteral("G_NIST612")), 2);

        // The second glass against the first, as the real-data test of the scheme: within a few per cent.
        const readback::Rows rows = independentCsv(child, QStringLiteral("te_results.csv"));
        const QVector<QVariant> *mean = rowOf(rows, QStringLiteral("G_NIST612"), QStringLiteral("Group mean"));
        QVERIFY2(mean, qPrintable(QString::number(rows.size())));
        // The session still holds the materials of the in-process run just made, so the accepted
        // values come from the same list the reduction used.
        ReferenceMaterial *nist612 = Session().RMs()->referenceMaterial(QStringLiteral("G_NIST612"));
        QVERIFY(nist612);
        // The number beside each channel is the largest relative deviation allowed. Magnesium gets
        // 15 per cent where the others get 3.
        const QList<QPair<QString, double>> limits{{"Al27", 0.03},  {"Mn55", 0.03},  {"Sr88", 0.03},
                                                   {"Ba137", 0.03}, {"Ba138", 0.03}, {"Mg24", 0.15}};
        for (const auto &limit : limits) {
            const int column = columnOf(rows, limit.first + QStringLiteral("_ppm"));
            QVERIFY2(column >= 0, qPrintable(rows.first().toList().isEmpty() ? QString() : limit.first));
            const double measured = mean->value(column).toString().toDouble();
            // The first two letters of the channel give the element: "Al27" becomes "Al", and
            // "Ba137" and "Ba138" are both held against "Ba". A channel whose element has a
            // one-letter symbol would need another rule.
            const double preferred = nist612->result(limit.first.left(2))->valueInUnits(Result::ppm);
            // The deviation is relative to the accepted value. A measured 78 against an accepted
            // 80 gives 78 / 80 - 1 = -0.025, within 0.03; a measured 77 gives -0.0375 and fails.
            QVERIFY2(std::fabs(measured / preferred - 1.0) < limit.second,
                     qPrintable(QStringLiteral("%1: %2 against %3").arg(limit.first).arg(measured).arg(preferred)));
        }
    }

    // A data file the disk cut inside its last row: the row is left out, the run goes on, and the
    // summary says which row of which file was lost.
    void cutFileIsWarnedInTheSummary()
    {
        if (!QDir(latools()).exists())
            QSKIP("the shared data is not beside this checkout");
        // The cut is made in a copy of the data, so the shared folder stays as it is for the other
        // tests.
        const QString inputs = folder(QStringLiteral("te-cut-inputs"));
        for (const QString &name : QDir(latools()).entryList(QDir::Files)) {
            const QString copy = QDir(inputs).filePath(name);
            QVERIFY(QFile::copy(QDir(latools()).filePath(name), copy));
            // QFile::copy carries the permissions over, and the shared data may be read-only.
            // Sample-3.csv has to be writable for the cut.
            QVERIFY(QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        }
        const QString cut = QDir(inputs).filePath(QStringLiteral("Sample-3.csv"));
        QFile file(cut);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Dropping the last four bytes takes off the final line end and the tail of the last row,
        // as a disk that ran full would.
        const QByteArray bytes = file.readAll().chopped(4);
        file.close();
        QVERIFY(write(cut, bytes));
        const int lastLine = bytes.count('\n') + 1;
        const QString out = folder(QStringLiteral("te-cut"));
        const Finished done =
            run({inputs, QStringLiteral("--scheme"), QStringLiteral("trace-elements"), QStringLiteral("--config"),
                 m_teConfig, QStringLiteral("--out"), QDir(out).filePath(QStringLiteral("te.csv"))});
        QVERIFY2(done.inTime && !done.crashed && done.exitCode == 0, qPrintable(done.errors.right(2000)));
        // The cut file still counts as read: five files, the same number as in the whole folder.
        QVERIFY2(done.errors.contains(QLatin1String("Summary: 5 data file(s)")), qPrintable(done.errors.right(2000)));
        const QString warning =
            QStringLiteral("  warning: The last row of %1 (line %2) was left out: the file ends inside it, so it is "
                           "cut short.")
                .arg(cut)
                .arg(lastLine);
        QVERIFY2(done.errors.contains(warning), qPrintable(done.errors.right(2000)));
    }

    // Pinned to one core the run starts workers for that core only, and its steps still finish
    // (a scheme step waits on its workers from a worker of the same pool): the same tables.
    void oneCore()
    {
        // The tables of traceElements are the reference, so no second full run is needed here.
        const QString earlier = m_work.filePath(QStringLiteral("te-child"));
        if (!QFileInfo::exists(QDir(earlier).filePath(QStringLiteral("te_results.csv"))))
            QSKIP("the trace-elements run was skipped");
        const QString out = folder(QStringLiteral("te-one-core"));
        Child child({latools(), QStringLiteral("--scheme"), QStringLiteral("trace-elements"),
                     QStringLiteral("--config"), m_teConfig, QStringLiteral("--out"),
                     QDir(out).filePath(QStringLiteral("te.csv"))});
        // The pinning has to be in place before the start, since the run decides on its number of
        // workers from the cores it may use.
        child.pinToOneCore();
        child.start();
        // If a step waited for a worker that could not start, the run would hang. The time limit
        // turns that into a failure, and is generous because one core does all the work.
        const Finished done = child.wait(120000);
        QVERIFY2(done.inTime && !done.crashed && done.exitCode == 0, qPrintable(done.errors.right(2000)));
        sameFiles(earlier, out, {QStringLiteral("te.mi4")});
    }

    // The export follows the export config over the config's "export": the workbook, read by openpyxl
    // and by our reader, has the time series and the log but no group statistics, its rows by time;
    // asked for QA/QC, which the command line does not run, it has no QA/QC sheet and the summary says so.
    void exportConfig()
    {
        if (!QDir(latools()).exists())
            QSKIP("the shared data is not beside this checkout");
        QJsonObject config = QJsonDocument::fromJson(traceElementsConfig()).object();
        // groupstats is true here and false in the export config, so the missing sheet tells which
        // of the two decided. log is named only here.
        config.insert(QStringLiteral("export"),
                      QJsonObject{{QStringLiteral("log"), true}, {QStringLiteral("groupstats"), true}});
        const QString out = folder(QStringLiteral("te-export"));
        const QString configFile = QDir(out).filePath(QStringLiteral("te.json"));
        const QString exportFile = QDir(out).filePath(QStringLiteral("export.json"));
        QVERIFY(write(configFile, QJsonDocument(config).toJson()));
        QVERIFY(write(
            exportFile,
            R"({"groupstats": false, "timeseries": true, "startTime": true, "qaqc": true, "sorting": "by time"})"));
        const QString workbook = QDir(out).filePath(QStringLiteral("te.xlsx"));
        const Finished done =
            run({latools(), QStringLiteral("--scheme"), QStringLiteral("trace-elements"), QStringLiteral("--config"),
                 configFile, QStringLiteral("--export-config"), exportFile, QStringLiteral("--out"), workbook});
        QVERIFY2(done.exitCode == 0, qPrintable(done.errors));

        // The workbook is read by two separate readers. A fault shared by our writer and our
        // reader would cancel out if only ours were used.
        QString error;
        const QJsonObject book = readback::independent(workbook, folder(QStringLiteral("te-export-nocsv")), &error);
        const QJsonObject sheets = book.value(QStringLiteral("sheets")).toObject();
        QVERIFY2(!sheets.isEmpty(), qPrintable(error));
        // Both lists are sorted because the JSON object does not keep the sheets in the order of
        // the workbook; only the set of names is compared.
        QStringList theirs = sheets.keys();
        QStringList ours = readback::sheetNames(workbook);
        theirs.sort();
        ours.sort();
        QCOMPARE(ours, theirs);
        QVERIFY2(ours.contains(QStringLiteral("Time series")) && ours.contains(QStringLiteral("Log")) &&
                     !ours.contains(QStringLiteral("Group statistics")) && !ours.contains(QStringLiteral("QAQC")),
                 qPrintable(ours.join(QStringLiteral(", "))));
        QVERIFY2(done.errors.contains(QLatin1String(
                     "warning: The command line does not run the QA/QC modules: no QA/QC table is written.")),
                 qPrintable(done.errors));

        const readback::Rows results = readback::rowsOf(sheets.value(QStringLiteral("Results")).toArray());
        // The function answers with a description of the first difference, so an empty text is the
        // result wanted.
        QCOMPARE(readback::independentDifference(readback::sheet(workbook, QStringLiteral("Results")), results),
                 QString());
        const int start = columnOf(results, QStringLiteral("Start Time"));
        QVERIFY(start >= 0);
        // The selections in time order, the groups among each other (grouped, the standards would lead).
        QString previous;
        QStringList groups;
        for (const auto &row : results.mid(1)) {
            const QString label = row.value(1).toString();
            // The rows of group means and accepted values are no measurements and have no place in
            // the time order. Rows without a label are passed over too; value() gives an empty
            // cell where a row is shorter.
            if (label == QLatin1String("Group mean") || label == QLatin1String("Accepted values") || label.isEmpty())
                continue;
            const QString time = row.value(start).toString();
            // The times are compared as text. That is the order in time only while the column is
            // written with the largest unit first and in fixed widths.
            QVERIFY2(time >= previous, qPrintable(time + QStringLiteral(" after ") + previous));
            previous = time;
            // A group is noted only when it differs from the one before. Rows of G_NIST610,
            // G_NIST612, Calcite and G_NIST610 give four entries with G_NIST610 twice, whereas
            // sorting by group would give each group once.
            if (groups.isEmpty() || groups.last() != row.value(0).toString())
                groups << row.value(0).toString();
        }
        // Seeing the first glass more than once therefore means that other groups lie between its
        // selections.
        QVERIFY2(groups.count(QStringLiteral("G_NIST610")) > 1, qPrintable(groups.join(QStringLiteral(", "))));
    }

    // A date format given in the config is taken as it is: the same times as the guessed one.
    void givenDateFormat()
    {
        const QString earlier = m_work.filePath(QStringLiteral("te-child"));
        if (!QFileInfo::exists(QDir(earlier).filePath(QStringLiteral("te_results.csv"))))
            QSKIP("the trace-elements run was skipped");
        QJsonObject config = QJsonDocument::fromJson(traceElementsConfig()).object();
        // The format is given under the importer's key. It matches the stamps in the shared glass
        // data, so the selections must fall at the same times and the tables come out the same.
        config.insert(QStringLiteral("dateFormats"),
                      QJsonObject{{QStringLiteral("agilent"), QStringLiteral("MMM dd yyyy hh mm ss")}});
        const QString configFile = m_work.filePath(QStringLiteral("te-dated.json"));
        QVERIFY(write(configFile, QJsonDocument(config).toJson()));
        const QString out = folder(QStringLiteral("te-dated"));
        const Finished done =
            run({latools(), QStringLiteral("--scheme"), QStringLiteral("trace-elements"), QStringLiteral("--config"),
                 configFile, QStringLiteral("--out"), QDir(out).filePath(QStringLiteral("te.csv"))});
        QVERIFY2(done.exitCode == 0, qPrintable(done.errors));
        QVERIFY2(!done.errors.contains(QLatin1String("Could not process the date/time stamp")),
                 qPrintable(done.errors));
        // The reference is the run of traceElements, which was left to guess the format.
        sameFiles(earlier, out, {QStringLiteral("te.mi4")});
    }

    // U-Pb on glass without uranium: the scheme's message, exit code 1, nothing written.
    void reductionFails()
    {
        if (!QDir(latools()).exists())
            QSKIP("the shared data is not beside this checkout");
        const QString configFile = m_work.filePath(QStringLiteral("upb-on-glass.json"));
        // The glass standards are declared to be Z_91500 so that the run finds its primary
        // material and gets as far as the scheme itself. Without this it would stop earlier, as
        // bad input with exit code 2.
        QVERIFY(write(configFile, R"({"groups": [{"pattern": "STD-*", "material": "Z_91500"}]})"));
        const QString out = folder(QStringLiteral("fails"));
        const Finished done =
            run({latools(), QStringLiteral("--scheme"), QStringLiteral("u-pb"), QStringLiteral("--config"), configFile,
                 QStringLiteral("--out"), QDir(out).filePath(QStringLiteral("r.xlsx")), QStringLiteral("--session"),
                 QDir(out).filePath(QStringLiteral("s.mi4"))});
        QVERIFY2(done.inTime && !done.crashed, qPrintable(done.errors));
        // Exit code 1 stands for a run that started properly and failed on the way, 2 for input or
        // arguments that were refused.
        QCOMPARE(done.exitCode, 1);
        QVERIFY2(done.errors.contains(QLatin1String("the u-pb reduction failed: ")), qPrintable(done.errors));
        // The summary is printed after a failure too, so the user can still see what had been
        // read.
        QVERIFY2(done.errors.contains(QLatin1String("Summary: 5 data file(s)")), qPrintable(done.errors));
        QCOMPARE(filesUnder(out), QStringList());
    }

    // A session write that fails for lack of space: the message and exit code 1, no crash at the end
    // (the HDF5 library's shutdown crashes on the file it could not close), nothing written.
    void sessionWriteFails()
    {
        if (!QDir(latools()).exists())
            QSKIP("the shared data is not beside this checkout");
        const QString out = folder(QStringLiteral("disk-full"));
        Child child({latools(), QStringLiteral("--scheme"), QStringLiteral("trace-elements"),
                     QStringLiteral("--config"), m_teConfig, QStringLiteral("--out"),
                     QDir(out).filePath(QStringLiteral("te.csv")), QStringLiteral("--session"),
                     QDir(out).filePath(QStringLiteral("te.mi4"))});
        // A limit on file size stands in for a full disk and has to be set before the start. It
        // must leave room for what the run writes earlier but not for the whole session.
        child.limitFileSize(300);
        child.start();
        const Finished done = child.wait();
        QVERIFY2(done.inTime && !done.crashed, qPrintable(done.errors));
        QVERIFY2(done.errors.contains(QLatin1String("mirelo-reduce: the session could not be written")),
                 qPrintable(done.errors));
        QCOMPARE(done.exitCode, 1);
        // The tables are missing as well as the session: outputs appear together or not at all, so
        // a failed run leaves no partial set.
        QCOMPARE(filesUnder(out), QStringList());
    }

    // The session the run wrote opens here with its groups; re-run from it, it gives the same tables.
    void sessionOpensAndReruns()
    {
        const QString session = m_work.filePath(QStringLiteral("te-child/te.mi4"));
        if (!QFileInfo::exists(session))
            QSKIP("no session: the trace-elements run was skipped");
        Session().newSession();
        // The spy has to be connected before loadSession, which may emit the signal before it
        // returns.
        QSignalSpy loaded(&Session(), &SessionManager::finishedSessionImport);
        Session().loadSession(session);
        // The count is looked at first: if the signal has already come, wait() would stand there
        // for another one until its 60 seconds are over.
        QVERIFY(loaded.count() > 0 || loaded.wait(60000));
        DataManager *data = Session().data();
        QCOMPARE(data->importedMassSpecFiles().size(), 5);
        QCOMPARE(data->selectionGroup(QStringLiteral("G_NIST610"))->selections().size(), 2);
        QCOMPARE(data->selectionGroup(QStringLiteral("G_NIST612"))->selections().size(), 2);
        QVERIFY(data->selectionGroup(QStringLiteral("Calcite"))->selections().size() >= 10);
        // The reduced channel has to be in the file too, not just the raw data and the selections.
        QVERIFY(data->timeSeries(QStringLiteral("Sr88_ppm"), TimeSeriesData::tsOutput));

        const QString again = folder(QStringLiteral("te-rerun"));
        // No input folder is given: the data come from the session alone.
        const Finished done = run({QStringLiteral("--session"), session, QStringLiteral("--scheme"),
                                   QStringLiteral("trace-elements"), QStringLiteral("--config"), m_teConfig,
                                   QStringLiteral("--out"), QDir(again).filePath(QStringLiteral("te.csv"))});
        QVERIFY2(done.exitCode == 0, qPrintable(done.errors));
        sameFiles(m_work.filePath(QStringLiteral("te-child")), again, {QStringLiteral("te.mi4")});

        // Without --scheme the re-run takes the one the session ran.
        const QString named = folder(QStringLiteral("te-rerun-unnamed"));
        const Finished unnamed = run({QStringLiteral("--session"), session, QStringLiteral("--config"), m_teConfig,
                                      QStringLiteral("--out"), QDir(named).filePath(QStringLiteral("te.csv"))});
        QVERIFY2(unnamed.exitCode == 0, qPrintable(unnamed.errors));
        QVERIFY2(unnamed.errors.contains(QStringLiteral("finding the scheme the session te.mi4 ran")),
                 qPrintable(unnamed.errors));
        // Nothing is skipped here, as neither re-run was asked for a session, so the two folders
        // must hold the same names.
        sameFiles(again, named);
    }

    // The zircon data go through the program, through this process and through a re-run from the
    // session, and the three sets of tables must agree. Then the ages are checked against the
    // known ones. The output stays in upb-child, which fourAtOnce reads.
    void uPb()
    {
        if (!QDir(zircons()).exists())
            QSKIP("the shared data is not beside this checkout");
        const QString child = folder(QStringLiteral("upb-child"));
        const QString here = folder(QStringLiteral("upb-here"));
        const Finished done =
            run({zircons(), QStringLiteral("--scheme"), QStringLiteral("u-pb"), QStringLiteral("--config"), m_upbConfig,
                 QStringLiteral("--out"), QDir(child).filePath(QStringLiteral("upb.csv")), QStringLiteral("--session"),
                 QDir(child).filePath(QStringLiteral("upb.mi4"))});
        QVERIFY2(done.inTime && !done.crashed && done.exitCode == 0, qPrintable(done.errors));
        const ReduceRun::Outcome same =
            inProcess({zircons(), QStringLiteral("--scheme"), QStringLiteral("u-pb"), QStringLiteral("--config"),
                       m_upbConfig, QStringLiteral("--out"), QDir(here).filePath(QStringLiteral("upb.csv"))});
        QVERIFY2(same.status == ReduceRun::Status::Done, qPrintable(same.message));
        sameFiles(child, here, {QStringLiteral("upb.mi4")});
        // Its session re-run without --scheme is a U-Pb run again (it also keeps the trace-elements
        // scheme's settings), with the same tables.
        const QString again = folder(QStringLiteral("upb-rerun"));
        const Finished rerun = run({QStringLiteral("--session"), QDir(child).filePath(QStringLiteral("upb.mi4")),
                                    QStringLiteral("--config"), m_upbConfig, QStringLiteral("--out"),
                                    QDir(again).filePath(QStringLiteral("upb.csv"))});
        QVERIFY2(rerun.exitCode == 0 && rerun.errors.contains(QStringLiteral("running u-pb")),
                 qPrintable(rerun.errors));
        sameFiles(child, again, {QStringLiteral("upb.mi4")});
        QCOMPARE(same.summary.groups.value(QStringLiteral("Z_91500")), 6);
        QCOMPARE(same.summary.groups.value(QStringLiteral("Unknowns")), 12);
        // Six 91500 spots are too few to propagate: the report says so once, with what it counted.
        QCOMPARE(same.summary.warnings.filter(QStringLiteral("Propagate error")),
                 QStringList{QStringLiteral("Propagate errors failed because there are too few selections (6) in "
                                            "group Z_91500; at least 8 are needed")});

        // The secondary zircons reduced against 91500: their 206Pb/238U ages within 1 % of the true ones.
        QFile truthFile(QDir(zircons()).filePath(QStringLiteral("truth.json")));
        QVERIFY(truthFile.open(QIODevice::ReadOnly));
        QHash<QString, QList<double>> trueAges;
        for (const QJsonValue &file :
             QJsonDocument::fromJson(truthFile.readAll()).object().value(QStringLiteral("files")).toArray()) {
            const QJsonObject spot = file.toObject();
            const double ratio = spot.value(QStringLiteral("206Pb/238U")).toDouble();
            // The age follows from the decay law, t = ln(1 + ratio) / λ, with the decay constant
            // of 238U per year, and the last division turns years into millions of years. A ratio
            // of 0.1 gives 0.09531 / 1.55125e-10 = 6.144e8 years, or 614.4 Ma. The prefix makes
            // the key match the group names in the table.
            trueAges[QStringLiteral("Z_") + spot.value(QStringLiteral("material")).toString()]
                << std::log1p(ratio) / 1.55125e-10 / 1e6;
        }
        const readback::Rows rows = independentCsv(child, QStringLiteral("upb_results.csv"));
        const int column = columnOf(rows, QStringLiteral("Final Pb206/U238 age"));
        QVERIFY(column >= 0);
        for (const QString &material :
             {QStringLiteral("Z_Temora2"), QStringLiteral("Z_Plesovice"), QStringLiteral("Z_GJ1")}) {
            const QVector<QVariant> *mean = rowOf(rows, material, QStringLiteral("Group mean"));
            QVERIFY2(mean, qPrintable(material));
            const QList<double> ages = trueAges.value(material);
            QVERIFY(!ages.isEmpty());
            // The file lists each spot, so the true age of a material is the mean over its spots,
            // to be held against the group mean in the table.
            const double truth = std::accumulate(ages.begin(), ages.end(), 0.0) / ages.size();
            const double measured = mean->value(column).toString().toDouble();
            QVERIFY2(std::fabs(measured / truth - 1.0) < 0.01,
                     qPrintable(QStringLiteral("%1: %2 Ma against %3 Ma").arg(material).arg(measured).arg(truth)));
        }
    }

    // Four runs at once on different inputs give what each gives alone; the workbook read by openpyxl
    // holds the numbers of the comma-separated results.
    void fourAtOnce()
    {
        if (!QDir(latools()).exists() || !QDir(zircons()).exists())
            QSKIP("the shared data is not beside this checkout");
        const QString teChild = m_work.filePath(QStringLiteral("te-child"));
        const QString upbChild = m_work.filePath(QStringLiteral("upb-child"));
        // With the data present, traceElements and uPb must have left their tables, so their
        // absence is a failure here and not a reason to skip.
        QVERIFY(QFileInfo::exists(QDir(teChild).filePath(QStringLiteral("te_results.csv"))));
        QVERIFY(QFileInfo::exists(QDir(upbChild).filePath(QStringLiteral("upb_results.csv"))));
        const QString someGlass = folder(QStringLiteral("some-latools"));
        for (const char *name : {"STD-1.csv", "STD-2.csv", "Sample-2.csv"})
            QVERIFY(QFile::copy(QDir(latools()).filePath(QLatin1String(name)),
                                QDir(someGlass).filePath(QLatin1String(name))));
        const QString someZircons = folder(QStringLiteral("some-zircons"));
        // The subset keeps spots of the primary 91500 beside the others, since a run without any
        // selections of its primary material is refused.
        for (const char *name : {"91500-01.csv", "91500-02.csv", "91500-03.csv", "Temora2-01.csv", "Z-01.csv",
                                 "Z-02.csv", "Z-03.csv", "Z-04.csv"})
            QVERIFY(QFile::copy(QDir(zircons()).filePath(QLatin1String(name)),
                                QDir(someZircons).filePath(QLatin1String(name))));

        // The values that differ between the runs; the suffix of out chooses a workbook or csv
        // tables.
        struct Job
        {
            QString input;
            QString scheme;
            QString config;
            QString out;
        };
        const QString together = folder(QStringLiteral("together"));
        // The order counts: the loop below repeats entries 2 and 3, the subsets, by index. The
        // four outputs share one folder under different base names, so the runs also stage their
        // files side by side.
        const QList<Job> jobs{
            {latools(), QStringLiteral("trace-elements"), m_teConfig,
             QDir(together).filePath(QStringLiteral("te.xlsx"))},
            {zircons(), QStringLiteral("u-pb"), m_upbConfig, QDir(together).filePath(QStringLiteral("upb.csv"))},
            {someGlass, QStringLiteral("trace-elements"), m_teConfig,
             QDir(together).filePath(QStringLiteral("some-te.csv"))},
            {someZircons, QStringLiteral("u-pb"), m_upbConfig,
             QDir(together).filePath(QStringLiteral("some-upb.csv"))}};
        std::vector<std::unique_ptr<Child>> children;
        // All four are started before any is waited for, so that they overlap.
        for (const Job &job : jobs) {
            children.push_back(std::make_unique<Child>(QStringList{job.input, QStringLiteral("--scheme"), job.scheme,
                                                                   QStringLiteral("--config"), job.config,
                                                                   QStringLiteral("--out"), job.out}));
            children.back()->start();
        }
        for (auto &child : children) {
            const Finished done = child->wait();
            QVERIFY2(done.inTime && !done.crashed && done.exitCode == 0, qPrintable(done.errors));
        }

        // The subsets alone, one after the other, on one core each: the tables do not depend on the
        // number of workers.
        const QString alone = folder(QStringLiteral("alone"));
        for (int i = 2; i < 4; ++i) {
            const Job &job = jobs.at(i);
            // The output keeps its file name and only the folder changes, so the files can be
            // matched by name afterwards.
            const Finished done =
                run({job.input, QStringLiteral("--scheme"), job.scheme, QStringLiteral("--config"), job.config,
                     QStringLiteral("--out"), QDir(alone).filePath(QFileInfo(job.out).fileName()),
                     QStringLiteral("--threads"), QStringLiteral("1")});
            QVERIFY2(done.exitCode == 0, qPrintable(done.errors));
        }
        QStringList togetherCsv;
        for (const QString &name : filesUnder(together))
            if (name.startsWith(QLatin1String("some-")))
                togetherCsv << name;
        QCOMPARE(togetherCsv, filesUnder(alone));
        for (const QString &name : qAsConst(togetherCsv))
            if (!name.endsWith(QLatin1String("_log.csv")))
                QVERIFY2(read(QDir(together).filePath(name)) == read(QDir(alone).filePath(name)), qPrintable(name));
        // The suffix leaves out the session upb.mi4, which the run in the shared folder was not
        // asked to write.
        for (const QString &name : filesUnder(upbChild)) {
            if (name.endsWith(QLatin1String(".csv")))
                QVERIFY2(read(QDir(together).filePath(name)) == read(QDir(upbChild).filePath(name)), qPrintable(name));
        }

        // The workbook's Results sheet against the csv of the run alone.
        const QJsonObject book = readback::independent(QDir(together).filePath(QStringLiteral("te.xlsx")), alone);
        const readback::Rows sheet = readback::rowsOf(
            book.value(QStringLiteral("sheets")).toObject().value(QStringLiteral("Results")).toArray());
        // Python reads both sides, the workbook and the csv, so none of our readers can hide a
        // difference.
        const readback::Rows text = independentCsv(teChild, QStringLiteral("te_results.csv"));
        QVERIFY(!text.isEmpty());
        QCOMPARE(sheet.size(), text.size());
        int numbers = 0;
        for (int r = 0; r < text.size(); ++r)
            for (int c = 0; c < text.at(r).size(); ++c) {
                double expected = 0.0;
                const QString cell = text.at(r).at(c).toString();
                // Cells that are empty or hold words are compared as text. value() gives an empty
                // cell where the workbook's row ends early, which then has to match an empty csv
                // cell.
                if (cell.isEmpty() || !readback::csvNumber(cell, expected)) {
                    QCOMPARE(sheet.at(r).value(c).toString(), cell);
                    continue;
                }
                if (!std::isfinite(expected))
                    continue; // an empty cell in the workbook
                // The number has gone through decimal text on one side and the workbook's format
                // on the other, so a tiny difference is allowed instead of asking for equality.
                QVERIFY2(readback::near(sheet.at(r).value(c).toDouble(), expected, 1e-14),
                         qPrintable(QStringLiteral("row %1 column %2").arg(r).arg(c)));
                ++numbers;
            }
        // Without this the loop could pass with every cell taken for text or skipped as not
        // finite. The count proves that numbers were really compared.
        QVERIFY(numbers > 100);
    }
};

// The class is declared in a .cpp file, so the meta-object code made for Q_OBJECT has to be
// included after it, below this line.
MIRELO_TEST(TestReduceProcess)
#include "tst_reduceprocess.moc"
