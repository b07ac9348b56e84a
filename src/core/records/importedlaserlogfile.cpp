/*
 * Keeps a laser log in two forms: a list of samples, and eleven parallel columns of numbers in
 * which one index means one moment. The columns come from an imported table, from saved JSON or,
 * through updateArraysFromSamples, from the samples. The kArrays table ties each column to its
 * keys, and array() maps a column's name to the member that holds it. Columns are shared pointers,
 * so it matters whether a method replaces the pointer or changes the column behind it.
 */
#include "records/importedlaserlogfile.h"

#include "services/secondsfromjson.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QMetaEnum>

#include <stdexcept>

namespace {

using Column = ImportedLaserLogFile::Column;
using ColumnPtr = ImportedLaserLogFile::ColumnPtr;

// Distinct texts of a value over the samples, in order of first appearance.
template <typename Get> QStringList distinct(const QList<QSharedPointer<LaserLogSample>> &samples, Get get)
{
    // The list is searched again for each sample, which keeps the order of first appearance.
    // Samples must not be null.
    QStringList texts;
    for (const auto &sample : samples) {
        const QString text = get(*sample);
        if (!texts.contains(text))
            texts.append(text);
    }
    return texts;
}

// Six significant digits, so values that differ only beyond them become one text in distinct: 10
// and 10.0000001 both give "10".
QString number(double value)
{
    return QString::number(value, 'g', 6);
}

// Links a column to its key in the import table and its key in saved JSON.
struct ArrayKey
{
    ImportedLaserLogFile::LaserArrayName name;
    const char *tableKey;
    const char *jsonKey; // null: not saved
};

const ArrayKey kArrays[] = {
    {ImportedLaserLogFile::lasertime, "laserLogTime", "Laser Log Time"},
    {ImportedLaserLogFile::laserstate, "LaserState", "Laser State"},
    {ImportedLaserLogFile::laserx, "X_um", "Laser X"},
    {ImportedLaserLogFile::lasery, "Y_um", "Laser Y"},
    {ImportedLaserLogFile::laserz, "Z_um", "Laser Z"},
    {ImportedLaserLogFile::laserspotshape, "SpotShape", "Laser Spot Shape"},
    {ImportedLaserLogFile::laserspotheight, "SpotHeight_um", "Laser Spot Height"},
    {ImportedLaserLogFile::laserspotwidth, "SpotWidth_um", "Laser Spot Width"},
    {ImportedLaserLogFile::laserslitangle, "SpotAngle_deg", "Laser Slit Angle"},
    {ImportedLaserLogFile::laservertexnumber, "VertexNumber", nullptr},
    {ImportedLaserLogFile::laserreprate, "LaserRepRate", "Laser Rep Rate"},
};

} // namespace

// Gives every column an empty vector, not a null pointer, so laserData does not throw on a new
// record.
ImportedLaserLogFile::ImportedLaserLogFile()
    : m_laserState(ColumnPtr::create()), m_laserTime(ColumnPtr::create()), m_laserX(ColumnPtr::create()),
      m_laserY(ColumnPtr::create()), m_laserZ(ColumnPtr::create()), m_laserSpotShape(ColumnPtr::create()),
      m_laserSpotHeight(ColumnPtr::create()), m_laserSpotWidth(ColumnPtr::create()),
      m_laserSlitAngle(ColumnPtr::create()), m_laserVertexNumber(ColumnPtr::create()),
      m_laserRepRate(ColumnPtr::create())
{
    setFileType(LaserLog);
}

ImportedLaserLogFile::ImportedLaserLogFile(double start, double end, QDir path, QDateTime importTime,
                                           QList<QSharedPointer<LaserLogSample>> samples, double timeOffset,
                                           const QHash<QString, arma::Col<double>> &table)
    : MireloImportedFile(start, end, std::move(path), LaserLog, std::move(importTime), QString()),
      m_samples(std::move(samples)), m_timeOffset(timeOffset)
{
    for (const ArrayKey &key : kArrays) {
        const QString tableKey = QLatin1String(key.tableKey);
        // Time and state get an empty column when the table lacks them. Any other missing column
        // stays null, which makes laserData throw for it and write leave it out.
        const bool always = key.name == lasertime || key.name == laserstate;
        if (table.contains(tableKey))
            *array(key.name) = ColumnPtr::create(table.value(tableKey));
        else if (always)
            *array(key.name) = ColumnPtr::create();
    }
}

ImportedLaserLogFile::~ImportedLaserLogFile() = default;

// Returns the address of the member, so that callers can replace the shared pointer itself and not
// just the numbers in it.
ColumnPtr *ImportedLaserLogFile::array(LaserArrayName name)
{
    switch (name) {
    case lasertime:
        return &m_laserTime;
    case laserstate:
        return &m_laserState;
    case laserx:
        return &m_laserX;
    case lasery:
        return &m_laserY;
    case laserz:
        return &m_laserZ;
    case laserspotshape:
        return &m_laserSpotShape;
    case laserspotheight:
        return &m_laserSpotHeight;
    case laserspotwidth:
        return &m_laserSpotWidth;
    case laserslitangle:
        return &m_laserSlitAngle;
    case laservertexnumber:
        return &m_laserVertexNumber;
    case laserreprate:
        return &m_laserRepRate;
    }
    // Reached only for a value outside the enumerators. laserData and setLaserData check for it;
    // the callers that take their names from kArrays need not.
    return nullptr;
}

const ColumnPtr *ImportedLaserLogFile::array(LaserArrayName name) const
{
    // Dropping const here only reuses the switch above, which changes nothing.
    return const_cast<ImportedLaserLogFile *>(this)->array(name);
}

// Leaves the columns alone; updateArraysFromSamples brings them in line with the samples.
void ImportedLaserLogFile::appendSample(QSharedPointer<LaserLogSample> sample)
{
    m_samples.append(std::move(sample));
}

// Keeps repeated names, one entry for each sample, unlike the lists built with distinct.
QStringList ImportedLaserLogFile::sampleNames() const
{
    QStringList names;
    for (const auto &sample : m_samples)
        names.append(sample->sampleName());
    return names;
}

QStringList ImportedLaserLogFile::repRates() const
{
    return distinct(m_samples, [](const LaserLogSample &s) { return number(s.repRate()); });
}

QStringList ImportedLaserLogFile::speeds() const
{
    return distinct(m_samples, [](const LaserLogSample &s) { return number(s.scanSpeed()); });
}

QStringList ImportedLaserLogFile::spotHeights() const
{
    return distinct(m_samples, [](const LaserLogSample &s) { return number(s.spotHeight()); });
}

QStringList ImportedLaserLogFile::spotWidths() const
{
    return distinct(m_samples, [](const LaserLogSample &s) { return number(s.spotWidth()); });
}

QStringList ImportedLaserLogFile::spotTypes() const
{
    return distinct(m_samples, [](const LaserLogSample &s) { return s.spotShape(); });
}

double ImportedLaserLogFile::timeOffset() const
{
    // The offset has its own mutex, which does not guard the samples or the columns.
    std::lock_guard<std::mutex> locker(m_offsetLock);
    return m_timeOffset;
}

void ImportedLaserLogFile::setTimeOffset(double offset)
{
    std::lock_guard<std::mutex> locker(m_offsetLock);
    m_timeOffset = offset;
}

// Returns the shared column, not a copy: a caller that keeps it sees later changes made in place.
ColumnPtr ImportedLaserLogFile::laserData(LaserArrayName name) const
{
    const ColumnPtr *slot = array(name);
    if (!slot || !*slot) {
        // valueToKey gives null for a value that is no enumerator, hence the fallback in the
        // message.
        const char *key = QMetaEnum::fromType<LaserArrayName>().valueToKey(name);
        throw std::runtime_error(
            QStringLiteral("The laser array %1 is invalid.").arg(QLatin1String(key ? key : "")).toStdString());
    }
    return *slot;
}

// Swaps the pointer, so holders of the previous column keep their old numbers. An unknown name is
// ignored.
void ImportedLaserLogFile::setLaserData(LaserArrayName name, ColumnPtr data)
{
    if (ColumnPtr *slot = array(name))
        *slot = std::move(data);
}

void ImportedLaserLogFile::readLaserArray(ColumnPtr target, const QJsonArray &values)
{
    if (!target)
        return;
    // Resizes and fills the column in place, so all holders of the pointer see the new numbers. An
    // entry that is not a number becomes 0.
    target->set_size(arma::uword(values.size()));
    for (int i = 0; i < values.size(); ++i)
        (*target)[arma::uword(i)] = values.at(i).toDouble();
}

void ImportedLaserLogFile::writeLaserArray(QJsonObject &json, ColumnPtr data, const QString &key) const
{
    // A null column leaves its key out of the JSON, while an empty one is written as an empty
    // array.
    if (!data)
        return;
    QJsonArray values;
    for (const double v : *data)
        values.append(v);
    json[key] = values;
}

void ImportedLaserLogFile::updateArraysFromSamples()
{
    const arma::uword n = arma::uword(m_samples.size());
    // Indexed by the enum value, so the values from lasertime to laserreprate must run from 0 to
    // 10. A new enumerator needs a larger count here.
    std::vector<Column> arrays(11, Column(4 * n, arma::fill::zeros));
    for (arma::uword i = 0; i < n; ++i) {
        const LaserLogSample &s = *m_samples.at(int(i));
        // Sample 0 fills entries 0 to 3, sample 1 entries 4 to 7, and so on.
        const arma::uword at = 4 * i;
        const double start = s.startTimestamp(), end = s.endTimestamp();
        const auto put = [&](LaserArrayName name, double a, double b, double c, double d) {
            Column &column = arrays[size_t(name)];
            column[at] = a;
            column[at + 1] = b;
            column[at + 2] = c;
            column[at + 3] = d;
        };
        const auto four = [&](LaserArrayName name, double v) { put(name, v, v, v, v); };
        put(lasertime, start - 0.000001, start, end, end + 0.000001);
        put(laserstate, 0, 1, 1, 0);
        // The position holds the start point for the first two entries and the end point for the
        // last two, so the move falls between the on and off times.
        put(laserx, s.startX(), s.startX(), s.endX(), s.endX());
        put(lasery, s.startY(), s.startY(), s.endY(), s.endY());
        put(laserz, s.startZ(), s.startZ(), s.endZ(), s.endZ());
        // Codes the shape as a number: 0 when the text contains "circle" in any case, otherwise 1,
        // also for an empty text.
        four(laserspotshape, s.spotShape().contains(QLatin1String("circle"), Qt::CaseInsensitive) ? 0.0 : 1.0);
        four(laserspotheight, s.spotHeight());
        four(laserspotwidth, s.spotWidth());
        four(laserslitangle, s.angle());
        four(laservertexnumber, 1.0);
        four(laserreprate, s.repRate());
    }
    for (int name = lasertime; name <= laserreprate; ++name)
        setLaserData(LaserArrayName(name), ColumnPtr::create(std::move(arrays[size_t(name)])));
    // Sent only after the last column is in place, so listeners do not meet a mix of old and new
    // columns.
    Q_EMIT Session().data()->logsChanged();
}

// Moves the times around one sample by offset, then sorts all points by time again and puts the
// other listed columns into the same order.
void ImportedLaserLogFile::adjustArrays(QSharedPointer<LaserLogSample> sample, double offset)
{
    const Column &time = *laserData(lasertime);
    // The window covers the sample before and after the shift, and the 0.001 margin takes in the
    // points 0.000001 outside it. For a sample from 10 to 20 and an offset of 5, times from 9.999
    // to 25.001 move; for an offset of -5, those from 4.999 to 20.001.
    const double lower = sample->startTimestamp() + std::min(offset, 0.0) - 0.001;
    const double upper = sample->endTimestamp() + std::max(offset, 0.0) + 0.001;
    Column shifted = time;
    for (double &t : shifted)
        if (lower <= t && t <= upper)
            t += offset;
    // Everything is computed first, so an error leaves the record as it was.
    const arma::uvec order = arma::sort_index(shifted);
    // Time is not listed because its new values come from the shifted copy, not from the stored
    // column.
    static const LaserArrayName reordered[] = {laserstate,     laserx,         lasery,
                                               laserz,         laserspotshape, laserspotheight,
                                               laserspotwidth, laserslitangle, laserreprate};
    std::vector<std::pair<ColumnPtr, Column>> results;
    for (const LaserArrayName name : reordered) {
        const ColumnPtr data = laserData(name);
        // The order holds indices up to the length of the time column, so a shorter column cannot
        // be reordered. A longer one is accepted and cut to that length.
        if (data->n_elem < shifted.n_elem)
            throw std::logic_error("Mat::elem(): index out of bounds");
        results.emplace_back(data, data->elem(order));
    }
    results.emplace_back(laserData(lasertime), shifted.elem(order));
    // Writes into the existing columns, so whoever holds one of these pointers sees the new order,
    // unlike after updateArraysFromSamples.
    for (auto &result : results)
        *result.first = std::move(result.second);
}

void ImportedLaserLogFile::write(QJsonObject &json) const
{
    json[QStringLiteral("File Name")] = fileName();
    json[QStringLiteral("File Type")] = QStringLiteral("Laser");
    json[QStringLiteral("File Path")] = filePath().absolutePath();
    json[QStringLiteral("Start Time")] = startTimestamp();
    json[QStringLiteral("End Time")] = endTimestamp();
    json[QStringLiteral("Samples List")] = sampleNames().join(QLatin1Char(';'));
    json[QStringLiteral("Time Offset")] = m_timeOffset;
    // Milliseconds since the epoch, as a double because JSON numbers are stored that way;
    // present-day values fit exactly.
    json[QStringLiteral("Import Time")] = double(timeLoaded().toMSecsSinceEpoch());
    json[QStringLiteral("ImagesPath")] = m_imagesPath;
    // A name listed here needs a jsonKey in kArrays. The vertex numbers have none and are not
    // saved.
    static const LaserArrayName saved[] = {laserstate,     lasertime,      laserx,          lasery,
                                           laserz,         laserspotshape, laserspotheight, laserspotwidth,
                                           laserslitangle, laserreprate};
    for (const LaserArrayName name : saved)
        for (const ArrayKey &key : kArrays)
            if (key.name == name)
                writeLaserArray(json, *array(name), QLatin1String(key.jsonKey));
    writeMachineName(json);
}

void ImportedLaserLogFile::read(const QJsonObject &json)
{
    setFilePath(QDir(json.value(QStringLiteral("File Name")).toString()));
    setFileType(LaserLog);
    setFilePath(QDir(json.value(QStringLiteral("File Path")).toString()));
    setStartTimestamp(secondsFromJson(json.value(QStringLiteral("Start Time"))));
    setEndTimestamp(secondsFromJson(json.value(QStringLiteral("End Time"))));
    const double offset = json.value(QStringLiteral("Time Offset")).toDouble(0.0);
    {
        // The lock must be released at the end of this block, because setTimeOffset takes the same
        // mutex and std::mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> locker(m_offsetLock);
        m_timeOffset = offset;
    }
    setTimeOffset(offset);
    setTimeLoaded(importTimeFromJson(json.value(QStringLiteral("Import Time")), QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    m_imagesPath = json.value(QStringLiteral("ImagesPath")).toString();
    for (const ArrayKey &key : kArrays) {
        if (!key.jsonKey)
            continue;
        ColumnPtr *slot = array(key.name);
        // The constructor may have left this column null, and readLaserArray would then skip it. A
        // key absent from the JSON gives an empty column.
        if (!*slot)
            *slot = ColumnPtr::create();
        readLaserArray(*slot, json.value(QLatin1String(key.jsonKey)).toArray());
    }
    readMachineName(json);
}
