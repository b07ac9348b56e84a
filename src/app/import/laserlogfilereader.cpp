/*
 * Reads a laser log's rows into columns, fills their gaps, sorts the rows by time and turns each
 * run of "On" rows into one sample with a start, an end and a destination. The row order of the
 * file matters for filling gaps, the time order for finding runs, so filling has to come before
 * sorting. Two further functions expand finished samples into four-point steps for plotting or
 * matching against a signal. Errors in the file's shape are thrown, while unreadable single
 * numbers are treated as gaps.
 */
#include "import/laserlogfilereader.h"

#include "helpers/textmatching.h"
#include "import/importsettings.h"
#include "refmat/referencematerialmanager.h"
#include "session/sessionmanager.h"
#include "tabular/csvdocument.h"

#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace {

const QString s_lineFormat = QStringLiteral("yyyy-MM-dd H:mm:ss.zzz");
// Cell indices 0 to 13 must exist in every row, which covers all columns below except the angle at
// index 14.
constexpr int s_minimumCells = 14;

enum Column { cTime = 0, cName = 4, cX = 5, cY = 6, cSpeed = 9, cState = 10, cRate = 11, cShape = 12, cSpot = 13,
              cAngle = 14 };

// Empty cells take the value above; empty cells at the top the first value of the column.
void fillTextGaps(std::vector<QString> &column)
{
    const auto first = std::find_if(column.begin(), column.end(), [](const QString &s) { return !s.isEmpty(); });
    if (first == column.end())
        return;
    QString last = *first;
    for (QString &cell : column) {
        if (cell.isEmpty())
            cell = last;
        else
            last = cell;
    }
}

// The numeric twin of fillTextGaps, with NaN as the gap: NaN, 5, NaN, 7 becomes 5, 5, 5, 7. A
// column without one number stays NaN throughout.
void fillNumberGaps(std::vector<double> &column)
{
    const auto first = std::find_if(column.begin(), column.end(), [](double v) { return !std::isnan(v); });
    if (first == column.end())
        return;
    double last = *first;
    for (double &value : column) {
        if (std::isnan(value))
            value = last;
        else
            last = value;
    }
}

// Text that does not convert becomes NaN instead of ending the read, so fillNumberGaps later
// replaces it like an empty cell.
double numberOrNaN(const QString &text)
{
    try {
        return CsvDocument::toDouble(text);
    } catch (const std::exception &) {
        return std::numeric_limits<double>::quiet_NaN();
    }
}

std::vector<double> numberColumn(const CsvDocument &document, int column)
{
    std::vector<double> values;
    values.reserve(size_t(document.rowCount()));
    for (int r = 0; r < document.rowCount(); ++r)
        values.push_back(numberOrNaN(document.cell(r, column)));
    fillNumberGaps(values);
    return values;
}

// A whole text as a number, blanks around it ignored; 0 when it is none.
double wholeNumber(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 0.0;
}

// Seconds since the epoch of a local time stamp in the lines' format. The usual form is read by
// hand, with the epoch time of each local hour computed once; anything else goes through Qt.
class LocalStampReader
{
public:
    double seconds(const QString &text)
    {
        int y, mo, d, h, mi, s, ms;
        if (parse(text, y, mo, d, h, mi, s, ms)) {
            // Packs year, month, day and hour into one number. Month stays below 16, day and hour
            // below 32, so two different hours cannot share a key. For 2024-03-05 at 14 h it is
            // ((2024 * 16 + 3) * 32 + 5) * 32 + 14 = 33164462.
            const qint64 key = ((qint64(y) * 16 + mo) * 32 + d) * 32 + h;
            auto it = m_hours.constFind(key);
            if (it == m_hours.constEnd()) {
                // Only this step needs the time-zone rules, which makes it the slow one. An hour
                // that does not exist locally, as when clocks go forward, is invalid and is
                // remembered as s_noHour, so its stamps go through Qt below.
                const QDateTime hour(QDate(y, mo, d), QTime(h, 0), Qt::LocalTime);
                it = m_hours.insert(key, hour.isValid() ? hour.toMSecsSinceEpoch() : s_noHour);
            }
            if (it.value() != s_noHour)
                return double(it.value() + (qint64(mi) * 60 + s) * 1000 + ms) / 1000.0;
        }
        return double(QDateTime::fromString(text, s_lineFormat).toMSecsSinceEpoch()) / 1000.0;
    }

private:
    // Accepts ASCII digits only, without sign or blank. The caller must make sure that n
    // characters are there, since no end is checked here.
    static bool digits(const QChar *p, int n, int &value)
    {
        value = 0;
        for (int i = 0; i < n; ++i) {
            const ushort c = p[i].unicode();
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        return true;
    }

    // The outputs are meaningful only when this returns true, because a failed match may have
    // filled some of them already.
    static bool parse(const QString &text, int &y, int &mo, int &d, int &h, int &mi, int &s, int &ms)
    {
        const int n = text.size();
        // The two lengths differ only in the hour: "2024-03-05 9:07:30.250" has 22 characters and
        // a one-digit hour, "2024-03-05 14:07:30.250" has 23. Checking the length first also keeps
        // every pointer below within the text.
        if (n != 22 && n != 23)
            return false;
        const QChar *p = text.constData();
        const int hourDigits = n - 21;
        // Points at the colon after the hour, so the offsets of minutes, seconds and milliseconds
        // are the same for both lengths.
        const QChar *t = p + 11 + hourDigits;
        return digits(p, 4, y) && p[4] == QLatin1Char('-') && digits(p + 5, 2, mo) && p[7] == QLatin1Char('-') &&
               digits(p + 8, 2, d) && p[10] == QLatin1Char(' ') && digits(p + 11, hourDigits, h) &&
               t[0] == QLatin1Char(':') && digits(t + 1, 2, mi) && t[3] == QLatin1Char(':') && digits(t + 4, 2, s) &&
               t[6] == QLatin1Char('.') && digits(t + 7, 3, ms) && mo >= 1 && mo <= 12 && d >= 1 && d <= 31 &&
               h <= 23 && mi <= 59 && s <= 59 && QDate::isValid(y, mo, d);
    }

    // A value no real hour can have, which separates "looked up and invalid" from "not looked up
    // yet".
    static constexpr qint64 s_noHour = std::numeric_limits<qint64>::min();
    QHash<qint64, qint64> m_hours;
};

// Candidates are the reference materials followed by the destinations already given in this file.
// A name close to an earlier one therefore joins its group, and the result depends on the order of
// the samples. Without a match the stripped name becomes a destination itself and a candidate for
// those that follow.
QString destinationFor(const QString &name, const NameMatching &matching, QStringList &fileDestinations)
{
    // Anchored at the end, so one suffix goes: "glass-12" and "glass_r3" both become "glass",
    // while "glass-1-2" becomes "glass-1".
    static const QRegularExpression suffix(QStringLiteral("[_-]r?\\d+$"));
    QString stripped = name;
    if (matching.removeSuffixes)
        stripped.remove(suffix);
    const QString best =
        MireloHelpers::bestMatch(stripped, matching.materials + fileDestinations, matching.cutoff);
    const QString destination = best.isEmpty() ? stripped : best;
    if (!fileDestinations.contains(destination))
        fileDestinations.append(destination);
    return destination;
}

} // namespace

NameMatching NameMatching::current()
{
    NameMatching matching;
    matching.materials = Session().RMs()->referenceMaterialNames();
    QSettings *settings = Settings::instance();
    matching.cutoff = Settings::NameMatchingCutoff(settings);
    matching.removeSuffixes = Settings::NameMatchingRemoveSuffixes(settings);
    return matching;
}

LogFileRecord readLaserLogFile(const QString &path, const NameMatching &matching)
{
    LogFileRecord file;
    file.path = path;
    file.name = QFileInfo(path).fileName();

    const CsvDocument document(path);
    const int n = document.rowCount();
    if (n == 0)
        throw std::runtime_error(QStringLiteral("The laser log %1 has no data line.").arg(path).toStdString());
    for (int r = 0; r < n; ++r) {
        if (!document.hasCell(r, s_minimumCells - 1))
            throw std::runtime_error(QStringLiteral("Line %1 of the laser log %2 has fewer than %3 cells.")
                                         .arg(r + 2)
                                         .arg(path)
                                         .arg(s_minimumCells)
                                         .toStdString());
    }

    const size_t rows = size_t(n);
    std::vector<QString> stamps = document.columnText(cTime);
    std::vector<QString> states = document.columnText(cState);
    std::vector<QString> shapes = document.columnText(cShape);
    std::vector<QString> spots = document.columnText(cSpot);
    for (auto *column : {&stamps, &states, &shapes, &spots})
        fillTextGaps(*column);
    std::vector<QString> names = document.columnText(cName);
    // Records which rows carry a name of their own. This has to happen before the gaps are filled,
    // as afterwards a row with an inherited name looks the same.
    std::vector<char> named(rows);
    for (int r = 0; r < n; ++r)
        named[size_t(r)] = !names[size_t(r)].isEmpty();
    fillTextGaps(names);

    const std::vector<double> xs = numberColumn(document, cX);
    const std::vector<double> ys = numberColumn(document, cY);
    const std::vector<double> speeds = numberColumn(document, cSpeed);
    const std::vector<double> rates = numberColumn(document, cRate);
    // Logs without an angle column keep 0 for every row.
    std::vector<double> angles(rows, 0.0);
    if (document.columnNames().size() >= s_minimumCells) {
        try {
            // Filled apart from angles and moved over only when complete, so an exception halfway
            // leaves all angles at 0 instead of a mixture.
            std::vector<double> read(rows);
            for (int r = 0; r < n; ++r)
                read[size_t(r)] = numberOrNaN(document.cell(r, cAngle));
            fillNumberGaps(read);
            angles = std::move(read);
        } catch (const std::exception &error) {
            qDebug() << "Problem getting angle from log..." << error.what();
        }
    }

    LocalStampReader stampReader;
    std::vector<double> times(rows), widths(rows), heights(rows);
    std::vector<char> on(rows), rectangular(rows);
    for (int r = 0; r < n; ++r) {
        const size_t i = size_t(r);
        times[i] = stampReader.seconds(stamps[i]);
        on[i] = states[i] == QLatin1String("On");
        rectangular[i] = shapes[i].contains(QLatin1String("rect"));
        // "50x20" gives width 50 and height 20, and a plain "50" gives 50 for both. A part that is
        // not a number gives 0.
        if (spots[i].contains(QLatin1Char('x'))) {
            const QStringList parts = spots[i].split(QLatin1Char('x'));
            widths[i] = wholeNumber(parts.value(0));
            heights[i] = wholeNumber(parts.value(1));
        } else {
            widths[i] = heights[i] = wholeNumber(spots[i]);
        }
    }

    // Sorts row indices instead of the columns, so all columns stay in file order and share one
    // permutation. The sort is stable because rows with equal stamps must keep their file order,
    // or an "On" and "Off" at the same time could swap.
    std::vector<size_t> order(rows);
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return times[a] < times[b]; });
    // Translates a position in time order into a row of the columns. In the loop below j, k, b and
    // f are such positions, while lj and lk are rows.
    const auto at = [&](size_t line) { return order[line]; };
    const size_t last = rows - 1;

    QStringList destinations;
    // Each pass takes one run of "On" rows. With Off, On, On, Off, the run starts at j = 1, k
    // moves to 2 and then to the closing 3, and the sample lasts from row 1 to row 3.
    for (size_t j = 0; j <= last; ++j) {
        if (!on[at(j)])
            continue;
        size_t k = j;
        while (k != last && on[at(k + 1)])
            ++k;
        // The first row after the run marks when the laser stopped. A log that ends while still on
        // has no such row, so its last "On" row serves as the end, and a single one gives a sample
        // of zero length.
        if (k != last)
            ++k;
        const size_t lj = at(j), lk = at(k);
        // A short firing directly before a much longer one of the same name is replaced by it.
        // After a sample of 0.5 s, a new one of 30 s exceeds 10 * 0.5 = 5 s and the earlier one is
        // removed; a new one of 4 s would leave both.
        if (!file.samples.isEmpty()) {
            const LogSample &previous = file.samples.last();
            if (previous.name == names[lj] && times[lk] - times[lj] > 10.0 * (previous.end - previous.start))
                file.samples.removeLast();
        }
        LogSample sample;
        // The name comes from the closing row, the spot, angle, rate and speed from the row where
        // the run starts.
        sample.name = names[lk];
        sample.start = times[lj];
        sample.end = times[lk];
        sample.spotWidth = widths[lj];
        sample.spotHeight = heights[lj];
        sample.angle = angles[lj];
        sample.repRate = rates[lj];
        sample.scanSpeed = speeds[lj];
        sample.rectangular = rectangular[lj];
        sample.positions = {qMakePair(times[lj], QPointF(xs[lj], ys[lj])),
                            qMakePair(times[lk], QPointF(xs[lk], ys[lk]))};
        sample.nameRowTime = times[at(0)];
        // Walks back from the starting row to the nearest row with its own name. The decrement
        // sits in the condition because b is unsigned: the body sees j down to 0 and the loop ends
        // without wrapping round.
        for (size_t b = j + 1; b-- > 0;) {
            if (named[at(b)]) {
                sample.nameRowTime = times[at(b)];
                break;
            }
        }
        sample.nextNameRowTime = times[at(0)];
        // Searches forward from the closing row itself, so a name on that row counts as the next
        // one.
        for (size_t f = k; f <= last; ++f) {
            if (named[at(f)]) {
                sample.nextNameRowTime = times[at(f)];
                break;
            }
        }
        sample.destination = destinationFor(sample.name, matching, destinations);
        file.samples.append(sample);
        // The closing row is used up; the loop's increment continues with the row after it.
        j = k;
    }

    // The span in the lines' own format (one-digit hours included), in file order.
    file.start = QDateTime::fromString(stamps.front(), s_lineFormat);
    file.end = QDateTime::fromString(stamps.back(), s_lineFormat);
    // Start and end follow the file's order, not the sorted one, so the result is negative when
    // the last line is earlier than the first.
    file.duration = double(file.start.msecsTo(file.end)) / 1000.0;
    return file;
}

// Each sample fills entries 4 * s to 4 * s + 3 of every array, so an index means the same moment
// in all of them. Z_um is never written and stays 0.
QHash<QString, arma::vec> laserArrays(const QList<LogSample> &samples)
{
    const arma::uword size = arma::uword(samples.size()) * 4;
    QHash<QString, arma::vec> arrays;
    for (const char *key : {"LaserState", "laserLogTime", "X_um", "Y_um", "Z_um", "SpotShape", "SpotHeight_um",
                            "SpotWidth_um", "SpotAngle_deg", "VertexNumber", "LaserRepRate"})
        arrays.insert(QString::fromLatin1(key), arma::vec(size, arma::fill::zeros));
    // Needs exactly four values and a key from the list above. A longer list would run into the
    // next sample's entries, and an unknown key would create an empty array to write into.
    const auto put = [&](const char *key, arma::uword i, std::initializer_list<double> values) {
        arma::vec &v = arrays[QString::fromLatin1(key)];
        arma::uword at = i * 4;
        for (double value : values)
            v(at++) = value;
    };
    for (int s = 0; s < samples.size(); ++s) {
        const LogSample &sample = samples.at(s);
        const arma::uword i = arma::uword(s);
        const QPointF first = sample.positions.isEmpty() ? QPointF() : sample.positions.first().second;
        const QPointF lastPoint = sample.positions.isEmpty() ? QPointF() : sample.positions.last().second;
        const double o = sample.offset;
        put("LaserState", i, {0, 1, 1, 0});
        // The outer points lie a microsecond outside the sample, which makes the state an almost
        // vertical step. Start 10, end 40 and offset 2 give 11.999999, 12, 42 and 42.000001.
        put("laserLogTime", i, {sample.start - 1e-6 + o, sample.start + o, sample.end + o, sample.end + 1e-6 + o});
        // The position changes between the second and third points, so interpolation between them
        // follows a straight line from the first to the last position.
        put("X_um", i, {first.x(), first.x(), lastPoint.x(), lastPoint.x()});
        put("Y_um", i, {first.y(), first.y(), lastPoint.y(), lastPoint.y()});
        const double shape = sample.rectangular ? 1.0 : 0.0;
        put("SpotShape", i, {shape, shape, shape, shape});
        put("SpotHeight_um", i, {sample.spotHeight, sample.spotHeight, sample.spotHeight, sample.spotHeight});
        put("SpotWidth_um", i, {sample.spotWidth, sample.spotWidth, sample.spotWidth, sample.spotWidth});
        put("SpotAngle_deg", i, {sample.angle, sample.angle, sample.angle, sample.angle});
        put("VertexNumber", i, {0, 1, 2, 3});
        put("LaserRepRate", i, {sample.repRate, sample.repRate, sample.repRate, sample.repRate});
    }
    return arrays;
}

// Uses the same four points per sample as laserArrays, but can leave out the offsets to give the
// times as logged. Samples are not sorted here, so the times rise only if the samples come in
// order without overlap.
QPair<arma::vec, arma::vec> laserOnOffSignal(const QList<LogSample> &samples, bool applyOffset)
{
    const arma::uword size = arma::uword(samples.size()) * 4;
    arma::vec times(size), values(size);
    for (int s = 0; s < samples.size(); ++s) {
        const LogSample &sample = samples.at(s);
        const double x = applyOffset ? sample.offset : 0.0;
        const arma::uword at = arma::uword(s) * 4;
        times.subvec(at, at + 3) = arma::vec{sample.start - 1e-6 + x, sample.start + x, sample.end + x,
                                             sample.end + 1e-6 + x};
        values.subvec(at, at + 3) = arma::vec{0.0, 1.0, 1.0, 0.0};
    }
    return {times, values};
}
