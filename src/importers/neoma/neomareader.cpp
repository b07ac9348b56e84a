/*
 * Reads a spreadsheet saved as XML in one streaming pass and turns its columns into channels on
 * one time line. The pass collects cells by column number; the header texts then decide which
 * columns are channels, time, sample index, time stamp and label. Column lengths and time order
 * are checked next, because the later steps index these columns side by side by row. Changes of
 * the sample index cut the rows into samples, and a gap point is added after each. The store is
 * written to last, and just when the data is to join the session.
 */
#include "neomareader.h"

#include "importblock.h"
#include "importerframe.h"
#include "importwarnings.h"
#include "log/log.h"
#include "plugins/abstractimporter.h"
#include "rowdamage.h"
#include "store/datamanager.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cmath>
#include <limits>
#include <optional>

namespace {

const QString s_machine = QStringLiteral("Neoma");

// A run of neighbouring rows with the same whole-number sample index.
struct Sample
{
    QString name;
    QDateTime start;
    // Invalid until the next sample begins or the rows run out.
    QDateTime end;
    // The sample's last row, counted from 0 and included in it; the gap point goes right after
    // this row.
    size_t last = 0;
};

// The value of the attribute of that qualified name as a whole number; 0 when missing or unreadable.
qint64 indexAttribute(const QXmlStreamAttributes &attributes, QLatin1String qualifiedName)
{
    // The qualified name includes the prefix, so "ss:Index" does not match a plain "Index".
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.qualifiedName() == qualifiedName)
            return attribute.value().toLongLong();
    }
    return 0;
}

// Returns a view into the attributes' own text, or a null view when there is no type. It is valid
// only as long as they are, so the caller copies it within the same expression.
QStringView typeAttribute(const QXmlStreamAttributes &attributes)
{
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.qualifiedName() == QLatin1String("ss:Type"))
            return attribute.value();
    }
    return QStringView();
}

// The first digit run of a channel name as a number, for the channel order.
double massOf(const QString &name)
{
    static const QRegularExpression digits(QStringLiteral("(\\d+)"));
    const QRegularExpressionMatch m = digits.match(name);
    // "U238" gives 238. A name without digits gives NaN, which the sort below treats as a case of
    // its own.
    return m.hasMatch() ? m.captured(1).toDouble() : std::numeric_limits<double>::quiet_NaN();
}

} // namespace

NeomaReader::NeomaReader(AbstractImporter *importer, DataManager *store) : m_importer(importer), m_store(store) {}

bool NeomaReader::correctFormat(const QString &fileName, const QString &origin)
{
    int index = 0;
    // The decision falls on the second line: the first can refuse the file or let the probe read
    // on, but not accept it. The counter lives outside the lambda to tell the two lines apart.
    return ImporterFrame::probeLinesUntil(fileName, 2, origin, [&index](const QByteArray &line) {
        if (index++ == 0)
            return line.contains("xml") ? ImporterFrame::ProbeStep::ReadOn : ImporterFrame::ProbeStep::Refuse;
        return line.contains("Excel.Sheet") ? ImporterFrame::ProbeStep::Accept : ImporterFrame::ProbeStep::Refuse;
    });
}

void NeomaReader::importData(bool addToSession, const QString &signature)
{
    AbstractImporter *importer = m_importer;
    const QString fileName = importer->fileName();
    emit importer->task(QStringLiteral("Neoma Importer"));
    QElapsedTimer elapsed;
    elapsed.start();
    // Logs the reason and signals the end of the import. It cannot leave importData() itself, so
    // each use has to be followed by a return.
    const auto fail = [&](const QString &reason) {
        MiLog().error(QStringLiteral("Could not load the file \"%1\": %2").arg(fileName, reason));
        emit importer->message(QStringLiteral("Couldn't load data. Check messages."));
        emit importer->progress(100);
        emit importer->finished();
        MiLog().debug(ImporterFrame::endedAfterText(signature, elapsed.elapsed()));
    };

    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        MiLog().error(QStringLiteral("There was a problem loading a Neoma file."));
        emit importer->progress(100);
        emit importer->message(QStringLiteral("Could not open file"));
        emit importer->finished();
        return;
    }

    // Header texts, texts and numbers per column number, in document order.
    QMap<qint64, QString> headers;
    // A list has no row numbers: the n-th entry belongs to the n-th data row only if no earlier
    // row lacks such a cell. The length checks further down rest on this.
    QMap<qint64, QStringList> texts;
    QMap<qint64, std::vector<double>> numbers;
    qint64 row = 0;
    qint64 column = 0;
    RowDamage damage;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringRef name = xml.name();
        if (name == QLatin1String("Row")) {
            row = indexAttribute(xml.attributes(), QLatin1String("ss:Index"));
        } else if (name == QLatin1String("Cell")) {
            column = indexAttribute(xml.attributes(), QLatin1String("ss:Index"));
        } else if (name == QLatin1String("Data")) {
            // Has to be read before readElementText(), which moves on to the closing tag, where
            // the attributes are no longer available.
            const QString type = typeAttribute(xml.attributes()).toString();
            const QString text = xml.readElementText();
            // Leaves the loop before the text of a broken cell is stored; the cells read until
            // then are kept.
            if (xml.hasError())
                break;
            if (row >= 0 && row <= 2) {
                // The header rows of a column are joined without a separator, so "Sample List"
                // above "Index" becomes "Sample ListIndex". The look-ups and the channel pattern
                // below expect this joined form.
                headers[column] += text;
            } else if (row >= 3) {
                if (type == QLatin1String("String")) {
                    texts[column] << text;
                } else if (type == QLatin1String("Number")) {
                    bool isNumber = false;
                    const double value = text.toDouble(&isNumber);
                    if (!isNumber || !std::isfinite(value))
                        damage.notANumber(int(xml.lineNumber()) - 1);
                    // An unreadable number still takes its place, as 0.0; leaving it out would
                    // move all later values of the column up by one row.
                    numbers[column].push_back(isNumber && std::isfinite(value) ? value : 0.0);
                } else if (type == QLatin1String("DateTime")) {
                    // The format covers exactly 23 characters, as in "2021-05-14T10:32:05.250";
                    // further digits of the fraction are cut off. A text that does not fit refuses
                    // the whole file, as a made-up time would put the row in the wrong place.
                    const QDateTime stamp =
                        QDateTime::fromString(text.left(23), QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz"));
                    if (!stamp.isValid()) {
                        MiLog().error(QStringLiteral("Could not load the file \"%1\" due to an unreadable time stamp "
                                                     "\"%2\" in row %3.")
                                          .arg(fileName, text)
                                          .arg(row));
                        emit importer->message(QStringLiteral("Couldn't load data. Check messages."));
                        emit importer->progress(100);
                        emit importer->finished();
                        MiLog().debug(ImporterFrame::endedAfterText(signature, elapsed.elapsed()));
                        return;
                    }
                    // Stamps join the number columns as seconds since the epoch, so a column of
                    // dates can serve as the time column.
                    numbers[column].push_back(double(stamp.toMSecsSinceEpoch()) / 1000.0);
                }
            }
        }
    }
    ImportWarnings warnings(signature);
    if (xml.hasError())
        warnings.add(QStringLiteral("The file \"%1\" is not well-formed XML after line %2 (%3); only the data before "
                                    "it was read.")
                         .arg(fileName)
                         .arg(xml.lineNumber())
                         .arg(xml.errorString()));
    file.close();
    const QString baseName = QFileInfo(fileName).baseName();

    // Channels, the time column and the looked-up columns; of equal headers the lowest column wins.
    static const QRegularExpression channelHeader(QStringLiteral(".+:(\\d+)([A-Za-z.]+?)Value"));
    QMap<QString, qint64> channels;
    QList<qint64> unmatched;
    qint64 timeColumn = 1;
    for (auto it = numbers.cbegin(); it != numbers.cend(); ++it) {
        const QString header = headers.value(it.key());
        const QRegularExpressionMatch m = channelHeader.match(header);
        if (m.hasMatch()) {
            // The joined header "1:238UValue" gives the mass 238 and the symbol U, and so the
            // channel "U238".
            const QString channel = m.captured(2) + m.captured(1);
            if (!channels.contains(channel))
                channels.insert(channel, it.key());
        } else if (header.contains(QLatin1String("Timestamp"))) {
            // The map runs by rising column number and nothing stops a later match, so the highest
            // column whose header contains the word becomes the time column. The look-up of
            // stampColumn below takes the lowest exact match instead.
            timeColumn = it.key();
        } else {
            unmatched << it.key();
        }
    }
    // Searches all headers, including those of text columns, for an exact match. Without one the
    // usual position is assumed, and the checks below decide whether that column is usable.
    const auto lookUp = [&headers](const QString &text, qint64 fallback) {
        for (auto it = headers.cbegin(); it != headers.cend(); ++it)
            if (it.value() == text)
                return it.key();
        qDebug() << "Couldn't find" << text << "using default of" << fallback;
        return fallback;
    };
    const qint64 indexColumn = lookUp(QStringLiteral("Sample ListIndex"), 1);
    const qint64 stampColumn = lookUp(QStringLiteral("Timestamp"), 3);
    const qint64 labelColumn = lookUp(QStringLiteral("Label"), 4);
    qDebug() << "Got indices" << indexColumn << stampColumn << labelColumn;
    // A column of numbers whose header rows name no channel (one of them missing, say) is a channel lost.
    QStringList lost;
    for (const qint64 column : qAsConst(unmatched))
        if (column != indexColumn && column != stampColumn && column != labelColumn && column != timeColumn)
            lost << QStringLiteral("%1 (\"%2\")").arg(column).arg(headers.value(column).left(40));
    if (!lost.isEmpty())
        warnings.add(QStringLiteral("%1 columns of numbers in the file \"%2\" have a header that names no channel, "
                                    "and were not read: column %3. A header row may be missing.")
                         .arg(lost.size())
                         .arg(fileName, lost.join(QStringLiteral(", "))));

    // value() returns an empty list for a column that does not exist, so missing and empty columns
    // meet the same checks.
    const std::vector<double> times = numbers.value(timeColumn);
    const std::vector<double> indices = numbers.value(indexColumn);
    const std::vector<double> stamps = numbers.value(stampColumn);
    const QStringList labels = texts.value(labelColumn);
    const size_t rows = times.size();
    if (rows == 0 || indices.empty()) {
        fail(QStringLiteral("it holds no data rows"));
        return;
    }
    for (auto it = channels.cbegin(); it != channels.cend(); ++it) {
        // Must equal the number of rows exactly: spread() below reads one value per row from each
        // channel without checking.
        const size_t length = numbers.value(it.value()).size();
        if (length != rows) {
            fail(QStringLiteral("the column of %1 holds %2 values for %3 rows").arg(it.key()).arg(length).arg(rows));
            return;
        }
    }
    // The index column sets the measure, because the sample loop reads a label and a stamp for
    // each of its entries. Longer columns are accepted.
    const auto shorter = [&](const char *what, size_t length) {
        fail(QStringLiteral("the %1 column holds %2 values for %3 rows")
                 .arg(QLatin1String(what))
                 .arg(length)
                 .arg(indices.size()));
    };
    if (size_t(labels.size()) < indices.size())
        return shorter("label", size_t(labels.size()));
    if (stamps.size() < indices.size())
        return shorter("time-stamp", stamps.size());
    // Ensures that the last row of each sample lies within the time column, so that spread() comes
    // across each one and adds its gap point.
    if (rows < indices.size())
        return shorter("time", rows);

    // Rows out of time order (swapped or damaged) cannot be placed on one time line.
    for (size_t i = 1; i < rows; ++i) {
        // Equal times pass. An unreadable time was stored as 0.0, so after a positive time it ends
        // the import here.
        if (times[i] < times[i - 1]) {
            fail(QStringLiteral("its time runs backwards from data row %1 to data row %2 (%3 to %4)")
                     .arg(i)
                     .arg(i + 1)
                     .arg(ImporterFrame::dateTimeFromSeconds(times[i - 1]).toString(Qt::ISODateWithMs),
                          ImporterFrame::dateTimeFromSeconds(times[i]).toString(Qt::ISODateWithMs)));
            return;
        }
    }

    // Samples where the truncated index changes; leading rows of index 0 belong to none.
    std::vector<Sample> samples;
    // Indices 0, 0, 1.1, 1.2, 2.1 truncate to 0, 0, 1, 1, 2: samples start at rows 2 and 4, and
    // the first ends at row 3. Starting from 0 is what leaves the leading zeros out; a return to 0
    // later on starts a new sample.
    double previous = 0.0;
    for (size_t i = 0; i < indices.size(); ++i) {
        const double value = std::trunc(indices[i]);
        if (value == previous || (std::isnan(value) && std::isnan(previous)))
            continue;
        if (!samples.empty()) {
            samples.back().last = i - 1;
            samples.back().end = ImporterFrame::dateTimeFromSeconds(stamps[i - 1]);
        }
        // Name and start come from the sample's first row; labels that change further down in it
        // are not looked at.
        samples.push_back(Sample{labels.at(int(i)), ImporterFrame::dateTimeFromSeconds(stamps[i]), QDateTime(), 0});
        previous = value;
    }
    if (samples.empty()) {
        fail(QStringLiteral("no row belongs to a sample (the sample index is 0 throughout)"));
        return;
    }
    // The loop closes a sample when the next one starts, so the last one has to be closed here.
    samples.back().last = indices.size() - 1;
    samples.back().end = ImporterFrame::dateTimeFromSeconds(stamps[indices.size() - 1]);

    // One gap point after each sample, inserted in one pass.
    ImportBlock block;
    QStringList names = channels.keys();
    // Orders by mass. The keys arrive in alphabetical order and the sort is stable, so equal
    // masses keep it: Hf176, Lu175, Lu176 becomes Lu175, Hf176, Lu176.
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const double ma = massOf(a);
        const double mb = massOf(b);
        // NaN compares false with everything, which would leave the sort without a consistent
        // order; names without a mass are therefore put last, by alphabet.
        if (std::isnan(ma) != std::isnan(mb))
            return !std::isnan(ma);
        if (std::isnan(ma))
            return a < b;
        return ma < mb;
    });
    for (const QString &name : names)
        block.addChannel(name);
    const size_t points = rows + samples.size();
    block.allocate(arma::uword(points));
    // Copies a column and leaves room for the gaps: 5 rows with samples ending at rows 3 and 4
    // become rows 0 to 3, a gap, row 4 and a gap, 7 points in all. The target must hold rows plus
    // samples.size() values. Time and channels go through the same code, so their points stay in
    // line.
    const auto spread = [&samples, rows](const std::vector<double> &from, double *to, bool isTime) {
        size_t out = 0;
        size_t next = 0;
        for (size_t i = 0; i < rows; ++i) {
            to[out++] = from[i];
            if (next < samples.size() && samples[next].last == i) {
                // A gap has no channel value, and its time is a microsecond after the row so that
                // time still rises. Near 1.6e9 seconds a double resolves about 0.24 microseconds,
                // so the step is not lost.
                to[out++] = isTime ? from[i] + 0.000001 : std::numeric_limits<double>::quiet_NaN();
                ++next;
            }
        }
    };
    spread(times, block.time().memptr(), true);
    for (const QString &name : names)
        spread(numbers.value(channels.value(name)), block.channel(name).memptr(), false);
    block.sampleName = baseName;
    block.start = ImporterFrame::dateTimeFromSeconds(times.front());
    block.end = ImporterFrame::dateTimeFromSeconds(times.back());
    importer->setMachineName(s_machine);
    // The size is worked out from the data, not the file: 4 channels and the time column with 103
    // points of 8 bytes make 4120.
    block.announce(importer, quint64(names.size() + 1) * quint64(points) * 8u, block.start.msecsTo(block.end) / 1000.0,
                   false);

    // Stays true when the data is not meant for the session, as nothing was refused then.
    bool taken = true;
    if (addToSession) {
        taken = block.handOver(m_store, baseName, s_machine, fileName, signature);
        if (taken) {
            QStringList sampleNames;
            for (const Sample &sample : samples) {
                // The channels are handed over once for the whole file, while each sample gets its
                // own record with its own time span.
                m_store->appendSampleToSampleList(QSharedPointer<MireloSampleMetaData>::create(
                    sample.name, sample.start, sample.end, QDir(fileName)));
                sampleNames << sample.name;
            }
            // points includes the gap points, so it is larger than the number of data rows in the
            // file.
            ImportBlock::appendFileRecord(m_store, fileName, block.start, block.end, int(points), names, sampleNames,
                                          s_machine);
            MiLog().informationWithOrigin(QStringLiteral("Loaded file \"%1\"").arg(fileName),
                                          QStringLiteral("Neoma importer"));
            for (const QString &name : names) {
                if (!m_store->timeSeriesExists(name, TimeSeriesData::AllTimeSeriesTypes))
                    continue;
                m_store->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes)->calculateDataBounds();
                m_store->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes)->calculateTimeBounds();
            }
        }
    }
    // Has to come before complete(), which is given the collected warnings.
    warnings.add(damage, fileName);
    ImporterFrame::complete(importer, taken, QStringLiteral("Finished loading sample data"), true, warnings);
    MiLog().debug(ImporterFrame::endedAfterText(signature, elapsed.elapsed()));
}
