#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class PlenarWindow;
class QAction;
class QTextEdit;

// The "Session" and "Help" commands of a session window and its title. The commands that replace the
// session (and Quit) are refused while a reduction run goes on and ask the save prompt first.
class SessionCommands
{
public:
    // runInProgress tells whether the window's reduction run is going on; saveAs is the action
    // Save triggers for a session without a file name.
    SessionCommands(PlenarWindow *window, QAction *saveAs, std::function<bool()> runInProgress);

    void newSession();
    void newLiveSession();
    void openSession();
    void openRecentSession(const QString &path);
    void save();
    void saveAs();
    static void openPreferences();
    void showLogs() const;
    void quit();
    // The organisation's web page at path ("" for the home page).
    static void openWebPage(const QString &path);
    // "mirelo plenar - " and the file-name part of name.
    void showSessionFileName(const QString &name);

    // Shows the wait box and returns true while a reduction run goes on.
    bool refusedDuringRun() const;

    // What abandoning the import window of New Session shows, so that the program does not end with
    // no window: the start window, which the program sets up at start.
    static void setStartWindowOpener(std::function<void()> open);

private:
    // Neither a run nor the save prompt holds the session.
    bool mayReplaceSession() const;
    // Shows the wait box and returns true while a session load or save goes on.
    bool refusedDuringIo() const;
    void closeWithoutSaving();

    PlenarWindow *m_window;
    QAction *m_saveAs;
    std::function<bool()> m_runInProgress;
    QPointer<QTextEdit> m_logWindow;
};
