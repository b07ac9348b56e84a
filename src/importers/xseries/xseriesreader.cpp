/*
 * Reads a whole comma-separated export into memory and turns each run in it into an ImportBlock of
 * its own. Run boundaries are collected first and paired by position, then the column line gives
 * the channels, and then the runs are read one by one. An unreadable file or column line ends the
 * import, while trouble within a run adds a warning and moves on to the next. Lines and fields are
 * views into the text buffer, which must stay unchanged while they are in use.
 */
#include "xseriesreader.h"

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
#include <QRegularExpression>
#include <QSettings>

#include <cmath>
#include <limits>

namespace {

const QString s_machine = QStringLiteral("X Series II");
// 30,000,000 seconds after the start of 1970, in mid-December of that year. An earlier time stamp
// is taken as misread; the LL suffix keeps the product in 64 bits.
constexpr qint64 s_earliestStampMs = 30000000LL * 1000;

// The number of "(Run: <digits>)" marks in the bytes.
int countRunMarks(const QByteArray &bytes)
{
    static const std::string_view mark("(Run: ");
    const std::string_view text(bytes.constData(), size_t(bytes.size()));
    int count = 0;
    for (size_t at = text.find(mark); at != std::string_view::npos; at = text.find(mark, at + 1)) {
        size_t i = at + mark.size();
        const size_t digitsFrom = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        // "(Run: 12)" counts; "(Run: )" and a mark cut off after its digits do not. The size is
        // tested again because the digits may reach the end of the text.
        if (i > digitsFrom && i < text.size() && text[i] == ')')
            ++count;
    }
    return count;
}

// The run caption when the line is a run's start line: the text between its first comma and the
// last four blanks that follow it by at least one character.
bool runCaption(std::string_view line, QString *caption)
{
    // Searching from comma + 2 leaves room for a caption of at least one character.
    const size_t comma = line.find(',');
    if (comma == std::string_view::npos || line.find(' ', comma + 2) == std::string_view::npos)
        return false;
    // In ",Ab    12" the comma is at 0 and the blanks start at 3, so the caption is the 2
    // characters "Ab". In ",    12" they start at 1, which would leave it empty.
    const size_t blanks = line.rfind("    ");
    if (blanks == std::string_view::npos || blanks < comma + 2)
        return false;
    *caption = TextBuffer::text(line.substr(comma + 1, blanks - comma - 1));
    return true;
}

} // namespace

XSeriesReader::XSeriesReader(AbstractImporter *importer, DataManager *store) : m_importer(importer), m_store(store) {}

bool XSeriesReader::correctFormat(const QString &fileName, const QString &origin)
{
    // Matches a line such as "Time,63Cu," or "Region,12C,". The pattern is not anchored, so it may
    // match anywhere in the line.
    static const QRegularExpression header(QStringLiteral("(Region|Time),\\d{1,3}[A-Z][a-z]{0,1},"));
    return ImporterFrame::probeLines(
        fileName, 5, origin, [](const QByteArray &line) { return header.match(QString::fromUtf8(line)).hasMatch(); });
}

void XSeriesReader::importData(bool addToSession, const QString &signature)
{
    AbstractImporter *importer = m_importer;
    const QString fileName = importer->fileName();
    emit importer->task(QStringLiteral("X-Series II Importer"));
    QElapsedTimer elapsed;
    elapsed.start();
    // A format given to the importer for one read (a guessed one) wins; the stored preference stays.
    const QVariant given = importer->property("xSeriesDateFormat");
    // The order of the date's parts cannot be told from the file, so it comes from outside.
    const QString format =
        given.isValid()
            ? given.toString()
            : QSettings().value(QStringLiteral("xSeriesDateFormat"), QStringLiteral("dd MM yyyy hh mm ss")).toString();
    emit importer->progress(0);
    emit importer->message(QStringLiteral("Reading file headers..."));

    TextBuffer buffer;
    QString errorText;
    // A failed read still ends with full progress, a message and finished, so that listeners see
    // the import close.
    if (!buffer.read(fileName, &errorText)) {
        qDebug().noquote() << errorText;
        MiLog().warning(
            QStringLiteral("Could not load the file %1 for the following reason: %2").arg(fileName, errorText));
        emit importer->progress(100);
        emit importer->message(QStringLiteral("Couldn't load data. Check messages."));
        emit importer->finished();
        return;
    }
    buffer.splitLines(TextBuffer::RemoveCarriageReturns);
    const int lineCount = buffer.lineCount();
    // The marks say how many runs the file claims; the boundaries found below are measured against
    // this number.
    const int runMarks = countRunMarks(buffer.bytes());

    // Run boundaries, found before any data line is split.
    std::vector<int> starts;
    std::vector<int> ends;
    QStringList captions;
    // The column line at index 0 is skipped, and so are the last two lines. With fewer than four
    // lines the loop does not run.
    for (int j = 1; j <= lineCount - 3; ++j) {
        const std::string_view line = buffer.line(j);
        QString caption;
        if (runCaption(line, &caption)) {
            starts.push_back(j);
            captions << caption;
        }
        if (TextBuffer::startsWith(line, ",,"))
            ends.push_back(j);
    }
    // Without a caption, data is taken to begin after index 2. The captions stay empty then, which
    // the loop over the runs allows for.
    if (starts.empty())
        starts.push_back(2);
    // The last run ends one line after its last data line, or at a closing comma line.
    int lastContent = lineCount - 1;
    while (lastContent > 0 && TextBuffer::isBlank(buffer.line(lastContent)))
        --lastContent;
    // Ends are exclusive. With the last data line at index 40, the end is 41 whether a closing
    // comma line stands there or not.
    ends.push_back(TextBuffer::startsWith(buffer.line(lastContent), ",,") ? lastContent : lastContent + 1);

    // Channels from the header line.
    std::vector<std::string_view> fields;
    CsvFields::split(buffer.line(0), fields);
    static const QRegularExpression isotopePattern(QStringLiteral("(\\d{1,3})([A-Za-z]{1,3})"));
    // Channels are placed by position, so a column that names no isotope makes the line unreadable;
    // blank columns at its end are none.
    QStringList channelNames;
    // Counting stops at the last column in use, so a blank column between others is still checked
    // and refused.
    const size_t named = CsvFields::usedFields(fields);
    // Field 0 heads the time column.
    for (size_t k = 1; k < named; ++k) {
        const QString field = TextBuffer::text(fields[k]).simplified();
        const QRegularExpressionMatch m = isotopePattern.match(field);
        if (!m.hasMatch()) {
            MiLog().warningWithOrigin(QStringLiteral("Could not load the file \"%1\" as its column line (line 1) "
                                                     "cannot be read: column %2 (\"%3\") names no isotope.")
                                          .arg(fileName)
                                          .arg(k + 1)
                                          .arg(field.left(40)),
                                      signature);
            ImporterFrame::complete(importer, false, QString(), true);
            return;
        }
        // Mass and symbol change places: "63Cu" becomes "Cu63".
        channelNames << m.captured(2) + m.captured(1);
    }

    // A column line that names no channel (garbled, or not the header) gives nothing to load.
    if (channelNames.isEmpty()) {
        MiLog().warningWithOrigin(QStringLiteral("Could not load the file \"%1\" as its column line (line 1) names "
                                                 "no channels: \"%2\".")
                                      .arg(fileName, buffer.lineText(0).left(80)),
                                  signature);
        ImporterFrame::complete(importer, false, QString(), true);
        return;
    }

    emit importer->progress(15);
    emit importer->message(QStringLiteral("Loading sample data..."));
    ImportWarnings warnings(signature);
    // No marks also means no runs, so the loop below is skipped and the import completes with this
    // warning.
    if (runMarks == 0)
        warnings.add(QStringLiteral("Could not load the file \"%1\" as it holds no runs.").arg(fileName));

    // The name ends at the first white space: ",Std1 (Run: 2)" gives "Std1".
    static const QRegularExpression namePattern(QStringLiteral(",(\\S+)[\\s]+"));
    // Seven groups: three date parts, each a number or a word such as a month's name, then hour,
    // minute, optional seconds and an optional AM or PM.
    static const QRegularExpression stampPattern(QStringLiteral(
        "(\\d+|[A-Za-z]+)[ -\\/,]+([\\d]+|[A-Za-z]+)[ -\\/,]+([\\d]+|[A-Za-z]+)\\W+(\\d{1,2}):(\\d{1,2}):?(?<seconds>["
        "\\d.]+)?\\s+(?<AMPM>[APMpam.]{0,2})"));
    // Start n belongs to end n, so the shortest list sets the limit. With 3 marks, 2 starts and 3
    // ends, 2 runs are read and 1 is reported as lost.
    const int runs = std::min({runMarks, int(starts.size()), int(ends.size())});
    if (runs < runMarks && runMarks > 0)
        warnings.add(QStringLiteral("Could not load %1 of the %2 runs of the file \"%3\": their start "
                                    "or end lines are missing.")
                         .arg(runMarks - runs)
                         .arg(runMarks)
                         .arg(fileName));
    bool announced = false;
    QStringList takenSamples;
    int takenLines = 0;
    QString machineName = importer->machineName();
    const int cutLine = buffer.cutLine();
    RowDamage damage(cutLine);
    for (int n = 0; n < runs; ++n) {
        const QString caption = n < captions.size() ? captions.at(n) : QString();
        // The runs share the stretch from 15 to 95: the third of 4 runs begins at 2 / 4 * 80 + 15
        // = 55. The loop runs only with runMarks above zero.
        emit importer->progress(double(n) / double(runMarks) * 80.0 + 15.0);
        emit importer->message(QStringLiteral("Loading sample %1").arg(caption));
        const int s = starts[size_t(n)];
        const int e = std::min(ends[size_t(n)], lineCount);
        int dataLines = 0;
        // Gives an upper bound for the rows, as some lines may still be left out. An end at or
        // before the start gives zero and so the warning below.
        for (int r = s + 1; r < e; ++r)
            dataLines += TextBuffer::isBlank(buffer.line(r)) ? 0 : 1;
        if (dataLines < 1) {
            warnings.add(QStringLiteral("Could not load run %1 of the file \"%2\" as it holds no data lines.")
                             .arg(n + 1)
                             .arg(fileName));
            continue;
        }

        // A run that the file ends inside has lost its end, at which its time stamp places it.
        if (cutLine > s && cutLine < e) {
            warnings.add(QStringLiteral("Run %1 of the file \"%2\" was left out: the file ends inside it (line %3), "
                                        "so its last rows and its end, at which its time stamp places it, are lost.")
                             .arg(n + 1)
                             .arg(fileName)
                             .arg(cutLine + 1));
            continue;
        }

        const QString startLine = buffer.lineText(s);
        ImportBlock block;
        const QRegularExpressionMatch nameMatch = namePattern.match(startLine);
        block.sampleName = nameMatch.hasMatch() ? nameMatch.captured(1) : QStringLiteral("[No Sample Name]");
        const QRegularExpressionMatch stamp = stampPattern.match(startLine);
        if (!stamp.hasMatch()) {
            warnings.add(QStringLiteral("Could not load the file \"%1\" due to an unrecognised time stamp \"%2\".")
                             .arg(fileName, startLine));
            continue;
        }
        QStringList groups;
        for (int i = 1; i <= 7; ++i)
            groups << stamp.captured(i);
        // A missing AM or PM leaves a trailing blank, which trimmed removes. Missing seconds leave
        // a double blank inside, which is closed up here: "12 03 2008 02 05  PM" becomes "12 03
        // 2008 02 05 PM".
        QString joined = groups.join(QLatin1Char(' ')).trimmed();
        if (stamp.captured(QStringLiteral("seconds")).isEmpty() || stamp.captured(QStringLiteral("AMPM")).isEmpty())
            joined.replace(QLatin1String("  "), QLatin1String(" "));
        QDateTime start = AbstractImporter::convertTimeStamp(joined, format);
        // A stamp read with the wrong format may still give a date, so an implausibly early one is
        // refused too.
        if (!start.isValid() || start.toMSecsSinceEpoch() < s_earliestStampMs) {
            warnings.add(
                QStringLiteral("Could not load the file \"%1\" due to an impossible or invalid time stamp \"%2\" using "
                               "the date/time format %3. Please check the data import locale in preferences or contact "
                               "mirelo support.")
                    .arg(fileName, joined, format));
            continue;
        }

        for (const QString &name : channelNames)
            block.addChannel(name);
        // One row more than the data lines, for the closing break point.
        const arma::uword allocated = arma::uword(dataLines) + 1;
        block.allocate(allocated);
        // Raw pointers into the channels, taken once all of them are added and allocated. They
        // must not be used after keepRows.
        std::vector<double *> targets;
        for (const QString &name : channelNames)
            targets.push_back(block.channel(name).memptr());
        double *time = block.time().memptr();
        // Integer division drops milliseconds, so the base is a whole second. The time column is
        // in milliseconds: 1500 becomes base + 1.5.
        const double base = double(start.toMSecsSinceEpoch() / 1000);
        arma::uword row = 0;
        // The time of the run's last data line, read or left out, at which the run ends.
        double lastTime = std::numeric_limits<double>::quiet_NaN();
        for (int r = s + 1; r < e; ++r) {
            const std::string_view line = buffer.line(r);
            if (TextBuffer::isBlank(line))
                continue;
            CsvFields::split(line, fields);
            double stamp = 0.0;
            // Noted before the row is judged, so that a row left out can still mark the end of the
            // run.
            if (CsvFields::parse(fields[0], &stamp))
                lastTime = stamp / 1000.0 + base;
            // The values of a row with more fields than the header cannot be placed in their channels.
            if (CsvFields::usedFields(fields) > targets.size() + 1) {
                damage.longRow(r);
                continue;
            }
            // The indexing of fields[k + 1] below relies on this check.
            if (!damage.keeps(r, fields.size(), targets.size() + 1))
                continue;
            time[row] = damage.number(fields[0], r) / 1000.0 + base;
            for (size_t k = 0; k < targets.size(); ++k)
                targets[k][row] = damage.number(fields[k + 1], r);
            // Only a kept row moves on, so lines left out leave no gap in the block.
            ++row;
        }

        if (row == 0) {
            warnings.add(QStringLiteral("Could not load run %1 of the file \"%2\" as none of its data "
                                        "lines fits the header.")
                             .arg(n + 1)
                             .arg(fileName));
            continue;
        }
        const arma::uword rows = row + 1;
        // Rows reserved for lines that were left out are cut off. The memory may move, so the time
        // pointer is fetched again.
        if (rows < allocated) {
            block.keepRows(rows);
            time = block.time().memptr();
        }

        // The run is moved back so that its last data line, kept or not, lies at its time stamp.
        QDateTime end = ImporterFrame::dateTimeFromSeconds(std::isfinite(lastTime) ? lastTime : time[rows - 2]);
        // The times were built as if the run began at its stamp, so the last one lies too late by
        // the length of the run. A stamp of 14:00:00 and a last line at 90 seconds give a shift of
        // 90, a start of 13:58:30 and an end of 14:00:00.
        const qint64 shift = end.isValid() ? start.msecsTo(end) / 1000 : 0;
        // The closing row is left out of the shift; closeWithBreakPoint sets it afterwards.
        block.time().head(rows - 1) -= double(shift);
        block.start = start.addSecs(-shift);
        block.end = end.addSecs(-shift);
        block.closeWithBreakPoint();

        machineName = ImporterFrame::importMachineName(s_machine);
        importer->setMachineName(machineName);
        // The shift also serves as the run's duration in seconds.
        block.announce(importer, quint64(rows) * quint64(channelNames.size()) * 8u, double(shift), false);
        announced = true;

        if (addToSession) {
            // A block the store refuses costs this run alone. The samples and lines counted here
            // go into the one file record below.
            if (block.handOver(m_store, block.sampleName, machineName, fileName, signature)) {
                block.appendSampleRecord(m_store, fileName);
                takenSamples << block.sampleName;
                takenLines += int(rows) - 1;
            } else {
                qDebug().noquote() << QStringLiteral("X Series load failed for %1").arg(fileName);
            }
        }
    }

    // Data lines outside every run (after a damaged run caption, say) are not read: said so, unless
    // the runs missing are said already.
    std::vector<bool> inRun(size_t(lineCount), false);
    // Includes the start line and the end line, cut to the number of lines since an end may lie
    // one past the last.
    for (int n = 0; n < runs; ++n)
        for (int r = starts[size_t(n)]; r < std::min(ends[size_t(n)] + 1, lineCount); ++r)
            inRun[size_t(r)] = true;
    std::vector<int> outside;
    for (int r = 1; r < lineCount && runMarks > 0 && runs == runMarks; ++r) {
        const std::string_view line = buffer.line(r);
        // A line counts as data when the text before its first comma is a number; without a comma
        // the whole line is tested.
        if (!inRun[size_t(r)] && CsvFields::isNumber(line.substr(0, line.find(','))))
            outside.push_back(r);
    }
    if (!outside.empty()) {
        warnings.add(QStringLiteral("%1 data lines of the file \"%2\" belong to no run and were left out "
                                    "(lines %3); the caption of their run may be damaged.")
                         .arg(outside.size())
                         .arg(fileName, RowDamage::lineList(outside)));
    }

    // One record covers all runs of the file. It asks the store for the file's times, so it has to
    // follow the handovers.
    if (addToSession && !takenSamples.isEmpty()) {
        ImportBlock::appendFileRecord(m_store, fileName, m_store->getFileStartTime(QDir(fileName)),
                                      m_store->getFileEndTime(QDir(fileName)), takenLines, channelNames, takenSamples,
                                      machineName);
        MiLog().informationWithOrigin(
            QStringLiteral("Loaded %1 samples from file \"%2\"").arg(takenSamples.size()).arg(fileName),
            QStringLiteral("X Series II importer"));
        for (const QString &name : channelNames) {
            if (!m_store->timeSeriesExists(name, TimeSeriesData::AllTimeSeriesTypes))
                continue;
            // Done once per channel after all runs, instead of after each run.
            m_store->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes)->calculateDataBounds();
            m_store->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes)->calculateTimeBounds();
        }
    }

    warnings.add(damage, fileName);
    // With a session, success means that the store took a sample; without one, that a run was
    // announced. Damaged rows were added to the warnings just before, so that they are part of the
    // closing report.
    ImporterFrame::complete(importer, addToSession ? !takenSamples.isEmpty() : announced,
                            QStringLiteral("Finished loading sample data"), true, warnings);
    MiLog().debug(ImporterFrame::endedAfterText(signature, elapsed.elapsed()));
}
