/*
 * Holds a channel's time and data columns behind one mutex, keeps their bounds, and writes and
 * reads the channel as JSON. A setter changes its field under m_lock, releases it and then emits
 * its signal; dataChanged and timeChanged run the slots that work out the bounds. The mutex is not
 * recursive, so those signals must not be emitted, nor a locking method called, while it is held.
 * Selections become indices by binary search on the time column, which has to be ascending, and
 * extract copies the samples between them.
 */
#include "timeseriesdata.h"

#include "selections/selection.h"
#include "sessionmanager.h"

#include <QByteArray>
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QSettings>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Armadillo's wording, thrown by the checks written out below, which hold even in a build where
// Armadillo's own bounds checks are switched off.
const char *const kReadOutOfBounds = "Mat::operator(): index out of bounds";
const char *const kInsertOutOfBounds = "Col::insert_rows(): index out of bounds";
const char *const kSubvecOutOfBounds = "Col::subvec(): indices out of bounds or incorrectly used";

// Gives readers a zero-length column when a column pointer is null. The function-local static
// outlives the call, so the returned reference stays valid.
const TimeSeriesData::Column &emptyColumn()
{
    static const TimeSeriesData::Column empty;
    return empty;
}

// Takes a deep copy of the doubles, so the byte swap on big-endian machines changes the copy and
// not the channel. The saved form is little-endian on either kind of machine.
QByteArray columnBytes(const TimeSeriesData::Column &column)
{
    QByteArray bytes(reinterpret_cast<const char *>(column.memptr()), int(column.n_elem * sizeof(double)));
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    auto *words = reinterpret_cast<quint64 *>(bytes.data());
    for (arma::uword i = 0; i < column.n_elem; ++i)
        words[i] = qToLittleEndian(words[i]);
#endif
    return bytes;
}

// Copies no more than the shorter side holds: with room for 3 doubles (24 bytes) and 16 bytes of
// input, two elements are filled and the third keeps its value. Input longer than the column is
// cut off.
void copyBytes(TimeSeriesData::Column &column, const QByteArray &bytes)
{
    const size_t count = std::min<size_t>(size_t(bytes.size()), column.n_elem * sizeof(double));
    std::memcpy(column.memptr(), bytes.constData(), count);
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    auto *words = reinterpret_cast<quint64 *>(column.memptr());
    for (size_t i = 0; i < count / sizeof(double); ++i)
        words[i] = qFromLittleEndian(words[i]);
#endif
}

QJsonArray columnArray(const TimeSeriesData::Column &column)
{
    QJsonArray array;
    for (const double value : column)
        array.append(value);
    return array;
}

// Text-form elements that are not numbers (non-finite values are written as null) read as NaN.
double textValue(const QJsonValue &value)
{
    return value.isDouble() ? value.toDouble() : kNaN;
}

} // namespace

const TimeSeriesData::TimeSeriesTypes TimeSeriesData::AllTimeSeriesTypes =
    TimeSeriesData::TimeSeriesTypes(tsInput | tsIntermediate | tsOutput | tsSpline | tsTemp);

// The bounds start as NaN and are worked out by the two emits at the end, so connectBounds has to
// come before them. The object lives in the thread that builds it, so the slots run at once and
// the bounds are set on return.
TimeSeriesData::TimeSeriesData(const QString &name, TimeSeriesType type, ColumnPtr time, ColumnPtr data)
    : QObject(nullptr), m_time(std::move(time)), m_data(std::move(data)), m_dataMax(kNaN), m_dataMin(kNaN),
      m_timeMax(kNaN), m_timeMin(kNaN), m_dataManager(Session().data())
{
    setName(name);
    setType(type);
    connectBounds();
    Q_EMIT dataChanged();
    Q_EMIT timeChanged();
}

TimeSeriesData::TimeSeriesData(const QJsonObject &json)
    : QObject(nullptr), m_time(ColumnPtr::create()), m_data(ColumnPtr::create()), m_dataMax(kNaN), m_dataMin(kNaN),
      m_timeMax(kNaN), m_timeMin(kNaN), m_dataManager(Session().data())
{
    // read emits nothing itself, so the signals below are what gets the bounds from the columns
    // just read. When read throws, for instance on a negative point count, no object comes into
    // being.
    read(json);
    connectBounds();
    Q_EMIT dataChanged();
    Q_EMIT timeChanged();
}

TimeSeriesData::~TimeSeriesData() = default;

void TimeSeriesData::connectBounds()
{
    connect(this, &TimeSeriesData::dataChanged, this, &TimeSeriesData::calculateDataBounds);
    connect(this, &TimeSeriesData::timeChanged, this, &TimeSeriesData::calculateTimeBounds);
}

// The caller holds m_lock and keeps it for as long as it uses the reference: an insertion changes
// the column in place, and setTime may free it.
const TimeSeriesData::Column &TimeSeriesData::timeColumnLocked() const
{
    return m_time ? *m_time : emptyColumn();
}

const TimeSeriesData::Column &TimeSeriesData::dataColumnLocked() const
{
    return m_data ? *m_data : emptyColumn();
}

QString TimeSeriesData::name() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_name;
}

void TimeSeriesData::setName(const QString &name)
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        // The name is kept twice. The property is saved with the other properties in the JSON, and
        // readLocked takes m_name back from it.
        QObject::setProperty("Name", name);
        m_name = name;
    }
    Q_EMIT nameChanged();
}

TimeSeriesData::TimeSeriesType TimeSeriesData::type() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_type;
}

void TimeSeriesData::setType(TimeSeriesType type)
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_type = type;
    }
    Q_EMIT typeChanged();
}

// Hands out the pointer, not a copy of the column. insertTime and readLocked change that same
// column in place, so a holder sees their changes, while setTime puts in another column and leaves
// the old one to its holders.
TimeSeriesData::ColumnPtr TimeSeriesData::time() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_time;
}

double TimeSeriesData::time(quint64 index) const
{
    std::lock_guard<std::mutex> locker(m_lock);
    const Column &column = timeColumnLocked();
    // With 3 samples the indices 0 to 2 are valid and 3 throws; without a column every index
    // throws.
    if (index >= column.n_elem)
        throw std::out_of_range(kReadOutOfBounds);
    return column[index];
}

// Copies the values, so the caller may go on changing its own column; the pointer overload shares
// the column instead.
void TimeSeriesData::setTime(const Column &time)
{
    setTime(ColumnPtr::create(time));
}

void TimeSeriesData::setTime(ColumnPtr time)
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_time = std::move(time);
        ++m_modifications;
    }
    Q_EMIT timeChanged();
}

TimeSeriesData::ColumnPtr TimeSeriesData::data() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_data;
}

double TimeSeriesData::data(quint64 index) const
{
    std::lock_guard<std::mutex> locker(m_lock);
    const Column &column = dataColumnLocked();
    if (index >= column.n_elem)
        throw std::out_of_range(kReadOutOfBounds);
    return column[index];
}

void TimeSeriesData::setData(const Column &data)
{
    setData(ColumnPtr::create(data));
}

// A null pointer is accepted: it reads as an empty column and gives NaN bounds.
void TimeSeriesData::setData(ColumnPtr data)
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_data = std::move(data);
        ++m_modifications;
    }
    Q_EMIT dataChanged();
}

// The value left by the last calculateDataBounds; NaN when the column had no finite value.
double TimeSeriesData::dataMax() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_dataMax;
}

double TimeSeriesData::dataMin() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_dataMin;
}

double TimeSeriesData::timeMax() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_timeMax;
}

double TimeSeriesData::timeMin() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_timeMin;
}

QRectF TimeSeriesData::bounds() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    // The y of the rectangle is the data maximum, not the minimum: times 0 to 10 with data 2 to 5
    // give x 0, y 5, width 10, height 3. NaN bounds make the rectangle's fields NaN too.
    return QRectF(m_timeMin, m_dataMax, m_timeMax - m_timeMin, m_dataMax - m_dataMin);
}

// Counts the time samples. The data column may have another length, for instance between an
// insertTime and its matching insertData.
int TimeSeriesData::length() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return int(timeColumnLocked().n_elem);
}

QString TimeSeriesData::units() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return QObject::property("Units").toString();
}

void TimeSeriesData::setUnits(const QString &units)
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        QObject::setProperty("Units", units);
    }
    Q_EMIT unitsChanged();
}

QString TimeSeriesData::machineName() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return QObject::property("Machine Name").toString();
}

void TimeSeriesData::setMachineName(const QString &name)
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        QObject::setProperty("Machine Name", name);
    }
    Q_EMIT machineNameChanged();
}

// An unset dwell time reads as 0, which is what an invalid variant converts to.
double TimeSeriesData::dwellTimeInMSecs() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return QObject::property("Dwell Time (ms)").toDouble();
}

void TimeSeriesData::setDwellTimeInMSecs(double ms)
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        QObject::setProperty("Dwell Time (ms)", ms);
    }
    Q_EMIT dwellTimeChanged();
}

// The caller holds m_lock. Only names from dynamicPropertyNames are read, so no declared
// property's getter runs under the lock.
QVariantMap TimeSeriesData::propertiesLocked() const
{
    QVariantMap map;
    const QList<QByteArray> names = dynamicPropertyNames();
    for (const QByteArray &name : names)
        map.insert(QString::fromLocal8Bit(name), QObject::property(name.constData()));
    return map;
}

QVariantMap TimeSeriesData::properties() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return propertiesLocked();
}

bool TimeSeriesData::hasProperty(const QString &name) const
{
    const QByteArray key = name.toLatin1();
    std::lock_guard<std::mutex> locker(m_lock);
    // Looks at dynamic properties alone: one declared with Q_PROPERTY gives false.
    return dynamicPropertyNames().contains(key);
}

// Combines the bounds with the modification count, not the samples themselves. The count makes the
// hash move when an edit leaves the bounds as they were: setData adds one, and the bounds slot it
// sets off adds another.
uint TimeSeriesData::hash(uint seed) const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return qHash(m_timeMin, seed) + qHash(m_timeMax, seed) + qHash(m_dataMin, seed) + qHash(m_dataMax, seed) +
           qHash(m_modifications, seed);
}

// Runs on timeChanged and takes m_lock itself, hence the rule that the signal is emitted after the
// lock is released. Unlike the data bounds, it does not filter non-finite times.
void TimeSeriesData::calculateTimeBounds()
{
    std::lock_guard<std::mutex> locker(m_lock);
    const Column &column = timeColumnLocked();
    // Armadillo's min and max fail on an empty vector, so that case is given NaN by hand.
    if (column.is_empty()) {
        m_timeMin = kNaN;
        m_timeMax = kNaN;
    } else {
        m_timeMin = column.min();
        m_timeMax = column.max();
    }
    ++m_modifications;
    // The bounds are mirrored as dynamic properties, so they appear in properties() and in the
    // saved JSON.
    QObject::setProperty("Time Minimum", m_timeMin);
    QObject::setProperty("Time Maximum", m_timeMax);
}

void TimeSeriesData::calculateDataBounds()
{
    std::lock_guard<std::mutex> locker(m_lock);
    // Starting from the opposite infinities, the first finite value replaces both limits. For 3,
    // NaN, 7, infinity the result is 3 to 7.
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    bool any = false;
    for (const double value : dataColumnLocked()) {
        if (!std::isfinite(value))
            continue;
        any = true;
        low = std::min(low, value);
        high = std::max(high, value);
    }
    // Without a finite value the limits would still be the infinities set above; NaN marks that
    // there are no bounds.
    m_dataMin = any ? low : kNaN;
    m_dataMax = any ? high : kNaN;
    ++m_modifications;
    QObject::setProperty("Data Minimum", m_dataMin);
    QObject::setProperty("Data Maximum", m_dataMax);
}

// The caller holds m_lock. A row equal to the length appends: with 3 elements, row 3 is valid and
// row 4 throws. The throw comes before the count and the signal in the callers, so a refused
// insertion leaves both alone.
void TimeSeriesData::insertRows(ColumnPtr &column, quint64 row, const Column &values)
{
    if (!column)
        column = ColumnPtr::create();
    if (row > column->n_elem)
        throw std::out_of_range(kInsertOutOfBounds);
    column->insert_rows(row, values);
}

void TimeSeriesData::insertData(quint64 row, const Column &values, bool emitSignal)
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        insertRows(m_data, row, values);
        ++m_modifications;
    }
    // Without the signal the data bounds keep their former values until dataChanged is next
    // emitted.
    if (emitSignal)
        Q_EMIT dataChanged();
}

void TimeSeriesData::insertTime(quint64 row, const Column &values, bool emitSignal)
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        insertRows(m_time, row, values);
        ++m_modifications;
    }
    // The time bounds are what startIndex, endIndex and midIndex check selections against, so a
    // caller that holds back the signal has to emit timeChanged before using them on the longer
    // column.
    if (emitSignal)
        Q_EMIT timeChanged();
}

// The index of the first time not less than value, or the column length when there is none. For
// times 0, 1, 2, 3 the value 1.5 gives 2 and the value 9 gives 4. The binary search relies on
// ascending times.
quint64 TimeSeriesData::lowerBound(const Column &time, double value)
{
    const double *begin = time.memptr();
    const double *end = begin + time.n_elem;
    return quint64(std::lower_bound(begin, end, value) - begin);
}

// Takes m_lock itself, unlike the other methods with this suffix, so the caller must not hold it.
// Bounds and index come from the same hold and therefore belong to the same state of the channel.
quint64 TimeSeriesData::searchLocked(double value, double &timeMin, double &timeMax) const
{
    std::lock_guard<std::mutex> locker(m_lock);
    timeMin = m_timeMin;
    timeMax = m_timeMax;
    return lowerBound(timeColumnLocked(), value);
}

namespace {

[[noreturn]] void throwInvalidSelection()
{
    throw std::runtime_error("Invalid selection for channel index determination.");
}

[[noreturn]] void throwOutOfBounds(const Selection &selection, const QString &channel)
{
    const QString text =
        QStringLiteral("Selection (%1) is out of bounds for channel (%2)").arg(selection.name(), channel);
    throw std::runtime_error(text.toLocal8Bit().toStdString());
}

} // namespace

// One short hold reads the bounds and searches; the bound checks and error texts come after release.
quint64 TimeSeriesData::startIndex(const QSharedPointer<Selection> &selection) const
{
    if (!selection)
        throwInvalidSelection();
    const double start = selection->startTimestamp();
    const double end = selection->endTimestamp();
    double low, high;
    const quint64 index = searchLocked(start, low, high);
    // Refuses only a selection that ends before the first sample. One that starts after the last
    // sample gets the column length as its index here and is refused by endIndex.
    if (end < low)
        throwOutOfBounds(*selection, name());
    return index;
}

quint64 TimeSeriesData::endIndex(const QSharedPointer<Selection> &selection) const
{
    if (!selection)
        throwInvalidSelection();
    const double start = selection->startTimestamp();
    const double end = selection->endTimestamp();
    double low, high;
    const quint64 index = searchLocked(end, low, high);
    if (start > high)
        throwOutOfBounds(*selection, name());
    // The last sample strictly before the end, so a sample exactly at the end is left out. For
    // times 0 to 4 in steps of 1, a selection from 1 to 3 finds index 3 for its end and returns 2;
    // with startIndex 1 it covers the samples at 1 and 2.
    return index - 1;
}

quint64 TimeSeriesData::midIndex(const QSharedPointer<Selection> &selection) const
{
    if (!selection)
        throwInvalidSelection();
    const double mid = selection->midTimestamp();
    double low, high;
    const quint64 index = searchLocked(mid, low, high);
    // Tighter than the other two: the midpoint itself has to lie within the time bounds. For times
    // 0 to 4, a midpoint of 2.5 gives index 3, the first sample at or after it.
    if (mid < low || mid > high)
        throwOutOfBounds(*selection, name());
    return index;
}

// Copies the samples of a selection out of either column. Whatever goes wrong, a null selection
// included, is logged under the calling method's signature and answered with an empty column,
// never a null pointer.
TimeSeriesData::ColumnPtr TimeSeriesData::extract(const QSharedPointer<Selection> &selection, bool wantData,
                                                  const char *signature) const
{
    try {
        const quint64 first = startIndex(selection);
        const quint64 last = endIndex(selection);
        // startIndex and endIndex each lock and release, so this hold can only come after them.
        std::lock_guard<std::mutex> locker(m_lock);
        const Column &column = wantData ? dataColumnLocked() : timeColumnLocked();
        // The indices come from the time column and from earlier holds of the lock, so they are
        // checked against the column as it is now, which may be shorter. For a channel without
        // times endIndex wraps round to the largest unsigned number, and that fails here as well.
        if (last < first || last >= column.n_elem)
            throw std::out_of_range(kSubvecOutOfBounds);
        return ColumnPtr::create(column.subvec(first, last));
    } catch (const std::exception &e) {
        qDebug() << QDateTime::currentDateTime() << signature << e.what();
    }
    return ColumnPtr::create();
}

TimeSeriesData::ColumnPtr TimeSeriesData::extractData(const QSharedPointer<Selection> &selection) const
{
    return extract(selection, true, Q_FUNC_INFO);
}

TimeSeriesData::ColumnPtr TimeSeriesData::extractTime(const QSharedPointer<Selection> &selection) const
{
    return extract(selection, false, Q_FUNC_INFO);
}

void TimeSeriesData::write(QJsonObject &json) const
{
    QElapsedTimer timer;
    timer.start();
    // The setting decides only what is written; readLocked goes by the DataFormat in the JSON, so
    // both forms can be read whatever the setting is.
    const bool binary = QSettings().value(QStringLiteral("BinaryTSD"), true).toBool();

    std::lock_guard<std::mutex> locker(m_lock);
    const Column &time = timeColumnLocked();
    const Column &data = dataColumnLocked();
    json[QStringLiteral("Type")] = typeAsString(m_type);
    // The count is that of the data column, and readLocked sizes both columns by it.
    json[QStringLiteral("NumPoints")] = qint64(data.n_elem);
    json[QStringLiteral("Properties")] = QJsonObject::fromVariantMap(propertiesLocked());
    if (binary) {
        json[QStringLiteral("DataFormat")] = QStringLiteral("Binary");
        const QByteArray dataText = columnBytes(data).toBase64();
        const QByteArray timeBytes = columnBytes(time);
        qDebug() << "Length of data string was" << dataText.size() << "write size = " << timeBytes.size();
        json[QStringLiteral("DataBinary")] = QString::fromLatin1(dataText);
        json[QStringLiteral("TimeBinary")] = QString::fromLatin1(timeBytes.toBase64());
    } else {
        json[QStringLiteral("DataFormat")] = QStringLiteral("Text");
        json[QStringLiteral("Data")] = columnArray(data);
        json[QStringLiteral("Time")] = columnArray(time);
    }
    qDebug() << "TSD write took" << timer.elapsed();
}

// Emits no signal, so the bounds stay as they were until dataChanged and timeChanged are emitted,
// as the JSON constructor does.
void TimeSeriesData::read(const QJsonObject &json)
{
    std::lock_guard<std::mutex> locker(m_lock);
    readLocked(json);
}

void TimeSeriesData::readLocked(const QJsonObject &json)
{
    QElapsedTimer timer;
    timer.start();
    qDebug() << "Start read.";
    // Counted before anything changes, so a read that throws part way moves the hash too.
    ++m_modifications;

    const QVariantMap properties = json.value(QStringLiteral("Properties")).toObject().toVariantMap();
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it) {
        const QByteArray key = it.key().toLocal8Bit();
        // A declared property would run its locking setter; such keys are no dynamic properties anyway.
        if (metaObject()->indexOfProperty(key.constData()) >= 0) {
            qDebug() << "Skipping declared property" << it.key() << "in a channel's saved properties";
            continue;
        }
        QObject::setProperty(key.constData(), it.value());
    }
    m_type = stringAsType(json.value(QStringLiteral("Type")).toString());

    const qint64 count = json.value(QStringLiteral("NumPoints")).toVariant().toLongLong();
    // A missing NumPoints reads as 0 and passes. Negative counts and those beyond the range of int
    // are refused before they can become a huge unsigned size.
    if (count < 0 || count > std::numeric_limits<int>::max())
        throw std::out_of_range("TimeSeriesData::read(): invalid number of points");
    const arma::uword n = arma::uword(count);
    const bool binary = json.value(QStringLiteral("DataFormat")).toString() == QLatin1String("Binary");

    const QJsonArray dataArray = json.value(QStringLiteral("Data")).toArray();
    const QJsonArray timeArray = json.value(QStringLiteral("Time")).toArray();
    // The text loops below write one element per array entry without a check of their own, so
    // longer arrays are refused here. Binary input needs no such test, because copyBytes stops at
    // the column's end.
    if (!binary && (arma::uword(dataArray.size()) > n || arma::uword(timeArray.size()) > n))
        throw std::out_of_range(kReadOutOfBounds);

    if (!m_data)
        m_data = ColumnPtr::create();
    if (!m_time)
        m_time = ColumnPtr::create();
    // Resizes in place, so pointers handed out by data() and time() see the new contents.
    // Armadillo sets added elements to zero, and these stay zero where the input is shorter than
    // the count.
    m_data->resize(n);
    m_time->resize(n);
    qDebug() << "reading a channel with" << count << "points in" << (binary ? "binary mode" : "text mode");

    if (binary) {
        const QByteArray data = QByteArray::fromBase64(json.value(QStringLiteral("DataBinary")).toString().toLatin1());
        const QByteArray time = QByteArray::fromBase64(json.value(QStringLiteral("TimeBinary")).toString().toLatin1());
        qDebug() << "Reading raw data, size = " << count * qint64(sizeof(double));
        copyBytes(*m_data, data);
        copyBytes(*m_time, time);
    } else {
        for (int i = 0; i < dataArray.size(); ++i)
            (*m_data)[arma::uword(i)] = textValue(dataArray.at(i));
        for (int i = 0; i < timeArray.size(); ++i)
            (*m_time)[arma::uword(i)] = textValue(timeArray.at(i));
    }
    // Follows the property restored above; nameChanged is not emitted.
    m_name = QObject::property("Name").toString();
    qDebug() << "TSD read took" << timer.elapsed();
}

// These texts are the saved form of the type, so they have to match stringAsType below.
QString TimeSeriesData::typeAsString(TimeSeriesType type)
{
    switch (type) {
    case tsInput:
        return QStringLiteral("Input");
    case tsIntermediate:
        return QStringLiteral("Intermediate");
    case tsOutput:
        return QStringLiteral("Output");
    case tsSpline:
        return QStringLiteral("Spline");
    case tsTemp:
        return QStringLiteral("Temp");
    }
    return QStringLiteral("Unknown");
}

// Any text not listed, an empty one included, becomes tsTemp; the "Unknown" of typeAsString
// therefore comes back as tsTemp.
TimeSeriesData::TimeSeriesType TimeSeriesData::stringAsType(const QString &text)
{
    if (text == QLatin1String("Input"))
        return tsInput;
    if (text == QLatin1String("Intermediate"))
        return tsIntermediate;
    if (text == QLatin1String("Output"))
        return tsOutput;
    if (text == QLatin1String("Spline"))
        return tsSpline;
    return tsTemp;
}
