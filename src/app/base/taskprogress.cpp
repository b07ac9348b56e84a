#include "base/taskprogress.h"

#include "session/sessionmanager.h"
#include "session/task.h"

#include <QProgressBar>

void showTaskProgress(QProgressBar *bar, QObject *taskObject)
{
    const Task *task = Session().task(taskObject);
    if (!task) {
        // Queued, a task's last reports may be handled after it ended: with no task left, none runs.
        if (Session().tasksList().isEmpty())
            bar->hide();
        return;
    }
    const double progress = task->progress;
    bar->setValue(int(progress));
    bar->setVisible(progress >= 0 && progress < 100);
}
