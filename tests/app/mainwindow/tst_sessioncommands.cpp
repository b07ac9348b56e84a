#include "commandskit.h"
#include "testregistry.h"

#include "base/autosavesettings.h"
#include "base/shellsettings.h"
#include "browser/browsersettings.h"
#include "channels/timeseriesdata.h"
#include "import/importwidget.h"
#include "kr2/kr2client.h"
#include "kr2/kr2clientthread.h"
#include "plugins/pluginmanager.h"
#include "preferences/plenarpreferences.h"
#include "schemes/dataprocessor.h"
#include "selections/selectiongroup.h"
#include "traceelementsnext.h"
#include "window/recoverystore.h"
#include "window/sessionautosave.h"
#include "window/sessioncommands.h"
#include "window/windowsettings.h"

#include <QDesktopServices>
#include <QDialog>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>
#include <QThreadPool>
#include <QToolButton>

#include <armadillo>

#include <functional>

using namespace windowkit;
using namespace commandskit;

namespace {

bool hasZircons()
{
    return hasGroup(QStringLiteral("Zircons"));
}

PlenarWindow *shownWindow()
{
    auto *window = new PlenarWindow;
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        qWarning("window not exposed");
    return window;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Calls back each widget as it is being shown.
class ShowWatch : public QObject
{
public:
    explicit ShowWatch(std::function<void(QWidget *)> shown) : m_shown(std::move(shown))
    {
        qApp->installEventFilter(this);
    }
    ~ShowWatch() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Show && object->isWidgetType())
            m_shown(static_cast<QWidget *>(object));
        return false;
    }

private:
    std::function<void(QWidget *)> m_shown;
};

} // namespace

class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};

// The Session and Help commands of a session window on real session files.
class TestSessionCommands : public QObject
{
    Q_OBJECT

    UrlCatcher m_urls;
    std::unique_ptr<QTemporaryDir> m_dir;

    QString path(const char *name) const { return m_dir->filePath(QLatin1String(name)); }

    // A session file written by the real writer, with the group "Zircons"; the session is emptied after.
    QString savedSession(const char *name)
    {
        smallSession();
        const QString file = path(name);
        Session().saveSession(file);
        if (!settleIo() || !QFile::exists(file))
            qWarning("the session was not written");
        Session().newSession();
        settleIo();
        return file;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationDomain(QStringLiteral("mirelo-software.example"));
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_urls, "open");
        Plugins().findPlugins();
    }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    void init()
    {
        freshStart();
        m_dir = std::make_unique<QTemporaryDir>();
        m_urls.opened.clear();
        Session().newSession();
        QVERIFY(settleIo());
        Session().setSessionModified(false);
    }

    void cleanup()
    {
        QVERIFY(settleIo());
        dropSessionWindows();
        closeTopLevels();
        qApp->setProperty("logWidget", QVariant());
    }

    // Save As appends the suffix only to a name that does not end in "mi4"; the title follows.
    void saveAsNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("run1") << "run1"
                              << "run1.mi4";
        QTest::newRow("run1.MI4") << "run1.MI4"
                                  << "run1.MI4";
        QTest::newRow("run1mi4") << "run1mi4"
                                 << "run1mi4";
    }

    void saveAsNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        smallSession();
        PlenarWindow *window = shownWindow();
        Answers answers;
        answers.path = m_dir->filePath(typed);
        sessionAction(window, "actionSave_Session_As")->trigger();
        QVERIFY(settleIo());
        // Qt's own caption, the session files' filter; at home before any session folder was used, then the
        // folder chosen is the next start.
        QCOMPARE(answers.seen.size(), 1);
        QCOMPARE(answers.seen.at(0), "file:Save As|mirelo plenar sessions (*.mi4)|" + QDir::homePath());
        QCOMPARE(Settings::LastOpenSessionPath(Settings::instance()), m_dir->path());
        const QString target = m_dir->filePath(written);
        QVERIFY(QFile::exists(target));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{written});
        QCOMPARE(Session().sessionFileName(), target);
        QVERIFY(!Session().sessionModified());
        QCOMPARE(window->windowTitle(), "mirelo plenar - " + written);
    }

    // An existing run1.mi4 behind the typed run1: No keeps it and saves nothing, Yes replaces it.
    void replaceAfterTheSuffix_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("No") << false;
        QTest::newRow("Yes") << true;
    }

    void replaceAfterTheSuffix()
    {
        QFETCH(bool, replace);
        const QString target = path("run1.mi4");
        QVERIFY(writeFile(target, "older file\n"));
        smallSession();
        PlenarWindow *window = shownWindow();
        Answers answers;
        answers.path = path("run1");
        answers.button = replace ? QMessageBox::Yes : QMessageBox::No;
        sessionAction(window, "actionSave_Session_As")->trigger();
        QVERIFY(settleIo());
        QCOMPARE(answers.seen.size(), 2);
        QCOMPARE(answers.seen.at(1), "box:Replace file?|run1.mi4 already exists. Do you want to replace it?");
        QCOMPARE(contents(target) == "older file\n", !replace);
        QCOMPARE(Session().sessionFileName(), replace ? target : QString());
        QVERIFY(!QFile::exists(path("run1")));
    }

    // The first Save asks for a name (cancelled: nothing is written or named); once named, Save writes
    // again without any question.
    void saveWithoutAName()
    {
        smallSession();
        Session().setSessionModified(true);
        PlenarWindow *window = shownWindow();
        {
            Answers cancel;
            sessionAction(window, "actionSave_Session")->trigger();
            QCOMPARE(cancel.seen.size(), 1);
            QVERIFY(cancel.seen.at(0).startsWith("file:"));
        }
        QVERIFY(Session().sessionFileName().isEmpty());
        QVERIFY(Session().sessionModified());
        QVERIFY(QDir(m_dir->path()).isEmpty());

        Answers answers;
        answers.path = path("run1");
        sessionAction(window, "actionSave_Session")->trigger();
        QVERIFY(settleIo());
        QCOMPARE(answers.seen.size(), 1);
        const QString target = path("run1.mi4");
        QVERIFY(QFile::remove(target));
        Session().setSessionModified(true);
        sessionAction(window, "actionSave_Session")->trigger();
        QVERIFY(settleIo());
        QCOMPARE(answers.seen.size(), 1);
        QVERIFY(QFile::exists(target));
        QVERIFY(!Session().sessionModified());
        QCOMPARE(window->windowTitle(), QStringLiteral("mirelo plenar - run1.mi4"));
    }

    void openCancelledKeepsEverything()
    {
        smallSession();
        Session().setSessionFileName(path("named.mi4"));
        Settings::setLastOpenSessionPath(Settings::instance(), m_dir->path());
        PlenarWindow *window = shownWindow();
        Answers answers;
        sessionAction(window, "actionOpen_Session")->trigger();
        settle();
        QCOMPARE(answers.seen,
                 QStringList{"file:Select an existing session|mirelo plenar sessions (*.mi4)|" + m_dir->path()});
        QCOMPARE(sessionWindows(false), QList<PlenarWindow *>{window});
        QVERIFY(window->isVisible());
        QVERIFY(!window->property("CloseWithoutSaving").isValid());
        QVERIFY(hasZircons());
        QCOMPARE(Session().sessionFileName(), path("named.mi4"));
    }

    // Open: a new window first, the old one closed without a question, then the load.
    void openLoadsInANewWindow()
    {
        const QString file = savedSession("run1.mi4");
        Session().setSessionModified(true);
        PlenarWindow *window = shownWindow();
        Answers answers;
        answers.button = QMessageBox::Discard;
        answers.path = file;
        sessionAction(window, "actionOpen_Session")->trigger();
        QVERIFY(settleIo());
        QCOMPARE(answers.seen.size(), 2);
        QVERIFY(answers.seen.at(0).startsWith("box:"));
        QVERIFY(window->isHidden());
        QCOMPARE(window->property("CloseWithoutSaving"), QVariant(true));
        const QList<PlenarWindow *> shown = sessionWindows(true);
        QCOMPARE(shown.size(), 1);
        QVERIFY(hasZircons());
        QCOMPARE(Session().sessionFileName(), file);
        QCOMPARE(shown.at(0)->windowTitle(), QStringLiteral("mirelo plenar - run1.mi4"));
        QCOMPARE(Settings::RecentSessions(Settings::instance()).value(0), file + QStringLiteral(";run1.mi4"));
    }

    // A recent entry whose file went after the window was built still replaces the window and hands
    // the path to the loader, which fails: the session is unsaved.
    void recentEntryOfARemovedFile()
    {
        const QString file = savedSession("gone.mi4");
        Settings::setRecentSessions(Settings::instance(), {file + QStringLiteral(";gone.mi4")});
        PlenarWindow *window = shownWindow();
        QMenu *recent = nullptr;
        for (QAction *action : child<QMenu>(window, "menuFile")->actions())
            if (action->menu() && action->text() == QStringLiteral("Recent Sessions"))
                recent = action->menu();
        QVERIFY(recent);
        QCOMPARE(recent->actions().size(), 1);
        QVERIFY(QFile::remove(file));
        recent->actions().at(0)->trigger();
        QVERIFY(settleIo());
        QVERIFY(window->isHidden());
        const QList<PlenarWindow *> shown = sessionWindows(true);
        QCOMPARE(shown.size(), 1);
        QVERIFY(Session().sessionFileName().isEmpty());
        QCOMPARE(shown.at(0)->windowTitle(), QStringLiteral("mirelo plenar - Unsaved"));
    }

    // A file that is no session, from the open dialog or the recent list: a box says so, and the
    // session, its window, its name, its unmodified state and the recent list stay as they were.
    void notASessionLeavesTheSessionAsItWas_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("recent");
        const QByteArray csv("Time [Sec],Ca43\n0.25,100\n0.5,120\n");
        QTest::newRow("csv renamed .mi4") << "export.mi4" << csv << false;
        QTest::newRow("empty .mi4") << "empty.mi4" << QByteArray() << false;
        QTest::newRow("a .csv typed") << "export.csv" << csv << false;
        QTest::newRow("recent entry") << "export.mi4" << csv << true;
    }

    void notASessionLeavesTheSessionAsItWas()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, recent);
        const QString file = m_dir->filePath(name);
        QVERIFY(writeFile(file, bytes));
        smallSession();
        Session().setSessionFileName(path("named.mi4"));
        Session().setSessionModified(false);
        const QStringList entries{file + ';' + name};
        Settings::setRecentSessions(Settings::instance(), entries);
        PlenarWindow *window = shownWindow();
        settle();
        const QString title = window->windowTitle();
        QSignalSpy began(&Session(), &SessionManager::beginSessionImport);
        Answers answers;
        answers.path = file;
        answers.button = QMessageBox::Ok;
        if (recent) {
            QMenu *menu = nullptr;
            for (QAction *action : child<QMenu>(window, "menuFile")->actions())
                if (action->menu() && action->text() == QStringLiteral("Recent Sessions"))
                    menu = action->menu();
            QVERIFY(menu && menu->actions().size() == 1);
            menu->actions().at(0)->trigger();
        } else
            sessionAction(window, "actionOpen_Session")->trigger();
        QVERIFY(QTest::qWaitFor([&] { return answers.seen.size() == (recent ? 1 : 2); }, 5000));
        settle();
        QCOMPARE(answers.seen.last(), QStringLiteral("box:mirelo|%1 is not a mirelo plenar session file.\n\nIt "
                                                     "was not opened; nothing has been changed.")
                                          .arg(name));
        QVERIFY(!window->findChild<QMessageBox *>(QStringLiteral("notASessionBox")));
        QCOMPARE(began.count(), 0);
        QCOMPARE(sessionWindows(true), QList<PlenarWindow *>{window});
        QVERIFY(!window->property("CloseWithoutSaving").isValid());
        QVERIFY(hasZircons());
        QCOMPARE(Session().data()->timeSeriesList(TimeSeriesData::tsInput, QVariantMap()).size(), 1);
        QCOMPARE(Session().sessionFileName(), path("named.mi4"));
        QVERIFY(!Session().sessionModified());
        QCOMPARE(window->windowTitle(), title);
        QCOMPARE(Settings::RecentSessions(Settings::instance()), entries);
        QCOMPARE(contents(file), bytes);
    }

    // A file with the HDF5 signature and nothing of a session after it is refused before the open:
    // the window stays, Save still asks for a name, and the file is left as it was.
    void corruptSessionLeftUnchanged()
    {
        const QString file = path("broken.mi4");
        const QByteArray bytes("\x89HDF\r\n\x1a\n but nothing of a session after it\n");
        QVERIFY(writeFile(file, bytes));
        PlenarWindow *window = shownWindow();
        {
            Answers answers;
            answers.path = file;
            answers.button = QMessageBox::Ok;
            sessionAction(window, "actionOpen_Session")->trigger();
            QVERIFY(QTest::qWaitFor([&] { return answers.seen.size() == 2; }, 5000));
            QVERIFY2(answers.seen.at(1).startsWith("box:mirelo|broken.mi4 cannot be opened: the session file is "
                                                   "damaged ("),
                     qPrintable(answers.seen.at(1)));
            QVERIFY(settleIo());
        }
        const QList<PlenarWindow *> shown = sessionWindows(true);
        QCOMPARE(shown, QList<PlenarWindow *>{window});
        Answers cancel;
        sessionAction(shown.at(0), "actionSave_Session")->trigger();
        QVERIFY(settleIo());
        QCOMPARE(cancel.seen.size(), 1);
        QVERIFY(cancel.seen.at(0).startsWith("file:"));
        QCOMPARE(contents(file), bytes);
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"broken.mi4"});
    }

    // New Session empties the session before the import window shows; each report of the import
    // window's end opens one session window, abandoning it opens none but the start window.
    void newSessionThroughTheImportWindow_data()
    {
        QTest::addColumn<int>("finishes");
        QTest::newRow("abandoned") << 0;
        QTest::newRow("finished") << 1;
        QTest::newRow("finished twice") << 2;
    }

    void newSessionThroughTheImportWindow()
    {
        QFETCH(int, finishes);
        smallSession();
        PlenarWindow *window = shownWindow();
        settle();
        int groupsWhenShown = -1;
        ImportWidget *import = nullptr;
        appkit::ModalAnswer none([](QWidget *modal) { modal->close(); });
        ShowWatch watch([&](QWidget *widget) {
            if (!import && qobject_cast<ImportWidget *>(widget)) {
                import = static_cast<ImportWidget *>(widget);
                groupsWhenShown = Session().data()->selectionGroups().size();
            }
        });
        sessionAction(window, "actionNew_Session")->trigger();
        settle();
        QCOMPARE(none.answered(), 0);
        QVERIFY(import);
        QCOMPARE(groupsWhenShown, 0);
        QVERIFY(import->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(window->isHidden());
        QCOMPARE(window->windowTitle(), QStringLiteral("mirelo plenar - Unsaved"));
        QVERIFY(sessionWindows(true).isEmpty());
        int startWindows = 0;
        SessionCommands::setStartWindowOpener([&startWindows] { ++startWindows; });
        for (int i = 0; i < finishes; ++i)
            emit import->importAboutToFinish();
        if (finishes == 0)
            emit import->aborted();
        settle();
        SessionCommands::setStartWindowOpener(nullptr);
        QCOMPARE(sessionWindows(true).size(), finishes);
        QCOMPARE(startWindows, finishes == 0 ? 1 : 0);
    }

    // Quit: Cancel in the prompt does nothing; Discard ends the event loop, stores no layout and leaves no
    // recovery copy for the next start to offer, nor the session's lock file.
    void quit_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("ends");
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << false;
        QTest::newRow("Discard") << int(QMessageBox::Discard) << true;
    }

    void quit()
    {
        QFETCH(int, answer);
        QFETCH(bool, ends);
        Session().setSessionModified(true);
        Settings::setRecoveryFolder(Settings::instance(), path("Recovery"));
        PlenarWindow *window = shownWindow();
        const RecoveryStore store(path("Recovery"));
        const QUuid id = Session().uuid();
        QVERIFY(writeFile(store.sessionPath(id), "copy"));
        QVERIFY(store.writeRecord(id, QDateTime::currentDateTimeUtc(), QString(), nullptr));
        Answers answers;
        answers.button = QMessageBox::StandardButton(answer);
        QTimer::singleShot(0, window, [window] { sessionAction(window, "actionQuit")->trigger(); });
        const int code = execUntilQuit(1500);
        QCOMPARE(code, ends ? 0 : 7);
        QCOMPARE(answers.seen.size(), 1);
        QVERIFY(window->isVisible());
        QVERIFY(storedLayoutKeys().isEmpty());
        QVERIFY(Session().sessionModified());
        QCOMPARE(QFile::exists(store.sessionPath(id)), !ends);
        QCOMPARE(QFile::exists(store.recordPath(id)), !ends);
        QCOMPARE(QFile::exists(store.lockPath(id)), !ends);
    }

    // Quit, answered Save: the session is written under the chosen name and enters the recent list,
    // although the window is gone before it would hear of the save.
    void quitSavedEntersRecent()
    {
        smallSession();
        Session().setSessionModified(true);
        PlenarWindow *window = shownWindow();
        Answers answers;
        answers.button = QMessageBox::Save;
        answers.path = path("quit-saved");
        QTimer::singleShot(0, window, [window] { sessionAction(window, "actionQuit")->trigger(); });
        QCOMPARE(execUntilQuit(15000), 0);
        QCOMPARE(answers.seen.size(), 2);
        const QString file = path("quit-saved.mi4");
        QVERIFY(QFile::exists(file));
        QVERIFY(!Session().sessionModified());
        QCOMPARE(Settings::RecentSessions(Settings::instance()), QStringList{file + ";quit-saved.mi4"});
    }

    // The prompt's default is Save (nothing is lost by Enter), Escape cancels; an untouched session closes
    // without it.
    void promptDefaults()
    {
        smallSession();
        PlenarWindow *window = shownWindow();
        {
            appkit::ModalAnswer none([](QWidget *modal) { modal->close(); });
            QVERIFY(window->close());
            QCOMPARE(none.answered(), 0);
        }
        window = shownWindow();
        Session().setSessionModified(true);
        int defaultButton = 0;
        int escapeButton = 0;
        appkit::ModalAnswer inspect([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box) {
                modal->close();
                return;
            }
            defaultButton = int(box->standardButton(box->defaultButton()));
            escapeButton = int(box->standardButton(box->escapeButton()));
            box->button(QMessageBox::Cancel)->click();
        });
        QVERIFY(!window->close());
        QCOMPARE(inspect.answered(), 1);
        QCOMPARE(defaultButton, int(QMessageBox::Save));
        QCOMPARE(escapeButton, int(QMessageBox::Cancel));
        QVERIFY(Session().sessionModified());
    }

    // A save removes the recovery copy at once, not at the next tick; the first copy after a change comes
    // within the first-copy delay however long the interval, the next one only at the interval.
    void recoveryCopyFollowsTheSaves()
    {
        QVERIFY(SessionAutosave::firstCopyDelayMs() <= 60000);
        Settings::setRecoveryFolder(Settings::instance(), path("Recovery"));
        Settings::setAutosaveMinutes(Settings::instance(), 5);
        const int defaultDelay = SessionAutosave::firstCopyDelayMs();
        SessionAutosave::setFirstCopyDelayMs(300);
        smallSession();
        PlenarWindow *window = shownWindow();
        SessionAutosave *autosave = window->autosave();
        const RecoveryStore store(path("Recovery"));
        const QString copy = store.sessionPath(Session().uuid());
        QSignalSpy written(autosave, &SessionAutosave::copyWritten);
        Session().setSessionModified(true);
        QVERIFY(written.wait(15000));
        SessionAutosave::setFirstCopyDelayMs(defaultDelay);
        QCOMPARE(written.first().first().toString(), copy);
        QVERIFY(QFile::exists(copy) && QFile::exists(store.recordPath(Session().uuid())));
        QVERIFY2(autosave->msToNextCheck() > 4 * 60000, qPrintable(QString::number(autosave->msToNextCheck())));

        Session().saveSession(path("saved.mi4"));
        QVERIFY(settleIo());
        QVERIFY(!Session().sessionModified());
        QVERIFY(!QFile::exists(copy));
        QVERIFY(!QFile::exists(store.recordPath(Session().uuid())));
        // Saved: the next change is again copied soon.
        // (a coarse timer may run 5 % late)
        QVERIFY2(autosave->msToNextCheck() <= defaultDelay * 1.06,
                 qPrintable(QString::number(autosave->msToNextCheck())));
        QCOMPARE(written.size(), 1);
    }

    // A window holds its session's recovery lock while open and leaves the folder empty when it ends.
    // After New Session the closed window no longer follows the session, so the next window locks the new
    // id and writes its copies.
    void recoveryLockGoesWithTheWindow()
    {
        Settings::setRecoveryFolder(Settings::instance(), path("Recovery"));
        const RecoveryStore store(path("Recovery"));
        PlenarWindow *first = shownWindow();
        const QUuid firstId = Session().uuid();
        QVERIFY(QFile::exists(store.lockPath(firstId)));

        ImportWidget *import = nullptr;
        ShowWatch watch([&](QWidget *widget) {
            if (!import && qobject_cast<ImportWidget *>(widget))
                import = static_cast<ImportWidget *>(widget);
        });
        sessionAction(first, "actionNew_Session")->trigger();
        settle();
        QVERIFY(import);
        QVERIFY(first->isHidden());
        emit import->importAboutToFinish();
        settle();
        QCOMPARE(sessionWindows(true).size(), 1);
        PlenarWindow *second = sessionWindows(true).first();
        const QUuid secondId = Session().uuid();
        QVERIFY(secondId != firstId);
        QVERIFY(!QFile::exists(store.lockPath(firstId)));

        Session().setSessionModified(true);
        QSignalSpy written(second->autosave(), &SessionAutosave::copyWritten);
        QVERIFY(second->autosave()->writeNow());
        QVERIFY(written.wait(15000));
        QCOMPARE(written.first().first().toString(), store.sessionPath(secondId));

        Session().setSessionModified(false);
        QVERIFY(second->close());
        QCOMPARE(QDir(path("Recovery")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // New Live Session: the session emptied, the window replaced, the link started on "KR2Url".
    void newLiveSession()
    {
        const QString url = QStringLiteral("http://127.0.0.1:9");
        Settings::setKR2Url(Settings::instance(), url);
        smallSession();
        PlenarWindow *window = shownWindow();
        Answers answers;
        sessionAction(window, "actionNew_Live_Session")->trigger();
        settle();
        QVERIFY(answers.seen.isEmpty());
        QVERIFY(!hasZircons());
        QVERIFY(window->isHidden());
        QCOMPARE(sessionWindows(true).size(), 1);
        QVERIFY(KR2Client::instance()->clientThread());
        QCOMPARE(KR2Client::instance()->clientThread()->address(), url);
        KR2Client::instance()->clientThread()->requestInterruption();
        QVERIFY(KR2Client::instance()->clientThread()->wait(15000));
    }

    // Preferences opens a further window each time; Show Logs shows the registered log window; the
    // links open the organisation's pages; About does nothing.
    void preferencesLogsLinksAbout()
    {
        QTextEdit logs;
        qApp->setProperty("logWidget", QVariant::fromValue(&logs));
        PlenarWindow *window = shownWindow();
        PlenarWindow *unregistered = nullptr;
        qApp->setProperty("logWidget", QVariant());
        unregistered = shownWindow();

        const auto preferences = [] {
            QList<PlenarPreferences *> found;
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *p = qobject_cast<PlenarPreferences *>(widget))
                    if (p->isVisible())
                        found << p;
            return found;
        };
        sessionAction(window, "actionPreferences")->trigger();
        sessionAction(window, "actionPreferences")->trigger();
        QCOMPARE(preferences().size(), 2);
        QVERIFY(preferences().at(0)->testAttribute(Qt::WA_DeleteOnClose));

        sessionAction(unregistered, "actionShow_Logs")->trigger();
        QVERIFY(logs.isHidden());
        sessionAction(window, "actionShow_Logs")->trigger();
        QVERIFY(logs.isVisible());

        const int windowsBefore = QApplication::topLevelWidgets().size();
        // Help ▸ User guide opens the built-in guide (its own test), no web page.
        for (const char *name : {"actionWebsite", "actionForum", "actionAbout"})
            sessionAction(window, name)->trigger();
        settle();
        QCOMPARE(m_urls.opened, (QList<QUrl>{QUrl("https://mirelo-software.example/"),
                                             QUrl("https://mirelo-software.example/forum")}));
        // The links open in the browser; About opens one box beside the window.
        auto *about = window->findChild<QDialog *>(QStringLiteral("aboutDialog"));
        QVERIFY(about && about->isVisible());
        QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore + 1);
        QVERIFY(about->close());
        settle();
        QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore);
        QVERIFY(window->isVisible());
    }

    // While a reduction run goes on, the commands that replace the session, and Quit, only show the
    // wait box: no prompt, no dialog, the session and window stay.
    void refusedDuringARun_data()
    {
        QTest::addColumn<int>("command");
        const char *names[] = {"New Session", "New Live Session", "Open Session", "recent entry", "Quit"};
        for (int i = 0; i < 5; ++i)
            QTest::newRow(names[i]) << i;
    }

    void refusedDuringARun()
    {
        QFETCH(int, command);
        const QString file = savedSession("run1.mi4");
        smallSession();
        Session().setSessionModified(true);
        PlenarWindow *window = shownWindow();
        SessionCommands commands(window, sessionAction(window, "actionSave_Session_As"), [] { return true; });
        const std::function<void()> run[] = {[&] { commands.newSession(); }, [&] { commands.newLiveSession(); },
                                             [&] { commands.openSession(); }, [&] { commands.openRecentSession(file); },
                                             [&] { commands.quit(); }};
        Answers answers;
        run[command]();
        settle();
        QCOMPARE(answers.seen, QStringList{s_waitText});
        QVERIFY(window->isVisible());
        QCOMPARE(sessionWindows(false).size(), 1);
        QVERIFY(hasZircons());
        QVERIFY(Session().sessionModified());
        QVERIFY(!Session().ioInProgress());
    }

    // A real run held in its scheme: closing the window and the replacing commands only show the wait box.
    void refusedDuringARealRun()
    {
        Settings::setTraceElementsEnabled(Settings::instance(), true);
        Settings::setUPbEnabled(Settings::instance(), false);
        TraceElementsNext *scheme = DataProcessor::instance()->traceElements();
        const auto held = connect(
            scheme, &DataReductionScheme::message, scheme,
            [](const QString &text) {
                if (text == QLatin1String("Starting..."))
                    QThread::msleep(500);
            },
            Qt::DirectConnection);
        smallSession(); // an input channel: the scheme is let run
        PlenarWindow *window = shownWindow();
        child<QToolButton>(window, "processButton")->click();
        QVERIFY(window->runInProgress());
        Answers answers;
        QVERIFY(!window->close());
        sessionAction(window, "actionNew_Session")->trigger();
        QCOMPARE(answers.seen, (QStringList{s_waitText, s_waitText}));
        QVERIFY(window->isVisible());
        QVERIFY(storedLayoutKeys().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!window->runInProgress(), 20000);
        disconnect(held);
        QVERIFY(QThreadPool::globalInstance()->waitForDone(20000));
        settle();
    }
};

MIRELO_TEST(TestSessionCommands)
#include "tst_sessioncommands.moc"
