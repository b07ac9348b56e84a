/*
 * Moves both indexes to column 0 and compares the type numbers found there, so in ascending order
 * primaries lead and baselines end the list.
 */
#include "import/groupssortproxymodel.h"

#include "import/groupsmodel.h"

GroupsSortProxyModel::GroupsSortProxyModel(QObject *parent) : QSortFilterProxyModel(parent) {}

bool GroupsSortProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QAbstractItemModel *source = sourceModel();
    const int leftType = source->data(left.siblingAtColumn(0), GroupsModel::TypeRole).toInt();
    const int rightType = source->data(right.siblingAtColumn(0), GroupsModel::TypeRole).toInt();
    if (leftType != rightType)
        return leftType < rightType;
    // Reached only for equal types; names compare case-sensitively by character code.
    return source->data(left.siblingAtColumn(0)).toString() < source->data(right.siblingAtColumn(0)).toString();
}
