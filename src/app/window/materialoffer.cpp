/*
 * Asks about one group after another and applies the material when the user agrees. A refusal is
 * stored on the group as the name of the refused material, and a failed apply is reported before
 * the loop goes on to the next group.
 */
#include "window/materialoffer.h"

#include "browser/referencematerialchoice.h"
#include "selections/selectiongroup.h"

#include <QMessageBox>

int MaterialOffer::offer(QWidget *parent)
{
    int accepted = 0;
    for (const QSharedPointer<SelectionGroup> &group : ReferenceMaterialChoice::groupsToOffer()) {
        const QString material = ReferenceMaterialChoice::matchFor(group->name());
        const QMessageBox::StandardButton answer = QMessageBox::question(
            parent, tr("Reference material"),
            tr("The group '%1' matches the reference material %2.\nUse %2 for it? The group will be named %2.")
                .arg(group->name(), material),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer != QMessageBox::Yes) {
            group->setProperty(ReferenceMaterialChoice::declinedPropertyName(), material);
            continue;
        }
        const QString error = ReferenceMaterialChoice::apply(group, material);
        // An empty text means success; a group whose material could not be applied is not counted.
        if (error.isEmpty())
            ++accepted;
        else
            QMessageBox::warning(parent, tr("Reference material"), error);
    }
    return accepted;
}
