#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <exception>

class QComboBox;
class QDialog;
class QDialogButtonBox;
class QFormLayout;
class QWidget;

// The frame the Create menu's dialogs share: a form on the session window that deletes itself when
// closed, with OK and Cancel below its rows.
class CreationDialog
{
public:
    struct Form
    {
        QDialog *dialog;
        QFormLayout *layout;
    };

    // A dialog parented to window with the delete-on-close attribute and a form layout.
    static Form create(QWidget *window);
    // The OK/Cancel row at the end of the form; Cancel rejects the dialog.
    static QDialogButtonBox *addButtons(const Form &form);
    // A combo box of the kinds in order, each carrying its value as user-role data; the first is current.
    static QComboBox *kindBox(const QList<QPair<QString, int>> &kinds, QWidget *parent);
    // Logs the error with its origin and shows text, with the error's message for %1, in a warning box
    // titled "Error" on window.
    static void showError(QWidget *window, const QString &text, const std::exception &error, const QString &origin);
};
