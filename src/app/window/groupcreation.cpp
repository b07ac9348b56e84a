/*
 * Shows a modal form for a new selection group and creates the group in the session's data
 * manager. A shared lambda, follow, keeps the material box and the hint in step with the chosen
 * kind and material, and typing a name that matches a loaded material sets both boxes. On OK a
 * chosen material replaces the typed name; accept() then settles a name clash, creates the group
 * and stores the material as a property on it.
 */
#include "window/groupcreation.h"

#include "browser/referencematerialchoice.h"
#include "log/log.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "widgets/guardedcall.h"
#include "window/creationdialog.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

void GroupCreation::open()
{
    const CreationDialog::Form form = CreationDialog::create(m_window);
    auto *nameEdit = new QLineEdit(form.dialog);
    nameEdit->setObjectName(QStringLiteral("groupNameEdit"));
    QComboBox *kindBox = CreationDialog::kindBox({{tr("Baseline"), SelectionGroup::sgBaseline},
                                                  {tr("Reference Material"), SelectionGroup::sgReferenceMaterial},
                                                  {tr("Sample"), SelectionGroup::sgSample}},
                                                 form.dialog);
    kindBox->setObjectName(QStringLiteral("groupTypeBox"));
    auto *materialBox = new QComboBox(form.dialog);
    materialBox->setObjectName(QStringLiteral("materialBox"));
    // The "(none)" entry carries an empty string as its data, which both the hint and the OK
    // handler read as no material chosen.
    materialBox->addItem(tr("(none)"), QString());
    for (const QString &material : ReferenceMaterialChoice::loadedMaterials())
        materialBox->addItem(material, material);
    auto *hint = new QLabel(form.dialog);
    hint->setObjectName(QStringLiteral("materialHint"));
    hint->setWordWrap(true);
    // Each use starts from the common case.
    kindBox->setCurrentIndex(kindBox->findData(int(SelectionGroup::sgSample)));
    form.layout->addRow(tr("Group name"), nameEdit);
    form.layout->addRow(tr("Group type"), kindBox);
    form.layout->addRow(tr("Reference material"), materialBox);
    form.layout->addRow(QString(), hint);
    // Captures the widget pointers by value, so each connection below can hold its own copy. It
    // only derives the box's state and the hint from the current choices, so running it more than
    // once for one change does no harm.
    const auto follow = [kindBox, materialBox, hint] {
        const bool reference = kindBox->currentData().toInt() == SelectionGroup::sgReferenceMaterial;
        // Disabling the box does not clear it: going back to Reference Material brings the earlier
        // choice back.
        materialBox->setEnabled(reference);
        const QString material = materialBox->currentData().toString();
        if (!reference)
            hint->clear();
        else if (material.isEmpty())
            hint->setText(tr("Choose the group's material: without one no scheme can calibrate on it."));
        else
            hint->setText(tr("The group will be named %1, after its material.").arg(material));
        // A hint that wraps to more lines takes the room it needs.
        hint->window()->adjustSize();
    };
    // A name that stands for a loaded material offers it.
    QObject::connect(nameEdit, &QLineEdit::textEdited, form.dialog,
                     [kindBox, materialBox, follow](const QString &text) {
                         const QString match = ReferenceMaterialChoice::matchFor(text);
                         // A text without a match changes nothing, so typing on after a match
                         // keeps the kind and material it had set.
                         if (match.isEmpty())
                             return;
                         kindBox->setCurrentIndex(kindBox->findData(int(SelectionGroup::sgReferenceMaterial)));
                         materialBox->setCurrentIndex(materialBox->findData(match));
                         // The two boxes signal only when their index changes. The direct call
                         // refreshes the hint even if both already had these values.
                         follow();
                     });
    QObject::connect(kindBox, QOverload<int>::of(&QComboBox::currentIndexChanged), form.dialog, follow);
    QObject::connect(materialBox, QOverload<int>::of(&QComboBox::currentIndexChanged), form.dialog, follow);
    // The starting kind was set before the connections were made, so this first call is what
    // disables the material box for Sample.
    follow();
    QDialogButtonBox *buttons = CreationDialog::addButtons(form);
    form.dialog->setWindowTitle(tr("Create selection group"));
    QDialog *dialog = form.dialog;
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [this, dialog, nameEdit, kindBox, materialBox] {
        guardedCall(MI_ORIGIN, [&] {
            const auto type = SelectionGroup::SelectionGroupType(kindBox->currentData().toInt());
            // The disabled box still holds its last choice, so it counts only for a reference
            // group. Choose a material, switch to Sample, and the group gets the typed name and no
            // material.
            const QString material =
                type == SelectionGroup::sgReferenceMaterial ? materialBox->currentData().toString() : QString();
            accept(dialog, material.isEmpty() ? nameEdit->text() : material, type, material);
        });
    });
    dialog->exec();
}

void GroupCreation::accept(QDialog *dialog, const QString &name, SelectionGroup::SelectionGroupType type,
                           const QString &material)
{
    try {
        DataManager *data = Session().data();
        if (data->selectionGroupNames().contains(name)) {
            const QMessageBox::StandardButton answer = QMessageBox::question(
                m_window, tr("Replace selection group?"),
                tr("A selection group named '%1' already exists. Do you want to replace it?").arg(name),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
            // Refusing the replacement closes the whole form, unlike in ChannelCreation, where the
            // form stays open for another name.
            if (answer != QMessageBox::Yes) {
                dialog->reject();
                return;
            }
            // The old group goes first, so its name is free when the new one is created.
            data->removeSelectionGroup(data->selectionGroup(name));
        }
        const QSharedPointer<SelectionGroup> group = data->createSelectionGroup(name, type);
        // The property is written only when a material was chosen and the store returned a group.
        if (!material.isEmpty() && group)
            group->setProperty(ReferenceMaterialChoice::propertyName(), material);
        dialog->accept();
    } catch (const std::exception &e) {
        CreationDialog::showError(m_window, tr("Error creating selection group: %1"), e, MI_ORIGIN);
    }
}
