/*
 * Presents the filter list of a FiltersState as an editable two-column table. Reads and edits go
 * directly to the caller's record through m_state; the model keeps no copy. Each change made
 * through the model is announced to the views, while a record replaced from outside has to be
 * followed by resetModel.
 */
#include "browser/filtersmodel.h"

#include "base/mireloplenar.h"
#include "browser/filtersstate.h"
#include "selections/enumkeys.h"

#include <QMetaEnum>

namespace {

QMetaEnum filterTypes()
{
    return QMetaEnum::fromType<MireloPlenar::FilterType>();
}

// The kind a cell edit names: the value, its key text or its number; ChannelName for anything else.
MireloPlenar::FilterType filterTypeOf(const QVariant &value)
{
    const MireloPlenar::FilterType type = enumValueOf<MireloPlenar::FilterType>(value);
    // valueToKey returns null for a number that no enumerator has, which is how an unknown kind is
    // detected.
    return filterTypes().valueToKey(type) ? type : MireloPlenar::ChannelName;
}

} // namespace

FiltersModel::FiltersModel(FiltersState *state, QObject *parent) : QAbstractTableModel(parent), m_state(state) {}

FiltersModel::~FiltersModel() = default;

int FiltersModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : m_state->filters.size();
}

int FiltersModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

bool FiltersModel::isEntry(const QModelIndex &index) const
{
    // Guards the list access in data and setData, for instance against an index kept from before a
    // row was removed.
    return index.isValid() && index.row() < m_state->filters.size() && index.column() < 2;
}

QVariant FiltersModel::data(const QModelIndex &index, int role) const
{
    if (!isEntry(index))
        return QVariant();
    const FilterExpression &entry = m_state->filters.at(index.row());
    if (role == Qt::CheckStateRole && index.column() == 0)
        return entry.enabled ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        if (index.column() == 0)
            return QString::fromLatin1(filterTypes().valueToKey(entry.type));
        return entry.expression;
    }
    return QVariant();
}

bool FiltersModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!isEntry(index))
        return false;
    FilterExpression &entry = m_state->filters[index.row()];
    if (role == Qt::EditRole && index.column() == 0) {
        const MireloPlenar::FilterType type = filterTypeOf(value);
        // An unchanged value returns false and skips dataChanged, so views are not refreshed for
        // nothing.
        if (type == entry.type)
            return false;
        entry.type = type;
    } else if (role == Qt::EditRole && index.column() == 1) {
        const QString text = value.toString();
        if (text == entry.expression)
            return false;
        entry.expression = text;
    } else if (role == Qt::CheckStateRole && index.column() == 0) {
        // Any state other than Qt::Unchecked, which is 0, enables the filter.
        const bool enabled = value.toInt() != 0;
        if (enabled == entry.enabled)
            return false;
        entry.enabled = enabled;
    } else {
        return false;
    }
    Q_EMIT dataChanged(index, index);
    return true;
}

QVariant FiltersModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        if (section == 0)
            return tr("Type");
        if (section == 1)
            return tr("Expression");
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags FiltersModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (!index.isValid())
        return flags;
    // Both columns can be edited, but only the kind has a check box, matching the roles that
    // setData accepts.
    flags |= Qt::ItemIsEditable;
    if (index.column() == 0)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

void FiltersModel::addFilter()
{
    // The new row goes at the end: with three filters it is row 3. beginInsertRows has to run
    // before the list grows, as Qt requires.
    const int row = m_state->filters.size();
    beginInsertRows(QModelIndex(), row, row);
    m_state->filters.append(FilterExpression{true, MireloPlenar::ChannelName, QString()});
    endInsertRows();
}

void FiltersModel::removeFilter(int row)
{
    // A row that is not there announces no removal: views would drop a row they still show.
    if (row < 0 || row >= m_state->filters.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_state->filters.removeAt(row);
    endRemoveRows();
}

void FiltersModel::resetModel()
{
    // Nothing happens between the two calls because the record has already been replaced; the pair
    // makes views drop their indexes and read everything again.
    beginResetModel();
    endResetModel();
}
