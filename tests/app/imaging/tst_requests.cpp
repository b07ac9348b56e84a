/*
 * Exercises how a MireloImage delivers its matrix, both through requestData() with the dataReady
 * signal and through the direct data() call. The matrices are compared as shared pointers, so
 * equality means that the very same object came out of the cache and inequality means a new build.
 * A fresh scan and manager are made ahead of each test and the manager is dropped after it. Where
 * a build has to stay in progress, a filter blocks it on a semaphore, which is opened from the
 * test thread, or from a helper thread when the test thread is itself about to wait.
 */
#include "appkit.h"
#include "imagingfixture.h"
#include "messagecapture.h"
#include "testregistry.h"

#include "base/logger.h"
#include "imagefilter.h"
#include "imagemanager.h"
#include "mireloimage.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <thread>

using MireloImaging::ImageType;
using Matrix = QSharedPointer<arma::fmat>;

namespace {

// Holds every apply until the test opens the gate.
class GateFilter : public ImageFilter
{
public:
    GateFilter() : ImageFilter(nullptr) {}
    void apply(MireloImage *, QSharedPointer<arma::Mat<float>>) override { m_gate.acquire(); }
    QWidget *settingsWidget() override { return nullptr; }
    void toJson(QJsonObject &) override {}
    void fromJson(const QJsonObject &) override {}
    void open(int n = 1) { m_gate.release(n); }

private:
    // Starts without permits, so apply() blocks until open() adds some. A permit released early is
    // kept, so opening before the build reaches the filter also lets it through.
    QSemaphore m_gate;
};

// Opens the gate from another thread after a while, so a waiting destructor can finish.
std::thread openLater(const QSharedPointer<GateFilter> &gate, int ms = 100)
{
    // The lambda copies the shared pointer, so the gate is still there when the sleep ends even if
    // the image that used it is gone.
    return std::thread([gate, ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        // Four permits let up to four apply() calls pass; unused ones simply stay in the
        // semaphore.
        gate->open(4);
    });
}

// Matrix carried by emission i of the spied signal. The spy must already hold that emission, so
// callers wait or check the count first.
Matrix received(const QSignalSpy &spy, int i = 0)
{
    return spy.at(i).at(0).value<Matrix>();
}

} // namespace

// Matrix requests: asynchronous and synchronous paths, the cache and its hash, failures, lifetimes.
class TestImageRequests : public QObject
{
    Q_OBJECT

    imgfix::Scan m_scan;
    std::unique_ptr<ImageManager> m_manager;

    QSharedPointer<MireloImage> first() { return m_manager->imageAt(0); }

private Q_SLOTS:
    void initTestCase() { appkit::enterTemporaryWorkingFolder(); }

    void init()
    {
        m_scan = imgfix::buildScan();
        m_manager = imgfix::managerOf(m_scan, true);
        QCOMPARE(m_manager->imageCount(), 3);
    }
    void cleanup() { m_manager.reset(); }

    void asynchronousRequestAndCache()
    {
        QSharedPointer<MireloImage> image = first();
        QSignalSpy ready(image.data(), &MireloImage::dataReady);
        QSignalSpy forwarded(m_manager.get(), &ImageManager::imageDataReady);
        image->requestData();
        // wait() counts only emissions that arrive while its own event loop runs, so this also
        // shows that the first result is not delivered inside requestData().
        QVERIFY(ready.wait());
        const Matrix built = received(ready);
        QCOMPARE(built->n_rows, arma::uword(11));
        QCOMPARE(built->n_cols, arma::uword(4));
        // Channel A is the point index: point 0 at x 0, y 0 paints around pixel (1, 2).
        QVERIFY(arma::uvec(arma::find_finite(*built)).n_elem > 0);
        QCOMPARE(forwarded.count(), 1);
        // Memory serves the same object at once.
        image->requestData();
        // There is no wait before this check: a cache hit has to emit before requestData()
        // returns.
        QCOMPARE(ready.count(), 2);
        QCOMPARE(received(ready, 1), built);
        QCOMPARE(image->data(), built);
        // After clearCache the same hash builds again.
        image->clearCache();
        // The old matrix is still held by built, so its address cannot be reused and different
        // pointers really mean a second object.
        QVERIFY(image->data() != built);
    }

    void noCacheRebuilds()
    {
        m_manager->read(QJsonObject{{"cacheType", "None"}});
        QSharedPointer<MireloImage> image = first();
        QSignalSpy ready(image.data(), &MireloImage::dataReady);
        image->requestData();
        QVERIFY(ready.wait());
        image->requestData();
        // A second wait is possible only because the first result was not kept; a cache hit would
        // have emitted inside requestData() and left nothing to wait for.
        QVERIFY(ready.wait());
        QVERIFY(received(ready, 0) != received(ready, 1));
        // Both temporaries live until the end of the expression, so two builds cannot share one
        // address.
        QVERIFY(image->data() != image->data());
    }

    void requestWhileComputingIsDropped()
    {
        QSharedPointer<MireloImage> image = first();
        auto gate = QSharedPointer<GateFilter>::create();
        m_manager->addFilter(gate, {image});
        QSignalSpy ready(image.data(), &MireloImage::dataReady);
        MessageCapture messages;
        image->requestData();
        image->requestData();
        QVERIFY(messages.containsText(QStringLiteral("was already calculating data for: \"A\"  -- abort!")));
        // One permit is enough, since the second request was dropped and a single build reaches
        // the filter.
        gate->open();
        QVERIFY(ready.wait());
        // Keeps the event loop running a little longer, so that a late second emission would show
        // up in the count.
        QTest::qWait(50);
        QCOMPARE(ready.count(), 1);
    }

    void imageOfAnotherThreadComputesInPlace()
    {
        int emitted = 0;
        bool cacheEmpty = false, beforeReturn = false;
        MessageCapture messages;
        QThread *worker = QThread::create([&] {
            // Created inside the worker, so the image belongs to that thread and not to the
            // manager's.
            MireloImage image(m_manager.get(), m_scan.group, m_scan.channels.at(0));
            bool returned = false;
            // Connected without a context object, the lambda runs directly in the emitting thread.
            // The plain locals need no lock because the test reads them only after the worker has
            // ended.
            QObject::connect(&image, &MireloImage::dataReady, [&](Matrix m) {
                if (!emitted)
                    beforeReturn = !returned;
                // Adds 1 for a matrix with content and 0 for a null or empty one, so two good
                // results give 2.
                emitted += m && !m->is_empty();
            });
            image.requestData();
            returned = true;
            image.requestData();
            cacheEmpty = emitted == 2;
        });
        worker->start();
        // Blocks this thread without running its event loop, so the worker's builds must finish
        // without any help from it.
        QVERIFY(worker->wait(10000));
        delete worker;
        QCOMPARE(emitted, 2);
        QVERIFY(beforeReturn);
        QVERIFY(cacheEmpty);
        QVERIFY(messages.contains(QStringLiteral("Already running in different thread!")));
    }

    void noGroupOrExternalPicture()
    {
        // Without a group and a channel there is nothing to build, yet a request still answers at
        // once, with an empty matrix instead of silence.
        MireloImage lone(m_manager.get(), nullptr, nullptr);
        QSignalSpy ready(&lone, &MireloImage::dataReady);
        lone.requestData();
        QCOMPARE(ready.count(), 1);
        QVERIFY(received(ready)->is_empty());
        QSharedPointer<MireloImage> image = first();
        QPixmap picture(4, 4);
        picture.fill(Qt::red);
        image->setExternalPixmap(picture);
        QVERIFY(image->data()->is_empty());
        image->setExternalUsesGrayscale(true);
        QVERIFY(!image->data()->is_empty());
    }

    // The cache key covers the channel's values, the selections and the cell space.
    void changedInputsBuildAgain()
    {
        QSharedPointer<MireloImage> image = first();
        const Matrix a = image->data();
        QCOMPARE(image->data(), a);
        // Same bounds, other values.
        arma::vec values = imgfix::ramp();
        // Swapping two values leaves the minimum and maximum as they were, so a key made from the
        // bounds alone would wrongly find the old matrix.
        std::swap(values[0], values[1]);
        m_scan.channels.at(0)->setData(values);
        const Matrix b = image->data();
        QVERIFY(b != a);
        QCOMPARE(image->data(), b);
        m_scan.group->selections().at(2)->setStartTimestamp(imgfix::t0 + 4.5);
        const Matrix c = image->data();
        QVERIFY(c != b);
        // Another pixels per micron from a rebuild.
        QSettings().setValue(QStringLiteral("Imaging/ImageLongLength"), 5.5);
        m_manager->buildCellSpace();
        // buildCellSpace() has already used the setting, so it can go at once, and the next
        // rebuild falls back to the default length.
        QSettings().remove(QStringLiteral("Imaging/ImageLongLength"));
        QCOMPARE(m_manager->pixelsPerMicron(), 0.05f);
        const Matrix d = image->data();
        QVERIFY(d != c);
        QCOMPARE(d->n_rows, arma::uword(6));
        QCOMPARE(image->data(), d);
        // A rebuild that yields the same space keeps the cache.
        m_manager->buildCellSpace();
        QSettings().setValue(QStringLiteral("Imaging/ImageLongLength"), 5.5);
        m_manager->buildCellSpace();
        QSettings().remove(QStringLiteral("Imaging/ImageLongLength"));
        // The default space came and went without a data() call in between, so the image sees only
        // the space with 6 rows again, not the one with 11.
        QCOMPARE(image->data()->n_rows, arma::uword(6));
    }

    void failingBuildLogsAndEmitsNothing()
    {
        m_manager->setImageType(ImageType::FromSelections);
        QSharedPointer<MireloImage> image = first();
        // Shows that the build works before the bad selection is added, so the later failure comes
        // from that selection alone.
        QVERIFY(!image->data()->is_empty());
        imgfix::addSelection(m_scan.group, imgfix::t0 - 100, imgfix::t0 - 50, QStringLiteral("Early"));
        appkit::LoggerCapture log(Logger());
        QSignalSpy ready(image.data(), &MireloImage::dataReady);
        image->requestData();
        // The computing flag must clear after a failure too; otherwise the repeated request below
        // would be dropped as already running.
        QTRY_VERIFY(!image->isComputing());
        QTest::qWait(50);
        QCOMPARE(ready.count(), 0);
        QCOMPARE(log.count(spdlog::level::critical,
                           "Uncaught exception: Selection (Early) is out of bounds for channel (A)"),
                 1);
        // Nothing was cached: the next request builds (and fails) again.
        image->requestData();
        QTRY_COMPARE(log.count(spdlog::level::critical,
                               "Uncaught exception: Selection (Early) is out of bounds for channel (A)"),
                     2);
    }

    // Dropping an image, or the manager, while its build runs: the build ends first.
    void droppedDuringBuild()
    {
        QSharedPointer<MireloImage> image = first();
        auto gate = QSharedPointer<GateFilter>::create();
        image->setFilters({gate});
        image->requestData();
        QVERIFY(image->isComputing());
        // Makes the manager let go of its images, which leaves the local pointer as the last
        // owner, so that resetting it destroys the image.
        m_manager->setSelectionGroup(QSharedPointer<SelectionGroup>(), false);
        // Must start before the reset: the destructor waits for the build, and this thread could
        // not open the gate while it is blocked there.
        std::thread opener = openLater(gate);
        QWeakPointer<MireloImage> weak = image;
        image.reset();
        QVERIFY(!weak.toStrongRef());
        opener.join();

        m_manager->setSelectionGroup(m_scan.group, true);
        QSharedPointer<MireloImage> kept = first();
        auto gate2 = QSharedPointer<GateFilter>::create();
        kept->setFilters({gate2});
        kept->requestData();
        std::thread opener2 = openLater(gate2);
        // The manager's destructor waits for the running build as well, while the image itself
        // lives on through kept.
        m_manager.reset();
        opener2.join();
        QVERIFY(!kept->isComputing());
        QVERIFY(kept->manager() == nullptr);
        QVERIFY(kept->data()->is_empty());
        QSignalSpy ready(kept.data(), &MireloImage::dataReady);
        kept->requestData();
        // With the manager gone the request is answered directly with an empty matrix, so no event
        // loop is needed before counting.
        QCOMPARE(ready.count(), 1);
        QVERIFY(received(ready)->is_empty());
    }
};

MIRELO_TEST(TestImageRequests)
#include "tst_requests.moc"
