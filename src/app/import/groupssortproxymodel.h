#pragma once

#include <QSortFilterProxyModel>

// Orders destination groups by type, then by name, whatever column the view sorts on.
class GroupsSortProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit GroupsSortProxyModel(QObject *parent = nullptr);

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};
