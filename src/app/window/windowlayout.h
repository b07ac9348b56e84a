#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QMainWindow;
class QMenu;

namespace Ui {
class PlenarWindow;
}

// A session window's stored layout and the question that comes before it closes.
namespace WindowLayout {

// The empty "Recent Sessions" submenu, just before the Save Session entry.
QMenu *addRecentSessionsMenu(QMainWindow *window, Ui::PlenarWindow *ui);

// The stored window state and geometry.
void restoreWindow(QMainWindow *window);
// The stored splitter positions of every splitter of the window.
void restoreSplitters(QMainWindow *window);

// True when the window may close: "CloseWithoutSaving" is set, or the save question lets it go.
bool closeAllowed(QMainWindow *window);
// Window state and geometry, splitters and the four plot choices.
void store(QMainWindow *window, Ui::PlenarWindow *ui);

} // namespace WindowLayout
