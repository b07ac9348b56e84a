/*
 * Turns a channel's time series into a map matrix, keeps the last one, and derives colour limits,
 * a look and a plot from it. requestData() normally builds on a worker and answers through
 * dataReady; data() builds in the calling thread and returns the matrix. Both compare dataHash()
 * with the hash of the last build to decide whether the cached matrix still holds. createPlot()
 * takes range and gradient from look(), which uses limits() or recalculateLimits(). One
 * non-recursive mutex guards settings and caches, so code holding it must not call getters,
 * setters or dataHash(), and signals are emitted after its release.
 */
#include "mireloimage.h"

#include "async/guardedrun.h"
#include "async/handover.h"
#include "base/logger.h"
#include "channels/timeseriesdata.h"
#include "colormapcells.h"
#include "finitesample.h"
#include "gradientpresets.h"
#include "helpers/imagematrix.h"
#include "imagefilter.h"
#include "imagemanager.h"
#include "packedvalue.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QSettings>
#include <QThread>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

using namespace MireloImaging;

namespace {

// Copies a member out under the lock. The result is a value and not a reference, because a
// reference would be read after the lock is gone, while a setter may be writing.
template <typename T> T lockedRead(std::mutex &mutex, const T &member)
{
    std::lock_guard<std::mutex> lock(mutex);
    return member;
}

} // namespace

// Expands to a const getter that returns a copy made under m_mutex. It locks by itself, so calling
// one from a block that already holds the mutex would deadlock.
#define MI_GETTER(Type, getter, member)                                                                                \
    Type MireloImage::getter() const                                                                                   \
    {                                                                                                                  \
        return lockedRead(m_mutex, member);                                                                            \
    }
// Expands to a setter that assigns under m_mutex and does nothing else: no signal goes out and no
// cache is dropped. A new name or filter list shows later, as a different dataHash().
#define MI_SETTER(Type, setter, member)                                                                                \
    void MireloImage::setter(Type value)                                                                               \
    {                                                                                                                  \
        std::lock_guard<std::mutex> lock(m_mutex);                                                                     \
        member = value;                                                                                                \
    }

// The fixed range starts as NaN at both ends, which QCPRange::validRange refuses, so limits() does
// not answer from its cache while a Value end is still unset. The watcher is connected once here,
// and requestData() reuses it for each build on a worker.
MireloImage::MireloImage(ImageManager *manager, QSharedPointer<SelectionGroup> group,
                         QSharedPointer<TimeSeriesData> channel)
    : QObject(nullptr), m_gradient(QCPColorGradient::gpIon),
      m_range(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()),
      m_selectionGroup(std::move(group)), m_channel(std::move(channel)), m_manager(manager)
{
    registerMetaTypes();
    async::whenFinished(m_watcher, this, [this] { onWatcherFinished(); });
}

MireloImage::~MireloImage()
{
    // The worker's builder runs on this raw pointer, so the members must stay until it has
    // finished.
    waitForComputation();
}

MI_GETTER(QCPColorGradient, gradient, m_gradient)
MI_SETTER(const QCPColorGradient &, setGradient, m_gradient)
MI_GETTER(LimitType, lowerLimitType, m_lowerLimitType)
MI_SETTER(LimitType, setLowerLimitType, m_lowerLimitType)
MI_GETTER(LimitType, upperLimitType, m_upperLimitType)
MI_SETTER(LimitType, setUpperLimitType, m_upperLimitType)
MI_GETTER(QCPRange, range, m_range)
MI_SETTER(const QCPRange &, setRange, m_range)
MI_GETTER(ScaleType, scaleType, m_scaleType)
MI_SETTER(ScaleType, setScaleType, m_scaleType)
MI_GETTER(ScaleBarPosition, scalebarPosition, m_scalebarPosition)
MI_SETTER(ScaleBarPosition, setScalebarPosition, m_scalebarPosition)
MI_GETTER(ScaleBarStyle, scalebarStyle, m_scalebarStyle)
MI_SETTER(ScaleBarStyle, setScalebarStyle, m_scalebarStyle)
MI_GETTER(float, scalebarLength, m_scalebarLength)
MI_SETTER(float, setScalebarLength, m_scalebarLength)
MI_GETTER(QString, name, m_name)
MI_SETTER(const QString &, setName, m_name)
MI_GETTER(QPixmap, externalPixmap, m_externalPixmap)
MI_SETTER(const QPixmap &, setExternalPixmap, m_externalPixmap)
MI_GETTER(bool, externalUsesGrayscale, m_externalUsesGrayscale)
MI_SETTER(bool, setExternalUsesGrayscale, m_externalUsesGrayscale)
MI_SETTER(const QPointF &, setExternalTopLeft, m_externalTopLeft)
MI_SETTER(const QSizeF &, setExternalSize, m_externalSize)
MI_SETTER(const QString &, setExternalPath, m_externalPath)
MI_SETTER(const QRectF &, setExternalCropRect, m_externalCropRect)
MI_SETTER(const QTransform &, setExternalTransform, m_externalTransform)
MI_GETTER(QColor, infoColor, m_infoColor)
MI_SETTER(const QColor &, setInfoColor, m_infoColor)
MI_GETTER(QList<QSharedPointer<ImageFilter>>, filters, m_filters)
MI_SETTER(const QList<QSharedPointer<ImageFilter>> &, setFilters, m_filters)
MI_GETTER(QSharedPointer<SelectionGroup>, selectionGroup, m_selectionGroup)
MI_GETTER(QSharedPointer<TimeSeriesData>, channel, m_channel)
MI_GETTER(uint, lastDataHash, m_lastDataHash)

ImageManager *MireloImage::manager() const
{
    return lockedRead(m_mutex, m_manager);
}

// From here on data() returns the empty matrix, requestData() emits it, and createPlot() falls
// back to its default extent.
void MireloImage::detachManager()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_manager = nullptr;
}

// The name alone decides, so two images of one name over different channels are equal here, while
// operator< may still order them by channel type.
bool MireloImage::operator==(const MireloImage &other) const
{
    return name() == other.name();
}

// Orders by channel type first and by name within a type. An image without a channel counts as
// type 0.
bool MireloImage::operator<(const MireloImage &other) const
{
    const QSharedPointer<TimeSeriesData> a = channel(), b = other.channel();
    const int ta = a ? int(a->type()) : 0, tb = b ? int(b->type()) : 0;
    if (ta != tb)
        return ta < tb;
    return name() < other.name();
}

// Takes over the look and the filters; name, channel, selection group, external picture and info
// colour stay. The filters are shared pointers, so both images then use the same filter objects,
// and a setting changed in one of these acts on both images.
void MireloImage::copyConfig(MireloImage &other)
{
    if (&other == this) {
        qDebug() << "Tried to copy config of self to self...";
        return;
    }
    // Each getter has released the other image's mutex before the setter takes this one's. The two
    // are never held together, so two images copying from each other cannot deadlock.
    setGradient(other.gradient());
    setLowerLimitType(other.lowerLimitType());
    setUpperLimitType(other.upperLimitType());
    setRange(other.range());
    setScaleType(other.scaleType());
    setScalebarPosition(other.scalebarPosition());
    setScalebarStyle(other.scalebarStyle());
    setScalebarLength(other.scalebarLength());
    setFilters(other.filters());
}

// ---- matrix requests and cache

MireloImage::Matrix MireloImage::emptyMatrix()
{
    // A 0 by 0 matrix rather than a null pointer, so a receiver may dereference it without a test.
    return Matrix::create(0, 0);
}

// Picks the member function that builds the given image type. It is null for a type without a
// builder, so callers test it before calling through it.
MireloImage::Builder MireloImage::builderFor(ImageType type)
{
    switch (type) {
    case ImageType::FromSelections:
        return &MireloImage::generateSelectionsData;
    case ImageType::CellSpace:
        return &MireloImage::generateCellSpaceData;
    default:
        return nullptr;
    }
}

bool MireloImage::isComputing() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_future.isRunning();
}

void MireloImage::waitForComputation()
{
    // Waits on a copy of the future with the mutex released: the builder takes the same mutex
    // through the getters, so waiting while holding it would never end.
    QFuture<void> future;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        future = m_future;
    }
    future.waitForFinished();
}

uint MireloImage::filtersHash(uint)
{
    // A plain sum, so the order of the filters does not count here; dataHash() brings the order in
    // by hashing the list of pointers. The seed is not used.
    uint sum = 0;
    for (const QSharedPointer<ImageFilter> &filter : filters())
        sum += filter->hash();
    return sum;
}

// Adds up hashes of the group, channel, name, filters and manager settings; an equal sum is taken
// to mean that the cached matrix still holds. A missing group, channel or manager adds nothing.
// The sum may wrap around, which unsigned arithmetic defines.
uint MireloImage::dataHash(uint seed)
{
    QSharedPointer<SelectionGroup> group;
    QSharedPointer<TimeSeriesData> channel;
    QString name;
    QList<QSharedPointer<ImageFilter>> filterList;
    ImageManager *manager;
    {
        // The members are copied first and hashed after the release, because filtersHash() locks
        // again through filters() and would deadlock inside this block.
        std::lock_guard<std::mutex> lock(m_mutex);
        group = m_selectionGroup;
        channel = m_channel;
        name = m_name;
        filterList = m_filters;
        manager = m_manager;
    }
    uint h = 0;
    if (group)
        h += qHash(group->name(), seed) + group->hash(seed);
    if (channel)
        h += channel->hash(seed);
    h += qHash(name, seed);
    // The addresses are hashed in list order, so swapping two filters, or replacing one by an
    // equal copy, changes the result although filtersHash() stays the same. With filters set, the
    // hash therefore has a meaning only within one run of the program.
    QVector<const ImageFilter *> pointers;
    pointers.reserve(filterList.size());
    for (const QSharedPointer<ImageFilter> &filter : filterList)
        pointers << filter.data();
    h += qHashRange(pointers.cbegin(), pointers.cend(), seed);
    h += filtersHash(seed);
    if (manager) {
        h += uint(number(manager->imageType())) ^ seed;
        h += uint(number(manager->selectionAlignmentType())) ^ seed;
        h += uint(number(manager->selectionMapType())) ^ seed;
        // With seed 0 the exclusive-or leaves the value as it is: going from 2 to 3 pixels per
        // spot raises the sum by 1.
        h += uint(manager->pixelsPerSpot()) ^ seed;
        h += uint(manager->transpose()) ^ seed;
        // Spread over all bits, so a new stamp never cancels a small change of another term.
        h += qHash(manager->cellSpaceStamp() * 0x9E3779B97F4A7C15ull, seed);
    }
    return h;
}

void MireloImage::clearCache()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The recorded hash stays, but a cache hit also needs a matrix, so the next request builds
    // again. Whoever still holds the shared pointer keeps the old matrix alive.
    m_cachedData.reset();
}

// Answers with dataReady: at once when nothing can be built or the cache holds, otherwise after
// the build. A request made while a build is running is dropped, and the signal of that build
// serves it.
void MireloImage::requestData()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_future.isRunning()) {
        qDebug() << Q_FUNC_INFO << "was already calculating data for:" << m_name << " -- abort!";
        return;
    }
    // An external picture shown in its own colours needs no matrix, and without a group or a
    // manager none can be made.
    if ((!m_externalPixmap.isNull() && !m_externalUsesGrayscale) || !m_selectionGroup || !m_manager) {
        // Released before the signal: a directly connected slot runs inside emit and may call a
        // getter.
        lock.unlock();
        emit dataReady(emptyMatrix());
        return;
    }
    // dataHash() takes the mutex itself. The manager may be detached while the mutex is free, so
    // its pointer is read and tested anew below.
    lock.unlock();
    const uint hash = dataHash(0);
    lock.lock();
    ImageManager *manager = m_manager;
    if (!manager) {
        lock.unlock();
        emit dataReady(emptyMatrix());
        return;
    }
    // An equal hash is not enough, since it is also recorded when the matrix was not kept; a
    // matrix with elements must be there too.
    if (hash == m_lastDataHash && manager->cacheType() == CacheType::Memory && m_cachedData &&
        !m_cachedData->is_empty()) {
        const Matrix cached = m_cachedData;
        lock.unlock();
        emit dataReady(cached);
        return;
    }
    // The old matrix is let go before the new one is built, so the two need not be in memory
    // together unless a receiver still holds the old one.
    m_cachedData.reset();
    const Builder builder = builderFor(manager->imageType());
    if (!builder)
        return;
    // thread() is the thread this object lives on, which need not be the calling one. If it is the
    // application's thread, the build goes to a worker and the call returns; if not, the matrix is
    // built below before the call returns.
    if (QCoreApplication::instance() && QCoreApplication::instance()->thread() == thread()) {
        // The hash from before the build travels with the watcher. If a setting in it changes
        // during the build, the next request computes another hash and builds again instead of
        // taking the older matrix.
        m_watcher.setProperty("hash", hash);
        // The worker writes into this slot, and m_pending keeps it for onWatcherFinished(). The
        // lambda holds its own share, and the slot is read after the future has finished, so it
        // needs no lock.
        const QSharedPointer<Matrix> slot = QSharedPointer<Matrix>::create();
        m_pending = slot;
        m_future = async::runGuarded(
            [this, slot, builder] {
                *slot = (this->*builder)();
                // The last step on the worker; onWatcherFinished() calls the matching takeOver()
                // before it reads the slot.
                async::handOver(slot.data());
            },
            [](std::exception_ptr error) {
                // A builder that throws leaves the slot's matrix null, which onWatcherFinished()
                // takes as no result.
                Logger()->critical("Uncaught exception: {}", async::describe(error).toStdString());
            });
        m_watcher.setFuture(m_future);
        return;
    }
    qDebug() << "Already running in different thread!";
    // This path emits the matrix without storing it. A later request with the same hash still
    // builds again, because m_cachedData was reset above.
    m_lastDataHash = hash;
    // The builder reads the settings through getters that lock, so the mutex must be free here.
    lock.unlock();
    const Matrix result = (this->*builder)();
    emit dataReady(result);
}

// Takes the worker's matrix, keeps it if the manager caches in memory, records the hash it was
// asked with and passes it on. A null result leaves cache and hash as they are and sends no
// signal.
void MireloImage::onWatcherFinished()
{
    Matrix result;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        qDebug() << "Image future watcher finished for" << m_name;
        if (m_pending)
            async::takeOver(m_pending.data());
        result = m_pending ? *m_pending : Matrix();
        m_pending.reset();
        if (!result)
            return;
        if (m_manager && m_manager->cacheType() == CacheType::Memory)
            m_cachedData = result;
        m_lastDataHash = m_watcher.property("hash").toUInt();
    }
    emit dataReady(result);
}

// The synchronous twin of requestData(), with the same tests and the same hash. It builds in the
// calling thread, emits nothing and does not look at a build already running on a worker.
MireloImage::Matrix MireloImage::data()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if ((!m_externalPixmap.isNull() && !m_externalUsesGrayscale) || !m_selectionGroup || !m_manager)
        return emptyMatrix();
    lock.unlock();
    const uint hash = dataHash(0);
    lock.lock();
    ImageManager *manager = m_manager;
    if (!manager)
        return emptyMatrix();
    if (hash == m_lastDataHash && manager->cacheType() == CacheType::Memory && m_cachedData &&
        !m_cachedData->is_empty())
        return m_cachedData;
    m_cachedData.reset();
    const Builder builder = builderFor(manager->imageType());
    if (!builder)
        return emptyMatrix();
    // Free during the build, since the builder locks through the getters. Afterwards the matrix
    // and its hash are written under one lock, so no other thread sees one without the other.
    lock.unlock();
    const Matrix result = (this->*builder)();
    const bool memory = manager->cacheType() == CacheType::Memory;
    lock.lock();
    if (memory)
        m_cachedData = result;
    m_lastDataHash = hash;
    return result;
}

MireloImage::Matrix MireloImage::applyFilters(Matrix matrix)
{
    // Works on a copy of the filter list, in list order, so a setFilters() during the build takes
    // effect with the next one. The filters receive this image and run without the mutex, so they
    // may use its getters.
    for (const QSharedPointer<ImageFilter> &filter : filters())
        filter->apply(this, matrix);
    return matrix;
}

MireloImage::Matrix MireloImage::generateCellSpaceData()
{
    QElapsedTimer timer;
    timer.start();
    ImageManager *manager = this->manager();
    const QSharedPointer<TimeSeriesData> channel = this->channel();
    if (!manager || !channel)
        return emptyMatrix();
    // This pointer keeps the cell space alive while the reference below is in use, even if the
    // manager takes up another one meanwhile.
    const QSharedPointer<const CellSpace> shared = manager->sharedCellSpace();
    const CellSpace &space = *shared;
    const TimeSeriesData::ColumnPtr values = channel->data();
    const TimeSeriesData::ColumnPtr time = channel->time();
    Matrix matrix = MireloHelpers::generateCellSpaceImageMatrix(
        *time, *values, space.selectionIndices, space.pixelsPerMicron, space.physicalMin, space.physicalSize,
        space.xPositions, space.yPositions, space.spotWidths, space.spotHeights, space.slitAngles, space.spotShapes);
    matrix = applyFilters(matrix);
    qDebug() << Q_FUNC_INFO << "took" << timer.elapsed() << "ms to complete.";
    return matrix;
}

MireloImage::Matrix MireloImage::generateSelectionsData()
{
    ImageManager *manager = this->manager();
    const QSharedPointer<SelectionGroup> group = selectionGroup();
    const QSharedPointer<TimeSeriesData> channel = this->channel();
    if (!manager || !group || !channel)
        return emptyMatrix();
    const QString alignment = keyOf(manager->selectionAlignmentType());
    // One (start, end) pair of sample indices per selection, in the group's order. The channel
    // gives them as quint64, and they are narrowed to int for the matrix code.
    QList<QPair<int, int>> ranges;
    for (const QSharedPointer<Selection> &selection : group->selections()) {
        const quint64 end = channel->endIndex(selection);
        const quint64 start = channel->startIndex(selection);
        ranges << qMakePair(int(start), int(end));
    }
    const bool transposed = manager->transpose();
    const bool boustrophedon = manager->selectionMapType() == SelectionMapType::Boustrophedon;
    const TimeSeriesData::ColumnPtr values = channel->data();
    const TimeSeriesData::ColumnPtr time = channel->time();
    Matrix matrix =
        MireloHelpers::generateSelectionsImageMatrix(*time, *values, ranges, alignment, boustrophedon, transposed);
    return applyFilters(matrix);
}

// ---- display limits

namespace {

// The fractions of a percentile rule's two ends; false for the other rules.
bool percentileEnds(LimitType type, double &lo, double &hi)
{
    // The two fractions lie symmetrically, so lo + hi is 1 for each percentile rule. For the other
    // rules lo and hi are left untouched.
    switch (type) {
    case LimitType::Percentile90:
        lo = 0.1, hi = 0.9;
        return true;
    case LimitType::Percentile95:
        lo = 0.05, hi = 0.95;
        return true;
    case LimitType::Percentile99:
        lo = 0.01, hi = 0.99;
        return true;
    case LimitType::Percentile99p9:
        lo = 0.001, hi = 0.999;
        return true;
    default:
        return false;
    }
}

// The index of fraction q in the ascending sample of n: (n - 1) q, truncated, no interpolation.
arma::uword percentileRank(arma::uword n, double q)
{
    // For n = 1000 and q = 0.95 this is 999 * 0.95 = 949.05, so rank 949. As q is below 1, the
    // rank stays within the sample. n must not be 0, since the unsigned n - 1 would wrap around.
    return arma::uword(double(n - 1) * q);
}

// Appends the ranks of the ascending sample that the rule reads from a sample of n > 0 values.
void appendRanks(LimitType type, arma::uword n, std::vector<arma::uword> &ranks)
{
    // Must stay in step with ruleRange(): each rank read there through sample.value() has to be
    // listed here, so that selectRanks() is told of it beforehand. Rules that need just the
    // extremes, the mean or the deviation add nothing.
    double lo = 0, hi = 0;
    if (percentileEnds(type, lo, hi)) {
        ranks.push_back(percentileRank(n, lo));
        ranks.push_back(percentileRank(n, hi));
    } else if (type == LimitType::TwoSDOfMedian) {
        // The median of an odd sample is one value, that of an even one lies between two: n = 7
        // needs rank 3, n = 10 needs ranks 5 and 4.
        ranks.push_back(n / 2);
        if (n % 2 == 0)
            ranks.push_back(n / 2 - 1);
    }
}

} // namespace

// Gives both ends of one rule; the callers then take the lower end from one rule and the upper end
// from another. For the percentile and median rules, selectRanks() must have run with the ranks
// from appendRanks(). An empty sample gives 0..0.
QCPRange MireloImage::ruleRange(LimitType type, const FiniteSample &sample) const
{
    const arma::uword n = sample.size();
    if (n == 0)
        return QCPRange(0, 0);
    double lo = 0, hi = 0;
    if (percentileEnds(type, lo, hi))
        return QCPRange(sample.value(percentileRank(n, lo)), sample.value(percentileRank(n, hi)));
    switch (type) {
    case LimitType::Auto:
        return QCPRange(sample.min(), sample.max());
    case LimitType::Value:
        // Read without the mutex. limits() and recalculateLimits() do not come here for Value;
        // they use a copy of the range taken under the lock.
        return m_range;
    case LimitType::TwoSDOfMean: {
        // A mean of 10 with a deviation of 2 gives 6..14. The ends may lie outside the values of
        // the sample.
        const float mean = sample.mean(), dev = sample.sd();
        return QCPRange(mean - 2 * dev, mean + 2 * dev);
    }
    case LimitType::TwoSDOfMedian: {
        const float upper = sample.value(n / 2);
        // Adding half the difference avoids the sum of two large floats, which could overflow. For
        // the sample 1, 3, 5, 9 the upper middle is 5 and the lower one 3, so the median is 3 + 2
        // / 2 = 4.
        const float median = n % 2 ? upper : sample.value(n / 2 - 1) + (upper - sample.value(n / 2 - 1)) / 2.0f;
        // The same standard deviation as in the mean rule, here laid around the median.
        const float dev = sample.sd();
        return QCPRange(median - 2 * dev, median + 2 * dev);
    }
    default:
        return QCPRange(0, 0);
    }
}

// The display range of the cached matrix: the lower end of the lower rule and the upper end of the
// upper rule. It answers from m_limitsCache while the hashes match, and otherwise samples the
// matrix and stores both rules. Without a cached matrix it returns 0..0 and stores no result.
QCPRange MireloImage::limits()
{
    const uint h = dataHash(0);
    Matrix cached;
    LimitType lowerType, upperType;
    QCPRange fixed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The fixed range is not part of dataHash(), so a matching hash would not reveal that it
        // has changed; its entry is therefore refreshed on each call.
        m_limitsCache[LimitType::Value] = m_range;
        // An entry not there yet is created as 0..0, which validRange() refuses below. The
        // two-argument QCPRange swaps its ends if they come in the wrong order, so a lower end of
        // 100 with an upper end of 80 gives 80..100.
        const QCPRange candidate(m_limitsCache[m_lowerLimitType].lower, m_limitsCache[m_upperLimitType].upper);
        // value() returns 0 for a missing hash, and h may itself be 0, so contains() must confirm
        // that the entries exist.
        if (m_limitsHashes.value(m_lowerLimitType) == h && m_limitsHashes.value(m_upperLimitType) == h &&
            m_limitsHashes.contains(m_lowerLimitType) && m_limitsHashes.contains(m_upperLimitType) &&
            QCPRange::validRange(candidate))
            return candidate;
        if (!m_cachedData)
            return QCPRange(0, 0);
        // This share keeps the matrix alive while it is sampled without the lock, even if
        // clearCache() runs meanwhile.
        cached = m_cachedData;
        lowerType = m_lowerLimitType;
        upperType = m_upperLimitType;
        fixed = m_range;
    }
    // The sample of a large map takes a while: the image's other settings stay readable meanwhile.
    FiniteSample sample(*cached);
    if (sample.size() > 0) {
        // The ranks of both rules go into one selection, so the sample is worked through once for
        // the two ends.
        std::vector<arma::uword> ranks;
        appendRanks(lowerType, sample.size(), ranks);
        appendRanks(upperType, sample.size(), ranks);
        sample.selectRanks(std::move(ranks));
    }
    const QCPRange lower = lowerType == LimitType::Value ? fixed : ruleRange(lowerType, sample);
    const QCPRange upper = upperType == LimitType::Value ? fixed : ruleRange(upperType, sample);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Stored under the rules and the hash read at the start. If a setting changed during the
    // sampling, the next call finds another rule or hash and does not take these entries for
    // current.
    m_limitsCache[lowerType] = lower;
    m_limitsCache[upperType] = upper;
    m_limitsHashes[lowerType] = h;
    m_limitsHashes[upperType] = h;
    return QCPRange(lower.lower, upper.upper);
}

// Fills the limits of all rules for the given matrix, which need not be the cached one. A later
// change of rule then finds its entry ready. A null matrix changes nothing.
void MireloImage::recalculateLimits(Matrix data)
{
    QElapsedTimer timer;
    timer.start();
    if (!data)
        return;
    QString name;
    QCPRange fixed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        name = m_name;
        fixed = m_range;
    }
    FiniteSample sample(*data);
    // The loops below step through the enum by number, so the values from Auto to Percentile99p9
    // must be contiguous, and a rule outside that span would not be covered.
    const int first = number(LimitType::Auto), last = number(LimitType::Percentile99p9);
    if (sample.size() >= 2) {
        std::vector<arma::uword> ranks;
        // Collects the ranks of all rules before the one selectRanks() call, instead of selecting
        // anew for each rule.
        for (int t = first; t <= last; ++t)
            appendRanks(static_cast<LimitType>(t), sample.size(), ranks);
        sample.selectRanks(std::move(ranks));
    }
    QHash<LimitType, QCPRange> ranges;
    for (int t = first; t <= last; ++t) {
        const LimitType type = static_cast<LimitType>(t);
        // With fewer than two finite values each rule except Value gives 0..0. limits() differs
        // here: it applies its rules to a single value too.
        ranges[type] = type == LimitType::Value ? fixed : sample.size() >= 2 ? ruleRange(type, sample) : QCPRange(0, 0);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = ranges.cbegin(); it != ranges.cend(); ++it)
            m_limitsCache[it.key()] = it.value();
    }
    // Called between the two locked blocks, because dataHash() takes the mutex itself.
    const uint h = dataHash(0);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int t = number(LimitType::Auto); t <= number(LimitType::Percentile99p9); ++t)
            m_limitsHashes[static_cast<LimitType>(t)] = h;
    }
    qDebug() << Q_FUNC_INFO << "took" << timer.elapsed() << "for image" << name;
}

// ---- plot and display hash

namespace {

// An ECDF-equalised copy of gradient over range for the values of data.
QCPColorGradient equalised(QCPColorGradient gradient, const QCPRange &range, const arma::fmat &data)
{
    // The range is divided by 500 evenly spaced centres, the first on its lower end and the last
    // on its upper end, hence 499 steps between them.
    const int centres = 500;
    const double step = (range.upper - range.lower) / (centres - 1);
    std::vector<double> counts(centres, 0.0);
    double total = 0;
    for (arma::uword i = 0; i < data.n_elem; ++i) {
        const double v = data[i];
        if (std::isnan(v))
            continue;
        long k;
        // An infinite value cannot be converted to a bin number, so it goes straight to an end
        // bin. A step that is zero, negative or NaN fails the test as well, and then all values
        // land in bin 0.
        if (v == -std::numeric_limits<double>::infinity() || !(step > 0))
            k = 0;
        else if (v == std::numeric_limits<double>::infinity())
            k = centres - 1;
        else
            k = long(std::ceil((v - range.lower) / step - 0.5));
        // Each value counts for its nearest centre, a tie for the lower one. With range 0..499 the
        // step is 1: 2.5 gives ceil(2.0) = 2 and 2.6 gives ceil(2.1) = 3. Values outside the range
        // are clamped into the end bins, so they still weigh in the distribution.
        counts[std::size_t(qBound(0L, k, long(centres - 1)))] += 1;
        total += 1;
    }
    QCPColorGradient result;
    result.clearColorStops();
    result.setLevelCount(centres);
    double cumulative = 0;
    QRgb colour;
    for (int k = 0; k < centres; ++k) {
        cumulative += counts[std::size_t(k)];
        // The share of values up to this centre picks the colour. If half of them lie in bins 0 to
        // 250, the stop at 250/499 gets the middle colour of the given gradient. Without values,
        // each stop gets its first colour.
        const double cdf = total > 0 ? cumulative / total : 0.0;
        gradient.colorize(&cdf, QCPRange(0, 1), &colour, 1);
        result.setColorStopAt(k / double(centres - 1), QColor::fromRgba(colour));
    }
    return result;
}

} // namespace

// Collects what a plot needs besides the cells: range, scale type and gradient. For ECDF the
// gradient is reshaped from the matrix itself, so that look fits this matrix and range and should
// not be used with another.
MireloImage::Look MireloImage::look(Matrix data)
{
    if (!data)
        data = emptyMatrix();
    // The limits of the matrix drawn: the cache's entries are those of another matrix unless data is it.
    Look result;
    Matrix cached;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        cached = m_cachedData;
    }
    // This compares the pointers, not the elements: an equal matrix held elsewhere counts as
    // another one and has its limits worked out anew.
    if (data != cached) {
        recalculateLimits(data);
        std::lock_guard<std::mutex> lock(m_mutex);
        // The range may have been set since recalculateLimits() took its copy, so the Value entry
        // is brought up to date before the two ends are read.
        m_limitsCache[LimitType::Value] = m_range;
        result.range =
            QCPRange(m_limitsCache.value(m_lowerLimitType).lower, m_limitsCache.value(m_upperLimitType).upper);
    } else {
        result.range = limits();
    }
    result.scale = scaleType();
    result.gradient = gradient();
    if (result.scale == ScaleType::ECDF)
        result.gradient = equalised(result.gradient, result.range, *data);
    return result;
}

// Works out the look and hands over to the overload below. Calling that one directly with a stored
// look skips the sampling for the limits.
QCustomPlot *MireloImage::createPlot(Matrix data, bool colorScale, bool scaleBar)
{
    if (!data)
        data = emptyMatrix();
    return createPlot(data, look(data), colorScale, scaleBar);
}

// Builds a plot that is never shown, with the map, an optional colour scale and an optional scale
// bar. The plot has no parent, so the caller owns it; the map, items and layout elements made here
// belong to the plot and go with it.
QCustomPlot *MireloImage::createPlot(Matrix data, const Look &look, bool colorScale, bool scaleBar)
{
    if (!data)
        data = emptyMatrix();
    ImageManager *manager = this->manager();
    const QCPRange range = look.range;

    // Without a manager the map gets a square extent of 500 by 500 at the origin.
    const QSizeF physicalSize = manager ? manager->physicalSize() : QSizeF(500, 500);
    const QPointF physicalMin = manager ? manager->physicalMin() : QPointF(0, 0);
    const float aspectRatio = manager ? manager->aspectRatio() : 1.0f;
    const ScaleType scale = look.scale;
    const QString name = this->name();

    auto *plot = new QCustomPlot;
    plot->setPlottingHint(QCP::phCacheLabels, false);
    plot->setContentsMargins(0, 0, 0, 0);
    // With automatic and fixed margins off, the map's axis rect fills its layout cell, so ratios
    // within it are ratios of the picture.
    plot->axisRect()->setAutoMargins(QCP::msNone);
    plot->axisRect()->setMargins(QMargins(0, 0, 0, 0));
    plot->plotLayout()->setAutoMargins(QCP::msNone);
    plot->plotLayout()->setMargins(QMargins(0, 0, 0, 0));
    plot->xAxis->grid()->setVisible(false);
    plot->yAxis->grid()->setVisible(false);
    // This also switches on the top and right axes, so the hiding at the end has to come after it.
    plot->axisRect()->setupFullAxesBox(false);

    auto *map = new QCPColorMap(plot->xAxis, plot->yAxis);
    // Without the tight boundary the outermost cells are drawn whole, half a cell beyond the key
    // and value ranges; the ranges set below count on that.
    map->setTightBoundary(false);
    map->setInterpolate(false);
    ColorMapCells::lend(*map, int(data->n_rows), int(data->n_cols));
    // Fetched after lend(), so that this is the data object the map holds from then on.
    QCPColorMapData *cells = map->data();
    ColorMapCells::fill(*cells, *data);
    // The cells fill the physical extent, each as wide as the extent over their count; the ranges
    // name the centres of the first and last cells.
    const double cellX = data->n_rows > 0 ? physicalSize.width() / double(data->n_rows) : 0.0;
    const double cellY = data->n_cols > 0 ? physicalSize.height() / double(data->n_cols) : 0.0;
    // With a width of 100 from 0 and 50 rows a cell is 2 wide, and the key range runs from 1 to
    // 99. Without rows the cell width is 0 and the range is the whole extent.
    cells->setKeyRange(QCPRange(physicalMin.x() + 0.5 * cellX, physicalMin.x() + physicalSize.width() - 0.5 * cellX));
    cells->setValueRange(
        QCPRange(physicalMin.y() + 0.5 * cellY, physicalMin.y() + physicalSize.height() - 0.5 * cellY));
    map->rescaleAxes();
    // With a colour scale the map takes the scale's range, unless the plot library refuses it as not
    // valid; only then do the map's own bounds show.
    if (!colorScale || !QCPRange::validRange(range) || !QCPRange::validRange(range.sanitizedForLinScale()))
        map->rescaleDataRange(true);

    const int L = QSettings().value(QStringLiteral("Imaging/ImageLongLength"), 1500).toInt();
    // The longer side gets L pixels. With L = 1500, an extent of 200 by 100 at ratio 2 gives 1500
    // by 750, and one of 100 by 200 at ratio 0.5 gives 750 by 1500.
    const int W = physicalSize.width() < physicalSize.height() ? int(float(L) * aspectRatio) : L;
    const int H = int(float(W) / aspectRatio);
    const int barWidth = W / 10;

    if (colorScale) {
        auto *scaleItem = new QCPColorScale(plot);
        // Set before the map is tied to the scale, because setColorScale() makes the map take over
        // the scale's data range.
        scaleItem->setDataRange(range);
        scaleItem->setType(QCPAxis::atRight);
        scaleItem->axis()->setLabel(name);
        scaleItem->setVisible(true);
        scaleItem->setAutoMargins(QCP::msNone);
        scaleItem->setMargins(QMargins(0, 0, 0, 0));
        if (QCPAxisRect *inner = scaleItem->findChild<QCPAxisRect *>()) {
            inner->setAutoMargins(QCP::msNone);
            inner->setMargins(QMargins(5, 5, 100, 5));
        }
        map->setColorScale(scaleItem);
        plot->plotLayout()->addElement(0, 1, scaleItem);
        scaleItem->axis()->setTickLabelColor(Qt::black);
        scaleItem->axis()->setLabelColor(Qt::black);
        auto *group = new QCPMarginGroup(plot);
        plot->axisRect()->setMarginGroup(QCP::msTop | QCP::msBottom, group);
        scaleItem->setMarginGroup(QCP::msTop | QCP::msBottom, group);
        scaleItem->setBarWidth(barWidth);
        if (scale == ScaleType::Logarithmic) {
            // The scale and its ticks turn logarithmic together, so the labels fall on powers
            // rather than on even steps.
            scaleItem->setDataScaleType(QCPAxis::stLogarithmic);
            scaleItem->axis()->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
        }
    }
    // Must follow setColorScale(), which gives the map the scale's own gradient. Set afterwards,
    // the gradient also passes on from the map to the scale.
    map->setGradient(look.gradient);
    if (scale == ScaleType::Logarithmic)
        map->setDataScaleType(QCPAxis::stLogarithmic);

    plot->setBackground(QBrush(Qt::transparent));
    plot->plotLayout()->setColumnSpacing(0);
    // The width covers the map, the bar and 105 more pixels: W = 1500 gives 1500 + 105 + 150 =
    // 1755. The size is the same with and without a colour scale.
    plot->resize(W + 105 + barWidth, H);
    // A new layer makes the plot size its screen buffers to the viewport; this plot is never shown,
    // and every picture of it draws afresh, so it is given none.
    const QRect viewport = plot->viewport();
    plot->setViewport(QRect());
    // Goes on top of the last layer and must exist before the scale bar's items are assigned to it
    // by name.
    plot->addLayer(QStringLiteral("info"), plot->layer(plot->layerCount() - 1), QCustomPlot::limAbove);
    plot->setViewport(viewport);
    // The axes span the extent exactly: a scale bar's fraction of the axis rect is its length over the width.
    plot->xAxis->setRange(physicalMin.x(), physicalMin.x() + physicalSize.width());
    plot->yAxis->setRange(physicalMin.y(), physicalMin.y() + physicalSize.height());

    const ScaleBarPosition position = scalebarPosition();
    if (scaleBar && position != ScaleBarPosition::None) {
        const QColor info = infoColor();
        // A bar of 100 on a map 500 wide covers 0.2 of the axis rect.
        const float f = scalebarLength() / float(physicalSize.width());
        // The two margins are fractions of different sides, scaled to give the same number of
        // pixels. For 1500 by 750 at ratio 2, mx is 0.025 and my 0.05, which is 37.5 pixels each
        // way.
        const float mx = aspectRatio >= 1 ? 0.05f / aspectRatio : 0.05f;
        const float my = aspectRatio < 1 ? 0.05f * aspectRatio : 0.05f;
        auto *line = new QCPItemLine(plot);
        line->setLayer(QStringLiteral("info"));
        line->start->setType(QCPItemPosition::ptAxisRectRatio);
        line->end->setType(QCPItemPosition::ptAxisRectRatio);
        line->setPen(QPen(info, std::max(4, W / 300)));
        const bool top = position == ScaleBarPosition::TopLeft || position == ScaleBarPosition::TopRight;
        const bool left = position == ScaleBarPosition::TopLeft || position == ScaleBarPosition::BottomLeft;
        const bool corner =
            top || position == ScaleBarPosition::BottomLeft || position == ScaleBarPosition::BottomRight;
        // Ratios count from the top left corner, so y grows downwards. At the bottom right with
        // ratio 1 and f = 0.2, the bar runs from x = 0.75 to 0.95 at y = 0.95.
        const double y = top ? my : 1 - my;
        const double x0 = left ? mx : 1 - mx - f, x1 = left ? mx + f : 1 - mx;
        line->start->setCoords(corner ? x0 : 0, corner ? y : 0);
        line->end->setCoords(corner ? x1 : 0, corner ? y : 0);
        switch (scalebarStyle()) {
        case ScaleBarStyle::Bar: {
            QPen pen(Qt::white, 8, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
            // This replaces the pen set above, so the bar is white in this style whatever the info
            // colour is; the label keeps the info colour.
            line->setPen(pen);
            break;
        }
        case ScaleBarStyle::HalfBar:
            line->setHead(QCPLineEnding(QCPLineEnding::esHalfBar, 25, 25, true));
            line->setTail(QCPLineEnding(QCPLineEnding::esHalfBar, 25, 25, true));
            break;
        case ScaleBarStyle::Arrow:
            line->setHead(QCPLineEnding(QCPLineEnding::esFlatArrow, 20, 20, false));
            line->setTail(QCPLineEnding(QCPLineEnding::esFlatArrow, 20, 20, false));
            break;
        case ScaleBarStyle::Plain:
            line->setHead(QCPLineEnding(QCPLineEnding::esBar, 25, 25, false));
            line->setTail(QCPLineEnding(QCPLineEnding::esBar, 25, 25, false));
            break;
        }
        auto *label = new QCPItemText(plot);
        label->setLayer(QStringLiteral("info"));
        label->position->setType(QCPItemPosition::ptAxisRectRatio);
        label->setPositionAlignment(Qt::AlignCenter);
        label->setColor(info);
        label->setText(QStringLiteral("%1 µm").arg(QString::number(double(scalebarLength()), 'g', 6)));
        auto *backdrop = new QCPItemRect(plot);
        // The overlay layer lies below the info layer added above, so the backdrop is drawn behind
        // the line and its label.
        backdrop->setLayer(QStringLiteral("overlay"));
        backdrop->topLeft->setType(QCPItemPosition::ptAxisRectRatio);
        backdrop->bottomRight->setType(QCPItemPosition::ptAxisRectRatio);
        if (corner) {
            // The label sits on the inner side of the line: below it at the top, above it at the
            // bottom. With my = 0.05 at the top, the line is at 0.05, the label at 0.075, and the
            // backdrop reaches from about 0.017 to 0.092.
            const double labelY = top ? y + 0.5 * my : y - 0.5 * my;
            label->position->setCoords((x0 + x1) / 2, labelY);
            if (top) {
                backdrop->topLeft->setCoords(x0 - 0.25 * mx, y - my / 1.5);
                backdrop->bottomRight->setCoords(x1 + 0.25 * mx, labelY + my / 3);
            } else {
                backdrop->topLeft->setCoords(x0 - 0.25 * mx, labelY - my / 3);
                backdrop->bottomRight->setCoords(x1 + 0.25 * mx, y + my / 1.5);
            }
        }
        // The weighted brightness of the info colour, from 0 to 255. A very dark or very bright
        // colour gets a half-transparent backdrop of the opposite grey: black text has Y = 0 and
        // gets white with alpha 150. Tones from 50 to 200 get no fill.
        const int Y = int(0.3 * info.red() + 0.59 * info.green() + 0.11 * info.blue());
        if (Y < 50 || Y > 200)
            backdrop->setBrush(QColor(255 - Y, 255 - Y, 255 - Y, 150));
    }

    // Ticks and labels go from the four axes of the map. The colour scale has an axis of its own,
    // which keeps them.
    for (QCPAxis *axis : {plot->xAxis, plot->yAxis, plot->xAxis2, plot->yAxis2}) {
        axis->setTickLabels(false);
        axis->setTicks(false);
    }
    for (QCPAxis *axis : plot->axisRect()->axes())
        axis->setVisible(false);
    // No replot: the widget is never shown, and every picture or file made of it draws afresh.
    return plot;
}

// Extends dataHash() by the settings that affect the picture, such as gradient, info colour, limit
// rules and fixed range. Each getter locks for itself, so the values are read one after another
// and not as one snapshot.
uint MireloImage::displayHash(uint seed)
{
    const QCPColorGradient gradient = this->gradient();
    uint h = 0;
    const QMap<double, QColor> stops = gradient.colorStops();
    for (auto it = stops.cbegin(); it != stops.cend(); ++it)
        h += qHash(it.value().name(QColor::HexArgb), 0) + qHash(it.key(), seed);
    h += uint(gradient.colorInterpolation()) ^ seed;
    h += qHash(infoColor().name(), seed);
    h += uint(externalUsesGrayscale()) ^ seed;
    h += uint(number(scaleType())) ^ seed;
    h += uint(number(lowerLimitType())) ^ seed;
    h += uint(number(upperLimitType())) ^ seed;
    const QCPRange fixed = range();
    h += qHash(fixed.lower, seed) + qHash(fixed.upper, seed);
    if (ImageManager *manager = this->manager()) {
        // The thumbnail fraction counts in steps of 0.2, so small changes keep the hash: 0.38 and
        // 0.45 both round to 2.
        h += qHash(double(std::round(double(manager->thumbnailFraction()) / 0.2)), seed);
        const QSizeF size = manager->physicalSize();
        h += qHash(size.height(), seed) + qHash(size.width(), seed);
        h += qHash(manager->aspectRatio(), seed);
    }
    h += dataHash(seed);
    return h;
}

// ---- settings persistence

void MireloImage::write(QJsonObject &json)
{
    // Held for the whole method so that the settings saved belong together. That is why the
    // members are read directly, and why a filter's name(), type() and toJson() must not call back
    // into this image's getters.
    std::lock_guard<std::mutex> lock(m_mutex);
    QVariantMap map;
    // The same packed stops go under two keys. read() prefers gradientStops together with
    // gradientInterp, and uses gradient when one of the two is missing.
    const QString stops = PackedValue::pack(m_gradient.colorStops());
    map.insert(QStringLiteral("gradient"), stops);
    map.insert(QStringLiteral("gradientStops"), stops);
    const QMetaObject &meta = QCPColorGradient::staticMetaObject;
    const QMetaEnum interpolation = meta.enumerator(meta.indexOfEnumerator("ColorInterpolation"));
    map.insert(QStringLiteral("gradientInterp"),
               QString::fromLatin1(interpolation.valueToKey(int(m_gradient.colorInterpolation()))));
    map.insert(QStringLiteral("lowerLimitType"), QVariant::fromValue(m_lowerLimitType));
    map.insert(QStringLiteral("upperLimitType"), QVariant::fromValue(m_upperLimitType));
    {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // Two doubles of 8 bytes each, lower end first. read() asks for these 16 bytes before it
        // takes the range.
        out << m_range.lower << m_range.upper;
        map.insert(QStringLiteral("range"), QString::fromLatin1(bytes.toBase64()));
    }
    map.insert(QStringLiteral("scaleType"), QVariant::fromValue(m_scaleType));
    map.insert(QStringLiteral("scalebarPosition"), QVariant::fromValue(m_scalebarPosition));
    map.insert(QStringLiteral("scalebarStyle"), QVariant::fromValue(m_scalebarStyle));
    map.insert(QStringLiteral("scalebarLength"), double(m_scalebarLength));
    map.insert(QStringLiteral("name"), m_name);
    map.insert(QStringLiteral("externalPixmap"), PackedValue::pack(m_externalPixmap));
    map.insert(QStringLiteral("externalTopLeft"), PackedValue::pack(m_externalTopLeft));
    map.insert(QStringLiteral("externalSize"), PackedValue::pack(m_externalSize));
    map.insert(QStringLiteral("externalPath"), m_externalPath);
    map.insert(QStringLiteral("externalUsesGrayscale"), m_externalUsesGrayscale);
    map.insert(QStringLiteral("externalCropRect"), PackedValue::pack(m_externalCropRect));
    map.insert(QStringLiteral("externalTransform"), PackedValue::pack(m_externalTransform));
    map.insert(QStringLiteral("lastDataHash"), m_lastDataHash);
    map.insert(QStringLiteral("lastImageHash"), m_lastImageHash);
    map.insert(QStringLiteral("lastDisplayHash"), m_lastDisplayHash);
    // An opaque colour is written as #rrggbb, another one as #aarrggbb, so the alpha is not lost;
    // QColor reads both forms.
    map.insert(QStringLiteral("infoColor"),
               m_infoColor.name(m_infoColor.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb));
    QVariantList filterList;
    for (const QSharedPointer<ImageFilter> &filter : m_filters) {
        QJsonObject settings;
        filter->toJson(settings);
        QVariantMap entry;
        entry.insert(QStringLiteral("name"), filter->name());
        entry.insert(QStringLiteral("type"), keyOf(filter->type()));
        entry.insert(QStringLiteral("settings"), settings.toVariantMap());
        filterList << entry;
    }
    map.insert(QStringLiteral("filters"), filterList);
    json = QJsonObject::fromVariantMap(map);
}

namespace {

// The bytes of a Base64 string value; false when the key is missing or holds no such text.
bool packedBytes(const QJsonObject &json, const QString &key, QByteArray &bytes)
{
    const QJsonValue value = json.value(key);
    if (!value.isString())
        return false;
    auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1());
    if (!decoded)
        return false;
    bytes = *decoded;
    return true;
}

// A value read back from its packed text; false when it is missing or too short.
template <typename T> bool unpacked(const QJsonObject &json, const QString &key, T &value)
{
    QByteArray bytes;
    if (!packedBytes(json, key, bytes))
        return false;
    QDataStream in(bytes);
    T read;
    in >> read;
    // A stream that ends too early sets its status, and the half-read object is dropped. The
    // caller's value changes only after a complete read.
    if (in.status() != QDataStream::Ok)
        return false;
    value = read;
    return true;
}

// Takes an enum from its key text. A missing or unknown key gives a negative number and leaves the
// member as it is. It writes the member directly, so the caller must hold m_mutex.
template <typename E> void readKey(const QJsonObject &json, const QString &key, E &member)
{
    const E value = fromKey<E>(json.value(key).toString());
    if (number(value) >= 0)
        member = value;
}

} // namespace

// Applies the entries it finds and can read; for the others the present setting stays. Each
// setting is locked by itself, so another thread may see a mixture while this runs. The hashes
// saved by write() are not taken over.
void MireloImage::read(const QJsonObject &json)
{
    // Runs a piece of code under the mutex. The code passed in must write members directly, since
    // a setter inside it would lock a second time.
    auto set = [this](auto apply) {
        std::lock_guard<std::mutex> lock(m_mutex);
        apply();
    };
    if (json.value(QLatin1String("name")).isString())
        setName(json.value(QLatin1String("name")).toString());

    const QMetaObject &meta = QCPColorGradient::staticMetaObject;
    const QMetaEnum interpolation = meta.enumerator(meta.indexOfEnumerator("ColorInterpolation"));
    QMap<double, QColor> stops;
    // An unknown or missing name gives -1, which the test below refuses.
    const int interp = interpolation.keyToValue(json.value(QLatin1String("gradientInterp")).toString().toLatin1());
    if (json.contains(QLatin1String("gradientStops")) && json.contains(QLatin1String("gradientInterp"))) {
        // When both keys are present but cannot be used, the present gradient stays; the plain
        // gradient entry is not tried then.
        if (interp >= 0 && unpacked(json, QStringLiteral("gradientStops"), stops) && !stops.isEmpty()) {
            QCPColorGradient gradient;
            gradient.setColorInterpolation(QCPColorGradient::ColorInterpolation(interp));
            gradient.setColorStops(stops);
            setGradient(gradient);
        }
    } else if (json.contains(QLatin1String("gradient"))) {
        // This entry may hold packed stops or the key of a preset. Stops are tried first, and text
        // that does not unpack to at least one stop is looked up as a preset.
        if (unpacked(json, QStringLiteral("gradient"), stops) && !stops.isEmpty()) {
            QCPColorGradient gradient;
            gradient.setColorStops(stops);
            setGradient(gradient);
        } else {
            const int preset = GradientPresets::presetFromKey(json.value(QLatin1String("gradient")).toString());
            if (preset >= 0)
                setGradient(GradientPresets::gradientPreset(preset));
        }
    }
    set([&] {
        readKey(json, QStringLiteral("lowerLimitType"), m_lowerLimitType);
        readKey(json, QStringLiteral("upperLimitType"), m_upperLimitType);
    });
    QByteArray rangeBytes;
    if (packedBytes(json, QStringLiteral("range"), rangeBytes) && rangeBytes.size() >= 16) {
        QDataStream in(rangeBytes);
        double lower = 0, upper = 0;
        in >> lower >> upper;
        set([&] {
            // The ends are assigned one by one, because the two-argument QCPRange would swap a
            // pair such as 10 and 5; this way the range comes back as it was saved.
            m_range.lower = lower;
            m_range.upper = upper;
        });
    }
    set([&] {
        readKey(json, QStringLiteral("scaleType"), m_scaleType);
        readKey(json, QStringLiteral("scalebarPosition"), m_scalebarPosition);
        readKey(json, QStringLiteral("scalebarStyle"), m_scalebarStyle);
    });
    if (json.value(QLatin1String("scalebarLength")).isDouble())
        setScalebarLength(float(json.value(QLatin1String("scalebarLength")).toDouble()));
    QPixmap pixmap;
    if (unpacked(json, QStringLiteral("externalPixmap"), pixmap))
        setExternalPixmap(pixmap);
    QPointF topLeft;
    if (unpacked(json, QStringLiteral("externalTopLeft"), topLeft))
        setExternalTopLeft(topLeft);
    QSizeF size;
    if (unpacked(json, QStringLiteral("externalSize"), size))
        setExternalSize(size);
    if (json.value(QLatin1String("externalPath")).isString())
        setExternalPath(json.value(QLatin1String("externalPath")).toString());
    QRectF crop;
    if (unpacked(json, QStringLiteral("externalCropRect"), crop))
        setExternalCropRect(crop);
    QTransform transform;
    if (unpacked(json, QStringLiteral("externalTransform"), transform))
        setExternalTransform(transform);
    if (json.value(QLatin1String("externalUsesGrayscale")).isBool())
        setExternalUsesGrayscale(json.value(QLatin1String("externalUsesGrayscale")).toBool());
    // Missing or unreadable text gives an invalid colour, and the present one is kept.
    const QColor color(json.value(QLatin1String("infoColor")).toString());
    if (color.isValid())
        setInfoColor(color);
}
