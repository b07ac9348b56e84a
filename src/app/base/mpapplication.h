#pragma once

#include <QApplication>

class QUndoStack;
namespace fa {
class IconFont;
}

// The program's application object: an exception that escapes an event handler is logged and
// costs only that event.
class MPApplication : public QApplication
{
    Q_OBJECT

public:
    MPApplication(int &argc, char **argv);
    ~MPApplication() override;

    bool event(QEvent *event) override;
    // Logs "Uncaught exception: <what> (receiver <class>, event <type>)" at critical level and
    // returns false when the handler throws a std::exception.
    bool notify(QObject *receiver, QEvent *event) override;
};

// The one icon-font object, initialised on first use.
fa::IconFont *Awesome();

// The program-wide undo stack of the data browser's edits; its parent is the session manager. A session
// reset or import clears it.
QUndoStack *undoStack();
