/*
 * Runs an ImagingThumbnailsView against a real ImageManager and watches its items, its rendering
 * batches and its layout refreshes. A helper struct builds scan, manager and view, then waits for
 * the first batch, so in automatic mode a test starts with one plot per map. Tests change the
 * manager or emit its signals themselves and push the view's queued reaction through by hand. To
 * catch a batch halfway, they first occupy the global thread pool, which keeps new renderings
 * waiting until the workers are let go.
 */
#include "base/settings.h"
#include "imagingfixture.h"
#include "messagecapture.h"
#include "testregistry.h"

#include "graphicsflowlayout.h"
#include "imagegraphicsitem2d.h"
#include "imagemanager.h"
#include "imagingthumbnailsview.h"
#include "mireloimage.h"
#include "widgets/overlaymessage.h"

#include <QProgressBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QToolButton>
#include <QtConcurrent>
#include <QtTest>

#include <chrono>
#include <thread>

using namespace MireloImaging;

namespace {

// Holds every worker of the global pool until released, so a batch stays in progress.
class PoolBlock
{
public:
    PoolBlock()
    {
        // One blocking task per pool thread takes up the whole pool, so whatever is queued
        // afterwards has to wait for the release.
        const int threads = QThreadPool::globalInstance()->maxThreadCount();
        for (int i = 0; i < threads; ++i)
            m_held << QtConcurrent::run([this] { m_gate.acquire(); });
        // Without this wait a rendering queued right after construction could still find a free
        // thread and finish early.
        QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), threads, 5000);
    }
    ~PoolBlock()
    {
        // The tasks wait on a member of this object, so they have to be finished before the
        // members are destroyed.
        release();
        if (m_later.joinable())
            m_later.join();
    }
    // Lets the workers go from another thread after a while, for a GUI thread that is about to wait.
    void releaseLater(int ms)
    {
        m_later = std::thread([this, ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            m_gate.release(m_held.size());
        });
    }
    void release()
    {
        // If releaseLater() was used, its thread hands out all the permits and joining it is
        // enough. Otherwise the missing ones are released here. With 8 threads the first call
        // releases 8 - 0 = 8 and a second one 8 - 8 = 0, so repeating the call, as the destructor
        // does, changes nothing.
        if (m_later.joinable())
            m_later.join();
        else
            m_gate.release(m_held.size() - m_released);
        m_released = m_held.size();
        for (auto &f : m_held)
            f.waitForFinished();
    }

private:
    QSemaphore m_gate;
    QList<QFuture<void>> m_held;
    // Permits already handed out, kept so that a repeated release() adds no more.
    int m_released = 0;
    std::thread m_later;
};

// The member order matters: the manager is built from the scan, and since members are destroyed in
// reverse, the view goes before the manager it was given.
struct Overview
{
    imgfix::Scan scan = imgfix::buildScan();
    std::unique_ptr<ImageManager> manager = imgfix::managerOf(scan, false);
    std::unique_ptr<ImagingThumbnailsView> view;
    QSharedPointer<MireloImage> a, b, c;

    explicit Overview(bool automatic = true)
    {
        // Stored before the view is created, so the view has the wanted update mode from its
        // start.
        QSettings().setValue(QStringLiteral("Imaging/AutomaticUpdate"), automatic);
        view = std::make_unique<ImagingThumbnailsView>();
        view->resize(1000, 700);
        view->setImageManager(manager.get());
        // The channels come after the view is attached, so the thumbnails have to appear through
        // the manager's notifications.
        manager->setChannels(scan.channels, true);
        QTRY_COMPARE(view->flowLayout()->count(), 3);
        a = manager->imageAt(0);
        b = manager->imageAt(1);
        c = manager->imageAt(2);
        // The images as created are rendered first.
        waitForBatch();
    }
    void waitForBatch() { QTRY_VERIFY_WITH_TIMEOUT(!view->isProcessing(), 20000); }
    int plots(const QSharedPointer<MireloImage> &image) const { return view->itemOf(image)->plotCount(); }
    // Reports images as changed although nothing about them differs. Sending just the view's
    // posted calls delivers its reaction without running the event loop, so the caller sees the
    // state right after the reaction.
    void changed(const QList<QSharedPointer<MireloImage>> &images)
    {
        Q_EMIT manager->imagesChanged(images);
        // The queued reaction arrives.
        QCoreApplication::sendPostedEvents(view.get(), QEvent::MetaCall);
    }
};

} // namespace

// The thumbnail overview: items following the manager, batches, the throttle, abort and teardown.
class TestThumbnails : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { Settings::instance()->clear(); }

    void itemsFollowTheManager()
    {
        Overview o;
        QCOMPARE(o.view->flowLayout()->itemAt(0), o.view->itemOf(o.a));
        QCOMPARE(o.view->flowLayout()->itemAt(2), o.view->itemOf(o.c));
        QVERIFY(o.view->itemOf(o.a)->isThumbnail());
        QCOMPARE(o.plots(o.a), 1);
        QVERIFY(o.view->overlay()->isHidden());

        // Discarding B leaves A and C.
        Q_EMIT o.manager->imageDiscarded(o.b, 1);
        QCOMPARE(o.view->flowLayout()->count(), 2);
        QCOMPARE(o.view->flowLayout()->itemAt(1), o.view->itemOf(o.c));
        // The image itself is still held by o.b; only its item has gone from the view.
        QVERIFY(!o.view->itemOf(o.b));

        // Cleared: no thumbnails, nothing pending; the scene keeps its size until the next refresh.
        const QRectF before = o.view->scene()->sceneRect();
        Q_EMIT o.manager->imagesCleared();
        QTRY_COMPARE(o.view->flowLayout()->count(), 0);
        QVERIFY(o.view->pendingImages().isEmpty());
        QCOMPARE(o.view->scene()->sceneRect(), before);
    }

    void gridAndDoubleClick()
    {
        Overview o;
        qreal left, top, right, bottom;
        o.view->flowLayout()->getContentsMargins(&left, &top, &right, &bottom);
        // Sets the viewport, not the widget, to 1000 pixels plus margins by adding what the frame
        // takes up. With margins of 9 on both sides and 2 pixels of frame, the widget would become
        // 1000 + 18 + 2 = 1020 wide.
        o.view->resize(int(1000 + left + right) + o.view->width() - o.view->viewport()->width(), 700);
        o.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(o.view.get()));
        o.view->refreshLayout();
        // Thumbnails 451 pixels wide: two per row of 1000.
        const QSizeF thumb = o.view->itemOf(o.a)->effectiveSizeHint(Qt::PreferredSize);
        QCOMPARE(thumb.width(), 451.0);
        // The second column starts at 451 + 6 pixels of spacing = 457. Two thumbnails need 908
        // pixels and a third would need 1365, so C wraps to the next row.
        QCOMPARE(o.view->itemOf(o.b)->pos(), QPointF(left + 457, top));
        QCOMPARE(o.view->itemOf(o.c)->pos(), QPointF(left, top + thumb.height() + 6));
        QCOMPARE(o.view->scene()->sceneRect().width(), qreal(o.view->viewport()->width()));
        QCOMPARE(o.view->scene()->sceneRect().height(), top + 2 * thumb.height() + 6 + bottom);

        QSignalSpy clicked(o.view.get(), &ImagingThumbnailsView::imageDoubleClicked);
        const QPoint onB = o.view->mapFromScene(o.view->itemOf(o.b)->sceneBoundingRect().center());
        QTest::mouseDClick(o.view->viewport(), Qt::LeftButton, Qt::NoModifier, onB);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.at(0).at(0).value<QSharedPointer<MireloImage>>(), o.b);
        // 980 pixels from the left margin lies beyond the end of B at 908, so this double click
        // hits no image and must not be reported.
        const QPoint beside = o.view->mapFromScene(QPointF(left + 1000 - 20, top + 20));
        QTest::mouseDClick(o.view->viewport(), Qt::LeftButton, Qt::NoModifier, beside);
        QCOMPARE(clicked.count(), 1);
    }

    void supersededBatch()
    {
        Overview o;
        MessageCapture messages;
        PoolBlock block;
        // New settings for every map: each needs a new picture.
        o.manager->setColorGradient(QCPColorGradient::gpJet);
        QCoreApplication::sendPostedEvents(o.view.get(), QEvent::MetaCall);
        // With the pool blocked, the batch cannot end between this check and the next request.
        QVERIFY(o.view->isProcessing());
        QVERIFY(!o.view->overlay()->isHidden());
        QCOMPARE(o.view->progressBar()->maximum(), 3);

        // The second list supersedes the first, whose unrendered maps go along, each once. The view
        // waits for the cancelled batch, whose workers are let go meanwhile.
        block.releaseLater(300);
        o.manager->setColorGradient(QCPColorGradient::gpHot, {o.b});
        QCoreApplication::sendPostedEvents(o.view.get(), QEvent::MetaCall);
        QVERIFY(messages.contains(
            QStringLiteral("NOTE: Images were already being processed from some earlier request...")));
        // B was asked for last and comes first, followed by the leftovers A and C in their old
        // order. B is in both lists but counts once, so the maximum is 3 and not 4.
        QCOMPARE(o.view->processingImages(), (QList<QSharedPointer<MireloImage>>{o.b, o.a, o.c}));
        QCOMPARE(o.view->progressBar()->maximum(), 3);
        QCOMPARE(o.view->progressBar()->value(), 0);
        o.waitForBatch();
        // One plot from creation and one from the second batch; a third would mean that the
        // cancelled batch had drawn as well.
        for (const auto &image : {o.a, o.b, o.c})
            QCOMPARE(o.plots(image), 2);
        QVERIFY(o.view->overlay()->isHidden());
    }

    void onDemand()
    {
        Overview o(false);
        o.changed({o.a, o.b});
        o.changed({o.b, o.c});
        // The lists A, B and B, C merge into three images, with B held once.
        QCOMPARE(o.view->pendingImages().size(), 3);
        QVERIFY(!o.view->isProcessing());
        o.view->updateNow();
        QVERIFY(o.view->pendingImages().isEmpty());
        o.waitForBatch();
        // The maps as created were pending too; each is rendered once.
        QCOMPARE(o.plots(o.a) + o.plots(o.b) + o.plots(o.c), 3);

        // Nothing pending: an empty batch that ends at once.
        o.view->updateNow();
        // Even an empty batch shows the overlay first; it is hidden only when the end of the batch
        // is handled in the event loop.
        QVERIFY(!o.view->overlay()->isHidden());
        o.waitForBatch();
        QVERIFY(o.view->overlay()->isHidden());
    }

    void abortKeepsPictures()
    {
        Overview o;
        // Copies of a pixmap share its cache key until one is changed, so an equal key later
        // proves that the item still shows the same picture.
        const QPixmap before = o.view->itemOf(o.a)->mapPixmap();
        PoolBlock block;
        o.manager->setColorGradient(QCPColorGradient::gpJet);
        QCoreApplication::sendPostedEvents(o.view.get(), QEvent::MetaCall);
        QVERIFY(o.view->isProcessing());
        // The click comes while the workers are still held, so no rendering of this batch has
        // started when it is aborted.
        QTest::mouseClick(o.view->abortButton(), Qt::LeftButton);
        block.release();
        o.waitForBatch();
        QVERIFY(o.view->overlay()->isHidden());
        QCOMPARE(o.plots(o.a), 1);
        QCOMPARE(o.view->itemOf(o.a)->mapPixmap().cacheKey(), before.cacheKey());
        // Aborted images are not put back among the pending ones, so a later update does not pick
        // them up by itself.
        QVERIFY(o.view->pendingImages().isEmpty());
    }

    void throttle()
    {
        Overview o;
        QDateTime now = QDateTime::currentDateTime();
        // The view reads the time through a reference to the local variable, so assigning to it
        // moves the clock without any real waiting.
        o.view->setClock([&now] { return now; });
        o.view->refreshLayout();
        const QDateTime first = now;
        // Keeps the batch open, so that its closing refresh cannot disturb the two checks in
        // between.
        PoolBlock block;
        o.changed({o.a});
        // The two attempts enclose the limit: 50 ms after the last refresh nothing happens, 150 ms
        // after it the refresh runs.
        now = first.addMSecs(50);
        o.view->refreshLayout();
        QCOMPARE(o.view->lastRefresh(), first);
        now = first.addMSecs(150);
        o.view->refreshLayout();
        QCOMPARE(o.view->lastRefresh(), now);
        // The refresh after the batch runs whatever the time.
        const QDateTime last = now;
        // 10 ms would be too soon for an ordinary refresh, so a new time stamp can only come from
        // the one that ends the batch.
        now = last.addMSecs(10);
        block.release();
        o.waitForBatch();
        QCOMPARE(o.view->lastRefresh(), last.addMSecs(10));
    }

    void destroyedMidBatch()
    {
        Overview o;
        o.changed({o.a, o.b, o.c});
        QVERIFY(o.view->isProcessing());
        // Nothing holds the pool here, so the view may go while renderings are running or waiting.
        // The wait afterwards runs the event loop, where results for the destroyed view would turn
        // up.
        o.view.reset();
        // Queued renderings for the gone view are dropped with it.
        QTest::qWait(50);
        QVERIFY(!o.view);
    }
};

MIRELO_TEST(TestThumbnails)
#include "tst_thumbnails.moc"
