#pragma once

#include <QAbstractTableModel>

struct FiltersState;

// The expression filters of a filter record as a table: the kind (checkable) and the text.
class FiltersModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The record is the caller's; the model changes it in place.
    explicit FiltersModel(FiltersState *state, QObject *parent = nullptr);
    ~FiltersModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void addFilter();
    void removeFilter(int row);
    // After the record was replaced as a whole.
    void resetModel();

private:
    bool isEntry(const QModelIndex &index) const;

    FiltersState *m_state;
};
