/*
 * Creates a selection group from a modal dialog. open() builds the form and blocks in exec(). When
 * the user confirms, the name and type are read from the fields and handed to accept(), which
 * works on the session's data manager. accept() decides how the dialog ends: accepted once the
 * group exists, rejected when the user declines to replace a group of the same name, and still
 * open after an error.
 */
#include "shell/groupcreation.h"

#include "log/log.h"
#include "session/sessionmanager.h"
#include "shell/creationdialog.h"
#include "store/datamanager.h"
#include "widgets/guardedcall.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMessageBox>

void GroupCreation::open()
{
    const CreationDialog::Form form = CreationDialog::create(m_window);
    auto *nameEdit = new QLineEdit(form.dialog);
    // Each entry carries its enum value as item data, so the choice is read back by value and does
    // not depend on the order or translation of the entries.
    QComboBox *kindBox = CreationDialog::kindBox({{tr("Baseline"), SelectionGroup::sgBaseline},
                                                  {tr("Reference Material"), SelectionGroup::sgReferenceMaterial},
                                                  {tr("Sample"), SelectionGroup::sgSample}},
                                                 form.dialog);
    // Each use starts from the common case.
    kindBox->setCurrentIndex(kindBox->findData(int(SelectionGroup::sgSample)));
    form.layout->addRow(tr("Group name"), nameEdit);
    form.layout->addRow(tr("Group type"), kindBox);
    QDialogButtonBox *buttons = CreationDialog::addButtons(form);
    form.dialog->setWindowTitle(tr("Create selection group"));
    QDialog *dialog = form.dialog;
    // The lambda runs inside exec() and reads both fields at that moment, so it sees what the user
    // last entered.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [this, dialog, nameEdit, kindBox] {
        guardedCall(MI_ORIGIN, [&] {
            accept(dialog, nameEdit->text(), SelectionGroup::SelectionGroupType(kindBox->currentData().toInt()));
        });
    });
    dialog->exec();
}

void GroupCreation::accept(QDialog *dialog, const QString &name, SelectionGroup::SelectionGroupType type)
{
    try {
        DataManager *data = Session().data();
        if (data->selectionGroupNames().contains(name)) {
            const QMessageBox::StandardButton answer = QMessageBox::question(
                m_window, tr("Replace selection group?"),
                tr("A selection group named '%1' already exists. Do you want to replace it?").arg(name),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
            // Any answer but Yes ends the whole dialog without touching the existing group.
            if (answer != QMessageBox::Yes) {
                dialog->reject();
                return;
            }
            // The old group goes first, so that two groups never share the name.
            data->removeSelectionGroup(data->selectionGroup(name));
        }
        data->createSelectionGroup(name, type);
        dialog->accept();
    } catch (const std::exception &e) {
        CreationDialog::showError(m_window, tr("Error creating selection group: %1"), e, MI_ORIGIN);
    }
}
