/*
 * Links groups to loaded reference materials by name. Names are compared exactly first and then in
 * a folded form, and a match counts only when it is the only one. A choice from the menu goes
 * through apply(), which checks everything before it changes the group and returns an empty string
 * on success. The menu then signals that the calibration changed.
 */
#include "browser/referencematerialchoice.h"

#include "refmat/referencematerialmanager.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include "widgets/guardedcall.h"

#include <QActionGroup>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>

namespace {

// Reduces a name to the form used for comparison: " G_NIST 610" is trimmed, loses "G_" and then
// the space, and ends as "nist610".
QString folded(QString name)
{
    static const QRegularExpression separators(QStringLiteral("[\\s_\\-]+"));
    name = name.trimmed();
    static const QRegularExpression prefix(QStringLiteral("^[GgZz]_"));
    // Must precede the removal of separators, because the prefix is recognised by its underscore.
    name.remove(prefix);
    name.remove(separators);
    return name.toCaseFolded();
}

} // namespace

const char *ReferenceMaterialChoice::propertyName()
{
    return "Reference material";
}

const char *ReferenceMaterialChoice::declinedPropertyName()
{
    return "Reference material declined";
}

QString ReferenceMaterialChoice::matchFor(const QString &groupName, const QStringList &materials)
{
    // An exact name wins at once, even if other materials fold to the same key.
    if (materials.contains(groupName))
        return groupName;
    const QString key = folded(groupName);
    // A name made only of a prefix or separators, such as "G_", folds to nothing and matches
    // nothing.
    if (key.isEmpty())
        return QString();
    QString found;
    for (const QString &material : materials) {
        if (folded(material) != key)
            continue;
        // A second hit makes the name ambiguous: with G_NIST610 and Z_NIST610 both loaded, "nist
        // 610" gives no match. The list must be free of duplicates, or a material would clash with
        // itself.
        if (!found.isEmpty())
            return QString();
        found = material;
    }
    return found;
}

QString ReferenceMaterialChoice::matchFor(const QString &groupName)
{
    return matchFor(groupName, loadedMaterials());
}

QStringList ReferenceMaterialChoice::loadedMaterials()
{
    QStringList names = Session().RMs()->referenceMaterialNames();
    names.removeDuplicates();
    names.sort(Qt::CaseInsensitive);
    return names;
}

QString ReferenceMaterialChoice::materialOf(const QSharedPointer<SelectionGroup> &group)
{
    if (!group)
        return QString();
    const QStringList materials = loadedMaterials();
    const QString chosen = group->property(propertyName()).toString();
    // The stored choice counts only while the group still bears that name; after a renaming it is
    // ignored. It is returned even if the material is not loaded now.
    if (!chosen.isEmpty() && chosen == group->name())
        return chosen;
    return materials.contains(group->name()) ? group->name() : QString();
}

QString ReferenceMaterialChoice::apply(const QSharedPointer<SelectionGroup> &group, const QString &material)
{
    if (!group || material.isEmpty())
        return tr("No group or material chosen.");
    if (!loadedMaterials().contains(material))
        return tr("The reference material '%1' is not loaded.").arg(material);
    DataManager *data = Session().data();
    // Materials are found by group name, so two groups must not share one.
    if (group->name() != material && data->selectionGroupNames().contains(material))
        return tr("Another group is already named '%1': move its selections or rename it first.").arg(material);
    group->setProperty(propertyName(), material);
    // Choosing a material withdraws any earlier refusal.
    group->setProperty(declinedPropertyName(), QVariant());
    if (group->type() != SelectionGroup::sgReferenceMaterial)
        group->setType(SelectionGroup::sgReferenceMaterial);
    if (group->name() != material)
        group->setName(material);
    // Emitted after all changes, so listeners find the type and name already in agreement.
    emit data->selectionGroupsChanged();
    return QString();
}

QList<QSharedPointer<SelectionGroup>> ReferenceMaterialChoice::groupsToOffer()
{
    const QStringList materials = loadedMaterials();
    QList<QSharedPointer<SelectionGroup>> groups;
    for (const QSharedPointer<SelectionGroup> &group : Session().data()->selectionGroups()) {
        if (!group || group->type() == SelectionGroup::sgBaseline || materials.contains(group->name()))
            continue;
        const QString match = matchFor(group->name(), materials);
        // A refusal holds for one material only: a group renamed to match a different one is
        // offered again.
        if (!match.isEmpty() && group->property(declinedPropertyName()).toString() != match)
            groups << group;
    }
    return groups;
}

void ReferenceMaterialChoice::fillMenu(QMenu *menu, const QSharedPointer<SelectionGroup> &group, QWidget *parent)
{
    QStringList materials = loadedMaterials();
    if (materials.isEmpty()) {
        menu->addAction(tr("No reference materials loaded"))->setEnabled(false);
        return;
    }
    const QString current = materialOf(group);
    const QString match = matchFor(group->name(), materials);
    if (!match.isEmpty()) {
        // Moves the match to the top; the others keep their sorted order.
        materials.removeAll(match);
        materials.prepend(match);
    }
    auto *exclusive = new QActionGroup(menu);
    // Becomes null if the widget is destroyed before an entry is chosen, and the message box then
    // simply has no parent.
    QPointer<QWidget> owner(parent);
    for (const QString &material : qAsConst(materials)) {
        const QString text = material == match && material != group->name()
                                 ? tr("%1 (matches the group's name)").arg(material)
                                 : material;
        QAction *action = menu->addAction(text);
        // The plain name is kept as data because the visible text may carry a remark.
        action->setData(material);
        action->setCheckable(true);
        action->setChecked(material == current);
        exclusive->addAction(action);
        // The group is captured as a shared pointer, so it lives at least as long as the menu
        // entry.
        QObject::connect(action, &QAction::triggered, menu, [group, material, owner] {
            guardedCall(QStringLiteral("ReferenceMaterialChoice::fillMenu"), [&] {
                const QString error = apply(group, material);
                if (!error.isEmpty()) {
                    QMessageBox::warning(owner, tr("Reference material"), error);
                    return;
                }
                emit Session().calibrationModified();
            });
        });
    }
}
