/*
 * Builds a tree whose leaves compute columns on demand from the session. populate() empties its
 * target node, then adds a branch per channel type, a node per channel and, through addGroup(), a
 * node per selection group under each channel; addReferenceMaterials() comes last. No column is
 * computed while the tree is built: a leaf stores a closure, and calling it later reads the
 * channel, group or result as it stands then. The size stored beside it is taken at build time, so
 * the two can differ if the data change before the tree is refilled.
 */
#include "channeldataprovider.h"

#include "channels/timeseriesdata.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "results/result.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QMetaEnum>
#include <QPointer>

#include <stdexcept>

namespace {

using Column = ProviderItem::Column;
using ColumnPtr = QSharedPointer<Column>;
using ChannelPtr = QSharedPointer<TimeSeriesData>;
using GroupPtr = QSharedPointer<SelectionGroup>;
using SelectionPtr = QSharedPointer<Selection>;

// Links the new leaf both ways: its parent pointer serves walks up the tree, and the entry in the
// parent's children makes the parent its owner.
ProviderItem *leaf(ProviderItem *parent, const QString &name, const QString &description, int size,
                   ProviderItem::Producer producer)
{
    auto *item = new ProviderItem(name, parent);
    item->description = description;
    item->size = size;
    item->producer = std::move(producer);
    parent->children.append(item);
    return item;
}

// A branch keeps the default size of -1 and an empty producer, so test the producer before calling
// it on an arbitrary node.
ProviderItem *node(ProviderItem *parent, const QString &name)
{
    auto *item = new ProviderItem(name, parent);
    parent->children.append(item);
    return item;
}

// One value per selection of the group, read from each selection's result on the channel.
ProviderItem::Producer groupColumn(const GroupPtr &group, const ChannelPtr &channel, double (*pick)(const Result &))
{
    // The captured shared pointers keep group and channel alive as long as the leaf exists. The
    // results manager is a plain pointer and is looked up on each call instead of being captured.
    // An empty group gives a column of length zero.
    return [group, channel, pick]() {
        const int n = group->count();
        auto column = ColumnPtr::create(arma::uword(n));
        ResultsManager *results = Session().results();
        for (int i = 0; i < n; ++i)
            (*column)(arma::uword(i)) = pick(results->result(group->selection(i), channel));
        return column;
    };
}

void addGroup(ProviderItem *parent, const GroupPtr &group, const ChannelPtr &channel)
{
    const QString groupName = group->name();
    ProviderItem *item = node(parent, groupName);
    const int count = group->count();
    // The lambdas for groupColumn() must stay free of captures, because it takes a plain function
    // pointer.
    leaf(item, QStringLiteral("Mean"), QStringLiteral("Group means"), count,
         groupColumn(group, channel, [](const Result &r) { return r.value(); }));
    leaf(item, QStringLiteral("Sum"), QStringLiteral("Group sums"), count,
         groupColumn(group, channel, [](const Result &r) { return r.sum(); }));
    leaf(item, QStringLiteral("SD"), QStringLiteral("Group standard deviations"), count,
         groupColumn(group, channel, [](const Result &r) { return r.uncertainty(); }));
    leaf(item, QStringLiteral("SE"), QStringLiteral("Group standard errors"), count,
         groupColumn(group, channel, [](const Result &r) { return r.uncertaintyAs2SE(); }));
    leaf(item, QStringLiteral("Count"), QStringLiteral("Group selection count"), count, [group]() {
        // Yields the running numbers of the selections, not one total: three selections give 1, 2,
        // 3. The test for zero is needed because regspace(1, 0) counts down and would return two
        // values.
        const int n = group->count();
        return n > 0 ? ColumnPtr::create(arma::regspace<Column>(1.0, double(n))) : ColumnPtr::create();
    });

    const QList<SelectionPtr> selections = group->selections();
    for (int i = 0; i < selections.size(); ++i) {
        const SelectionPtr s = selections.at(i);
        // An unnamed selection is labelled with its zero-based position, so the third one in group
        // "A" becomes "A 2".
        const QString name = s->name().isEmpty() ? QStringLiteral("%1 %2").arg(groupName).arg(i) : s->name();
        ProviderItem *sel = node(item, name);
        const int points = channel->numberOfPoints(s);
        leaf(sel, QStringLiteral("Time"), QStringLiteral("Time for channel/selection"), points,
             [channel, s]() { return channel->extractTime(s); });
        leaf(sel, QStringLiteral("Data"), QStringLiteral("Data for channel/selection"), points,
             [channel, s]() { return channel->extractData(s); });
    }
}

void addReferenceMaterials(ProviderItem *parent)
{
    ProviderItem *top = node(parent, QStringLiteral("Reference Material"));
    // Without a manager the branch stays in the tree, just without children.
    ReferenceMaterialManager *manager = Session().RMs();
    if (!manager)
        return;
    for (ReferenceMaterial *material : manager->referenceMaterials()) {
        if (!material)
            continue;
        const QString materialName = material->property(QStringLiteral("Name")).toString();
        ProviderItem *item = node(top, materialName);
        for (Result *result : *material->results()) {
            if (!result)
                continue;
            const QString resultName = result->name();
            // The manager deletes its materials on every reload: hold a guarded pointer, never the bare result.
            const QPointer<ReferenceMaterial> guard(material);
            // The size of 2 must match the length of the column that the closure builds.
            leaf(item, resultName, QStringLiteral("%1 in %2").arg(resultName, materialName), 2,
                 [guard, result, resultName, materialName]() {
                     // The raw result pointer is compared with the material's current results
                     // before it is dereferenced. The guard must be tested first, since it turns
                     // null once the material is destroyed.
                     if (!guard || !guard->results()->contains(result))
                         throw std::runtime_error(
                             QStringLiteral("Reference material value %1 in %2 is no longer loaded")
                                 .arg(resultName, materialName)
                                 .toStdString());
                     // The single value is repeated, so 12.5 becomes the column 12.5, 12.5.
                     return ColumnPtr::create(Column(2, arma::fill::value(result->value())));
                 });
        }
    }
}

} // namespace

void ChannelDataProvider::populate(ProviderItem *item)
{
    ProviderItem *target = item ? item : m_root;
    // This deletes the old subtree, so pointers to nodes below the target are invalid from here
    // on.
    target->clearChildren();

    DataManager *data = Session().data();
    const QList<GroupPtr> groups = data->selectionGroups();
    const QMetaEnum types = QMetaEnum::fromType<TimeSeriesData::TimeSeriesType>();
    for (TimeSeriesData::TimeSeriesType type :
         {TimeSeriesData::tsInput, TimeSeriesData::tsIntermediate, TimeSeriesData::tsOutput}) {
        // The enum key loses its two-letter prefix: "tsInput" becomes the node name "Input".
        ProviderItem *typeNode = node(target, QString::fromLatin1(types.valueToKey(type)).mid(2));
        for (const ChannelPtr &channel : data->timeSeriesList(TimeSeriesData::TimeSeriesTypes(type), QVariantMap())) {
            if (!channel)
                continue;
            ProviderItem *channelNode = node(typeNode, channel->name());
            // The null selection stands for the whole channel, matching the two leaves below,
            // which return its full arrays.
            const int points = channel->numberOfPoints(SelectionPtr());
            leaf(channelNode, QStringLiteral("Time"), QStringLiteral("Time array for channel"), points,
                 [channel]() { return channel->time(); });
            leaf(channelNode, QStringLiteral("Data"), QStringLiteral("Data array for channel"), points,
                 [channel]() { return channel->data(); });
            ProviderItem *groupNode = node(channelNode, QStringLiteral("Group"));
            for (const GroupPtr &group : groups)
                if (group)
                    addGroup(groupNode, group, channel);
        }
    }
    addReferenceMaterials(target);
}
