#pragma once

#include "browser/filtersstate.h"

#include <QSortFilterProxyModel>

class Selection;

// Hides group rows by type, selection rows by a name pattern or expression entries, and channel
// columns by type, name pattern and name entries, as the filter record says.
class DataProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit DataProxyModel(QObject *parent = nullptr);

    void setFilters(const FiltersState &state);
    const FiltersState &filters() const { return m_state; }

signals:
    void stateChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool filterAcceptsColumn(int sourceColumn, const QModelIndex &sourceParent) const override;

private:
    bool comparisonHolds(const QSharedPointer<Selection> &selection, const FilterExpression &entry) const;

    FiltersState m_state;
};
