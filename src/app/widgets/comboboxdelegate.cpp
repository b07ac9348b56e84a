/*
 * Lets an item view edit a cell by choosing from a list of texts. An editor is filled from the
 * list held when it opens, takes the cell's edit text as its selection, and has its choice written
 * back to the model.
 */
#include "widgets/comboboxdelegate.h"

#include <QComboBox>

ComboBoxDelegate::ComboBoxDelegate(const QStringList &items, QObject *parent) : QItemDelegate(parent), m_items(items) {}

ComboBoxDelegate::~ComboBoxDelegate() = default;

void ComboBoxDelegate::setItems(const QStringList &items)
{
    m_items = items;
}

QWidget *ComboBoxDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *editor = new QComboBox(parent);
    editor->addItems(m_items);
    return editor;
}

void ComboBoxDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    // The box is not editable, so a text outside the list leaves it on its first entry.
    if (auto *box = qobject_cast<QComboBox *>(editor))
        box->setCurrentText(index.data(Qt::EditRole).toString());
}

void ComboBoxDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *box = qobject_cast<QComboBox *>(editor);
    if (!box)
        return;
    const QString text = m_items.isEmpty() ? QStringLiteral("TotalBeam") : box->itemText(box->currentIndex());
    model->setData(index, text, Qt::EditRole);
}

void ComboBoxDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                            const QModelIndex &) const
{
    // Fits the box to the cell's rectangle.
    editor->setGeometry(option.rect);
}
