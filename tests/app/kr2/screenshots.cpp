/*
 * Saves pictures of three widgets of the laser link while the one client stays linked to a
 * scripted hub. The link is made once in initTestCase() and ended in cleanupTestCase(), so the
 * slots between them find it up. The panel is told of the link by signal, the patterns table is
 * built from JSON files of the test data, and the status box shows the scripted answer.
 */
#include "screenshots.h"
#include "kr2fixture.h"
#include "testregistry.h"

#include "base/iconfont.h"
#include "base/mpapplication.h"
#include "base/style.h"
#include "kr2/kr2widget.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

// The link's panel, its patterns window and the run-history status box, linked to the fake hub.
class ScreenshotsKr2 : public QObject
{
    Q_OBJECT

    FakeKr2Hub m_hub;

private Q_SLOTS:
    void initTestCase()
    {
        loadStyle();
        QVERIFY(Awesome()->initFontAwesome());
        QVERIFY(m_hub.listen());
        // The text goes out as a JSON string that holds JSON, not as an object: the client cancels
        // a call whose result is an object.
        m_hub.setReply(
            QStringLiteral("GetTavrelStatus"),
            R"({"IsConnected":true,"IpAddress":"192.168.10.20","SyncEnabled":true,"IsConfigured":true,"Timeout":2.5})");
        QVERIFY(kr2test::connectClient(m_hub.url()));
    }

    void cleanupTestCase() { kr2test::disconnectClient(); }

    void panelConnected()
    {
        QMainWindow window;
        window.resize(700, 120);
        window.setCentralWidget(new QLabel(QStringLiteral("Session window")));
        auto *panel = new KR2Widget(&window);
        window.statusBar()->addWidget(panel);
        window.show();
        emit KR2Client::instance()->connected(); // the link came up before this window
        QTRY_VERIFY(panel->toolTip().startsWith(QStringLiteral("Connected to KR2 @ ")));
        MIRELO_SCREENSHOT(&window, QStringLiteral("panel-connected.png"));
    }

    void patternsWindow()
    {
        KR2Widget panel;
        const QString patterns =
            QString::fromStdString(kr2test::readJsonFile(kr2test::testData("patterns.json")).dump());
        const QString tavrel = QString::fromStdString(kr2test::readJsonFile(kr2test::testData("tavrel.json")).dump());
        QTableView *view = panel.openPatternsWindow(KR2Widget::buildPatternRows(tavrel, patterns));
        view->selectRow(0);
        MIRELO_SCREENSHOT(view, QStringLiteral("patterns-window.png"));
        view->close();
    }

    void tavrelStatus()
    {
        KR2Widget panel;
        panel.show();
        bool shot = false;
        // Armed before the call that opens the box, as a modal box may block there until it is
        // closed. The inner lambda keeps a return inside the macro from skipping the click below
        // it.
        kr2test::whenModal([&shot](QWidget *modal) {
            [&] { MIRELO_SCREENSHOT(modal, QStringLiteral("tavrel-status.png")); }();
            shot = true;
            qobject_cast<QMessageBox *>(modal)->button(QMessageBox::Ok)->click();
        });
        panel.showTavrelStatus();
        QTRY_VERIFY_WITH_TIMEOUT(shot, 10000);
    }
};

MIRELO_TEST(ScreenshotsKr2)
#include "screenshots.moc"
