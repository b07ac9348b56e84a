#include "plugins/abstractimporter.h"

#include "log/log.h"

#include <QDebug>
#include <QLocale>
#include <QMetaEnum>
#include <QSettings>
#include <QtConcurrent>

std::recursive_mutex AbstractImporter::s_hdfMutex;

namespace {

const int s_logSampleTypeId = qRegisterMetaType<LogSample>("LogSample");
const int s_logSampleListTypeId = qRegisterMetaType<QList<LogSample>>("QList<LogSample>");

// The import language from "ImportLocale": a language number or a language key name; 0 otherwise.
QLocale importLocale(const QSettings &settings)
{
    const QVariant stored = settings.value(QStringLiteral("ImportLocale"), int(QLocale::English));
    bool isNumber = false;
    int language = stored.toInt(&isNumber);
    if (!isNumber) {
        const QMetaEnum languages = QMetaEnum::fromType<QLocale::Language>();
        bool isKey = false;
        language = languages.keyToValue(stored.toString().toLatin1().constData(), &isKey);
        if (!isKey)
            language = 0;
    }
    return QLocale(static_cast<QLocale::Language>(language), QLocale::AnyCountry);
}

// The fixed formats and the parse format each stands for (without AM/PM); the first two depend on
// whether the first field of the time stamp has a leading zero.
QString namedParseFormat(const QString &format, const QString &timeStamp, bool *known)
{
    const bool leadingZero = timeStamp.section(QLatin1Char(' '), 0, 0).startsWith(QLatin1Char('0'));
    *known = true;
    if (format == QLatin1String("dd MM yyyy hh mm ss"))
        return leadingZero ? format : QStringLiteral("d MM yyyy hh mm ss");
    if (format == QLatin1String("MM dd yyyy hh mm ss"))
        return leadingZero ? format : QStringLiteral("M dd yyyy hh mm ss");
    if (format == QLatin1String("dd MMM yyyy hh mm ss"))
        return QStringLiteral("dd MMM yyyy h mm ss");
    static const QStringList verbatim = {
        QStringLiteral("yyyy MM dd hh mm ss"),   QStringLiteral("yyyy dd MM hh mm ss"),
        QStringLiteral("dd MMMM yyyy hh mm ss"), QStringLiteral("MMMM dd yyyy hh mm ss"),
        QStringLiteral("MMM dd yyyy hh mm ss"),
    };
    if (verbatim.contains(format))
        return format;
    *known = false;
    return QString();
}

// Whether format holds "yy" as a word of its own, as the pattern \byy\b finds it (word characters:
// ASCII letters, digits and '_'); a plain scan, as a guess asks this of thousands of formats.
bool hasTwoDigitYearField(const QString &format)
{
    const auto word = [](QChar c) {
        const ushort u = c.unicode();
        return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
    };
    const int size = format.size();
    for (int i = 0; i + 1 < size; ++i) {
        if (format.at(i) == QLatin1Char('y') && format.at(i + 1) == QLatin1Char('y') &&
            (i == 0 || !word(format.at(i - 1))) && (i + 2 == size || !word(format.at(i + 2))))
            return true;
    }
    return false;
}

// A two-digit year: 0-79 are 2000-2079, 80-99 are 1980-1999; larger numbers are full years.
int fullYear(int year)
{
    if (year < 80)
        return year + 2000;
    if (year < 100)
        return year + 1900;
    return year;
}

} // namespace

AbstractImporter::AbstractImporter(const QString &machineName) : QObject(nullptr), m_machineName(machineName)
{
    Q_UNUSED(s_logSampleTypeId)
    Q_UNUSED(s_logSampleListTypeId)
}

AbstractImporter::~AbstractImporter() = default;

QString AbstractImporter::fileName() const
{
    return m_fileName;
}

void AbstractImporter::setFileName(const QString &fileName)
{
    m_fileName = fileName;
}

QString AbstractImporter::machineName() const
{
    return m_machineName;
}

void AbstractImporter::setMachineName(const QString &machineName)
{
    m_machineName = machineName;
}

void AbstractImporter::importDataAsync(bool addToSession)
{
    const bool threaded = QSettings().value(QStringLiteral("Multithreading/Importers"), false).toBool();
    if (!threaded) {
        importData(addToSession);
        return;
    }
    m_importFuture = QtConcurrent::run(this, &AbstractImporter::importData, addToSession);
    if (m_importWatcher.future() != m_importFuture)
        m_importWatcher.setFuture(m_importFuture);
}

void AbstractImporter::waitForFinished()
{
    // The pool keeps what importData threw and throws it again here; the run has ended either way.
    try {
        m_importFuture.waitForFinished();
    } catch (...) {
        qDebug().noquote() << "The import of" << m_fileName << "ended with an exception";
    }
}

QLocale AbstractImporter::timeStampLocale()
{
    return importLocale(QSettings());
}

QLocale AbstractImporter::timeStampLocale(const QSettings &settings)
{
    return importLocale(settings);
}

QDateTime AbstractImporter::convertTimeStampQuietly(const QString &timeStamp, const QString &format,
                                                    const QLocale &locale)
{
    const bool twelveHour = timeStamp.endsWith(QLatin1String("AM"), Qt::CaseInsensitive) ||
                            timeStamp.endsWith(QLatin1String("PM"), Qt::CaseInsensitive);
    const QString amPm = twelveHour ? QStringLiteral(" AP") : QString();

    bool named = false;
    const QString namedFormat = namedParseFormat(format, timeStamp, &named);
    if (named)
        return locale.toDateTime(timeStamp, namedFormat + amPm);

    QDateTime result;
    if (hasTwoDigitYearField(format)) {
        QStringList formatFields = format.split(QLatin1Char(' '));
        QStringList stampFields = timeStamp.split(QLatin1Char(' '));
        const int at = formatFields.indexOf(QStringLiteral("yy"));
        if (at >= 0 && at < stampFields.size()) {
            stampFields[at] = QString::number(fullYear(stampFields.at(at).toInt()));
            formatFields[at] = QStringLiteral("yyyy");
            result = locale.toDateTime(stampFields.join(QLatin1Char(' ')), formatFields.join(QLatin1Char(' ')) + amPm);
        } else {
            // "yy" inside a longer field, or too few fields: parse as given and read the year as
            // the field rule above would.
            result = locale.toDateTime(timeStamp, format + amPm);
            if (result.isValid() && result.date().year() >= 1900 && result.date().year() < 1980)
                result = result.addYears(100);
        }
    } else {
        result = locale.toDateTime(timeStamp, format + amPm);
    }

    return result;
}

QDateTime AbstractImporter::convertTimeStamp(const QString &timeStamp, const QString &format)
{
    return convertTimeStamp(timeStamp, format, importLocale(QSettings()));
}

QDateTime AbstractImporter::convertTimeStamp(const QString &timeStamp, const QString &format, const QLocale &locale)
{
    const QDateTime result = convertTimeStampQuietly(timeStamp, format, locale);
    // The fixed formats are tried quietly: their callers try several.
    bool named = false;
    namedParseFormat(format, timeStamp, &named);
    if (!result.isValid() && !named)
        MiLog().error(tr("Could not process the date/time stamp %1 with the format string %2.").arg(timeStamp, format),
                      QDateTime::currentDateTime());
    return result;
}
