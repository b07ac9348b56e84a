/*
 * Turns one Nu Plasma II/III text export into time series. The format check recognises the file by
 * two consecutive lines. The import then reads the whole file into a buffer, locates the column
 * header and its data rows, builds the start time from the date and time lines, and copies the
 * rows into one channel per matching header field. All of that fills a single import block, which
 * goes to the data store only when the caller asks for it. Row numbers are zero-based while
 * reading, and the string views made by splitting stay tied to the buffer, so it has to live until
 * the rows are copied.
 */
#include "nuplasmareader.h"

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
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString s_machine = QStringLiteral("Nu Plasma II/III");
const QString s_format = QStringLiteral("dd MM yyyy hh mm ss");
// Counted from 1970, this is 30,000,000 seconds or about 347 days, so a stamp such as 1 January
// 1970 is refused even though it is a valid date.
constexpr qint64 s_earliestStampMs = 30000000LL * 1000;

} // namespace

// Both pointers are borrowed: the class has no destructor that frees them, so they must stay alive
// through importData. The store is used only when the data are added to the session.
NuPlasmaReader::NuPlasmaReader(AbstractImporter *importer, DataManager *store) : m_importer(importer), m_store(store) {}

bool NuPlasmaReader::correctFormat(const QString &fileName, const QString &origin)
{
    // Remembers between calls of the lambda that the previous line held the title. The line right
    // after the title decides alone: with the rule of equal signs the file is accepted, with
    // anything else refused, and no later title is tried.
    bool banner = false;
    return ImporterFrame::probeLinesUntil(fileName, 20, origin, [&banner](const QByteArray &line) {
        if (banner)
            return line.contains("====================") ? ImporterFrame::ProbeStep::Accept
                                                         : ImporterFrame::ProbeStep::Refuse;
        banner = line.contains("Analysis Information");
        return ImporterFrame::ProbeStep::ReadOn;
    });
}

// Each early return first emits progress 100 and finished, so listeners waiting for the end are
// released on failure too. A new exit has to do the same. Only a run that gets through to the end
// writes the timing entry.
void NuPlasmaReader::importData(bool addToSession, const QString &signature)
{
    AbstractImporter *importer = m_importer;
    const QString fileName = importer->fileName();
    emit importer->task(QStringLiteral("Nu Plasma II/III Importer"));
    QElapsedTimer elapsed;
    elapsed.start();

    TextBuffer buffer;
    QString errorText;
    if (!buffer.read(fileName, &errorText)) {
        qDebug().noquote() << errorText;
        MiLog().warning(
            QStringLiteral("Could not load the file %1 for the following reason: %2").arg(fileName, errorText));
        emit importer->progress(100);
        emit importer->finished();
        return;
    }
    emit importer->progress(10);
    emit importer->message(QStringLiteral("Reading file headers..."));
    ImportBlock block;
    block.sampleName = QFileInfo(fileName).fileName();
    // Lines may keep a trailing carriage return. The date, time and channel patterns are not
    // anchored at the end, so they still match such lines.
    buffer.splitLines(TextBuffer::KeepCarriageReturns);
    const int lineCount = buffer.lineCount();
    const auto stop = [importer] {
        emit importer->progress(100);
        emit importer->finished();
    };

    // The data lines are the lines under the data header up to one whose first field is empty,
    // without the footers after the last data line; without a usable header (none in lines 1 to
    // 99), the count only decides which error ends the import.
    const int header = CsvFields::headerLine(buffer.lines(), "Cycle,Time Stamp");
    const CsvFields::DataBlock data =
        header > 0 ? CsvFields::dataBlock(buffer.lines(), header + 1, false) : CsvFields::DataBlock();
    const int dataLines = header > 0 ? data.rows : CsvFields::countDataLines(buffer.lines(), header, 2);
    if (dataLines == 0) {
        MiLog().error(QStringLiteral("Could not load the file \"%1\" because mirelo could not find any lines of data "
                                     "within the file.")
                          .arg(fileName));
        stop();
        return;
    }
    // One row more than the data lines is reserved for the closing break point: 100 data lines
    // give 101 rows.
    int rows = dataLines + 1;

    // A first line with "Version" means two extra lines above the date and time, which moves them
    // from indexes 3 and 4 to 5 and 6. In a file too short for them the text stays empty, fails
    // its pattern and ends in the matching error below.
    const int v = buffer.line(0).find("Version") != std::string_view::npos ? 2 : 0;
    const QString dateLine = 3 + v < lineCount ? buffer.lineText(3 + v) : QString();
    const QString timeLine = 4 + v < lineCount ? buffer.lineText(4 + v) : QString();
    static const QRegularExpression datePattern(
        QStringLiteral("Date,(?<day>[\\d]{1,2})\\/(?<month>[\\d]{1,2})\\/(?<year>[\\d]{4})"));
    static const QRegularExpression timePattern(
        QStringLiteral("Start Time,(?<hour>[\\d]{1,2}):(?<minutes>[\\d]{2}):?(?<seconds>[\\d.]*)"));
    const QRegularExpressionMatch date = datePattern.match(dateLine);
    if (!date.hasMatch()) {
        MiLog().error(QStringLiteral("Could not load the file \"%1\" due to an invalid date stamp \"%2\". It should be "
                                     "in the format dd/mm/yyyy.")
                          .arg(fileName, dateLine));
        stop();
        return;
    }
    const QRegularExpressionMatch time = timePattern.match(timeLine);
    if (!time.hasMatch()) {
        MiLog().error(QStringLiteral("Could not load the file \"%1\" due to an invalid time stamp \"%2\".")
                          .arg(fileName, timeLine));
        stop();
        return;
    }
    QString startText =
        date.captured(QStringLiteral("day")) + QLatin1Char(' ') + date.captured(QStringLiteral("month")) +
        QLatin1Char(' ') + date.captured(QStringLiteral("year")) + QLatin1Char(' ') +
        time.captured(QStringLiteral("hour")) + QLatin1Char(' ') + time.captured(QStringLiteral("minutes"));
    const QString seconds = time.captured(QStringLiteral("seconds"));
    // The seconds are optional in the pattern. "Start Time,10:05" leaves them empty, and " 00"
    // keeps the text at the six parts that the format expects, as in "12 03 2021 10 05 00".
    startText += seconds.isEmpty() ? QStringLiteral(" 00") : QLatin1Char(' ') + seconds;
    const QDateTime stamp = AbstractImporter::convertTimeStamp(startText, s_format);
    if (!stamp.isValid() || stamp.toMSecsSinceEpoch() < s_earliestStampMs) {
        MiLog().warningWithOrigin(
            QStringLiteral("Could not load the file \"%1\" due to an impossible or invalid time stamp \"%2\" using the "
                           "date/time format %3. Please check the data import locale in preferences or contact mirelo "
                           "support.")
                .arg(fileName, startText, s_format),
            signature);
        emit importer->message(QStringLiteral("A problem occurred. Check messages."));
        stop();
        return;
    }
    // From here on the header is used as a line index, so a missing one must end the import now.
    // It is tested this late so that missing data or a bad date or time is reported first.
    if (header <= 0) {
        MiLog().error(QStringLiteral("Could not find the data headers in file \"%1\" in the first 100 lines of data.")
                          .arg(fileName));
        stop();
        return;
    }

    // Channels: one per "collector - mass" field of the header.
    std::vector<std::string_view> fields;
    CsvFields::split(buffer.line(header), fields);
    static const QRegularExpression channelPattern(QStringLiteral("(?<collector>[A-Za-z0-9]{2}) - (?<mass>[\\d.]+)"));
    // Entry c is the header field that feeds channel c. A field "H9 - 176" at index 4 adds the
    // channel "m176", the collector "H9" and the column 4, so the three lists must grow together.
    std::vector<size_t> columns;
    ImportWarnings warnings(signature);
    QStringList unnamed;
    for (size_t f = 0; f < fields.size(); ++f) {
        const QRegularExpressionMatch m = channelPattern.match(TextBuffer::text(fields[f]));
        if (!m.hasMatch()) {
            // Past cycle and time, a column that names no collector and mass is a channel lost.
            if (f >= 2 && !TextBuffer::isBlank(fields[f]))
                unnamed << QStringLiteral("%1 (\"%2\")").arg(f + 1).arg(TextBuffer::text(fields[f]).simplified());
            continue;
        }
        block.addChannel(QStringLiteral("m") + m.captured(QStringLiteral("mass")));
        block.collectors << m.captured(QStringLiteral("collector"));
        columns.push_back(f);
    }
    if (!unnamed.isEmpty())
        warnings.add(QStringLiteral("%1 columns of the column line (line %2) of %3 name no collector and mass, and "
                                    "their values were not read: column %4.")
                         .arg(unnamed.size())
                         .arg(header + 1)
                         .arg(fileName, unnamed.join(QStringLiteral(", "))));
    block.allocate(arma::uword(rows));
    // The pointers lead straight into the channel storage, so they may be taken only after
    // allocate. They are paired with the columns by position, which requires the channel names in
    // the order in which they were added.
    std::vector<double *> targets;
    for (const QString &name : block.channelNames())
        targets.push_back(block.channel(name).memptr());

    // The integer division drops fractions of a second from the start time: 1,500 ms becomes 1 s.
    const double base = double(stamp.toMSecsSinceEpoch() / 1000);
    // Aims at about 20 progress reports. For fewer than 20 rows the division gives 0, and the
    // lower bound of 1 keeps the modulo in the loop from dividing by zero.
    const int step = std::max(1, rows / 20);
    double *times = block.time().memptr();
    // The smallest number of fields a row must have. It starts at 2 because field 1 holds the
    // time; channels in columns 2 and 5 raise it to 6.
    size_t needed = 2;
    for (const size_t column : columns)
        needed = std::max(needed, column + 1);
    // Must be taken before the loop, which reuses the same vector for the fields of each row.
    const size_t headerFields = CsvFields::usedFields(fields);
    RowDamage damage(buffer.cutLine());
    // The write position, separate from the line index k. A skipped row does not advance it, so no
    // gap is left: if the second of three rows is dropped, the third lands at index 1.
    size_t kept = 0;
    for (int k = header + 1; k <= header + dataLines; ++k) {
        if (k % step == 0) {
            emit importer->progress(double(k) / double(rows) * 80.0 + 10.0);
            emit importer->message(QStringLiteral("Reading data..."));
        }
        CsvFields::split(buffer.line(k), fields);
        // The values of a row with more fields than the header cannot be placed in their channels.
        if (CsvFields::usedFields(fields) > headerFields) {
            damage.longRow(k);
            continue;
        }
        if (!damage.keeps(k, fields.size(), needed))
            continue;
        // The file gives times in seconds relative to the start; adding the base makes them
        // absolute.
        times[kept] = damage.number(fields[1], k) + base;
        for (size_t c = 0; c < targets.size(); ++c)
            targets[c][kept] = damage.number(fields[columns[c]], k);
        ++kept;
    }
    damage.unreadAfter(data.stop, data.unread);
    if (kept == 0) {
        MiLog().error(QStringLiteral("Could not load the file \"%1\" because none of its %2 data rows fits the "
                                     "header.")
                          .arg(fileName)
                          .arg(dataLines));
        emit importer->message(QStringLiteral("Couldn't load data. Check messages."));
        stop();
        return;
    }
    // Dropped rows leave unused space at the end. With 97 of 100 rows kept, the block shrinks to
    // 98, again with one row for the break point. Shrinking can move the storage, so the time
    // pointer is fetched again; the channel pointers are stale from here on.
    if (int(kept) < dataLines) {
        rows = int(kept) + 1;
        block.keepRows(arma::uword(rows));
        times = block.time().memptr();
    }
    // Lines after the last data row that are not data (a garbage tail, say) are not read: said so.
    std::vector<int> tail;
    // With the header at index 30 and 100 data lines, the data fill indexes 31 to 130 and the
    // search starts at 131. It ends at the line where the data block stopped, if there is one,
    // since that part is reported through the damage record.
    for (int k = header + 1 + dataLines; k < (data.stop >= 0 ? data.stop : lineCount); ++k)
        if (!TextBuffer::isBlank(buffer.line(k)))
            tail.push_back(k);
    warnings.add(damage, fileName);
    if (!tail.empty())
        warnings.add(QStringLiteral("%1 lines after line %2 of %3 are not data rows and were not read (lines %4).")
                         .arg(tail.size())
                         .arg(header + 1 + dataLines)
                         .arg(fileName, RowDamage::lineList(tail)));
    // Has to come before the end time is read, because that is taken from the last row, which the
    // copy loop never writes.
    block.closeWithBreakPoint();
    block.start = ImporterFrame::dateTimeFromSeconds(times[0]);
    block.end = ImporterFrame::dateTimeFromSeconds(times[rows - 1]);

    const QString machineName = ImporterFrame::importMachineName(s_machine);
    importer->setMachineName(machineName);
    block.announce(importer, quint64(buffer.fileSize()), block.start.msecsTo(block.end) / 1000.0, false);

    // Stays true when nothing is to be added to the session, so such a run also completes as a
    // success. If the hand-over fails, no file or sample record is written.
    bool taken = true;
    if (addToSession) {
        taken = block.handOver(m_store, fileName, machineName, fileName, signature);
        if (taken) {
            ImportBlock::appendFileRecord(m_store, fileName, block.start, block.end, rows, block.channelNames(),
                                          QStringList{block.sampleName}, machineName);
            block.appendSampleRecord(m_store, fileName);
            MiLog().informationWithOrigin(QStringLiteral("Loaded %1 data points from %2.").arg(rows).arg(fileName),
                                          QStringLiteral("Nu Plasma II/III import module"));
            // The unit is set on the stored series, so this can only follow a successful
            // hand-over. The existence test skips names the store does not hold.
            for (const QString &name : block.channelNames()) {
                if (m_store->timeSeriesExists(name, TimeSeriesData::AllTimeSeriesTypes))
                    m_store->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes)
                        ->setProperty("Units", QStringLiteral("V"));
            }
        }
    }
    ImporterFrame::complete(importer, taken, QStringLiteral("Finished loading nu plasma II/III sample data"), true,
                            warnings);
    MiLog().debug(ImporterFrame::endedAfterText(signature, elapsed.elapsed()));
}
