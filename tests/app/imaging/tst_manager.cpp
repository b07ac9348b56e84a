/*
 * Drives an ImageManager through its public calls and checks the images, the signals and the
 * stored settings that result. init() builds a fresh scan and a manager on it before each test,
 * and displaySlotTargets relies on that manager having no images yet; tests that need images call
 * setChannels() first. A(), B() and C() read the scan, so they are usable only once init() has
 * run. Part of the manager's work arrives through the event loop, so several tests let events run
 * before they count signals or look at the session's modified flag.
 */
#include "appkit.h"
#include "imagingfixture.h"
#include "messagecapture.h"
#include "testregistry.h"

#include "createimagefilter.h"
#include "imagefilter.h"
#include "imagefilterbox2d.h"
#include "imagemanager.h"
#include "imagenotfound.h"
#include "packedvalue.h"
#include "session/sessionmanager.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>

using namespace MireloImaging;
using ImageList = QList<QSharedPointer<MireloImage>>;

namespace {

// Keeps the order and any duplicates, so comparing the result with a literal list checks where the
// images stand as well as which ones are there.
QStringList namesOf(const ImageList &images)
{
    QStringList names;
    for (const QSharedPointer<MireloImage> &image : images)
        names << image->name();
    return names;
}

// Takes a snapshot by index. The shared pointers keep the images alive after the manager has
// dropped or reordered them, so a test can compare images before and after a change by identity
// and not only by name.
ImageList imagesOf(const ImageManager &manager)
{
    ImageList images;
    for (int i = 0; i < manager.imageCount(); ++i)
        images << manager.imageAt(i);
    return images;
}

} // namespace

// The image manager: lookups, groups and channels, memory per group, display slots and its JSON form.
class TestImageManager : public QObject
{
    Q_OBJECT

    imgfix::Scan m_scan;
    // Made by init() and released by cleanup(), so the fixture's manager is gone before the next
    // init() replaces the scan it was built on.
    std::unique_ptr<ImageManager> m_manager;
    // The three channels go by position, and the images made from them carry the names "A", "B"
    // and "C". at() asserts on a bad index, so the scan must hold at least three channels.
    QSharedPointer<TimeSeriesData> A() const { return m_scan.channels.at(0); }
    QSharedPointer<TimeSeriesData> B() const { return m_scan.channels.at(1); }
    QSharedPointer<TimeSeriesData> C() const { return m_scan.channels.at(2); }

private Q_SLOTS:
    void initTestCase() { appkit::enterTemporaryWorkingFolder(); }
    void init()
    {
        // The scan comes first because the manager is built from it.
        m_scan = imgfix::buildScan();
        m_manager = imgfix::managerOf(m_scan, false);
    }
    void cleanup() { m_manager.reset(); }

    // Two images make 0 and 1 the valid indexes. The test asks for 2, the first one past the end,
    // for 3 and for -1, and each has to throw instead of returning a null image.
    void lookups()
    {
        m_manager->setChannels({A(), B()});
        QCOMPARE(m_manager->imageCount(), 2);
        // Written as try and catch because the message is checked too: it must name the index
        // asked for. QFAIL returns from the test function, so nothing below runs if no exception
        // comes.
        try {
            m_manager->imageAt(3);
            QFAIL("no exception");
        } catch (const ImageNotFound &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("ImageNotFound: Index 3"));
        }
        QVERIFY_EXCEPTION_THROWN(m_manager->imageAt(-1), ImageNotFound);
        QVERIFY_EXCEPTION_THROWN(m_manager->imageAt(2), ImageNotFound);
        // Both images are now called "A". A lookup by name has to give the first in display order,
        // so duplicates resolve to index 0.
        m_manager->imageAt(1)->setName(QStringLiteral("A"));
        QCOMPARE(m_manager->imageByName(QStringLiteral("A")), m_manager->imageAt(0));
        // Built by hand with this manager and its group but never added to it. Sharing manager and
        // group is not enough for indexOf(), which throws with the image's name in the message.
        auto stranger = QSharedPointer<MireloImage>::create(m_manager.get(), m_scan.group, C());
        stranger->setName(QStringLiteral("C"));
        try {
            m_manager->indexOf(stranger);
            QFAIL("no exception");
        } catch (const ImageNotFound &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("ImageNotFound: C"));
        }
        QVERIFY_EXCEPTION_THROWN(m_manager->imageByName(QStringLiteral("D")), ImageNotFound);
    }

    void lessByMass()
    {
        // An invalid QVariant leaves the "Mass" property unset, which gives a channel without a
        // mass rather than one with mass 0.
        auto channel = [](const QString &name, QVariant mass) {
            auto c = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsInput, imgfix::indexTime(),
                                                            imgfix::indexTime());
            if (mass.isValid())
                c->setProperty("Mass", mass);
            return c;
        };
        // Masses rise first and channels without one come last, sorted by name: 43 before 44, then
        // A before B. The input has both pairs the wrong way round, so each rule has something to
        // do.
        QList<QSharedPointer<TimeSeriesData>> list = {channel("X44", 44), channel("B", QVariant()), channel("Y43", 43),
                                                      channel("A", QVariant())};
        std::sort(list.begin(), list.end(), &ImageManager::lessByMass);
        QStringList names;
        for (const auto &c : list)
            names << c->name();
        QCOMPARE(names, QStringList({"Y43", "X44", "A", "B"}));
        m_manager->setChannels({A(), B(), C()});
        // The new order must show in three places at once: the images, the channel list and the
        // list remembered for the group. If they drifted apart, coming back to the group would
        // restore another order.
        m_manager->sortByMass();
        QCOMPARE(namesOf(imagesOf(*m_manager)), QStringList({"B", "A", "C"}));
        QCOMPARE(m_manager->channelNames(), QStringList({"B", "A", "C"}));
        QCOMPARE(m_manager->groupChannelNames().value("Scan"), QStringList({"B", "A", "C"}));
    }

    // Channels that stay keep their images; new ones follow in the order given.
    void channelsKeepTheirImages()
    {
        m_manager->setChannels({A(), B()});
        const ImageList before = imagesOf(*m_manager);
        // The spies are made after the first setChannels(), so they count only what the second
        // call emits: one image created, for C, and one imagesChanged for the whole call.
        QSignalSpy created(m_manager.get(), &ImageManager::imageCreated);
        QSignalSpy changed(m_manager.get(), &ImageManager::imagesChanged);
        // The order given is B, A, C, yet the result is A, B, C: images that stay keep their
        // places, and only the new channel is appended. Comparing the pointers below shows that
        // they were kept and not made again.
        m_manager->setChannels({B(), A(), C()});
        const ImageList after = imagesOf(*m_manager);
        QCOMPARE(namesOf(after), QStringList({"A", "B", "C"}));
        QCOMPARE(after.at(0), before.at(0));
        QCOMPARE(after.at(1), before.at(1));
        QCOMPARE(created.count(), 1);
        QCOMPARE(changed.count(), 1);
    }

    void droppedChannelsForgetTheirSettings()
    {
        m_manager->setChannels({A(), B(), C()});
        // Only B gets the hot gradient, so its return further down shows whether its settings
        // outlived the channel.
        m_manager->setColorGradient(QCPColorGradient::gpHot, {m_manager->imageAt(1)});
        QSignalSpy discarded(m_manager.get(), &ImageManager::imageDiscarded);
        m_manager->setChannels({A()});
        QCOMPARE(discarded.count(), 2);
        // The second signal argument is the position of the discarded image. The values are sorted
        // because the test does not fix the order of the signals. B and C stood at 1 and 2;
        // removing front to back with positions counted afresh would report 1 twice.
        QList<int> positions = {discarded.at(0).at(1).toInt(), discarded.at(1).at(1).toInt()};
        std::sort(positions.begin(), positions.end());
        QCOMPARE(positions, QList<int>({1, 2}));
        QVERIFY(!m_manager->imageSettings().value("Scan").toMap().contains("B"));
        // B comes back as a new channel with the ion gradient, not the hot one, because dropping
        // it also removed its entry from the group's settings.
        m_manager->setChannels({A(), B()});
        QCOMPARE(m_manager->imageAt(1)->gradient(), QCPColorGradient(QCPColorGradient::gpIon));
    }

    // A name no longer registered is skipped, the others stay.
    void unregisteredChannelIsSkipped()
    {
        // Created directly and not added to the session's data, so the manager cannot find it
        // there by name.
        auto ghost = QSharedPointer<TimeSeriesData>::create(QStringLiteral("Ghost"), TimeSeriesData::tsInput,
                                                            imgfix::indexTime(), imgfix::indexTime());
        // The capture has to exist before setChannels(), which is the call that reports the
        // skipped name.
        MessageCapture messages;
        m_manager->setChannels({A(), ghost, C()});
        QCOMPARE(m_manager->channelNames(), QStringList({"A", "C"}));
        QCOMPARE(m_manager->imageCount(), 2);
        QVERIFY(messages.containsText(QStringLiteral("Ghost")));
    }

    // Each selection group has its own memory of channels, order and image settings. The test
    // changes one group while the other is shown and checks that neither takes over the other's
    // state.
    void groupMemory()
    {
        auto second = Session().data()->createSelectionGroup(QStringLiteral("Second"), SelectionGroup::sgSample);
        imgfix::addSelection(second, imgfix::t0, imgfix::t0 + 1, QStringLiteral("Only"));
        imgfix::addSelection(second, imgfix::t0 + 2, imgfix::t0 + 3, QStringLiteral("Two"));
        B()->setProperty("External image", QString());
        m_manager->setChannels({B(), A()});
        // Index 0 is B at this point. The move on the next line then puts A in front, so the group
        // "Scan" has both a custom gradient and a changed order to remember.
        m_manager->setColorGradient(QCPColorGradient::gpJet, {m_manager->imageAt(0)});
        m_manager->moveImage(m_manager->imageAt(1), 0);
        QCOMPARE(m_manager->channelNames(), QStringList({"A", "B"}));
        QSignalSpy cleared(m_manager.get(), &ImageManager::imagesCleared);
        // "Second" has no memory yet, so the channels and their order carry over from the group
        // shown before. The gradient does not: B, now at index 1, starts with the ion gradient,
        // because settings belong to the group.
        m_manager->setSelectionGroup(second);
        QCOMPARE(cleared.count(), 1);
        QCOMPARE(m_manager->channelNames(), QStringList({"A", "B"}));
        QCOMPARE(m_manager->imageAt(1)->gradient(), QCPColorGradient(QCPColorGradient::gpIon));
        // Reducing "Second" to B must leave the memory of "Scan" untouched, so going back brings A
        // and B again, with B in the jet gradient.
        m_manager->setChannels({B()});
        m_manager->setSelectionGroup(m_scan.group);
        QCOMPARE(m_manager->channelNames(), QStringList({"A", "B"}));
        QCOMPARE(m_manager->imageByName("B")->gradient(), QCPColorGradient(QCPColorGradient::gpJet));
        // A remembered channel that has gone: one debug line, the others come back.
        m_manager->setSelectionGroup(second);
        // Removed while "Second" is shown, which uses only B, so the list remembered for "Scan"
        // still names A when the manager returns to it.
        Session().data()->removeTimeSeries(A());
        MessageCapture messages;
        m_manager->setSelectionGroup(m_scan.group);
        QCOMPARE(m_manager->channelNames(), QStringList({"B"}));
        QVERIFY(messages.contains(
            QStringLiteral("A channel (A) previously imaged for this group (Scan) is no longer available.")));
    }

    void deletedGroupEmptiesTheManager()
    {
        m_manager->setChannels({A(), B()});
        QSignalSpy cleared(m_manager.get(), &ImageManager::imagesCleared);
        // Deleting a group that the manager does not show must leave its images alone, even after
        // the events have run.
        auto other = Session().data()->createSelectionGroup(QStringLiteral("Other"), SelectionGroup::sgSample);
        Session().data()->removeSelectionGroup(other);
        QCoreApplication::processEvents();
        QCOMPARE(m_manager->imageCount(), 2);
        Session().data()->removeSelectionGroup(m_scan.group);
        // The manager reacts to the removal of its group only when the event loop runs. Straight
        // after the call both images are still there; code that relies on an empty manager has to
        // let events run first.
        QCOMPARE(m_manager->imageCount(), 2);
        QCoreApplication::processEvents();
        QCOMPARE(m_manager->imageCount(), 0);
        QVERIFY(m_manager->channels().isEmpty());
        QVERIFY(!m_manager->selectionGroup());
        QCOMPARE(cleared.count(), 1);
    }

    void sameImageTypeRefreshesEveryImage()
    {
        m_manager->setChannels({A(), B()});
        // Lets the work queued by setChannels() finish before the spies exist, so that it is not
        // counted as part of the refresh.
        QCoreApplication::processEvents();
        QSignalSpy changed(m_manager.get(), &ImageManager::imageChanged);
        QSignalSpy all(m_manager.get(), &ImageManager::imagesChanged);
        m_manager->setImageType(ImageType::CellSpace);
        // The signal comes later, so the macro keeps running the event loop until it arrives or
        // the wait times out. The refresh gives one imagesChanged for the call and one
        // imageChanged per image, two here.
        QTRY_COMPARE(all.count(), 1);
        QCOMPARE(changed.count(), 2);
    }

    // What the session stores of the maps marks it modified when it changes, and only then:
    // a map drawn again with the same settings, or the same group's maps made again, are no change.
    void savedStateMarksTheSession()
    {
        m_manager->setChannels({A(), B()});
        QCoreApplication::processEvents();
        // These steps run in order on one manager, and each has to change the state the previous
        // one left. The last two add C and take it away again, which leaves A and B with a
        // thumbnail fraction of 0.5. The list of unchanged states below starts from exactly that,
        // so reordering or adding a step can break it.
        const QList<QPair<const char *, std::function<void()>>> changes = {
            {"one map's gradient",
             [&] { m_manager->setColorGradient(QCPColorGradient::gpHot, {m_manager->imageAt(0)}); }},
            {"every map's limit type", [&] { m_manager->setUpperLimitType(LimitType::Value, {}); }},
            {"a filter",
             [&] {
                 m_manager->addFilter(createImageFilter(ImageFilterType::Box2D, m_manager.get()),
                                      {m_manager->imageAt(1)});
             }},
            {"the thumbnail size", [&] { m_manager->setThumbnailFraction(0.5f); }},
            {"a channel more",
             [&] {
                 m_manager->setChannels({A(), B(), C()});
             }},
            {"a channel less",
             [&] {
                 m_manager->setChannels({A(), B()});
             }},
        };
        for (const auto &change : changes) {
            // Cleared before each step so that a mark left by the step before cannot pass for this
            // one. The events run before the check because the mark may be set late.
            Session().setSessionModified(false);
            change.second();
            QCoreApplication::processEvents();
            QVERIFY2(Session().sessionModified(), change.first);
        }
        const QList<QPair<const char *, std::function<void()>>> sameState = {
            {"the maps drawn again", [&] { m_manager->setImageType(ImageType::CellSpace); }},
            {"the same thumbnail size", [&] { m_manager->setThumbnailFraction(0.5f); }},
            {"the same channels",
             [&] {
                 m_manager->setChannels({A(), B()});
             }},
        };
        for (const auto &same : sameState) {
            Session().setSessionModified(false);
            same.second();
            // Proving that nothing happens needs more than one pass of the event loop: the wait
            // gives delayed redraws time to finish, so a late mark would still be caught.
            QTest::qWait(50);
            QVERIFY2(!Session().sessionModified(), same.first);
        }
    }

    void jsonDefaultsAndRoundTrip()
    {
        ImageManager fresh;
        QJsonObject json;
        fresh.write(json);
        // Counts the top-level keys, so a key added to or dropped from write() has to be matched
        // here.
        QCOMPARE(json.size(), 17);
        QVERIFY(json.value("templateImage").isObject());
        QCOMPARE(json.value("imageType").toString(), QStringLiteral("NotSet"));
        QCOMPARE(json.value("selectionAlignmentType").toString(), QStringLiteral("Start"));
        QCOMPARE(json.value("cacheType").toString(), QStringLiteral("Memory"));
        // Both sizes are compared as base64 of their raw bytes, 16 for physicalSize and 8 for
        // pixelSize. That pins the binary layout inside the JSON, on which reading stored sessions
        // depends.
        QCOMPARE(json.value("physicalSize").toString(),
                 QString::fromLatin1(QByteArray::fromHex("407F400000000000407F400000000000").toBase64()));
        QCOMPARE(json.value("pixelSize").toString(), QString::fromLatin1(QByteArray(8, '\0').toBase64()));
        // The value is held as a float, and 0.3f widened to double is not the double 0.3, so the
        // expected value takes the same route.
        QCOMPARE(json.value("thumbnailFraction").toDouble(), double(0.3f));
        QCOMPARE(json.value("pixelsPerSpot").toInt(), 7);
        QCOMPARE(json.value("imageSettings").toObject(), QJsonObject());

        m_manager->setChannels({A(), B()});
        // Changes a few members on a manager that already has images, so the round trip carries
        // more than defaults. 0.25 and 12.5 are exact in binary, which keeps rounding out of the
        // comparison.
        m_manager->read({{"pixelsPerMicron", 0.25}, {"rotation", 12.5}, {"mirrorVertical", true}});
        QJsonObject written;
        m_manager->write(written);
        ImageManager copy;
        copy.read(written);
        QJsonObject again;
        copy.write(again);
        // Comparing the two JSON objects covers every key written, so a key that write() emits
        // with a changed value and read() ignores shows up here. The copy has no group set, yet it
        // still carries the channel names remembered for "Scan".
        QCOMPARE(again, written);
        QCOMPARE(copy.pixelsPerMicron(), 0.25f);
        QCOMPARE(copy.physicalSize(), m_manager->physicalSize());
        QCOMPARE(copy.groupChannelNames().value("Scan"), QStringList({"A", "B"}));
    }

    // Missing, mistyped or unusable keys keep the members, and the manager still makes maps.
    void readKeepsWhatIsMissing()
    {
        ImageManager manager;
        manager.read(QJsonObject());
        // Each value is unusable in its own way: a name that is not recognised, a ratio of zero, a
        // negative resolution, a fraction where a whole number belongs, text for a number and a
        // number for a size. Each member must keep its default.
        manager.read({{"imageType", "cellspace"},
                      {"aspectRatio", 0},
                      {"pixelsPerMicron", -1},
                      {"pixelsPerSpot", 7.5},
                      {"thumbnailFraction", "big"},
                      {"physicalSize", 3}});
        QCOMPARE(manager.imageType(), ImageType::NotSet);
        QCOMPARE(manager.aspectRatio(), 1.0f);
        QCOMPARE(manager.pixelsPerMicron(), 1.0f);
        QCOMPARE(manager.pixelsPerSpot(), 7);
        QCOMPARE(manager.thumbnailFraction(), 0.3f);
        QCOMPARE(manager.physicalSize(), QSizeF(500, 500));
        QCOMPARE(manager.cacheType(), CacheType::Memory);
        // Type and group are set before the channels, so the image made by setChannels() already
        // has what it needs to compute its data.
        manager.setImageType(ImageType::CellSpace);
        manager.setSelectionGroup(m_scan.group, false);
        manager.setChannels({A()});
        QCOMPARE(manager.imageCount(), 1);
        QVERIFY(!manager.imageAt(0)->data()->is_empty());
    }

    // Images made from stored settings get their filters back, sharing the template's by uuid.
    void storedFiltersComeBack()
    {
        QSharedPointer<ImageFilter> global = createImageFilter(ImageFilterType::Median, m_manager.get());
        // Without a list the filter goes to the template. That happens before setChannels(), so
        // both images start with this very object.
        m_manager->addFilter(global);
        m_manager->setChannels({A(), B()});
        QSharedPointer<ImageFilter> own = createImageFilter(ImageFilterType::Box2D, m_manager.get());
        // The new uuid and the 7 columns are the marks by which the rebuilt filter is recognised
        // below.
        own->fromJson({{"Rows", 5}, {"Cols", 7}, {"uuid", QUuid::createUuid().toString()}});
        m_manager->addFilter(own, {m_manager->imageAt(1)});
        auto other = Session().data()->createSelectionGroup(QStringLiteral("Other"), SelectionGroup::sgSample);
        // Going to another group and back drops the images and makes them again from their stored
        // settings.
        m_manager->setSelectionGroup(other, false);
        m_manager->setSelectionGroup(m_scan.group);
        const QList<QSharedPointer<ImageFilter>> a = m_manager->imageByName("A")->filters();
        const QList<QSharedPointer<ImageFilter>> b = m_manager->imageByName("B")->filters();
        QCOMPARE(a.size(), 1);
        // The template still holds the median filter, so its uuid leads back to the same object.
        // The box filter belonged to B alone and is rebuilt from its JSON: a different object with
        // the same uuid and settings, placed after the shared one.
        QCOMPARE(a.first(), global);
        QCOMPARE(b.size(), 2);
        QCOMPARE(b.first(), global);
        QVERIFY(b.last() != own);
        QCOMPARE(b.last()->uuid(), own->uuid());
        QCOMPARE(b.last().staticCast<ImageFilterBox2D>()->cols(), 7);
    }

    void displaySlotTargets()
    {
        QSignalSpy changed(m_manager.get(), &ImageManager::imageChanged);
        QSignalSpy all(m_manager.get(), &ImageManager::imagesChanged);
        // With no images and no list given, the setting goes to the template. One imagesChanged
        // with an empty list reports it, and images made later inherit the value.
        m_manager->setScaleType(ScaleType::Logarithmic);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(all.count(), 1);
        QVERIFY(all.at(0).at(0).value<ImageList>().isEmpty());
        QCOMPARE(m_manager->templateImage().scaleType(), ScaleType::Logarithmic);
        m_manager->setChannels({A(), B()});
        QCOMPARE(m_manager->imageAt(0)->scaleType(), ScaleType::Logarithmic);
        // An explicit list leaves the template alone.
        m_manager->setInfoColor(Qt::red, {m_manager->imageAt(1)});
        QCOMPARE(m_manager->imageAt(1)->infoColor(), QColor(Qt::red));
        QCOMPARE(m_manager->templateImage().infoColor(), QColor(Qt::white));
        // An empty list reaches the images in the manager and not the template. Without the third
        // argument the limit's value changes while its type stays Auto; with true, as in the next
        // call, the type becomes Value. The range 4 to 9 on the second image shows that both calls
        // reached it.
        m_manager->setLowerLimit(4, {});
        QCOMPARE(m_manager->imageAt(0)->range().lower, 4.0);
        QCOMPARE(m_manager->imageAt(0)->lowerLimitType(), LimitType::Auto);
        m_manager->setUpperLimit(9, {}, true);
        QCOMPARE(m_manager->imageAt(1)->range(), QCPRange(4, 9));
        QCOMPARE(m_manager->imageAt(1)->upperLimitType(), LimitType::Value);
        QCOMPARE(m_manager->templateImage().upperLimitType(), LimitType::Auto);
        m_manager->setScalebarLength(12.3);
        QCOMPARE(m_manager->imageAt(0)->scalebarLength(), 12.3f);
        QSignalSpy none(m_manager.get(), &ImageManager::imagesChanged);
        m_manager->setOverlayEnabled();
        QVERIFY(m_manager->overlayEnabled());
        QCOMPARE(none.count(), 0);
    }

    void filterList()
    {
        m_manager->setChannels({A(), B()});
        const QSharedPointer<MireloImage> a = m_manager->imageAt(0);
        QSharedPointer<ImageFilter> filter = createImageFilter(ImageFilterType::Box2D, m_manager.get());
        m_manager->addFilter(filter, {a});
        // Adding the same filter again keeps it twice, while a null filter is ignored, so the
        // count is 2 and not 3.
        m_manager->addFilter(filter, {a});
        m_manager->addFilter(QSharedPointer<ImageFilter>(), {a});
        QCOMPARE(a->filters().size(), 2);
        const uint hash = a->dataHash(0);
        // The twin is a separate object with the same JSON, uuid included. Adding it still changes
        // the data hash, so the hash reflects the length of the chain and not just the set of
        // distinct filters.
        QSharedPointer<ImageFilter> twin = createImageFilter(ImageFilterType::Box2D, m_manager.get());
        QJsonObject json;
        filter->toJson(json);
        twin->fromJson(json);
        m_manager->addFilter(twin, {a});
        QVERIFY(a->dataHash(0) != hash);
        // One call takes out both entries of the filter and the twin as well, so removal cannot be
        // going by object identity.
        m_manager->removeFilter(filter, {a});
        QVERIFY(a->filters().isEmpty());
        QSignalSpy changed(m_manager.get(), &ImageManager::imageChanged);
        // Emitted after the removal, and two imageChanged signals are still expected, the first of
        // them for this image.
        emit filter->changed();
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(0).at(0).value<QSharedPointer<MireloImage>>(), a);
    }

    void moveImage()
    {
        m_manager->setChannels({A(), B(), C()});
        // A target past the end is limited to the last place: 10 with three images puts A at index
        // 2.
        m_manager->moveImage(m_manager->imageAt(0), 10);
        QCOMPARE(namesOf(imagesOf(*m_manager)), QStringList({"B", "C", "A"}));
        QCOMPARE(m_manager->channelNames(), QStringList({"B", "C", "A"}));
        QCOMPARE(m_manager->groupChannelNames().value("Scan"), QStringList({"B", "C", "A"}));
        // It shows the same channel as one of the images but is another object. The move is
        // ignored without an exception, unlike indexOf(); matching by channel would have brought A
        // to the front.
        auto stranger = QSharedPointer<MireloImage>::create(m_manager.get(), m_scan.group, A());
        m_manager->moveImage(stranger, 0);
        QCOMPARE(namesOf(imagesOf(*m_manager)), QStringList({"B", "C", "A"}));
    }
};

// The class with Q_OBJECT is declared in a source file, so the generated .moc has to be included
// after it, or its meta-object would be undefined when linking.
MIRELO_TEST(TestImageManager)
#include "tst_manager.moc"
