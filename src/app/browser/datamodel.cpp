/*
 * Presents selection groups as a two-level tree: groups at the top, their selections below, then a
 * summary row for some groups. The columns are a fixed set followed by the channels. An index
 * carries only the hash of its node, so m_nodes has to hold a node before index(), parent() and
 * rowCount() can work with its row. Store signals arrive queued and are turned into row and column
 * insertions or removals, while session changes reset the model. Edits go through the column
 * setters to the selection, and drops become undo commands.
 */
#include "browser/datamodel.h"

#include "base/iconfont.h"
#include "base/mpapplication.h"
#include "browser/browsersettings.h"
#include "browser/copyselectioncommand.h"
#include "browser/moveselectioncommand.h"
#include "browser/referencematerialchoice.h"
#include "browser/referencevaluetext.h"
#include "channels/timeseriesdata.h"
#include "datareductionscheme/datareductionscheme.h"
#include "results/result.h"
#include "results/resultsmanager.h"
#include "schemes/dataprocessor.h"
#include "schemes/primarynames.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "traceelementsnext.h"
#include "upbgeochronology.h"

#include <QColor>
#include <QDateTime>
#include <QDebug>
#include <QFont>
#include <QIcon>
#include <QMetaEnum>
#include <QMimeData>
#include <QSize>
#include <QUndoStack>
#include <QUuid>

#include <algorithm>
#include <iostream>

namespace {

// Marks a drag as coming from this model. The format carries no bytes of its own; mimeData() puts
// the actual entries in the plain text and dropMimeData() only tests that this format is present.
const QString kDragType = QStringLiteral("application/vnd.text.list");

// The order of m_groups: by type, then by name within a type. insertGroup() does a binary search
// with it, so the list has to be kept in this order.
bool groupLess(const QSharedPointer<SelectionGroup> &a, const QSharedPointer<SelectionGroup> &b)
{
    if (a->type() != b->type())
        return a->type() < b->type();
    return a->name() < b->name();
}

// The order of m_channels: by type, then by mass, then by name. Two channels of one type with
// masses 29 and 43 stand in that order, and both precede a channel of that type without a mass.
// Equal masses count as a tie and do not fall through to the name, so callers use a stable sort or
// an upper bound to settle their places.
bool channelLess(const QSharedPointer<TimeSeriesData> &a, const QSharedPointer<TimeSeriesData> &b)
{
    if (a->type() != b->type())
        return a->type() < b->type();
    const QString mass = QStringLiteral("Mass");
    const bool aHas = a->properties().contains(mass);
    const bool bHas = b->properties().contains(mass);
    if (aHas && bHas)
        return a->properties().value(mass).toDouble() < b->properties().value(mass).toDouble();
    // Exactly one of the two has a mass here, and that one goes first. Without this step the
    // comparison would mix mass order with name order and would not be a consistent ordering for
    // the sort.
    if (aHas != bHas)
        return aHas;
    return a->name() < b->name();
}

// Orders selections by start time for the binary search in insertSelections(). Equal starts are a
// tie.
bool startLess(const QSharedPointer<Selection> &a, const QSharedPointer<Selection> &b)
{
    return a->startTimestamp() < b->startTimestamp();
}

// Decides which groups get the extra row after their selections. insertGroup() and removeGroup()
// both ask this, so the node added for the row is also the one taken away. A null group gives
// false.
bool hasSummaryRow(const QSharedPointer<SelectionGroup> &group)
{
    return group &&
           (group->type() == SelectionGroup::sgBaseline || group->type() == SelectionGroup::sgReferenceMaterial);
}

// The primary is identified by group name, not by pointer, so the answer follows a rename of the
// group or a new choice of primary. The group must not be null.
bool isTePrimary(const QSharedPointer<SelectionGroup> &group)
{
    return PrimaryNames::traceElements() == group->name();
}

bool isUPbPrimary(const QSharedPointer<SelectionGroup> &group)
{
    return PrimaryNames::uPb() == group->name();
}

// Looks in the selection's property list first, so a property that was never set yields an invalid
// QVariant and an empty cell.
QVariant propertyOf(const QSharedPointer<Selection> &s, const QString &name)
{
    return s->properties().contains(name) ? s->property(name) : QVariant();
}

// Setter for the "Internal value" column. Text is trimmed before parsing, so " 43.5 " stores the
// number 43.5, while "abc" or an empty string returns false and leaves the old property in place.
// The property is stored as a double even when the editor supplied text.
bool storeInternalValue(const QSharedPointer<Selection> &s, const QVariant &value)
{
    bool ok = false;
    double number = 0;
    if (value.userType() == QMetaType::QString)
        number = value.toString().trimmed().toDouble(&ok);
    else if (value.canConvert<double>() && value.userType() != QMetaType::QString)
        number = value.toDouble(&ok);
    if (!ok)
        return false;
    s->setProperty(QStringLiteral("Internal value"), number);
    return true;
}

// Setter for the "Internal units" column. It takes either the enum value itself or the exact key
// name of the enum as text. Other types, plain integers included, are refused and the selection
// stays unchanged.
bool storeInternalUnits(const QSharedPointer<Selection> &s, const QVariant &value)
{
    Result::Units units;
    if (value.userType() == qMetaTypeId<Result::Units>()) {
        units = value.value<Result::Units>();
    } else if (value.userType() == QMetaType::QString) {
        bool ok = false;
        // keyToValue() reports an unknown key through ok. Its return value alone can't be trusted
        // for this, since -1 could also be a real enum value.
        const int key = QMetaEnum::fromType<Result::Units>().keyToValue(value.toString().toUtf8().constData(), &ok);
        if (!ok)
            return false;
        units = Result::Units(key);
    } else {
        return false;
    }
    s->setProperty(QStringLiteral("Internal units"), QVariant::fromValue(units));
    return true;
}

} // namespace

// The fixed columns come first because the channel columns are counted from their end. Channels
// and groups are then read straight from the store. The channel list needs no insert signals here,
// as no view can be attached before the constructor ends.
DataModel::DataModel(QObject *parent) : QAbstractItemModel(parent)
{
    // Queued connections copy their arguments into an event, which needs the list type registered
    // under the name used in the signal's signature. The static makes the registration run once,
    // however many models are built.
    static const int selectionListType =
        qRegisterMetaType<QList<QSharedPointer<Selection>>>("QList<QSharedPointer<Selection>>");
    Q_UNUSED(selectionListType)
    qRegisterMetaType<DataContainer::SummaryType>("DataContainer::SummaryType");

    setupColumns();

    connectTraceElements();
    SessionManager *session = &Session();
    const auto queued = Qt::QueuedConnection;
    connect(session, &SessionManager::beginSessionImport, this, &DataModel::clear, queued);
    connect(session, &SessionManager::endSessionReset, this, &DataModel::clear, queued);
    connect(session, &SessionManager::finishedSessionImport, this, &DataModel::reloadChannels, queued);
    connect(session, &SessionManager::calibrationModified, this, &DataModel::refreshSummaryRows, queued);
    connectDataManager();
    connect(this, &QAbstractItemModel::modelReset, this, &DataModel::didModelReset);
    // A window made over a session already in the store shows what it holds; later changes arrive
    // through the connections above.
    m_channels = Session().data()->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes, QVariantMap());
    std::stable_sort(m_channels.begin(), m_channels.end(), channelLess);
    for (const QSharedPointer<SelectionGroup> &group : Session().data()->selectionGroups())
        insertGroup(group);

    m_highlightChannels = Settings::HighlightChannels(Settings::instance());
    m_highlightGroups = Settings::HighlightGroups(Settings::instance());
}

DataModel::~DataModel() = default;

// Moves the store connections to the current session's data manager. Calling it again with the
// same manager does nothing, which prevents double connections and so a slot running twice for one
// signal. All handlers are queued, so the store may have changed again by the time they run, and
// they check their arguments for that reason.
void DataModel::connectDataManager()
{
    DataManager *data = Session().data();
    if (data == m_dataManager.data())
        return;
    // Drops every connection from the old manager to this model, so late changes in a replaced
    // session no longer reach the tree.
    if (m_dataManager)
        disconnect(m_dataManager, nullptr, this, nullptr);
    m_dataManager = data;
    const auto queued = Qt::QueuedConnection;
    connect(data, &DataManager::channelCreated, this, &DataModel::insertChannel, queued);
    connect(data, &DataManager::channelDeleted, this, &DataModel::removeChannel, queued);
    connect(data, &DataManager::selectionGroupCreated, this, &DataModel::insertGroup, queued);
    connect(data, &DataManager::selectionGroupDeleted, this, &DataModel::removeGroup, queued);
    connect(data, &DataManager::selectionsCreated, this, &DataModel::insertSelections, queued);
    connect(data, &DataManager::selectionsDeleted, this, &DataModel::removeSelections, queued);
    connect(data, &DataManager::selectionChanged, this, &DataModel::refreshSelection, queued);
}

// Follows the trace element scheme in the same way, so that its settings can add or remove the
// internal-standard columns. The scheme may be null; then nothing is connected until a later call
// finds one.
void DataModel::connectTraceElements()
{
    DataReductionScheme *scheme = DataProcessor::instance()->traceElements();
    if (scheme == m_traceElements.data())
        return;
    if (m_traceElements)
        disconnect(m_traceElements, nullptr, this, nullptr);
    m_traceElements = scheme;
    if (scheme)
        connect(scheme, &DataReductionScheme::settingsChanged, this, &DataModel::setupColumns);
}

// Turns an index back into its group, selection or summary. An id that is not in m_nodes gives a
// default container instead of an error, so callers test the group before using it.
DataContainer DataModel::node(const QModelIndex &index) const
{
    return m_nodes.value(index.internalId());
}

// Maps a model column to a channel. With 4 fixed columns, column 5 is channel 1, and column 2
// gives p = -2 and therefore a null pointer. Columns past the last channel also give null.
QSharedPointer<TimeSeriesData> DataModel::channelAt(int column) const
{
    const int p = column - fixedColumnCount();
    return p >= 0 && p < m_channels.size() ? m_channels.at(p) : QSharedPointer<TimeSeriesData>();
}

QModelIndex DataModel::groupIndex(const QSharedPointer<SelectionGroup> &group) const
{
    // Made directly, not through index(): while the top level has no column (its columns are being
    // replaced), a group's row must still be a parent and not turn into the root.
    const int row = m_groups.indexOf(group);
    if (row < 0)
        return QModelIndex();
    // The hash has to be built from the same fields as the node stored by insertGroup(), or node()
    // would not find the group for this index.
    DataContainer groupNode;
    groupNode.group = group;
    return createIndex(row, 0, quintptr(groupNode.hash()));
}

// Builds the node's identity from its position and stores only the hash in the index. Nothing is
// added to m_nodes here; the insert methods must already have done that for the row.
QModelIndex DataModel::index(int row, int column, const QModelIndex &parent) const
{
    // hasIndex() checks the row and column against rowCount() and columnCount(), so the list
    // access below stays in range for top-level rows.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    DataContainer container;
    if (!parent.isValid()) {
        container.group = m_groups.at(row);
    } else {
        container.group = m_groups.value(parent.row());
        const QList<QSharedPointer<Selection>> shown = m_groupSelections.value(container.group);
        // Rows past the selections are summary rows, numbered from 1. With 3 selections, row 3
        // gives SummaryType(3 - 3 + 1), which is 1.
        if (row >= shown.size())
            container.summaryType = DataContainer::SummaryType(row - shown.size() + 1);
        else
            container.selection = shown.at(row);
    }
    return createIndex(row, column, quintptr(container.hash()));
}

// A node with neither a selection nor a summary type is a group, and groups sit at the root. The
// others go back to column 0 of their group's current row, looked up afresh because groups shift
// as others are inserted.
QModelIndex DataModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return QModelIndex();
    const DataContainer container = node(child);
    if (!container.selection && container.summaryType == DataContainer::None)
        return QModelIndex();
    return groupIndex(container.group);
}

int DataModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return m_groups.size();
    // Only column 0 has children, as is usual for Qt tree models. Views and proxies would
    // otherwise find the same children under several cells of the group's row.
    if (parent.column() != 0)
        return 0;
    const DataContainer container = node(parent);
    if (!container.group || container.selection || container.summaryType != DataContainer::None)
        return 0;
    // The summary row counts once it has been announced.
    return m_groupSelections.value(container.group).size() + (m_summaries.contains(container.group) ? 1 : 0);
}

// The count is the same under every parent, which is why column changes have to be announced for
// the root and for the groups as well.
int DataModel::columnCount(const QModelIndex &) const
{
    return fixedColumnCount() + m_channels.size();
}

// Builds the text for column 0 of a group. A reference material named G1 that is the trace element
// primary, has its material chosen and holds 12 selections reads "G1 (TE Primary RM) - 12
// selections". This is display text only; the edit role returns the bare name.
QString DataModel::groupLabel(const QSharedPointer<SelectionGroup> &group) const
{
    const bool te = isTePrimary(group);
    const bool upb = isUPbPrimary(group);
    QString label = group->name();
    if (te && upb)
        label += QStringLiteral(" (TE Primary RM, U-Pb Primary RM)");
    else if (te)
        label += QStringLiteral(" (TE Primary RM)");
    else if (upb)
        label += QStringLiteral(" (U-Pb Primary RM)");
    if (group->type() == SelectionGroup::sgReferenceMaterial && ReferenceMaterialChoice::materialOf(group).isEmpty())
        label += QStringLiteral(" (no reference material chosen)");
    return label + QStringLiteral(" - %1 selections").arg(group->count());
}

// Works out the kind of row first, then answers in two stages. The custom roles and the size hint
// need no group and return at once. The remaining roles read groups, results or settings, which
// may throw, so they run inside the try block and an exception leaves the cell empty.
QVariant DataModel::data(const QModelIndex &index, int role) const
{
    const DataContainer container = node(index);
    const bool groupRow = !index.parent().isValid();
    const bool selectionRow = !groupRow && container.selection;
    const bool summaryRow = !groupRow && !container.selection;
    const int column = index.column();
    const bool fixedColumn = column < fixedColumnCount();

    switch (role) {
    // GroupRole answers for selections and summary rows too, not just for group rows. Drag and
    // drop relies on this to find the group from whichever row is involved.
    case GroupRole:
        return QVariant::fromValue(container.group);
    case SelectionRole:
        return QVariant::fromValue(container.selection);
    case ChannelRole:
        return QVariant::fromValue(channelAt(column));
    case SummaryTypeRole:
        return QVariant::fromValue(container.summaryType);
    case ColorsEnabledRole:
        return m_colorsEnabled;
    case ColorModeRole:
        return m_colorMode;
    case GradientRole:
        return QVariant::fromValue(m_gradient);
    case Qt::SizeHintRole:
        return summaryRow ? QSize(100, 50) : QSize(100, 25);
    default:
        break;
    }
    if (!container.group)
        return QVariant();

    try {
        switch (role) {
        case Qt::DisplayRole:
            if (groupRow)
                return column == 0 ? QVariant(groupLabel(container.group)) : QVariant();
            if (summaryRow)
                return column == 0 ? QVariant(QStringLiteral("Spline")) : QVariant();
            if (fixedColumn)
                return m_columns.at(column).getter(container.selection);
            // In mode 3 with colours on, channel cells give no text. Returning here also spares
            // the result lookup below.
            if (m_colorsEnabled && m_colorMode == 3)
                return QVariant();
            {
                const Result result = Session().results()->result(container.selection, channelAt(column));
                // A reference material's concentration is shown against its accepted value.
                const QString reference =
                    selectionRow ? ReferenceValueText::cell(container.selection, channelAt(column), result) : QString();
                return reference.isEmpty() ? result.tidyResultString(Result::Basic) : reference;
            }
        // Gives the editor the plain group name. If it got the label instead, committing an
        // unchanged edit would write the primary marks and the count into the group's name through
        // setData().
        case Qt::EditRole:
            if (groupRow)
                return column == 0 ? QVariant(container.group->name()) : QVariant();
            if (selectionRow && fixedColumn)
                return m_columns.at(column).getter(container.selection);
            return QVariant();
        case Qt::ToolTipRole:
            if (selectionRow && !fixedColumn && container.group->type() == SelectionGroup::sgReferenceMaterial) {
                const QString tip =
                    ReferenceValueText::toolTip(container.selection, channelAt(column),
                                                Session().results()->result(container.selection, channelAt(column)));
                return tip.isEmpty() ? QVariant() : QVariant(tip);
            }
            if (!groupRow || column != 0 || container.group->type() != SelectionGroup::sgReferenceMaterial)
                return QVariant();
            return ReferenceMaterialChoice::materialOf(container.group).isEmpty()
                       ? QStringLiteral("No reference material: right-click ▸ Setup ▸ Reference material")
                       : QStringLiteral("Reference material %1").arg(container.group->name());
        case Qt::DecorationRole:
            if (!groupRow || column != 0)
                return QVariant();
            if (container.group->type() == SelectionGroup::sgBaseline)
                return Awesome()->icon(QStringLiteral("arrow-down"));
            if (container.group->type() == SelectionGroup::sgReferenceMaterial)
                return Awesome()->icon(isTePrimary(container.group) || isUPbPrimary(container.group)
                                           ? QStringLiteral("medal")
                                           : QStringLiteral("trophy"));
            return QVariant();
        case Qt::FontRole:
            // Group rows are set larger and bolder than the rest in the fixed columns: a default
            // font of 10 points becomes 12. Channel cells keep the view's own font.
            if (groupRow && fixedColumn) {
                QFont font;
                font.setPointSize(font.pointSize() + 2);
                font.setWeight(75);
                return font;
            }
            return QVariant();
        case Qt::BackgroundRole:
            if (!groupRow || column != 0 || !m_highlightGroups)
                return QVariant();
            // The primary test comes before the type switch. A primary reference material would
            // otherwise take the ordinary reference material colour.
            if (isTePrimary(container.group) || isUPbPrimary(container.group))
                return QColor(QStringLiteral("#D9C026"));
            switch (container.group->type()) {
            case SelectionGroup::sgBaseline:
                return QColor(QStringLiteral("#94659A"));
            case SelectionGroup::sgReferenceMaterial:
                return QColor(QStringLiteral("#9A9465"));
            case SelectionGroup::sgSample:
                return QColor(QStringLiteral("#659A94"));
            }
            return QVariant();
        // The numbers match DataDelegateEditorType: 0 for none, 1 for a channel name and 2 for
        // units. They let the delegate choose an editor without knowing the column's position.
        case EditorTypeRole:
            return selectionRow && fixedColumn ? QVariant(m_columns.at(column).editorType) : QVariant();
        default:
            return QVariant();
        }
    } catch (const std::exception &e) {
        qDebug() << "[DataModel::data]" << e.what();
        return QVariant();
    }
}

// Fixed columns take their heading from m_columns and channels from their own name. channelAt() is
// null for a fixed column, so those headings get no highlight colour. With highlighting off, the
// background role passes through to the empty value at the end.
QVariant DataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0)
        return QVariant();
    const QSharedPointer<TimeSeriesData> channel = channelAt(section);
    if (role == Qt::BackgroundRole && m_highlightChannels) {
        if (!channel)
            return QVariant();
        switch (channel->type()) {
        case TimeSeriesData::tsInput:
            return QColor(QStringLiteral("#4A3735"));
        case TimeSeriesData::tsIntermediate:
            return QColor(QStringLiteral("#37354A"));
        case TimeSeriesData::tsOutput:
            return QColor(QStringLiteral("#354A37"));
        default:
            return QColor(Qt::white);
        }
    }
    if (role == Qt::DisplayRole) {
        if (section < fixedColumnCount())
            return m_columns.at(section).name;
        if (channel)
            return channel->name();
    }
    if (role == Qt::ToolTipRole && channel && section >= fixedColumnCount())
        return channelToolTip(channel->name());
    return QVariant();
}

QString DataModel::channelToolTip(const QString &channel)
{
    return QStringLiteral("%1: each selection's value \u00b1 its internal 2SE (the standard error of its own points, "
                          "nothing propagated)")
        .arg(channel);
}

// Editability is decided by the heading text, because the internal-standard columns come and go
// and have no lasting positions. A flag only lets the view open an editor; setData() still decides
// whether the value is accepted.
Qt::ItemFlags DataModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = QAbstractItemModel::flags(index);
    if (!index.isValid())
        return result;
    // Tells views that a selection is a leaf, so they need not ask for its children.
    if (node(index).selection)
        result |= Qt::ItemNeverHasChildren;
    static const QStringList editable = {QStringLiteral("Name"), QStringLiteral("Internal element"),
                                         QStringLiteral("Internal value"), QStringLiteral("Internal units")};
    if (editable.contains(headerData(index.column(), Qt::Horizontal, Qt::DisplayRole).toString()))
        result |= Qt::ItemIsEditable;
    return result | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

// Returns true and announces the cell only when something was stored. The empty role list in
// dataChanged means that any role may have changed. Exceptions from the setters are logged and
// count as a refused edit.
bool DataModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid())
        return false;
    const DataContainer container = node(index);
    try {
        if (container.group && !container.selection) {
            if (index.column() != 0)
                return false;
            container.group->setName(value.toString());
            emit dataChanged(index, index, {});
            return true;
        }
        if (!container.selection || index.column() >= fixedColumnCount())
            return false;
        const DataColumn &column = m_columns.at(index.column());
        // Start, End and Duration have no setter and so are read-only here. A setter may also
        // refuse a value, such as unreadable text for "Internal value", and then no change is
        // announced.
        if (!column.setter || !column.setter(container.selection, value))
            return false;
        emit dataChanged(index, index, {});
        return true;
    } catch (const std::exception &e) {
        qDebug() << "[DataModel::setData]" << e.what();
        return false;
    }
}

// Replaces the fixed columns, at construction and whenever the trace element settings change.
// Going from 4 to 7 columns removes columns 1 to 3 and then inserts 1 to 6. Channel columns are
// not touched; they shift because their positions are counted from fixedColumnCount().
void DataModel::setupColumns()
{
    // "Name" stays column 0 throughout, so the groups' rows remain valid parents while the other
    // fixed columns are replaced.
    const int oldCount = fixedColumnCount();
    if (oldCount > 1) {
        beginRemoveColumns(QModelIndex(), 1, oldCount - 1);
        m_columns.erase(m_columns.begin() + 1, m_columns.end());
        endRemoveColumns();
        announceColumnsUnderGroups(false, 1, oldCount - 1);
    }

    // Each entry holds a heading, a getter, a setter that may be null, and an editor type. The
    // lambdas that need the property name capture it by value, since they are called long after
    // this method has returned.
    QList<DataColumn> columns;
    columns.append({QStringLiteral("Name"), [](const QSharedPointer<Selection> &s) { return QVariant(s->name()); },
                    [](const QSharedPointer<Selection> &s, const QVariant &v) {
                        s->setName(v.toString());
                        return true;
                    },
                    0});
    columns.append({QStringLiteral("Start"),
                    [](const QSharedPointer<Selection> &s) { return QVariant(s->startDateTime()); }, nullptr, 0});
    columns.append({QStringLiteral("End"),
                    [](const QSharedPointer<Selection> &s) { return QVariant(s->endDateTime()); }, nullptr, 0});
    columns.append({QStringLiteral("Duration"),
                    [](const QSharedPointer<Selection> &s) { return QVariant(s->duration()); }, nullptr, 0});
    QSettings *settings = Settings::instance();
    // Both settings must be on for the internal-standard columns to appear. They are read afresh
    // on each call, which is how a settings change takes effect.
    if (Settings::UseIntStds(settings) && Settings::TraceElementsEnabled(settings)) {
        const QString element = QStringLiteral("Internal element");
        columns.append({element, [element](const QSharedPointer<Selection> &s) { return propertyOf(s, element); },
                        [element](const QSharedPointer<Selection> &s, const QVariant &v) {
                            s->setProperty(element, v);
                            return true;
                        },
                        1});
        const QString value = QStringLiteral("Internal value");
        columns.append({value, [value](const QSharedPointer<Selection> &s) { return propertyOf(s, value); },
                        storeInternalValue, 0});
        const QString units = QStringLiteral("Internal units");
        columns.append({units, [units](const QSharedPointer<Selection> &s) { return propertyOf(s, units); },
                        storeInternalUnits, 2});
    }

    // On the first call no column exists, so the insertion starts at 0 and includes "Name". Later
    // calls keep column 0 and start at 1.
    const int first = oldCount > 0 ? 1 : 0;
    const int newCount = columns.size();
    if (first > 0)
        m_columns[0] = columns.at(0);
    beginInsertColumns(QModelIndex(), first, newCount - 1);
    m_columns = columns;
    endInsertColumns();
    announceColumnsUnderGroups(true, first, newCount - 1);
}

// Repeats a column change of the root for each group. The first and last columns must be the ones
// just used for the root. Parents come from groupIndex() and not index(), which would fail while
// the root has no columns.
void DataModel::announceColumnsUnderGroups(bool inserted, int first, int last)
{
    // The rows under the groups have the same columns; a proxy keeps them per parent.
    for (int g = 0; g < m_groups.size(); ++g) {
        const QModelIndex parent = groupIndex(m_groups.at(g));
        if (inserted) {
            beginInsertColumns(parent, first, last);
            endInsertColumns();
        } else {
            beginRemoveColumns(parent, first, last);
            endRemoveColumns();
        }
    }
}

void DataModel::announceAllData()
{
    emit dataChanged(QModelIndex(), QModelIndex(), {});
}

void DataModel::setColorsEnabled(bool enabled)
{
    m_colorsEnabled = enabled;
    announceAllData();
}

void DataModel::setColorMode(int mode)
{
    m_colorMode = mode;
    announceAllData();
}

void DataModel::setGradient(const QCPColorGradient &gradient)
{
    m_gradient = gradient;
    announceAllData();
}

void DataModel::setHighlightChannels(bool highlight)
{
    m_highlightChannels = highlight;
    announceAllData();
}

void DataModel::setHighlightGroups(bool highlight)
{
    m_highlightGroups = highlight;
    announceAllData();
}

// Empties the tree at the start of an import or after a session reset. All the lists go inside one
// reset because they refer to each other: a group left without its node would have an index that
// resolves to nothing. The fixed columns stay, as they depend on settings and not on the session.
void DataModel::clear()
{
    beginResetModel();
    m_nodes.clear();
    m_channels.clear();
    m_groups.clear();
    m_groupSelections.clear();
    m_summaries.clear();
    endResetModel();
    // A new session brings a new data manager and new schemes.
    connectDataManager();
    connectTraceElements();
}

// Replaces the channel list once an import has finished. A single reset stands in for a series of
// column insertions; groups and their nodes are left as they are.
void DataModel::reloadChannels()
{
    beginResetModel();
    m_channels = Session().data()->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes, QVariantMap());
    // In the order channels made one by one take (insertChannel), so an opened session shows its
    // columns where they stood when it was saved.
    std::stable_sort(m_channels.begin(), m_channels.end(), channelLess);
    endResetModel();
}

// Adds a column for a newly created channel. The signal brings only a name and is queued, so the
// channel may be gone by now, in which case the lookup throws or gives null and nothing happens.
// It may also be in the list already through the constructor or reloadChannels(), and is then not
// added twice.
void DataModel::insertChannel(const QString &name)
{
    QSharedPointer<TimeSeriesData> channel;
    try {
        channel = Session().data()->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
    } catch (const std::exception &e) {
        std::cerr << e.what() << std::endl;
        return;
    }
    if (!channel || m_channels.contains(channel))
        return;
    // After those it ties with, as a stable sort of the store's channels places it.
    const int p =
        int(std::upper_bound(m_channels.begin(), m_channels.end(), channel, channelLess) - m_channels.begin());
    // With 4 fixed columns, channels of one type at masses 24, 43 and 44 and a new one at 43, the
    // upper bound is position 2, so the new column is 6.
    const int c = fixedColumnCount() + p;
    beginInsertColumns(QModelIndex(), c, c);
    m_channels.insert(p, channel);
    endInsertColumns();
    announceColumnsUnderGroups(true, c, c);
}

// Searches the model's own list by name, since the channel has already been deleted from the
// store. An unknown name is ignored.
void DataModel::removeChannel(const QString &name)
{
    const auto it = std::find_if(m_channels.cbegin(), m_channels.cend(),
                                 [&name](const QSharedPointer<TimeSeriesData> &c) { return c->name() == name; });
    if (it == m_channels.cend())
        return;
    const int c = fixedColumnCount() + int(it - m_channels.cbegin());
    // Takes its own reference to the channel. The iterator points into the list that is about to
    // change and can't be used after the removal.
    const QSharedPointer<TimeSeriesData> channel = *it;
    beginRemoveColumns(QModelIndex(), c, c);
    m_channels.removeAll(channel);
    endRemoveColumns();
    announceColumnsUnderGroups(false, c, c);
}

// Adds a group in three announced steps: its row, its selections, then its summary row. A null
// group or one already shown is ignored, as a queued signal can report a group that the
// constructor has loaded. The selections keep the group's own order here.
void DataModel::insertGroup(const QSharedPointer<SelectionGroup> &group)
{
    if (!group || m_groups.contains(group))
        return;
    const int p = int(std::lower_bound(m_groups.begin(), m_groups.end(), group, groupLess) - m_groups.begin());
    DataContainer groupNode;
    groupNode.group = group;
    beginInsertRows(QModelIndex(), p, p);
    // The node goes in before the row is announced as finished, since views may ask about the new
    // row as soon as endInsertRows() runs.
    m_nodes.insert(groupNode.hash(), groupNode);
    m_groups.insert(p, group);
    endInsertRows();

    const QModelIndex g = index(p, 0);
    const QList<QSharedPointer<Selection>> selections = group->selections();
    // An empty group must skip this step: the last row would be -1, which is not a valid range for
    // beginInsertRows().
    if (!selections.isEmpty()) {
        beginInsertRows(g, 0, selections.size() - 1);
        QList<QSharedPointer<Selection>> &shown = m_groupSelections[group];
        for (const QSharedPointer<Selection> &s : selections) {
            DataContainer selectionNode{group, s, DataContainer::None};
            m_nodes.insert(selectionNode.hash(), selectionNode);
            shown.append(s);
        }
        endInsertRows();
    }
    if (hasSummaryRow(group)) {
        // The summary goes straight after the selections, at row 0 if there are none. rowCount()
        // counts it only once the group is in m_summaries, so that entry is made between the begin
        // and end calls.
        const int row = m_groupSelections.value(group).size();
        beginInsertRows(g, row, row);
        DataContainer summary{group, QSharedPointer<Selection>(), DataContainer::Spline};
        m_nodes.insert(summary.hash(), summary);
        m_summaries.insert(group);
        endInsertRows();
    }
}

// Takes the children away first and the group's row last. The group's node has to survive until
// then, because the parent index used for the children resolves through it. An unknown group is
// ignored.
void DataModel::removeGroup(const QSharedPointer<SelectionGroup> &group)
{
    const int p = m_groups.indexOf(group);
    if (p < 0)
        return;
    const QModelIndex g = index(p, 0);
    // Counts the summary row as well: 2 selections and a summary give n = 3, and rows 0 to 2 are
    // removed in one step.
    const int n = rowCount(g);
    if (n > 0) {
        beginRemoveRows(g, 0, n - 1);
        for (const QSharedPointer<Selection> &s : m_groupSelections.value(group))
            m_nodes.remove(DataContainer{group, s, DataContainer::None}.hash());
        if (hasSummaryRow(group))
            m_nodes.remove(DataContainer{group, QSharedPointer<Selection>(), DataContainer::Spline}.hash());
        m_groupSelections.remove(group);
        m_summaries.remove(group);
        endRemoveRows();
    }
    beginRemoveRows(QModelIndex(), p, p);
    m_groups.removeAll(group);
    // Needed when the group had no child rows. The block above is skipped then, but an empty list
    // may still be stored under this group.
    m_groupSelections.remove(group);
    m_nodes.remove(DataContainer{group, QSharedPointer<Selection>(), DataContainer::None}.hash());
    endRemoveRows();
}

// Adds selections one at a time, each at its place by start time. Each insertion is complete
// before the next position is worked out, so the row numbers always refer to the current list. An
// unknown group is ignored.
void DataModel::insertSelections(const QSharedPointer<SelectionGroup> &group,
                                 const QList<QSharedPointer<Selection>> &list)
{
    const int p = m_groups.indexOf(group);
    if (p < 0)
        return;
    const QModelIndex g = index(p, 0);
    for (const QSharedPointer<Selection> &s : list) {
        if (!s)
            continue;
        const DataContainer selectionNode{group, s, DataContainer::None};
        QList<QSharedPointer<Selection>> &shown = m_groupSelections[group];
        // Skips a selection that is already shown, for example one that insertGroup() took from
        // the group before this queued call ran.
        if (m_nodes.contains(selectionNode.hash()) && shown.contains(s))
            continue;
        // The selection may have been deleted since the signal was sent. If it has no group, or
        // its group no longer lists it, showing it would leave a row with no later removal signal
        // to clear it.
        const QSharedPointer<SelectionGroup> own = s->group();
        if (!own || !own->selections().contains(s))
            continue;
        // With starts 10, 20, 20 and 30, a new start of 20 goes to row 3, after its equals. The
        // result is at most the number of selections, so a summary row stays last.
        const int r = int(std::upper_bound(shown.begin(), shown.end(), s, startLess) - shown.begin());
        beginInsertRows(g, r, r);
        m_nodes.insert(selectionNode.hash(), selectionNode);
        shown.insert(r, s);
        endInsertRows();
    }
}

// Removes the rows one by one, looking up each position again because earlier removals shift the
// later ones. Selections that are not shown are passed over. The group's index can be reused
// throughout, since only rows beneath it change.
void DataModel::removeSelections(const QSharedPointer<SelectionGroup> &group,
                                 const QList<QSharedPointer<Selection>> &list)
{
    const int p = m_groups.indexOf(group);
    if (p < 0)
        return;
    const QModelIndex g = index(p, 0);
    for (const QSharedPointer<Selection> &s : list) {
        QList<QSharedPointer<Selection>> &shown = m_groupSelections[group];
        const int r = shown.indexOf(s);
        if (r < 0)
            continue;
        beginRemoveRows(g, r, r);
        shown.removeAll(s);
        endRemoveRows();
    }
}

// Announces the selection's whole row, because a change can affect its name, its times and the
// results in its channel columns. Nothing is emitted for a null selection or one that is not
// shown. The row keeps its position even if the start time changed.
void DataModel::refreshSelection(const QSharedPointer<Selection> &selection)
{
    if (!selection)
        return;
    const QSharedPointer<SelectionGroup> group = selection->group();
    const int p = m_groups.indexOf(group);
    if (!group || p < 0)
        return;
    const int r = m_groupSelections.value(group).indexOf(selection);
    if (r < 0)
        return;
    const QModelIndex g = index(p, 0);
    emit dataChanged(index(r, 0, g), index(r, columnCount(g) - 1, g), {});
}

// Runs when the calibration changes and tells views to redraw the summary rows only. The summary's
// row number equals the number of selections above it: with 5 selections it is row 5.
void DataModel::refreshSummaryRows()
{
    for (int p = 0; p < m_groups.size(); ++p) {
        const QSharedPointer<SelectionGroup> group = m_groups.at(p);
        if (!m_summaries.contains(group))
            continue;
        const QModelIndex g = index(p, 0);
        const int n = m_groupSelections.value(group).size();
        emit dataChanged(index(n, 0, g), index(n, columnCount(g) - 1, g), {});
    }
}

QStringList DataModel::mimeTypes() const
{
    return {kDragType};
}

// Writes each dragged selection as group name, "::" and UUID, with ";" between entries. Group and
// summary rows have no selection and add nothing. The caller takes ownership of the returned
// object.
QMimeData *DataModel::mimeData(const QModelIndexList &indexes) const
{
    auto *mime = new QMimeData;
    QStringList entries;
    for (const QModelIndex &index : indexes) {
        if (!index.isValid())
            continue;
        const auto group = index.data(GroupRole).value<QSharedPointer<SelectionGroup>>();
        const auto selection = index.data(SelectionRole).value<QSharedPointer<Selection>>();
        if (group && selection)
            entries.append(group->name() + QStringLiteral("::") +
                           selection->property(QStringLiteral("UUID")).toString());
    }
    mime->setText(entries.join(QLatin1Char(';')));
    // Adds the marker format with empty data. dropMimeData() refuses a drop that lacks it, even if
    // the text looks right.
    mime->setData(kDragType, QByteArray());
    return mime;
}

Qt::DropActions DataModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

// Turns a drop into one undo command per dragged selection, so each can be undone separately. The
// target is the group of the row dropped on, whatever kind of row that is. This method doesn't
// touch the model's own lists. It returns false at the first entry that can't be resolved, and
// commands pushed for earlier entries remain on the stack.
bool DataModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                             const QModelIndex &parent)
{
    qDebug() << "Drop Action: " << action << " row: " << row << " col: " << column << " Parent: " << parent;
    if (!data || !data->hasFormat(kDragType)) {
        qDebug() << "Dropped data is not in correct format....";
        return false;
    }
    auto target = parent.data(GroupRole).value<QSharedPointer<SelectionGroup>>();
    // A drop between top-level rows has no parent, so the group at that row becomes the target.
    // Below the last group, row equals the size of the list, no group is found and the drop is
    // refused.
    if (!target && !parent.isValid() && row >= 0 && row < m_groups.size())
        target = m_groups.at(row);
    if (!target) {
        qDebug() << "Drop group was null???";
        return false;
    }
    const QStringList parts = data->text().split(QLatin1Char(';'));
    for (const QString &part : parts) {
        // Splitting an empty text still yields one empty part. Such scraps are skipped and don't
        // make the drop fail.
        if (part.size() <= 2)
            continue;
        const QStringList pieces = part.split(QStringLiteral("::"));
        const QString groupName = pieces.first();
        const QString uuid = pieces.last();
        if (groupName.isEmpty() || uuid.isEmpty()) {
            qDebug() << "DragNDrop: Some part of the data was empty or had length < 1..." << groupName << uuid;
            continue;
        }
        QSharedPointer<SelectionGroup> source;
        // A failed lookup may throw or give null. Swallowing the exception leaves the pointer
        // null, so both cases end in the one check that follows.
        try {
            source = Session().data()->selectionGroup(groupName);
        } catch (const std::exception &) {
        }
        if (!source) {
            qDebug() << "Drag group was null????";
            return false;
        }
        QSharedPointer<Selection> selection;
        try {
            selection = source->selection(QUuid(uuid));
        } catch (const std::exception &) {
        }
        if (!selection) {
            qDebug() << "Selection is null???";
            return false;
        }
        try {
            if (action == Qt::CopyAction)
                undoStack()->push(new CopySelectionCommand(selection, target, 0, 0, nullptr));
            else if (action == Qt::MoveAction)
                undoStack()->push(new MoveSelectionCommand(selection, target, 0, 0, nullptr));
            else
                return false;
        } catch (const std::exception &e) {
            qDebug() << "[DataModel::dropMimeData]" << e.what();
            return false;
        }
    }
    return true;
}
