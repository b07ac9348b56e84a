/*
 * Offers the group types in a combo box and passes the chosen number to the model through
 * TypeRole. The view fills the editor from the displayed text, and each choice by the user is
 * committed immediately instead of when the editor closes.
 */
#include "import/grouptypedelegate.h"

#include "import/groupsmodel.h"

#include <QComboBox>

GroupTypeDelegate::GroupTypeDelegate(QObject *parent) : QItemDelegate(parent) {}

GroupTypeDelegate::~GroupTypeDelegate() = default;

QWidget *GroupTypeDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    Q_UNUSED(option)
    Q_UNUSED(index)
    auto *editor = new QComboBox(parent);
    // Each entry carries its type number as user data, which setModelData reads, so the translated
    // text is never parsed.
    for (int type : {GroupsModel::PrimaryTraceElements, GroupsModel::PrimaryUPb, GroupsModel::QAQC, GroupsModel::Sample,
                     GroupsModel::Baseline})
        editor->addItem(QIcon(), GroupsModel::typeText(type), type);
    auto *self = const_cast<GroupTypeDelegate *>(this);
    // This signal fires only on user action, so filling the editor in setEditorData does not write
    // back.
    connect(editor, &QComboBox::textActivated, self, [self, editor]() { emit self->commitData(editor); });
    return editor;
}

void GroupTypeDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (!combo)
        return;
    // Both texts come from typeText, so they match in any language.
    const int found = combo->findText(index.data(Qt::DisplayRole).toString());
    if (found >= 0)
        combo->setCurrentIndex(found);
}

void GroupTypeDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        model->setData(index, combo->currentData(Qt::UserRole), GroupsModel::TypeRole);
}

void GroupTypeDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                             const QModelIndex &index) const
{
    Q_UNUSED(index)
    editor->setGeometry(option.rect);
}
