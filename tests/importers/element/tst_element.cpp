/*
 * Runs the plugin named in s_plugin on small text files built in memory and checks what it
 * reports, logs and stores. The builders at the top make the lines of a valid file, a test swaps
 * or adds lines, file() writes the bytes to a fresh folder, and kit::runImport returns the
 * importer, the recorded events and the log messages. Most tests pass false as the last argument
 * and look just at the events; those that pass true also fill the session's data store. That store
 * and QSettings are shared by the tests, so init() must empty both before each one. Expected line
 * numbers in the warnings count from 1, with four head lines before the first data line.
 */
#include "importerkit.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "testregistry.h"

#include <QTemporaryDir>
#include <QtTest>

// Lets std::vector<double> serve as a QtTest column type, which damagedRowsWarn_data() needs for
// its expected channel values.
Q_DECLARE_METATYPE(std::vector<double>)

namespace {

const QString s_plugin = QStringLiteral("ThermoElementImporter");
// Stands in the expected values for the closing sample of a channel. NaN never equals itself, so a
// comparison with it has to go through std::isnan.
const double NaN = std::nan("");

// Each value tells its row and column: line i holds the time step * (i + 1), then 10 + i, 20 + i
// and 30 + i. With the default step the first two lines are "0.5,10,20,30" and "1,11,21,31", so a
// shifted row or a swapped channel shows at once.
QList<QByteArray> dataLines(int count, double step = 0.5)
{
    QList<QByteArray> lines;
    for (int i = 0; i < count; ++i)
        lines << QByteArray::number(step * (i + 1)) + "," + QByteArray::number(10 + i) + "," +
                     QByteArray::number(20 + i) + "," + QByteArray::number(30 + i);
    return lines;
}

// The header is on index 3, which tests replace through withLine(). Its fields Li7 and 7Li both
// become the channel Li7, so the second is renamed to Li7_a and a plain fixture already gives one
// duplicate-name warning. The plain mass 123.4 becomes m123.4.
QList<QByteArray> headLines(const QByteArray &title = "Finnigan MAT ELEMENT Raw Data, export",
                            const QByteArray &date = "March 05, 2015 9:03:07")
{
    return {title, date, "Method: Li_trace.FIN", "Time,Li7,7Li,123.4"};
}

// Puts the line ending after every line, the last one included. damagedRowsWarn() relies on this
// when it chops one byte to make a file that ends inside its last row.
QByteArray join(const QList<QByteArray> &lines, const QByteArray &eol = "\n")
{
    QByteArray out;
    for (const QByteArray &line : lines)
        out += line + eol;
    return out;
}

QByteArray standard(int count = 4, const QByteArray &eol = "\n")
{
    return join(headLines() + dataLines(count), eol);
}

// Takes the list by value, so the caller's list stays as it was. The index is 0-based and must
// exist already, since operator[] does not grow a QList.
QList<QByteArray> withLine(QList<QByteArray> lines, int index, const QByteArray &line)
{
    lines[index] = line;
    return lines;
}

// The default date of headLines() as seconds since the epoch, read as local time. Sample times are
// expected as this value plus the first field of the row, so the date here and the one in
// headLines() must change together.
double start()
{
    return double(QDateTime(QDate(2015, 3, 5), QTime(9, 3, 7)).toMSecsSinceEpoch()) / 1000.0;
}

} // namespace

// Each test function pairs with a _data function of the same name where it runs over a table;
// QtTest then calls init() before every row of the table, not once for the whole table.
class TestElement : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Not reset by init(), because the temporary directory lives as long as the test object.
    // Starting again at 0 would reuse folders that still hold files of earlier tests, such as the
    // method files of the dwell time tests.
    int m_files = 0;

    // Each file in a folder of its own, so the ".FIN" count stays under the test's control.
    QString file(const QByteArray &bytes, const QString &name = QStringLiteral("run.FIN2"))
    {
        const QString folder = m_dir.filePath(QString::number(++m_files));
        QDir().mkpath(folder);
        return kit::writeFile(folder + QLatin1Char('/') + name, bytes);
    }

private Q_SLOTS:
    // Some tests leave a machine name or an import locale in the settings, and a stored file makes
    // a second import of the same path fail. Without this the result of a test would depend on
    // those run before it.
    void init()
    {
        QSettings().clear();
        Session().data()->reset();
    }

    // Every row must give the same three channels and keep the values 10 + i, 20 + i and 30 + i
    // where layouts() reads them: the first data line and the last but one.
    void layouts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("channels");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("machine");
        const QStringList plain = {"Li7", "Li7_a", "m123.4"};
        QTest::newRow("Element title") << standard() << plain << 4 << "Thermo Element";
        QTest::newRow("Neptune title") << join(withLine(headLines(), 0, "Thermo Fisher Raw Data") + dataLines(4))
                                       << plain << 4 << "Thermo Neptune";
        QTest::newRow("CR LF") << standard(4, "\r\n") << plain << 4 << "Thermo Element";
        QTest::newRow("(LR) suffix") << join(withLine(headLines(), 3, "Time,Li7(LR),7Li,123.4") + dataLines(4)) << plain
                                     << 4 << "Thermo Element";
        // A one-digit first value and a "0" value are data lines.
        QList<QByteArray> zeros = dataLines(4);
        // Only the second of the four data lines is all zeros, so the first line still gives 20
        // for Li7_a and the third still gives 32 for m123.4. The time also falls from 1 to 0.512
        // here, and the rows are expected in file order.
        zeros[1] = "1,0,0,0";
        zeros[2] = "0.512,12,22,32";
        QTest::newRow("one-digit and zero values") << join(headLines() + zeros) << plain << 4 << "Thermo Element";
        QTest::newRow("blank line, then text")
            << join(headLines() + dataLines(3) + QList<QByteArray>{"", "end"}) << plain << 3 << "Thermo Element";
        QList<QByteArray> above = headLines();
        above.insert(3, "12,34");
        above.insert(3, "56,-78");
        QTest::newRow("data-like lines above the header")
            << join(above + dataLines(4)) << plain << 4 << "Thermo Element";
    }

    // Imports the same file twice, first without and then with adding to the store, and expects
    // equal announcements. The order matters: the store count is compared after the first run, and
    // a file that is already stored is refused.
    void layouts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, channels);
        QFETCH(int, rows);
        QFETCH(QString, machine);
        const QString path = file(bytes);
        const int before = Session().data()->timeSeriesCount(TimeSeriesData::AllTimeSeriesTypes);
        auto probe = kit::runImport(s_plugin, path, false);
        QCOMPARE(Session().data()->timeSeriesCount(TimeSeriesData::AllTimeSeriesTypes), before);
        auto load = kit::runImport(s_plugin, path, true);
        QCOMPARE(probe->recorder->announcements(), load->recorder->announcements());
        QCOMPARE(probe->importer->machineName(), machine);

        const kit::Recorder &r = *probe->recorder;
        // The fixed event positions below hold because these files have three or four data lines.
        // A longer file puts progress events in between, as the forty-line case in
        // stampsAndProgress() shows.
        QCOMPARE(r.names().mid(0, 3), (QStringList{"task", "progress", "message"}));
        QCOMPARE(r.events.at(0).text, QStringLiteral("Thermo Importer"));
        QCOMPARE(r.events.at(3).text, path);
        QCOMPARE(r.channels.value(0), channels);
        // For four rows and three channels this is 4 * 3 * 8 = 96. The time column is not part of
        // the sum.
        QCOMPARE(r.events.at(5).text, QString::number(rows * channels.size() * 8));
        const arma::vec &t = *r.times.value(0);
        QCOMPARE(t.n_rows, arma::uword(rows));
        QCOMPARE(t(0), start() + 0.5);
        // The last row does not keep its own time or values. It becomes a closing sample 0.001 s
        // after the one before, with NaN in the channel: times 0.5, 1.0, 1.5, 2.0 end up as 0.5,
        // 1.0, 1.5, 1.501, each after the start.
        QCOMPARE(t(rows - 1), t(rows - 2) + 0.001);
        QCOMPARE(r.data.value(0).value("Li7_a")->at(0), 20.0);
        // Row rows - 2 is the last one with real values. For four rows that is index 2 with 30 + 2
        // = 32, for three rows index 1 with 31.
        QCOMPARE(r.data.value(0).value("m123.4")->at(rows - 2), 30.0 + rows - 2);
        QVERIFY(std::isnan(r.data.value(0).value("Li7")->at(rows - 1)));
        // The start is that of the first sample, not the date stamp of the file, so it lies half a
        // second after start(). The end is the time of the closing sample.
        QCOMPARE(r.starts.value(0).toMSecsSinceEpoch(), qint64((start() + 0.5) * 1000));
        QCOMPARE(r.ends.value(0).toMSecsSinceEpoch(), qint64(t(rows - 1) * 1000));
        QCOMPARE(load->mark.count(QStringLiteral("Found %1 lines in %2").arg(rows).arg(path)), 1);
        QCOMPARE(load->mark.count(QStringLiteral("mirelo found a duplicate channel name \"Li7\". Renaming the second "
                                                 "found to \"Li7_a\".")),
                 1);
        QCOMPARE(r.tail(3),
                 (QStringList{"progress:100", "message:Finished loading thermo element sample data", "finished"}));
        QVERIFY(probe->mark.any(QStringLiteral("void ThermoElementImporter::importData(bool) ended after ")));
    }

    // The format check looks at more than the title: a good title is still refused when the method
    // line names MSPeak01.FIN, and the title has to match in case. It needs no data lines, since
    // head lines alone pass, and so does a title with no line ending.
    void probe_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("Element") << standard() << true;
        QTest::newRow("peak scan method")
            << join(withLine(headLines(), 2, "Method: MSPeak01.FIN") + dataLines(2)) << false;
        QTest::newRow("lower-case title")
            << join(withLine(headLines(), 0, "finnigan mat element raw data") + dataLines(2)) << false;
        QTest::newRow("Neptune") << join(withLine(headLines(), 0, "Thermo Fisher Raw Data")) << true;
        QTest::newRow("title only") << QByteArray("Finnigan MAT ELEMENT Raw Data") << true;
    }

    void probe()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        const QString path = file(bytes);
        QCOMPARE(kit::importer(s_plugin, path)->correctFormat(), accepted);
        if (accepted)
            QVERIFY(kit::declaredProbePasses(s_plugin, path));
    }

    void stampsAndProgress()
    {
        // The fraction of the start does not reach the sample times.
        auto fraction = kit::runImport(
            s_plugin, file(join(withLine(headLines(), 1, "March 05, 2015 9:03:07.750") + dataLines(3))), false);
        QCOMPARE(fraction->recorder->times.value(0)->at(0), start() + 0.5);

        // Two hours into 2005 is accepted, while failures_data() has the last second of 2004
        // refused. Together the two cases hold the limit from both sides.
        auto early = kit::runImport(
            s_plugin, file(join(withLine(headLines(), 1, "January 01, 2005 02:00:00") + dataLines(3))), false);
        QCOMPARE(early->recorder->count("sampleNames"), 1);

        // Forty data lines: progress at every even line index; nineteen: none while reading.
        auto forty = kit::runImport(s_plugin, file(standard(40)), false);
        // The two extra events are the one near the start and the final 100. The other twenty come
        // from the forty data lines, one for every second line.
        QCOMPARE(forty->recorder->count("progress"), 2 + 20);
        // The index counts lines of the whole file from 0, so the first data line after four head
        // lines has index 4, while the divisor is the number of data lines. That gives 10 + 80 * 4
        // / 40 = 18 for the first progress event while reading.
        QCOMPARE(forty->recorder->events.at(3).text, QString::number(10.0 + 80.0 * 4 / 40, 'g', 17));
        auto nineteen = kit::runImport(s_plugin, file(standard(19)), false);
        QCOMPARE(nineteen->recorder->count("progress"), 2);

        // Two data lines keep one real sample.
        auto two = kit::runImport(s_plugin, file(standard(2)), false);
        QCOMPARE(two->recorder->times.value(0)->n_rows, arma::uword(2));
        QCOMPARE(two->recorder->data.value(0).value("Li7")->at(0), 10.0);

        // The setting wins over the name taken from the title, which would be "Thermo Neptune" for
        // this file.
        QSettings().setValue(QStringLiteral("importMachineName"), QStringLiteral("LabX"));
        auto named = kit::runImport(
            s_plugin, file(join(withLine(headLines(), 0, "Thermo Fisher Raw Data") + dataLines(3))), false);
        QCOMPARE(named->importer->machineName(), QStringLiteral("LabX"));
    }

    // Each rename takes the first free suffix, under every rule.
    void duplicateNames()
    {
        // Li7(LR), Li7(MR) and Li7(HR) all lose their suffix and become Li7. The values 1 to 5 in
        // each row number the columns, so the checks below can tell that a renamed channel still
        // has the data of its own column.
        auto r = kit::runImport(s_plugin,
                                file(join(withLine(headLines(), 3, "Time,Li7(LR),Li7(MR),Li7(HR),123.4,123.4") +
                                          QList<QByteArray>{"0.5,1,2,3,4,5", "1.0,1,2,3,4,5", "1.5,1,2,3,4,5"})),
                                false);
        QCOMPARE(r->recorder->channels.value(0), (QStringList{"Li7", "Li7_a", "Li7_b", "m123.4", "m123.4_a"}));
        QCOMPARE(r->recorder->data.value(0).value("Li7_b")->at(0), 3.0);
        QCOMPARE(r->recorder->data.value(0).value("m123.4_a")->at(1), 5.0);
        QCOMPARE(r->mark.count(QStringLiteral(
                     "mirelo found a duplicate channel name \"Li7\". Renaming the second found to \"Li7_a\".")),
                 1);
        // The third channel of a name gets another wording than the second, "Renaming it" instead
        // of "Renaming the second found".
        QCOMPARE(
            r->mark.count(QStringLiteral("mirelo found a duplicate channel name \"Li7\". Renaming it to \"Li7_b\".")),
            1);
        QCOMPARE(r->mark.count(QStringLiteral(
                     "mirelo found a duplicate channel name \"m123.4\". Renaming the second found to \"m123.4_a\".")),
                 1);
    }

    // Many duplicates give one warning for all, not one each.
    void manyDuplicatesOneWarning()
    {
        // Eight columns named 1 become m1 and seven renamed copies. The joint warning spells out
        // the first five and counts the rest, 7 - 5 = 2, whereas the three renames in
        // duplicateNames() are each logged on their own.
        const QByteArray header = "Time" + QByteArray(",1").repeated(8);
        const QByteArray row = QByteArray(",5").repeated(8);
        auto r = kit::runImport(
            s_plugin, file(join(withLine(headLines(), 3, header) + QList<QByteArray>{"0.5" + row, "1.0" + row})),
            false);
        QCOMPARE(r->recorder->channels.value(0).size(), 8);
        QCOMPARE(r->mark.warnings(), QStringList{QStringLiteral(
                                         "7 channels had duplicate names; renamed \"m1\" to \"m1_a\", \"m1\" to "
                                         "\"m1_b\", \"m1\" to \"m1_c\", \"m1\" to \"m1_d\", \"m1\" to \"m1_e\" and 2 "
                                         "more.")});
    }

    // A row with more fields than the header (an inserted field, a decimal comma) is left out with
    // a warning naming its line; its values never shift into the next channels. A file with no
    // row that fits is refused.
    void extraFieldRowIsLeftOut()
    {
        const QList<QByteArray> rows{"0.5,10,20,30", "1.0,1,1,21,31", "1.5,12,22,32", "2.0,13,23,33", "2.5,14,24,34,"};
        const QString path = file(join(headLines() + rows));
        auto r = kit::runImport(s_plugin, path, false);
        const arma::vec li = *r->recorder->data.value(0).value("Li7");
        const arma::vec mass = *r->recorder->data.value(0).value("m123.4");
        // Four of five rows are kept, and the fourth is the closing sample. That is why only the
        // first three values are compared here and below.
        QCOMPARE(li.n_elem, arma::uword(4));
        QVERIFY(arma::approx_equal(li.head(3), arma::vec{10, 12, 13}, "absdiff", 0.0));
        QVERIFY(arma::approx_equal(mass.head(3), arma::vec{30, 32, 33}, "absdiff", 0.0));
        QVERIFY(arma::approx_equal(r->recorder->times.value(0)->head(3), arma::vec{0.5, 1.5, 2.0} + start(), "absdiff",
                                   1e-6));
        QCOMPARE(
            r->mark.warnings().filter(path),
            QStringList{
                QStringLiteral("1 rows of %1 had more fields than the header and were left out (lines 6).").arg(path)});
        QCOMPARE(r->recorder->tail(2).value(0),
                 QStringLiteral("message:Finished loading thermo element sample data with warnings. Check messages."));

        // Both rows have five fields, so nothing is left to load and the message counts 0 rows
        // with fewer fields and 2 with more.
        const QString none = file(join(headLines() + QList<QByteArray>{"0.5,1,0,20,30", "1.0,1,1,21,31"}));
        auto refused = kit::runImport(s_plugin, none, false);
        QVERIFY(refused->recorder->announcements().isEmpty());
        QVERIFY(refused->mark.any(QStringLiteral("Could not load the file \"%1\" because too few of its 2 data rows "
                                                 "fit the header: 0 had fewer fields, 2 more.")
                                      .arg(none)));
    }

    // The errors of the format, each with its text, "finished" and nothing announced.
    void failures_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("tail");
        // The two tails tell how far the import got. In the first, no message follows "Reading
        // file headers..."; in the second, a message about a problem comes after it. A file that
        // cannot be opened does not even reach the header message.
        const QStringList stopped = {"message:Reading file headers...", "progress:100", "finished"};
        const QStringList problem = {"message:A problem occurred. Check messages.", "progress:100", "finished"};
        const QString noData = QStringLiteral(
            "Could not load the file \"%1\" because mirelo could not find any lines of data within the file.");
        QTest::newRow("no data lines") << join(headLines()) << noData << QString() << stopped;
        QTest::newRow("one data line") << join(headLines() + dataLines(1))
                                       << QStringLiteral(
                                              "Could not load the file \"%1\" because mirelo could only find "
                                              "a single line of data within the file.")
                                       << QString() << stopped;
        QTest::newRow("invalid date") << join(withLine(headLines(), 1, "Narch 05, 2015 9:03:07") + dataLines(3))
                                      << QStringLiteral("Could not load the file \"%1\" due to an invalid date stamp "
                                                        "\"Narch 05, 2015 9:03:07\". It should be in the format "
                                                        "\"Month dd, yyyy hh:mm:ss\".")
                                      << QString() << stopped;
        const QString pre2005 = QStringLiteral("Could not load the file \"%1\" due to the calculated start date being "
                                               "pre-2005 (%2). Please check the data import locale in preferences or "
                                               "contact mirelo support.");
        // Both texts go into one arg() call, which fills %1 and %2 in a single pass. The "%1" put
        // in for the path is therefore not replaced again and is still there for failures() to
        // fill.
        QTest::newRow("pre-2005") << join(withLine(headLines(), 1, "December 31, 2004 23:59:59") + dataLines(3))
                                  << pre2005.arg("%1", "2004-12-31 23:59:59") << QString() << problem;
        // With a German import locale the English month name gives the pre-2005 error and the
        // "problem" tail, not the invalid date error that a misspelt month gives under the default
        // locale.
        QTest::newRow("month names of another language")
            << standard(3) << pre2005.arg("%1", "") << QStringLiteral("German") << problem;
        QTest::newRow("no header") << join(withLine(headLines(), 3, "Zeit,Li7") + dataLines(3))
                                   << QStringLiteral("Could not find the data headers in file \"%1\" in the first 100 "
                                                     "lines of data.")
                                   << QString() << stopped;
        QTest::newRow("header on line 1")
            << join(withLine(headLines(), 0, "Finnigan MAT ELEMENT Raw Data,Time,x") + dataLines(3))
            << QStringLiteral("Could not find the data headers in file \"%1\" in the first "
                              "100 lines of data.")
            << QString() << stopped;
        const QString badField = QStringLiteral(
            "Could not parse the channel headers in file \"%1\", in particular the channel header \"%2\".");
        // A field made up of the suffix alone, or an empty one after a trailing comma, leaves no
        // channel name. The import is refused, and the message quotes the field as it stands in
        // the file.
        QTest::newRow("(LR) field") << join(withLine(headLines(), 3, "Time,Li7,(LR)") + dataLines(3))
                                    << badField.arg("%1", "(LR)") << QString() << stopped;
        QTest::newRow("trailing comma") << join(withLine(headLines(), 3, "Time,Li7,") + dataLines(3))
                                        << badField.arg("%1", "") << QString() << stopped;
        QTest::newRow("garbage after the header")
            << join(headLines()) + QByteArray("\x01\xfe,zz\x7f\n\x02,\x03\n\xff\xfe\xfd,z9\n", 18) << noData
            << QString() << stopped;
        // Keeps just the title and the date, so the header is missing as well as the data. The
        // expected message is the one about data, which means that this check comes before the
        // search for the header.
        QTest::newRow("cut after line 2")
            << standard().left(standard().indexOf("Method")) << noData << QString() << stopped;
        QTest::newRow("missing file") << QByteArray()
                                      << QStringLiteral("Could not load the file %1 for the following reason: ")
                                      << QString() << QStringList{"task:Thermo Importer", "progress:100", "finished"};
    }

    void failures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, logged);
        QFETCH(QString, locale);
        QFETCH(QStringList, tail);
        if (!locale.isEmpty())
            QSettings().setValue(QStringLiteral("ImportLocale"), locale);
        // Empty bytes mark the missing-file row: no file is written, and the path points to a name
        // that does not exist in the temporary directory.
        const QString path = bytes.isEmpty() ? m_dir.filePath("missing.FIN2") : file(bytes);
        // A refused file must behave the same in both modes. Running the same path twice is fine
        // here because the first run does not add anything to the store.
        for (const bool add : {false, true}) {
            auto r = kit::runImport(s_plugin, path, add);
            QVERIFY2(r->mark.any(logged.arg(path)), qPrintable(r->mark.messages().join('\n')));
            QVERIFY(r->recorder->announcements().isEmpty());
            QCOMPARE(r->recorder->tail(tail.size()), tail);
            QVERIFY(!r->mark.any(QStringLiteral("Loaded ")));
        }
    }

    void manyDataLikeLinesAboveTheHeader()
    {
        QList<QByteArray> lines = headLines();
        const QByteArray header = lines.takeLast();
        QByteArray bytes = join(lines);
        bytes += QByteArray("1,2\n").repeated(100000);
        bytes += header + "\n" + join(dataLines(3));
        // The header stands after line 100: the header error, never a read of the lines above.
        auto r = kit::runImport(s_plugin, file(bytes), false);
        QVERIFY(r->mark.any(QStringLiteral("Could not find the data headers in file")));
        QVERIFY(r->recorder->announcements().isEmpty());
    }

    // Damaged rows: what is not a number reads as 0; a row with fields missing, and the last line
    // of a file that ends inside it, are left out, never filled with zeros; the rows after them are
    // kept; an empty first field ends the reading. One warning says what, and the finish message has
    // its warning form.
    void damagedRowsWarn_data()
    {
        QTest::addColumn<QList<QByteArray>>("rows");
        QTest::addColumn<bool>("lineEnd");
        QTest::addColumn<std::vector<double>>("li7");
        QTest::addColumn<QString>("warning");
        // The file name stays "%1" for the test to fill in.
        const auto fields = [](int count, int line) {
            return QString::number(count) +
                   QStringLiteral(" fields of %1 were not numbers and were read as 0 (first at line ") +
                   QString::number(line) + QStringLiteral(").");
        };
        const auto shortRows = [](int count, const char *lines) {
            return QString::number(count) +
                   QStringLiteral(" rows of %1 had fewer fields than the header and were left out (lines ") +
                   QLatin1String(lines) + QStringLiteral(").");
        };
        QTest::newRow("letter in a value mid-file")
            << QList<QByteArray>{"0.5,10,20,30", "1.0,1x,21,31", "1.5,12,22,32", "2.0,13,23,33"} << true
            << std::vector<double>{10, 0, 12, NaN} << fields(1, 6);
        // The words NaN and inf are not accepted as numbers either. Two such fields in different
        // rows give a count of 2, but only the first line, 6, is named.
        QTest::newRow("NaN time and inf value")
            << QList<QByteArray>{"0.5,10,20,30", "NaN,11,21,31", "1.5,12,inf,32", "2.0,13,23,33"} << true
            << std::vector<double>{10, 11, 12, NaN} << fields(2, 6);
        QTest::newRow("short rows") << QList<QByteArray>{"0.5,1", "1.0,2,3,4", "1.5,3", "2.0,4,5,6", "2.5,5,6,7"}
                                    << true << std::vector<double>{2, 4, NaN} << shortRows(2, "5, 7");
        QTest::newRow("file cut inside a number")
            << QList<QByteArray>{"0.5,10,20,30", "1.0,11,21,31", "1.5,12,22,32", "2.0,13,23,3"} << false
            << std::vector<double>{10, 11, NaN}
            << QStringLiteral("The last row of %1 (line 8) was left out: the file ends inside it, so it is cut short.");
        QTest::newRow("file cut inside a row")
            << QList<QByteArray>{"0.5,10,20,30", "1.0,11,21,31", "1.5,12,22,32", "2.0,13,2"} << false
            << std::vector<double>{10, 11, NaN}
            << QStringLiteral("The last row of %1 (line 8) was left out: the file ends inside it, so it is cut short.");
        QTest::newRow("empty first field with lines after it")
            << QList<QByteArray>{"0.5,10,20,30", "1.0,11,21,31", ",12,22,32", "2.0,13,23,33"} << true
            << std::vector<double>{10, NaN} << QStringLiteral("1 data lines after line 7 of %1 were not read.");
    }

    void damagedRowsWarn()
    {
        QFETCH(QList<QByteArray>, rows);
        QFETCH(bool, lineEnd);
        QFETCH(std::vector<double>, li7);
        QFETCH(QString, warning);
        QByteArray bytes = join(headLines() + rows);
        if (!lineEnd)
            bytes.chop(1);
        const QString path = file(bytes);
        auto r = kit::runImport(s_plugin, path, false);
        QCOMPARE(r->recorder->tail(3), (QStringList{"progress:100",
                                                    "message:Finished loading thermo element sample data with "
                                                    "warnings. Check messages.",
                                                    "finished"}));
        const arma::vec channel = *r->recorder->data.value(0).value("Li7");
        QCOMPARE(channel.n_elem, arma::uword(li7.size()));
        for (size_t i = 0; i < li7.size(); ++i)
            QVERIFY2(std::isnan(li7[i]) ? std::isnan(channel[arma::uword(i)]) : channel[arma::uword(i)] == li7[i],
                     qPrintable(QString::number(i)));
        // The other warning is the duplicate name of the fixture's header; the file's own goes out
        // with the import too.
        QCOMPARE(r->mark.warnings().filter(path), QStringList{warning.arg(path)});
        QCOMPARE(r->recorder->warnings, QStringList{warning.arg(path)});
    }

    // A file whose data rows all lack fields of the header holds no usable data: refused, nothing
    // announced; one complete row among them keeps the file with the warning above.
    void noCompleteRowIsRefused()
    {
        // The rows have two, three, two and one fields for a header of four, so every way of being
        // short is refused alike.
        const QString path = file(join(headLines() + QList<QByteArray>{"0.5,10", "1.0,11,21", "1.5,12", "2.0"}));
        auto r = kit::runImport(s_plugin, path, false);
        QVERIFY(r->mark.any(
            QStringLiteral("Could not load the file \"%1\" because none of its 4 data rows has every field of the "
                           "header.")
                .arg(path)));
        QVERIFY(r->recorder->announcements().isEmpty());
        QVERIFY(r->recorder->data.isEmpty());
        QCOMPARE(r->recorder->tail(3),
                 (QStringList{"message:Couldn't load data. Check messages.", "progress:100", "finished"}));
    }

    // 6,000 columns of one name are renamed in order, each with a hash look-up; a search that
    // tried every used suffix against the list of names would not finish here.
    void manyEqualColumnNames()
    {
        QByteArray header = "Time";
        QByteArray row;
        for (int i = 0; i < 6000; ++i) {
            header += ",1";
            row += ",5";
        }
        QList<QByteArray> lines = withLine(headLines(), 3, header);
        lines << "0.5" + row << "1.0" + row;
        auto r = kit::runImport(s_plugin, file(join(lines)), false);
        const QStringList names = r->recorder->channels.value(0);
        QCOMPARE(names.size(), 6000);
        QCOMPARE(names.mid(0, 3), (QStringList{"m1", "m1_a", "m1_b"}));
        // Index n has the n-th suffix: 1 to 26 are _a to _z, and from 27 on a number n - 26
        // follows the z. The last channel has index 5999, so its name ends in 5999 - 26 = 5973.
        QCOMPARE(names.mid(26, 3), (QStringList{"m1_z", "m1_z1", "m1_z2"}));
        QCOMPARE(names.last(), QStringLiteral("m1_z5973"));
    }

    void importIntoStore()
    {
        const QString path = file(standard(4), QStringLiteral("run.FIN2"));
        const QString folder = QFileInfo(path).absolutePath();
        // The method file must lie in the folder of the data file and list its name. After that
        // come blocks of a number, a line of channels and a line of times. "Li7>MR<" has to match
        // the channel Li7, Xx9 matches none, and block 3 has two channels for three times. The
        // extension is in lower case here and in upper case in dwellTimeFiles().
        kit::writeFile(folder + "/method.fin",
                       "header\r\nrun.FIN2\r\n1\r\nLi7>MR<,Li7_a\r\n10,20\r\n2\r\nLi7,m123.4,Xx9\r\n"
                       "5,7,9\r\n3\r\nLi7,m123.4\r\n1,2,3\r\n4\r\n");
        auto r = kit::runImport(s_plugin, path, true);
        DataManager *store = Session().data();
        const auto files = store->importedMassSpecFiles();
        QCOMPARE(files.size(), 1);
        QCOMPARE(files[0]->listOfSamples(), QList<QString>{"run.FIN2"});
        QCOMPARE(files[0]->numberOfDataPoints(), 4);
        QCOMPARE(files[0]->machineName(), QStringLiteral("Thermo Element"));
        QCOMPARE(store->samplesMetaDataList().value(0)->sampleName(), QStringLiteral("run.FIN2"));
        const auto loaded = r->mark.find(QStringLiteral("Loaded 4 data points from %1.").arg(path));
        QVERIFY(loaded);
        QCOMPARE(loaded->origin(), QStringLiteral("Thermo Element import module"));
        // Block 1 sets Li7 and Li7_a, block 2 sets Li7 again (a later block wins) and m123.4;
        // block 3 does not match; the block on the last line is skipped.
        QCOMPARE(store->timeSeries("Li7", TimeSeriesData::AllTimeSeriesTypes)->dwellTimeInMSecs(), 5.0);
        QCOMPARE(store->timeSeries("Li7_a", TimeSeriesData::AllTimeSeriesTypes)->dwellTimeInMSecs(), 20.0);
        QCOMPARE(store->timeSeries("m123.4", TimeSeriesData::AllTimeSeriesTypes)->dwellTimeInMSecs(), 7.0);
        QCOMPARE(r->mark.count(QStringLiteral("Could not set dwell time: channel Xx9 not found.")), 1);
        QCOMPARE(
            r->mark.count(QStringLiteral("While loading dwell times from %1/method.fin, there was a mismatch between "
                                         "channels and dwell times. No dwell times loaded")
                              .arg(folder)),
            1);

        // The path is in the store already, so the second import is refused and the number of
        // files stays at 1. The failure message comes after progress:100 here, unlike in the
        // failures() cases, where progress:100 is the last event before "finished".
        auto again = kit::runImport(s_plugin, path, true);
        QCOMPARE(again->recorder->tail(3),
                 (QStringList{"progress:100", "message:Couldn't load data. Check messages.", "finished"}));
        QCOMPARE(store->importedMassSpecFiles().size(), 1);
    }

    void dwellTimeFiles()
    {
        // Two ".FIN" files: no dwell times and the count.
        QString path = file(standard(3));
        QString folder = QFileInfo(path).absolutePath();
        kit::writeFile(folder + "/a.FIN", "run.FIN2\r\n");
        kit::writeFile(folder + "/b.FIN", "run.FIN2\r\n");
        auto two = kit::runImport(s_plugin, path, true);
        QCOMPARE(two->mark.count(QStringLiteral("Didn't open .FIN file for dwell times because there were 2 .FIN files "
                                                "in the same folder as the data file")),
                 1);

        // A folder named like a method file.
        Session().data()->reset();
        path = file(standard(3));
        folder = QFileInfo(path).absolutePath();
        // The folder is picked up as the one method file and fails on opening, which must be
        // logged as a load error with its path.
        QDir(folder).mkdir("x.FIN");
        auto dir = kit::runImport(s_plugin, path, true);
        QVERIFY(
            dir->mark.any(QStringLiteral("Could not load the file %1/x.FIN for the following reason: ").arg(folder)));

        // A method file that does not list the data file.
        Session().data()->reset();
        path = file(standard(3));
        folder = QFileInfo(path).absolutePath();
        kit::writeFile(folder + "/m.FIN", "other.FIN2\r\n1\r\nLi7\r\n10\r\n");
        auto unlisted = kit::runImport(s_plugin, path, true);
        QCOMPARE(
            unlisted->mark.count(QStringLiteral("Could not load dwell times for \"%1\" as it was not listed in the FIN "
                                                "file \"%2/m.FIN\"")
                                     .arg(path, folder)),
            1);
        // The method file has a time of 10 for Li7, but it lists other.FIN2, so the time must not
        // be taken over and stays 0.
        QCOMPARE(Session().data()->timeSeries("Li7", TimeSeriesData::AllTimeSeriesTypes)->dwellTimeInMSecs(), 0.0);
    }

    void seededSweep()
    {
        // The damage can hit any part of the file, so no single outcome is expected. What must
        // hold for each copy is that the import ends with "finished" and that whatever it
        // announces is well formed.
        const QList<QByteArray> copies = kit::damagedCopies(standard(6, "\r\n"), 200, 22u);
        for (int i = 0; i < copies.size(); ++i) {
            auto r = kit::runImport(s_plugin, file(copies.at(i)), false);
            const QString at = QString::number(i);
            QVERIFY2(r->recorder->names().last() == QLatin1String("finished"), qPrintable(at));
            for (int n = 0; n < r->recorder->times.size(); ++n) {
                const arma::uword rows = r->recorder->times.value(n)->n_rows;
                // One real sample and the closing one make two rows. A copy that is refused
                // announces no times, and this loop then has nothing to check.
                QVERIFY2(rows >= 2, qPrintable(at));
                for (const auto &v : r->recorder->data.value(n))
                    QVERIFY2(v->n_rows == rows, qPrintable(at));
            }
        }
    }
};

// The moc include below is needed because a class with Q_OBJECT is defined in a .cpp file; without
// it the slots and the meta-object would not be linked in.
MIRELO_TEST(TestElement)
#include "tst_element.moc"
