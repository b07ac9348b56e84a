#pragma once

#include <QItemDelegate>
#include <QMetaEnum>
#include <QStringList>

// Edits a cell with a combo box over the key names of an enumeration; the model receives the key
// name as text, at once when an entry is chosen.
class EnumDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit EnumDelegate(const QMetaEnum &enumeration, QObject *parent = nullptr);
    ~EnumDelegate() override;

    QStringList keys() const { return m_keys; }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

private:
    QMetaEnum m_enum;
    QStringList m_keys;
};
