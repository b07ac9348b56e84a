#include "childimport.h"
#include "h5/fileprobe.h"
#include "testregistry.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

namespace {

enum class Ending { Refused, Warned };

const QString s_netcdf = QStringLiteral("Perkin Elmer Importer");

QDir damagedFolder()
{
    return QDir(QStringLiteral(MIRELO_SHARED_DATA_DIR "/damaged"));
}

// The probe's standard error as the log keeps it.
QStringList probeErrorOutput(const QStringList &log)
{
    return log.filter(QStringLiteral("wrote on its standard error:"));
}

bool isSanitizerReport(const QString &text)
{
    static const QRegularExpression report(QStringLiteral("(Address|Leak|Thread|UndefinedBehavior)Sanitizer|runtime "
                                                          "error:"));
    return report.match(text).hasMatch();
}

} // namespace

Q_DECLARE_METATYPE(Ending)

// The shared damaged files, each imported in a process of its own as the program would: none
// crashes or hangs its process or takes longer than the probe's limit; each ends refused with a
// message that names the file and what is wrong (nothing in the store), or loaded with a warning
// that says what was left out (and the warning form of the finish message).
class TestDamagedFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sharedDamagedFiles_data()
    {
        const QDir folder = damagedFolder();
        if (!folder.exists())
            QSKIP("the shared damaged files are not here");
        QTest::addColumn<QString>("plugin");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("check");
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("settings");
        const QString session = QStringLiteral("HDFSessionImporter");
        const QString netcdf = s_netcdf;
        const QString element = QStringLiteral("ThermoElementImporter");
        const QString icap = QStringLiteral("iCAP Importer");
        const QString xseries = QStringLiteral("XSeriesImporter");
        const QString probeCrash = QStringLiteral("is damaged \\(its check crashed at: .+\\) and was not opened\\.$");
        const QString probeHang = QStringLiteral(
            "is damaged \\(its check did not finish within 8 s; last step: .+\\) and was not opened\\.$");
        QStringList cases;
        const auto row = [&](const char *name, const QString &plugin, Ending ending, const QString &message,
                             bool check = true, const QStringList &settings = {}) {
            QTest::newRow(name) << plugin << folder.filePath(QLatin1String(name)) << check << ending << message
                                << settings;
            cases << QLatin1String(name);
        };
        const Ending refused = Ending::Refused;
        const Ending warned = Ending::Warned;
        // Those that crashed, hung or exhausted memory.
        row("crash-00027.h5", session, refused, QStringLiteral("^The session file ") + probeCrash);
#ifdef __SANITIZE_ADDRESS__
        // Under the address sanitizer's allocator libhdf5 meets these two otherwise than in a plain build:
        // it fails cleanly on the first and crashes on the second.
        row("crash-00120.h5", session, refused,
            QStringLiteral("^The session file is damaged \\(its check failed at: reading attribute .+ of "
                           "\"/Inputs/.+\"( \\(.+\\))?\\) and was not opened\\.$"));
#else
        row("crash-00120.h5", session, refused, QStringLiteral("^The session file ") + probeCrash);
#endif
        row("hang-00313.h5", session, refused, QStringLiteral("^The session file ") + probeHang);
        row("huge_data_2p27.h5", session, refused,
            QStringLiteral("^Couldn't open session: .*huge_data_2p27\\.h5, dataset \"Mg24\": declares 1073741824 "
                           "bytes of data but the file stores 0$"));
        row("crash-00271.cdf", netcdf, refused,
            QStringLiteral("^The netCDF file \".*crash-00271\\.cdf\" ") + probeCrash);
        row("hang-00153.cdf", netcdf, refused, QStringLiteral("^The netCDF file \".*hang-00153\\.cdf\" ") + probeHang);
        row("huge_intensity_2p27.cdf", netcdf, refused,
            QStringLiteral("^Could not read the netCDF file \".*huge_intensity_2p27\\.cdf\": variable "
                           "intensity_values claims more bytes than the file holds$"));
        // Every data row lacks most of the 2,903 fields its header names.
        row("run.FIN2", element, refused,
            QStringLiteral("^Could not load the file \".*run\\.FIN2\" because none of its 40 data rows has every "
                           "field of the header\\.$"));
        // Those that lost or shifted data without a word.
#ifdef __SANITIZE_ADDRESS__
        row("unmarked-session-attr-size.h5", session, refused, QStringLiteral("^The session file ") + probeCrash);
#else
        row("unmarked-session-attr-size.h5", session, refused,
            QStringLiteral("^The session file is damaged \\(its check failed at: (listing the attributes|reading "
                           "attribute .+) of \"/Inputs/\"( \\(.+\\))?\\) and was not opened\\.$"));
#endif
        row("element-extra-field.FIN2", element, warned,
            QStringLiteral("^1 rows of .*element-extra-field\\.FIN2 had more fields than the header and were left "
                           "out \\(lines 25\\)\\.$"));
        row("icap-extra-field.csv", icap, warned,
            QStringLiteral("^1 rows of .*icap-extra-field\\.csv had more fields than the header and were left out "
                           "\\(lines 18\\)\\.$"));
        row("icap-no-channel-line.csv", icap, warned,
            QStringLiteral("^The file \".*icap-no-channel-line\\.csv\" has no channel information line after its "
                           "header \\(line 5 is a data row\\): no dwell times or xcal factors were read\\.$"));
        // The column line is not one the format check knows: the user chose the importer.
        row("xseries-garbled-header.csv", xseries, refused,
            QStringLiteral(
                "^Could not load the file \".*xseries-garbled-header\\.csv\" as its column line \\(line 1\\) "
                "names no channels: .+\\.$"),
            false);
        row("xseries-damaged-caption.csv", xseries, warned,
            QStringLiteral("^12 data lines of the file \".*xseries-damaged-caption\\.csv\" belong to no run and were "
                           "left out \\(lines 31-42\\); the caption of their run may be damaged\\.$"));
        row("laserlog-cut-row.csv", QStringLiteral("LaserLog"), warned,
            QStringLiteral("^The last row of the laser log file \".*laserlog-cut-row\\.csv\" \\(line 14\\) is cut "
                           "short and was left out; the log may end early\\.$"));
        row("nuplasma-garbage-tail.csv", QStringLiteral("NuPlasma2Importer"), warned,
            QStringLiteral("^\\d+ lines after line 9 of .*nuplasma-garbage-tail\\.csv are not data rows and were not "
                           "read \\(lines 10-.+\\)\\.$"));
        row("neoma-time-backwards.exp.xml", QStringLiteral("Neoma Importer"), refused,
            QStringLiteral("^Could not load the file \".*neoma-time-backwards\\.exp\\.xml\": its time runs backwards "
                           "from data row \\d+ to data row \\d+ \\(.+ to .+\\)$"));
        row("pe-value-nan.NC", netcdf, warned,
            QStringLiteral("^File \".*pe-value-nan\\.NC\": 1 of \\d+ intensities are not finite numbers \\(the first "
                           "is scan \\d+ of channel \\w+\\) and were stored as NaN\\.$"));
        // Those that crashed or lost data without a word.
        const QString probeUnreadable = QStringLiteral(
            "is damaged \\(its check (failed at: opening the file \\(the library cannot open the file: .+\\)|crashed "
            "at: opening the file)\\) and was not opened\\.$");
        row("pe-netcdf4-crash-a.cdf", netcdf, refused,
            QStringLiteral("^The netCDF file \".*pe-netcdf4-crash-a\\.cdf\" ") + probeUnreadable);
        row("pe-netcdf4-crash-b.cdf", netcdf, refused,
            QStringLiteral("^The netCDF file \".*pe-netcdf4-crash-b\\.cdf\" ") + probeUnreadable);
        // A run the file ends inside has lost its end, at which its stamp places it: not loaded.
        row("xseries-truncated-run-shifted.csv", xseries, refused,
            QStringLiteral("^Run 1 of the file \".*xseries-truncated-run-shifted\\.csv\" was left out: the file ends "
                           "inside it \\(line 8\\), so its last rows and its end, at which its time stamp places it, "
                           "are lost\\.$"));
        row("xseries-cut-inside-number.csv", xseries, refused,
            QStringLiteral("^Run 1 of the file \".*xseries-cut-inside-number\\.csv\" was left out: the file ends "
                           "inside it \\(line 14\\).+$"));
        row("nuplasma-cut-inside-number.csv", QStringLiteral("NuPlasma2Importer"), warned,
            QStringLiteral("^The last row of .*nuplasma-cut-inside-number\\.csv \\(line 44\\) was left out: the file "
                           "ends inside it, so it is cut short\\.$"));
        row("agilent-cut-inside-number.csv", QStringLiteral("AgilentImporter"), warned,
            QStringLiteral("^The last row of .*agilent-cut-inside-number\\.csv \\(line 340\\) was left out: the file "
                           "ends inside it, so it is cut short\\.$"),
            true, {QStringLiteral("agilentDateFormat=MMM dd yyyy hh mm ss")});
        row("neoma-header-row-dropped.exp.xml", QStringLiteral("Neoma Importer"), warned,
            QStringLiteral("^1 columns of numbers in the file \".*neoma-header-row-dropped\\.exp\\.xml\" have a header "
                           "that names no channel, and were not read: column 4 \\(\"1:88Sr\"\\)\\. A header row may "
                           "be missing\\.$"));
        row("nuplasma-cr-in-column-line.csv", QStringLiteral("NuPlasma2Importer"), warned,
            QStringLiteral("^1 columns of the column line \\(line 7\\) of .*nuplasma-cr-in-column-line\\.csv name no "
                           "collector and mass, and their values were not read: column 5 \\(\"H1 - 206\"\\)\\.$"));
        // The column line is not one the format check knows: the user chose the importer.
        row("xseries-column-line-shuffled.csv", xseries, refused,
            QStringLiteral("^Could not load the file \".*xseries-column-line-shuffled\\.csv\" as its column line "
                           "\\(line 1\\) cannot be read: column 2 \\(\"Ti971\"\\) names no isotope\\.$"),
            false);
        row("laserlog-truncated-after-first-sample.csv", QStringLiteral("LaserLog"), warned,
            QStringLiteral("^The last row of the laser log file \".*laserlog-truncated-after-first-sample\\.csv\" "
                           "\\(line 6\\) is cut short and was left out; the log may end early\\.$"));

        // Every file of the folder has its case.
        QStringList missing;
        for (const QString &name : folder.entryList(QDir::Files))
            if (!cases.contains(name) && !name.startsWith(QLatin1String("README")))
                missing << name;
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
    }

    void sharedDamagedFiles()
    {
        QFETCH(QString, plugin);
        QFETCH(QString, file);
        QFETCH(bool, check);
        QFETCH(Ending, ending);
        QFETCH(QString, message);
        QFETCH(QStringList, settings);
        QVERIFY2(QFileInfo::exists(file), qPrintable(file));
        const ChildImport import = ChildImport::run(plugin, file, 3 * FileProbe::timeLimitMs, check, settings);
        QVERIFY(import.outcome.started);
        QVERIFY2(import.outcome.inTime, "the import hung");
        QVERIFY2(!import.outcome.crashed, "the import crashed");
        QCOMPARE(import.outcome.exitCode, 0);
        QVERIFY2(!import.report.isEmpty(), import.outcome.output.right(400).constData());
        QVERIFY2(import.report.value(QLatin1String("accepted")).toBool(), "the format check turned the file away");
        // A hung probe is given its limit, and ending it takes a moment more.
        const int importMs = import.number("importMs");
        const int limit = FileProbe::timeLimitMs + (message.contains(QLatin1String("did not finish")) ? 2000 : 0);
        qInfo("%s: %d ms", qPrintable(QFileInfo(file).fileName()), importMs);
        QVERIFY2(importMs >= 0 && importMs < limit, qPrintable(QString::number(importMs)));

        const QStringList log = import.texts("log");
        const QRegularExpression expected(message);
        QVERIFY2(expected.isValid(), qPrintable(expected.errorString()));
        QVERIFY2(
            std::any_of(log.cbegin(), log.cend(), [&](const QString &text) { return expected.match(text).hasMatch(); }),
            qPrintable(log.join(QLatin1Char('\n'))));
        // A sanitizer's report on the probe's standard error fails the case, but for the crash inside
        // the library that the probe is there to take, on a file the library cannot read.
        const bool libraryCrash = message.contains(QLatin1String("crashed at"));
        for (const QString &text : probeErrorOutput(log)) {
            if (isSanitizerReport(text))
                QVERIFY2(libraryCrash &&
                             (text.contains(QLatin1String("libhdf5")) || text.contains(QLatin1String("libnetcdf"))),
                         qPrintable(text.left(4000)));
        }
        QCOMPARE(import.number("finished"), 1);
        const QStringList messages = import.texts("messages");
        const bool laserLog = plugin == QLatin1String("LaserLog");
        if (ending == Ending::Refused) {
            QCOMPARE(import.number("channels"), 0);
            QCOMPARE(import.number("files"), 0);
            QCOMPARE(import.number("samples"), 0);
            QVERIFY2(!messages.contains(QStringLiteral("Finished loading sample data")),
                     qPrintable(messages.join('|')));
            // The readers of HDF5-based files say why in an import error too.
            if (plugin == QLatin1String("HDFSessionImporter") || plugin == QLatin1String("Perkin Elmer Importer"))
                QVERIFY2(!import.texts("errors").isEmpty(), qPrintable(log.join(QLatin1Char('\n'))));
            return;
        }
        QCOMPARE(import.number("files"), 1);
        if (laserLog) {
            QVERIFY(import.number("logSamples") > 0);
            return;
        }
        QVERIFY(import.number("channels") > 0);
        QVERIFY(import.number("samples") > 0);
        QVERIFY2(
            std::any_of(messages.cbegin(), messages.cend(),
                        [](const QString &m) { return m.endsWith(QLatin1String(" with warnings. Check messages.")); }),
            qPrintable(messages.join(QLatin1Char('|'))));
    }

    // The netCDF-4 files that crashed the program's own process inside the library, but not on every
    // run: 50 imports of each, each in a process of its own as the program's are, all refused and
    // none crashed.
    void netcdf4CrashFilesAreRefusedEveryTime_data()
    {
        if (!damagedFolder().exists())
            QSKIP("the shared damaged files are not here");
        QTest::addColumn<QString>("file");
        for (const char *name : {"pe-netcdf4-crash-a.cdf", "pe-netcdf4-crash-b.cdf"})
            QTest::newRow(name) << damagedFolder().filePath(QLatin1String(name));
    }

    void netcdf4CrashFilesAreRefusedEveryTime()
    {
        QFETCH(QString, file);
        for (int run = 1; run <= 50; ++run) {
            const ChildImport import = ChildImport::run(s_netcdf, file, 3 * FileProbe::timeLimitMs);
            const QByteArray where = QByteArray("run ") + QByteArray::number(run);
            QVERIFY2(import.outcome.started && import.outcome.inTime, where.constData());
            QVERIFY2(!import.outcome.crashed, (where + " crashed").constData());
            QCOMPARE(import.outcome.exitCode, 0);
            QVERIFY2(import.report.value(QLatin1String("accepted")).toBool(), where.constData());
            QCOMPARE(import.number("channels"), 0);
            QVERIFY2(!import.texts("errors").isEmpty(), where.constData());
        }
    }
};

MIRELO_TEST(TestDamagedFiles)
#include "tst_damagedfiles.moc"
