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

// The stored recent sessions whose files exist, as (path, label), in stored order. An entry without
// ";" is a path of its own, labelled by its file name.
QList<QPair<QString, QString>> existingRecentSessions();
// The "Recent Sessions" submenu, just before the Save Session entry; one action per existing file
// (text: the label, data: the path).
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
