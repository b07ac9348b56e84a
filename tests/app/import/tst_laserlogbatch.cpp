/*
 * Checks the two ways laser data enters the session: log files joined into one and imported as a
 * batch, and test laser info files whose rows become samples and time columns. The batch path also
 * aligns the log with the signal and makes selections, so it needs instrument data in the store
 * first. Input files are written to a temporary folder owned by the test object.
 */
#include "thrownmessage.h"
#include "import/importhelper.h"
#include "import/laserlogbatch.h"
#include "importfixture.h"
#include "records/laserlogsample.h"
#include "testregistry.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

using namespace ifx;

namespace {

std::vector<double> values(const QSharedPointer<ImportedLaserLogFile> &log, ImportedLaserLogFile::LaserArrayName name)
{
    // A column that was not set is a null pointer and comes back as an empty vector.
    const auto column = log->laserData(name);
    return column ? std::vector<double>(column->begin(), column->end()) : std::vector<double>();
}

} // namespace

class TestLaserLogBatch : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString file(const QString &name, const QByteArray &content) { return writeFile(m_dir.filePath(name), content); }

    static QByteArray joined(const QStringList &paths)
    {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        joinLaserLogFiles(paths, buffer);
        return buffer.data();
    }

private Q_SLOTS:
    void joining()
    {
        const QString a = file("a.csv", "header\na1\na2\n");
        const QString b = file("b.csv", "header\nb1");
        const QString c = file("c.csv", "header\nc1\n");
        // The header is kept from the first file only. b.csv does not end in a line feed, so one
        // is added; otherwise b1 and c1 would merge into one row.
        QCOMPARE(joined({a, b, c}), QByteArray("header\na1\na2\nb1\nc1\n"));
        // An absent file is passed over, and the header then comes from the first file that can be
        // read, here b.csv.
        QCOMPARE(joined({m_dir.filePath("absent.csv"), b, a}), QByteArray("header\nb1\na1\na2\n"));
        QCOMPARE(ImportHelper::instance()->importLaserLogData({}), QSharedPointer<ImportedLaserLogFile>());
    }

    void batchImportsAlignsAndSelects()
    {
        const QList<Shot> shots{{"A", 40, 60}, {"B", 100, 130}};
        sessionWithSignal(shots);
        const QString first = file("first.csv", logText({shots.at(0)}, 2.0));
        const QString rest = file("rest.csv", logText({shots.at(1)}, 2.0));
        const auto log = ImportHelper::instance()->importLaserLogData({first, rest});
        QVERIFY(log);
        QCOMPARE(log->samples().size(), 2);
        // The log was written with a lag of 2, and the import must find it again by itself to
        // within 0.5.
        QVERIFY(std::abs(log->timeOffset() - 2.0) <= 0.5);
        QVERIFY(Session().data()->selectionGroup(QStringLiteral("A")));
        QVERIFY(Session().data()->firstBaselineGroup());
        QVERIFY(QFile::exists(log->fileName()));
        // The batch leaves the log's file on disk after the import, so the test deletes it.
        QFile::remove(log->fileName());

        Session().data()->reset();
        // The store's refusal while no instrument data is loaded reaches the caller.
        const QString refusal = thrownMessage([&] { ImportHelper::instance()->importLaserLogData({first}); });
        // Only the two ends of the message are compared, so the words between them may change.
        QVERIFY2(refusal.startsWith(QStringLiteral("You must import your ")) &&
                     refusal.endsWith(QStringLiteral(" data before importing the laser log file.")),
                 qPrintable(refusal));
    }

    void testLaserInfo()
    {
        DataManager &store = *Session().data();
        store.reset();
        // The rows are out of time order, one is too short and one has an extra field. The short
        // row is dropped and the long one accepted, which leaves three samples in file order, so
        // First sits at index 1.
        const QString path = file(
            "laser.log", "Sequence Number, SubPoint Number,rest\n"
                         "C:\\data\\run2.csv,Second,5000,6000,10,20,1,2,3,4,Circle,10,45,5\n"
                         "C:\\data\\run1.csv,First,1500,2500,30,40,5,6,7,8,Square,20,0,x\n"
                         "too,short\n"
                         "C:\\data\\run3.csv,Third,3000,4000,1,1,0,0,0,0,Circle,1,0,1,extra\n");
        ImportHelper::instance()->importTestLaserInfo(path);
        const auto logs = store.importedLaserLogFiles();
        QCOMPARE(logs.size(), 1);
        const auto log = logs.first();
        QCOMPARE(log->samples().size(), 3);
        // Times are given in milliseconds and stored in seconds. The log spans the earliest start,
        // 1500 from the second row, to the latest end, 6000 from the first.
        QCOMPARE(log->startTimestamp(), 1.5);
        QCOMPARE(log->endTimestamp(), 6.0);
        const auto first = log->samples().at(1);
        QCOMPARE(first->sampleName(), QStringLiteral("First"));
        QCOMPARE(first->property("LiveFile").toString(), QStringLiteral("C:\\data\\run1.csv"));
        QCOMPARE(first->scanSpeed(), 0.0);
        QCOMPARE(first->spotShape(), QStringLiteral("Square"));
        const std::vector<double> time = values(log, ImportedLaserLogFile::lasertime);
        QCOMPARE(time.size(), size_t(12));
        // A row becomes four points: just before the start, start, end and just after the end,
        // with the laser state 0, 1, 1, 0. The second row fills indexes 4 to 7, so 1500 and 2500
        // give 1.5 and 2.5 with 1e-6 on either side.
        QCOMPARE(std::vector<double>(time.begin() + 4, time.begin() + 8),
                 (std::vector<double>{1.5 - 1e-6, 1.5, 2.5, 2.5 + 1e-6}));
        QCOMPARE(values(log, ImportedLaserLogFile::laserstate),
                 (std::vector<double>{0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0}));
        QCOMPARE(values(log, ImportedLaserLogFile::laserz), std::vector<double>(12, 0.0));
        QCOMPARE(values(log, ImportedLaserLogFile::laservertexnumber), std::vector<double>(12, 0.0));
        QCOMPARE(values(log, ImportedLaserLogFile::laserspotshape), std::vector<double>(12, 1.0));
        // The row's position fields are 5, 6, 7, 8: x is 5 at the start points and 7 at the end
        // points.
        QCOMPARE(values(log, ImportedLaserLogFile::laserx)[4], 5.0);
        QCOMPARE(values(log, ImportedLaserLogFile::laserx)[7], 7.0);

        store.reset();
        // A file with only the header still adds a log, with no samples, a start of 0 and no time
        // points.
        ImportHelper::instance()->importTestLaserInfo(file("header.log", "Sequence Number, SubPoint Number\n"));
        const auto empty = store.importedLaserLogFiles().value(0);
        QVERIFY(empty && empty->samples().isEmpty());
        QCOMPARE(empty->startTimestamp(), 0.0);
        QVERIFY(values(empty, ImportedLaserLogFile::lasertime).empty());
    }

    // The first line decides, and it must contain the blank after the comma; further columns may
    // follow. An empty or absent file is not recognised.
    void recognisingTestLaserInfoFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("expected");
        QTest::newRow("header") << QByteArray("Sequence Number, SubPoint Number,x\n1\n") << true;
        QTest::newRow("no blank") << QByteArray("Sequence Number,SubPoint Number\n") << false;
        QTest::newRow("second line") << QByteArray("x\nSequence Number, SubPoint Number\n") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void recognisingTestLaserInfoFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, expected);
        QCOMPARE(ImportHelper::isTestLaserInfoFile(file(QStringLiteral("%1.log").arg(QTest::currentDataTag()), content)),
                 expected);
        QVERIFY(!ImportHelper::isTestLaserInfoFile(m_dir.filePath("absent.log")));
    }
};

MIRELO_TEST(TestLaserLogBatch)
#include "tst_laserlogbatch.moc"
