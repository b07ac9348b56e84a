/*
 * Checks how a date format is guessed for the date text in an export's header: the text is cut
 * from the file, candidate formats are tried on it in a fixed order, and the winner lets an
 * importer read the start time. The central check picks a format twice for the same text, through
 * guessDateFormat and through everyConversion with guessOver, which leave no candidate out, and
 * both must agree. Slots that write agilentDateFormat to QSettings remove it as their last step,
 * because the setting is shared by the whole run. Two slots are skipped when the real exports are
 * absent.
 */
#include "agilentimporter.h"
#include "import/dateformatdetection.h"
#include "import/datetextshape.h"
#include "import/onestepimport.h"
#include "importfixture.h"
#include "log/log.h"
#include "messagecapture.h"
#include "plugins/abstractimporter.h"
#include "testregistry.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace ifx;

namespace {

// Gives a null string when the path does not exist, so a caller can skip its test on isEmpty()
// instead of failing on a machine without the data.
QString sharedData(const QString &relative)
{
    const QString path = QStringLiteral(MIRELO_SHARED_DATA_DIR "/") + relative;
    return QFileInfo::exists(path) ? path : QString();
}

// Splits the raw bytes at line feeds without text mode, so a carriage return stays at the end of
// its line and a file ending in a line feed yields one last empty entry. A file that cannot be
// opened gives an empty list.
QList<QByteArray> linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().split('\n');
}

// Every candidate tried on text, as the guess did before it skipped any: the converted dates in
// trial order, invalid where the candidate does not convert.
QVector<QDateTime> everyConversion(const QString &text)
{
    const QLocale locale = AbstractImporter::timeStampLocale();
    QVector<QDateTime> dates;
    // Failed conversions are appended too, so entry i belongs to candidate i; guessOver and
    // skippedCandidates look candidates up by that index.
    for (const QString &candidate : dateFormatCandidates())
        dates << AbstractImporter::convertTimeStampQuietly(text, candidate, locale);
    return dates;
}

// The guess's rule over all conversions: the first within a day, else the nearest, the later of
// equal ones.
QString guessOver(const QVector<QDateTime> &dates, const QDateTime &reference)
{
    // QMap sorts by key, so first() is the smallest distance, and inserting an existing key
    // replaces its value, so the later of two equally distant candidates stays.
    QMap<qint64, QString> results;
    for (int i = 0; i < dates.size(); ++i) {
        if (!dates.at(i).isValid())
            continue;
        // The absolute value lets dates before and after the reference compete alike. An invalid
        // reference makes the distance 0, so the first candidate that converts ends the loop.
        const qint64 distance = std::llabs(reference.isValid() ? dates.at(i).secsTo(reference) : 0);
        results.insert(distance, dateFormatCandidates().at(i));
        // 86400 seconds are one day. Any distance stored earlier was at least a day, or the loop
        // would have ended there, so this one is the smallest key and first() returns it.
        if (distance < 86400)
            break;
    }
    return results.isEmpty() ? QString() : results.first();
}

} // namespace

class TestDateFormat : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    // The order matters as much as the set: the guess stops at the first candidate within a day
    // and otherwise prefers the later of equal ones, so moving a candidate can change the chosen
    // format.
    void candidatesInTrialOrder()
    {
        const QStringList &all = dateFormatCandidates();
        QCOMPARE(all.size(), 9216);
        QCOMPARE(all.first(), QStringLiteral("M d yy h m s"));
        QCOMPARE(all.last(), QStringLiteral("yyyy dddd MMMM HH mm ss.zzz"));
        // The six orders of the first tokens, then the next day token.
        QStringList dateParts;
        // Each date part is repeated for 48 time parts, so 9216 entries hold 192 date parts and a
        // step of 48 reaches the next one. The seventh, at index 288, is M dd yy: the day token
        // changes only after the six orders are used up.
        for (int i = 0; i < 7 * 48; i += 48)
            dateParts << all.at(i).section(QLatin1Char(' '), 0, 2);
        QCOMPARE(dateParts, QStringList({"M d yy", "M yy d", "d M yy", "d yy M", "yy M d", "yy d M", "M dd yy"}));
        QCOMPARE(all.at(47), QStringLiteral("M d yy HH mm ss.zzz"));
    }

    // The expected texts have slashes and colons turned into blanks and runs of blanks reduced to
    // one, so 3/12/2023 10:15:31 AM becomes 3 12 2023 10 15 31 AM. The Agilent rows carry the date
    // on the third line, the X series rows on the second.
    void dateTexts_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("agilent");
        QTest::addColumn<QString>("expected");
        QTest::newRow("agilent line 3") << QByteArray("a\nb\nAcquired : 3/12/2023 10:15:31 AM using Batch x.b\n")
                                        << true << "3 12 2023 10 15 31 AM";
        QTest::newRow("agilent double blank")
            << QByteArray("a\nb\nAcquired      : Oct 29 2015  03:06:01 pm using AcqMethod x.m\n") << true
            << "Oct 29 2015 03 06 01 pm";
        QTest::newRow("agilent no match") << QByteArray("a\nb\nAcquired: nothing\n") << true << QString();
        QTest::newRow("agilent short file") << QByteArray("a\n") << true << QString();
        QTest::newRow("x series with seconds")
            << QByteArray("h\nDate: 12/03/2023 10:15:31 AM, more\n") << false << "12 03 2023 10 15 31 AM";
        QTest::newRow("x series without seconds")
            << QByteArray("h\nDate: 12/03/2023 10:15 PM\n") << false << "12 03 2023 10 15 PM";
        // Without a date the X series reader gives an empty string that is not null, whereas the
        // Agilent rows above expect a null one.
        QTest::newRow("x series no date") << QByteArray("h\nnothing here\n") << false << "";
    }

    void dateTexts()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, agilent);
        QFETCH(QString, expected);
        const QString path = writeFile(m_dir.filePath(QStringLiteral("%1.csv").arg(QTest::currentDataTag())), content);
        const QString text = agilent ? agilentDateText(path) : xSeriesDateText(path);
        QCOMPARE(text, expected);
        // QString compares null and empty as equal, so the check above cannot tell them apart and
        // isNull() is compared on its own.
        QCOMPARE(text.isNull(), expected.isNull());
        QVERIFY(!text.contains(QStringLiteral("  ")));
    }

    // For the X series reader this sets a missing file apart from a readable one without a date,
    // which gives an empty but non-null string.
    void missingFilesGiveNull()
    {
        QVERIFY(agilentDateText(m_dir.filePath(QStringLiteral("absent.csv"))).isNull());
        QVERIFY(xSeriesDateText(m_dir.filePath(QStringLiteral("absent.csv"))).isNull());
    }

    void realHeaders_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("start");
        // The starts are in 24-hour time, so the afternoon marker has to count: 03 06 01 pm is
        // 15:06:01, and 7 23 34 PM in the next row is 19:23:34.
        QTest::newRow("STD-1") << "agilent/latools-test/STD-1.csv"
                               << "Oct 29 2015 03 06 01 pm" << QDateTime(QDate(2015, 10, 29), QTime(15, 6, 1));
        QTest::newRow("117") << "agilent/zircon/117.csv"
                             << "15 12 2014 7 23 34 PM" << QDateTime(QDate(2014, 12, 15), QTime(19, 23, 34));
    }

    // The guessed format makes the importer read the true start, and the trials log nothing.
    void realHeaders()
    {
        QFETCH(QString, file);
        QFETCH(QString, text);
        QFETCH(QDateTime, start);
        const QString path = sharedData(file);
        if (path.isEmpty())
            QSKIP("The folder of real exports is not there.");
        QCOMPARE(agilentDateText(path), text);

        const unsigned long mark = MiLog().messageCount();
        // The reference is 30 seconds after the true start, so a candidate that reads the text
        // correctly lies within a day and ends the search.
        const QString format = guessDateFormat(text, start.addSecs(30));
        QVERIFY(!format.isEmpty());
        QCOMPARE(MiLog().messageCount(), mark);

        // getDateTimeFromCSV takes no format argument; the guess reaches the importer through this
        // setting, so it must be written before the read.
        QSettings().setValue(QStringLiteral("agilentDateFormat"), format);
        AgilentImporter importer;
        importer.setFileName(path);
        QCOMPARE(importer.getDateTimeFromCSV(linesOf(path)), start);
        QSettings().remove(QStringLiteral("agilentDateFormat"));
    }

    void guessRules()
    {
        // "10 11 12 1 2 3": M d yy gives 2012-10-11 01:02:03, within a day of a reference an hour later.
        const QDateTime early(QDate(2012, 10, 11), QTime(2, 2, 3));
        QCOMPARE(guessDateFormat(QStringLiteral("10 11 12 1 2 3"), early), QStringLiteral("M d yy h m s"));

        // Far from every candidate's date: the nearest wins, the later of equal ones. Every
        // reading of these fields is the same date, so the last candidate that converts wins.
        const QDateTime far(QDate(2030, 1, 1), QTime(0, 0));
        const QString text = QStringLiteral("2015 10 29 15 06 01");
        const QString guessed = guessDateFormat(text, far);
        const QLocale locale = AbstractImporter::timeStampLocale();
        // No reading comes within a day of the reference, so this map needs no early stop to match
        // the guess, unlike guessOver.
        QMap<qint64, QString> byDistance;
        for (const QString &candidate : dateFormatCandidates()) {
            const QDateTime d = AbstractImporter::convertTimeStampQuietly(text, candidate, locale);
            if (d.isValid())
                byDistance.insert(std::llabs(d.secsTo(far)), candidate);
        }
        QCOMPARE(guessed, byDistance.first());

        MessageCapture capture;
        const unsigned long mark = MiLog().messageCount();
        // A text that no candidate converts gives a null format, and the failed trials stay out of
        // both the log count and the captured messages.
        QVERIFY(guessDateFormat(QStringLiteral("not a date at all"), far).isNull());
        QVERIFY(!capture.containsText(QStringLiteral("Time for timestamp format testing")));
        QCOMPARE(MiLog().messageCount(), mark);
    }

    // The column known states whether DateTextShape can judge the text. The four false rows have a
    // marker joined to the seconds, dots in the date, a doubled blank or a sign before the year.
    // Where near is invalid, the test falls back to midnight of 29 October 2015.
    void skippedCandidates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QDateTime>("near");
        const QDateTime none;
        QTest::newRow("latools") << "Oct 29 2015 03 06 01 pm" << true
                                 << QDateTime(QDate(2015, 10, 29), QTime(15, 6, 1));
        QTest::newRow("zircon") << "15 12 2014 7 23 34 PM" << true << QDateTime(QDate(2014, 12, 15), QTime(19, 23, 34));
        QTest::newRow("am") << "Oct 30 2015 11 58 02 am" << true << QDateTime(QDate(2015, 10, 30), QTime(11, 58, 2));
        // The date in near is the day-first reading, 12 March; the month-first reading, 3
        // December, lies 266 days away and so cannot end the search.
        QTest::newRow("x series") << "12 03 2023 10 15 31 AM" << true
                                  << QDateTime(QDate(2023, 3, 12), QTime(10, 15, 31));
        QTest::newRow("no seconds") << "12 03 2023 10 15 PM" << true << none;
        QTest::newRow("year first") << "2015 10 29 15 06 01" << true << QDateTime(QDate(2015, 10, 29), QTime(15, 6, 1));
        QTest::newRow("fraction") << "29 10 15 15 06 01.5" << true << QDateTime(QDate(2015, 10, 29), QTime(15, 6, 1));
        QTest::newRow("fraction pm") << "2015 10 29 3 6 1.250 PM" << true << none;
        QTest::newRow("names") << "Thursday 29 October 2015 15 06 01" << true << none;
        QTest::newRow("short names") << "Thu Oct 29 15 3 6 1" << true << none;
        QTest::newRow("month name late") << "29 Oct 15 15 06 01" << true
                                         << QDateTime(QDate(2015, 10, 29), QTime(15, 6, 1));
        QTest::newRow("all small") << "1 2 3 4 5 6" << true << QDateTime(QDate(2003, 1, 2), QTime(4, 5, 6));
        QTest::newRow("two-digit years") << "10 11 12 1 2 3" << true << QDateTime(QDate(2012, 10, 11), QTime(1, 2, 3));
        QTest::newRow("last century") << "31 12 99 23 59 59" << true << none;
        QTest::newRow("too few fields") << "Oct 29 2015 15 06" << true << none;
        QTest::newRow("words") << "not a date at all" << true << none;
        QTest::newRow("joined pm") << "Oct 29 2015 03 06 01pm" << false << none;
        QTest::newRow("dotted date") << "29.10.2015 15 06 01" << false << none;
        QTest::newRow("double blank") << "2015 10 29  15 06 01" << false << none;
        QTest::newRow("signed year") << "29 10 -15 15 06 01" << false << none;
        // The first and last export of each folder of real exports.
        const QDir agilent(sharedData(QStringLiteral("agilent")));
        for (const QString &name :
             agilent.exists() ? agilent.entryList(QDir::Dirs | QDir::NoDotAndDotDot) : QStringList()) {
            const QDir folder(agilent.filePath(name));
            const QStringList files = folder.entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
            // first() and last() need a non-empty list, so a folder without CSV files contributes
            // an empty one.
            for (const QString &file : files.isEmpty() ? QStringList() : QStringList{files.first(), files.last()}) {
                const QString text = agilentDateText(folder.filePath(file));
                if (!text.isEmpty())
                    QTest::newRow(qPrintable(name + QLatin1Char('/') + file)) << text << true << none;
            }
        }
    }

    // The shape skips only candidates that do not convert the text, so the guess picks what trying
    // every candidate picks: against the time now, a date near the text's and one far from all.
    void skippedCandidates()
    {
        QFETCH(QString, text);
        QFETCH(bool, known);
        QFETCH(QDateTime, near);
        const DateTextShape shape(text, AbstractImporter::timeStampLocale());
        QCOMPARE(shape.known(), known);
        const QVector<QDateTime> dates = everyConversion(text);
        int admitted = 0;
        for (int i = 0; i < dates.size(); ++i) {
            const QString &candidate = dateFormatCandidates().at(i);
            // Admitting a candidate that fails costs only a trial, so it is merely counted.
            // Turning away one that converts could change the guess, so that fails the test and
            // names the format.
            if (shape.admits(candidate))
                ++admitted;
            else
                QVERIFY2(!dates.at(i).isValid(), qPrintable(candidate));
        }
        // A known shape must rule out at least three quarters of the candidates: of 9216, at most
        // 2304 may remain. An unknown shape has no such bound.
        if (known)
            QVERIFY2(admitted <= dates.size() / 4, qPrintable(QString::number(admitted)));
        // The list is built once, so both guesses are measured against the same current time. A
        // valid near plus 30 seconds exercises the early stop, while 2030 exercises the choice of
        // the nearest.
        const QList<QDateTime> references{QDateTime::currentDateTime(), QDateTime(QDate(2030, 1, 1), QTime(0, 0)),
                                          near.isValid() ? near.addSecs(30) : QDateTime(QDate(2015, 10, 29), QTime())};
        for (const QDateTime &reference : references)
            QCOMPARE(guessDateFormat(text, reference), guessOver(dates, reference));
    }

    // With no format stored, or one that fails, the check guesses one for this importer's read alone,
    // logging no failed conversion: the preference stays as it was, and the importer reads the file.
    void guessIsTheImportersAlone_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("nothing stored") << QString();
        // The header's date begins with Oct, which neither dd nor MM can read, so this format
        // fails on the file.
        QTest::newRow("a failing format") << QStringLiteral("dd MM yyyy hh mm ss");
    }

    void guessIsTheImportersAlone()
    {
        QFETCH(QString, stored);
        const QString path = sharedData(QStringLiteral("agilent/latools-test/STD-1.csv"));
        if (path.isEmpty())
            QSKIP("The folder of real exports is not there.");
        if (stored.isEmpty())
            QSettings().remove(QStringLiteral("agilentDateFormat"));
        else
            QSettings().setValue(QStringLiteral("agilentDateFormat"), stored);
        AgilentImporter importer;
        importer.setFileName(path);
        const unsigned long mark = MiLog().messageCount();
        QHash<QString, QString> guesses;
        checkImportDateFormat(path, importer, {}, &guesses);
        // The count is compared only when nothing was stored; for the failing format the messages
        // are left unchecked.
        if (stored.isEmpty())
            QCOMPARE(MiLog().messageCount(), mark);
        // The guess arrives in two places under the setting's own name: as a property of this
        // importer and as an entry in the caller's hash.
        QCOMPARE(importer.property("agilentDateFormat").toString(), QStringLiteral("MMM dd yyyy hh mm ss"));
        QCOMPARE(guesses.value(QStringLiteral("agilentDateFormat")), QStringLiteral("MMM dd yyyy hh mm ss"));
        QCOMPARE(QSettings().value(QStringLiteral("agilentDateFormat")).toString(), stored);
        // An absent key also reads as an empty string, so the check above would miss an empty
        // value written by mistake; contains() catches it.
        QCOMPARE(QSettings().contains(QStringLiteral("agilentDateFormat")), !stored.isEmpty());
        const QList<QByteArray> lines = linesOf(path);
        QVERIFY(importer.getDateTimeFromCSV(lines).isValid());
        QSettings().remove(QStringLiteral("agilentDateFormat"));
    }

    void referenceTimes()
    {
        const QDateTime before = QDateTime::currentDateTime();
        const QDateTime none = referenceTimeFromLaserLogs({});
        // With no logs the answer is the current time, so it is bracketed by two clock readings
        // with a second of slack on each side.
        QVERIFY(none >= before.addSecs(-1) && none <= QDateTime::currentDateTime().addSecs(1));

        const QString first =
            writeFile(m_dir.filePath("l1.csv"), "h\n2019-05-02 10:00:00.000,1\n2019-05-02 10:05:00.000,1\n");
        const QString second = writeFile(m_dir.filePath("l2.csv"), "h\n2019-05-02 11:00:00.250,1\n");
        const QString unreadable = writeFile(m_dir.filePath("l3.csv"), "h\nnot a time,1\n");
        // A log counts with its first data row: l1 gives 10:00, not 10:05. Here l2 supplies the
        // answer, being both last in the list and latest in time. A row whose time cannot be read
        // makes the whole answer invalid, even between two good logs, while an absent file is
        // passed over.
        QCOMPARE(referenceTimeFromLaserLogs({first, second}), QDateTime(QDate(2019, 5, 2), QTime(11, 0, 0, 250)));
        QVERIFY(!referenceTimeFromLaserLogs({first, unreadable, second}).isValid());
        QCOMPARE(referenceTimeFromLaserLogs({m_dir.filePath("absent.csv"), first}),
                 QDateTime(QDate(2019, 5, 2), QTime(10, 0)));
    }
};

MIRELO_TEST(TestDateFormat)
#include "tst_dateformat.moc"
