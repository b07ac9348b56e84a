#pragma once

#include <QStringList>

class QAction;
class QDockWidget;
class QWidget;

// What an interface plug-in contributes to a window; the pointers are not owned.
struct UIElements
{
    QStringList texts;
    QAction *action = nullptr;
    QWidget *widget = nullptr;
    QDockWidget *dock = nullptr;

    bool hasAction() const { return action != nullptr; }
    bool hasWidget() const { return widget != nullptr; }
    bool hasDock() const { return dock != nullptr; }
};
