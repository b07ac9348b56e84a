#pragma once

#include "window/datatab.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QStringList>

#include <functional>
#include <memory>

class DataProxyModel;
class DataReductionScheme;
class ImageManager;
class QObject;
class RunBanner;
class RunStatus;
class SchemeChoice;

namespace Ui {
class PlenarWindow;
}

// The session window's reduction run: the Process button's handler, the worker that configures and
// runs the chosen built-in schemes one after the other, the refresh when it ends, the stale mark and
// the automatic re-run after a selection edit (only when switched on). The run shows its progress in
// the status bar and its end there ("Finished in …"); a failure stays in a banner above the tree, and
// the channels a failed scheme made are removed.
class ReductionRun
{
public:
    // What the worker saw of one scheme.
    struct SchemeRun
    {
        QString name;
        // As the Process menu names it.
        QString title;
        bool failed = false;
        QString error;
        // Its warnings of a finished run ("Warning: ..." messages), for the banner.
        QStringList warnings;
        // Derived channels that appeared while it ran.
        QStringList created;
    };
    struct Record
    {
        bool traceElements = false;
        bool uPb = false;
        QList<SchemeRun> schemes;
    };

    // The watcher and the reset flag are the window's; they outlive this object.
    ReductionRun(QObject *window, Ui::PlenarWindow *ui, QFutureWatcher<void> *watcher, DataProxyModel *proxy,
                 ImageManager *images, const bool &sessionResetting);
    ~ReductionRun();

    // The Process menu's scheme entries decide what a run starts.
    void attachProcessMenu(const DataTab::ProcessActions &actions);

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

    RunBanner *banner() const { return m_banner; }
    RunStatus *status() const { return m_status; }

private:
    // Pool thread: the chosen schemes in order, each configured and run to its end.
    static void runSchemes(QObject *window, const std::shared_ptr<Record> &record);
    static SchemeRun runOne(DataReductionScheme *scheme, const QString &title, const std::function<void()> &body);
    static void runTraceElements();
    static void runUPb(QObject *window);
    // The window's account of the run that ended.
    void report();

    QObject *m_window;
    Ui::PlenarWindow *m_ui;
    QFutureWatcher<void> *m_watcher;
    DataProxyModel *m_proxy;
    ImageManager *m_images;
    const bool &m_sessionResetting;
    bool m_closed = false;
    RunBanner *m_banner = nullptr;
    RunStatus *m_status = nullptr;
    std::unique_ptr<SchemeChoice> m_choice;
    std::shared_ptr<Record> m_record;
    QElapsedTimer m_clock;
};
