/*
 * Reads a comma-separated instrument file into one ImportBlock and, when asked, hands it to the
 * store. correctFormat decides from the first three lines whether the file is of this kind.
 * importData then finds the header and rows, reads the start date and channel names, fills the
 * block and announces it. loadDwellTimes runs last, because it sets dwell times on series that the
 * store must already hold. The early exits of importData still send progress 100 and finished, so
 * a listener sees the import end.
 */
#include "elementreader.h"

#include "csvfields.h"
#include "importblock.h"
#include "importerframe.h"
#include "importwarnings.h"
#include "log/log.h"
#include "plugins/abstractimporter.h"
#include "rowdamage.h"
#include "store/datamanager.h"
#include "textbuffer.h"
#include "uniquenames.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

namespace {

const QString s_element = QStringLiteral("Thermo Element");
const QString s_neptune = QStringLiteral("Thermo Neptune");
// The earliest start accepted, in milliseconds since the epoch. The LL suffix keeps the product in
// 64 bits, where 32 would overflow.
constexpr qint64 s_earliestStampMs = 1104541261LL * 1000;

bool hasTitle(const QByteArray &line)
{
    return line.contains("Finnigan MAT ELEMENT Raw Data") || line.contains("Thermo Fisher Raw Data");
}

// The renamed duplicates of a file: a few get a warning each, more one warning for all, so that a
// file of thousands of equal headers gives one line, not thousands.
void reportRenames(const QList<QPair<QString, QString>> &renames)
{
    // Five renames give five warnings, six give a single one that lists the first five pairs and
    // counts the rest.
    constexpr int eachUpTo = 5;
    if (renames.size() <= eachUpTo) {
        for (const auto &[name, renamed] : renames) {
            if (renamed == name + QStringLiteral("_a"))
                MiLog().warning(
                    QStringLiteral(
                        "mirelo found a duplicate channel name \"%1\". Renaming the second found to \"%1_a\".")
                        .arg(name));
            else
                MiLog().warning(QStringLiteral("mirelo found a duplicate channel name \"%1\". Renaming it to \"%2\".")
                                    .arg(name, renamed));
        }
        return;
    }
    constexpr int shown = 5;
    QStringList pairs;
    for (int i = 0; i < std::min(shown, int(renames.size())); ++i)
        pairs << QStringLiteral("\"%1\" to \"%2\"").arg(renames.at(i).first, renames.at(i).second);
    // A fixed locale groups the digits the same way on every system: 1200 renames read "1,200
    // channels" and "and 1,195 more".
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QString more = renames.size() > shown
                             ? QStringLiteral(" and %1 more").arg(english.toString(int(renames.size()) - shown))
                             : QString();
    MiLog().warning(QStringLiteral("%1 channels had duplicate names; renamed %2%3.")
                        .arg(english.toString(int(renames.size())), pairs.join(QStringLiteral(", ")), more));
}

} // namespace

ElementReader::ElementReader(AbstractImporter *importer, DataManager *store) : m_importer(importer), m_store(store) {}

bool ElementReader::correctFormat(const QString &fileName, const QString &origin)
{
    static const QRegularExpression peakScan(QStringLiteral("MSPeak.*\\.FIN"));
    int index = 0;
    bool titled = false;
    // A false result can mean a refusal or a file that ran out of lines. titled and index, set
    // from inside the test, tell them apart: a refusal at the third line leaves index at 3, a file
    // of two lines leaves it at 2.
    const bool decided = ImporterFrame::probeLinesUntil(fileName, 3, origin, [&](const QByteArray &line) {
        const int at = index++;
        if (at == 0) {
            titled = hasTitle(line);
            return titled ? ImporterFrame::ProbeStep::ReadOn : ImporterFrame::ProbeStep::Refuse;
        }
        if (at == 1)
            return ImporterFrame::ProbeStep::ReadOn;
        // The third line refuses the file when it names a peak-scan method, MSPeak followed later
        // by .FIN; any other text accepts it.
        return peakScan.match(QString::fromUtf8(line)).hasMatch() ? ImporterFrame::ProbeStep::Refuse
                                                                  : ImporterFrame::ProbeStep::Accept;
    });
    // A titled file of fewer than three lines has no third line naming a peak-scan method.
    return decided || (titled && index < 3);
}

// Checks run from cheap to costly, and the store is not touched until the block is complete. The
// line views, and the fields split from them, point into buffer, which therefore has to live
// through the whole reading.
void ElementReader::importData(bool addToSession, const QString &signature)
{
    AbstractImporter *importer = m_importer;
    const QString fileName = importer->fileName();
    QElapsedTimer elapsed;
    elapsed.start();
    emit importer->task(QStringLiteral("Thermo Importer"));
    // Used by the exits that come before ImporterFrame::complete, which sends these two signals
    // itself; calling both would finish the import twice.
    const auto stop = [importer] {
        emit importer->progress(100);
        emit importer->finished();
    };

    TextBuffer buffer;
    QString errorText;
    if (!buffer.read(fileName, &errorText)) {
        qDebug().noquote() << errorText;
        MiLog().warning(
            QStringLiteral("Could not load the file %1 for the following reason: %2").arg(fileName, errorText));
        stop();
        return;
    }
    emit importer->progress(10);
    emit importer->message(QStringLiteral("Reading file headers..."));
    const QString baseName = QFileInfo(fileName).fileName();
    buffer.splitLines(TextBuffer::KeepCarriageReturns);
    const int lineCount = buffer.lineCount();
    const bool neptune = buffer.line(0).find("Thermo Fisher") != std::string_view::npos;

    // N: the lines under the header up to a line whose first field is empty, without the footers
    // after the last data line. Without a usable header the count only decides which error ends
    // the import.
    const int header = CsvFields::headerLine(buffer.lines(), "Time,");
    const CsvFields::DataBlock data =
        header > 0 ? CsvFields::dataBlock(buffer.lines(), header + 1, false) : CsvFields::DataBlock();
    int rows = header > 0 ? data.rows : CsvFields::countDataLines(buffer.lines(), header, 1);
    if (rows == 0) {
        MiLog().error(QStringLiteral("Could not load the file \"%1\" because mirelo could not find any lines of data "
                                     "within the file.")
                          .arg(fileName));
        stop();
        return;
    }
    // One row is not enough because the last row is given up to the break point, which would leave
    // no measurement.
    if (rows == 1) {
        MiLog().error(QStringLiteral("Could not load the file \"%1\" because mirelo could only find a single line of "
                                     "data within the file.")
                          .arg(fileName));
        stop();
        return;
    }
    MiLog().debug(QStringLiteral("Found %1 lines in %2").arg(rows).arg(fileName));

    // The start from line 2: month name, day, year and time, joined without separators.
    const QString dateLine = lineCount > 1 ? buffer.lineText(1) : QString();
    // The pattern is searched for, not anchored, so text around the date, such as a trailing
    // carriage return, does no harm. Month names have to be the full English ones.
    static const QRegularExpression datePattern(
        QStringLiteral("(?<month>January|February|March|April|May|June|July|August|September|October|November|"
                       "December) (?<day>\\d+), (?<year>\\d+) (?<hour>\\d+):(?<minutes>\\d+):(?<seconds>[\\d.]+)"));
    const QRegularExpressionMatch date = datePattern.match(dateLine);
    if (!date.hasMatch()) {
        MiLog().error(QStringLiteral("Could not load the file \"%1\" due to an invalid date stamp \"%2\". It should be "
                                     "in the format \"Month dd, yyyy hh:mm:ss\".")
                          .arg(fileName, dateLine));
        stop();
        return;
    }
    // The parts are joined without separators, so the hour needs the two digits of "hh" and the
    // seconds the fraction of "zzz". "March 14, 2015 9:05:07" becomes "March142015090507.000".
    QString hour = date.captured(QStringLiteral("hour"));
    if (hour.size() == 1)
        hour.prepend(QLatin1Char('0'));
    QString seconds = date.captured(QStringLiteral("seconds"));
    if (!seconds.contains(QLatin1Char('.')))
        seconds += QStringLiteral(".000");
    const QString stampText = date.captured(QStringLiteral("month")) + date.captured(QStringLiteral("day")) +
                              date.captured(QStringLiteral("year")) + hour + date.captured(QStringLiteral("minutes")) +
                              seconds;
    const QDateTime stamp = AbstractImporter::convertTimeStamp(stampText, QStringLiteral("MMMMddyyyyhhmmss.zzz"));
    const QString stampShown = stamp.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // Validity is tested first, since an invalid date-time has no meaningful milliseconds. Both
    // cases give the same warning, with an empty date in it when the stamp is invalid.
    if (!stamp.isValid() || stamp.toMSecsSinceEpoch() < s_earliestStampMs) {
        MiLog().warningWithOrigin(
            QStringLiteral(
                "Could not load the file \"%1\" due to the calculated start date being pre-2005 (%2). Please "
                "check the data import locale in preferences or contact mirelo support.")
                .arg(fileName, stampShown),
            signature);
        emit importer->message(QStringLiteral("A problem occurred. Check messages."));
        stop();
        return;
    }

    // From here on header is at least 1, so data describes the rows that lie directly under it.
    if (header <= 0) {
        MiLog().error(QStringLiteral("Could not find the data headers in file \"%1\" in the first 100 lines of data.")
                          .arg(fileName));
        stop();
        return;
    }

    // Channels: symbol and mass, mass and symbol, or "m" and the mass; duplicates take a suffix.
    static const QRegularExpression symbolMass(QStringLiteral("(?<symbol>[A-Z]{1}[a-z]{0,1})(?<mass>[\\d]{1,3})"));
    static const QRegularExpression massSymbol(QStringLiteral("(?<mass>[\\d]{1,3})(?<symbol>[A-Z]{1}[a-z]{0,1})"));
    static const QRegularExpression massOnly(QStringLiteral("(?<mass>[\\d.]+)|Time"));
    std::vector<std::string_view> fields;
    CsvFields::split(buffer.line(header), fields);
    ImportBlock block;
    block.sampleName = baseName;
    // columns[c] is the file column of channel c. Time columns are left out, so a header
    // "Time,Pb206,Pb208" gives 1 and 2.
    std::vector<size_t> columns;
    UniqueNames usedNames;
    size_t timeColumn = 0;
    bool timeFound = false;
    QList<QPair<QString, QString>> renames;
    for (size_t f = 0; f < fields.size(); ++f) {
        const QString field = TextBuffer::text(fields[f]);
        if (field == QLatin1String("Time")) {
            // The first Time column supplies the times; further ones are skipped and do not become
            // channels.
            if (!timeFound)
                timeColumn = f;
            timeFound = true;
            continue;
        }
        // The patterns are tried in order and symbol comes before mass in the result: "Pb208" and
        // "208Pb" both give "Pb208", and "207.97" gives "m207.97". Text outside the match is
        // dropped, so different headers can end up with the same name.
        QString name;
        if (const QRegularExpressionMatch m = symbolMass.match(field); m.hasMatch())
            name = m.captured(QStringLiteral("symbol")) + m.captured(QStringLiteral("mass"));
        else if (const QRegularExpressionMatch m2 = massSymbol.match(field); m2.hasMatch())
            name = m2.captured(QStringLiteral("symbol")) + m2.captured(QStringLiteral("mass"));
        else if (const QRegularExpressionMatch m3 = massOnly.match(field); m3.hasMatch())
            name = QStringLiteral("m") + m3.captured(QStringLiteral("mass"));
        else {
            MiLog().error(
                QStringLiteral("Could not parse the channel headers in file \"%1\", in particular the channel "
                               "header \"%2\".")
                    .arg(fileName, field));
            stop();
            return;
        }
        // The renamed form is inserted as well, so later headers are checked against it. Three
        // columns "Pb208" become Pb208, Pb208_a and Pb208_b. Without this, addChannel would let
        // equal names share one vector and their columns would overwrite each other.
        if (usedNames.contains(name)) {
            const QString renamed = usedNames.firstFree(name);
            renames.append({name, renamed});
            name = renamed;
        }
        usedNames.insert(name);
        block.addChannel(name);
        columns.push_back(f);
    }
    // Reported after the loop, so a file refused for an unreadable header gives no rename
    // warnings.
    reportRenames(renames);
    MiLog().debugWithOrigin(QStringLiteral("Channels detected: ") + block.channelNames().join(QLatin1Char(';')),
                            signature);

    // The vectors get their length once all channels are known, and only then are raw pointers
    // taken, because adding a channel or resizing could move the memory. targets follows the order
    // of channelNames and so lines up with columns.
    block.allocate(arma::uword(rows));
    std::vector<double *> targets;
    for (const QString &name : block.channelNames())
        targets.push_back(block.channel(name).memptr());
    double *times = block.time().memptr();
    // Integer division drops the milliseconds of the start. Times are stored as seconds since the
    // epoch: with a start of 1425000000 s, a file time of 0.5 becomes 1425000000.5.
    const double offset = double(stamp.toMSecsSinceEpoch() / 1000);
    // Zero for fewer than 20 rows, which is why the loop tests the row count before it takes the
    // remainder. 1000 rows give a step of 50 and so 20 progress signals.
    const int step = rows / 20;
    // One more than the highest column read. Rows with at least this many fields can be indexed
    // without a further check.
    size_t needed = timeColumn + 1;
    for (const size_t column : columns)
        needed = std::max(needed, column + 1);
    // Taken now because the loop reuses fields for every data row.
    const size_t headerFields = CsvFields::usedFields(fields);
    RowDamage damage(buffer.cutLine());
    // Counts stored rows while r counts rows seen. Left-out rows therefore leave no gap in the
    // vectors, and kept never passes r.
    int kept = 0;
    for (int r = 0; r < rows; ++r) {
        const int i = header + 1 + r;
        if (rows >= 20 && i % step == 0) {
            emit importer->progress(10.0 + 80.0 * double(i) / double(rows));
            emit importer->message(QStringLiteral("Reading data..."));
        }
        // Splitting overwrites the fields of the previous row. The too-long test comes before
        // keeps, so a row that is both too long and cut is counted as long.
        CsvFields::split(buffer.line(i), fields);
        // The values of a row with more fields than the header cannot be placed in their channels.
        if (CsvFields::usedFields(fields) > headerFields) {
            damage.longRow(i);
            continue;
        }
        // Has to pass before the fields are indexed below, as a shorter row would be read past its
        // end.
        if (!damage.keeps(i, fields.size(), needed))
            continue;
        times[kept] = damage.number(fields[timeColumn], i) + offset;
        for (size_t c = 0; c < targets.size(); ++c)
            targets[c][kept] = damage.number(fields[columns[c]], i);
        ++kept;
    }
    // Lines that look like data but lie beyond the stop line were never in rows; they only add to
    // the warning.
    damage.unreadAfter(data.stop, data.unread);
    // Rows that all lack fields of the header hold no usable data.
    if (damage.shortRows() >= rows) {
        MiLog().error(QStringLiteral("Could not load the file \"%1\" because none of its %2 data rows has every "
                                     "field of the header.")
                          .arg(fileName)
                          .arg(rows));
        emit importer->message(QStringLiteral("Couldn't load data. Check messages."));
        stop();
        return;
    }
    // The same two-row minimum as before, now for the rows that were actually stored.
    if (kept < 2) {
        MiLog().error(QStringLiteral("Could not load the file \"%1\" because too few of its %2 data rows fit the "
                                     "header: %3 had fewer fields, %4 more.")
                          .arg(fileName)
                          .arg(rows)
                          .arg(damage.shortRows())
                          .arg(damage.longRows()));
        emit importer->message(QStringLiteral("Couldn't load data. Check messages."));
        stop();
        return;
    }
    // Shortening may move the vectors, so times is fetched again. The pointers in targets are not
    // renewed and must not be used after this.
    if (kept < rows) {
        block.keepRows(arma::uword(kept));
        times = block.time().memptr();
    }
    // The size, the end time, the file record and the log below all count the stored rows, break
    // point included.
    rows = kept;
    ImportWarnings warnings(signature);
    warnings.add(damage, fileName);
    // Comes before the end is read, because it rewrites the last time. Stored times of 10, 11 and
    // 12 s become 10, 11 and 11.001, and the block ends at 11.001.
    block.closeWithBreakPoint();
    block.start = ImporterFrame::dateTimeFromSeconds(times[0]);
    block.end = ImporterFrame::dateTimeFromSeconds(times[rows - 1]);

    const QString machineName = ImporterFrame::importMachineName(neptune ? s_neptune : s_element);
    importer->setMachineName(machineName);
    // The announcement carries the full path as the sample name; the short file name is put back
    // before the hand-over and the records.
    block.sampleName = fileName;
    // Eight bytes per channel value, without the time vector: 1000 rows of 10 channels give 80000.
    // The product is formed in 64 bits so that large files do not overflow an int. The duration is
    // in seconds.
    block.announce(importer, quint64(rows) * quint64(block.channelNames().size()) * 8u,
                   block.start.msecsTo(block.end) / 1000.0, false);
    block.sampleName = baseName;

    // Stays true when nothing is to be stored, so an import that only announces its block ends
    // with the success message.
    bool taken = true;
    if (addToSession) {
        // The store receives the block's own vectors, so they must not be used after this. The
        // records and dwell times follow only when it accepted them.
        taken = block.handOver(m_store, fileName, machineName, fileName, signature);
        if (taken) {
            ImportBlock::appendFileRecord(m_store, fileName, block.start, block.end, rows, block.channelNames(),
                                          QStringList{baseName}, machineName);
            block.appendSampleRecord(m_store, fileName);
            loadDwellTimes(fileName);
            MiLog().informationWithOrigin(QStringLiteral("Loaded %1 data points from %2.").arg(rows).arg(fileName),
                                          QStringLiteral("Thermo Element import module"));
        }
    }
    // Sends finished itself, even when the store refused the block.
    ImporterFrame::complete(importer, taken, QStringLiteral("Finished loading thermo element sample data"), true,
                            warnings);
    MiLog().debug(ImporterFrame::endedAfterText(signature, elapsed.elapsed()));
}

// Takes dwell times from the method file beside the data. Whatever goes wrong is logged and leaves
// the import itself successful.
void ElementReader::loadDwellTimes(const QString &fileName)
{
    const QFileInfo data(fileName);
    const QDir folder = data.absoluteDir();
    // Hidden and system entries count too, and the name filter ignores case, so a second match of
    // any such kind stops the search.
    const QStringList methods = folder.entryList(QStringList{QStringLiteral("*.FIN")},
                                                 QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (methods.size() != 1) {
        MiLog().debug(QStringLiteral("Didn't open .FIN file for dwell times because there were %1 .FIN files in the "
                                     "same folder as the data file")
                          .arg(methods.size()));
        return;
    }
    const QString methodPath = folder.absoluteFilePath(methods.first());
    TextBuffer method;
    QString errorText;
    if (!method.read(methodPath, &errorText)) {
        MiLog().warning(
            QStringLiteral("Could not load the file %1 for the following reason: %2").arg(methodPath, errorText));
        return;
    }
    method.splitLines(TextBuffer::KeepCarriageReturns);
    // Lines keep their carriage return, so the whole line has to be the file name followed by one.
    const QString listed = data.fileName() + QLatin1Char('\r');
    bool found = false;
    for (int i = 0; i < method.lineCount() && !found; ++i)
        found = method.lineText(i) == listed;
    if (!found) {
        MiLog().warning(
            QStringLiteral("Could not load dwell times for \"%1\" as it was not listed in the FIN file \"%2\"")
                .arg(fileName, methodPath));
        return;
    }

    // A block is a line of digits, a line of channel names and a line of dwell times. "2",
    // "Pb206,Pb208" and "10,20" set 10 ms for Pb206 and 20 ms for Pb208.
    static const QRegularExpression blockStart(QStringLiteral("^\\d+\\r"));
    for (int i = 0; i < method.lineCount(); ++i) {
        if (!blockStart.match(method.lineText(i)).hasMatch())
            continue;
        // A block that runs past the end of the file is skipped.
        if (i + 2 >= method.lineCount())
            continue;
        // The ">MR<" mark is taken out so that the bare name can be looked up in the store.
        const QStringList names =
            method.lineText(i + 1).remove(QLatin1Char('\r')).remove(QStringLiteral(">MR<")).split(QLatin1Char(','));
        const QStringList dwells = method.lineText(i + 2).remove(QLatin1Char('\r')).split(QLatin1Char(','));
        // Names and times are paired by position, so lists of unequal length cannot be matched;
        // the loop goes on to the next block.
        if (names.size() != dwells.size()) {
            MiLog().warning(
                QStringLiteral("While loading dwell times from %1, there was a mismatch between channels and "
                               "dwell times. No dwell times loaded")
                    .arg(methodPath));
            continue;
        }
        for (int n = 0; n < names.size(); ++n) {
            // Asked first because the series returned below is used without a check. An unknown
            // channel is skipped and the others are still set.
            if (!m_store->timeSeriesExists(names.at(n), TimeSeriesData::AllTimeSeriesTypes)) {
                MiLog().debug(QStringLiteral("Could not set dwell time: channel %1 not found.").arg(names.at(n)));
                continue;
            }
            m_store->timeSeries(names.at(n), TimeSeriesData::AllTimeSeriesTypes)
                ->setDwellTimeInMSecs(double(dwells.at(n).toInt(nullptr, 10)));
        }
    }
}
