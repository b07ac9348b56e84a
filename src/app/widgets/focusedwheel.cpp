#include "widgets/focusedwheel.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

FocusedWheel::FocusedWheel(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("FocusedWheel"));
}

void FocusedWheel::guard(QWidget *root)
{
    if (!root)
        return;
    auto *filter = root->findChild<FocusedWheel *>(QStringLiteral("FocusedWheel"), Qt::FindDirectChildrenOnly);
    if (!filter)
        filter = new FocusedWheel(root);
    const auto take = [filter](QWidget *w) {
        // A wheel over the field no longer gives it the focus.
        if (w->focusPolicy() == Qt::WheelFocus)
            w->setFocusPolicy(Qt::StrongFocus);
        w->removeEventFilter(filter);
        w->installEventFilter(filter);
    };
    for (QAbstractSpinBox *spin : root->findChildren<QAbstractSpinBox *>())
        take(spin);
    for (QComboBox *box : root->findChildren<QComboBox *>())
        take(box);
}

bool FocusedWheel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->hasFocus())
        return false;
    // Ignored, the event goes on to the parents (a scroll area scrolls).
    event->ignore();
    return true;
}
