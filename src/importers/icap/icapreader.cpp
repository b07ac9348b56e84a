/*
 * Turns one iCAP text export into a block of channels on an absolute time line and, if asked, adds
 * it to the session's store. The whole file is read into a line buffer first; the first line gives
 * sample name and start, a "Time," line gives the channels, and the rows below fill them. The
 * parsed fields are views into that buffer, so it has to stay alive and unchanged throughout. The
 * store is written to at the very end, after the checks that can refuse the file. Damaged rows are
 * noted along the way and reported with the closing warnings.
 */
#include "icapreader.h"

#include "csvfields.h"
#include "importblock.h"
#include "importerframe.h"
#include "importwarnings.h"
#include "log/log.h"
#include "plugins/abstractimporter.h"
#include "rowdamage.h"
#include "store/datamanager.h"
#include "textbuffer.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSettings>

namespace {

const QString s_machine = QStringLiteral("iCAP");
// Compared with milliseconds since 1970, so a start earlier than 30 million seconds after the
// epoch, in mid-December 1970, counts as impossible.
constexpr qint64 s_earliestStampMs = 30000000LL * 1000;

// The sum of every digit run of a text, as decimal text.
QString digitRunSum(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    // "238U.16O" gives 238 + 16 = "254". A text without digits gives "0", not an empty string, and
    // a run too long for 64 bits adds 0.
    quint64 sum = 0;
    for (auto it = digits.globalMatch(text); it.hasNext();)
        sum += it.next().captured(0).toULongLong();
    return QString::number(sum);
}

} // namespace

ICAPReader::ICAPReader(AbstractImporter *importer, DataManager *store) : m_importer(importer), m_store(store) {}

bool ICAPReader::correctFormat(const QString &fileName, const QString &origin)
{
    return ImporterFrame::probeLines(
        fileName, 20, origin, [](const QByteArray &line) { return line.contains("Configuration:Machine=iCAP"); });
}

void ICAPReader::importData(bool addToSession, const QString &openOrigin, const QString &signature)
{
    AbstractImporter *importer = m_importer;
    const QString fileName = importer->fileName();
    emit importer->task(QStringLiteral("iCAP importer"));

    TextBuffer buffer;
    if (!buffer.read(fileName)) {
        MiLog().debugWithOrigin(QStringLiteral("Couldn't open file %1").arg(fileName), openOrigin);
        // Each early return in this method first emits progress(100) and finished(), so that
        // whoever waits for the end of the import is told of it.
        emit importer->progress(100);
        emit importer->message(QStringLiteral("Couldn't open file"));
        emit importer->finished();
        return;
    }
    emit importer->progress(0);
    emit importer->message(QStringLiteral("Reading file headers..."));
    buffer.splitLines(TextBuffer::CollapseDoubleReturns);
    const int lineCount = buffer.lineCount();

    // Sample name and start time from the first line.
    ImportBlock block;
    const QString firstLine = buffer.lineText(0);
    // Just the first colon divides the line, as the time of day has colons too: "Run 7: 05/14/2021
    // 10:32:05 AM" gives the sample "Run 7" and leaves the rest as the stamp. Without a colon the
    // stamp text is empty and cannot match the pattern below.
    const int colon = firstLine.indexOf(QLatin1Char(':'));
    block.sampleName = colon < 0 ? firstLine : firstLine.left(colon);
    const QString stampText = colon < 0 ? QString() : firstLine.mid(colon + 1);
    // Three date parts, three time parts and an optional half-day mark. Inside the brackets, blank
    // to slash is a character range, so commas, hyphens and dots separate date parts as well.
    static const QRegularExpression stampPattern(
        QStringLiteral("(\\d+|[A-Za-z]+)[ -\\/]+([\\d]+|[A-Za-z]+)[ -\\/]+([\\d]+)\\W+(\\d{1,2}):(\\d{1,2}):([\\d.]+) "
                       "{0,}([APMpam?.]{0,})"));
    QString joined;
    const QRegularExpressionMatch stampMatch = stampPattern.match(stampText);
    if (stampMatch.hasMatch()) {
        QStringList groups;
        for (int i = 1; i <= 7; ++i)
            groups << stampMatch.captured(i);
        joined = groups.join(QLatin1Char(' ')).replace(QLatin1String("??"), QLatin1String("AM"));
    }
    // The user's setting decides the order of day and month, which the file does not tell: with
    // the default, "05 04 2021" is 4 May.
    const QString format =
        QSettings().value(QStringLiteral("iCAPDateFormat"), QStringLiteral("MM dd yyyy hh mm ss")).toString();
    // An empty seventh group leaves a final blank, which the date-time parser does not take.
    block.start = AbstractImporter::convertTimeStamp(joined.trimmed(), format);
    MiLog().debugWithOrigin(QStringLiteral("sampleStartTime: %1; is valid? %2")
                                .arg(block.start.toString())
                                .arg(block.start.isValid() ? 1 : 0),
                            QStringLiteral("iCapQ importer"));
    // A wrong start would shift the whole file, since it is added to the time of each row below;
    // so the import stops here instead of going on with a guess.
    if (!block.start.isValid() || block.start.toMSecsSinceEpoch() < s_earliestStampMs) {
        MiLog().warningWithOrigin(
            QStringLiteral("Could not load the file \"%1\" due to an impossible or invalid time stamp \"%2\" using the "
                           "date/time format %3. Please check the data import locale in preferences or contact mirelo "
                           "support.")
                .arg(fileName, joined, format),
            signature);
        emit importer->message(QStringLiteral("A problem occurred. Check messages."));
        emit importer->progress(100);
        emit importer->finished();
        return;
    }

    // The channel header H is the last "Time," line among lines 2 to 30; the block ends with L, the
    // last non-empty line among the last 19, when it is a data row, else before it.
    int header = -1;
    for (int i = 1; i < std::min(30, lineCount); ++i) {
        if (TextBuffer::startsWith(buffer.line(i), "Time,"))
            header = i;
    }
    if (header < 0) {
        MiLog().warningWithOrigin(
            QStringLiteral("Did not load file \"%1\" as it has no channel header line.").arg(fileName), signature);
        emit importer->progress(100);
        emit importer->finished();
        return;
    }
    // Stays -1 when the last 19 lines are all blank. dataEnd is then -1 as well, the count of data
    // lines comes to 0 and the file is refused.
    int last = -1;
    for (int i = lineCount - 1; i >= std::max(0, lineCount - 19); --i) {
        if (!TextBuffer::isBlank(buffer.line(i))) {
            last = i;
            break;
        }
    }
    // Without its information line the first data row follows the header; it is not taken for
    // the dwell times and factors.
    std::vector<std::string_view> headerFields;
    // These are views, not copies: they point into the text held by buffer.
    std::vector<std::string_view> infoFields;
    CsvFields::split(buffer.line(header), headerFields);
    if (header + 1 < lineCount)
        CsvFields::split(buffer.line(header + 1), infoFields);
    // A line that starts with a number still counts as the information line if it has "dwell
    // time=" in it. The test for an empty field list comes first, so a header on the last line
    // does not lead to reading the line after it.
    const bool noInfoLine = !infoFields.empty() && CsvFields::isNumber(infoFields.front()) &&
                            buffer.line(header + 1).find("dwell time=") == std::string_view::npos;
    // With the header at index 13, data starts at 14 without an information line and at 15 with
    // one.
    const int firstData = noInfoLine ? header + 1 : header + 2;
    if (noInfoLine)
        infoFields.clear();
    // The last line is a footer unless it starts with a number: then it is the last data row.
    const int dataEnd =
        last >= firstData && CsvFields::isNumber(buffer.line(last).substr(0, buffer.line(last).find(','))) ? last + 1
                                                                                                           : last;
    // An upper limit, since the row loop may still drop damaged lines. It sizes the block;
    // keepRows() later cuts the block to what was really stored.
    int dataLines = 0;
    for (int i = firstData; i < dataEnd; ++i)
        dataLines += TextBuffer::isBlank(buffer.line(i)) ? 0 : 1;
    if (dataLines < 1) {
        MiLog().warningWithOrigin(QStringLiteral("Did not load file \"%1\" as it has 0 lines of data.").arg(fileName),
                                  signature);
        emit importer->progress(100);
        emit importer->finished();
        return;
    }

    ImportWarnings warnings(signature);
    if (noInfoLine)
        warnings.add(QStringLiteral("The file \"%1\" has no channel information line after its header (line %2 is a "
                                    "data row): no dwell times or xcal factors were read.")
                         .arg(fileName)
                         .arg(header + 2));

    // Channels from the header and the dwell and xcal entries below it.
    static const QRegularExpression isotopePattern(QStringLiteral("(\\d{1,3})([A-Za-z]{1,3})"));
    static const QRegularExpression infoPattern(QStringLiteral("dwell time=(\\d+.\\d+);xcal factor=(\\d+.\\d+)"));
    static const QRegularExpression digitRun(QStringLiteral("\\d+"));
    QHash<QString, double> xcalFactors;
    // The file column of each accepted channel, in step with the block's channel names. Skipped
    // header fields have no entry: if field 3 names no channel, fields 1, 2 and 4 give {1, 2, 4}.
    std::vector<size_t> columns;
    // Starts at 1 because field 0 is the time column.
    for (size_t j = 1; j < headerFields.size(); ++j) {
        const QString field = TextBuffer::text(headerFields[j]);
        if (field.isEmpty() || field == QLatin1String("\r"))
            continue;
        // The text before the bar names the isotope measured, the text after it gives the shifted
        // mass: "238U | 238U.16O" splits into "238U" and "238U.16O". Anything after a second bar
        // is ignored.
        const int bar = field.indexOf(QLatin1Char('|'));
        const QString firstPart = (bar < 0 ? field : field.left(bar)).simplified();
        const QString secondPart =
            bar < 0 ? QString() : field.mid(bar + 1).section(QLatin1Char('|'), 0, 0).simplified();
        QString name;
        QString preShift;
        // Puts the symbol before the mass, isotope by isotope: "238U" becomes "U238" and "238U16O"
        // becomes "U238O16". preShift keeps the first mass, 238 in both cases.
        for (auto it = isotopePattern.globalMatch(firstPart); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (preShift.isEmpty())
                preShift = m.captured(1);
            name += m.captured(2) + m.captured(1);
        }
        if (name.isEmpty()) {
            MiLog().debugWithOrigin(QStringLiteral("Could not process the channel name %1 in file \"%2\"")
                                        .arg(field.simplified(), fileName),
                                    signature);
            continue;
        }
        const QString postShift = secondPart.isEmpty() ? QString() : digitRunSum(secondPart);

        // Remains 0.0 when the channel has no readable information entry, and is then stored on
        // the channel like a factor that was read.
        double xcal = 0.0;
        if (j < infoFields.size()) {
            const QRegularExpressionMatch info = infoPattern.match(TextBuffer::text(infoFields[j]));
            if (info.hasMatch()) {
                block.dwellTimes.append(info.captured(1).toFloat());
                xcal = info.captured(2).toDouble();
            }
        }

        // The same isotope may be measured with and without a mass shift. If U238 is already
        // there, "238U | 238U.16O" is renamed with its shifted mass to "U254". A channel without a
        // second part, or one whose new name is taken too, makes the file ambiguous, and all of it
        // is refused.
        if (block.hasChannel(name)) {
            if (!postShift.isEmpty())
                name.replace(digitRun, postShift);
            if (postShift.isEmpty() || block.hasChannel(name)) {
                MiLog().errorWithOrigin(
                    QStringLiteral("Did not load file \"%1\" as it has a duplicate channel name (%2).")
                        .arg(fileName, name),
                    signature);
                emit importer->progress(100);
                emit importer->finished();
                return;
            }
        }
        // Has to follow the renaming above, because the masses and the factor are looked up by the
        // final channel name.
        if (!postShift.isEmpty()) {
            block.massPairs.append(qMakePair(preShift, postShift));
            block.masses.insert(name, qMakePair(preShift, postShift));
        }
        xcalFactors.insert(name, xcal);
        block.addChannel(name);
        columns.push_back(j);
    }

    // Rows: the relative time plus the start in seconds, then each channel's own column.
    block.allocate(arma::uword(dataLines) + 1);
    const QStringList &names = block.channelNames();
    // Raw pointers into the block's columns. They are taken after allocate() and must not be used
    // once keepRows() has changed the storage.
    std::vector<double *> targets;
    for (const QString &name : names)
        targets.push_back(block.channel(name).memptr());
    double *time = block.time().memptr();
    // Times are kept as seconds since the epoch: with a start of 1620988325000 ms, a row at 0.25 s
    // is stored as 1620988325.25.
    const double startSeconds = double(block.start.toMSecsSinceEpoch()) / 1000.0;
    std::vector<std::string_view> fields;
    // The number of fields a row must have for its last channel to be reached: columns {1, 2, 4}
    // need 5. It starts at 1 for the time field.
    size_t needed = 1;
    for (const size_t column : columns)
        needed = std::max(needed, column + 1);
    const size_t headerCount = CsvFields::usedFields(headerFields);
    RowDamage damage(buffer.cutLine());
    arma::uword row = 0;
    for (int i = firstData; i < dataEnd; ++i) {
        const std::string_view line = buffer.line(i);
        if (TextBuffer::isBlank(line))
            continue;
        CsvFields::split(line, fields);
        // The values of a row with more fields than the header cannot be placed in their channels.
        if (CsvFields::usedFields(fields) > headerCount) {
            damage.longRow(i);
            continue;
        }
        // Has to come before the fields are indexed, as the loop below reads up to field needed -
        // 1.
        if (!damage.keeps(i, fields.size(), needed))
            continue;
        time[row] = damage.number(fields[0], i) + startSeconds;
        for (size_t c = 0; c < targets.size(); ++c)
            targets[c][row] = damage.number(fields[columns[c]], i);
        // Moves on only after a row is stored, so dropped lines leave no hole and the channels
        // stay in line with the time column.
        ++row;
    }
    if (row == 0) {
        MiLog().warningWithOrigin(QStringLiteral("Did not load file \"%1\" as none of its %2 data rows fits the "
                                                 "header.")
                                      .arg(fileName)
                                      .arg(dataLines),
                                  signature);
        emit importer->progress(100);
        emit importer->finished();
        return;
    }
    // One more than the data rows, for the closing break point. With 100 data lines of which 3
    // were dropped, 101 points were allocated and 98 are kept.
    const arma::uword rows = row + 1;
    block.keepRows(rows);
    warnings.add(damage, fileName);
    block.closeWithBreakPoint();
    // Index rows - 1 is the place after the last data row, which the loop did not fill; so this
    // has to follow closeWithBreakPoint().
    block.end = ImporterFrame::dateTimeFromSeconds(block.time()(rows - 1));

    const QString machineName = ImporterFrame::importMachineName(s_machine);
    importer->setMachineName(machineName);
    block.announce(importer, quint64(buffer.fileSize()), block.start.msecsTo(block.end) / 1000.0, true);

    // Without a session the data is announced and the import ends; the store is not touched.
    if (!addToSession) {
        ImporterFrame::complete(importer, true, QStringLiteral("Finished loading iCAP sample data"), false, warnings);
        return;
    }

    const bool taken = block.handOver(m_store, block.sampleName, machineName, fileName, signature);
    if (taken) {
        block.appendSampleRecord(m_store, fileName);
        // The factors of a refused file would overwrite those of the channels already loaded.
        for (const QString &name : names) {
            // A channel the store does not hold is passed over, since the next statement uses the
            // returned series without a check.
            if (!m_store->timeSeriesExists(name, TimeSeriesData::AllTimeSeriesTypes))
                continue;
            m_store->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes)
                ->setProperty("XCal Factor", xcalFactors.value(name));
        }
        // The row count given here includes the closing break point.
        ImportBlock::appendFileRecord(m_store, fileName, m_store->getFileStartTime(QDir(fileName)),
                                      m_store->getFileEndTime(QDir(fileName)), int(rows), names,
                                      QStringList{block.sampleName}, machineName);
        MiLog().informationWithOrigin(QStringLiteral("Loaded %1 samples from file \"%2\"").arg(1).arg(fileName),
                                      QStringLiteral("iCAP importer"));
    } else {
        qDebug().noquote() << QStringLiteral("iCAP load failed for %1").arg(fileName);
    }
    ImporterFrame::complete(importer, taken, QStringLiteral("Finished loading sample data"), true, warnings);
}
