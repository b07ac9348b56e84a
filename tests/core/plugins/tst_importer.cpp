/*
 * Tests AbstractImporter through a small subclass that records its importData calls and the thread
 * they ran on. importDataAsync either runs the import inside the call or, with the
 * Multithreading/Importers setting on, hands it to another thread, where a semaphore holds it so
 * that the running state can be observed. The table-driven cases feed the static convertTimeStamp
 * with stamps and formats and check the date, the number of logged errors and the effect of the
 * ImportLocale setting.
 */
#include "log/log.h"
#include "plugins/abstractimporter.h"
#include "testregistry.h"
#include "treefixture.h"

#include <QLocale>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

namespace {

// An importer whose import waits until the test lets it go.
class GatedImporter : public AbstractImporter
{
    Q_OBJECT

public:
    GatedImporter() : AbstractImporter(QStringLiteral("Gated")) {}
    bool correctFormat() override { return true; }
    QString fileExtensions() override { return QStringLiteral(".gate"); }
    QFuture<void> future() const { return m_importFuture; }
    const QFutureWatcher<void> &watcher() const { return m_importWatcher; }

    // Starts with no permits, so an acquire blocks until the test calls release.
    QSemaphore gate;
    bool gated = false;
    // Written without a lock by whichever thread runs the import. A test that uses a worker must
    // wait for the future before it reads this or thread.
    QList<bool> calls;
    QThread *thread = nullptr;

public Q_SLOTS:
    void importData(bool addToSession = true) override
    {
        if (gated)
            gate.acquire();
        calls << addToSession;
        thread = QThread::currentThread();
        emit finished();
    }
};

// The result is in local time, QDateTime's default, so the expected values stand for stamps read
// as local time.
QDateTime at(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

} // namespace

class TestImporter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init before each test function and each data row. The row for the English
    // default writes no ImportLocale itself, so it relies on the German rows before it leaving
    // none behind.
    void init() { tree::resetSettings(); }

    void fileNameAndMachine()
    {
        GatedImporter importer;
        QCOMPARE(importer.machineName(), QStringLiteral("Gated"));
        QVERIFY(importer.fileName().isEmpty());
        importer.setFileName(QStringLiteral("/data/run.csv"));
        QCOMPARE(importer.fileName(), QStringLiteral("/data/run.csv"));
        // The "fileName" property and the plain accessors must share one value, so it is written
        // through one and read through the other.
        QCOMPARE(importer.property("fileName").toString(), QStringLiteral("/data/run.csv"));
        QVERIFY(importer.setProperty("fileName", QStringLiteral("/data/other.csv")));
        QCOMPARE(importer.fileName(), QStringLiteral("/data/other.csv"));
        importer.setMachineName(QStringLiteral("iCAP"));
        QCOMPARE(importer.machineName(), QStringLiteral("iCAP"));
        QVERIFY(!importer.parent());
    }

    void asyncOnCallingThread()
    {
        GatedImporter importer;
        QSignalSpy finished(&importer, &AbstractImporter::finished);
        importer.importDataAsync();
        // No event loop has run since the call, so a count of 1 already shows that the import took
        // place inside importDataAsync.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(importer.calls, QList<bool>{true});
        QCOMPARE(importer.thread, QThread::currentThread());
        importer.importDataAsync(false);
        QCOMPARE(importer.calls, (QList<bool>{true, false}));

        // By name through the meta-object, without the argument.
        QVERIFY(QMetaObject::invokeMethod(&importer, "importData"));
        // An omitted default argument gives the meta-object a second, parameterless method, and
        // calling that one must still pass true.
        QCOMPARE(importer.calls.last(), true);
        QVERIFY(QMetaObject::invokeMethod(&importer, "importDataAsync"));
        // Two direct calls and two by name make 4, so the nested importDataAsync ran its import at
        // once as well.
        QCOMPARE(importer.calls.size(), 4);
        QCOMPARE(importer.calls.last(), true);
    }

    void asyncOnWorker()
    {
        QSettings().setValue(QStringLiteral("Multithreading/Importers"), true);
        GatedImporter importer;
        // Must be set before the import starts. Otherwise the worker could finish before the
        // checks for a running future and a count of 0.
        importer.gated = true;
        QSignalSpy finished(&importer, &AbstractImporter::finished);
        importer.importDataAsync();
        QVERIFY(importer.future().isRunning());
        QVERIFY(importer.watcher().future() == importer.future());
        QCOMPARE(finished.count(), 0);
        importer.gate.release();
        QTRY_COMPARE(finished.count(), 1);
        // The signal is emitted from within importData, so seeing it does not prove that the
        // worker has left the importer. Waiting here makes calls and thread fit to read and keeps
        // the importer alive until the worker is done with it.
        importer.future().waitForFinished();
        QCOMPARE(importer.calls, QList<bool>{true});
        QVERIFY(importer.thread != QThread::currentThread());
    }

    void convertTimeStamp_data()
    {
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QDateTime>("expected");
        QTest::addColumn<int>("errors");
        // A default-constructed QDateTime is invalid, which marks the rows where no date may come
        // out.
        const QDateTime invalid;
        const QDateTime march5 = at(2021, 3, 5, 14, 22, 7);

        QTest::newRow("day first, leading zero") << "05 03 2021 14 22 07"
                                                 << "dd MM yyyy hh mm ss" << march5 << 0;
        QTest::newRow("day first, one digit") << "5 03 2021 14 22 07"
                                              << "dd MM yyyy hh mm ss" << march5 << 0;
        // The format names no AM/PM field, yet the suffix counts: 02 with PM becomes 14, the hour
        // in march5.
        QTest::newRow("month first with PM") << "03 05 2021 02 22 07 PM"
                                             << "MM dd yyyy hh mm ss" << march5 << 0;
        QTest::newRow("month first, one digit") << "3 05 2021 14 22 07"
                                                << "MM dd yyyy hh mm ss" << march5 << 0;
        QTest::newRow("am/pm in lower case") << "03 05 2021 02 22 07 pm"
                                             << "MM dd yyyy hh mm ss" << march5 << 0;
        QTest::newRow("short month, one-digit hour") << "15 Mar 2021 9 05 00"
                                                     << "dd MMM yyyy hh mm ss" << at(2021, 3, 15, 9, 5, 0) << 0;
        QTest::newRow("full month name") << "March 05 2021 14 22 07"
                                         << "MMMM dd yyyy hh mm ss" << march5 << 0;
        QTest::newRow("year first") << "2021 03 05 14 22 07"
                                    << "yyyy MM dd hh mm ss" << march5 << 0;
        QTest::newRow("year, day, month") << "2021 05 03 14 22 07"
                                          << "yyyy dd MM hh mm ss" << march5 << 0;
        // This blank-separated format fails silently: the result is invalid but nothing is logged,
        // unlike the general format in the last row, which logs one error for the same stamp.
        QTest::newRow("named format that does not fit") << "garbage"
                                                        << "dd MM yyyy hh mm ss" << invalid << 0;

        // Two-digit years turn over between 79 and 80: 21 gives 2021 and 79 gives 2079, but 80
        // gives 1980 and 99 gives 1999. Qt's own "yy" would read 21 as 1921, so the century has to
        // be corrected.
        QTest::newRow("two-digit year 21") << "21 03 15 10 00 00"
                                           << "yy MM dd hh mm ss" << at(2021, 3, 15, 10, 0, 0) << 0;
        QTest::newRow("two-digit year 79") << "79 03 15 10 00 00"
                                           << "yy MM dd hh mm ss" << at(2079, 3, 15, 10, 0, 0) << 0;
        QTest::newRow("two-digit year 80") << "80 03 15 10 00 00"
                                           << "yy MM dd hh mm ss" << at(1980, 3, 15, 10, 0, 0) << 0;
        QTest::newRow("two-digit year 99") << "99 03 15 10 00 00"
                                           << "yy MM dd hh mm ss" << at(1999, 3, 15, 10, 0, 0) << 0;
        // A year already written in full is kept, with no century added to 2021.
        QTest::newRow("four digits in the yy field") << "2021 03 15 10 00 00"
                                                     << "yy MM dd hh mm ss" << at(2021, 3, 15, 10, 0, 0) << 0;
        QTest::newRow("yy field not first") << "15 03 21 10 00 00 AM"
                                            << "dd MM yy hh mm ss" << at(2021, 3, 15, 10, 0, 0) << 0;
        // Split at blanks, this format has "dd/MM/yy" as one field, so the year must be found
        // within it rather than as a field of its own.
        QTest::newRow("yy inside a field, 21") << "15/03/21 10:00:00"
                                               << "dd/MM/yy hh:mm:ss" << at(2021, 3, 15, 10, 0, 0) << 0;
        QTest::newRow("yy inside a field, 85") << "15/03/85 10:00:00"
                                               << "dd/MM/yy hh:mm:ss" << at(1985, 3, 15, 10, 0, 0) << 0;
        // The format has yy as its third field while the stamp has only two. The outcome is an
        // invalid date and one logged error.
        QTest::newRow("fewer fields than the yy position") << "15 03"
                                                           << "dd MM yy hh mm ss" << invalid << 1;
        QTest::newRow("general format") << "2021-03-05 14:22:07"
                                        << "yyyy-MM-dd hh:mm:ss" << march5 << 0;
        QTest::newRow("general format with PM") << "2021-03-05 02:22:07 PM"
                                                << "yyyy-MM-dd hh:mm:ss" << march5 << 0;
        QTest::newRow("general format that does not fit") << "garbage"
                                                          << "yyyy-MM-dd hh:mm:ss" << invalid << 1;
    }

    void convertTimeStamp()
    {
        QFETCH(QString, stamp);
        QFETCH(QString, format);
        QFETCH(QDateTime, expected);
        QFETCH(int, errors);
        // Earlier rows may have left messages in the log, so only the difference counts.
        const unsigned long before = MiLog().messageCount();
        const QDateTime result = AbstractImporter::convertTimeStamp(stamp, format);
        QCOMPARE(result.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(result, expected);
        QCOMPARE(int(MiLog().messageCount() - before), errors);
        if (errors) {
            // With one new message expected, the last index, count minus one, is the entry this
            // conversion wrote.
            const auto entry = MiLog().entryAt(MiLog().messageCount() - 1);
            QCOMPARE(entry->type(), LogEntry::leError);
            QCOMPARE(entry->message(),
                     QStringLiteral("Could not process the date/time stamp %1 with the format string %2.")
                         .arg(stamp, format));
        }
    }

    void importLanguage_data()
    {
        // A QVariant, because ImportLocale may hold either the number of a QLocale language or its
        // English name.
        QTest::addColumn<QVariant>("language");
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("valid");
        QTest::newRow("German number, German month") << QVariant(int(QLocale::German)) << "05 Dezember 2021 14 22 07"
                                                     << "dd MMMM yyyy hh mm ss" << true;
        QTest::newRow("German name, German month") << QVariant(QStringLiteral("German")) << "Dezember 05 2021 14 22 07"
                                                   << "MMMM dd yyyy hh mm ss" << true;
        QTest::newRow("German, short German month") << QVariant(int(QLocale::German)) << "05 März 2021 9 22 07"
                                                    << "dd MMM yyyy hh mm ss" << true;
        // Once a language is set, English month names are no fallback: "December" fails under
        // German, where "Dezember" works.
        QTest::newRow("German, English month") << QVariant(int(QLocale::German)) << "05 December 2021 14 22 07"
                                               << "dd MMMM yyyy hh mm ss" << false;
        // The invalid QVariant means that the setting is not written at all, which leaves the
        // default language in force.
        QTest::newRow("English default, German month") << QVariant() << "05 Dezember 2021 14 22 07"
                                                       << "dd MMMM yyyy hh mm ss" << false;
    }

    void importLanguage()
    {
        QFETCH(QVariant, language);
        QFETCH(QString, stamp);
        QFETCH(QString, format);
        QFETCH(bool, valid);
        if (language.isValid())
            QSettings().setValue(QStringLiteral("ImportLocale"), language);
        const QDateTime result = AbstractImporter::convertTimeStamp(stamp, format);
        QCOMPARE(result.isValid(), valid);
        // The month is checked as well, because a valid date alone would not show that the name
        // was understood: "März" must give 3, and the other valid rows are all in December.
        if (valid)
            QCOMPARE(result.date().month(), stamp.contains(QStringLiteral("März")) ? 3 : 12);
    }
};

MIRELO_TEST(TestImporter)
#include "tst_importer.moc"
