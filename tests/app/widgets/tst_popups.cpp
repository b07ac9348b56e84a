/*
 * Checks the geometry and behaviour of three widgets: a balloon that points at a screen position,
 * a section that unfolds with an animation, and a sheet that covers a window. The balloon tests
 * derive their targets from the primary screen, so they hold at different resolutions. Where a
 * result comes through events they poll with QTRY, and where deletion or the end of an animation
 * matters they force it instead of waiting.
 */
#include "testregistry.h"

#include "widgets/popupwidget.h"
#include "widgets/qlightboxwidget.h"
#include "widgets/sectionwidget.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QtTest>

namespace {

// Lists the widgets in layout order, with a null entry for an item that is not a widget. The
// widget must already have a layout.
QList<QWidget *> layoutWidgets(QWidget *widget)
{
    QList<QWidget *> widgets;
    for (int i = 0; i < widget->layout()->count(); ++i)
        widgets << widget->layout()->itemAt(i)->widget();
    return widgets;
}

// QPolygonF inherits contains() from the point list, so this is true only if the point is a corner
// of the outline. A point merely inside the balloon gives false, which is what lets it detect the
// tip.
bool shapeHas(const PopupWidget &popup, const QPointF &point)
{
    return popup.shape().toFillPolygon().contains(point);
}

} // namespace

// The pop-up balloon, the collapsible section and the light box.
class TestPopups : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void popupBelowThenAbove()
    {
        const int H = QGuiApplication::primaryScreen()->geometry().height();
        PopupWidget popup(nullptr, 200, 100, 1);
        auto *content = new QLabel(QStringLiteral("Content"));
        popup.setWidget(content);

        // In the upper half of the screen the balloon hangs below the target: x = 500 - 200 / 2 =
        // 400, and its top edge is at the target. The spacer comes first in the layout, on the
        // side of the tip.
        popup.pointTo(QPoint(500, H / 4));
        QTRY_COMPARE(popup.pos(), QPoint(400, H / 4));
        QVERIFY(shapeHas(popup, QPointF(100, 0))); // the tip at the top centre
        QCOMPARE(layoutWidgets(&popup), (QList<QWidget *>{popup.spacer(), content}));

        // In the lower half it stands above, so its 100 pixels of height come off y, and the
        // spacer and content swap places.
        popup.pointTo(QPoint(500, 3 * H / 4));
        QTRY_COMPARE(popup.pos(), QPoint(400, 3 * H / 4 - 100));
        QVERIFY(shapeHas(popup, QPointF(99, 99))); // the tip at the bottom centre
        QVERIFY(!shapeHas(popup, QPointF(100, 0)));
        QCOMPARE(layoutWidgets(&popup), (QList<QWidget *>{content, popup.spacer()}));
        QCOMPARE(popup.size(), QSize(200, 100));
        popup.close();
    }

    void popupSideways()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        PopupWidget popup(nullptr, 200, 100, 2);
        auto *content = new QLabel(QStringLiteral("Content"));
        popup.setWidget(content);
        // The target is near the right edge, so the balloon goes to its left: x = width - 50 -
        // 200, and y = 200 - 100 / 2 = 150 centres it on the target.
        popup.pointTo(QPoint(screen.width() - 50, 200));
        QTRY_COMPARE(popup.pos(), QPoint(screen.width() - 250, 150));
        QVERIFY(shapeHas(popup, QPointF(199, 50))); // the tip on the right edge
        QCOMPARE(layoutWidgets(&popup), (QList<QWidget *>{content, popup.spacer()}));
        popup.pointTo(QPoint(50, 200));
        QTRY_COMPARE(popup.pos(), QPoint(50, 150));
        QVERIFY(shapeHas(popup, QPointF(0, 50)));
        QCOMPARE(layoutWidgets(&popup), (QList<QWidget *>{popup.spacer(), content}));
        popup.close();
    }

    void popupDeletesOnCloseWhenAsked()
    {
        QPointer<PopupWidget> popup = new PopupWidget(nullptr, 200, 100, 1);
        popup->setDeleteOnClose(true);
        // Clearing the flag must undo the earlier call, so the reject() that follows leaves the
        // popup alive.
        popup->setDeleteOnClose(false);
        popup->reject();
        // Deferred deletes normally wait for the event loop; sending them here settles at once
        // whether the popup was scheduled for deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(popup);
        popup->setDeleteOnClose(true);
        popup->accept();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!popup);
    }

    void sectionAnimatesToItsBody()
    {
        QWidget window;
        auto *outer = new QVBoxLayout(&window);
        auto *section = new SectionWidget(&window, QStringLiteral("Details"), 4000);
        outer->addWidget(section);
        outer->addStretch();
        auto *body = new QVBoxLayout;
        body->setContentsMargins(0, 0, 0, 0);
        auto *content = new QLabel(QStringLiteral("Body"));
        content->setFixedHeight(120);
        body->addWidget(content);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Taken before a body is set, this is the height of the header alone, the base for the
        // section heights below.
        const int collapsed = section->sizeHint().height();
        section->setBodyLayout(body);

        auto *group = section->animation();
        auto *height = static_cast<QPropertyAnimation *>(group->animationAt(0));
        auto *bodyHeight = static_cast<QPropertyAnimation *>(group->animationAt(2));
        QCOMPARE(height->startValue().toInt(), collapsed);
        QCOMPARE(height->endValue().toInt(), collapsed + 120);
        QCOMPARE(bodyHeight->startValue().toInt(), 0);
        QCOMPARE(bodyHeight->endValue().toInt(), 120);

        // A click mid-way reverses from where the animation stands.
        section->toggleButton()->click();
        QCOMPARE(section->toggleButton()->arrowType(), Qt::DownArrow);
        // The animation lasts 4000 ms, so 300 ms leave it well short of its end and the body
        // strictly between 0 and 120.
        QTest::qWait(300);
        const int reached = section->body()->maximumHeight();
        QVERIFY(reached > 0 && reached < 120);
        section->toggleButton()->click();
        QCOMPARE(section->toggleButton()->arrowType(), Qt::RightArrow);
        QCOMPARE(group->direction(), QAbstractAnimation::Backward);
        QVERIFY(section->body()->maximumHeight() <= reached);
        QTRY_COMPARE_WITH_TIMEOUT(group->state(), QAbstractAnimation::Stopped, 5000);
        QCOMPARE(section->body()->maximumHeight(), 0);
        QCOMPARE(section->maximumHeight(), collapsed);

        section->toggleButton()->click();
        // Jumping to the end of a forward animation applies the end values and stops it, without
        // the four-second wait.
        group->setCurrentTime(group->totalDuration()); // the end of the expansion
        QCOMPARE(group->state(), QAbstractAnimation::Stopped);
        QCOMPARE(section->body()->maximumHeight(), 120);
        QCOMPARE(section->maximumHeight(), collapsed + 120);

        // On an expanded section a new body applies at once.
        auto *taller = new QVBoxLayout;
        taller->setContentsMargins(0, 0, 0, 0);
        auto *more = new QLabel(QStringLiteral("More"));
        more->setFixedHeight(200);
        taller->addWidget(more);
        section->setBodyLayout(taller);
        QCOMPARE(section->body()->maximumHeight(), 200);
        QCOMPARE(section->maximumHeight(), collapsed + 200);
        // The collapsed height must come out unchanged although the section was open when the new
        // body was set; counting the visible body would have raised it.
        QCOMPARE(height->startValue().toInt(), collapsed);
    }

    void lightBoxFollowsTheTopLevel()
    {
        QWidget window;
        window.resize(400, 300);
        auto *layout = new QVBoxLayout(&window);
        auto *inner = new QLabel(QStringLiteral("Inner"));
        layout->addWidget(inner);
        auto *box = new QLightBoxWidget(inner, true);
        // The box was given the label but attaches itself to the window holding it, so it can
        // cover the whole window.
        QCOMPARE(box->parentWidget(), &window);
        QVERIFY(box->isHidden());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        box->show();
        QCOMPARE(box->geometry(), window.rect());
        window.resize(500, 350);
        QTRY_COMPARE(box->geometry(), window.rect());
    }

    // Adding a child keeps the light box on top and as visible as it was.
    void lightBoxStaysOnTopOfNewChildren()
    {
        QWidget covered;
        covered.resize(300, 200);
        auto *box = new QLightBoxWidget(&covered);
        covered.show();
        QVERIFY(QTest::qWaitForWindowExposed(&covered));
        box->show();
        auto *later = new QLabel(QStringLiteral("Later"), &covered);
        later->show();
        QVERIFY(box->isVisible());
        // Later children are stacked above earlier ones, so being last in the list means being on
        // top. The label was created after the box, which must therefore have moved behind it in
        // the list.
        QCOMPARE(covered.children().constLast(), box);
        QCOMPARE(covered.childAt(150, 100), box);

        box->hide();
        new QLabel(QStringLiteral("Hidden case"), &covered);
        QVERIFY(box->isHidden());
        QCOMPARE(covered.children().constLast(), box);
    }
};

MIRELO_TEST(TestPopups)
#include "tst_popups.moc"
