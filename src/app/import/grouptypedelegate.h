#pragma once

#include <QItemDelegate>

// Edits a group's type with a drop-down list that writes the choice at once.
class GroupTypeDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit GroupTypeDelegate(QObject *parent = nullptr);
    ~GroupTypeDelegate() override;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
};
