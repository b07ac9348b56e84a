/*
 * Turns the text of a comma-separated laser log into numeric columns and the time spans during
 * which the laser was on. scan() has to run first: it splits the lines, checks the header, counts
 * the rows and detects the old layout, and read() relies on these results. read() sorts the rows
 * by time and fills the columns, then addEdgeRows() sharpens the on/off switches and findSpans()
 * pairs them into spans. Damaged rows left out on the way are remembered, and damageWarnings()
 * puts them into words. Two static helpers find the images that belong to a log.
 */
#include "store/laserlogreader.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Positions in arrayNames(), which must keep this same order. They are not field positions in a
// line: cX is 4 here but is read from field 5.
enum Col : int {
    cTime,
    cSequence,
    cSubpoint,
    cVertex,
    cX,
    cY,
    cZ,
    cIntendedX,
    cIntendedY,
    cSpeed,
    cState,
    cRepRate,
    cSpotHeight,
    cSpotWidth,
    cAngle,
    cShape,
    cMfc1,
    cMfc2,
    cPressure,
    cCount
};

// The smallest possible key, so rows whose stamp cannot be read sort before those with a real
// time.
constexpr qint64 kUnreadable = std::numeric_limits<qint64>::min();
// Every field up to the spot size.
constexpr int kMinimumFields = 14;

QByteArray field(const QList<QByteArray> &fields, int index)
{
    return index < fields.size() ? fields.at(index) : QByteArray();
}

QByteArray firstField(const QByteArray &line)
{
    const int comma = line.indexOf(',');
    return comma < 0 ? line : line.left(comma);
}

qint64 keyOf(const QDateTime &time)
{
    return time.isValid() ? time.toMSecsSinceEpoch() : kUnreadable;
}

} // namespace

const QStringList &LaserLogReader::arrayNames()
{
    static const QStringList names{
        "laserLogTime", "SequenceNumber", "SubpointNumber", "VertexNumber",    "X_um",
        "Y_um",         "Z_um",           "Intended_X_um",  "Intended_Y_um",   "ScanSpeed_um/s",
        "LaserState",   "LaserRepRate",   "SpotHeight_um",  "SpotWidth_um",    "SpotAngle_deg",
        "SpotShape",    "MFC1_ml_min",    "MFC2_ml_min",    "CellPressure_kPa"};
    return names;
}

// The separator after the year picks the format: "2020/03/04 9:05:06.250" and "2020-03-04
// 9:05:06.250" are both read, as local time. Other text gives an invalid time, which keyOf() turns
// into kUnreadable.
QDateTime LaserLogReader::parseTimestamp(const QByteArray &field)
{
    static const QRegularExpression slash(QStringLiteral("^\\d{4}\\/"));
    static const QRegularExpression dash(QStringLiteral("^\\d{4}-"));
    const QString text = QString::fromUtf8(field);
    if (slash.match(text).hasMatch())
        return QDateTime::fromString(text, QStringLiteral("yyyy/MM/dd H:mm:ss.zzz"));
    if (dash.match(text).hasMatch())
        return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd H:mm:ss.zzz"));
    return QDateTime();
}

LaserLogReader::Outcome LaserLogReader::scan(const QByteArray &content)
{
    static const QRegularExpression header(QStringLiteral("Timestamp,\\s?Sequence Number"));
    static const QRegularExpression angle(QStringLiteral("Spot Angle \\(deg\\)"));
    static const QRegularExpression z(QStringLiteral("Z\\(um\\)"));
    static const QRegularExpression row(QStringLiteral("[\\d-]+ [\\d:]+:[\\d.]+:[\\d.]+,"));

    m_lines = content.split('\n');
    // A final line feed ends the last row, so the empty piece that split() leaves after it is
    // dropped. Without one, read() must take the last row as possibly cut.
    m_endsWithLineFeed = content.endsWith('\n');
    if (m_endsWithLineFeed)
        m_lines.removeLast();
    for (QByteArray &line : m_lines)
        line = line.trimmed();
    m_firstLine = m_lines.isEmpty() ? QByteArray() : m_lines.first();
    const QString first = QString::fromUtf8(m_firstLine);
    if (!header.match(first).hasMatch())
        return BadHeader;
    const QString kept = first.mid(first.indexOf(QStringLiteral("Timestamp"))).simplified();
    m_angleFlag = angle.match(kept).hasMatch();
    m_zFlag = z.match(kept).hasMatch();

    const bool anyRow =
        std::any_of(m_lines.cbegin() + 1, m_lines.cend(), [](const QByteArray &l) { return !l.isEmpty(); });
    if (!anyRow)
        return NoRows;

    // The first line below the header counts as a row untested; later lines count only when they
    // hold a date and time followed by a comma. The end is taken from the last such line in file
    // order.
    m_start = parseTimestamp(firstField(m_lines.at(1)));
    m_end = m_start;
    m_rowCount = 1;
    for (int i = 2; i < m_lines.size(); ++i) {
        if (!row.match(QString::fromUtf8(m_lines.at(i))).hasMatch())
            continue;
        ++m_rowCount;
        m_end = parseTimestamp(firstField(m_lines.at(i)));
    }

    // Entry p belongs to m_lines entry p + 1, as the header has none.
    m_merge = QVector<bool>(m_lines.size() - 1, false);
    const qint64 limit = QDateTime::fromString(QStringLiteral("2012"), QStringLiteral("yyyy")).toMSecsSinceEpoch();
    m_oldFormat = keyOf(m_end) < limit;
    if (m_oldFormat) {
        for (int p = 0; p + 1 < m_lines.size(); ++p) {
            const QList<QByteArray> fields = m_lines.at(p + 1).split(',');
            // In logs that end before 2012, a line with a speed in field 9 and "On" in field 10 is
            // no row of its own: read() gives its speed to the row before. Such lines come off the
            // count, so 10 counted lines with 3 of this kind leave 7 rows.
            if (!field(fields, 9).isEmpty() && field(fields, 10).contains("On")) {
                m_merge[p] = true;
                ++m_mergedCount;
            }
        }
        m_rowCount -= m_mergedCount;
    }
    return m_rowCount > 0 ? Ok : NoRows;
}

// Needs a scan() that returned Ok. Short, damaged or cut rows are left out and reading goes on,
// but an unreadable stamp on a row with enough fields ends it with BadTimestamp before the arrays
// are built.
LaserLogReader::Outcome LaserLogReader::read()
{
    static const QRegularExpression spot(QStringLiteral("([\\d.]+) x ([\\d.]+)"));
    static const QRegularExpression on(QStringLiteral("[Oo]n"));

    // Rows in order of their parsed time; stamps that do not read come first, equal ones keep file order.
    std::vector<Line> lines;
    lines.reserve(size_t(m_lines.size()));
    for (int p = 0; p + 1 < m_lines.size(); ++p) {
        const QByteArray &text = m_lines.at(p + 1);
        lines.push_back({text, m_merge.value(p), keyOf(parseTimestamp(firstField(text))), p + 2});
    }
    const int lastLine = m_lines.size();
    std::stable_sort(lines.begin(), lines.end(), [](const Line &a, const Line &b) { return a.key < b.key; });

    const int rows = m_rowCount;
    std::vector<std::vector<double>> cols(cCount, std::vector<double>(size_t(rows), 0.0));
    m_names.clear();
    m_shapes.clear();
    int j = 0;
    for (int i = 0; i < int(lines.size()); ++i) {
        const Line &line = lines[size_t(i)];
        // Blank lines have no stamp and sort to the front. Unless passed over here, they would be
        // reported as rows with too few fields.
        if (line.text.isEmpty()) {
            m_blankLines.append({i + 1, QString::fromUtf8(line.text)});
            continue;
        }
        const QList<QByteArray> fields = line.text.split(',');
        // Only the speed of the row written last changes, and j stays put. Before the first
        // written row there is nothing to receive the speed.
        if (m_oldFormat && line.merge) {
            if (j > 0)
                cols[cSpeed][size_t(j - 1)] = field(fields, 9).toDouble();
            continue;
        }
        // A row without every field up to the spot size, or with a numeric field that holds no
        // finite number, cannot be read whole: it is left out, and said. So is the last line when
        // the file ends inside it: its last field may be cut short, and what followed is lost.
        if (line.number == lastLine && !m_endsWithLineFeed) {
            m_cutLine = line.number;
            continue;
        }
        if (fields.size() < kMinimumFields) {
            m_shortRows.push_back(line.number);
            continue;
        }
        if (line.key != kUnreadable) {
            const QStringList bad = badValues(fields);
            if (!bad.isEmpty()) {
                m_badValues.emplace_back(line.number, bad);
                continue;
            }
        }
        // A row without field 14 turns the angle off for itself and for the rows after it in time
        // order; the next test does the same for Z and field 18.
        if (fields.size() < 15)
            m_angleFlag = false;
        if (fields.size() < 19)
            m_zFlag = false;
        const QByteArray stamp = field(fields, 0);
        if (line.key == kUnreadable) {
            m_badTimestamp = QString::fromUtf8(stamp);
            return BadTimestamp;
        }
        // The columns have the size that scan() counted, so a row beyond it would be written past
        // their end.
        if (j >= rows) {
            qDebug() << "Laser log row beyond the counted rows dropped:" << line.text;
            continue;
        }
        const size_t r = size_t(j);
        cols[cTime][r] = double(line.key) / 1000.0;
        cols[cVertex][r] = field(fields, 3).toDouble();
        QString name = QString::fromUtf8(field(fields, 4));
        // A row without a name belongs to the sample named last; an empty speed below likewise
        // repeats that of the row before.
        if (name.isEmpty() && j > 0)
            name = m_names.at(j - 1);
        m_names.append(name);
        cols[cX][r] = field(fields, 5).toDouble();
        cols[cY][r] = field(fields, 6).toDouble();
        const QByteArray speed = field(fields, 9);
        cols[cSpeed][r] = (speed.isEmpty() && j > 0) ? cols[cSpeed][r - 1] : speed.toDouble();
        cols[cState][r] = on.match(QString::fromUtf8(field(fields, 10))).hasMatch() ? 1.0 : 0.0;
        cols[cRepRate][r] = field(fields, 11).toDouble();
        const QString spotText = QString::fromUtf8(field(fields, 13));
        const QRegularExpressionMatch rect = spot.match(spotText);
        // "50 x 20" gives width 50, height 20 and shape 1, while a lone "30" is a circle with 30
        // for both.
        if (rect.hasMatch()) {
            cols[cSpotWidth][r] = rect.captured(1).toDouble();
            cols[cSpotHeight][r] = rect.captured(2).toDouble();
            cols[cShape][r] = 1.0;
            m_shapes.append(QStringLiteral("rect"));
        } else {
            cols[cSpotWidth][r] = cols[cSpotHeight][r] = field(fields, 13).toDouble();
            cols[cShape][r] = 0.0;
            m_shapes.append(QStringLiteral("circle"));
        }
        cols[cAngle][r] = m_angleFlag ? field(fields, 14).toDouble() : 0.0;
        if (fields.size() >= 18) {
            cols[cMfc1][r] = field(fields, 15).toDouble();
            cols[cMfc2][r] = field(fields, 16).toDouble();
            cols[cPressure][r] = field(fields, 17).toDouble();
        }
        cols[cZ][r] = m_zFlag ? field(fields, 18).trimmed().toDouble() : 0.0;
        ++j;
    }
    if (j == 0)
        return damaged() ? NoSamples : NoRows;
    // Rows that were counted but never written would carry a time of 0: only written rows are kept.
    m_arrays.clear();
    const QStringList &names = arrayNames();
    for (int c = 0; c < cCount; ++c)
        m_arrays.insert(names.at(c), Column(cols[size_t(c)].data(), arma::uword(j)));
    // The order matters: findSpans() takes its times from the rows as addEdgeRows() leaves them.
    addEdgeRows();
    findSpans();
    return damaged() && m_spans.isEmpty() ? NoSamples : Ok;
}

// Names the columns whose text cannot be used; an empty result lets the row through. Speed, angle
// and Z may be empty, since read() repeats the last speed and takes 0 for the other two.
QStringList LaserLogReader::badValues(const QList<QByteArray> &fields) const
{
    static const QRegularExpression spot(QStringLiteral("([\\d.]+) x ([\\d.]+)"));
    const auto finite = [](const QByteArray &text) {
        bool ok = false;
        const double value = text.trimmed().toDouble(&ok);
        return ok && std::isfinite(value);
    };
    const QStringList &names = arrayNames();
    QStringList bad;
    const auto require = [&](int index, int column, bool emptyAllowed) {
        const QByteArray text = field(fields, index);
        if (!(emptyAllowed && text.trimmed().isEmpty()) && !finite(text))
            bad << names.at(column);
    };
    require(5, cX, false);
    require(6, cY, false);
    require(9, cSpeed, true);
    const QByteArray state = field(fields, 10).trimmed().toLower();
    if (state != "on" && state != "off")
        bad << names.at(cState);
    require(11, cRepRate, false);
    const QByteArray spotText = field(fields, 13);
    const QRegularExpressionMatch rect = spot.match(QString::fromUtf8(spotText));
    // The pattern takes digits and dots in any mix: "1.2.3 x 5" matches although 1.2.3 is no
    // number, so both parts are checked again.
    if (rect.hasMatch() ? !(finite(rect.captured(1).toUtf8()) && finite(rect.captured(2).toUtf8())) : !finite(spotText))
        bad << QStringLiteral("SpotSize_um");
    if (m_angleFlag && fields.size() >= 15)
        require(14, cAngle, true);
    if (m_zFlag && fields.size() >= 19)
        require(18, cZ, true);
    return bad;
}

QStringList LaserLogReader::damageWarnings(const QString &fileName) const
{
    const auto numbers = [](const std::vector<int> &lines) {
        QStringList parts;
        for (size_t i = 0; i < std::min<size_t>(lines.size(), 10); ++i)
            parts << QString::number(lines[i]);
        if (lines.size() > 10)
            parts << QStringLiteral("...");
        return parts.join(QStringLiteral(", "));
    };
    QStringList out;
    if (!m_shortRows.empty())
        out << QStringLiteral("%1 rows of the laser log file \"%2\" had too few fields to be read whole and were "
                              "left out (lines %3).")
                   .arg(m_shortRows.size())
                   .arg(fileName, numbers(m_shortRows));
    if (!m_badValues.empty()) {
        std::vector<int> lines;
        QStringList first;
        for (const auto &bad : m_badValues)
            lines.push_back(bad.first);
        out << QStringLiteral("%1 rows of the laser log file \"%2\" held values that are not finite numbers and "
                              "were left out (lines %3; line %4: %5).")
                   .arg(m_badValues.size())
                   .arg(fileName, numbers(lines))
                   .arg(m_badValues.front().first)
                   .arg(m_badValues.front().second.join(QStringLiteral(", ")));
    }
    if (m_cutLine >= 0)
        out << QStringLiteral("The last row of the laser log file \"%1\" (line %2) is cut short and was left out; "
                              "the log may end early.")
                   .arg(fileName)
                   .arg(m_cutLine);
    return out;
}

// Makes each switch a step instead of a slope between two samples. States 0, 1, 0 at 10, 11 and 12
// s become five rows: 0 at 10, 0 at 11, 1 at 11.0000005, 1 at 11.9999995 and 0 at 12. Names and
// shapes are rebuilt along with the columns, because findSpans() uses one index for them all.
void LaserLogReader::addEdgeRows()
{
    const QStringList &names = arrayNames();
    Column &time = m_arrays[names.at(cTime)];
    // Two rows with the same stamp of 10 s become 10 and 10.000001, which leaves room for an added
    // row half a microsecond from a switch.
    for (arma::uword k = 1; k < time.n_elem; ++k)
        if (time(k) - time(k - 1) <= 1e-6)
            time(k) += 1e-6;

    const Column state = m_arrays.value(names.at(cState));
    const arma::uword n = state.n_elem;
    std::vector<arma::uword> rises, falls;
    for (arma::uword k = 1; k < n; ++k) {
        if (state(k) > 0.5 && state(k - 1) < 0.5)
            rises.push_back(k);
        else if (state(k) < 0.5 && state(k - 1) > 0.5)
            falls.push_back(k);
    }
    if (rises.empty() && falls.empty())
        return;

    // Every switch gets a row before it, half a microsecond away, carrying the next row's position and spot.
    const arma::uword out = n + rises.size() + falls.size();
    QVector<Column> old(cCount), fresh(cCount);
    for (int c = 0; c < cCount; ++c) {
        old[c] = m_arrays.value(names.at(c));
        fresh[c] = Column(out, arma::fill::zeros);
    }
    const int copied[] = {cX, cY, cZ, cShape, cSpotHeight, cSpotWidth, cRepRate};
    QStringList newNames, newShapes;
    size_t nextRise = 0, nextFall = 0;
    arma::uword w = 0;
    for (arma::uword k = 0; k < n; ++k) {
        const bool rise = nextRise < rises.size() && rises[nextRise] == k;
        const bool fall = nextFall < falls.size() && falls[nextFall] == k;
        if (rise || fall) {
            // Columns not copied, such as speed and pressure, stay 0 in the added row.
            for (int c : copied)
                fresh[c](w) = old[c](k);
            if (m_angleFlag)
                fresh[cAngle](w) = old[cAngle](k);
            fresh[cState](w) = rise ? 0.0 : 1.0;
            fresh[cTime](w) = rise ? old[cTime](k) : old[cTime](k) - 5e-7;
            // This placeholder does not become a span's name: the row added before a rise is off,
            // and a span is named after its first on row.
            newNames.append(QStringLiteral("-"));
            newShapes.append(m_shapes.value(int(k) - 1));
            ++w;
            nextRise += rise;
            nextFall += fall;
        }
        for (int c = 0; c < cCount; ++c)
            fresh[c](w) = old[c](k);
        if (rise)
            fresh[cTime](w) += 5e-7;
        newNames.append(m_names.value(int(k)));
        newShapes.append(m_shapes.value(int(k)));
        ++w;
    }
    for (int c = 0; c < cCount; ++c)
        m_arrays.insert(names.at(c), fresh[c]);
    m_names = newNames;
    m_shapes = newShapes;
}

// Pairs each rise with the next fall. Start position, spot and speed come from the first on row,
// end time and position from the first off row; in the example at addEdgeRows() the span runs from
// 11.0000005 to 12. A laser already on in the first row shows no rise and gives no span.
void LaserLogReader::findSpans()
{
    const QStringList &names = arrayNames();
    const Column &s = m_arrays[names.at(cState)];
    const auto col = [&](int c) -> const Column & { return m_arrays[names.at(c)]; };
    const Column &t = col(cTime);
    const arma::uword n = s.n_elem;
    m_spans.clear();
    for (arma::uword l = 1; l < n; ++l) {
        if (!(s(l) > 0.5 && s(l - 1) < 0.01))
            continue;
        arma::uword m = l;
        while (m < n && !(s(m) < 0.1 && s(m - 1) > 0.9))
            ++m;
        // The laser is still on when the log ends, so there is no end time and the span is left
        // out.
        if (m >= n) {
            qDebug() << "Did not find an Off event for On event starting at line " << l;
            continue;
        }
        Span span;
        span.name = m_names.value(int(l));
        span.start = t(l);
        span.end = t(m);
        span.startX = col(cX)(l);
        span.startY = col(cY)(l);
        span.startZ = col(cZ)(l);
        span.endX = col(cX)(m);
        span.endY = col(cY)(m);
        span.endZ = col(cZ)(m);
        span.shape = m_shapes.value(int(l));
        span.spotHeight = col(cSpotHeight)(l);
        span.spotWidth = col(cSpotWidth)(l);
        span.repRate = col(cRepRate)(l);
        span.scanSpeed = col(cSpeed)(l);
        span.angle = col(cAngle)(l);
        m_spans.append(span);
        l = m;
    }
}

// A folder "ImageLog_7" belongs to "log_7.csv" beside it. The comparison is one of plain text
// against an absolute path, so the file name must be given as an absolute path with forward
// slashes. An empty string means no match.
QString LaserLogReader::imagesFolder(const QString &fileName)
{
    const QString folder = QFileInfo(fileName).absolutePath();
    const QStringList found =
        QDir(folder).entryList({QStringLiteral("*ImageLog*")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    if (!found.isEmpty())
        qDebug() << "Found image folders:" << found;
    for (const QString &name : found) {
        const QString log = folder + QLatin1Char('/') +
                            QString(name).replace(QStringLiteral("ImageLog"), QStringLiteral("log")) +
                            QStringLiteral(".csv");
        if (log == fileName) {
            qDebug() << "Found match for log:" << folder + QLatin1Char('/') + name;
            return folder + QLatin1Char('/') + name;
        }
    }
    return QString();
}

// The result runs parallel to the sample names, with an empty string where no image fits. For each
// name the numbered form is tried on the whole list before the "Ablation_done" form.
QStringList LaserLogReader::matchImages(const QString &imagesPath, const QStringList &sampleNames)
{
    qDebug() << "Searching images path:" << imagesPath;
    QStringList files = QDir(imagesPath).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    qDebug() << files;
    QStringList result;
    for (const QString &name : sampleNames) {
        // The name is text, not a pattern.
        const QString escaped = QRegularExpression::escape(name);
        // For a sample "A1" this fits "12_3_b_A1.png". Anchoring makes the whole file name count;
        // without it the second pattern would also take "BA1_Ablation_done.png" for "A1".
        const QRegularExpression numbered(
            QRegularExpression::anchoredPattern(QStringLiteral("\\d+_\\d+_._%1.png").arg(escaped)));
        const QRegularExpression done(
            QRegularExpression::anchoredPattern(QStringLiteral("%1_Ablation_done.png").arg(escaped)));
        int index = -1;
        for (int i = 0; i < files.size() && index < 0; ++i)
            if (numbered.match(files.at(i)).hasMatch())
                index = i;
        for (int i = 0; i < files.size() && index < 0; ++i)
            if (done.match(files.at(i)).hasMatch())
                index = i;
        if (index < 0) {
            result.append(QString());
            continue;
        }
        qDebug()
            << QStringLiteral("Found image match for %1, index %2, image %3").arg(name).arg(index).arg(files.at(index));
        // Taking the file off the list lets an image serve one sample only, so samples of the same
        // name get successive images in file name order.
        result.append(imagesPath + QLatin1Char('/') + files.takeAt(index));
    }
    return result;
}
