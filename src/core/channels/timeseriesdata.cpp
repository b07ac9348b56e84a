/*
 * Keeps one sampled channel as a time column and a data column, with cached bounds, dynamic
 * properties and a modification counter, guarded by m_lock. A setter changes a column under the
 * lock, releases it and emits a signal; the object's own slots answer by rescanning the column and
 * storing new bounds. Block insertion and the factories avoid that rescan with bounds measured
 * beforehand. Queries on a selection turn its timestamps into indices by binary search on the
 * times, then read the data under a fresh hold. The mutex is not recursive, so locking methods and
 * these signals must wait until it is released.
 */
#include "channels/timeseriesdata.h"
#include "helpers/notanumber.h"

#include "channels/allfinite.h"
#include "channels/channelstatistics.h"
#include "channels/columnbase64.h"
#include "channels/columnbounds.h"
#include "channels/columngrowth.h"
#include "channels/timeseriessegment.h"
#include "channels/timeseriesstats.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/dataintake.h"
#include "store/datamanager.h"

#include <QByteArray>
#include <QCborMap>
#include <QCborValue>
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
#include <iterator>
#include <limits>
#include <stdexcept>

namespace {

// The texts follow Armadillo's wording, but the class throws them from its own checks, because
// element access with column[index] does not check the index.
const char *const kReadOutOfBounds = "Mat::operator(): index out of bounds";
const char *const kInsertOutOfBounds = "Col::insert_rows(): index out of bounds";
const char *const kSubvecOutOfBounds = "Col::subvec(): indices out of bounds or incorrectly used";

// Stands in for a null column pointer, so readers see a column of length 0 and need no null
// branch. The object is static, so the returned reference stays valid.
const TimeSeriesData::Column &emptyColumn()
{
    static const TimeSeriesData::Column empty;
    return empty;
}

// The column's bytes in little-endian order; on a little-endian machine the column's own memory.
QByteArray columnBytes(const TimeSeriesData::Column &column)
{
    const auto *raw = reinterpret_cast<const char *>(column.memptr());
    const int size = int(column.n_elem * sizeof(double));
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    // A deep copy, so that swapping the bytes leaves the column's own values alone.
    QByteArray bytes(raw, size);
    auto *words = reinterpret_cast<quint64 *>(bytes.data());
    for (arma::uword i = 0; i < column.n_elem; ++i)
        words[i] = qToLittleEndian(words[i]);
    return bytes;
#else
    // fromRawData() does not copy: the result is good only while the column lives and keeps its
    // memory, so it must be used up under the same lock hold.
    return QByteArray::fromRawData(raw, size);
#endif
}

QJsonValue base64Value(const TimeSeriesData::Column &column)
{
    // Base64 is plain ASCII, so the Latin-1 view below loses nothing. Three bytes become four
    // characters, with padding: one double of 8 bytes gives 12 characters.
    const QByteArray text = columnBytes(column).toBase64();
    return QJsonValue(QLatin1String(text.constData(), text.size()));
}

// The UTF-8 bytes of a text value, without a detour through QString: the value's CBOR form is the
// text after a header that gives its length. Anything but a text is empty.
QByteArray textBytes(QCborValue value)
{
    if (!value.isString())
        return QByteArray();
    const QByteArray encoded = value.toCbor();
    if (encoded.isEmpty())
        return QByteArray();
    // The low five bits of the first byte hold the length itself below 24, or tell how many length
    // bytes follow. A text of 12 bytes has info 12 and a header of 1 byte; one of 300 bytes has
    // info 25, two length bytes and so a header of 3.
    const int info = static_cast<unsigned char>(encoded.at(0)) & 0x1f;
    const int header = info < 24 ? 1 : info == 24 ? 2 : info == 25 ? 3 : info == 26 ? 5 : 9;
    return encoded.mid(header);
}

// Fills the column with the decoded Base64 text, as far as both go; zeros the rest of a column whose
// elements were never set.
void copyBase64(TimeSeriesData::Column &column, const QByteArray &text, bool unset)
{
    // The bytes are decoded straight into the column's memory. The capacity passed along bounds
    // the write, so a text longer than the column is cut off.
    auto *bytes = reinterpret_cast<unsigned char *>(column.memptr());
    const size_t capacity = column.n_elem * sizeof(double);
    const size_t count = ColumnBase64::decode(text.constData(), size_t(text.size()), bytes, capacity);
    // A column sized without zeros holds indeterminate values past the decoded part. With 4
    // elements the capacity is 32 bytes; if 20 are decoded, bytes 20 to 31 are cleared here. A
    // column that already had values keeps them there instead.
    if (unset && count < capacity)
        std::memset(bytes + count, 0, capacity - count);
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
    // An infinity that was written as null therefore comes back as NaN; the binary form keeps it.
    return value.isDouble() ? value.toDouble() : kNaN;
}

} // namespace

const TimeSeriesData::TimeSeriesTypes TimeSeriesData::AllTimeSeriesTypes =
    TimeSeriesData::TimeSeriesTypes(tsInput | tsIntermediate | tsOutput | tsSpline | tsTemp);

// The slots are connected before the two signals are emitted, and they run within the emit, so
// bounds and bound properties are in place when the constructor returns. Data goes before time, an
// order the constructor with ready bounds repeats.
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

// Takes over bounds that were already measured and so emits neither dataChanged() nor
// timeChanged(), which would scan both columns again. Callers check the bounds with
// requireScanned() first; here they are taken as given.
TimeSeriesData::TimeSeriesData(const QString &name, TimeSeriesType type, ColumnPtr time, ColumnPtr data,
                               const Bounds &bounds)
    : QObject(nullptr), m_time(std::move(time)), m_data(std::move(data)), m_dataMax(bounds.dataMax),
      m_dataMin(bounds.dataMin), m_timeMax(bounds.timeMax), m_timeMin(bounds.timeMin), m_dataManager(Session().data())
{
    setName(name);
    setType(type);
    // Still needed, so that a later setData() or setTime() refreshes the bounds.
    connectBounds();
    // What the bound calculations of the other constructor leave behind, data first.
    std::lock_guard<std::mutex> locker(m_lock);
    m_modifications = 2;
    QObject::setProperty("Data Minimum", m_dataMin);
    QObject::setProperty("Data Maximum", m_dataMax);
    QObject::setProperty("Time Minimum", m_timeMin);
    QObject::setProperty("Time Maximum", m_timeMax);
}

// Reads before connecting, then emits both signals once. The scans they start overwrite any
// minimum and maximum that came in with the saved properties, so the bounds match the columns that
// were really read.
TimeSeriesData::TimeSeriesData(const QJsonObject &json)
    : QObject(nullptr), m_time(ColumnPtr::create()), m_data(ColumnPtr::create()), m_dataMax(kNaN), m_dataMin(kNaN),
      m_timeMax(kNaN), m_timeMin(kNaN), m_dataManager(Session().data())
{
    read(json);
    connectBounds();
    Q_EMIT dataChanged();
    Q_EMIT timeChanged();
}

TimeSeriesData::~TimeSeriesData() = default;

// In the object's own thread the slots run inside the emit and take m_lock, so emitting under the
// lock would deadlock. When another thread emits, Qt queues the call to the object's thread, and
// the bounds follow later.
void TimeSeriesData::connectBounds()
{
    connect(this, &TimeSeriesData::dataChanged, this, &TimeSeriesData::calculateDataBounds);
    connect(this, &TimeSeriesData::timeChanged, this, &TimeSeriesData::calculateTimeBounds);
}

// The caller must hold m_lock and drop the reference before releasing it, since setTime() may
// replace the column. The same holds for dataColumnLocked().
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
        // Property and field change in one hold, so they cannot be seen to differ. Qt delivers the
        // change event of a dynamic property at once, so a handler of that event runs with m_lock
        // held and must not call a locking method of this object.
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

// Unlike the name, the type is not mirrored in a property; write() saves it under a key of its
// own.
void TimeSeriesData::setType(TimeSeriesType type)
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_type = type;
    }
    Q_EMIT typeChanged();
}

// Hands out the pointer, not a copy of the elements. The lock covers fetching it and not the
// caller's later reads through it.
TimeSeriesData::ColumnPtr TimeSeriesData::time() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_time;
}

// A null column counts as empty, so each index throws std::out_of_range.
double TimeSeriesData::time(quint64 index) const
{
    std::lock_guard<std::mutex> locker(m_lock);
    const Column &column = timeColumnLocked();
    if (index >= column.n_elem)
        throw std::out_of_range(kReadOutOfBounds);
    return column[index];
}

// Copies the elements into a new column and passes it on; the overload below takes over a column
// without copying.
void TimeSeriesData::setTime(const Column &time)
{
    setTime(ColumnPtr::create(time));
}

// A null pointer is accepted and reads as an empty column. The counter rises by two in all: once
// here and once when the slot stores the new bounds.
void TimeSeriesData::setTime(ColumnPtr time)
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_time = std::move(time);
        ++m_modifications;
    }
    // Emitted after the inner block has released the lock, because calculateTimeBounds() takes it
    // again.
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

// Does not compare the new length with that of the time column, so a caller that replaces both
// columns of a channel passes through a state where they differ.
void TimeSeriesData::setData(ColumnPtr data)
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_data = std::move(data);
        ++m_modifications;
    }
    Q_EMIT dataChanged();
}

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

// The top of the rectangle is the data maximum and the height counts downwards in value. Times 0
// to 10 with data 2 to 5 give QRectF(0, 5, 10, 3), so the data minimum is top() - height(), 5 - 3
// = 2.
QRectF TimeSeriesData::bounds() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return QRectF(m_timeMin, m_dataMax, m_timeMax - m_timeMin, m_dataMax - m_dataMin);
}

// Counts the time column, while data(index) and the statistics check against the data column.
// Between insertData() and insertTime() the two lengths can differ.
int TimeSeriesData::length() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return int(timeColumnLocked().n_elem);
}

// The units live in a dynamic property alone, so they are saved and restored with the other
// properties. If the property was never set, the result is an empty string.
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

// Kept as a dynamic property like the units; a missing or non-numeric value reads as 0.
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

// Needs m_lock held by the caller. Names are decoded as local 8-bit text, the same encoding
// readLocked() uses for the keys when it restores them.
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

// Looks among the dynamic properties, so the name of a declared property gives false.
bool TimeSeriesData::hasProperty(const QString &name) const
{
    const QByteArray key = name.toLatin1();
    std::lock_guard<std::mutex> locker(m_lock);
    return dynamicPropertyNames().contains(key);
}

// Hashes the four bounds and the modification counter instead of the elements, so the cost does
// not grow with the column. The counter is what tells apart two states with equal bounds, such as
// the same values in another order; code that changes a column must therefore raise it.
uint TimeSeriesData::hash(uint seed) const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return qHash(m_timeMin, seed) + qHash(m_timeMax, seed) + qHash(m_dataMin, seed) + qHash(m_dataMax, seed) +
           qHash(m_modifications.load(std::memory_order_relaxed), seed);
}

// Also returns the counter it hashed. Both come from one hold, so a caller can store them as a
// pair that belongs to the same state.
uint TimeSeriesData::hash(quint64 &modifications) const
{
    std::lock_guard<std::mutex> locker(m_lock);
    modifications = m_modifications.load(std::memory_order_relaxed);
    return qHash(m_timeMin, 0) + qHash(m_timeMax, 0) + qHash(m_dataMin, 0) + qHash(m_dataMax, 0) +
           qHash(modifications, 0);
}

// Copies and measures in a single pass: set_size() leaves the new elements unset and
// ColumnBounds::add() fills them while it scans. No lock is taken and no member is used, so the
// caller must keep the source from changing meanwhile.
TimeSeriesData::ColumnPtr TimeSeriesData::copyData(const Column &data, double &min, double &max)
{
    auto copy = ColumnPtr::create();
    copy->set_size(data.n_elem);
    ColumnBounds bounds(ColumnBounds::DataValues);
    bounds.add(data.memptr(), data.n_elem, copy->memptr());
    min = bounds.min();
    max = bounds.max();
    return copy;
}

// The same single pass as copyData(), but with the rule for time values.
TimeSeriesData::ColumnPtr TimeSeriesData::copyTime(const Column &time, double &min, double &max)
{
    auto copy = ColumnPtr::create();
    copy->set_size(time.n_elem);
    ColumnBounds bounds(ColumnBounds::TimeValues);
    bounds.add(time.memptr(), time.n_elem, copy->memptr());
    min = bounds.min();
    max = bounds.max();
    return copy;
}

// Measures the data and passes the result to the overload below. A null column is left unscanned
// and counts as length 0.
QSharedPointer<TimeSeriesData> TimeSeriesData::onTimeOf(const TimeSeriesData &other, const QString &name,
                                                        TimeSeriesType type, ColumnPtr data)
{
    ColumnBounds dataBounds(ColumnBounds::DataValues);
    if (data)
        dataBounds.add(data->memptr(), data->n_elem);
    return onTimeOf(other, name, type, std::move(data), dataBounds);
}

QSharedPointer<TimeSeriesData> TimeSeriesData::onTimeOf(const TimeSeriesData &other, const QString &name,
                                                        TimeSeriesType type, ColumnPtr data,
                                                        const ColumnBounds &dataBounds)
{
    requireScanned(data ? data->n_elem : 0, dataBounds, ColumnBounds::DataValues);
    Bounds bounds{dataBounds.min(), dataBounds.max(), kNaN, kNaN};
    ColumnPtr time;
    {
        // The pointer and the time bounds are taken in one hold of the other channel's lock, so no
        // change can slip between them. The time elements are neither copied nor scanned. The lock
        // is released before the new channel is built.
        std::lock_guard<std::mutex> locker(other.m_lock);
        time = other.m_time;
        bounds.timeMin = other.m_timeMin;
        bounds.timeMax = other.m_timeMax;
    }
    return QSharedPointer<TimeSeriesData>(new TimeSeriesData(name, type, std::move(time), std::move(data), bounds));
}

// Builds a channel from two columns that were measured while they were filled, without reading an
// element again. Throws std::invalid_argument if either measurement does not fit its column.
QSharedPointer<TimeSeriesData> TimeSeriesData::fromScanned(const QString &name, TimeSeriesType type, ColumnPtr time,
                                                           const ColumnBounds &timeBounds, ColumnPtr data,
                                                           const ColumnBounds &dataBounds)
{
    requireScanned(time ? time->n_elem : 0, timeBounds, ColumnBounds::TimeValues);
    requireScanned(data ? data->n_elem : 0, dataBounds, ColumnBounds::DataValues);
    // Filled by position: data minimum, data maximum, time minimum, time maximum. Reordering the
    // members of Bounds would swap these values without an error.
    const Bounds bounds{dataBounds.min(), dataBounds.max(), timeBounds.min(), timeBounds.max()};
    return QSharedPointer<TimeSeriesData>(new TimeSeriesData(name, type, std::move(time), std::move(data), bounds));
}

// Compares the kind and the number of values, not the values themselves. Bounds over 1000 values
// are refused for a column of 1001, but the caller must see to it that they belong to this very
// column.
void TimeSeriesData::requireScanned(quint64 length, const ColumnBounds &bounds, ColumnBounds::Kind kind)
{
    if (bounds.kind() != kind || bounds.count() != length)
        throw std::invalid_argument("TimeSeriesData: the bounds were not taken over this column");
}

// Needs m_lock held. Fields, counter and properties move together, so that hash() and the saved
// properties agree with the stored bounds.
void TimeSeriesData::setTimeBoundsLocked(const ColumnBounds &bounds)
{
    m_timeMin = bounds.min();
    m_timeMax = bounds.max();
    ++m_modifications;
    QObject::setProperty("Time Minimum", m_timeMin);
    QObject::setProperty("Time Maximum", m_timeMax);
}

void TimeSeriesData::setDataBoundsLocked(const ColumnBounds &bounds)
{
    m_dataMin = bounds.min();
    m_dataMax = bounds.max();
    ++m_modifications;
    QObject::setProperty("Data Minimum", m_dataMin);
    QObject::setProperty("Data Maximum", m_dataMax);
}

// Runs as the slot of timeChanged() and takes the lock itself. It scans the whole column, so its
// cost grows with the length at each signal.
void TimeSeriesData::calculateTimeBounds()
{
    std::lock_guard<std::mutex> locker(m_lock);
    const Column &column = timeColumnLocked();
    ColumnBounds bounds(ColumnBounds::TimeValues);
    bounds.add(column.memptr(), column.n_elem);
    setTimeBoundsLocked(bounds);
}

void TimeSeriesData::calculateDataBounds()
{
    std::lock_guard<std::mutex> locker(m_lock);
    const Column &column = dataColumnLocked();
    ColumnBounds bounds(ColumnBounds::DataValues);
    bounds.add(column.memptr(), column.n_elem);
    setDataBoundsLocked(bounds);
}

// Inserts in front of the given row; a row equal to the length appends. With 5 elements, rows 0 to
// 5 are valid and 6 throws before any element moves. A null pointer is first replaced by a new
// empty column. The caller must hold the lock and raise the counter.
void TimeSeriesData::insertRows(ColumnPtr &column, quint64 row, const Column &values)
{
    if (!column)
        column = ColumnPtr::create();
    if (row > column->n_elem)
        throw std::out_of_range(kInsertOutOfBounds);
    ColumnGrowth::insertRows(*column, row, values.memptr(), values.n_elem);
}

// Inserts a block into both columns at one row, which keeps the pairs aligned as long as time and
// data are equally long. The old bounds are widened by those of the block, so the elements already
// present are not scanned again. No signal is emitted, so telling listeners is left to the caller.
void TimeSeriesData::insertBlock(double startMs, double endMs, const Column &time, const ColumnBounds &timeBounds,
                                 const Column &data)
{
    requireScanned(time.n_elem, timeBounds, ColumnBounds::TimeValues);
    // The new data is measured before the lock is taken, which keeps the hold short.
    ColumnBounds blockData(ColumnBounds::DataValues);
    blockData.add(data.memptr(), data.n_elem);
    std::lock_guard<std::mutex> locker(m_lock);
    const Column &column = timeColumnLocked();
    // The row is found from the times and cached bounds as they are before insertion, and capped
    // at the column length, so that the worst case is an append.
    const quint64 row =
        std::min<quint64>(DataIntake::insertionRow(column, m_timeMin, m_timeMax, startMs, endMs), column.n_elem);
    // Rebuilds the measurements of the present columns from the cached bounds. This must come
    // before the insertions, because each carries the old length as its count.
    ColumnBounds dataBounds =
        ColumnBounds::taken(ColumnBounds::DataValues, dataColumnLocked().n_elem, m_dataMin, m_dataMax);
    ColumnBounds widened = ColumnBounds::taken(ColumnBounds::TimeValues, column.n_elem, m_timeMin, m_timeMax);
    // Data goes first: if its column is too short for the row, the exception leaves the time
    // column unchanged. With the two bound updates below, the counter rises by four, as it does
    // for insertData() and insertTime() with their signals.
    insertRows(m_data, row, data);
    ++m_modifications;
    insertRows(m_time, row, time);
    ++m_modifications;
    dataBounds.add(blockData);
    widened.add(timeBounds);
    setDataBoundsLocked(dataBounds);
    setTimeBoundsLocked(widened);
}

// With emitSignal false the cached bounds stay as they were until a later dataChanged(). That lets
// a caller insert several blocks and pay for one scan, by asking for the signal with the last of
// them.
void TimeSeriesData::insertData(quint64 row, const Column &values, bool emitSignal)
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        insertRows(m_data, row, values);
        ++m_modifications;
    }
    if (emitSignal)
        Q_EMIT dataChanged();
}

// The times must stay in ascending order after the insertion, since the index lookups use binary
// search. The row has to match the one given to insertData().
void TimeSeriesData::insertTime(quint64 row, const Column &values, bool emitSignal)
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        insertRows(m_time, row, values);
        ++m_modifications;
    }
    if (emitSignal)
        Q_EMIT timeChanged();
}

// Needs ascending times. Gives the first index whose time is not below the value, or the length if
// there is none. For times 0, 1, 2, 3 the value 1.5 gives 2, the value 2 also gives 2, and 9 gives
// 4.
quint64 TimeSeriesData::lowerBound(const Column &time, double value)
{
    const double *begin = time.memptr();
    const double *end = begin + time.n_elem;
    return quint64(std::lower_bound(begin, end, value) - begin);
}

// Takes m_lock itself, unlike the other helpers with this ending, so the caller must not hold it.
// Index and bounds come from the same hold and fit together.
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

// Takes the channel name as an argument, because fetching it with name() needs the lock, which the
// callers have released by then.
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
    // Only a selection that ends before the first time is refused here; one that merely starts
    // earlier begins at index 0. A start after the last time gives the column length, which the
    // range checks of the readers turn down. While the bounds are NaN, the comparison is false and
    // nothing is thrown.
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
    // Steps back to the last time below the end, so a sample exactly at the end is left out. For
    // times 0, 1, 2, 3 a selection from 1 to 3 covers indices 1 and 2. If the search gave 0, the
    // unsigned result wraps to the largest quint64, which the readers' checks against the column
    // length reject.
    return index - 1;
}

quint64 TimeSeriesData::midIndex(const QSharedPointer<Selection> &selection) const
{
    if (!selection)
        throwInvalidSelection();
    const double mid = selection->midTimestamp();
    double low, high;
    const quint64 index = searchLocked(mid, low, high);
    // Both sides are checked, so with sorted times the index lies inside the column. It is the
    // first sample at or after the middle, not the nearest: with times 0, 1, 2, 3 a middle of 1.2
    // gives 2.
    if (mid < low || mid > high)
        throwOutOfBounds(*selection, name());
    return index;
}

// Shared by extractData() and extractTime(), whose signature goes into the log. Any standard
// exception, a null selection included, ends in a new empty column, so the result is not a null
// pointer.
TimeSeriesData::ColumnPtr TimeSeriesData::extract(const QSharedPointer<Selection> &selection, bool wantData,
                                                  const char *signature) const
{
    try {
        const quint64 first = startIndex(selection);
        const quint64 last = endIndex(selection);
        std::lock_guard<std::mutex> locker(m_lock);
        const Column &column = wantData ? dataColumnLocked() : timeColumnLocked();
        // The lock was free since the index searches, so the range is checked against the column
        // as it is now. A selection between two samples also ends here: times 0, 1, 2, 3 with 1.2
        // to 1.8 give first 2 and last 1.
        if (last < first || last >= column.n_elem)
            throw std::out_of_range(kSubvecOutOfBounds);
        // subvec() includes both ends, and the elements are copied while the lock is held.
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
    // The setting is read before locking. Binary is the default; it keeps the exact bits of each
    // value, NaN and infinities included.
    const bool binary = QSettings().value(QStringLiteral("BinaryTSD"), true).toBool();

    // One hold covers the whole write, so the point count, properties and both columns describe
    // the same state.
    std::lock_guard<std::mutex> locker(m_lock);
    const Column &time = timeColumnLocked();
    const Column &data = dataColumnLocked();
    json[QStringLiteral("Type")] = typeAsString(m_type);
    json[QStringLiteral("NumPoints")] = qint64(data.n_elem);
    json[QStringLiteral("Properties")] = QJsonObject::fromVariantMap(propertiesLocked());
    if (binary) {
        json[QStringLiteral("DataFormat")] = QStringLiteral("Binary");
        const QJsonValue dataText = base64Value(data);
        // The logged text length is calculated, not measured: 10 points are 80 bytes, (80 + 2) / 3
        // is 27 in whole numbers, times 4 is 108 characters.
        qDebug() << "Length of data string was" << (data.n_elem * 8 + 2) / 3 * 4 << "write size = " << time.n_elem * 8;
        json.insert(QStringLiteral("DataBinary"), dataText);
        json.insert(QStringLiteral("TimeBinary"), base64Value(time));
    } else {
        json[QStringLiteral("DataFormat")] = QStringLiteral("Text");
        json[QStringLiteral("Data")] = columnArray(data);
        json[QStringLiteral("Time")] = columnArray(time);
    }
    qDebug() << "TSD write took" << timer.elapsed();
}

// Emits no signal, so the cached bounds stay as they were. The JSON constructor emits both change
// signals afterwards to refresh them; another caller has to arrange for the same.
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
    // Raised at the start, so that a read that throws half-way, after properties or type have
    // changed, still shows in the hash.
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

    // A missing count reads as 0. The upper limit keeps the length within int, the type length()
    // returns and the one used to index the JSON arrays below.
    const qint64 count = json.value(QStringLiteral("NumPoints")).toVariant().toLongLong();
    if (count < 0 || count > std::numeric_limits<int>::max())
        throw std::out_of_range("TimeSeriesData::read(): invalid number of points");
    const arma::uword n = arma::uword(count);
    const bool binary = json.value(QStringLiteral("DataFormat")).toString() == QLatin1String("Binary");

    const QJsonArray dataArray = json.value(QStringLiteral("Data")).toArray();
    const QJsonArray timeArray = json.value(QStringLiteral("Time")).toArray();
    // Checked before the columns are touched, since the loops below write without bounds checks.
    // Shorter arrays are accepted; the remaining elements keep what resize() left there.
    if (!binary && (arma::uword(dataArray.size()) > n || arma::uword(timeArray.size()) > n))
        throw std::out_of_range(kReadOutOfBounds);

    if (!m_data)
        m_data = ColumnPtr::create();
    if (!m_time)
        m_time = ColumnPtr::create();
    // An empty column is sized without zeros; the binary read writes every element.
    const bool newData = binary && m_data->is_empty();
    const bool newTime = binary && m_time->is_empty();
    // The flags were taken before this point because is_empty() changes once the column is sized.
    // resize() keeps the old values and sets added elements to zero, so copyBase64() has to clear
    // the tail only of a column sized by set_size().
    newData ? m_data->set_size(n) : m_data->resize(n);
    newTime ? m_time->set_size(n) : m_time->resize(n);
    qDebug() << "reading a channel with" << count << "points in" << (binary ? "binary mode" : "text mode");

    if (binary) {
        // The CBOR form lets textBytes() fetch the long Base64 texts as bytes instead of building
        // a QString from each.
        const QCborMap map = QCborMap::fromJsonObject(json);
        qDebug() << "Reading raw data, size = " << count * qint64(sizeof(double));
        copyBase64(*m_data, textBytes(map.value(QLatin1String("DataBinary"))), newData);
        copyBase64(*m_time, textBytes(map.value(QLatin1String("TimeBinary"))), newTime);
    } else {
        for (int i = 0; i < dataArray.size(); ++i)
            (*m_data)[arma::uword(i)] = textValue(dataArray.at(i));
        for (int i = 0; i < timeArray.size(); ++i)
            (*m_time)[arma::uword(i)] = textValue(timeArray.at(i));
    }
    // The name has no JSON key of its own; it comes from the restored property. nameChanged() is
    // not emitted.
    m_name = QObject::property("Name").toString();
    qDebug() << "TSD read took" << timer.elapsed();
}

// These texts are part of the saved form and must match the ones stringAsType() compares with. A
// value outside the listed types gives "Unknown", which reads back as tsTemp.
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

// Any other text, an empty or missing one included, falls back to tsTemp instead of failing. The
// comparison is case-sensitive.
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

// Statistics

namespace {

void debugFailure(const char *signature, const std::exception &e)
{
    qDebug() << QDateTime::currentDateTime() << signature << e.what();
}

QString selectionName(const QSharedPointer<Selection> &selection)
{
    return selection ? selection->name() : QString();
}

} // namespace

// Copies the finite values from start to end, both included, so that the caller can calculate
// without the lock. The result may be empty if none is finite.
TimeSeriesData::Column TimeSeriesData::finitePointsOf(quint64 start, quint64 end) const
{
    std::lock_guard<std::mutex> locker(m_lock);
    const Column &column = dataColumnLocked();
    if (end < start || end >= column.n_elem)
        throw std::out_of_range(kSubvecOutOfBounds);
    Column kept(end - start + 1);
    double *out = kept.memptr();
    arma::uword n = 0;
    for (const double *v = column.memptr() + start, *stop = column.memptr() + end + 1; v != stop; ++v)
        if (std::isfinite(*v))
            out[n++] = *v;
    // The column was made for the full range; this cuts it to the n values written and keeps them
    // in order.
    kept.resize(n);
    return kept;
}

// Unlike finitePointsOf(), keeps NaN and infinities, so one NaN in the range makes sum() and sd()
// give NaN.
TimeSeriesData::Column TimeSeriesData::pointsOf(quint64 start, quint64 end) const
{
    std::lock_guard<std::mutex> locker(m_lock);
    const Column &column = dataColumnLocked();
    if (end < start || end >= column.n_elem)
        throw std::out_of_range(kSubvecOutOfBounds);
    return column.subvec(start, end);
}

// The baseline method applies only to a selection in a baseline group. No selection, or a
// selection without a group, gets the normal method; a null manager is replaced by that of the
// session.
TimeSeriesData::StatsMethod TimeSeriesData::groupMethod(const QSharedPointer<Selection> &selection,
                                                        DataManager *manager) const
{
    if (!manager)
        manager = Session().data();
    const QSharedPointer<SelectionGroup> group = selection ? selection->group() : QSharedPointer<SelectionGroup>();
    if (group && group->type() == SelectionGroup::sgBaseline)
        return manager->baselineStatsMethod();
    return manager->normalStatsMethod();
}

// Turns a selection into inclusive index ranges, one for each linked selection or a single one.
// For a linked selection the ranges come from linkedSelections() alone. An invalid or
// out-of-bounds part throws and so fails the whole segment.
TimeSeriesSegment TimeSeriesData::segment(const QSharedPointer<Selection> &selection) const
{
    TimeSeriesSegment result;
    if (selection && selection->isLinked()) {
        const QList<QSharedPointer<Selection>> linked = selection->linkedSelections();
        for (const QSharedPointer<Selection> &part : linked)
            result.ranges.append(qMakePair(startIndex(part), endIndex(part)));
    } else {
        const quint64 first = startIndex(selection);
        result.ranges.append(qMakePair(first, endIndex(selection)));
    }
    result.statsMethod = groupMethod(selection, Session().data());
    result.selection = selection;
    return result;
}

// Counts positions, whether their values are finite or not: the range 2 to 5 adds 5 - 2 + 1 = 4.
// Ranges that overlap are counted once for each. Without a selection the whole channel counts; on
// an error the result is 0.
int TimeSeriesData::numberOfPoints(const QSharedPointer<Selection> &selection) const
{
    if (!selection)
        return length();
    try {
        const TimeSeriesSegment seg = segment(selection);
        const quint64 count = quint64(length());
        int points = 0;
        for (const auto &range : seg.ranges)
            if (!TimeSeriesSegment::isEmptyRange(range) && range.second < count)
                points += int(range.second - range.first + 1);
        return points;
    } catch (const std::exception &e) {
        debugFailure(Q_FUNC_INFO, e);
    }
    return 0;
}

namespace {

// Statistics of a number of positions before any value is read.
TimeSeriesStats emptyStats(int points)
{
    TimeSeriesStats result;
    // The number of positions asked for; summariseInto() stores the number of finite values
    // separately.
    result.noOfPoints = points;
    result.spareValue = kNaN;
    result.value = result.uncertainty = result.sum = kNaN;
    result.noOfOutliers = 0;
    return result;
}

// The figures of the n finite values at x by a stats method.
void summariseInto(TimeSeriesStats &result, const double *x, size_t n, int method)
{
    result.numFinitePoints = int(n);
    // With no values, or a method outside this span of enumerators, the NaN figures from
    // emptyStats() stay. A new method has to lie within the span to be calculated at all.
    if (n == 0 || method < TimeSeriesData::smMeanNoOutlierRejection ||
        method > TimeSeriesData::smGeoMean3SDOutlierRejection)
        return;
    try {
        const ChannelStatistics::Summary summary = ChannelStatistics::summarise(x, n, method);
        result.value = summary.value;
        result.uncertainty = summary.uncertainty;
        result.noOfOutliers = summary.outliers;
        result.sum = summary.sum;
    } catch (const std::exception &e) {
        qDebug() << e.what();
        result.value = result.uncertainty = result.sum = kNaN;
        result.noOfOutliers = 0;
    }
}

} // namespace

// Drops empty ranges and ranges that reach past the channel, then takes a direct path for a single
// range and an index list for the others. If no range is left, the figures stay NaN.
TimeSeriesStats TimeSeriesData::stats(const TimeSeriesSegment &segment) const
{
    const quint64 count = quint64(length());
    TimeSeriesSegment inside;
    for (const auto &range : segment.ranges)
        if (!TimeSeriesSegment::isEmptyRange(range) && range.second < count)
            inside.ranges.append(range);
    if (inside.ranges.size() == 1) {
        // One range needs no index list: its finite values are read in place, or gathered when some are
        // not finite, as the index form does.
        const quint64 first = inside.ranges.first().first;
        const quint64 last = inside.ranges.first().second;
        TimeSeriesStats result = emptyStats(int(last - first + 1));
        StatsMethod method = segment.statsMethod;
        if (method == Default)
            method = Session().data()->normalStatsMethod();
        std::lock_guard<std::mutex> locker(m_lock);
        const Column &column = dataColumnLocked();
        // length() was read under an earlier hold and counts the time column, so the data column
        // is checked again here.
        if (last >= column.n_elem)
            throw std::out_of_range("Mat::elem(): index out of bounds");
        const double *begin = column.memptr() + first;
        const double *end = column.memptr() + last + 1;
        const auto finite = [](double v) { return std::isfinite(v); };
        const double *x = begin;
        size_t n = size_t(end - begin);
        std::vector<double> gathered;
        // Usually spares the allocation: x stays on the column's own memory. If the range 10 to 13
        // holds one NaN, three values are gathered, giving 4 points of which 3 are finite. Either
        // way the lock must last until summariseInto() is done.
        if (!allFinite(begin, n)) {
            gathered.reserve(n);
            std::copy_if(begin, end, std::back_inserter(gathered), finite);
            x = gathered.data();
            n = gathered.size();
        }
        summariseInto(result, x, n, method);
        return result;
    }
    arma::Col<quint64> indices;
    try {
        indices = inside.asuvec();
    } catch (const std::exception &e) {
        // The index list stays empty after a failure, so the caller gets a result with no points
        // and NaN figures instead of an exception.
        debugFailure(Q_FUNC_INFO, e);
    }
    return stats(indices, segment.statsMethod);
}

TimeSeriesStats TimeSeriesData::stats(const arma::Col<quint64> &indices, StatsMethod method) const
{
    TimeSeriesStats result = emptyStats(int(indices.n_elem));
    if (method == Default)
        method = Session().data()->normalStatsMethod();

    std::lock_guard<std::mutex> locker(m_lock);
    const Column &column = dataColumnLocked();
    const double *values = column.memptr();
    const arma::uword count = column.n_elem;
    // A run of consecutive finite points is used in place; anything else is gathered first.
    bool inPlace = true;
    // Runs to the end even after inPlace turns false, because it also checks each index before the
    // unchecked reads below. Indices 4, 5, 6 can be used in place; 4, 6, 7 cannot, as the second
    // should be 4 + 1 = 5.
    for (arma::uword i = 0; i < indices.n_elem; ++i) {
        const quint64 index = indices[i];
        if (index >= count)
            throw std::out_of_range("Mat::elem(): index out of bounds");
        if (index != indices[0] + i || !std::isfinite(values[index]))
            inPlace = false;
    }
    std::vector<double> gathered;
    // With no indices there is no first one to read; x is null, n is 0, and summariseInto()
    // returns before using the pointer.
    const double *x = indices.is_empty() ? nullptr : values + indices[0];
    size_t n = indices.n_elem;
    if (!inPlace) {
        gathered.reserve(indices.n_elem);
        for (const quint64 index : indices)
            if (std::isfinite(values[index]))
                gathered.push_back(values[index]);
        x = gathered.data();
        n = gathered.size();
    }
    summariseInto(result, x, n, method);
    return result;
}

// Default keeps the method that segment() chose from the selection's group; another method
// replaces it. Errors from the index lookup are not caught here, so a null or out-of-bounds
// selection throws.
TimeSeriesStats TimeSeriesData::stats(const QSharedPointer<Selection> &selection, StatsMethod method) const
{
    TimeSeriesSegment seg = segment(selection);
    if (method != Default)
        seg.statsMethod = method;
    return stats(seg);
}

// Works on the selection's own range; linked selections, which stats() includes, play no part.
// Failures are logged and give NaN. The lock is taken twice: first to find the range and see
// whether its values are finite, then to calculate in place if they are.
double TimeSeriesData::mean(const QSharedPointer<Selection> &selection) const
{
    if (!selection)
        return kNaN;
    const QSharedPointer<SelectionGroup> group = selection->group();
    const bool baseline = group && group->type() == SelectionGroup::sgBaseline;
    // A baseline mean is not calculated for a channel with this text in its name; the result is
    // NaN.
    if (baseline && name().contains(QLatin1String("ppm")))
        return kNaN;
    // Uses the manager held since construction, whereas segment() asks the session each time.
    const StatsMethod method = groupMethod(selection, m_dataManager);

    quint64 first = 0, last = 0;
    Column x;
    bool inPlace = false;
    try {
        last = endIndex(selection);
        first = startIndex(selection);
        std::lock_guard<std::mutex> locker(m_lock);
        const Column &column = dataColumnLocked();
        if (last < first || last >= column.n_elem)
            throw std::out_of_range(kSubvecOutOfBounds);
        const double *begin = column.memptr() + first;
        const double *end = column.memptr() + last + 1;
        inPlace = allFinite(begin, size_t(end - begin));
        // Only a range with non-finite values is copied, with those left out. The calculation then
        // runs on the copy without the lock.
        if (!inPlace)
            x = ChannelStatistics::finite(column.subvec(first, last));
    } catch (const std::exception &e) {
        qDebug() << Q_FUNC_INFO << "Selection Name:" << selectionName(selection) << e.what();
        return kNaN;
    }
    bool noneKept = false;
    double centre = kNaN, spread = kNaN, result = kNaN;
    try {
        if (inPlace) {
            // All points are finite: work on the channel's own memory while holding the lock.
            std::lock_guard<std::mutex> locker(m_lock);
            const Column &column = dataColumnLocked();
            // The lock was free for a moment and the column may have become shorter, so the range
            // is checked again.
            if (last >= column.n_elem)
                throw std::out_of_range(kSubvecOutOfBounds);
            result = ChannelStatistics::selectionCentre(column.memptr() + first, size_t(last - first + 1), method,
                                                        noneKept, centre, spread);
        } else {
            result = ChannelStatistics::selectionCentre(x.memptr(), x.n_elem, method, noneKept, centre, spread);
        }
    } catch (const std::exception &e) {
        qDebug() << "Error exception: " << Q_FUNC_INFO << "Selection Name:" << selectionName(selection) << e.what();
        return kNaN;
    }
    // This affects the log alone; the result is returned as selectionCentre() gave it. name()
    // takes the lock, so the messages have to come after its release.
    if (noneKept) {
        if (method == smMean2SDOutlierRejection)
            qDebug() << "Not enough elements after outlier rejection!" << name() << selectionName(selection);
        else if (method == smMean3SDOutlierRejection)
            qDebug() << "Not enough elements after outlier rejection!" << name() << selectionName(selection) << centre
                     << spread;
        else
            qDebug() << "Not enough elements after outlier rejection!";
    }
    return result;
}

// A plain mean of the finite values, without outlier rejection. The index lookups stand outside
// the try block, so a null or out-of-bounds selection throws, while an empty range gives NaN.
double TimeSeriesData::raw_mean(const QSharedPointer<Selection> &selection) const
{
    const quint64 first = startIndex(selection);
    const quint64 last = endIndex(selection);
    try {
        return arma::mean(finitePointsOf(first, last));
    } catch (const std::logic_error &e) {
        qDebug() << e.what();
    }
    return kNaN;
}

double TimeSeriesData::median(const QSharedPointer<Selection> &selection) const
{
    try {
        const quint64 first = startIndex(selection);
        const quint64 last = endIndex(selection);
        return arma::median(pointsOf(first, last));
    } catch (const std::exception &e) {
        debugFailure(Q_FUNC_INFO, e);
    }
    return kNaN;
}

// Divides by n - 1, Armadillo's default: the values 1, 2, 3 give 1. Fewer than two samples give
// NaN here, where the overload for a group gives 0.
double TimeSeriesData::sd(const QSharedPointer<Selection> &selection) const
{
    quint64 first = 0, last = 0;
    try {
        first = startIndex(selection);
        last = endIndex(selection);
    } catch (const std::exception &e) {
        qDebug() << Q_FUNC_INFO << e.what();
        return kNaN;
    }
    if (first >= last)
        return kNaN;
    try {
        return arma::stddev(pointsOf(first, last));
    } catch (const std::exception &e) {
        debugFailure(Q_FUNC_INFO, e);
    }
    return kNaN;
}

double TimeSeriesData::twosd(const QSharedPointer<Selection> &selection) const
{
    return 2.0 * sd(selection);
}

// For a single range with a standard deviation of 2 over 16 points this is 2 / 4 = 0.5. A NaN from
// sd() carries through, here and in the doubled forms.
double TimeSeriesData::se(const QSharedPointer<Selection> &selection) const
{
    return sd(selection) / std::sqrt(double(numberOfPoints(selection)));
}

double TimeSeriesData::twose(const QSharedPointer<Selection> &selection) const
{
    return 2.0 * se(selection);
}

// Without a selection the result is NaN, unlike min() and max(), which then answer for the whole
// channel.
double TimeSeriesData::sum(const QSharedPointer<Selection> &selection) const
{
    if (!selection)
        return kNaN;
    try {
        const quint64 first = startIndex(selection);
        const quint64 last = endIndex(selection);
        return arma::accu(pointsOf(first, last));
    } catch (const std::exception &e) {
        debugFailure(Q_FUNC_INFO, e);
    }
    return kNaN;
}

// Without a selection the cached bound is returned, so no element is read. With one, the range is
// copied and searched, and an empty range or a failed lookup gives NaN.
double TimeSeriesData::min(const QSharedPointer<Selection> &selection) const
{
    if (!selection)
        return dataMin();
    try {
        const quint64 first = startIndex(selection);
        const quint64 last = endIndex(selection);
        return pointsOf(first, last).min();
    } catch (const std::exception &e) {
        debugFailure(Q_FUNC_INFO, e);
    }
    return kNaN;
}

double TimeSeriesData::max(const QSharedPointer<Selection> &selection) const
{
    if (!selection)
        return dataMax();
    try {
        const quint64 first = startIndex(selection);
        const quint64 last = endIndex(selection);
        return pointsOf(first, last).max();
    } catch (const std::exception &e) {
        debugFailure(Q_FUNC_INFO, e);
    }
    return kNaN;
}

// One mean per selection, in the group's order. A selection that fails keeps its place as NaN, so
// element i belongs to selection i. A null group gives an empty vector.
arma::vec TimeSeriesData::means(const QSharedPointer<SelectionGroup> &group) const
{
    if (!group)
        return arma::vec();
    const QList<QSharedPointer<Selection>> selections = group->selections();
    arma::vec result(arma::uword(selections.size()));
    for (int i = 0; i < selections.size(); ++i)
        result[arma::uword(i)] = mean(selections.at(i));
    return result;
}

// A mean of the selections' means, each with equal weight whatever its number of points. One NaN
// among them makes the result NaN.
double TimeSeriesData::groupMean_raw(const QSharedPointer<SelectionGroup> &group) const
{
    const arma::vec values = means(group);
    return values.is_empty() ? kNaN : arma::mean(values);
}

// The spread of the selections' means: 10 and 12 give about 1.41. One selection has no spread and
// gives 0; an empty group gives NaN, where sd() of the group gives 0.
double TimeSeriesData::groupUncertainty(const QSharedPointer<SelectionGroup> &group) const
{
    const arma::vec values = means(group);
    if (values.is_empty())
        return kNaN;
    return values.n_elem < 2 ? 0.0 : arma::stddev(values);
}

// Expects a group with at least one selection; the empty case is left to Armadillo. The same goes
// for min() and max() of a group.
double TimeSeriesData::median(const QSharedPointer<SelectionGroup> &group) const
{
    return arma::median(means(group));
}

double TimeSeriesData::sd(const QSharedPointer<SelectionGroup> &group) const
{
    const arma::vec values = means(group);
    return values.n_elem < 2 ? 0.0 : arma::stddev(values);
}

double TimeSeriesData::min(const QSharedPointer<SelectionGroup> &group) const
{
    return means(group).min();
}

double TimeSeriesData::max(const QSharedPointer<SelectionGroup> &group) const
{
    return means(group).max();
}

double TimeSeriesData::groupMSWD(const QSharedPointer<SelectionGroup> &group) const
{
    Q_UNUSED(group);
    qDebug() << Q_FUNC_INFO << "this function is not implemented!";
    return 0.0;
}

double TimeSeriesData::groupProbOfFit(const QSharedPointer<SelectionGroup> &group) const
{
    Q_UNUSED(group);
    qDebug() << Q_FUNC_INFO << "this function is not implemented!";
    return 0.0;
}
