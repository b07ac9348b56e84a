#pragma once

#include "base/mpapplication.h"
#include "base/settings.h"
#include "browser/datamodel.h"
#include "browser/dataproxymodel.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "window/plenarwindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QTreeView>
#include <QUndoStack>
#include <QtTest>

#include <memory>

namespace windowkit {

// Delivers what is queued, deferred deletions included.
inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// No stored keys, an empty store and undo stack.
inline void freshStart()
{
    Settings::instance()->clear();
    Settings::instance()->sync();
    undoStack()->clear();
    Session().data()->reset();
    settle();
}

// Closes every top-level window a test left open (the preferences and dialogs among them).
inline void closeTopLevels()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && !qobject_cast<QMenu *>(widget))
            widget->close();
    }
    settle();
}

template <typename T> T *child(QWidget *window, const char *name)
{
    T *found = window->findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning("no child %s", name);
    return found;
}

inline QTreeView *tree(QWidget *window)
{
    return child<QTreeView>(window, "treeView");
}

inline DataProxyModel *proxy(QWidget *window)
{
    return qobject_cast<DataProxyModel *>(tree(window)->model());
}

inline DataModel *model(QWidget *window)
{
    return qobject_cast<DataModel *>(proxy(window)->sourceModel());
}

// The entries of a button's menu by text.
inline QAction *menuEntry(QToolButton *button, const QString &text)
{
    for (QAction *action : button->menu()->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// An entry of a window's menu bar, by the menu's and the entry's texts.
inline QAction *menuBarEntry(QMainWindow *window, const QString &menu, const QString &text)
{
    for (QAction *bar : window->menuBar()->actions())
        if (bar->text() == menu && bar->menu())
            for (QAction *action : bar->menu()->actions())
                if (action->text() == text)
                    return action;
    return nullptr;
}

// The keys a window stores when it closes.
inline QStringList layoutKeys()
{
    return {"WindowState",           "WindowGeometry",       "SplitterState", "StatsPlotVisible",
            "TimeSeriesPlotVisible", "ConcordiaPlotVisible", "PlotsVisible"};
}

// Those of them that are stored.
inline QStringList storedLayoutKeys()
{
    QStringList keys;
    for (const QString &key : layoutKeys())
        if (Settings::instance()->contains(key))
            keys << key;
    return keys;
}

} // namespace windowkit
