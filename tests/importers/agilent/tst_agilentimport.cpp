/*
 * Checks the importer's signals and log entries for good, damaged, failing, Chinese and
 * XML-accompanied exports, without looking into the session. Several tests pair a table with a
 * body: the _data function gives the input and the expected results, and the body usually writes
 * the input to a temporary folder, imports with importData(false) and compares events, values and
 * warnings. Expected times are seconds after the fixture's start, 14/03/2021 09:05:07, and the
 * last point is a break point 1 ms after the last row, with NaN in the channels. Settings are
 * shared between tests, so init clears them.
 */
#include "agilentfixture.h"
#include "testregistry.h"

#include <QRegularExpression>
#include <QtTest>

#include <cmath>
#include <vector>

Q_DECLARE_METATYPE(std::vector<double>)

namespace {

// Log origins are compared as whole strings, so a changed signature of these two functions has to
// be followed here.
const QString s_importOrigin = QStringLiteral("void AgilentImporter::importData(bool)");
const QString s_timeStampOrigin =
    QStringLiteral("QDateTime AgilentImporter::getDateTimeFromCSV(const QList<QByteArray>&)");

// An export of two channels with the given rows, lines ended by eol.
QByteArray exportBytes(const QByteArray &rows, const QByteArray &columns = "Li7,Na23", const QByteArray &eol = "\n")
{
    QByteArray bytes = "C:\\DATA\\run.b\\001SMPL.d\nIntensity Vs Time,CPS\n"
                       "Acquired      : 14/03/2021 09:05:07 using Batch run.b\nTime [Sec]," +
                       columns + "\n" + rows;
    // Replaces the line feeds of the rows as well, so rows are written with plain line feeds
    // whatever eol is. A last row without one stays without an end, which the tests of cut files
    // use.
    return bytes.replace("\n", eol);
}

// The events of an import that loaded with a warning.
QStringList warnedEvents()
{
    QStringList events = ImportRecorder::successEvents();
    // Exactly one entry holds the sought text, so order and number of events stay those of an
    // import without warnings.
    events.replaceInStrings(QStringLiteral("message:Finished loading agilent sample data"),
                            QStringLiteral("message:Finished loading agilent sample data with warnings. Check "
                                           "messages."));
    return events;
}

// Local time, as no time specification is given; it is the Acquired time written by exportBytes.
QDateTime fixtureStart()
{
    return QDateTime(QDate(2021, 3, 14), QTime(9, 5, 7));
}

double seconds(const QDateTime &time)
{
    return time.toMSecsSinceEpoch() / 1000.0;
}

// Times of a fixture as seconds after its start; 1e-6 s covers the rounding of epoch seconds.
bool sameTimes(const arma::vec &time, const QDateTime &start, const std::vector<double> &expected)
{
    // The length is compared first, which keeps the loop inside the vector and makes a missing or
    // extra break point a failure.
    if (time.n_elem != expected.size())
        return false;
    // Epoch seconds near 1.6e9 are spaced about 2.4e-7 apart as doubles, so 0.1 cannot come back
    // exactly after the subtraction.
    for (size_t i = 0; i < expected.size(); ++i)
        if (std::fabs(time[arma::uword(i)] - seconds(start) - expected[i]) > 1e-6)
            return false;
    return true;
}

bool sameValues(const arma::vec &values, const std::vector<double> &expected)
{
    if (values.n_elem != expected.size())
        return false;
    for (size_t i = 0; i < expected.size(); ++i) {
        const double v = values[arma::uword(i)];
        // NaN differs even from itself, so it needs a test of its own: an expected NaN accepts
        // only NaN, while any other value must match exactly.
        if (std::isnan(expected[i]) ? !std::isnan(v) : v != expected[i])
            return false;
    }
    return true;
}

// Closes the expected channel lists: the break point has a time but no value.
const double NaN = std::nan("");

struct MetadataFiles
{
    // The defaults describe a run whose metadata is accepted; tests change single fields to see
    // what is refused. Drive and folders differ from the export's first line: 001SMPL.d at the end
    // is what has to agree.
    QString dataFile = QStringLiteral("D:\\Acq\\DATA\\run.b\\001SMPL.d");
    QString acqTime = QStringLiteral("2021-03-14T09:05:07Z");
    // The surplus spaces are to disappear: the importer reports this as Agilent Lab Unit 2.
    QString instrument = QStringLiteral("  Lab   Unit 2 ");
    bool withAcqTime = true;
    bool inSubfolder = true;
    bool emptyMethod = false;
};

// A CSV export with a method file beside it and a sample file in "AcqData" (or beside it).
QString writeRun(const QTemporaryDir &dir, const MetadataFiles &files, const QByteArray &csv)
{
    const QString path = writeFile(dir.filePath(QStringLiteral("run.csv")), csv);
    // A null selected leaves out the SelectedMZ tag, as for an element measured without a mass
    // shift.
    auto element = [](const char *name, const char *mz, const char *dwell, const char *selected = nullptr) {
        QByteArray bytes = QByteArray("<IcpmsElement><ElementName>") + name + "</ElementName><MZ>" + mz + "</MZ>";
        if (selected)
            bytes += QByteArray("<SelectedMZ>") + selected + "</SelectedMZ>";
        return bytes + "<IntegrationTime>" + dwell + "</IntegrationTime></IcpmsElement>\n";
    };
    // The elements are written as 208, 7 and 64, not in order of mass, so a test can see that the
    // importer sorts them and carries the dwell times along.
    writeFile(dir.filePath(QStringLiteral("AcqMethod.xml")),
              files.emptyMethod
                  ? QByteArray("<AcquisitionDataSet/>")
                  : "<?xml version=\"1.0\"?>\n<AcquisitionDataSet>\n" + element("Pb", "208", "0.03") +
                        element("Li", "7", "0.01") + element("Ti", "64", "0.02", "48") + "</AcquisitionDataSet>\n");
    auto field = [](const QString &name, const QString &value) {
        return QStringLiteral("<Field><Name>%1</Name><Value>%2</Value></Field>\n").arg(name, value).toUtf8();
    };
    QByteArray sample = "<?xml version=\"1.0\"?>\n<SampleInfo><Version>1.0</Version>\n" +
                        field(QStringLiteral("Sample Name"), QStringLiteral("Zircon A")) +
                        field(QStringLiteral("Comment"), QStringLiteral("rim")) +
                        field(QStringLiteral("InstrumentName"), files.instrument) +
                        field(QStringLiteral("Data File"), files.dataFile);
    if (files.withAcqTime)
        sample += field(QStringLiteral("AcqTime"), files.acqTime);
    sample += "</SampleInfo>\n";
    writeFile(
        dir.filePath(files.inSubfolder ? QStringLiteral("AcqData/sample_info.xml") : QStringLiteral("sample_info.xml")),
        sample);
    return path;
}

} // namespace

// Where this class imports, it uses importData(false), and init resets only the settings; no test
// here reads or clears the session's store.
class TestAgilentImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QSettings().clear(); }

    // Exports that have to load without a warning. The columns first and second hold the first two
    // channels; a third one is checked in the test body.
    void smallExportsGiveTheirRows_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("channels");
        QTest::addColumn<std::vector<double>>("times");
        QTest::addColumn<std::vector<double>>("first");
        QTest::addColumn<std::vector<double>>("second");

        const QStringList liNa = {QStringLiteral("Li7"), QStringLiteral("Na23")};
        // Two rows give three times: the last, 0.201, is the break point 0.001 s after 0.2.
        const std::vector<double> twoRows = {0.1, 0.2, 0.201};
        QTest::newRow("two rows") << exportBytes("0.100,10,20\n0.200,11,21\n") << liNa << twoRows
                                  << std::vector<double>{10, 11, NaN} << std::vector<double>{20, 21, NaN};
        // The whole file is one line for a reader that splits at line feeds only, so the importer
        // has to find the lone carriage returns.
        QTest::newRow("split by CR only")
            << exportBytes("0.100,10,20\n0.200,11,21\n", "Li7,Na23", "\r") << liNa << twoRows
            << std::vector<double>{10, 11, NaN} << std::vector<double>{20, 21, NaN};
        QTest::newRow("CR LF") << exportBytes("0.100,10,20\n0.200,11,21\n", "Li7,Na23", "\r\n") << liNa << twoRows
                               << std::vector<double>{10, 11, NaN} << std::vector<double>{20, 21, NaN};
        // An empty line and one of spaces are passed over; neither ends the reading, so the row of
        // 0.300 is still there and the break point falls at 0.301.
        QTest::newRow("blank line, LF") << exportBytes("0.100,10,20\n\n0.200,11,21\n  \n0.300,12,22\n") << liNa
                                        << std::vector<double>{0.1, 0.2, 0.3, 0.301}
                                        << std::vector<double>{10, 11, 12, NaN} << std::vector<double>{20, 21, 22, NaN};
        QTest::newRow("blank line, CR LF")
            << exportBytes("\n0.100,10,20\n\n0.200,11,21\n0.300,12,22\n", "Li7,Na23", "\r\n") << liNa
            << std::vector<double>{0.1, 0.2, 0.3, 0.301} << std::vector<double>{10, 11, 12, NaN}
            << std::vector<double>{20, 21, 22, NaN};
        // The line of commas has an empty first field and ends the reading. No data line follows
        // it, so no warning is due, unlike the case in the damaged rows.
        QTest::newRow("footers and blanks around fields")
            << exportBytes(" 0.100 , 10 ,20\n0.200,11,21\n,,\n          Printed: 14/03/2021 10:00:00 AM\n") << liNa
            << twoRows << std::vector<double>{10, 11, NaN} << std::vector<double>{20, 21, NaN};
        QTest::newRow("footer right after the rows")
            << exportBytes("0.100,10,20\n0.200,11,21\n          Printed: 14/03/2021 10:00:00 AM\n") << liNa << twoRows
            << std::vector<double>{10, 11, NaN} << std::vector<double>{20, 21, NaN};
        // Three columns begin with Ti48 and need three different names, because the data hash is
        // keyed by channel name. The shift to 64 keeps Ti48, the unshifted one becomes Ti48_48 and
        // the shift to 66 becomes Ti66.
        QTest::newRow("mass shift") << exportBytes("0.100,1,2,3\n0.200,4,5,6\n", "Ti48 -> 64,Ti48 -> 48,Ti48 -> 66")
                                    << QStringList{QStringLiteral("Ti48"), QStringLiteral("Ti48_48"),
                                                   QStringLiteral("Ti66")}
                                    << twoRows << std::vector<double>{1, 4, NaN} << std::vector<double>{2, 5, NaN};
    }

    void smallExportsGiveTheirRows()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, channels);
        QFETCH(std::vector<double>, times);
        QFETCH(std::vector<double>, first);
        QFETCH(std::vector<double>, second);
        QTemporaryDir dir;
        AgilentImporter importer;
        importer.setFileName(writeFile(dir.filePath(QStringLiteral("run.csv")), bytes));
        ImportRecorder recorder(&importer);
        // Taken before the import, so entries left in the log by earlier tests are not counted.
        const unsigned long mark = MiLog().messageCount();
        importer.importData(false);

        QCOMPARE(recorder.events, ImportRecorder::successEvents());
        QCOMPARE(recorder.samples, QStringList{QStringLiteral("001SMPL.d")});
        QCOMPARE(recorder.channels, channels);
        QCOMPARE(recorder.start, fixtureStart());
        QVERIFY(sameTimes(recorder.times(), fixtureStart(), times));
        QVERIFY(sameValues(recorder.channel(channels.at(0)), first));
        QVERIFY(sameValues(recorder.channel(channels.at(1)), second));
        // The end is the break point, to the millisecond (truncated, so at most 1 ms early).
        const qint64 endMs = qint64(std::llround(times.back() * 1000));
        // For two rows the break point is at 201 ms, and an end at 200 ms passes too.
        QVERIFY(std::abs(fixtureStart().msecsTo(recorder.end) - endMs) <= 1);
        QCOMPARE(recorder.duration, fixtureStart().msecsTo(recorder.end) / 1000.0);
        QCOMPARE(entriesOfType(mark, LogEntry::leWarning).size(), size_t(0));

        // Picks out the mass shift row of the table; there the pairs hold the mass before the
        // shift first and the mass after it second.
        if (channels.contains(QStringLiteral("Ti66"))) {
            const QHash<QString, QPair<QString, QString>> masses = {
                {QStringLiteral("Ti48"), {QStringLiteral("48"), QStringLiteral("64")}},
                {QStringLiteral("Ti48_48"), {QStringLiteral("48"), QStringLiteral("48")}},
                {QStringLiteral("Ti66"), {QStringLiteral("48"), QStringLiteral("66")}}};
            QCOMPARE(recorder.masses, masses);
            QVERIFY(sameValues(recorder.channel(QStringLiteral("Ti66")), {3, 6, NaN}));
            const auto debug = entriesOfType(mark, LogEntry::leDebug);
            QVERIFY(std::any_of(debug.begin(), debug.end(), [](const QSharedPointer<LogEntry> &e) {
                return e->message() == QLatin1String("Mass shifting detected") && e->origin() == s_importOrigin;
            }));
        } else {
            QVERIFY(recorder.masses.isEmpty());
        }
    }

    // A damaged row is read with 0 for what is not a number (rows after it are kept); a short row,
    // and the last line of a file that ends inside it, are left out, never filled with zeros; the
    // reading ends at an empty first field; one warning says so and the import ends with the
    // warning form of its finish message.
    void damagedRowsAreKeptWithOneWarning_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<std::vector<double>>("times");
        QTest::addColumn<std::vector<double>>("first");
        QTest::addColumn<QString>("warning");

        // The file name stays "%1" for the test to fill in.
        const auto fields = [](int count, int line) {
            // The numbers are joined in rather than passed to arg, which would use up %1 and leave
            // no place for the file name.
            return QString::number(count) +
                   QStringLiteral(" fields of %1 were not numbers and were read as 0 (first at line ") +
                   QString::number(line) + QStringLiteral(").");
        };
        QTest::newRow("letter in a time mid-file")
            << QByteArray("0.100,10,20\n0.1O0,11,21\n0.300,12,22\n") << std::vector<double>{0.1, 0, 0.3, 0.301}
            << std::vector<double>{10, 11, 12, NaN} << fields(1, 6);
        QTest::newRow("inf as a time") << QByteArray("0.100,10,20\ninf,11,21\n0.300,12,22\n")
                                       << std::vector<double>{0.1, 0, 0.3, 0.301}
                                       << std::vector<double>{10, 11, 12, NaN} << fields(1, 6);
        QTest::newRow("NaN and an empty value")
            << QByteArray("0.100,NaN,20\n0.200,11,\n0.300,12,22\n") << std::vector<double>{0.1, 0.2, 0.3, 0.301}
            << std::vector<double>{0, 11, 12, NaN} << fields(2, 5);
        // Far beyond the largest double, about 1.8e308, so the field is read as 0 instead of
        // infinity and the row is kept.
        QTest::newRow("a million digits")
            << QByteArray("0.100,10,20\n0.200," + QByteArray(1000000, '9') + ",21\n0.300,12,22\n")
            << std::vector<double>{0.1, 0.2, 0.3, 0.301} << std::vector<double>{10, 0, 12, NaN} << fields(1, 6);
        QTest::newRow("row cut short")
            << QByteArray("0.100,10,20\n0.200,11\n0.300,12,22\n") << std::vector<double>{0.1, 0.3, 0.301}
            << std::vector<double>{10, 12, NaN}
            << QStringLiteral("1 rows of %1 had fewer fields than the header and were left out (lines 6).");
        const QString cut =
            QStringLiteral("The last row of %1 (line 7) was left out: the file ends inside it, so it is cut short.");
        QTest::newRow("file cut inside the last row")
            << QByteArray("0.100,10,20\n0.200,11,21\n0.3") << std::vector<double>{0.1, 0.2, 0.201}
            << std::vector<double>{10, 11, NaN} << cut;
        // All three fields are there, but without a line end the 2 may be the beginning of 22. The
        // missing line end alone shows that the row is incomplete.
        QTest::newRow("file cut inside a number")
            << QByteArray("0.100,10,20\n0.200,11,21\n0.300,12,2") << std::vector<double>{0.1, 0.2, 0.201}
            << std::vector<double>{10, 11, NaN} << cut;
        QTest::newRow("empty first field with rows after it")
            << QByteArray("0.100,10,20\n,11,21\n0.300,12,22\n0.400,13,23\n") << std::vector<double>{0.1, 0.101}
            << std::vector<double>{10, NaN} << QStringLiteral("2 data lines after line 6 of %1 were not read.");
    }

    void damagedRowsAreKeptWithOneWarning()
    {
        QFETCH(QByteArray, rows);
        QFETCH(std::vector<double>, times);
        QFETCH(std::vector<double>, first);
        QFETCH(QString, warning);
        QTemporaryDir dir;
        AgilentImporter importer;
        importer.setFileName(writeFile(dir.filePath(QStringLiteral("run.csv")), exportBytes(rows)));
        ImportRecorder recorder(&importer);
        const unsigned long mark = MiLog().messageCount();
        importer.importData(false);

        const QStringList events = warnedEvents();
        // Only the message, progress 100 and finished at the end are compared; the earlier events
        // are not part of this test.
        QCOMPARE(recorder.events.mid(recorder.events.size() - 3), events.mid(events.size() - 3));
        QVERIFY(sameTimes(recorder.times(), fixtureStart(), times));
        QVERIFY(sameValues(recorder.channel(QStringLiteral("Li7")), first));
        const auto warnings = entriesOfType(mark, LogEntry::leWarning);
        QCOMPARE(warnings.size(), size_t(1));
        // The table keeps %1 for the path, since the temporary folder is known only now. The size
        // check above returns from the test on an empty list, so front has an element.
        QCOMPARE(warnings.front()->message(), warning.arg(importer.fileName()));
        QCOMPARE(warnings.front()->origin(), s_importOrigin);
    }

    void extraValuesAreDroppedWithOneWarning()
    {
        QTemporaryDir dir;
        AgilentImporter importer;
        importer.setFileName(writeFile(dir.filePath(QStringLiteral("run.csv")),
                                       exportBytes("0.100,10,20,99\n0.200,11,21,98,97\n0.300,12,22\n")));
        ImportRecorder recorder(&importer);
        const unsigned long mark = MiLog().messageCount();
        importer.importData(false);
        QCOMPARE(recorder.events, warnedEvents());
        QVERIFY(sameValues(recorder.channel(QStringLiteral("Li7")), {10, 11, 12, NaN}));
        QVERIFY(sameValues(recorder.channel(QStringLiteral("Na23")), {20, 21, 22, NaN}));
        const auto warnings = entriesOfType(mark, LogEntry::leWarning);
        QCOMPARE(warnings.size(), size_t(1));
        QCOMPARE(warnings.front()->message(),
                 QStringLiteral("File \"%1\": 2 rows hold more values than there are channels; the extra values were "
                                "ignored.")
                     .arg(importer.fileName()));
        QCOMPARE(warnings.front()->origin(), s_importOrigin);
    }

    // Each failing case gives the text of the warning in the log and the different text of the
    // closing message. An option that is not empty is stored as the time line setting.
    void failuresEndTheImportBeforeTheAnnouncement_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("endMessage");

        QTest::newRow("one line")
            << QByteArray("C:\\DATA\\run.b\\001SMPL.d") << QString()
            << "Could not load the file \"%1\" due to a problem reading the file (length < 2 lines)."
            << "File load error. See messages for details.";
        QTest::newRow("empty file")
            << QByteArray("") << QString()
            << "Could not load the file \"%1\" due to a problem reading the file (length < 2 lines)."
            << "File load error. See messages for details.";
        // The line of commas and the print line do not count as data, so this file is as empty as
        // one ending with its header.
        QTest::newRow("header without rows")
            << exportBytes(",,\n,,\n          Printed: 14/03/2021 10:00:00 AM\n") << QString()
            << "Could not load the file \"%1\" because it holds no data rows."
            << "File load error. See messages for details.";
        QTest::newRow("header only, no final line break")
            << exportBytes("").chopped(1) << QString()
            << "Could not load the file \"%1\" because it holds no data rows."
            << "File load error. See messages for details.";
        // The temporary folder holds nothing but run.csv, so asking for the XML time has no
        // source. There is no falling back to the Acquired line.
        QTest::newRow("XML time without XML")
            << exportBytes("0.1,1,2\n") << "Use 'XML' Time"
            << "Could not load the file \"%1\" because XML time was requested but no XML data could be loaded."
            << "Timestamp error.";
        // The channel line is recognised by its time column; with another word there, no header is
        // found although the channel names are unchanged.
        QTest::newRow("no channel header") << exportBytes("0.1,1,2\n").replace("Time [Sec],", "Seconds,") << QString()
                                           << "Could not load the file \"%1\" due to missing (?) channel header"
                                           << "Channel header error. See messages for details.";
    }

    void failuresEndTheImportBeforeTheAnnouncement()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, option);
        QFETCH(QString, warning);
        QFETCH(QString, endMessage);
        if (!option.isEmpty())
            QSettings().setValue(QStringLiteral("agilentTimeLineOption"), option);
        QTemporaryDir dir;
        AgilentImporter importer;
        importer.setFileName(writeFile(dir.filePath(QStringLiteral("run.csv")), bytes));
        ImportRecorder recorder(&importer);
        const unsigned long mark = MiLog().messageCount();
        importer.importData(false);
        // None of sampleNames, channelNames or the later data signals may come, yet progress 100
        // and finished do, so a listener waiting for the end is released in these failures as
        // well.
        QCOMPARE(recorder.events,
                 (QStringList{"task:Agilent Importer", "progress:10", "message:Reading file headers...",
                              "message:" + endMessage, "progress:100", "finished"}));
        const auto warnings = entriesOfType(mark, LogEntry::leWarning);
        QCOMPARE(warnings.size(), size_t(1));
        QCOMPARE(warnings.front()->message(), warning.arg(importer.fileName()));
        QCOMPARE(warnings.front()->origin(), s_importOrigin);
    }

    void missingFileEndsWithTheDeviceError()
    {
        QTemporaryDir dir;
        AgilentImporter importer;
        importer.setFileName(dir.filePath(QStringLiteral("missing.csv")));
        ImportRecorder recorder(&importer);
        const unsigned long mark = MiLog().messageCount();
        importer.importData(false);
        // The file is not opened, so neither progress 10 nor the header message comes; the
        // progress 100 here stands before the message instead of after it.
        QCOMPARE(recorder.events, (QStringList{"task:Agilent Importer", "progress:100",
                                               "message:Couldn't load data. Check messages.", "finished"}));
        const auto warnings = entriesOfType(mark, LogEntry::leWarning);
        QCOMPARE(warnings.size(), size_t(1));
        // The wording of the reason is left open: the start of the warning is compared, and the
        // next check asks for some text after it.
        QVERIFY(warnings.front()->message().startsWith(
            QStringLiteral("Could not load the file %1 for the following reason: ").arg(importer.fileName())));
        QVERIFY(
            warnings.front()->message().size() >
            QStringLiteral("Could not load the file %1 for the following reason: ").arg(importer.fileName()).size());
        // This warning carries no origin, unlike the others checked in this file.
        QVERIFY(warnings.front()->origin().isEmpty());
    }

    void chineseExportImports()
    {
        QTemporaryDir dir;
        // The labels are Chinese and encoded as GB18030; the date, the element names and the
        // numbers are as in the English export, so the same start and values are expected.
        const QByteArray bytes = gb18030(QStringLiteral("C:\\数据\\run.b\\001SMPL.d\n强度 vs 时间,CPS\n"
                                                        "采集日期      : 14/03/2021 09:05:07 使用批处理 run.b\n"
                                                        "时间 [s],Li7,Na23\n0.100,10,20\n0.200,11,21\n"));
        AgilentImporter importer;
        importer.setFileName(writeFile(dir.filePath(QStringLiteral("chinese.csv")), bytes));
        QVERIFY(importer.correctFormat());
        ImportRecorder recorder(&importer);
        importer.importData(false);
        QCOMPARE(recorder.events, ImportRecorder::successEvents());
        QCOMPARE(recorder.start, fixtureStart());
        QCOMPARE(recorder.channels, (QStringList{QStringLiteral("Li7"), QStringLiteral("Na23")}));
        QVERIFY(sameValues(recorder.channel(QStringLiteral("Na23")), {20, 21, NaN}));
        // The path is not of the drive-letter form in UTF-8: no sample name.
        QCOMPARE(recorder.samples, QStringList{QString()});
    }

    void timeStampFromTheLines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QDateTime>("expected");
        // For failures: the warning (%1 the file), the importError text and the message text.
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("endMessage");

        // Also the base of the print line cases, which append to it; having both lines shows which
        // of the two is used.
        const QByteArray body = "C:\\DATA\\run.b\\001SMPL.d\nIntensity Vs Time,CPS\n"
                                "Acquired      : 14/03/2021 09:05:07 using Batch run.b\nTime [Sec],Li7\n0.1,1\n";
        const QString stampError = QStringLiteral("Time stamp error. See messages for details.");
        const QString problem = QStringLiteral("A problem occurred. Check messages.");
        const QString missing = QStringLiteral("Could not load the file \"%1\" due to a missing time stamp (?).");
        // Three places: the file, the time stamp and the format. Passing the text %1 as first
        // argument puts the placeholder back, so the test can fill in the path later.
        const QString impossible = QStringLiteral("Could not load the file \"%1\" due to an impossible or invalid time "
                                                  "stamp \"%2\" using the date/time format %3. Please check the data "
                                                  "import options in preferences.");
        const QString def = QStringLiteral("dd MM yyyy hh mm ss");
        const QString printed = QStringLiteral("Use 'Printed' Time");

        QTest::newRow("acquired") << body << QString() << QString() << fixtureStart() << QString() << QString()
                                  << QString();
        QTest::newRow("printed, last line")
            << body + "0.2,2\n          Printed: 14/03/2021 10:00:00 AM" << printed << QString()
            << QDateTime(QDate(2021, 3, 14), QTime(10, 0)) << QString() << QString() << QString();
        // PM turns 01:30 into 13:30. The trailing commas and the carriage return left by splitting
        // at line feeds must not spoil the time.
        QTest::newRow("printed, afternoon, CR LF")
            << QByteArray(body + "Printed: 14/03/2021 01:30:00 PM,,,\n").replace("\n", "\r\n") << printed << QString()
            << QDateTime(QDate(2021, 3, 14), QTime(13, 30)) << QString() << QString() << QString();
        // An option that matches none of the known texts falls to the acquisition line rather than
        // failing.
        QTest::newRow("hand-edited option uses the acquisition line")
            << body << "Use the Time" << QString() << fixtureStart() << QString() << QString() << QString();
        // Dashes and colons become spaces before parsing, so the stamp reads 2021 03 14 09 05 07
        // and the format is written with spaces.
        QTest::newRow("dashes and a year first")
            << QByteArray("Acquired      : 2021-03-14 09:05:07 using x\n") << QString() << "yyyy MM dd hh mm ss"
            << fixtureStart() << QString() << QString() << QString();
        QTest::newRow("Chinese, second search")
            << gb18030(QStringLiteral("x\n采集日期      : 14/03/2021 09:05:07 使用批处理 run.b\n")) << QString()
            << QString() << fixtureStart() << QString() << QString() << QString();
        QTest::newRow("Chinese print line")
            << gb18030(QStringLiteral("x\n打印日期:14/03/2021 10:00:00 AM\n")) << printed << QString()
            << QDateTime(QDate(2021, 3, 14), QTime(10, 0)) << QString() << QString() << QString();
        QTest::newRow("acquired option, print line only")
            << QByteArray("x\nPrinted: 14/03/2021 10:00:00 AM\n") << QString() << QString() << QDateTime() << missing
            << stampError << stampError;
        // The label's bytes in UTF-8 differ from those in GB18030, so the search does not find it
        // and the stamp counts as missing.
        QTest::newRow("Chinese label in UTF-8")
            << QStringLiteral("x\n采集日期      : 14/03/2021 09:05:07 使用批处理 run.b\n").toUtf8() << QString()
            << QString() << QDateTime() << missing << stampError << stampError;
        // The marker =warning says that importError carries the same text as the log; otherwise
        // the error column holds its own text.
        QTest::newRow("unrecognised")
            << QByteArray("Acquired      : yesterday using x\n") << "Use 'Acquired' Time" << QString() << QDateTime()
            << "Could not load the file \"%1\" due to an unrecognised time stamp \"yesterday\" using the time stamp "
               "option \"Use 'Acquired' Time\"."
            << "=warning" << stampError;
        // Five numbers cannot fill a format of six, so the date is invalid; the quoted stamp
        // already has its separators replaced by spaces.
        QTest::newRow("no seconds") << QByteArray("Acquired      : 14/03/2021 09:05 using x\n") << QString()
                                    << QString() << QDateTime()
                                    << impossible.arg(QStringLiteral("%1"), QStringLiteral("14 03 2021 09 05"), def)
                                    << "=warning" << problem;
        QTest::newRow("before December 1970")
            << QByteArray("Acquired      : 01/01/1970 10:00:00 using x\n") << QString() << QString() << QDateTime()
            << impossible.arg(QStringLiteral("%1"), QStringLiteral("01 01 1970 10 00 00"), def) << "=warning"
            << problem;
    }

    void timeStampFromTheLines()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, option);
        QFETCH(QString, format);
        QFETCH(QDateTime, expected);
        QFETCH(QString, warning);
        QFETCH(QString, error);
        QFETCH(QString, endMessage);
        if (!option.isEmpty())
            QSettings().setValue(QStringLiteral("agilentTimeLineOption"), option);
        if (!format.isEmpty())
            QSettings().setValue(QStringLiteral("agilentDateFormat"), format);
        AgilentImporter importer;
        // No such file is needed: the lines are handed over directly and the name is there for the
        // messages.
        importer.setFileName(QStringLiteral("/data/run.csv"));
        ImportRecorder recorder(&importer);
        const unsigned long mark = MiLog().messageCount();
        const QDateTime start = importer.getDateTimeFromCSV(text.split('\n'));

        if (expected.isValid()) {
            QCOMPARE(start, expected);
            QVERIFY(recorder.events.isEmpty());
            QCOMPARE(entriesOfType(mark, LogEntry::leWarning).size(), size_t(0));
            return;
        }
        const QString logText = warning.arg(importer.fileName());
        QVERIFY(!start.isValid());
        // The function ends the import itself, so the closing events come from it, after
        // importError.
        QCOMPARE(recorder.events, (QStringList{QStringLiteral("importError"), "message:" + endMessage,
                                               QStringLiteral("progress:100"), QStringLiteral("finished")}));
        QCOMPARE(recorder.errors, QStringList{error == QLatin1String("=warning") ? logText : error});
        const auto entries = entriesSince(mark);
        QVERIFY(!entries.empty());
        QCOMPARE(entries.back()->type(), LogEntry::leWarning);
        QCOMPARE(entries.back()->message(), logText);
        QCOMPARE(entries.back()->origin(), s_timeStampOrigin);
        QCOMPARE(entriesOfType(mark, LogEntry::leWarning).size(), size_t(1));
    }

    // The read column says whether the metadata is expected to be accepted as a whole. One
    // unsuitable part, such as the label field or the time, refuses all of it.
    void metadataBesideTheExport_data()
    {
        QTest::addColumn<QString>("line0");
        QTest::addColumn<QString>("dataFile");
        QTest::addColumn<QString>("acqTime");
        QTest::addColumn<bool>("withAcqTime");
        QTest::addColumn<QString>("labelField");
        QTest::addColumn<bool>("inSubfolder");
        QTest::addColumn<bool>("emptyMethod");
        QTest::addColumn<bool>("read");

        const QString line0 = QStringLiteral("C:\\DATA\\run.b\\001SMPL.d");
        const QString dataFile = QStringLiteral("D:\\Acq\\DATA\\run.b\\001SMPL.d");
        const QString acq = QStringLiteral("2021-03-14T09:05:07Z");
        const QString name = QStringLiteral("Use Sample Name Field");
        QTest::newRow("complete") << line0 << dataFile << acq << true << name << true << false << true;
        QTest::newRow("comment as label")
            << line0 << dataFile << acq << true << "Use Comment Field" << true << false << true;
        QTest::newRow("no AcqData folder") << line0 << dataFile << acq << true << name << false << false << true;
        // The trailing commas, blanks and carriage return have to be removed before the names are
        // compared.
        QTest::newRow("padded first line") << line0 + QStringLiteral(",,,,,,,,,,,,,,,,,,,,,,,,,, \r") << dataFile << acq
                                           << true << name << true << false << true;
        QTest::newRow("other data folder")
            << line0 << "D:\\DATA\\run.b\\002SMPL.d" << acq << true << name << true << false << false;
        QTest::newRow("case differs") << line0 << "D:\\DATA\\run.b\\001smpl.d" << acq << true << name << true << false
                                      << false;
        // Both names agree here, yet the metadata is refused: the capital .D is enough.
        QTest::newRow("upper-case .D") << "C:\\DATA\\run.b\\001SMPL.D"
                                       << "D:\\DATA\\run.b\\001SMPL.D" << acq << true << name << true << false << false;
        QTest::newRow("unknown label field")
            << line0 << dataFile << acq << true << "Use Other Field" << true << false << false;
        QTest::newRow("fractional AcqTime")
            << line0 << dataFile << "2021-03-14T09:05:07.5Z" << true << name << true << false << false;
        QTest::newRow("AcqTime with offset")
            << line0 << dataFile << "2021-03-14T09:05:07+01:00" << true << name << true << false << false;
        QTest::newRow("method without elements") << line0 << dataFile << acq << true << name << true << true << false;
        QTest::newRow("no AcqTime") << line0 << dataFile << acq << false << name << true << false << false;
    }

    void metadataBesideTheExport()
    {
        QFETCH(QString, line0);
        QFETCH(QString, dataFile);
        QFETCH(QString, acqTime);
        QFETCH(bool, withAcqTime);
        QFETCH(QString, labelField);
        QFETCH(bool, inSubfolder);
        QFETCH(bool, emptyMethod);
        QFETCH(bool, read);
        QSettings().setValue(QStringLiteral("agilentXMLLabelField"), labelField);
        QSettings().setValue(QStringLiteral("importMachineName"), QStringLiteral("LabX"));

        QTemporaryDir dir;
        MetadataFiles files;
        files.dataFile = dataFile;
        files.acqTime = acqTime;
        files.withAcqTime = withAcqTime;
        files.inSubfolder = inSubfolder;
        files.emptyMethod = emptyMethod;
        // Rows of three values under a header of two names tell the two sources apart: the method
        // file names three channels, which fit, while the header leaves one value over.
        QByteArray csv = exportBytes("0.100,10,20,30\n0.200,11,21,31\n");
        csv.replace("C:\\DATA\\run.b\\001SMPL.d", line0.toUtf8());
        const QString path = writeRun(dir, files, csv);

        AgilentImporterProbe probe;
        probe.setFileName(path);
        const unsigned long mark = MiLog().messageCount();
        QCOMPARE(probe.getXMLMetadata(), read);
        const auto debug = entriesOfType(mark, LogEntry::leDebug);
        QCOMPARE(debug.size(), size_t(1));
        const QString sampleFile =
            dir.filePath(inSubfolder ? QStringLiteral("AcqData/sample_info.xml") : QStringLiteral("sample_info.xml"));
        QCOMPARE(debug.front()->message(), QStringLiteral("Loading Agilent xml files\r%1\r%2")
                                               .arg(dir.filePath(QStringLiteral("AcqMethod.xml")), sampleFile));
        QVERIFY(debug.front()->origin().endsWith(QLatin1String(" AgilentImporter::getXMLMetadata")));

        AgilentImporter importer;
        importer.setFileName(path);
        ImportRecorder recorder(&importer);
        importer.importData(false);
        // Without the metadata the header names two channels for the rows' three values: the third
        // is dropped, with a warning.
        QCOMPARE(recorder.events, read ? ImportRecorder::successEvents() : warnedEvents());
        // The start comes from the Acquired line in either case, as no time line option is set.
        QCOMPARE(recorder.start, fixtureStart());
        if (!read) {
            // The header of the export holds instead.
            QCOMPARE(recorder.channels, (QStringList{QStringLiteral("Li7"), QStringLiteral("Na23")}));
            QCOMPARE(recorder.samples, QStringList{QFileInfo(line0).fileName().section(QLatin1Char('\\'), -1)});
            QCOMPARE(importer.machineName(), QStringLiteral("LabX"));
            return;
        }
        const QStringList order = {QStringLiteral("Li7"), QStringLiteral("Ti48"), QStringLiteral("Pb208")};
        QCOMPARE(probe.m_channelList, order);
        // Each dwell time follows its element through the sort: Pb stands first in the file with
        // 0.03 and ends last.
        QCOMPARE(probe.m_dwellTimes, (QList<float>{0.01f, 0.02f, 0.03f}));
        QCOMPARE(probe.m_massPairs, (QList<QPair<QString, QString>>{{QStringLiteral("48"), QStringLiteral("64")}}));
        const QString label =
            labelField == QLatin1String("Use Comment Field") ? QStringLiteral("rim") : QStringLiteral("Zircon A");
        QCOMPARE(probe.m_sampleLabel, label);
        QCOMPARE(probe.m_instrumentName, QStringLiteral("Agilent Lab Unit 2"));
        QCOMPARE(probe.m_acquisitionTime, QDateTime(QDate(2021, 3, 14), QTime(9, 5, 7), Qt::UTC).toLocalTime());

        QCOMPARE(recorder.channels, order);
        QCOMPARE(recorder.samples, QStringList{label});
        // Values go to the names by position: the third column belongs to Pb208, though the
        // export's header does not name it.
        QVERIFY(sameValues(recorder.channel(QStringLiteral("Pb208")), {30, 31, NaN}));
        QCOMPARE(importer.machineName(), QStringLiteral("Agilent Lab Unit 2"));
    }

    void metadataChoosesTheStart()
    {
        QTemporaryDir dir;
        MetadataFiles files;
        files.acqTime = QStringLiteral("2021-03-14T08:00:00Z");
        files.instrument = QString();
        const QString path =
            writeRun(dir, files, exportBytes("0.100,10,20,30\n          Printed: 14/03/2021 10:00:00 AM\n"));
        QSettings().setValue(QStringLiteral("importMachineName"), QStringLiteral("LabX"));

        const QList<QPair<QString, QDateTime>> cases = {
            {QStringLiteral("Use 'XML' Time"), QDateTime(QDate(2021, 3, 14), QTime(8, 0))},
            {QStringLiteral("Use 'Printed' Time"), QDateTime(QDate(2021, 3, 14), QTime(10, 0))},
            {QStringLiteral("Use 'Acquired' Time"), fixtureStart()}};
        for (const auto &c : cases) {
            QSettings().setValue(QStringLiteral("agilentTimeLineOption"), c.first);
            AgilentImporter importer;
            importer.setFileName(path);
            ImportRecorder recorder(&importer);
            importer.importData(false);
            QCOMPARE(recorder.start, c.second);
            // Three channels prove that the metadata was accepted in each case, even where the
            // start comes from the export.
            QCOMPARE(recorder.channels.size(), 3);
            // An empty instrument name leaves "Agilent", which the setting then replaces.
            QCOMPARE(importer.machineName(), QStringLiteral("LabX"));
        }
    }
};

MIRELO_TEST(TestAgilentImport)
#include "tst_agilentimport.moc"
