/*
 * Lets an item view edit a cell by choosing one of an enumeration's key names. The names are read
 * once at construction and fill each new editor; a choice goes to the model as text.
 */
#include "widgets/enumdelegate.h"

#include <QComboBox>

EnumDelegate::EnumDelegate(const QMetaEnum &enumeration, QObject *parent) : QItemDelegate(parent), m_enum(enumeration)
{
    for (int i = 0; i < m_enum.keyCount(); ++i)
        m_keys << QString::fromLatin1(m_enum.key(i));
}

EnumDelegate::~EnumDelegate() = default;

QWidget *EnumDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *editor = new QComboBox(parent);
    editor->addItems(m_keys);
    // textActivated fires on a user's choice only, so loading the cell in setEditorData commits
    // nothing. commitData leads the view to setModelData with the editor still open; the cast is
    // needed because createEditor is const.
    connect(editor, &QComboBox::textActivated, this,
            [this, editor](const QString &) { Q_EMIT const_cast<EnumDelegate *>(this)->commitData(editor); });
    return editor;
}

void EnumDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor))
        box->setCurrentText(index.data(Qt::DisplayRole).toString());
}

void EnumDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor))
        model->setData(index, box->currentText(), Qt::EditRole);
}

void EnumDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}
