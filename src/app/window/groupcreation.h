#pragma once

#include "selections/selectiongroup.h"

#include <QCoreApplication>
#include <QString>

class QDialog;
class QWidget;

// The Create menu's group entry: a dialog that names a new selection group and chooses its kind and, for
// a reference-material group, its material (a name that stands for a loaded material offers it).
class GroupCreation
{
    Q_DECLARE_TR_FUNCTIONS(GroupCreation)

public:
    // window parents the dialog and its questions.
    explicit GroupCreation(QWidget *window) : m_window(window) {}

    // Runs the dialog modally; returns once it is closed.
    void open();

private:
    // OK: after asking before a group of the same name is replaced, creates the group (with its chosen
    // material, when one) and closes the dialog; a store error is shown and keeps the dialog open.
    void accept(QDialog *dialog, const QString &name, SelectionGroup::SelectionGroupType type, const QString &material);

    QWidget *m_window;
};
