/*
 * Shows a task's progress on a bar that is visible from 0 up to, but not including, 100.
 */
#include "shell/taskprogress.h"

#include "session/sessionmanager.h"
#include "session/task.h"

#include <QProgressBar>

void showTaskProgress(QProgressBar *bar, QObject *taskObject)
{
    const Task *task = Session().task(taskObject);
    // An object without a task leaves the bar as it was.
    if (!task)
        return;
    const double progress = task->progress;
    bar->setValue(int(progress));
    bar->setVisible(progress >= 0 && progress < 100);
}
