/*
 * Checks the Neoma importer against small spreadsheet XML exports built in memory. A Sheet starts
 * out as a good five-row export; a test alters its fields or the finished bytes, writes them to a
 * temporary folder and runs the importer through kit::runImport. The results are then read from
 * the recorded signals, the log entries since the mark and, for stored imports, the session's data
 * store. Settings and store are emptied before each test, so no test depends on another.
 */
#include "importerkit.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "testregistry.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// Used to look up the plug-in and expected again as the text of the first task signal. The machine
// name "Neoma" and the log origin "Neoma importer" are spelled differently.
const QString s_plugin = QStringLiteral("Neoma Importer");

// Columns count from 1. The text goes in unescaped, so it must not hold characters such as & or <.
QByteArray cell(int column, const QByteArray &type, const QByteArray &text)
{
    return "<Cell ss:Index=\"" + QByteArray::number(column) + "\"><Data ss:Type=\"" + type + "\">" + text +
           "</Data></Cell>";
}

// The length of indices sets the number of data rows. A row without a stamp gets an empty one, so
// the two lists may differ in length.
struct Sheet
{
    // Index 0 marks rows that belong to no sample; each other value here is one sample.
    QList<double> indices = {0, 0, 1, 1, 2};
    QStringList stamps;
    bool twoWorksheets = false;
    QByteArray extraRow;

    Sheet()
    {
        // Gives 10:22:30.000 to 10:22:34.000. The milliseconds matter: a stamp without them is one
        // of the failures tested below.
        for (int i = 0; i < 5; ++i)
            stamps << QStringLiteral("2019-03-15T10:22:3%1.000").arg(i);
    }

    QByteArray bytes() const
    {
        QByteArray out = "<?xml version=\"1.0\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
                         "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
                         "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
                         "<Worksheet ss:Name=\"One\"><Table>\n";
        // The header over rows 1 and 2: "1:88Sr" and "Value" make one channel header.
        out += "<Row ss:Index=\"1\">" + cell(1, "String", "Sample ListIndex") + cell(2, "String", "Timestamp") +
               cell(3, "String", "Label") + cell(4, "String", "1:88Sr") + cell(5, "String", "1:86SrValue") +
               cell(6, "String", "1:85RbValue") + "</Row>\n";
        // Only column 4 has its header split over two rows; columns 5 and 6 carry both parts in
        // row 1, so one sheet covers both forms.
        out += "<Row ss:Index=\"2\">" + cell(4, "String", "Value") + "</Row>\n";
        const char *labels[] = {"pre", "pre", "A", "A", "B", "B", "B", "B"};
        // Each value tells its channel and row: 100 + i is Sr88, 200 + i is Sr86 and 300 + i is
        // Rb85. So 103 can only be Sr88 in the fourth data row.
        for (int i = 0; i < indices.size(); ++i) {
            // The second worksheet starts at the third data row without a header of its own, and
            // its row numbers go on from 5.
            if (twoWorksheets && i == 2)
                out += "</Table></Worksheet>\n<Worksheet ss:Name=\"Two\"><Table>\n";
            // Two header rows come first, so data row i has sheet row i + 3. Error messages that
            // name "row 4" mean i = 1.
            out += "<Row ss:Index=\"" + QByteArray::number(i + 3) + "\">" +
                   cell(1, "Number", QByteArray::number(indices.at(i), 'g', 17)) +
                   cell(2, "DateTime", stamps.value(i).toUtf8()) + cell(3, "String", labels[i % 8]) +
                   cell(4, "Number", QByteArray::number(100 + i)) + cell(5, "Number", QByteArray::number(200 + i)) +
                   cell(6, "Number", QByteArray::number(300 + i)) + "</Row>\n";
        }
        out += extraRow;
        out += "</Table></Worksheet>\n</Workbook>\n";
        return out;
    }
};

// The expected time of data row i in seconds since the epoch. QDateTime takes this as local time,
// so the expectations hold when the importer reads the stamps as local time too. i must stay below
// 30 to keep the seconds valid.
double t(int i)
{
    return double(QDateTime(QDate(2019, 3, 15), QTime(10, 22, 30 + i)).toMSecsSinceEpoch()) / 1000.0;
}

} // namespace

class TestNeoma : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Gives each file its own name, so files written within one test don't overwrite each other.
    int m_files = 0;

    QString file(const QByteArray &bytes)
    {
        return kit::writeFile(m_dir.filePath(QStringLiteral("run%1.exp.xml").arg(++m_files)), bytes);
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each of its data rows. Without it the
    // machine name set in layouts() and the files stored by an earlier test would carry over.
    void init()
    {
        QSettings().clear();
        Session().data()->reset();
    }

    // The rows differ in form but not in content, so layouts() holds all of them to the same
    // expectations.
    void layouts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        Sheet one;
        QTest::newRow("one worksheet") << one.bytes();
        Sheet two;
        two.twoWorksheets = true;
        QTest::newRow("two worksheets") << two.bytes();
        QTest::newRow("CR LF") << one.bytes().replace("\n", "\r\n");
    }

    // Indices 0, 0, 1, 1, 2: two samples over rows 2-3 and 4, a gap point after each.
    void layouts()
    {
        QFETCH(QByteArray, bytes);
        const QString path = file(bytes);
        QSettings().setValue(QStringLiteral("importMachineName"), QStringLiteral("LabX"));
        auto probe = kit::runImport(s_plugin, path, false);
        // Must come before the second run, which does add to the store.
        QCOMPARE(Session().data()->timeSeriesCount(TimeSeriesData::AllTimeSeriesTypes), 0);
        auto load = kit::runImport(s_plugin, path, true);
        QCOMPARE(probe->recorder->announcements(), load->recorder->announcements());
        // The machine name set above must not replace the importer's own.
        QCOMPARE(probe->importer->machineName(), QStringLiteral("Neoma"));

        const kit::Recorder &r = *probe->recorder;
        QCOMPARE(r.names().first(), QStringLiteral("task"));
        QCOMPARE(r.events.at(0).text, QStringLiteral("Neoma Importer"));
        QCOMPARE(r.events.at(1).name, QStringLiteral("sampleNames"));
        // baseName() stops at the first dot, so "run1.exp.xml" gives "run1".
        QCOMPARE(r.events.at(1).text, QFileInfo(path).baseName());
        // Mass and element change places, from "1:88Sr" to "Sr88", and the order is the reverse of
        // the sheet's columns.
        QCOMPARE(r.channels.value(0), (QStringList{"Rb85", "Sr86", "Sr88"}));
        // 224 bytes: the time and three channels, 7 points each, 8 bytes per double.
        QCOMPARE(r.events.at(3).text, QString::number(4 * 7 * 8));
        const arma::vec expected = {t(0), t(1), t(2), t(3), t(3) + 1e-6, t(4), t(4) + 1e-6};
        // Near 1.55e9 seconds neighbouring doubles lie about 2.4e-7 apart, so a tolerance of 1e-7
        // demands exact equality. A missing gap offset of 1e-6 would show.
        QVERIFY(arma::approx_equal(*r.times.value(0), expected, "absdiff", 1e-7));
        const arma::vec &sr = *r.data.value(0).value("Sr88");
        QCOMPARE(sr(3), 103.0);
        QVERIFY(std::isnan(sr(4)) && std::isnan(sr(6)));
        // The gap point at position 4 pushes the fifth data row, value 104, to position 5.
        QCOMPARE(sr(5), 104.0);
        // The run starts at the first row, though that row belongs to no sample, and ends at the
        // last measured row, not at the gap point after it.
        QCOMPARE(r.starts.value(0).toMSecsSinceEpoch(), qint64(t(0) * 1000));
        QCOMPARE(r.ends.value(0).toMSecsSinceEpoch(), qint64(t(4) * 1000));
        QCOMPARE(r.tail(3), (QStringList{"progress:100", "message:Finished loading sample data", "finished"}));
        QVERIFY(probe->mark.any(QStringLiteral("void NeomaImporter::importData(bool) ended after ")));
    }

    void probe()
    {
        const QByteArray good = Sheet().bytes();
        QVERIFY(kit::importer(s_plugin, file(good))->correctFormat());
        QVERIFY(kit::declaredProbePasses(s_plugin, file(good)));
        // Swapping the first two lines keeps all the content, so a refusal shows that their order
        // counts.
        QList<QByteArray> lines = good.split('\n');
        lines.swapItemsAt(0, 1);
        QVERIFY(!kit::importer(s_plugin, file(lines.join('\n')))->correctFormat());
        // Here both lines are in order but an empty line stands between them, which must be
        // refused as well.
        QVERIFY(!kit::importer(s_plugin, file("<?xml version=\"1.0\"?>\n\n" + good.mid(good.indexOf('\n') + 1)))
                     ->correctFormat());
    }

    void oneSampleOverAllRows()
    {
        Sheet sheet;
        sheet.indices = {1, 1, 1};
        auto r = kit::runImport(s_plugin, file(sheet.bytes()), false);
        // Three rows and one gap point after the only sample make 4.
        QCOMPARE(r->recorder->times.value(0)->n_rows, arma::uword(4));
        QVERIFY(std::isnan(r->recorder->data.value(0).value("Rb85")->at(3)));
    }

    // The decided errors: what is wrong, then the failure message; nothing announced.
    void failures_data()
    {
        // In logged, %1 stands for the path, which is known only once failures() has written the
        // file. An empty text means that the import just has to reach its end.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("logged");
        Sheet zero;
        zero.indices = {0, 0, 0};
        QTest::newRow("no sample") << zero.bytes()
                                   << QStringLiteral("Could not load the file \"%1\": no row belongs to a sample (the "
                                                     "sample index is 0 throughout)");
        Sheet none;
        none.indices.clear();
        QTest::newRow("no data rows") << none.bytes()
                                      << QStringLiteral("Could not load the file \"%1\": it holds no data rows");
        Sheet longer;
        // Row 9 follows the data rows 3 to 7 and fills column 4 alone, so Sr88 gets a sixth value
        // while the other columns keep five.
        longer.extraRow = "<Row ss:Index=\"9\">" + cell(4, "Number", "1") + "</Row>\n";
        QTest::newRow("channel column longer")
            << longer.bytes()
            << QStringLiteral("Could not load the file \"%1\": the column of Sr88 holds 6 values for 5 rows");
        Sheet unreadable;
        unreadable.stamps[1] = QStringLiteral("2019-03-15T10:22:33");
        QTest::newRow("stamp without milliseconds")
            << unreadable.bytes()
            << QStringLiteral(
                   "Could not load the file \"%1\" due to an unreadable time stamp \"2019-03-15T10:22:33\" in row 4.");
        Sheet text;
        text.stamps[0] = QStringLiteral("x");
        QTest::newRow("stamp x")
            << text.bytes()
            << QStringLiteral("Could not load the file \"%1\" due to an unreadable time stamp \"x\" in row 3.");
        Sheet swapped;
        // The third data row now has second 33 and the fourth second 32. This message counts data
        // rows from 1, while the time stamp messages above use sheet rows.
        swapped.stamps.swapItemsAt(2, 3);
        QTest::newRow("time runs backwards")
            << swapped.bytes()
            << QStringLiteral("Could not load the file \"%1\": its time runs backwards from data row 3 to data row 4 "
                              "(2019-03-15T10:22:33.000 to 2019-03-15T10:22:32.000)");
        Sheet huge;
        // Neither number fits an integer index. No outcome is laid down, only that the run
        // finishes.
        huge.indices = {1e300, std::nan(""), 1, 1, 2};
        QByteArray hugeBytes = huge.bytes();
        QTest::newRow("indices 1e300 and NaN") << hugeBytes << QString();
    }

    void failures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, logged);
        const QString path = file(bytes);
        auto r = kit::runImport(s_plugin, path, true);
        QVERIFY(!r->mark.any(QStringLiteral("Loaded ")) || logged.isEmpty());
        QCOMPARE(r->recorder->names().last(), QStringLiteral("finished"));
        if (logged.isEmpty())
            return;
        QVERIFY2(r->mark.any(logged.arg(path)), qPrintable(r->mark.messages().join('\n')));
        // An error has to be found before the first announcement, so a listener doesn't get half a
        // file.
        QVERIFY(r->recorder->announcements().isEmpty());
        QCOMPARE(r->recorder->tail(3),
                 (QStringList{"message:Couldn't load data. Check messages.", "progress:100", "finished"}));
        QVERIFY(r->mark.any(QStringLiteral("void NeomaImporter::importData(bool) ended after ")));
    }

    // A file cut in the middle of a row reads what came before, with a warning.
    void malformedXml()
    {
        const QByteArray good = Sheet().bytes();
        // The cut falls inside the first cell tag of sheet row 7, the fifth data row, so four
        // whole rows remain.
        const QByteArray cut = good.left(good.indexOf("<Row ss:Index=\"7\"") + 30);
        const QString path = file(cut);
        auto r = kit::runImport(s_plugin, path, false);
        QVERIFY(r->mark.any(QStringLiteral("The file \"%1\" is not well-formed XML after line ").arg(path)));
        // The four rows have indices 0, 0, 1, 1. That leaves one sample and so one gap point.
        QCOMPARE(r->recorder->times.value(0)->n_rows, arma::uword(4 + 1));
        QCOMPARE(r->recorder->tail(3).value(1),
                 QStringLiteral("message:Finished loading sample data with warnings. Check messages."));

        QByteArray tag = good;
        // Replaces every match, and the first is in the header row, so the XML breaks before any
        // data. Therefore just the log entry and the final signal are checked.
        tag.replace("</Data></Cell><Cell ss:Index=\"5\"", "</Dota></Cell><Cell ss:Index=\"5\"");
        const QString flippedPath = file(tag);
        auto flipped = kit::runImport(s_plugin, flippedPath, false);
        QVERIFY(
            flipped->mark.any(QStringLiteral("The file \"%1\" is not well-formed XML after line ").arg(flippedPath)));
        QCOMPARE(flipped->recorder->names().last(), QStringLiteral("finished"));
    }

    // A number cell that holds no number reads as 0, with one warning naming its line.
    void unreadableNumbersWarn()
    {
        QByteArray bytes = Sheet().bytes();
        // Puts the letter O in place of the zero in 201, the Sr86 value of the second data row.
        bytes.replace("<Data ss:Type=\"Number\">201<", "<Data ss:Type=\"Number\">2O1<");
        const QString path = file(bytes);
        auto r = kit::runImport(s_plugin, path, false);
        QCOMPARE(r->recorder->data.value(0).value("Sr86")->at(1), 0.0);
        const int line = int(bytes.left(bytes.indexOf("2O1")).count('\n')) + 1;
        // Comparing the whole list also rules out further warnings.
        QCOMPARE(r->mark.warnings(),
                 QStringList{QStringLiteral("1 fields of %1 were not numbers and were read as 0 (first at line %2).")
                                 .arg(path)
                                 .arg(line)});
        QCOMPARE(r->recorder->tail(3).value(1),
                 QStringLiteral("message:Finished loading sample data with warnings. Check messages."));
    }

    void oddIndices()
    {
        QByteArray bytes = Sheet().bytes();
        // The row number is beyond the range of a 32-bit integer, and the column number below is
        // negative. Such positions must not keep the run from finishing.
        bytes.replace("<Row ss:Index=\"7\">", "<Row ss:Index=\"99999999999\">");
        bytes.replace("<Cell ss:Index=\"6\"><Data ss:Type=\"Number\">300",
                      "<Cell ss:Index=\"-5\"><Data ss:Type=\"Number\">300");
        auto r = kit::runImport(s_plugin, file(bytes), false);
        QCOMPARE(r->recorder->names().last(), QStringLiteral("finished"));
        QVERIFY(!r->mark.any(QStringLiteral("Loaded ")));
    }

    void missingLookUpFallsBack()
    {
        QByteArray bytes = Sheet().bytes();
        bytes.replace(">Label<", ">Name<");
        const QString path = file(bytes);
        // ignoreMessage has to come before the run, and Qt Test fails the test if the message
        // doesn't appear.
        QTest::ignoreMessage(QtDebugMsg, "Couldn't find \"Label\" using default of 4");
        QTest::ignoreMessage(QtDebugMsg, "Got indices 1 2 4");
        auto r = kit::runImport(s_plugin, path, false);
        // The fallback column 4 holds Sr88 numbers and not labels, so the label column ends up
        // with 0 values and the file is refused.
        QVERIFY(r->mark.any(
            QStringLiteral("Could not load the file \"%1\": the label column holds 0 values for 5 rows").arg(path)));
    }

    void importIntoStore()
    {
        const QString path = file(Sheet().bytes());
        QTest::ignoreMessage(QtDebugMsg, "Got indices 1 2 3");
        auto r = kit::runImport(s_plugin, path, true);
        DataManager *store = Session().data();
        const auto samples = store->samplesMetaDataList();
        QCOMPARE(samples.size(), 2);
        QCOMPARE(samples[0]->sampleName(), QStringLiteral("A"));
        // Sample A covers data rows 2 and 3 counted from 0. Its times are those of its own rows,
        // without the earlier index 0 rows.
        QCOMPARE(samples[0]->startDateTime().toMSecsSinceEpoch(), qint64(t(2) * 1000));
        QCOMPARE(samples[0]->endDateTime().toMSecsSinceEpoch(), qint64(t(3) * 1000));
        QCOMPARE(samples[1]->sampleName(), QStringLiteral("B"));
        const auto files = store->importedMassSpecFiles();
        QCOMPARE(files.size(), 1);
        QCOMPARE(files[0]->listOfSamples(), (QList<QString>{"A", "B"}));
        // Five rows and two gap points; the gap points count as data points.
        QCOMPARE(files[0]->numberOfDataPoints(), 7);
        QCOMPARE(files[0]->machineName(), QStringLiteral("Neoma"));
        const auto loaded = r->mark.find(QStringLiteral("Loaded file \"%1\"").arg(path));
        QVERIFY(loaded);
        QCOMPARE(loaded->origin(), QStringLiteral("Neoma importer"));
        // The largest Sr88 value is 100 + 4, so the NaN gap points must not spoil the maximum.
        QCOMPARE(store->timeSeries("Sr88", TimeSeriesData::AllTimeSeriesTypes)->property("Data Maximum").toDouble(),
                 104.0);
        QVERIFY(store->timeSeries("Rb85", TimeSeriesData::AllTimeSeriesTypes)->property("Time Maximum").isValid());

        // The same run again: refused by the store, no records, the failure message.
        QTest::ignoreMessage(QtDebugMsg, "Got indices 1 2 3");
        auto again = kit::runImport(s_plugin, path, true);
        QCOMPARE(store->importedMassSpecFiles().size(), 1);
        QCOMPARE(store->samplesMetaDataList().size(), 2);
        // Here progress:100 comes before the failure message; in failures() it comes after. The
        // refusal happens later, when the file is handed to the store.
        QCOMPARE(again->recorder->tail(3),
                 (QStringList{"progress:100", "message:Couldn't load data. Check messages.", "finished"}));
        QVERIFY(!again->mark.any(QStringLiteral("Loaded ")));
    }

    void seededSweep()
    {
        // 100 cuts and 100 bit flips, the same in each run thanks to the fixed seed. A failure
        // prints the number of the copy: even means cut, odd means flipped.
        const QList<QByteArray> copies = kit::damagedCopies(Sheet().bytes(), 200, 23u);
        for (int i = 0; i < copies.size(); ++i) {
            auto r = kit::runImport(s_plugin, file(copies.at(i)), false);
            const QString at = QString::number(i);
            QVERIFY2(r->recorder->names().last() == QLatin1String("finished"), qPrintable(at));
            // A refused copy may announce nothing, and then this loop does nothing. Where times
            // are announced, each channel must be as long as its time vector.
            for (int n = 0; n < r->recorder->times.size(); ++n) {
                const arma::uword rows = r->recorder->times.value(n)->n_rows;
                for (const auto &v : r->recorder->data.value(n))
                    QVERIFY2(v->n_rows == rows, qPrintable(at));
            }
        }
    }
};

// The class is defined in a .cpp file, so the moc output for Q_OBJECT has to be included here;
// without it the meta-object code would be missing when linking.
MIRELO_TEST(TestNeoma)
#include "tst_neoma.moc"
