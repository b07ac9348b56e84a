/*
 * Decides which groups, selections and columns of the data tree stay visible, following a stored
 * FiltersState. Setting a new state invalidates the proxy, and Qt then asks the row and column
 * methods again. Both send the enabled expression entries through combine, which gives each axis
 * only its own kind of entry to test. Entries that compare a result or a property end in
 * comparisonHolds, which looks values up in the session's data and results managers and treats a
 * failed lookup as no match.
 */
#include "browser/dataproxymodel.h"

#include "browser/datamodel.h"
#include "channels/timeseriesdata.h"
#include "results/result.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QDateTime>
#include <QMetaEnum>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using ChannelPtr = QSharedPointer<TimeSeriesData>;

// Every bit of type must be set in filter, and a type of 0 fails. With filter 6, type 2 passes (6
// & 2 = 2), while type 3 fails (6 & 3 = 2).
bool passesFlags(int filter, int type)
{
    return (filter & type) == type && type != 0;
}

QString channelTypeKey(TimeSeriesData::TimeSeriesType type)
{
    // A value that has no enumerator gives a null key and so an empty string, which contains no
    // non-empty expression.
    static const QMetaEnum meta = QMetaEnum::fromType<TimeSeriesData::TimeSeriesType>();
    return QString::fromLatin1(meta.valueToKey(type));
}

QString groupTypeKey(SelectionGroup::SelectionGroupType type)
{
    static const QMetaEnum meta = QMetaEnum::fromType<SelectionGroup::SelectionGroupType>();
    return QString::fromLatin1(meta.valueToKey(type));
}

bool isColumnType(MireloPlenar::FilterType type)
{
    return type == MireloPlenar::ChannelName || type == MireloPlenar::ChannelType;
}

// This relies on the order of the enumerators: a type added between ResultValue and Metadata
// becomes a comparison and reaches comparisonHolds.
bool isComparison(MireloPlenar::FilterType type)
{
    return type >= MireloPlenar::ResultValue && type <= MireloPlenar::Metadata;
}

// Combines the enabled entries; test answers one entry of the axis's own kind.
bool combine(const FiltersState &state, bool columns, const std::function<bool(const FilterExpression &)> &test)
{
    const bool useOr = state.orFilters;
    bool running = useOr ? state.filters.isEmpty() : true;
    bool anyEnabled = false;
    for (const FilterExpression &entry : state.filters) {
        if (!entry.enabled)
            continue;
        if (useOr && !anyEnabled)
            running = false;
        anyEnabled = true;
        // An entry of the other axis counts as met under OR and is left out under AND. With OR, a
        // single enabled ChannelName entry therefore lets every selection row through this
        // function.
        const bool ownAxis = isColumnType(entry.type) == columns;
        if (!ownAxis) {
            if (useOr)
                running = true;
            continue;
        }
        // OR is settled once something is true, AND once something is false, and later name and
        // type entries are then skipped. Comparison entries still run; they cannot change the
        // outcome any more, but their lookups and logged warnings still happen.
        const bool settled = useOr ? running : !running;
        if (settled && !isComparison(entry.type))
            continue;
        const bool result = test(entry);
        running = useOr ? (running || result) : (running && result);
    }
    // Disabled entries alone filter nothing.
    return anyEnabled ? running : true;
}

// The left side is the selection's own value, the right side the one typed in the filter. An
// operator outside these six gives false.
template <typename T> bool compareValues(const T &left, const QString &op, const T &right)
{
    if (op == QLatin1String(">"))
        return left > right;
    if (op == QLatin1String("<"))
        return left < right;
    if (op == QLatin1String(">="))
        return left >= right;
    if (op == QLatin1String("<="))
        return left <= right;
    if (op == QLatin1String("="))
        return left == right;
    if (op == QLatin1String("!="))
        return left != right;
    return false;
}

// A NaN on either side satisfies != and fails the other five operators.
bool compareNumbers(double left, const QString &op, double right)
{
    if (op == QLatin1String("!="))
        return !(left == right);
    return compareValues(left, op, right);
}

} // namespace

DataProxyModel::DataProxyModel(QObject *parent) : QSortFilterProxyModel(parent) {}

void DataProxyModel::setFilters(const FiltersState &state)
{
    // The state must be stored before invalidate, because the filter methods read it when Qt
    // rebuilds its mapping. The signal goes last, so listeners find the new state in place.
    m_state = state;
    invalidate();
    emit stateChanged();
}

bool DataProxyModel::filterAcceptsColumn(int sourceColumn, const QModelIndex &sourceParent) const
{
    // The first column is exempt from every filter; the tree view's frozen column displays it.
    if (sourceColumn == 0)
        return true;
    // Row 0 serves only as a way to reach the column's channel. A column without one depends on
    // showMetadata alone and skips the tests below.
    const QModelIndex index = sourceModel()->index(0, sourceColumn, sourceParent);
    const ChannelPtr channel = index.data(DataModel::ChannelRole).value<ChannelPtr>();
    if (!channel)
        return m_state.showMetadata;
    if (m_state.channelTypes != 0 && !passesFlags(int(m_state.channelTypes), int(channel->type())))
        return false;
    const QString name = channel->name();
    // The pattern may match anywhere in the name, so "23" accepts "U238". An invalid pattern
    // matches nothing and hides all channel columns.
    if (!m_state.channelString.isEmpty() && !QRegularExpression(m_state.channelString).match(name).hasMatch())
        return false;
    // Only column entries arrive here, so whatever is not a name entry is a type entry. Names are
    // compared with case, type names without.
    return combine(m_state, true, [&](const FilterExpression &entry) {
        if (entry.type == MireloPlenar::ChannelName)
            return name.contains(entry.expression, Qt::CaseSensitive);
        return channelTypeKey(channel->type()).contains(entry.expression, Qt::CaseInsensitive);
    });
}

bool DataProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    // Disabled entries are skipped: a list of them alone filters no row, summary rows included.
    const bool anyEnabled = std::any_of(m_state.filters.cbegin(), m_state.filters.cend(),
                                        [](const FilterExpression &entry) { return entry.enabled; });
    if (m_state.selectionsString.isEmpty() && !anyEnabled && m_state.groupTypes == 0)
        return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    // Top-level rows are tested by group type only. Name patterns and entries act on the rows
    // beneath, so a group can stay visible with no rows left under it.
    if (!sourceParent.isValid()) {
        if (m_state.groupTypes == 0)
            return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
        const auto group = index.data(DataModel::GroupRole).value<QSharedPointer<SelectionGroup>>();
        return group && passesFlags(int(m_state.groupTypes), int(group->type()));
    }
    const auto selection = index.data(DataModel::SelectionRole).value<QSharedPointer<Selection>>();
    // Rows without a selection, such as summary rows, go as soon as one filter is active, even if
    // that is only the group type mask.
    if (!selection)
        return false;
    // A name pattern replaces the expression entries: while it is set, they are not consulted for
    // rows.
    if (!m_state.selectionsString.isEmpty())
        return QRegularExpression(m_state.selectionsString).match(selection->name()).hasMatch();
    return combine(m_state, false, [&](const FilterExpression &entry) {
        const QSharedPointer<SelectionGroup> group = selection->group();
        switch (entry.type) {
        case MireloPlenar::GroupName:
            return group && group->name().contains(entry.expression, Qt::CaseInsensitive);
        case MireloPlenar::GroupType:
            return group && groupTypeKey(group->type()).contains(entry.expression, Qt::CaseInsensitive);
        case MireloPlenar::SelectionName:
            return selection->name().contains(entry.expression, Qt::CaseInsensitive);
        default:
            return comparisonHolds(selection, entry);
        }
    });
}

bool DataProxyModel::comparisonHolds(const QSharedPointer<Selection> &selection, const FilterExpression &entry) const
{
    // The field part is greedy and takes in the blank before the operator, hence the trimming
    // below. "U238 >= 10" splits into "U238", ">=" and "10"; a field with other characters, such
    // as a dot, does not match and the entry fails.
    static const QRegularExpression pattern(QStringLiteral("^([A-Za-z\\s\\d\\/_]+)\\s?(>=|<=|>|<|=|!=)\\s?(.+)$"));
    const QRegularExpressionMatch match = pattern.match(entry.expression);
    if (!match.hasMatch())
        return false;
    const QString field = match.captured(1).trimmed();
    const QString op = match.captured(2);
    const QString valueText = match.captured(3).trimmed();
    bool valid = false;
    double number = valueText.toDouble(&valid);
    if (!valid)
        number = 0;

    // Results need a numeric right side. Metadata entries go on without one, because names and
    // dates are compared as text and time.
    if (entry.type != MireloPlenar::Metadata) {
        if (!valid)
            return false;
        // A std::exception raised by the lookups is logged and makes the row a non-match instead
        // of travelling up through Qt's filtering code.
        try {
            const ChannelPtr channel = Session().data()->timeSeries(field, TimeSeriesData::AllTimeSeriesTypes);
            const Result result = Session().results()->result(selection, channel);
            double value = result.value();
            if (entry.type == MireloPlenar::ResultUncertainty)
                value = result.uncertaintyAs2SE();
            else if (entry.type == MireloPlenar::ResultRelativeUncertainty)
                value = result.rsd();
            return compareNumbers(value, op, number);
        } catch (const std::exception &e) {
            qWarning().noquote() << QStringLiteral("Error while filtering results: ") + QString::fromUtf8(e.what());
            return false;
        }
    }

    // Only the built-in names ignore case; the property lookup further down uses the field as
    // typed.
    const QString key = field.toLower();
    // Names compare as text, character by character, so "Z10" < "Z9" holds.
    if (key == QLatin1String("name"))
        return compareValues(selection->name(), op, valueText);
    if (key == QLatin1String("start") || key == QLatin1String("end")) {
        // ISO text without a UTC offset is read as local time.
        const QDateTime when = QDateTime::fromString(valueText, Qt::ISODateWithMs);
        const QDateTime own = key == QLatin1String("start") ? selection->startDateTime() : selection->endDateTime();
        return compareValues(own, op, when);
    }
    if (key == QLatin1String("duration"))
        return compareNumbers(selection->duration(), op, number);
    bool converted = false;
    // A property that does not convert to a number fails for every operator, != included.
    const double propertyValue = selection->property(field).toDouble(&converted);
    if (!converted)
        return false;
    return compareNumbers(propertyValue, op, number);
}
