/*
 * Drives the single-image view and the carousel around it with synthetic wheel, touch, key and
 * button input, then checks what they show. A test builds its own scan and manager first and hands
 * the view or carousel a raw pointer to that manager, so the widgets, declared later, are
 * destroyed before it. The drawing tests emit the manager's signals by hand with small matrices,
 * which puts content and order of arrival under their control. Redraws come through the event
 * loop, so they are polled or waited for, while zoom and button states are read straight after the
 * input.
 */
#include "base/settings.h"
#include "imagingfixture.h"
#include "testregistry.h"

#include "image2d.h"
#include "imagecarousel.h"
#include "imagegraphicsitem2d.h"
#include "imagemanager.h"
#include "mireloimage.h"
#include "widgets/overlaybutton.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

using namespace MireloImaging;

namespace {

// The member order matters: the manager's initializer reads the scan, so the scan has to be
// declared, and thus built, first.
struct Session3
{
    imgfix::Scan scan = imgfix::buildScan();
    std::unique_ptr<ImageManager> manager = imgfix::managerOf(scan, false);
};

// Values from 0 up to top.
QSharedPointer<arma::fmat> upTo(float top)
{
    auto m = QSharedPointer<arma::fmat>::create(8, 4);
    // Dividing by n_elem - 1 makes the last element exactly top: with 32 elements and top 70,
    // element 0 is 0 and element 31 is 70.
    for (arma::uword i = 0; i < m->n_elem; ++i)
        (*m)[i] = top * float(i) / float(m->n_elem - 1);
    return m;
}

} // namespace

// The single-map view and the carousel around it.
class TestImageViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function, so settings stored by one test can't alter the
    // next.
    void init() { Settings::instance()->clear(); }

    void wheelZoom()
    {
        Session3 s;
        s.manager->setChannels(s.scan.channels, true);
        Image2D view(nullptr, s.manager.get());
        view.resize(600, 600);
        // The scene is far larger than the 600 pixel view, which leaves the view room to scroll;
        // without it the point under the cursor could not be held in place while zooming.
        view.scene()->setSceneRect(0, 0, 4000, 4000);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.centerOn(2000, 2000);
        const QPoint cursor(150, 200);
        const QPointF before = view.mapToScene(cursor);
        auto wheel = [&](QPoint delta, Qt::KeyboardModifiers modifiers) {
            // The empty point is the pixel delta; the movement travels in the angle delta, where
            // 120 is one notch of an ordinary wheel.
            QWheelEvent event(QPointF(cursor), view.viewport()->mapToGlobal(cursor), QPoint(), delta, Qt::NoButton,
                              modifiers, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(view.viewport(), &event);
        };
        wheel(QPoint(0, 120), Qt::ControlModifier);
        QCOMPARE(view.transform().m11(), 1.15);
        const QPointF after = view.mapToScene(cursor);
        // Scroll positions are whole pixels, so the scene point under the cursor may shift by a
        // fraction; 1.5 scene units allow for that rounding.
        QVERIFY2(
            QLineF(before, after).length() < 1.5,
            qPrintable(QStringLiteral("%1,%2 -> %3,%4").arg(before.x()).arg(before.y()).arg(after.x()).arg(after.y())));
        // With Shift held as well, the same notch must leave the scale alone.
        wheel(QPoint(0, 120), Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(view.transform().m11(), 1.15);
        // A delta with x = 120 and y = 0 undoes the earlier step: 1.15 goes back to 1, within
        // rounding error.
        wheel(QPoint(120, 0), Qt::ControlModifier);
        QVERIFY(std::abs(view.transform().m11() - 1.0) < 1e-12);
    }

    void pinchZoom()
    {
        Session3 s;
        Image2D view(nullptr, s.manager.get());
        view.resize(400, 400);
        QTouchDevice *device = QTest::createTouchDevice();
        // Two fingers from 100 to 200 pixels apart, or one finger.
        auto touch = [&](QEvent::Type type, Qt::TouchPointState state, QList<QPointF> to) {
            // The start points stay 100 pixels apart in every event, so the pinch factor is the
            // current distance divided by 100.
            const QList<QPointF> from{QPointF(100, 100), QPointF(200, 100)};
            QList<QTouchEvent::TouchPoint> points;
            for (int i = 0; i < to.size(); ++i) {
                QTouchEvent::TouchPoint p(i);
                p.setStartPos(from.at(i));
                p.setPos(to.at(i));
                p.setState(state);
                points << p;
            }
            QTouchEvent event(type, device, Qt::NoModifier, state, points);
            // True only if the view both handled the event and left it accepted, so the checks
            // below also prove that the touch was consumed.
            return QCoreApplication::sendEvent(view.viewport(), &event) && event.isAccepted();
        };
        view.scale(1.15, 1.15); // a wheel zoom, discarded by the pinch
        QVERIFY(touch(QEvent::TouchBegin, Qt::TouchPointPressed, {QPointF(100, 100), QPointF(200, 100)}));
        QVERIFY(touch(QEvent::TouchUpdate, Qt::TouchPointMoved, {QPointF(50, 100), QPointF(250, 100)}));
        // The fingers are now 200 apart, giving 200 / 100 = 2. Had the wheel's 1.15 been kept,
        // this would be 2.3.
        QCOMPARE(view.transform().m11(), 2.0);
        // During the gesture only the transform changes; zoom() takes over the new factor at
        // TouchEnd.
        QCOMPARE(view.zoom(), 1.0);
        QVERIFY(touch(QEvent::TouchEnd, Qt::TouchPointReleased, {QPointF(50, 100), QPointF(250, 100)}));
        QCOMPARE(view.zoom(), 2.0);
        QCOMPARE(view.transform().m11(), 2.0);
        // The next pinch starts from the kept zoom; one finger changes nothing and is consumed.
        QVERIFY(touch(QEvent::TouchUpdate, Qt::TouchPointMoved, {QPointF(75, 100), QPointF(225, 100)}));
        // 150 / 100 = 1.5, times the kept zoom of 2, gives 3.
        QCOMPARE(view.transform().m11(), 3.0);
        QVERIFY(touch(QEvent::TouchUpdate, Qt::TouchPointMoved, {QPointF(10, 10)}));
        QCOMPARE(view.transform().m11(), 3.0);
    }

    void deliveries()
    {
        Session3 s;
        s.manager->setChannels(s.scan.channels, true);
        const auto a = s.manager->imageAt(0);
        Image2D view(nullptr, s.manager.get());
        view.resize(500, 800);
        QSignalSpy redrawn(&view, &Image2D::redrawn);

        // Hidden: a delivery is ignored.
        view.setImage(a);
        Q_EMIT s.manager->imageDataReady(a, upTo(1));
        // Gives a deferred redraw time to happen, so that the zero below means more than "not
        // yet".
        QTest::qWait(20);
        QCOMPARE(redrawn.count(), 0);
        QVERIFY(!view.item()->image());

        // Shown: the matrix is requested again (the item shows another image) and drawn.
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTRY_VERIFY(redrawn.count() >= 1);
        QCOMPARE(view.item()->image(), a);
        QCOMPARE(view.scaleLabel()->pixmap(Qt::ReturnByValue).size(), QSize(150, 600));

        // Two deliveries before the loop comes round: only the newer is drawn.
        redrawn.clear();
        // Counted beforehand so that the check below can show that two deliveries cost exactly one
        // plot.
        const int plots = view.item()->plotCount();
        view.resetDisplayHash();
        Q_EMIT s.manager->imageDataReady(a, upTo(1));
        Q_EMIT s.manager->imageDataReady(a, upTo(70));
        QTRY_COMPARE(redrawn.count(), 1);
        // The count has already reached 1; a late second redraw would show up during this wait.
        QTest::qWait(20);
        QCOMPARE(redrawn.count(), 1);
        QCOMPARE(view.item()->plotCount(), plots + 1);
        // The colour scale is that of the newer matrix.
        auto scaleOf = [&](float value) {
            ImageGraphicsItem2D reference(s.manager.get(), a);
            reference.setImageData(upTo(value));
            return reference.scalePixmap().toImage();
        };
        // Guards the next check: if both ranges gave the same scale picture, a match with 70 would
        // prove nothing.
        QVERIFY(scaleOf(70) != scaleOf(1));
        QCOMPARE(view.item()->scalePixmap().toImage(), scaleOf(70));

        // Another image's delivery is dropped.
        Q_EMIT s.manager->imageDataReady(s.manager->imageAt(1), upTo(3));
        QTest::qWait(20);
        QCOMPARE(redrawn.count(), 1);

        // Cleared: no image, empty label, the item paints the cross.
        Q_EMIT s.manager->imagesCleared();
        // Read with no wait in between, so the view has to clear itself within the emit.
        QVERIFY(!view.image());
        QVERIFY(!view.item()->image());
        QVERIFY(view.scaleLabel()->pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(view.item()->mapPixmap().isNull());
    }

    void showPicksTheFirstImage()
    {
        Session3 s;
        s.manager->setChannels(s.scan.channels, true);
        Image2D view(nullptr, s.manager.get());
        QSignalSpy redrawn(&view, &Image2D::redrawn);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // No image was set on the view; showing it is what selects the manager's first one.
        QCOMPARE(view.image(), s.manager->imageAt(0));
        QTRY_VERIFY(redrawn.count() >= 1);
    }

    void carouselButtons()
    {
        Session3 s;
        QWidget overview;
        overview.resize(800, 600);
        ImageCarousel carousel(s.manager.get(), &overview);
        s.manager->setChannels(s.scan.channels, true);
        // The carousel existed before the channels were set, so its chooser must have filled
        // itself from the manager's change.
        QCOMPARE(carousel.imageChooser()->count(), 3);
        const auto a = s.manager->imageAt(0), b = s.manager->imageAt(1), c = s.manager->imageAt(2);

        auto buttons = [&] {
            return qMakePair(carousel.previousButton()->isEnabled(), carousel.nextButton()->isEnabled());
        };
        carousel.setImage(a);
        // The pair is (previous, next): at the first of three images only next is enabled.
        QCOMPARE(buttons(), qMakePair(false, true));
        // click() does nothing on a disabled button, so the image stays at the first.
        carousel.previousButton()->click();
        QCOMPARE(carousel.imageView()->image(), a);
        QCOMPARE(buttons(), qMakePair(false, true));
        carousel.nextButton()->click();
        carousel.nextButton()->click();
        QCOMPARE(carousel.imageView()->image(), c);
        QCOMPARE(buttons(), qMakePair(true, false));
        QCOMPARE(carousel.imageChooser()->currentText(), c->name());
        carousel.nextButton()->click();
        QCOMPARE(carousel.imageView()->image(), c);

        // Chosen by name: the image and the buttons follow, the remembered name does not.
        carousel.setImage(a);
        // Setting the index from code does not emit textActivated, which Qt reserves for a choice
        // by the user, so the signal is emitted by hand afterwards.
        carousel.imageChooser()->setCurrentIndex(2);
        Q_EMIT carousel.imageChooser()->textActivated(c->name());
        QCOMPARE(carousel.imageView()->image(), c);
        QCOMPARE(buttons(), qMakePair(true, false));
        QCOMPARE(carousel.currentName(), a->name());

        // The colour scale toggle starts on.
        QVERIFY(carousel.colorScaleButton()->isChecked());
        carousel.colorScaleButton()->toggle();
        QVERIFY(!carousel.imageView()->isColorScaleVisible());
    }

    void carouselSingleAndStale()
    {
        Session3 s;
        QWidget overview;
        ImageCarousel carousel(s.manager.get(), &overview);
        s.manager->setChannels({s.scan.channels.first()}, true);
        carousel.setImage(s.manager->imageAt(0));
        QVERIFY(!carousel.previousButton()->isEnabled());
        QVERIFY(!carousel.nextButton()->isEnabled());

        // An image the manager holds no more: paging does nothing and both buttons go off.
        s.manager->setChannels(s.scan.channels, true);
        // Built directly instead of by the manager, so the manager's own list doesn't contain it.
        const auto stale = QSharedPointer<MireloImage>::create(s.manager.get(), s.scan.group, s.scan.channels.at(1));
        stale->setName(QStringLiteral("gone"));
        carousel.setImage(stale);
        // Enabled by force, because a click on a disabled button would never reach the paging
        // code.
        carousel.nextButton()->setEnabled(true);
        carousel.nextButton()->click();
        QCOMPARE(carousel.imageView()->image(), stale);
        QVERIFY(!carousel.previousButton()->isEnabled());
        QVERIFY(!carousel.nextButton()->isEnabled());
        // Choosing a name the manager lacks changes nothing.
        Q_EMIT carousel.imageChooser()->textActivated(QStringLiteral("no such map"));
        QCOMPARE(carousel.imageView()->image(), stale);
    }

    void carouselRecreatedImages()
    {
        Session3 s;
        QWidget overview;
        ImageCarousel carousel(s.manager.get(), &overview);
        s.manager->setChannels(s.scan.channels, true);
        const auto b = s.manager->imageAt(1);
        carousel.setImage(b);
        // The manager makes its images anew for another group of the same channels.
        auto group = Session().data()->createSelectionGroup(QStringLiteral("Other"), SelectionGroup::sgSample);
        for (const auto &selection : s.scan.group->selections())
            imgfix::addSelection(group, selection->startTimestamp(), selection->endTimestamp(), selection->name());
        s.manager->setSelectionGroup(group, true);
        QCOMPARE(carousel.imageChooser()->count(), 3);
        QCOMPARE(carousel.imageChooser()->itemText(0), s.manager->imageAt(0)->name());
        const auto again = s.manager->imageByName(b->name());
        // b still holds the old image, so its address can't be reused and the pointers differ only
        // if a new image was made.
        QVERIFY(again != b);
        // The carousel has moved to the new object with the same name without another setImage
        // call.
        QCOMPARE(carousel.imageView()->image(), again);
        QCOMPARE(carousel.imageChooser()->currentText(), b->name());
    }

    void escapeAndResize()
    {
        // The overview records the keys that reach it.
        class Overview : public QWidget
        {
        public:
            int escapes = 0;

        protected:
            void keyPressEvent(QKeyEvent *event) override
            {
                if (event->key() == Qt::Key_Escape)
                    ++escapes;
                // The base class still gets the key, so counting doesn't change how the widget
                // treats it.
                QWidget::keyPressEvent(event);
            }
        } overview;
        Session3 s;
        overview.resize(640, 480);
        ImageCarousel carousel(s.manager.get(), &overview);
        overview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&overview));
        carousel.show();
        QCOMPARE(carousel.size(), overview.size());
        QCOMPARE(carousel.imageView()->size(), overview.size());

        overview.resize(700, 500);
        // Polled, since the carousel may follow the overview's resize only once events are
        // processed.
        QTRY_COMPARE(carousel.size(), QSize(700, 500));
        QCOMPARE(carousel.imageView()->size(), QSize(700, 500));

        QSignalSpy hidden(&carousel, &ImageCarousel::hidden);
        QTest::keyClick(&overview, Qt::Key_Escape);
        QCOMPARE(hidden.count(), 1);
        QVERIFY(carousel.isHidden());
        // The key closed the carousel and still arrived at the overview, so closing must not
        // swallow it.
        QCOMPARE(overview.escapes, 1);
        // While hidden the carousel does not follow resizes.
        overview.resize(600, 400);
        QTest::qWait(20);
        QCOMPARE(carousel.size(), QSize(700, 500));

        carousel.show();
        // This time the key goes to the inner view, which would have the focus in use; it has to
        // close the carousel as well.
        QTest::keyClick(carousel.imageView(), Qt::Key_Escape);
        // The spy is never cleared, so the count runs on: 1 after the first Escape, 2 here, 3
        // after the back button.
        QCOMPARE(hidden.count(), 2);
        QVERIFY(carousel.isHidden());

        // The back button closes it too.
        carousel.show();
        carousel.backButton()->click();
        QCOMPARE(hidden.count(), 3);
    }
};

MIRELO_TEST(TestImageViews)
#include "tst_imageviews.moc"
