/*
 * Reads the date texts out of instrument files and searches for the formats that convert them,
 * judged by how near the resulting time lies to a reference. The text functions turn separators
 * into blanks, since a candidate is a date part and a time part with blanks between the fields.
 * guessDateFormat tries the pairs of dateParts and timeParts, asking a DateTextShape first and
 * parsing only what it admits. guessFolderDateFormats applies that guess to a list of texts and
 * carries one format over from text to text. The candidate lists are built once and shared by
 * later calls.
 */
#include "import/dateformatdetection.h"

#include "base/listhelpers.h"
#include "import/datetextshape.h"
#include "plugins/abstractimporter.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <cstdlib>

namespace {

// The date parts: every ordering of one day, one month and one year token.
QStringList makeDateParts()
{
    // 4 day, 4 month and 2 year tokens make 32 choices; in 6 orders each they give 192 date parts.
    const QList<QStringList> lists = {
        {QStringLiteral("d"), QStringLiteral("dd"), QStringLiteral("ddd"), QStringLiteral("dddd")},
        {QStringLiteral("M"), QStringLiteral("MM"), QStringLiteral("MMM"), QStringLiteral("MMMM")},
        {QStringLiteral("yy"), QStringLiteral("yyyy")}};
    QStringList parts;
    for (const QStringList &order : cartesianProduct(lists, false))
        parts << order.join(QLatin1Char(' '));
    return parts;
}

// The time parts: hour, minute and second in this order, the second varying fastest.
QStringList makeTimeParts()
{
    // 6 second, 2 minute and 4 hour tokens give 48 time parts, so there are 192 * 48 = 9216
    // candidates in all.
    const QList<QStringList> lists = {
        {QStringLiteral("s"), QStringLiteral("ss"), QStringLiteral("s.z"), QStringLiteral("s.zzz"),
         QStringLiteral("ss.z"), QStringLiteral("ss.zzz")},
        {QStringLiteral("m"), QStringLiteral("mm")},
        {QStringLiteral("h"), QStringLiteral("hh"), QStringLiteral("H"), QStringLiteral("HH")}};
    QStringList parts;
    for (const QStringList &combination : cartesianProduct(lists, true))
        parts << combination.join(QLatin1Char(' '));
    return parts;
}

const QStringList &dateParts()
{
    static const QStringList parts = makeDateParts();
    return parts;
}

const QStringList &timeParts()
{
    static const QStringList parts = makeTimeParts();
    return parts;
}

// The nearest candidate of a guess's trials, reported on the debug channel; null without any.
QString finishGuess(const QMap<qint64, QString> &results, const QElapsedTimer &timer)
{
    if (results.isEmpty())
        return QString();
    qDebug() << results;
    qDebug().noquote() << QStringLiteral("Time for timestamp format testing: ") + QString::number(timer.elapsed()) +
                              QStringLiteral(" ms");
    // QMap keeps its keys sorted, so the first value belongs to the smallest distance in seconds.
    return results.first();
}

// Line number (from 1) of the file, empty when the file is shorter.
QByteArray readLine(QFile &file, int number)
{
    QByteArray line;
    for (int i = 0; i < number; ++i) {
        if (file.atEnd())
            return QByteArray();
        line = file.readLine();
    }
    return line;
}

} // namespace

const QStringList &dateFormatCandidates()
{
    static const QStringList candidates = [] {
        QStringList all;
        for (const QString &date : dateParts())
            for (const QString &time : timeParts())
                all << date + QLatin1Char(' ') + time;
        return all;
    }();
    return candidates;
}

QString agilentDateText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QString line = QString::fromUtf8(readLine(file, 3));
    // The text runs from the first ": " to the last " using", as .* is greedy. ": Oct 29 2015
    // 03:06:01 pm using" ends up as "Oct 29 2015 03 06 01 pm".
    static const QRegularExpression pattern(QStringLiteral(": (.*) using"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return QString();
    QString text = match.captured(1);
    text.replace(QLatin1Char('/'), QLatin1Char(' '));
    text.replace(QLatin1Char('-'), QLatin1Char(' '));
    text.replace(QLatin1Char(':'), QLatin1Char(' '));
    // Real headers hold double blanks ("Oct 29 2015  03:06:01 pm"); the importer joins the fields
    // with one, so the guess must see the same text.
    return text.simplified();
}

QString xSeriesDateText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QString line = QString::fromUtf8(readLine(file, 2));
    // [ -\/,] holds a range from blank to slash, so points and hyphens part the date fields too.
    // "29/10/2015 03:06:01 PM" gives seven fields, joined below as "29 10 2015 03 06 01 PM".
    static const QRegularExpression pattern(QStringLiteral(
        "(\\d+|[A-Za-z]+)[ -\\/,]+([\\d]+|[A-Za-z]+)[ -\\/,]+([\\d]+|[A-Za-z]+)\\W+(\\d{1,2}):(\\d{1,2}):?(?<seconds>"
        "[\\d.]+)?\\s+(?<AMPM>[APMpam.]{0,2})"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch())
        return QStringLiteral("");
    QStringList fields = match.capturedTexts().mid(1);
    for (QString &field : fields)
        if (field.isNull())
            field = QStringLiteral("");
    QString text = fields.join(QLatin1Char(' ')).trimmed();
    // Missing seconds leave an empty field and so two blanks: "29 10 2015 03 06  PM" becomes "29
    // 10 2015 03 06 PM".
    if (match.captured(QStringLiteral("seconds")).isEmpty() || match.captured(QStringLiteral("AMPM")).isEmpty())
        text.replace(QStringLiteral("  "), QStringLiteral(" "));
    return text;
}

QDateTime referenceTimeFromLaserLogs(const QStringList &paths)
{
    QList<QDateTime> stamps;
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = readLine(file, 2);
        const QString first = QString::fromUtf8(line).split(QLatin1Char(',')).value(0);
        stamps << QDateTime::fromString(first, QStringLiteral("yyyy-MM-dd H:mm:ss.zzz"));
    }
    if (stamps.isEmpty())
        return QDateTime::currentDateTime();
    // The middle is taken by position in paths, not by time. Files that did not open hold no
    // position.
    return stamps.at(stamps.size() / 2);
}

QString guessDateFormat(const QString &text, const QDateTime &reference)
{
    QElapsedTimer timer;
    timer.start();
    const QLocale locale = AbstractImporter::timeStampLocale();
    // Shape and conversion must get the same locale, since the shape rejects candidates by that
    // locale's month and day names.
    const DateTextShape shape(text, locale);
    // Keyed by distance in seconds; a later candidate with an equal distance replaces the earlier
    // one.
    QMap<qint64, QString> results;
    // The candidates in trial order, made only where the shape admits them.
    for (const QString &datePart : dateParts()) {
        for (const QString &timePart : timeParts()) {
            if (!shape.admits(datePart, timePart))
                continue;
            const QString candidate = datePart + QLatin1Char(' ') + timePart;
            const QDateTime date = AbstractImporter::convertTimeStampQuietly(text, candidate, locale);
            if (!date.isValid())
                continue;
            // An invalid reference gives 0 seconds, as the date-time arithmetic does.
            const qint64 distance = std::llabs(reference.isValid() ? date.secsTo(reference) : 0);
            results.insert(distance, candidate);
            // Entries from earlier rounds lie a day or more away, so this one is the nearest and
            // ends the search. For "03 04 2015 10 00 00" and a reference of 4 March 2015 12:00,
            // day first is about 30 days off, month first 7200 s.
            if (distance < 86400)
                return finishGuess(results, timer);
        }
    }
    return finishGuess(results, timer);
}

QHash<QString, QString> guessFolderDateFormats(const QStringList &texts, const QDateTime &reference)
{
    const QLocale locale = AbstractImporter::timeStampLocale();
    QHash<QString, QString> formats;
    QString shared;
    for (const QString &text : texts) {
        if (formats.contains(text))
            continue;
        // A text the shared format converts keeps it however far its date lies from reference. So
        // "03 04 2015" follows the day-first order found for an earlier "29 04 2015" instead of
        // being guessed alone.
        if (!shared.isEmpty() && AbstractImporter::convertTimeStampQuietly(text, shared, locale).isValid()) {
            formats.insert(text, shared);
            continue;
        }
        const QString own = text.isEmpty() ? QString() : guessDateFormat(text, reference);
        formats.insert(text, own);
        // A null guess leaves shared empty for the next text to set; once set, it stays.
        if (shared.isEmpty())
            shared = own;
    }
    return formats;
}
