/*
 * Drives real session windows through close() and checks what is left in the window, the session
 * and the settings. Each test marks the session modified, shows a window and closes it while a
 * ModalAnswer plays the user; it must be in place before close(), because the dialogs are answered
 * while that call runs. Session() and Settings::instance() are shared by the tests, so init()
 * resets them and both init() and cleanup() wait for session I/O to end. The "CloseWithoutSaving"
 * property makes a window close without the save question.
 */
#include "testregistry.h"
#include "treefixture.h"
#include "windowkit.h"

#include "modalanswer.h"
#include "window/windowsettings.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTemporaryDir>

using namespace windowkit;

namespace {

// Polls with events running, so that work finishing through the event loop can complete. After 10
// seconds it gives up, and I/O that hangs becomes a false result instead of a blocked test.
bool settleIo()
{
    QElapsedTimer timer;
    timer.start();
    while (Session().ioInProgress() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    settle();
    return !Session().ioInProgress();
}

void setFixture(const char *key, const QVariant &value)
{
    Settings::instance()->setValue(QStringLiteral("SessionFixture/") + QLatin1String(key), value);
}

// The box must offer the button asked for, since button() returns null otherwise. A failed QVERIFY
// here marks the test failed but returns only from this helper.
void press(QWidget *modal, QMessageBox::StandardButton which)
{
    auto *box = qobject_cast<QMessageBox *>(modal);
    QVERIFY(box);
    box->button(which)->click();
}

} // namespace

// Closing a session window: the save question, the layout it stores, and a save that is waited for.
class TestWindowClose : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        freshStart();
        tree::resetSettings();
        Settings::instance()->setValue(QStringLiteral("Multithreading/Exporters"), true);
        Session().newSession();
        QVERIFY(settleIo());
    }

    void cleanup()
    {
        QVERIFY(settleIo());
        closeTopLevels();
    }

    // The first window stores its layout on close; a second one, built afterwards, must come up
    // with it.
    void closeWithoutSavingStoresTheLayout()
    {
        Session().setSessionModified(true);
        int splitterWidth = 0;
        QSize size;
        {
            PlenarWindow window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // Within the test screen's height (a window larger than the screen is made to fit it).
            window.resize(window.width(), 500);
            child<QToolButton>(&window, "plotsButton")->click();
            child<QToolButton>(&window, "statsButton")->click();
            auto *splitter = child<QSplitter>(&window, "splitter_2");
            splitter->setSizes({300, 600});
            settle();
            // QSplitter shares out its real width in proportion to the sizes set, so the result is
            // read back instead of expecting 300.
            splitterWidth = splitter->sizes().at(0);
            size = window.size();
            // With the key removed, the value found after the close can only have been written
            // since this point, not by the button click above.
            Settings::instance()->remove(QStringLiteral("PlotsVisible"));

            window.setProperty("CloseWithoutSaving", true);
            appkit::ModalAnswer answer([](QWidget *modal) { modal->close(); });
            QVERIFY(window.close());
            QTest::qWait(30);
            QCOMPARE(answer.answered(), 0);
            QVERIFY(window.isHidden());
            QCOMPARE(storedLayoutKeys(), layoutKeys());
            QCOMPARE(Settings::instance()->value("StatsPlotVisible"), QVariant(false));
            QCOMPARE(Settings::instance()->value("TimeSeriesPlotVisible"), QVariant(true));
            QCOMPARE(Settings::instance()->value("ConcordiaPlotVisible"), QVariant(true));
            QCOMPARE(Settings::instance()->value("PlotsVisible"), QVariant(true));
        }
        PlenarWindow again;
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        // The stored size, made to fit the screen (the test screen is narrower than the window's minimum).
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect frame = again.frameGeometry();
        const QRect inner = again.geometry();
        // What the window frame adds around the content.
        const QSize frameSize = frame.size() - inner.size();
        // For example, 1000x500 stored, 800x600 available, no frame and a minimum of 900x400:
        // bounded to 800x500, then widened to 900x500. The minimum wins over the screen.
        QCOMPARE(again.size(), size.boundedTo(available.size() - frameSize).expandedTo(again.minimumSize()));
        QCOMPARE(again.height(), 500);
        QVERIFY(!child<QToolButton>(&again, "statsButton")->isChecked());
        QVERIFY(child<QWidget>(&again, "statsPlot")->isHidden());
        QVERIFY(child<QToolButton>(&again, "plotsButton")->isChecked());
        QVERIFY(!child<QWidget>(&again, "plotsFrame")->isHidden());
        QCOMPARE(child<QSplitter>(&again, "splitter_2")->sizes().at(0), splitterWidth);
        again.setProperty("CloseWithoutSaving", true);
    }

    void cancelKeepsTheWindow()
    {
        Session().setSessionModified(true);
        PlenarWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Taken after the window is shown, so keys written while it opens do not count as a
        // change.
        const QStringList before = Settings::instance()->allKeys();
        appkit::ModalAnswer answer([](QWidget *modal) { press(modal, QMessageBox::Cancel); });
        QVERIFY(!window.close());
        QCOMPARE(answer.answered(), 1);
        QVERIFY(window.isVisible());
        QCOMPARE(Settings::instance()->allKeys(), before);
        QVERIFY(storedLayoutKeys().isEmpty());
        window.setProperty("CloseWithoutSaving", true);
    }

    // The window stays until the save it asked for has ended; a failed save keeps it and the
    // modified session.
    void saveBeforeClosing_data()
    {
        QTest::addColumn<bool>("throws");
        QTest::newRow("slow writer") << false;
        QTest::newRow("failing writer") << true;
    }

    void saveBeforeClosing()
    {
        QFETCH(bool, throws);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("named.mi4"));
        // Stretches the save so that the progress dialog can be seen while it runs.
        setFixture("writerSleepMs", 300);
        setFixture("writerThrows", throws);
        // The session already has a file name, so answering Save needs no file dialog, which the
        // handler below would not answer.
        Session().setSessionFileName(path);
        Session().setSessionModified(true);
        PlenarWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        bool visibleWhileSaving = false;
        // A start value that is not empty: if the progress dialog never appears, the isEmpty()
        // check below fails.
        QStringList keysWhileSaving{"not seen"};
        bool failureShown = false;
        appkit::ModalAnswer answer([&](QWidget *modal) {
            // Tested before the general message box case, which would also match this box and
            // press Save in it.
            if (modal->objectName() == QLatin1String("saveFailedBox")) {
                // The failed save says why.
                failureShown = true;
                press(modal, QMessageBox::Ok);
            } else if (qobject_cast<QMessageBox *>(modal)) {
                press(modal, QMessageBox::Save);
            } else if (qobject_cast<QProgressDialog *>(modal)) {
                visibleWhileSaving = window.isVisible();
                keysWhileSaving = storedLayoutKeys();
            }
        });
        QCOMPARE(window.close(), !throws);
        QTRY_COMPARE(failureShown, throws);
        // The save question and the progress dialog make two; a failing writer adds the failure
        // box as the third.
        QCOMPARE(answer.answered(), throws ? 3 : 2);
        QVERIFY(visibleWhileSaving);
        QVERIFY(keysWhileSaving.isEmpty());
        QVERIFY(!Session().ioInProgress());
        QCOMPARE(QFile::exists(path), !throws);
        QCOMPARE(Session().sessionModified(), throws);
        QCOMPARE(window.isVisible(), throws);
        QCOMPARE(storedLayoutKeys(), throws ? QStringList() : layoutKeys());

        // Nothing is stored again once the close has been handled.
        for (const QString &key : layoutKeys())
            Settings::instance()->remove(key);
        QTest::qWait(100);
        QVERIFY(storedLayoutKeys().isEmpty());
        window.setProperty("CloseWithoutSaving", true);
    }
};

MIRELO_TEST(TestWindowClose)
#include "tst_windowclose.moc"
