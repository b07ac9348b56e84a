#pragma once

#include <QFutureWatcher>

class DataProxyModel;
class ImageManager;
class QObject;

namespace Ui {
class PlenarWindow;
}

// The session window's reduction run: the Process button's handler, the worker that configures and
// runs the enabled built-in schemes one after the other, the refresh when it ends, the stale mark and
// the automatic re-run after a selection edit.
class ReductionRun
{
public:
    // The watcher and the reset flag are the window's; they outlive this object.
    ReductionRun(QObject *window, Ui::PlenarWindow *ui, QFutureWatcher<void> *watcher, DataProxyModel *proxy,
                 ImageManager *images, const bool &sessionResetting);

    // Clears the stale mark, then removes the derived channels and starts the worker, unless a run,
    // a selection drag or a session load or save is in progress.
    void run();
    // The tree filtered again and the imaging channels looked up again by name.
    void finished();
    // The highlighted gear and the re-run tooltip; an automatic run when allowed.
    void markStale();
    // A run after an edit of a baseline selection or of the primary material's selections.
    void selectionEdited();

    // From now on the window starts no run.
    void windowClosed() { m_closed = true; }
    bool inProgress() const { return m_watcher->isRunning(); }

    static const char *refusedText();

private:
    // Pool thread: the enabled schemes in order, each configured and run to its end.
    static void runSchemes(QObject *window);
    static void runTraceElements();
    static void runUPb(QObject *window);

    QObject *m_window;
    Ui::PlenarWindow *m_ui;
    QFutureWatcher<void> *m_watcher;
    DataProxyModel *m_proxy;
    ImageManager *m_images;
    const bool &m_sessionResetting;
    bool m_closed = false;
};
