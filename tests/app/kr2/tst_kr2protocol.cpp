/*
 * Checks how JSON from the controller becomes patterns, run history entries, a status and events,
 * and what happens when that JSON is malformed. Most tests start from a stored record or a
 * literal, change one detail and compare the outcome, with data tables listing the cases.
 * readError() turns a pattern read into one number, so success and each kind of failure fit in one
 * column; the numbers are the exception ids of nlohmann::json. No connection is needed, since the
 * readers and decodeEvent() are called directly.
 */
#include "kr2fixture.h"
#include "testregistry.h"

#include "kr2/kr2clientthread.h"
#include "kr2/kr2pattern.h"
#include "kr2/kr2tavrel.h"

#include <QtTest>

#include <functional>

// The controller's records and event messages as the link reads them.
class TestKr2Protocol : public QObject
{
    Q_OBJECT

    using json = nlohmann::json;

    // Parsed anew on each call, so a test can alter its copy without affecting the others.
    static json fullPattern() { return kr2test::readJsonFile(kr2test::testData(QStringLiteral("pattern.json"))); }

    // The error id of reading the pattern after change, 0 when it reads.
    static int readError(const std::function<void(json &)> &change)
    {
        // The change is applied before the try block, so an exception from a faulty edit is not
        // taken for a reading error.
        json pattern = fullPattern();
        change(pattern);
        try {
            readKR2Pattern(pattern);
            return 0;
        } catch (const json::exception &error) {
            // The ids used here are 302 for a value of the wrong type, 304 for a member lookup on
            // something that is no object, and 403 for a missing key. None of the library's ids is
            // 0, which leaves 0 free for success.
            return error.id;
        }
    }

private Q_SLOTS:
    void readsTheFullPattern()
    {
        const KR2Pattern pattern = readKR2Pattern(fullPattern());
        QCOMPARE(pattern.Name, QStringLiteral("Line 57"));
        QCOMPARE(pattern.PatternNumber, 57);
        QCOMPARE(pattern.Id, QStringLiteral("id-57"));
        // The type is kept as a plain int, hence the casts on the enumerators here and for the
        // scan direction.
        QCOMPARE(pattern.Type, int(ImagingLineRaster));
        QVERIFY(pattern.isImaging());
        QCOMPARE(int(pattern.Vertices.size()), 2);
        QCOMPARE(pattern.Vertices[0].Y, 200.25f);
        QCOMPARE(pattern.Vertices[1].Z, -2.0f);
        QCOMPARE(pattern.EstimateTime, 42.5);
        QCOMPARE(pattern.ImageModeScanDirection, int(TopToBottom));
        QVERIFY(pattern.ScanAllLinesInSameDirecion);
        QVERIFY(!pattern.ScanAllPassesInSameDirecion);
        QVERIFY(pattern.CloseShutterAfterScan);
        const KR2PatternPass &pass = pattern.AblationPass;
        QCOMPARE(pass.RepRate, 20);
        QCOMPARE(pass.EnergyPercent, 55.5f);
        QVERIFY(pass.FluenceMode && pass.UseXyr);
        QCOMPARE(pass.Xyr.R, 45);
        QCOMPARE(pass.ImagingModeInfo.ScanSpeed, 10.5);
        QCOMPARE(int(pass.ImagingModeInfo.ImagingShotInfo.size()), 2);
        QCOMPARE(pass.ImagingModeInfo.ImagingShotInfo[0].NumShots, 600);
        QCOMPARE(pass.ImagingModeInfo.ImagingShotInfo[0].LastShotPoint.X, 120.5f);
        QCOMPARE(pass.ImagingModeInfo.ImagingShotInfo[0].Remainder, 0.25);
        QCOMPARE(pattern.PreablationPass.DwellTime, 0);
        // Reading this record leaves both paths empty, so they must be filled from elsewhere
        // before the pattern's run can be imported.
        QVERIFY(pattern.dataFilePath.isEmpty() && pattern.logFilePath.isEmpty());
    }

    void readingRules_data()
    {
        QTest::addColumn<QString>("member"); // path into the pattern, "/" separated
        QTest::addColumn<QString>("value");  // JSON, or "-" to remove the member
        QTest::addColumn<int>("error");      // expected error id, 0 for a successful read
        QTest::newRow("missing member") << "Name"
                                        << "-" << 403;
        // The pass is replaced by the number 3, and the error comes from looking up a member in
        // it: 304, not the 302 of a wrong value type.
        QTest::newRow("member of a non-object") << "AblationPass"
                                                << "3" << 304;
        QTest::newRow("text from a number") << "Name"
                                            << "5" << 302;
        // The library converts between number types without complaint, so a fraction is cut off
        // and not rejected.
        QTest::newRow("int from a float") << "AblationPass/NumPasses"
                                          << "2.9" << 0;
        QTest::newRow("int from a bool") << "AblationPass/NumPasses"
                                         << "true" << 0;
        QTest::newRow("int from a string") << "AblationPass/NumPasses"
                                           << R"("2")" << 302;
        // The library's conversion to double, its own floating type, takes numbers only, while its
        // general conversion to int or float also takes booleans. Changing a field from float to
        // double therefore changes which input is accepted.
        QTest::newRow("double from a bool") << "AblationPass/Overlap"
                                            << "true" << 302;
        QTest::newRow("double from an int") << "AblationPass/Overlap"
                                            << "3" << 0;
        QTest::newRow("bool from a number") << "AblationPass/AutoRotate"
                                            << "1" << 302;
        QTest::newRow("list from an object") << "Vertices"
                                             << "{}" << 302;
        QTest::newRow("float from a bool") << "AblationPass/Fluence"
                                           << "false" << 0;
        // The shot list is the lenient part: missing or of the wrong type, it does not stop the
        // read. Its neighbour TimeToFirstShot, in the same object, is still required.
        QTest::newRow("no shot list") << "AblationPass/ImagingModeInfo/ImagingShotInfo"
                                      << "-" << 0;
        QTest::newRow("shot list not a list") << "AblationPass/ImagingModeInfo/ImagingShotInfo"
                                              << "7" << 0;
        QTest::newRow("no time to first shot") << "AblationPass/ImagingModeInfo/TimeToFirstShot"
                                               << "-" << 403;
        // The key must be spelt exactly as in the record, misspelling included; correcting it in
        // the reader alone would make every such record fail with 403.
        QTest::newRow("misspelt member") << "ScanAllLinesInSameDirecion"
                                         << "-" << 403;
    }

    void readingRules()
    {
        QFETCH(QString, member);
        QFETCH(QString, value);
        QFETCH(int, error);
        QCOMPARE(readError([&](json &pattern) {
                     const QStringList path = member.split(QLatin1Char('/'));
                     json *target = &pattern;
                     // Stops one step before the last name, so target is the object that holds the
                     // member. For "AblationPass/NumPasses" it takes one step into AblationPass;
                     // for "Name" it takes none and target stays the pattern itself.
                     for (int i = 0; i + 1 < path.size(); ++i)
                         target = &(*target)[path[i].toStdString()];
                     // A lone "-" is not valid JSON, so the marker cannot be confused with a value
                     // to be parsed.
                     if (value == QLatin1String("-"))
                         target->erase(path.last().toStdString());
                     else
                         (*target)[path.last().toStdString()] = json::parse(value.toStdString());
                 }),
                 error);
    }

    // readingRules only shows that these inputs are accepted; this checks what they become: 2.9 is
    // cut to 2, true counts as 1 and the integer 3 reads as 3.0.
    void readValuesFollowTheRules()
    {
        json pattern = fullPattern();
        pattern["AblationPass"]["NumPasses"] = 2.9;
        pattern["AblationPass"]["BurstCount"] = true;
        pattern["AblationPass"]["Overlap"] = 3;
        // Only the second entry is damaged. The missing number raises no error, unlike a missing
        // member elsewhere in the pattern, so an empty list can also mean that an entry was
        // incomplete.
        pattern["AblationPass"]["ImagingModeInfo"]["ImagingShotInfo"][1].erase("NumShots");
        const KR2Pattern read = readKR2Pattern(pattern);
        QCOMPARE(read.AblationPass.NumPasses, 2);
        QCOMPARE(read.AblationPass.BurstCount, 1);
        QCOMPARE(read.AblationPass.Overlap, 3.0);
        QVERIFY(read.AblationPass.ImagingModeInfo.ImagingShotInfo.empty()); // one bad entry empties the list
    }

    void enumerationTexts()
    {
        QCOMPARE(patternTypeName(14), QStringLiteral("ImagingLineRaster"));
        // Numbers outside the known range, above or below, give "Unknown" and no error.
        QCOMPARE(patternTypeName(20), QStringLiteral("Unknown"));
        QCOMPARE(patternTypeName(-1), QStringLiteral("Unknown"));
        QCOMPARE(patternTypeFromName(QStringLiteral("SpotGrid")), 0);
        // Matching is case-sensitive. A type name that is not found gives 16, because 0 is already
        // the valid SpotGrid and could not signal a failure.
        QCOMPARE(patternTypeFromName(QStringLiteral("spotgrid")), 16);
        QCOMPARE(scanDirectionName(3), QStringLiteral("BottomToTop"));
        QCOMPARE(scanDirectionName(4), QStringLiteral("Unknown"));
        QCOMPARE(scanDirectionFromName(QStringLiteral("TopToBottom")), 2);
        // For scan directions the fallback is 0, so "Unknown" and a name that does not exist give
        // the same number.
        QCOMPARE(scanDirectionFromName(QStringLiteral("Unknown")), 0);
        QCOMPARE(scanDirectionFromName(QStringLiteral("Sideways")), 0);
    }

    void runHistoryRecords()
    {
        const json entries = kr2test::readJsonFile(kr2test::testData(QStringLiteral("tavrel.json")));
        const QList<KR2TavrelEntry> read = readKR2TavrelEntries(entries);
        QCOMPARE(read.size(), 3);
        // The start time is read as local time, so the expected value does not depend on the
        // machine's time zone.
        QCOMPARE(read[1].ExperimentStartTime, QDateTime(QDate(2026, 12, 2), QTime(10, 0, 0), Qt::LocalTime));
        QCOMPARE(read[0].DataDictionary.at(0).ElementName, QStringLiteral("Ca43"));
        QCOMPARE(read[2].FilePathICP, QStringLiteral("C:\\data\\run9.csv"));

        // Works on a copy, because entries[0] is used unchanged further down.
        json blank = entries[0];
        blank["ExperimentStartTime"] = "2026-12-01 10:00:00";
        // A space between date and time is not accepted, but it yields an invalid QDateTime and no
        // exception, so callers have to check isValid() themselves.
        QVERIFY(!readKR2TavrelEntry(blank).ExperimentStartTime.isValid());

        try {
            readKR2TavrelEntries(entries[0]);
            // Reached only when no exception came; without it a read that wrongly succeeded would
            // pass unnoticed.
            QFAIL("an object is no list of entries");
        } catch (const json::type_error &error) {
            QCOMPARE(error.id, 302);
        }

        const KR2TavrelStatus status = readKR2TavrelStatus(json::parse(
            R"({"IsConnected":true,"IpAddress":"10.0.0.2","SyncEnabled":false,"IsConfigured":true,"Timeout":30})"));
        // The record holds the integer 30, which is read as a double.
        QCOMPARE(status.Timeout, 30.0);
        QCOMPARE(status.IpAddress, QStringLiteral("10.0.0.2"));
    }

    void decodesEvents_data()
    {
        QTest::addColumn<QString>("arguments"); // the event's JSON argument array
        QTest::addColumn<bool>("decoded");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariantMap>("payload");
        // Builds the form in which events arrive: the object is written out as text and that text
        // is the only element of an array, so {"EventType":"E"} becomes ["{\"EventType\":\"E\"}"].
        // The payload is in turn text inside that text.
        const auto message = [](const json &object) {
            return QString::fromStdString(json::array({object.dump()}).dump());
        };
        // In the raw string the two backslashes are a JSON escape, so the decoded path holds a
        // single one, as does the expected C++ literal.
        QTest::newRow("data event") << message({{"EventType", "ICPDataRecievedEvent"},
                                                {"Payload", R"({"PatternId":57,"FilePathICP":"C:\\a.csv"})"}})
                                    << true << "ICPDataRecievedEvent"
                                    << QVariantMap{{"PatternId", 57.0}, {"FilePathICP", QStringLiteral("C:\\a.csv")}};
        // Text that cannot be parsed still counts as decoded, with empty name and payload, so a
        // true result alone does not promise a usable event.
        QTest::newRow("text is no JSON") << R"(["not json"])" << true << QString() << QVariantMap();
        // The payload has to be text holding a JSON object. Given directly as an object, or as
        // text holding a list, it comes out empty while the event name survives.
        QTest::newRow("payload is an object")
            << message({{"EventType", "Moved"}, {"Payload", {{"X", 1}}}}) << true << "Moved" << QVariantMap();
        QTest::newRow("no event type") << message({{"Payload", R"({"A":"b"})"}}) << true << QString()
                                       << QVariantMap{{"A", QStringLiteral("b")}};
        QTest::newRow("payload no object")
            << message({{"EventType", "E"}, {"Payload", "[1,2]"}}) << true << "E" << QVariantMap();
        // False is expected when the first argument is absent or is not text.
        QTest::newRow("no argument") << "[]" << false << QString() << QVariantMap();
        QTest::newRow("argument no text") << R"([{"EventType":"E"}])" << false << QString() << QVariantMap();
    }

    void decodesEvents()
    {
        QFETCH(QString, arguments);
        QFETCH(bool, decoded);
        QString readName;
        QVariantMap readPayload;
        QCOMPARE(KR2ClientThread::decodeEvent(json::parse(arguments.toStdString()), &readName, &readPayload), decoded);
        // After a false result the outputs are not compared, so the name and payload in those
        // table rows are only fillers.
        if (!decoded)
            return;
        QFETCH(QString, name);
        QFETCH(QVariantMap, payload);
        QCOMPARE(readName, name);
        QCOMPARE(readPayload, payload);
    }
};

MIRELO_TEST(TestKr2Protocol)
#include "tst_kr2protocol.moc"
