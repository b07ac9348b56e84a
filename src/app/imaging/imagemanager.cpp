/*
 * Keeps the images of the current selection group, the cell space they share, and display settings
 * remembered by group name and channel name. Setters change state under m_mutex, release it and
 * then emit; the manager's own slots store or forget settings and rebuild the cell space in
 * response. m_mutex is not recursive and the getters take it, so signals go out unlocked. An
 * image's own lock comes before the manager's, which is why sortByMass and moveImage question the
 * images before locking. A template image holds the settings that new images start from.
 */
#include "imagemanager.h"

#include "cellspacebuilder.h"
#include "channels/timeseriesdata.h"
#include "createimagefilter.h"
#include "gradientpresets.h"
#include "imagefilter.h"
#include "imagenotfound.h"
#include "log/log.h"
#include "packedvalue.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QDebug>
#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <map>

using namespace MireloImaging;

// Defines a getter that returns a copy made under the lock. Pointers in the copy still refer to
// the shared objects.
#define IM_GETTER(Type, getter, member)                                                                                \
    Type ImageManager::getter() const                                                                                  \
    {                                                                                                                  \
        std::lock_guard<std::mutex> lock(m_mutex);                                                                     \
        return member;                                                                                                 \
    }

// The template image has neither group nor channel; it serves as a holder of settings.
ImageManager::ImageManager() : QObject(nullptr), m_templateImage(this, nullptr, nullptr)
{
    registerMetaTypes();
    // Needed because selectionGroupDeleted is connected as queued below, and Qt has to know the
    // argument's type to store it in an event.
    qRegisterMetaType<QSharedPointer<SelectionGroup>>("QSharedPointer<SelectionGroup>");
    // The light path: views are told to redraw with the current images, but the cell space is not
    // rebuilt.
    connect(this, &ImageManager::allImagesChangedNoSetup, this, [this] {
        ImageList images;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            images = m_images;
        }
        emit imagesChanged(images);
    });
    // Queued, so the rebuild runs from the event loop after the emitting setter has returned.
    connect(this, &ImageManager::allImagesChanged, this, &ImageManager::refreshAllImages, Qt::QueuedConnection);
    // Settings are saved whenever an image is created or changed and dropped when it is discarded,
    // so other code only has to emit the right signal.
    connect(this, &ImageManager::imageChanged, this, &ImageManager::storeImageSettings);
    connect(this, &ImageManager::imageCreated, this, &ImageManager::storeImageSettings);
    connect(this, &ImageManager::imageDiscarded, this,
            [this](QSharedPointer<MireloImage> image, int) { forgetImageSettings(image); });
    connect(
        Session().data(), &DataManager::selectionGroupDeleted, this,
        [this](QSharedPointer<SelectionGroup> group) {
            bool current;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // The comparison is made under the lock, but setSelectionGroup is called after it
                // because it locks too. The null test keeps a null argument from matching when no
                // group is set.
                current = m_selectionGroup && m_selectionGroup == group;
            }
            if (current)
                setSelectionGroup(QSharedPointer<SelectionGroup>(), true);
        },
        Qt::QueuedConnection);
}

ImageManager::~ImageManager()
{
    // m_madeImages also covers images that have left m_images but are still held elsewhere. The
    // strong references keep them alive through both loops below.
    QList<QSharedPointer<MireloImage>> alive;
    for (const QWeakPointer<MireloImage> &weak : m_madeImages)
        if (QSharedPointer<MireloImage> image = weak.toStrongRef())
            alive << image;
    for (const QSharedPointer<MireloImage> &image : alive)
        image->detachManager();
    m_templateImage.detachManager();
    // Waiting starts only after all images and the template are detached, and without m_mutex, so
    // a computation that needs that lock can still finish.
    for (const QSharedPointer<MireloImage> &image : alive)
        image->waitForComputation();
    // Drop our references only after the lock would have been released: nothing is locked here.
    m_images.clear();
}

// ---- lookups and accessors

int ImageManager::imageCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_images.size();
}

QSharedPointer<MireloImage> ImageManager::imageAt(int index) const
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Negative and too large indexes both end in the exception below.
        if (index >= 0 && index < m_images.size())
            return m_images.at(index);
    }
    throw ImageNotFound(QStringLiteral("Index %1").arg(index));
}

QSharedPointer<MireloImage> ImageManager::imageByName(const QString &name) const
{
    ImageList images;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        images = m_images;
    }
    // Names are asked on a copy of the list, with the manager unlocked. With duplicate names the
    // first image wins.
    for (const QSharedPointer<MireloImage> &image : images)
        if (image->name() == name)
            return image;
    throw ImageNotFound(QStringLiteral("Image %1").arg(name));
}

int ImageManager::indexOf(QSharedPointer<MireloImage> image) const
{
    int index;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        index = m_images.indexOf(image);
    }
    // The exception is built after the lock is released, since it asks the image for its name. A
    // null image is reported with an empty name.
    if (index < 0)
        throw ImageNotFound(image ? image->name() : QString());
    return index;
}

// Calls to several getters can straddle a change. Where values must belong together, take
// cellSpace or sharedCellSpace, which copy the whole space at once.
IM_GETTER(QSharedPointer<SelectionGroup>, selectionGroup, m_selectionGroup)
IM_GETTER(QList<QSharedPointer<TimeSeriesData>>, channels, m_channels)
IM_GETTER(ImageType, imageType, m_imageType)
IM_GETTER(SelectionAlignmentType, selectionAlignmentType, m_selectionAlignmentType)
IM_GETTER(SelectionMapType, selectionMapType, m_selectionMapType)
IM_GETTER(bool, transpose, m_transpose)
IM_GETTER(QSize, pixelSize, m_space.pixelSize)
IM_GETTER(QSizeF, physicalSize, m_space.physicalSize)
IM_GETTER(QPointF, physicalMin, m_space.physicalMin)
IM_GETTER(float, aspectRatio, m_space.aspectRatio)
IM_GETTER(int, pixelsPerSpot, m_space.pixelsPerSpot)
IM_GETTER(float, pixelsPerMicron, m_space.pixelsPerMicron)
IM_GETTER(bool, mirrorHorizontal, m_mirrorHorizontal)
IM_GETTER(bool, mirrorVertical, m_mirrorVertical)
IM_GETTER(CacheType, cacheType, m_cacheType)
IM_GETTER(float, thumbnailFraction, m_thumbnailFraction)
IM_GETTER(float, rotation, m_rotation)
IM_GETTER(QPointF, overlayPosition, m_overlayPosition)
IM_GETTER(bool, overlayEnabled, m_overlayEnabled)
IM_GETTER(arma::Col<double>, xPositions, m_space.xPositions)
IM_GETTER(arma::Col<double>, yPositions, m_space.yPositions)
IM_GETTER(arma::Col<double>, spotShapes, m_space.spotShapes)
IM_GETTER(arma::Col<double>, spotWidths, m_space.spotWidths)
IM_GETTER(arma::Col<double>, spotHeights, m_space.spotHeights)
IM_GETTER(arma::Col<double>, slitAngles, m_space.slitAngles)
IM_GETTER(arma::Col<arma::uword>, selectionIndices, m_space.selectionIndices)
IM_GETTER(quint64, cellSpaceStamp, m_cellSpaceStamp)
IM_GETTER(CellSpace, cellSpace, m_space)

QSharedPointer<const CellSpace> ImageManager::sharedCellSpace() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Made on first request and reused until buildCellSpace or read drops it. Callers holding an
    // older pointer keep that unchanged snapshot.
    if (!m_sharedSpace)
        m_sharedSpace = QSharedPointer<const CellSpace>::create(m_space);
    return m_sharedSpace;
}

// Takes the lock itself, so it must not be called with m_mutex held; methods that hold it build
// the list by hand.
QStringList ImageManager::channelNames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QStringList names;
    for (const QSharedPointer<TimeSeriesData> &channel : m_channels)
        names << channel->name();
    return names;
}

void ImageManager::setImageType(ImageType type)
{
    bool changed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        changed = m_imageType != type;
        m_imageType = type;
    }
    // The session is marked only for a real change, while the signal goes out either way and
    // queues a refresh of all images.
    if (changed)
        markSessionModified();
    emit allImagesChanged();
}

void ImageManager::setThumbnailFraction(float fraction)
{
    bool changed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        changed = m_thumbnailFraction != fraction;
        m_thumbnailFraction = fraction;
    }
    if (changed)
        markSessionModified();
    // The fraction affects only how thumbnails are drawn, so the signal that skips the cell-space
    // rebuild is enough.
    emit allImagesChangedNoSetup();
}

// A null image stands for the template, whose gradient is read under the manager's lock.
QCPColorGradient ImageManager::gradient(QSharedPointer<MireloImage> image) const
{
    if (image)
        return image->gradient();
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_templateImage.gradient();
}

// ---- single images

void ImageManager::removeImage(QSharedPointer<MireloImage> image)
{
    // The image's own lock is taken before the manager's, as the matrix requests take them.
    const QSharedPointer<TimeSeriesData> channel = image ? image->channel() : QSharedPointer<TimeSeriesData>();
    std::unique_lock<std::mutex> lock(m_mutex);
    // The position is noted before the removal because the signal reports where the image used to
    // be.
    const int position = m_images.indexOf(image);
    // The channel goes even when the image is not listed. It has to go before the signal, since
    // forgetImageSettings then stores the remaining channel names.
    m_channels.removeAll(channel);
    if (position < 0)
        return;
    m_images.removeAll(image);
    // Unlocked before the signal: its slot calls channelNames, which would deadlock on a held
    // lock.
    lock.unlock();
    // The channel behind an external picture is removed from the session as well; ordinary
    // channels stay there.
    if (!image->externalPixmap().isNull() && channel)
        Session().data()->removeTimeSeries(channel);
    emit imageDiscarded(image, position);
}

// Channels with an integer Mass come first, in ascending order; the rest follow by name. Mass 44,
// a channel A without mass and mass 23 sort as 23, 44, A.
bool ImageManager::lessByMass(const QSharedPointer<TimeSeriesData> &a, const QSharedPointer<TimeSeriesData> &b)
{
    bool aOk = false, bOk = false;
    const int aMass = a->property("Mass").toInt(&aOk);
    const int bMass = b->property("Mass").toInt(&bOk);
    if (aOk)
        return !bOk || aMass < bMass;
    return !bOk && a->name() < b->name();
}

void ImageManager::sortByMass()
{
    ImageList images;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        images = m_images;
    }
    // Collects the channels beforehand, so the comparison inside the locked sort never has to ask
    // an image.
    QHash<MireloImage *, QSharedPointer<TimeSeriesData>> channelOf;
    for (const QSharedPointer<MireloImage> &image : images)
        channelOf.insert(image.data(), image->channel());
    std::lock_guard<std::mutex> lock(m_mutex);
    std::sort(m_images.begin(), m_images.end(),
              [&](const QSharedPointer<MireloImage> &a, const QSharedPointer<MireloImage> &b) {
                  const auto ca = channelOf.value(a.data()), cb = channelOf.value(b.data());
                  // Images without a channel go last. Two of them compare as equal, which
                  // std::sort needs for a consistent order.
                  return ca && cb ? lessByMass(ca, cb) : bool(ca);
              });
    std::sort(m_channels.begin(), m_channels.end(), &ImageManager::lessByMass);
    // The order is remembered under the group's name, so without a group there is nowhere to store
    // it. No signal is emitted, so listeners are not told of the new order here.
    if (!m_selectionGroup)
        return;
    QStringList names;
    for (const QSharedPointer<TimeSeriesData> &channel : m_channels)
        names << channel->name();
    m_groupChannelNames.insert(m_selectionGroup->name(), names);
}

void ImageManager::moveImage(QSharedPointer<MireloImage> image, int position)
{
    if (!image)
        return;
    const QSharedPointer<TimeSeriesData> channel = image->channel();
    const QSharedPointer<SelectionGroup> group = image->selectionGroup();
    std::lock_guard<std::mutex> lock(m_mutex);
    const int from = m_images.indexOf(image);
    if (from < 0 || m_images.isEmpty())
        return;
    // Out-of-range positions are clamped: with 5 images, 9 becomes 4 and -1 becomes 0.
    const int to = qBound(0, position, m_images.size() - 1);
    m_images.move(from, to);
    const int channelFrom = m_channels.indexOf(channel);
    // The channel follows its image to the same index, clamped separately because the two lists
    // can differ in length.
    if (channelFrom >= 0)
        m_channels.move(channelFrom, qBound(0, to, m_channels.size() - 1));
    QStringList names;
    for (const QSharedPointer<TimeSeriesData> &c : m_channels)
        names << c->name();
    // Stored under the image's own group, so that returning to that group restores this order.
    if (group)
        m_groupChannelNames.insert(group->name(), names);
}

// ---- cell space

void ImageManager::buildCellSpace()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Not ready is not an error: the method returns without touching the space and without
        // spaceUpdated.
        if (!m_selectionGroup || m_channels.isEmpty() || m_imageType == ImageType::NotSet)
            return;
        // The new space is built in a local variable, so an exception from the builder leaves
        // m_space, its stamp and the shared snapshot as they were.
        CellSpace space;
        if (m_imageType == ImageType::FromSelections)
            space = CellSpaceBuilder::selectionGrid(m_space, m_selectionGroup, m_channels.first(), m_selectionMapType,
                                                    m_transpose);
        else if (m_imageType == ImageType::CellSpace)
            space = CellSpaceBuilder::cellSpace(m_space, m_selectionGroup);
        else
            space = m_space;
        // The stamp counts real changes only. Whoever compares stamps can therefore keep derived
        // data when a rebuild gives the same space.
        if (!space.sameSpace(m_space))
            ++m_cellSpaceStamp;
        m_space = std::move(space);
        m_sharedSpace.reset();
    }
    emit spaceUpdated();
}

// Turns an exception into a log entry and false, on which the callers stop. True also covers the
// case where buildCellSpace returned early because nothing was ready.
bool ImageManager::buildCellSpaceLogged()
{
    try {
        buildCellSpace();
        return true;
    } catch (const std::exception &e) {
        MiLog().errorWithOrigin(QString::fromUtf8(e.what()), MI_ORIGIN);
    }
    return false;
}

// ---- groups, channels and images

void ImageManager::setSelectionGroup(QSharedPointer<SelectionGroup> group, bool callCreateImages)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_selectionGroup = group;
    // This copy keeps the images alive past the clear below, so those with no other owner are
    // destroyed after the unlock and not under the lock.
    ImageList dropped = m_images;
    m_images.clear();
    const QList<QSharedPointer<TimeSeriesData>> previous = m_channels;
    m_channels.clear();
    // Without a group both lists stay empty and no images are made, whatever callCreateImages
    // says.
    if (!group) {
        lock.unlock();
        dropped.clear();
        emit imagesCleared();
        return;
    }
    qDebug() << "setSelectionGroup" << m_groupChannelNames;
    const QString groupName = group->name();
    // A group imaged before gets back its own channels in their stored order. A new group takes
    // over the previous channels, except those that came with an external image.
    if (m_imageSettings.contains(groupName) && m_groupChannelNames.contains(groupName)) {
        for (const QString &name : m_groupChannelNames.value(groupName)) {
            // Channels are looked up by stored name. One that no longer exists is skipped and the
            // rest are still restored.
            try {
                m_channels << Session().data()->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
            } catch (const std::exception &) {
                qDebug().noquote()
                    << QStringLiteral("A channel (%1) previously imaged for this group (%2) is no longer available.")
                           .arg(name, groupName);
            }
        }
    } else {
        for (const QSharedPointer<TimeSeriesData> &channel : previous)
            if (channel->property("External image").toString().isEmpty())
                m_channels << channel;
    }
    lock.unlock();
    dropped.clear();
    // Announced as cleared, not as single discards, so forgetImageSettings does not run and the
    // stored settings survive for a return to the group.
    emit imagesCleared();
    if (callCreateImages)
        createImages();
}

void ImageManager::setChannels(QList<QSharedPointer<TimeSeriesData>> channels, bool callCreateImages)
{
    QStringList wanted;
    for (const QSharedPointer<TimeSeriesData> &channel : channels)
        if (channel)
            wanted << channel->name();
    // Kept for the log line, since wanted shrinks below.
    const QStringList given = wanted;
    {
        // Channels already present keep their old relative order and new ones go behind. With B,
        // A, C before and A, D, B wanted, the result is B, A, D.
        std::lock_guard<std::mutex> lock(m_mutex);
        QStringList previous;
        for (const QSharedPointer<TimeSeriesData> &channel : m_channels)
            previous << channel->name();
        m_channels.clear();
        auto append = [this](const QString &name) {
            // The channel is fetched from the session by name, not taken from the argument; a
            // failed lookup skips that channel only.
            try {
                m_channels << Session().data()->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
            } catch (const std::exception &e) {
                qDebug() << Q_FUNC_INFO << "skipped" << name << e.what();
            }
        };
        for (const QString &name : previous)
            if (wanted.contains(name)) {
                append(name);
                wanted.removeOne(name);
            }
        for (const QString &name : wanted)
            append(name);
    }
    qDebug() << Q_FUNC_INFO << given;
    if (callCreateImages)
        createImages();
}

void ImageManager::restoreFilters(MireloImage &image, const QJsonObject &settings)
{
    const QJsonValue stored = settings.value(QLatin1String("filters"));
    // Without a stored array the image keeps its filters; an empty array removes them all.
    if (!stored.isArray())
        return;
    const QList<QSharedPointer<ImageFilter>> shared = m_templateImage.filters();
    QList<QSharedPointer<ImageFilter>> filters;
    for (const QJsonValue &value : stored.toArray()) {
        const QJsonObject entry = value.toObject();
        const QJsonObject filterSettings = entry.value(QLatin1String("settings")).toObject();
        const QUuid uuid(filterSettings.value(QLatin1String("uuid")).toString());
        // A stored filter whose uuid matches one of the template's becomes that very object, so
        // later changes to it reach all images that share it. A null uuid matches nothing.
        auto same = std::find_if(shared.cbegin(), shared.cend(), [&](const QSharedPointer<ImageFilter> &f) {
            return !uuid.isNull() && f->uuid() == uuid;
        });
        if (same != shared.cend()) {
            filters << *same;
            continue;
        }
        const ImageFilterType type = fromKey<ImageFilterType>(entry.value(QLatin1String("type")).toString());
        // A filter that cannot be created or filled is left out, and the others still load.
        try {
            QSharedPointer<ImageFilter> filter = createImageFilter(type, this);
            filter->fromJson(filterSettings);
            filters << filter;
        } catch (const std::exception &e) {
            qDebug() << Q_FUNC_INFO << "skipped a stored filter of type" << entry.value(QLatin1String("type"))
                     << e.what();
        }
    }
    image.setFilters(filters);
}

void ImageManager::createImages()
{
    // Brings the images in line with the channels in three steps: discard images whose channel is
    // gone, rebuild the cell space, then make an image for each channel that has none. toImage
    // starts as all channels and shrinks to those without an image.
    QList<QSharedPointer<TimeSeriesData>> toImage, current;
    ImageList snapshot;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        toImage = m_channels;
        snapshot = m_images;
        current = m_channels;
    }
    std::map<MireloImage *, std::pair<QSharedPointer<MireloImage>, int>> marked;
    for (int i = 0; i < snapshot.size(); ++i) {
        const QSharedPointer<MireloImage> &image = snapshot.at(i);
        const QSharedPointer<TimeSeriesData> channel = image->channel();
        // Images with an external picture are kept even when their channel is not in the list.
        if (!current.contains(channel) && image->externalPixmap().isNull())
            marked.emplace(image.data(), std::make_pair(image, i));
        toImage.removeAll(channel);
    }
    // The positions sent out are indexes in the list as it was before any removal. Each signal is
    // emitted unlocked because its slot calls channelNames.
    for (const auto &entry : marked) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_images.removeAll(entry.second.first);
        }
        emit imageDiscarded(entry.second.first, entry.second.second);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Checked after the discards, so that emptying the channel list still removes the old
        // images.
        if (!m_selectionGroup || m_channels.isEmpty() || m_imageType == ImageType::NotSet)
            return;
    }
    if (!buildCellSpaceLogged())
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    const QSharedPointer<SelectionGroup> group = m_selectionGroup;
    const QString groupName = group ? group->name() : QString();
    for (const QSharedPointer<TimeSeriesData> &channel : m_channels) {
        if (!toImage.contains(channel))
            continue;
        toImage.removeOne(channel);
        const auto image = QSharedPointer<MireloImage>::create(this, group, channel);
        // Settings remembered for this group and channel are preferred; otherwise the image starts
        // from the template.
        const QVariantMap remembered = m_imageSettings.value(groupName).toMap();
        if (remembered.contains(channel->name())) {
            const QJsonObject settings = QJsonObject::fromVariantMap(remembered.value(channel->name()).toMap());
            // Reading settings runs code of the image and its filters, so the manager's lock is
            // not held meanwhile.
            lock.unlock();
            image->read(settings);
            restoreFilters(*image, settings);
            lock.lock();
        } else {
            image->copyConfig(m_templateImage);
        }
        // Set after the settings are loaded, so the channel's current name prevails over a stored
        // one.
        image->setName(channel->name());
        // The lambda captures a weak reference. A strong one would sit in the image's own
        // connection and keep the image alive for good.
        connect(image.data(), &MireloImage::dataReady, this,
                [this, weak = image.toWeakRef()](QSharedPointer<arma::fmat> data) {
                    if (QSharedPointer<MireloImage> strong = weak.toStrongRef())
                        emit imageDataReady(strong, data);
                });
        connect(image.data(), &MireloImage::limitsUpdated, this, [this, weak = image.toWeakRef()](QCPRange r) {
            if (QSharedPointer<MireloImage> strong = weak.toStrongRef())
                emit limitsUpdated(strong, r);
        });
        // Listed before imageCreated goes out, so listeners can already find it by index or name.
        m_images << image;
        m_madeImages << image.toWeakRef();
        // imageCreated runs storeImageSettings, which calls channelNames and would deadlock if the
        // lock were still held.
        lock.unlock();
        emit imageCreated(image);
        lock.lock();
    }
    const ImageList images = m_images;
    lock.unlock();
    emit imagesChanged(images);
}

// Settings lie in nested maps: group name, then channel name, then the image's JSON as a variant
// map. An image without group or channel has no key and is not stored. The group's channel order
// is saved alongside.
void ImageManager::storeImageSettings(QSharedPointer<MireloImage> image)
{
    if (!image)
        return;
    QJsonObject json;
    image->write(json);
    const QSharedPointer<SelectionGroup> group = image->selectionGroup();
    const QSharedPointer<TimeSeriesData> channel = image->channel();
    if (!group || !channel)
        return;
    const QString groupName = group->name();
    QVariantMap entry = m_imageSettings.value(groupName).toMap();
    const QVariant settings = json.toVariantMap();
    const QStringList names = channelNames();
    // Compared before the maps are overwritten, so an image restored with identical settings does
    // not mark the session as modified.
    const bool changed = entry.value(channel->name()) != settings || m_groupChannelNames.value(groupName) != names;
    entry.insert(channel->name(), settings);
    m_imageSettings.insert(groupName, entry);
    m_groupChannelNames.insert(groupName, names);
    if (changed)
        markSessionModified();
}

void ImageManager::forgetImageSettings(QSharedPointer<MireloImage> image)
{
    if (!image)
        return;
    const QSharedPointer<SelectionGroup> group = image->selectionGroup();
    const QSharedPointer<TimeSeriesData> channel = image->channel();
    if (!group || !channel)
        return;
    const QString groupName = group->name();
    QVariantMap entry = m_imageSettings.value(groupName).toMap();
    const bool changed = entry.remove(channel->name()) > 0;
    // The group's entry stays even when it becomes empty, so setSelectionGroup still recognises
    // the group and restores its remaining channels.
    m_imageSettings.insert(groupName, entry);
    m_groupChannelNames.insert(groupName, channelNames());
    if (changed)
        markSessionModified();
}

void ImageManager::markSessionModified()
{
    Session().setSessionModified(true);
}

void ImageManager::refreshAllImages()
{
    // With no images yet, tries to create them first; the checks below then decide whether there
    // is anything to refresh.
    if (imageCount() == 0)
        createImages();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Without positions, group, channels or selections there is no space to rebuild, and no
        // signal is sent.
        if (m_space.xPositions.is_empty() || m_space.yPositions.is_empty() || !m_selectionGroup ||
            m_channels.isEmpty() || m_selectionGroup->selections().isEmpty())
            return;
    }
    if (!buildCellSpaceLogged())
        return;
    ImageList images;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        images = m_images;
    }
    // One imageChanged per image, which also stores its settings, then a single imagesChanged for
    // the whole list.
    for (const QSharedPointer<MireloImage> &image : images)
        emit imageChanged(image);
    emit imagesChanged(images);
}

// ---- display settings and filters

template <typename Setter> void ImageManager::applyToTargets(ImageList images, Setter setter)
{
    // An empty list means the template and all images; a given list leaves the template alone.
    // With three images, an empty list makes four setter calls, three imageChanged and one
    // imagesChanged.
    if (images.isEmpty()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // This call runs under m_mutex, so a setter must not use manager methods that lock.
            // The second argument tells it that the target is the template.
            setter(m_templateImage, true);
            images = m_images;
        }
        // The template is stored with the session; the images' own changes are noted as they are stored.
        markSessionModified();
    }
    for (const QSharedPointer<MireloImage> &image : images) {
        setter(*image, false);
        emit imageChanged(image);
    }
    emit imagesChanged(images);
}

void ImageManager::setColorGradient(const QCPColorGradient &gradient, ImageList images)
{
    applyToTargets(images, [&](MireloImage &image, bool) { image.setGradient(gradient); });
}

void ImageManager::setColorGradient(QCPColorGradient::GradientPreset gradient, ImageList images)
{
    setColorGradient(GradientPresets::gradientPreset(int(gradient)), images);
}

void ImageManager::setLowerLimitType(LimitType lt, ImageList images)
{
    applyToTargets(images, [&](MireloImage &image, bool) { image.setLowerLimitType(lt); });
}

void ImageManager::setUpperLimitType(LimitType lt, ImageList images)
{
    applyToTargets(images, [&](MireloImage &image, bool) { image.setUpperLimitType(lt); });
}

void ImageManager::setLowerLimit(double v, ImageList images, bool changeType)
{
    qDebug() << Q_FUNC_INFO << v << changeType;
    applyToTargets(images, [&](MireloImage &image, bool isTemplate) {
        // Reads the whole range and replaces one end, so the upper limit is kept.
        QCPRange range = image.range();
        range.lower = v;
        image.setRange(range);
        // The template takes the number but keeps its limit type, so images copied from it later
        // do not switch to a fixed limit.
        if (changeType && !isTemplate)
            image.setLowerLimitType(LimitType::Value);
    });
}

void ImageManager::setUpperLimit(double v, ImageList images, bool changeType)
{
    // Counterpart of setLowerLimit: the lower end is kept and the template's limit type is left
    // alone.
    applyToTargets(images, [&](MireloImage &image, bool isTemplate) {
        QCPRange range = image.range();
        range.upper = v;
        image.setRange(range);
        if (changeType && !isTemplate)
            image.setUpperLimitType(LimitType::Value);
    });
}

void ImageManager::setScaleType(ScaleType st, ImageList images)
{
    applyToTargets(images, [&](MireloImage &image, bool) { image.setScaleType(st); });
}

void ImageManager::setInfoColor(const QColor &c, ImageList images)
{
    applyToTargets(images, [&](MireloImage &image, bool) { image.setInfoColor(c); });
}

void ImageManager::setScalebarPosition(ScaleBarPosition pos, ImageList images)
{
    applyToTargets(images, [&](MireloImage &image, bool) { image.setScalebarPosition(pos); });
}

void ImageManager::setScalebarStyle(ScaleBarStyle s, ImageList image)
{
    applyToTargets(image, [&](MireloImage &target, bool) { target.setScalebarStyle(s); });
}

void ImageManager::setScalebarLength(double l, ImageList images)
{
    applyToTargets(images, [&](MireloImage &image, bool) { image.setScalebarLength(float(l)); });
}

// When this is on, ImageGraphicsItem2D draws the matrix through the colour map instead of showing
// the external picture itself.
void ImageManager::setUseGrayscale(bool b, ImageList images)
{
    applyToTargets(images, [&](MireloImage &image, bool) { image.setExternalUsesGrayscale(b); });
}

void ImageManager::addFilter(QSharedPointer<ImageFilter> filter, ImageList images)
{
    if (!filter)
        return;
    if (images.isEmpty()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The same filter object is shared by the template and the images, not copied, so one
        // change to it concerns all of them.
        m_templateImage.setFilters(m_templateImage.filters() << filter);
        images = m_images;
    }
    for (const QSharedPointer<MireloImage> &image : images) {
        image->setFilters(image->filters() << filter);
        connect(filter.data(), &ImageFilter::changed, this, [this, image] { emit imageChanged(image); });
        emit imageChanged(image);
    }
    // Connected after the per-image connections. Qt calls slots in connection order, so a filter
    // change first reports the images one by one and then the list once.
    connect(filter.data(), &ImageFilter::changed, this, [this, images] { emit imagesChanged(images); });
    emit imagesChanged(images);
}

void ImageManager::removeFilter(QSharedPointer<ImageFilter> filter, ImageList images)
{
    if (!filter)
        return;
    const QUuid uuid = filter->uuid();
    auto remove = [&uuid](MireloImage &image) {
        QList<QSharedPointer<ImageFilter>> list = image.filters();
        // Matches by uuid, not by pointer, so a separate object restored with the same uuid is
        // removed too.
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const QSharedPointer<ImageFilter> &f) { return f->uuid() == uuid; }),
                   list.end());
        image.setFilters(list);
    };
    if (images.isEmpty()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        remove(m_templateImage);
        images = m_images;
    }
    for (const QSharedPointer<MireloImage> &image : images) {
        remove(*image);
        emit imageChanged(image);
    }
    emit imagesChanged(images);
}

// Sets the flag and nothing else: no signal is emitted, and write does not store it.
void ImageManager::setOverlayEnabled(bool b)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_overlayEnabled = b;
}

// ---- state persistence

void ImageManager::write(QJsonObject &json)
{
    // Held throughout, so the saved state belongs to one moment. Of the cell space, only the
    // extent and scale values are saved, not the position vectors.
    std::lock_guard<std::mutex> lock(m_mutex);
    QVariantMap map;
    map.insert(QStringLiteral("imageType"), QVariant::fromValue(m_imageType));
    map.insert(QStringLiteral("selectionAlignmentType"), QVariant::fromValue(m_selectionAlignmentType));
    map.insert(QStringLiteral("selectionMapType"), QVariant::fromValue(m_selectionMapType));
    map.insert(QStringLiteral("pixelSize"), PackedValue::pack(m_space.pixelSize));
    map.insert(QStringLiteral("physicalSize"), PackedValue::pack(m_space.physicalSize));
    map.insert(QStringLiteral("physicalMin"), PackedValue::pack(m_space.physicalMin));
    map.insert(QStringLiteral("aspectRatio"), double(m_space.aspectRatio));
    map.insert(QStringLiteral("rotation"), double(m_rotation));
    map.insert(QStringLiteral("thumbnailFraction"), double(m_thumbnailFraction));
    map.insert(QStringLiteral("pixelsPerSpot"), uint(m_space.pixelsPerSpot));
    map.insert(QStringLiteral("pixelsPerMicron"), double(m_space.pixelsPerMicron));
    map.insert(QStringLiteral("mirrorHorizontal"), m_mirrorHorizontal);
    map.insert(QStringLiteral("mirrorVertical"), m_mirrorVertical);
    map.insert(QStringLiteral("cacheType"), QVariant::fromValue(m_cacheType));
    map.insert(QStringLiteral("imageSettings"), m_imageSettings);
    QVariantMap channels;
    for (auto it = m_groupChannelNames.cbegin(); it != m_groupChannelNames.cend(); ++it)
        channels.insert(it.key(), it.value());
    map.insert(QStringLiteral("groupChannelNames"), channels);
    QJsonObject templateSettings;
    m_templateImage.write(templateSettings);
    map.insert(QStringLiteral("templateImage"), templateSettings.toVariantMap());
    // Replaces the whole object; anything the caller had put in json before is lost.
    json = QJsonObject::fromVariantMap(map);
}

namespace {

template <typename E> void readEnum(const QJsonObject &json, const QString &key, E &member)
{
    const QJsonValue value = json.value(key);
    if (!value.isString())
        return;
    const E e = fromKey<E>(value.toString());
    // A key that maps to a negative number is treated as unknown and leaves the member unchanged.
    if (number(e) >= 0)
        member = e;
}

// A finite positive number of the object; false when it is missing, of another type or not.
bool positiveNumber(const QJsonObject &json, const QString &key, float &member)
{
    const QJsonValue value = json.value(key);
    if (!value.isDouble())
        return false;
    const float number = float(value.toDouble());
    // Checked after narrowing to float: 1e-60 is positive as a double but becomes 0 here and is
    // refused.
    if (!std::isfinite(number) || number <= 0)
        return false;
    member = number;
    return true;
}

template <typename T> void readPacked(const QJsonObject &json, const QString &key, T &member)
{
    const QJsonValue value = json.value(key);
    if (!value.isString())
        return;
    const auto bytes = QByteArray::fromBase64Encoding(value.toString().toLatin1());
    if (!bytes)
        return;
    QDataStream in(*bytes);
    // Read into a local first, so a truncated or damaged stream leaves the member as it was.
    T read;
    in >> read;
    if (in.status() == QDataStream::Ok)
        member = read;
}

} // namespace

void ImageManager::read(const QJsonObject &json)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the extent and the pixels per micron of the cell space are read; its vectors stay.
    const float pixelsPerMicronBefore = m_space.pixelsPerMicron;
    // Kept to tell at the end whether the extent really changed, since a key can be present with
    // the same or a refused value.
    const QSizeF physicalSizeBefore = m_space.physicalSize;
    const QPointF physicalMinBefore = m_space.physicalMin;
    // From here on a missing or unsuitable value leaves the current one in place, so a partial
    // object is accepted. No signal is emitted; views learn nothing from read itself.
    readEnum(json, QStringLiteral("imageType"), m_imageType);
    readEnum(json, QStringLiteral("selectionAlignmentType"), m_selectionAlignmentType);
    readEnum(json, QStringLiteral("selectionMapType"), m_selectionMapType);
    readPacked(json, QStringLiteral("pixelSize"), m_space.pixelSize);
    readPacked(json, QStringLiteral("physicalSize"), m_space.physicalSize);
    readPacked(json, QStringLiteral("physicalMin"), m_space.physicalMin);
    positiveNumber(json, QStringLiteral("aspectRatio"), m_space.aspectRatio);
    // Does not use positiveNumber, because zero and negative angles are valid.
    if (json.value(QLatin1String("rotation")).isDouble())
        m_rotation = float(json.value(QLatin1String("rotation")).toDouble());
    positiveNumber(json, QStringLiteral("thumbnailFraction"), m_thumbnailFraction);
    float pixelsPerSpot = 0;
    // Only whole numbers count: 4 is taken, 4.5 is not. As a float the bound rounds up to
    // 2147483648, so the strict comparison keeps the cast within int.
    if (positiveNumber(json, QStringLiteral("pixelsPerSpot"), pixelsPerSpot) &&
        pixelsPerSpot == std::floor(pixelsPerSpot) && pixelsPerSpot < 2147483647.0f)
        m_space.pixelsPerSpot = int(pixelsPerSpot);
    positiveNumber(json, QStringLiteral("pixelsPerMicron"), m_space.pixelsPerMicron);
    if (json.value(QLatin1String("mirrorHorizontal")).isBool())
        m_mirrorHorizontal = json.value(QLatin1String("mirrorHorizontal")).toBool();
    if (json.value(QLatin1String("mirrorVertical")).isBool())
        m_mirrorVertical = json.value(QLatin1String("mirrorVertical")).toBool();
    readEnum(json, QStringLiteral("cacheType"), m_cacheType);
    // Replaces the remembered settings as a whole, whereas the channel names below are merged in
    // group by group.
    if (json.value(QLatin1String("imageSettings")).isObject())
        m_imageSettings = json.value(QLatin1String("imageSettings")).toObject().toVariantMap();
    const QVariantMap channels = json.value(QLatin1String("groupChannelNames")).toObject().toVariantMap();
    for (auto it = channels.cbegin(); it != channels.cend(); ++it)
        m_groupChannelNames.insert(it.key(), it.value().toStringList());
    // The snapshot is dropped as soon as one of these keys is present, even if its value was
    // refused; that costs one extra copy at most.
    for (const char *key :
         {"pixelSize", "physicalSize", "physicalMin", "aspectRatio", "pixelsPerSpot", "pixelsPerMicron"})
        if (json.contains(QLatin1String(key)))
            m_sharedSpace.reset();
    // The stamp follows the extent and pixels per micron only. A change of pixelSize, aspectRatio
    // or pixelsPerSpot alone does not raise it.
    if (!(m_space.pixelsPerMicron == pixelsPerMicronBefore && m_space.physicalSize == physicalSizeBefore &&
          m_space.physicalMin == physicalMinBefore))
        ++m_cellSpaceStamp;
}
