/*
 * Checks where overlays land on their parent, whether they follow its resizing, and when a message
 * goes away. Each case builds a plain QWidget as the parent and compares the overlay's geometry,
 * in parent coordinates, with numbers worked out by hand. Results of a direct updatePosition()
 * call are compared at once; those that depend on events use the QTRY macros, which run the event
 * loop until the value matches or time runs out.
 */
#include "messagecapture.h"
#include "testregistry.h"

#include "widgets/overlaybutton.h"
#include "widgets/overlaymessage.h"
#include "widgets/overlaywidget.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// Overlay buttons and widgets pinned to their parent, and the banner along its bottom.
class TestOverlays : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row holds an anchor, the offsets from it, both sizes, two optional reference rectangles
    // and the expected top-left corner. A null rectangle counts as absent; with both null the
    // position is reckoned from the parent's own area.
    void placement_data()
    {
        QTest::addColumn<int>("anchor");
        QTest::addColumn<QPoint>("offsets");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("parentSize");
        QTest::addColumn<QRect>("provided");
        QTest::addColumn<QRect>("given");
        QTest::addColumn<QPoint>("expected");
        const QRect none;
        // With both rectangles set, the provider's corner counts: 60 + 5 = 65 and 20 + 5 = 25. The
        // given rectangle would have led to (6, 7).
        QTest::newRow("top left, provider wins")
            << int(OverlayButton::TopLeft) << QPoint(5, 5) << QSize(25, 25) << QSize(400, 300)
            << QRect(60, 20, 300, 200) << QRect(1, 2, 50, 50) << QPoint(65, 25);
        QTest::newRow("top left, given rectangle")
            << int(OverlayButton::TopLeft) << QPoint(5, 5) << QSize(25, 25) << QSize(400, 300) << none
            << QRect(10, 20, 50, 50) << QPoint(15, 25);
        // At the right and bottom edges the offset runs inwards and the overlay's own size is
        // taken off too: 200 - 25 - 10 = 165.
        QTest::newRow("top right") << int(OverlayButton::TopRight) << QPoint(10, 10) << QSize(25, 25) << QSize(200, 100)
                                   << none << none << QPoint(165, 10);
        QTest::newRow("bottom left") << int(OverlayButton::BottomLeft) << QPoint(20, 20) << QSize(25, 25)
                                     << QSize(200, 100) << none << none << QPoint(20, 55);
        QTest::newRow("bottom right") << int(OverlayButton::BottomRight) << QPoint(10, 10) << QSize(25, 25)
                                      << QSize(200, 100) << none << none << QPoint(165, 65);
        // The overlay is centred on both axes: (101 - 25) / 2 = 38 and (51 - 25) / 2 = 13.
        QTest::newRow("centre") << int(OverlayButton::Centre) << QPoint(0, 0) << QSize(25, 25) << QSize(101, 51) << none
                                << none << QPoint(38, 13);
        QTest::newRow("coordinates") << int(OverlayButton::Coords) << QPoint(7, 9) << QSize(25, 25) << QSize(101, 51)
                                     << none << none << QPoint(7, 9);
    }

    void placement()
    {
        QFETCH(int, anchor);
        QFETCH(QPoint, offsets);
        QFETCH(QSize, size);
        QFETCH(QSize, parentSize);
        QFETCH(QRect, provided);
        QFETCH(QRect, given);
        QFETCH(QPoint, expected);
        QWidget parent;
        parent.resize(parentSize);
        auto *button = new OverlayButton(&parent, anchor, offsets.x(), offsets.y());
        if (!provided.isNull())
            button->setReferenceRectProvider([provided] { return provided; });
        button->resize(size);
        button->updatePosition(given);
        QCOMPARE(button->geometry(), QRect(expected, size));

        // An OverlayWidget must land on the same spot. The provider row is left out because only
        // the button was given a provider.
        if (provided.isNull()) {
            auto *widget = new OverlayWidget(&parent, anchor, offsets.x(), offsets.y());
            widget->resize(size);
            widget->updatePosition(given);
            QCOMPARE(widget->geometry(), QRect(expected, size));
        }
    }

    void followsParentOnceInstalled()
    {
        QWidget parent;
        parent.resize(200, 100);
        auto *widget = new OverlayWidget(&parent, OverlayButton::BottomRight, 10, 10);
        widget->resize(25, 25);
        // The widget hears of the parent's resizing through this filter. At 300 x 200 its corner
        // moves to 300 - 25 - 10 = 265 and 200 - 25 - 10 = 165.
        parent.installEventFilter(widget);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        parent.resize(300, 200);
        QTRY_COMPARE(widget->pos(), QPoint(265, 165));
    }

    void parentlessOverlayStaysPut()
    {
        MessageCapture capture;
        OverlayButton button(nullptr, OverlayButton::BottomRight, 10, 10);
        button.setGeometry(3, 4, 25, 25);
        button.updatePosition(QRect(0, 0, 200, 100));
        QCOMPARE(button.geometry(), QRect(3, 4, 25, 25));
        QVERIFY(capture.containsText(QStringLiteral("OverlayButton::updatePosition")));
        QVERIFY(capture.containsText(QStringLiteral("Couldn't cast parent to QWidget..!?")));
    }

    void messageSitsAtTheBottomAndFollows()
    {
        QWidget parent;
        parent.resize(500, 300);
        // The width is a share of the parent's, 0.8 * 500 = 400, and the height is the fixed 40.
        // Centred, x becomes (500 - 400) / 2 = 50; with 10 left free below, y becomes 300 - 40 -
        // 10 = 250.
        auto *message = new OverlayMessage(&parent, OverlayMessage::Info, QStringLiteral("Done"), 0, 0.8f, 40, 10);
        QCOMPARE(message->size(), QSize(400, 40));
        QCOMPARE(message->property("mirelo_type").toString(), QStringLiteral("OverlayMessage"));
        message->updatePosition();
        QCOMPARE(message->geometry(), QRect(50, 250, 400, 40));
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        // No filter is installed here, yet the message must follow: 0.8 * 600 = 480 wide, x = (600
        // - 480) / 2 = 60, y = 200 - 40 - 10 = 150.
        parent.resize(600, 200);
        QTRY_COMPARE(message->geometry(), QRect(60, 150, 480, 40));
    }

    void addedWidgetsSitBeforeTheCloseButton()
    {
        QWidget parent;
        parent.resize(500, 300);
        auto *message = new OverlayMessage(&parent, OverlayMessage::Warning, QStringLiteral("Working"));
        auto *first = new QPushButton(QStringLiteral("One"));
        auto *second = new QPushButton(QStringLiteral("Two"));
        message->addButton(first);
        message->addButton(second);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        auto *close = message->findChild<QPushButton *>(QStringLiteral("closeButton"));
        QVERIFY(close);
        QVERIFY(!close->icon().isNull());
        auto *layout = qobject_cast<QHBoxLayout *>(message->layout());
        // Added buttons keep their order of adding, from index 2 on, and push the close button
        // behind them. The x positions below mean something only once the shown parent has laid
        // out its children.
        QCOMPARE(layout->indexOf(first), 2);
        QCOMPARE(layout->indexOf(second), 3);
        QCOMPARE(layout->indexOf(close), 4);
        QVERIFY(first->x() < second->x());
        QVERIFY(second->x() < close->x());
    }

    // The last argument is the timeout in seconds: 5 closes by itself, 0 stays open, and the
    // message with 1 is closed early through its button. They live on the heap because closing
    // deletes them, which turns the QPointers null.
    void timeoutClosesAndDeletes()
    {
        QWidget parent;
        parent.resize(500, 300);
        QPointer<OverlayMessage> timed = new OverlayMessage(&parent, OverlayMessage::Info, QStringLiteral("Five"), 5);
        QPointer<OverlayMessage> kept = new OverlayMessage(&parent, OverlayMessage::Info, QStringLiteral("Kept"), 0);
        QPointer<OverlayMessage> early = new OverlayMessage(&parent, OverlayMessage::Error, QStringLiteral("Early"), 1);
        // A spy keeps its count after the sender is deleted, so the single closing signal can
        // still be checked then.
        QSignalSpy closed(timed.data(), &OverlayMessage::overlayClosed);
        QSignalSpy earlyClosed(early.data(), &OverlayMessage::overlayClosed);
        parent.show();
        QElapsedTimer clock;
        clock.start();
        early->findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
        QTRY_VERIFY(early.isNull());
        QCOMPARE(earlyClosed.count(), 1);
        QTest::qWait(4000);
        QVERIFY(timed);
        QTRY_VERIFY_WITH_TIMEOUT(timed.isNull(), 3000);
        QVERIFY(clock.elapsed() >= 4750); // a coarse timer may fire up to 5 % early
        QCOMPARE(closed.count(), 1);
        QVERIFY(kept);
        QVERIFY(kept->isVisible());
    }

    // Without a parent the constructor logs something and still applies the height of 40, while
    // updatePosition() leaves the position alone.
    void parentlessMessageIsNeverPlaced()
    {
        MessageCapture capture;
        OverlayMessage message(nullptr, OverlayMessage::Info, QStringLiteral("Alone"), 0, 0.8f, 40, 10);
        QVERIFY(!capture.lines().isEmpty());
        QCOMPARE(message.height(), 40);
        const QPoint before = message.pos();
        message.updatePosition();
        QCOMPARE(message.pos(), before);
    }
};

MIRELO_TEST(TestOverlays)
#include "tst_overlays.moc"
