#pragma once

class QObject;
class QProgressBar;

// The corner bar follows a task of the session: its progress, shown while 0 <= progress < 100.
// An object the session does not know as a task changes nothing while other tasks run; with none
// left, the bar is hidden.
void showTaskProgress(QProgressBar *bar, QObject *taskObject);
