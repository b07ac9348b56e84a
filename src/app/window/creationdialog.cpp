/*
 * Supplies the pieces the Create dialogs are assembled from: create() makes the dialog and its
 * form layout, kindBox() a chooser of kinds, and addButtons() the closing row. addButtons()
 * appends to the form, so it must follow the caller's own rows. Cancel is wired here, while the
 * caller connects accepted and closes the dialog itself.
 */
#include "window/creationdialog.h"

#include "log/log.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QMessageBox>

CreationDialog::Form CreationDialog::create(QWidget *window)
{
    auto *dialog = new QDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QFormLayout(dialog);
    return {dialog, layout};
}

QDialogButtonBox *CreationDialog::addButtons(const Form &form)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, form.dialog);
    form.layout->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, form.dialog, &QDialog::reject);
    return buttons;
}

QComboBox *CreationDialog::kindBox(const QList<QPair<QString, int>> &kinds, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    for (const auto &kind : kinds)
        box->addItem(kind.first, kind.second);
    box->setCurrentIndex(0);
    return box;
}

void CreationDialog::showError(QWidget *window, const QString &text, const std::exception &error, const QString &origin)
{
    const QString message = QString::fromUtf8(error.what());
    // The log gets the bare message; the box shows it inside the caller's sentence, such as "Error
    // creating channel: %1".
    MiLog().errorWithOrigin(message, origin);
    QMessageBox::warning(window, QCoreApplication::translate("CreationDialog", "Error"), text.arg(message),
                         QMessageBox::Ok);
}
