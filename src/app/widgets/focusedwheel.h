#pragma once

#include <QObject>

class QWidget;

// Spin boxes and combo boxes that take the mouse wheel only when they have the focus: scrolling a
// form over them scrolls the form and changes no value.
class FocusedWheel : public QObject
{
    Q_OBJECT

public:
    // Guards every spin box and combo box below root (those there now); the guard lives as long as root.
    static void guard(QWidget *root);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FocusedWheel(QObject *parent);
};
