/*
 * Opens the guide through the Help menu and takes two pictures of it, one at the page it opens on
 * and one after the browser is sent to the trace elements page. The style is loaded once, before
 * the first window is built.
 */
#include "base/style.h"
#include "guide/guideviewer.h"
#include "mainwindow/windowkit.h"
#include "screenshots.h"
#include "testregistry.h"

#include <QMenuBar>
#include <QScrollBar>
#include <QTextBrowser>
#include <QtTest>

using namespace windowkit;

// Help ▸ User guide of the session window: the guide at its contents, and a walk-through page.
class GuideScreenshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { loadStyle(); }

    void userGuide()
    {
        PlenarWindow window;
        window.setProperty("CloseWithoutSaving", true);
        QAction *entry = menuBarEntry(&window, QStringLiteral("Help"), QStringLiteral("User guide"));
        QVERIFY(entry);
        entry->trigger();
        settle();
        // The guide may be a child of the session window or a window without a parent, so both are
        // searched; a top-level match replaces the first result.
        GuideViewer *guide = window.findChild<GuideViewer *>();
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *found = qobject_cast<GuideViewer *>(widget))
                guide = found;
        QVERIFY(guide);
        guide->resize(1000, 760);
        MIRELO_SCREENSHOT(guide, QStringLiteral("user-guide.png"));
        guide->browser()->setSource(QUrl(QStringLiteral("qrc:/guide/trace-elements.md")));
        settle();
        MIRELO_SCREENSHOT(guide, QStringLiteral("user-guide-page.png"));
        guide->close();
    }
};

MIRELO_TEST(GuideScreenshots)
#include "shots_guide.moc"
