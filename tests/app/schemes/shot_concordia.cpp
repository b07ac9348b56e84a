/*
 * Saves three pictures of the concordia plot for a finished U-Pb run. The run is made once in
 * initTestCase and its two groups are kept in members, so the picture tests depend on it having
 * succeeded. Each picture test creates its own plot, makes one group the session's active one and
 * passes that same group to updatePlot. Two of them hand the plot to the screenshot macro, while
 * the menu test grabs the screen itself, because a popup menu is a window of its own.
 */
#include "concordiafixture.h"
#include "concordiaplot.h"
#include "dataprocessor.h"
#include "screenshots.h"
#include "testpaths.h"
#include "testregistry.h"
#include "upbfixture.h"

#include <QScreen>
#include <QtConcurrent>
#include <QtTest>

// The concordia plot after a U-Pb run of a generated session with counting noise: twelve spots of a
// 600 Ma reference zircon and ten of a 1000 Ma unknown.
class ShotConcordia : public QObject
{
    Q_OBJECT

    QSharedPointer<SelectionGroup> m_reference, m_unknown;

    static void choose(ConcordiaPlot &plot, const char *submenu, const char *entry)
    {
        concordiatest::choose(plot, QString::fromLatin1(submenu), QString::fromLatin1(entry));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QSettings().setValue(QStringLiteral("DRS/CheckSelectionsBeforeCrunch"), false);
        upbt::Plan plan;
        plan.noise = true;
        const upbt::Groups groups = upbt::buildSession(upbt::generate(plan));
        m_reference = groups.reference;
        m_unknown = groups.unknown;
        UPbGeochronology scheme;
        upbt::configure(scheme);
        scheme.setPTAction(true);
        UPbGeochronology *s = &scheme;
        // The pool gets a bare pointer to the local scheme, so waitForFinished must come before
        // scheme goes out of scope and before the result is checked.
        QtConcurrent::run([s] {
            DataProcessor::RunHold hold(s);
            s->runDRSAsync();
        }).waitForFinished();
        QVERIFY(scheme.finishedSuccessfully());
        QVERIFY(upbt::exists(QStringLiteral("Final Pb207/U235")));
    }

    // The unknowns around the 1000 Ma marker, one of them active.
    void wetherill()
    {
        Session().data()->setActiveSelectionGroup(m_unknown);
        ConcordiaPlot plot;
        plot.resize(800, 600);
        plot.updatePlot(m_unknown, m_unknown->selections().at(3), false);
        MIRELO_SCREENSHOT(&plot, QStringLiteral("concordia-wetherill.png"));
    }

    // The reference zircon around the 600 Ma marker.
    void teraWasserburg()
    {
        Session().data()->setActiveSelectionGroup(m_reference);
        ConcordiaPlot plot;
        plot.resize(800, 600);
        // Picked before updatePlot, so that the group's first drawing is already in this diagram.
        choose(plot, "Style", "Tera-Wasserburg");
        plot.updatePlot(m_reference, m_reference->selections().at(2), false);
        MIRELO_SCREENSHOT(&plot, QStringLiteral("concordia-terawasserburg.png"));
    }

    // Zoomed out by hand with "None": the unknowns in red, a reference spot active in blue, and the menu
    // open on its Resize entries.
    void menu()
    {
        Session().data()->setActiveSelectionGroup(m_unknown);
        ConcordiaPlot plot;
        plot.resize(800, 600);
        // With None, updatePlot leaves the axis ranges alone; the default Group rule would replace
        // the two ranges set next.
        choose(plot, "Resize", "None");
        plot.xAxis->setRange(0.6, 1.95);
        plot.yAxis->setRange(0.085, 0.18);
        plot.updatePlot(m_unknown, m_reference->selections().at(2), false);
        plot.move(0, 0);
        plot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plot));
        QTest::qWait(200);

        const QString path = testPath(MIRELO_SCREENSHOT_DIR "/concordia-menu.png");
        QVERIFY(QDir().mkpath(testPath(MIRELO_SCREENSHOT_DIR)));
        QFile::remove(path);
        bool saved = false;
        // Queued before the menu opens, because the grab has to run while openContextMenu is still
        // waiting on the menu. If no popup is up, saved stays false and the test fails.
        QTimer::singleShot(0, &plot, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction *action : menu->actions())
                if (action->text() == QLatin1String("Resize"))
                    menu->setActiveAction(action);
            QTest::qWait(300);
            const QRect area = plot.frameGeometry();
            saved = plot.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(path);
            // The active popup is the submenu if it opened, so that one is closed before its
            // parent menu.
            if (QMenu *open = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
                open->close();
            menu->close();
        });
        plot.openContextMenu(QPoint(470, 300));
        QVERIFY2(saved, qPrintable(path));
        QVERIFY2(!isBlank(QImage(path)), qPrintable(path + QStringLiteral(" is missing or blank")));
    }
};

MIRELO_TEST(ShotConcordia)
#include "shot_concordia.moc"
