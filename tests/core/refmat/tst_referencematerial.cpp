/*
 * Tests how ReferenceMaterial takes in results and properties: from tab-separated text, JSON, CSV
 * and workbooks, and through direct calls. Small inputs are written to temporary folders,
 * workbooks come from the test data, and expected exceptions are turned into text by
 * thrownMessage. Several tests pin down what happens to existing contents when an import replaces
 * a result or fails. The workbook tests depend on the state of the process: importExcel must make
 * the first workbook read, and importExcelWithoutReader starts this program a second time with a
 * different library folder.
 */
#include "refmat/referencematerial.h"
#include "tabular/workbookloader.h"
#include "testpaths.h"
#include "testregistry.h"
#include "thrownmessage.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

// Returns the path of the new file. The file is closed on return, so its content is on disk before
// a reader opens it. A failed or short write aborts the whole program, because QVERIFY cannot be
// used in a function that returns a value.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        qFatal("cannot write fixture");
    }
    return path;
}

struct Row
{
    QString name;
    double value;
    double uncertainty;
    Result::Units units;
};

// Whether a library whose file name starts with name is mapped into this process.
bool mapped(const QByteArray &name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    // The slash makes the match begin at a file name, not in the middle of one. If the map cannot
    // be read, the answer is false.
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/" + name);
}

// Copies the results in stored order, so compareRows checks their order as well as their values.
QList<Row> rows(ReferenceMaterial &rm)
{
    QList<Row> out;
    for (const Result *r : *rm.results()) {
        out.append({r->name(), r->value(), r->uncertainty(), r->units()});
    }
    return out;
}

void compareRows(ReferenceMaterial &rm, const QList<Row> &expected)
{
    const QList<Row> actual = rows(rm);
    // A failed QCOMPARE returns from this helper, which keeps the loop from indexing past the
    // shorter list. It does not return from the calling test, which goes on but is marked as
    // failed.
    QCOMPARE(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i) {
        QCOMPARE(actual[i].name, expected[i].name);
        QCOMPARE(actual[i].value, expected[i].value);
        QCOMPARE(actual[i].uncertainty, expected[i].uncertainty);
        QCOMPARE(int(actual[i].units), int(expected[i].units));
    }
}

} // namespace

class TestReferenceMaterial : public QObject
{
    Q_OBJECT

private slots:
    // A line of the text is either a property, with its label and value, or a result, with name,
    // unit, value and uncertainty. Each row names one property and one result to look for, and the
    // result count shows that header lines did not turn into results.
    void legacyText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("resultName");
        QTest::addColumn<double>("resultValue");
        QTest::addColumn<double>("resultUncertainty");
        QTest::addColumn<int>("units");
        QTest::addColumn<int>("resultCount");

        // The padding is deliberate: the ends are trimmed and inner runs of spaces shrink to one,
        // giving "NIST 610 glass".
        const QByteArray header = "Standard Name\t  NIST   610  glass \n";
        QTest::newRow("padded name, LF") << header + "Cu\tppm\t430\t12\n"
                                         << "Name"
                                         << "NIST 610 glass"
                                         << "Cu" << 430.0 << 12.0 << int(Result::ppm) << 1;
        // If a lone CR did not end a line, the whole text would be one header line and no Cu
        // result would be found.
        QTest::newRow("lone CR") << QByteArray("Standard Name\tX\rCu\tppm\t430\t12\r") << "Name"
                                 << "X"
                                 << "Cu" << 430.0 << 12.0 << int(Result::ppm) << 1;
        // Blank lines add no results, and the label "Data source" is stored under the property
        // name "Data Source".
        QTest::newRow("CR LF and blank lines")
            << QByteArray("\r\n\r\nData source\tsomewhere\r\n\r\nCu\tppm\t430\t12\r\n\r\n") << "Data Source"
            << "somewhere"
            << "Cu" << 430.0 << 12.0 << int(Result::ppm) << 1;
        // "Brief description" is stored as "Description". An empty unit field means a ratio, and a
        // missing uncertainty field gives 0.
        QTest::newRow("description") << QByteArray("Brief description\ta  glass\nCu\t\t430\n") << "Description"
                                     << "a glass"
                                     << "Cu" << 430.0 << 0.0 << int(Result::ratio) << 1;
        // Without a tab the line sets no name, and it does not become a result either. "wt%" is
        // not a unit the reader knows, so the result is kept with unit unknown.
        QTest::newRow("name without tab is ignored") << QByteArray("Standard Name X\nCu\twt%\t430\t1\n") << "Name"
                                                     << QString() << "Cu" << 430.0 << 1.0 << int(Result::unknown) << 1;
        // Labels are case-sensitive. A value that is not a number reads as 0 here and the rest of
        // the row is kept, whereas the CSV import throws for such a value.
        QTest::newRow("lower-case header is no header") << QByteArray("standard name\tX\nCu\tppm\tabc\t2\n") << "Name"
                                                        << QString() << "Cu" << 0.0 << 2.0 << int(Result::ppm) << 1;
        // The column heading row and the row with a blank first field are both passed over, so Cu
        // is the one result left.
        QTest::newRow("blank first field and parameter row")
            << QByteArray("Parameter\tUnits\tValue\n  \tppm\t1\t1\nMatrix\tGlass\nCu\tppm\t430\t12\n") << "Matrix"
            << "Glass"
            << "Cu" << 430.0 << 12.0 << int(Result::ppm) << 1;
    }

    void legacyText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, property);
        QFETCH(QString, value);
        QFETCH(QString, resultName);
        QFETCH(double, resultValue);
        QFETCH(double, resultUncertainty);
        QFETCH(int, units);
        QFETCH(int, resultCount);

        QTemporaryDir dir;
        ReferenceMaterial rm(writeFile(dir, "legacy.txt", text));
        QCOMPARE(rm.property(property).toString(), value);
        QCOMPARE(rm.results()->size(), resultCount);
        const Result *r = rm.results()->first();
        QCOMPARE(r->name(), resultName);
        QCOMPARE(r->value(), resultValue);
        QCOMPARE(r->uncertainty(), resultUncertainty);
        QCOMPARE(int(r->units()), units);
        // A reference value counts as a single measurement: one point, which is finite, and no
        // outliers.
        QCOMPARE(r->noOfPoints(), 1);
        QCOMPARE(r->noOfOutliers(), 0);
        QCOMPARE(r->numFinitePoints(), 1);
    }

    void legacyMissingFile()
    {
        // A missing legacy file leaves an empty object and does not throw, unlike a missing CSV
        // file.
        ReferenceMaterial rm("/nonexistent/legacy.txt");
        QVERIFY(rm.properties().isEmpty());
        QVERIFY(rm.results()->isEmpty());
    }

    void jsonRoundTrip()
    {
        ReferenceMaterial rm;
        rm.setProperties({{"Name", "G_Test"}, {"Matrix", "Glass"}, {"URL", ""}});
        rm.addResult("Sr", 515.5, 1.0);
        rm.addResult("Ca", 11.4, 0.2, Result::wtpc_oxide);
        // Only Ca, the last one added, gets a total uncertainty. Sr stays without one, so the
        // round trip covers both the set and the unset case.
        rm.results()->last()->setTotalUncertainty(0.3);

        QJsonObject json;
        // write() adds its members to the object it is given, so what the caller has already put
        // there must survive.
        json["Other"] = 1;
        rm.write(json);
        QCOMPARE(json.value("Other").toInt(), 1);
        const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
        // Members come in alphabetical order.
        QVERIFY(text.indexOf("\"Properties\"") < text.indexOf("\"Results\""));
        QVERIFY(text.indexOf("\"Matrix\"") < text.indexOf("\"Name\""));
        const QJsonObject first = json.value("Results").toArray().first().toObject();
        // An uncertainty that was never set is written as the text "NULL", which keeps it distinct
        // from a real 0.
        QCOMPARE(first.value("Prop Uncertainty").toString(), QString("NULL"));
        QCOMPARE(first.value("Units").toString(), QString("ppm"));

        ReferenceMaterial back;
        // This result must be gone after read(), which replaces the results and does not add to
        // them.
        back.addResult("Old", 1, 1);
        back.read(QJsonDocument::fromJson(text).object());
        QVERIFY(back.equals(rm));
        // The names come back sorted, although Sr was added before Ca.
        QCOMPARE(back.resultNames(), (QStringList{"Ca", "Sr"}));
        // Checked on its own because equals() does not look at the total uncertainty.
        QCOMPARE(back.result("Ca")->totalUncertainty(), 0.3);
        QVERIFY(!back.result("Sr")->hasTotalUncertainty());
        QCOMPARE(back.result("Ca")->element(), QString("Ca"));
    }

    void jsonRead()
    {
        ReferenceMaterial rm;
        rm.setProperties({{"Name", "Kept"}});
        rm.addResult("Li", 1, 0.1);
        // Without "Properties" the read is refused before anything changes, so the old name and
        // result are still there afterwards.
        QCOMPARE(thrownMessage([&] {
                     rm.read(QJsonObject{{"Results", QJsonArray{}}});
                 }),
                 QString("Invalid reference material file."));
        QCOMPARE(rm.name(), QString("Kept"));
        QCOMPARE(rm.results()->size(), 1);

        // The counts 5, 2 and 3 are there to be ignored: the loop below expects 1, 0 and 1 for
        // this result too.
        const QJsonObject counted{{"Name", "Zr"},      {"Value", 1},      {"Num Measurements", 5},
                                  {"Num Outliers", 2}, {"Num Finite", 3}, {"Units", "mg/kg"}};
        // The array repeats a name and ends with a bare number. The number is not skipped but
        // becomes a result with an empty name, which makes three results.
        rm.read(QJsonObject{{"Properties", QJsonObject{{"Name", "X"}, {"Count", 3}}},
                            {"Results", QJsonArray{counted, QJsonObject{{"Name", "Zr"}, {"Value", 2}}, 5}}});
        // A property with a name of its own choosing is kept, and so is its numeric type.
        QCOMPARE(rm.properties().value("Count").toDouble(), 3.0);
        QCOMPARE(rm.results()->size(), 3);
        for (const Result *r : *rm.results()) {
            QCOMPARE(r->noOfPoints(), 1);
            QCOMPARE(r->noOfOutliers(), 0);
            QCOMPARE(r->numFinitePoints(), 1);
        }
        QCOMPARE(int(rm.results()->first()->units()), int(Result::unknown));
        // A result read without "Prop Uncertainty" has 0, which counts as set.
        QVERIFY(rm.results()->first()->hasPropagatedUncertainty());

        // Two of one name: result gives the first, resultCopy the last; replacing removes the first only.
        QCOMPARE(rm.result("Zr")->value(), 1.0);
        QCOMPARE(rm.resultCopy("Zr").value(), 2.0);
        // The empty name, from the bare number, sorts first, and a repeated name is listed as
        // often as it occurs.
        QCOMPARE(rm.resultNames(), (QStringList{"", "Zr", "Zr"}));
        // The values named Zr stand as 1, 2 before the call. The first is removed and the new one
        // goes to the end, so the list starts with 2 and finishes with 3.
        rm.addResult("Zr", 3, 0);
        QCOMPARE(rm.results()->at(0)->value(), 2.0);
        QCOMPARE(rm.results()->last()->value(), 3.0);

        QCOMPARE(thrownMessage([&] { rm.result("Pb"); }),
                 QString("There is no result named \"Pb\" for reference material X."));
        QCOMPARE(thrownMessage([&] { rm.resultCopy("Pb"); }),
                 QString("There is no result named \"Pb\" for reference material X."));

        // "Results" may be missing, unlike "Properties"; the read then succeeds and clears the old
        // results.
        rm.read(QJsonObject{{"Properties", QJsonObject{}}});
        QVERIFY(rm.results()->isEmpty());
    }

    void addResultAndSignals()
    {
        ReferenceMaterial rm;
        rm.setProperties({{"Name", "X"}});
        // The spies are set up after the first setProperties() call, so its signal does not enter
        // the counts below.
        QSignalSpy one(&rm, &ReferenceMaterial::propertyChanged);
        QSignalSpy all(&rm, &ReferenceMaterial::propertiesChanged);

        rm.addResult("Li", 1, 0.1);
        // A result added without a unit is in ppm.
        QCOMPARE(int(rm.result("Li")->units()), int(Result::ppm));
        // The last argument forbids replacing. The call throws, and the checks below show that the
        // first Li is still there with value 1.
        QCOMPARE(thrownMessage([&] { rm.addResult("Li", 2, 0.2, Result::ppm, false); }),
                 QString("Tried to add Li to reference material X, but it already exists."));
        QCOMPARE(rm.results()->size(), 1);
        QCOMPARE(rm.result("Li")->value(), 1.0);
        // Be is put in between so that the replacement can be seen: Li, Be becomes Be, Li, with
        // the new Li at the end.
        rm.addResult("Be", 1, 0);
        rm.addResult("Li", 2, 0.2);
        QCOMPARE(rm.results()->last()->value(), 2.0);
        QCOMPARE(rm.results()->size(), 2);
        // Adding, replacing or refusing a result sends neither of the property signals.
        QCOMPARE(one.count() + all.count(), 0);

        rm.setProperty("Matrix", "Glass");
        // Setting the same value again still sends a signal, as the old and new values are not
        // compared first.
        rm.setProperty("Matrix", "Glass");
        QCOMPARE(one.count(), 2);
        // Argument 1 of the signal is the old value and argument 2 the new one. The old value is
        // invalid the first time because the property did not exist.
        QVERIFY(!one.at(0).at(1).isValid());
        QCOMPARE(one.at(1).at(1).toString(), QString("Glass"));
        QCOMPARE(one.at(1).at(2).toString(), QString("Glass"));

        // Appending merges into the existing properties, so the name stays.
        rm.appendProperties({{"Notes", "n"}});
        QCOMPARE(rm.name(), QString("X"));
        QCOMPARE(rm.property("Notes").toString(), QString("n"));
        // An empty append changes nothing but sends propertiesChanged all the same; it is one of
        // the three signals counted at the end.
        rm.appendProperties({});
        // setProperties() replaces the whole set, which is why the name is empty afterwards.
        rm.setProperties({{"Notes", "m"}});
        QVERIFY(rm.name().isEmpty());
        QCOMPARE(all.count(), 3);
    }

    void equals()
    {
        // Builds the same two results with a chosen Sr uncertainty, file path and order of adding,
        // so that each check below can vary one thing against a.
        const auto make = [](double srUncertainty, const QString &path, bool reversed) {
            auto rm = std::make_unique<ReferenceMaterial>();
            rm->setProperties({{"Name", "X"}, {"File Path", path}});
            if (reversed) {
                rm->addResult("Pb", 426, 1);
                rm->addResult("Sr", 515.5, srUncertainty);
            } else {
                rm->addResult("Sr", 515.5, srUncertainty);
                rm->addResult("Pb", 426, 1);
            }
            return rm;
        };
        const auto a = make(1.0, "/a.json", false);
        // Neither the file path nor the order of the results counts in a comparison.
        QVERIFY(a->equals(*make(1.0, "/b.json", true)));
        QVERIFY(!a->equals(*make(1.1, "/a.json", false)));
        auto total = make(1.0, "/a.json", false);
        total->result("Sr")->setTotalUncertainty(5);
        // A total uncertainty on one side does not count either, whereas the plain uncertainty
        // does, as the 1.1 case shows.
        QVERIFY(a->equals(*total));
        auto extra = make(1.0, "/a.json", false);
        extra->addResult("U", 461.5, 1);
        QVERIFY(!a->equals(*extra));
        auto nan = make(std::nan(""), "/a.json", false);
        // NaN is unequal to itself, so a material that holds one is not equal even to itself.
        QVERIFY(!nan->equals(*nan));
        auto units = make(1.0, "/a.json", false);
        units->result("Pb")->setUnits(Result::ppb);
        // Name, value and uncertainty still agree here; the unit alone makes the difference.
        QVERIFY(!a->equals(*units));
    }

    void importCsv_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QList<int>>("units");

        // A unit text that is not known, such as mg/kg, gives unknown, and the row is still
        // imported.
        QTest::newRow("units") << QByteArray("Name,Value,Uncertainty,Units\nSr,12.5,0.4,ppm\nRb,3,0.2,mg/kg\n")
                               << QStringList{"Sr", "Rb"} << QList<double>{12.5, 3}
                               << QList<int>{Result::ppm, Result::unknown};
        // Without a units column the unit is unknown; the ppm default of addResult() does not
        // apply to an import.
        QTest::newRow("three columns") << QByteArray("Name,Value,Uncertainty\nSr,12.5,0.4\nRb,3,0.2\n")
                                       << QStringList{"Sr", "Rb"} << QList<double>{12.5, 3}
                                       << QList<int>{Result::unknown, Result::unknown};
        // A table without data rows is valid and gives no results, not an error.
        QTest::newRow("header only") << QByteArray("Name,Value,Uncertainty,Units\n") << QStringList{} << QList<double>{}
                                     << QList<int>{};
        // Covers several quirks at once: the comma inside quotes belongs to the name, the space
        // before 12.5 is ignored, 1e2 reads as 100, and the last line needs no line end.
        QTest::newRow("BOM, quotes, CR LF, padded number")
            << QByteArray("\xEF\xBB\xBFName,Value,Uncertainty,Units\r\n\"Sr, total\", 12.5,\"0.4\",ppm\r\nU,"
                          "1e2,1,\"wtpc\"")
            << QStringList{"Sr, total", "U"} << QList<double>{12.5, 100} << QList<int>{Result::ppm, Result::wtpc};
        // The later Sr row removes the earlier one and goes to the end, so the order becomes Rb,
        // Sr with values 2, 3. The short header also shows that columns are taken by position, not
        // by title.
        QTest::newRow("later row replaces") << QByteArray("N,V,U\nSr,1,0\nRb,2,0\nSr,3,0\n") << QStringList{"Rb", "Sr"}
                                            << QList<double>{2, 3} << QList<int>{Result::unknown, Result::unknown};
    }

    void importCsv()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, names);
        QFETCH(QList<double>, values);
        QFETCH(QList<int>, units);

        QTemporaryDir dir;
        ReferenceMaterial rm;
        rm.importResultsCSV(writeFile(dir, "table.csv", csv));
        QStringList gotNames;
        QList<double> gotValues;
        QList<int> gotUnits;
        for (const Result *r : *rm.results()) {
            gotNames << r->name();
            gotValues << r->value();
            gotUnits << int(r->units());
        }
        QCOMPARE(gotNames, names);
        QCOMPARE(gotValues, values);
        QCOMPARE(gotUnits, units);
    }

    void importCsvErrors_data()
    {
        QTest::addColumn<QByteArray>("csv");
        // The first data row is good and the fault comes after it. This shows whether a good row
        // is already stored when a later one fails.
        QTest::newRow("letters in a value") << QByteArray("N,V,U\nSr,12.5,0.4\nRb,abc,0.2\n");
        QTest::newRow("letters in an uncertainty") << QByteArray("N,V,U\nSr,12.5,x\n");
        // The text is a well-formed number but too large for a double; it must be refused and not
        // stored as infinity.
        QTest::newRow("out of range") << QByteArray("N,V,U\nSr,1e999,0.4\n");
        // Name, value and uncertainty must all be there; just the units may be left out.
        QTest::newRow("two cells") << QByteArray("N,V,U\nSr,12.5\n");
        // An empty line counts as a row with too few cells, whereas the legacy text reader passes
        // over it.
        QTest::newRow("empty line after the header") << QByteArray("N,V,U\n\nSr,1,1\n");
    }

    void importCsvErrors()
    {
        QFETCH(QByteArray, csv);
        QTemporaryDir dir;
        ReferenceMaterial rm;
        rm.addResult("Sr", 1, 1);
        QVERIFY(!thrownMessage([&] { rm.importResultsCSV(writeFile(dir, "bad.csv", csv)); }).isEmpty());
        // The old Sr still has value 1 and not 12.5, so an import that fails part way leaves the
        // results as they were.
        compareRows(rm, {{"Sr", 1, 1, Result::ppm}});
        QVERIFY(!thrownMessage([&] { rm.importResultsCSV(dir.filePath("missing.csv")); }).isEmpty());
    }

    void importExcel()
    {
        // The workbook reader lies beside the core and is loaded by the first workbook read (this program
        // links it not, and reads no workbook before).
        QCOMPARE(QFileInfo(WorkbookLoader::libraryPath()).fileName(), QStringLiteral("libmirelo_formats.so"));
        QVERIFY(QFileInfo::exists(WorkbookLoader::libraryPath()));
        // Together with the same check at the end of the test, this proves that the library is
        // loaded by a workbook read and not at program start. A workbook read in an earlier test
        // would break it.
        QVERIFY(!mapped("libmirelo_formats.so"));

        ReferenceMaterial shared;
        // Shares its name with a row of the workbook, so it must be replaced; the new Rb then
        // stands where the workbook has it, after the blank row.
        shared.addResult("Rb", 9, 9);
        shared.importResultsExcel(testPath(MIRELO_TEST_DATA "/shared-strings.xlsx"));
        // The blank row 3 gives an empty name; "3.25" stored as text reads as the number; a formula its cached value.
        compareRows(shared, {{"Sr", 12.5, 0.4, Result::unknown},
                             {"", 0, 0, Result::unknown},
                             {"Rb", 3.25, 0.2, Result::unknown},
                             {"Ba", 40, 1, Result::unknown}});

        ReferenceMaterial inlined;
        inlined.importResultsExcel(testPath(MIRELO_TEST_DATA "/inline-strings.xlsx"));
        compareRows(
            inlined,
            {{"Zr", 100, 5, Result::ppm}, {"Th232", 2, 0.1, Result::unknown}, {"Hf", 7, 0, Result::wtpc_oxide}});

        // A workbook with no table to read, a missing file and a folder give no results and throw
        // nothing, unlike a missing CSV file.
        for (const char *path :
             {MIRELO_TEST_DATA "/chart-sheet.xlsx", MIRELO_TEST_DATA "/missing.xlsx", MIRELO_TEST_DATA "/../refmat"}) {
            ReferenceMaterial none;
            none.importResultsExcel(testPath(path));
            QVERIFY2(none.results()->isEmpty(), path);
        }
        QVERIFY(mapped("libmirelo_formats.so"));
    }

    // Without the format library beside the core, a workbook read fails with a message and changes nothing.
    // Run in a child of this program that loads a copy of the core from a folder of its own.
    void importExcelWithoutReader()
    {
        const QString path = testPath(MIRELO_TEST_DATA "/shared-strings.xlsx");
        // The variable is set for the child process alone and selects its half of the test. The
        // return at the end of this block keeps the child from starting a child of its own.
        if (qEnvironmentVariableIsSet("MIRELO_NO_WORKBOOK_READER")) {
            // The library path follows the core that is loaded. If this fails, the child has
            // picked up the usual core and not the lone copy.
            QVERIFY(!QFileInfo::exists(WorkbookLoader::libraryPath()));
            ReferenceMaterial rm;
            rm.addResult("Rb", 9, 9);
            const QString message = thrownMessage([&] { rm.importResultsExcel(path); });
            QVERIFY2(message.startsWith(QStringLiteral("Could not load the workbook reader: ")), qPrintable(message));
            QVERIFY2(message.contains(QStringLiteral("libmirelo_formats.so")), qPrintable(message));
            // The Rb result added before the failed import is still the only one.
            QCOMPARE(rm.results()->size(), 1);
            return;
        }
        QTemporaryDir alone;
        QVERIFY(alone.isValid());
        // Only the core is copied, from the folder where the format library also lies, so the
        // child has a core without its neighbour.
        QVERIFY(QFile::copy(QFileInfo(WorkbookLoader::libraryPath()).absolutePath() + "/libmirelo_core.so",
                            alone.filePath("libmirelo_core.so")));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Makes the dynamic loader look in the temporary folder. insert() replaces an inherited
        // value, so folders listed there before are not searched by way of this variable.
        environment.insert("LD_LIBRARY_PATH", alone.path());
        environment.insert("MIRELO_NO_WORKBOOK_READER", "1");
        child.setProcessEnvironment(environment);
        // The function name as argument limits the child to this one test.
        child.start(QCoreApplication::applicationFilePath(), {"importExcelWithoutReader"});
        // Waits at most 60 seconds, so a child that hangs fails the test and does not block it for
        // good.
        QVERIFY(child.waitForFinished(60000));
        const QByteArray output = child.readAllStandardOutput();
        // The program's other test classes, which lack this function, report that alone.
        QVERIFY2(child.exitStatus() == QProcess::NormalExit, output.constData());
        // The pass line is the real proof that the child ran its half and succeeded. It must match
        // Qt Test's plain text output exactly, spaces included, and a renamed class or function
        // has to be changed here too.
        QVERIFY2(output.contains("PASS   : TestReferenceMaterial::importExcelWithoutReader()"), output.constData());
    }
};

MIRELO_TEST(TestReferenceMaterial)

#include "tst_referencematerial.moc"
