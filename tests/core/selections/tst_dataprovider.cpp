/*
 * Checks a tree of named data nodes in two stages: first a small hand-built tree, then the tree
 * made from the live session. The first test class overrides populate() with fixed nodes, so path
 * lookup, the item model and deep copying can be checked with no session data. The second puts a
 * channel, groups and a reference material into Session(), calls populate(), and reads numbers
 * through each leaf's producer. Session() outlives a single test, so its store is emptied before
 * and after each one. populate() always comes before get() and model(), since it is what creates
 * the nodes below the root.
 */
#include "channels/timeseriesdata.h"
#include "dataprovider/channeldataprovider.h"
#include "dataprovider/dataprovider.h"
#include "dataprovider/provideritem.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "results/result.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "testregistry.h"

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QtTest>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Passing the parent to the constructor only sets the back pointer; the node becomes part of the
// tree when it is appended to children. Leaving out the append would give a node that knows its
// parent but can't be found from it.
ProviderItem *child(ProviderItem *parent, const QString &name, double value = 0.0)
{
    auto *item = new ProviderItem(name, parent);
    item->size = 1;
    // The value is captured by copy, so the producer still works long after this call has
    // returned. Each call builds a new column with one element.
    item->producer = [value] { return QSharedPointer<ProviderItem::Column>::create(1, arma::fill::value(value)); };
    parent->children.append(item);
    return item;
}

// A fixed tree: Input/Pb206/{Time, Data}, Output.
class FixedProvider : public DataProvider
{
public:
    int populated = 0;

    void populate(ProviderItem *item) override
    {
        // A null item stands for the root, which is how the tests fill the whole tree.
        ProviderItem *target = item ? item : m_root;
        // Clearing first lets populate() run repeatedly: without it a second call would leave two
        // Input and two Output nodes.
        target->clearChildren();
        ++populated;
        ProviderItem *input = child(target, QStringLiteral("Input"));
        // child() gives each node a producer, but Input is a plain branch with no data of its own,
        // so its producer is emptied and must not be called.
        input->producer = nullptr;
        ProviderItem *channel = child(input, QStringLiteral("Pb206"));
        child(channel, QStringLiteral("Time"), 1.0);
        child(channel, QStringLiteral("Data"), 2.0);
        child(target, QStringLiteral("Output"));
    }
};

// Visits every node below the item and checks each child's parent.
int walk(const ProviderItem *item)
{
    // Starts at 1 to count the item itself, so a leaf gives 1.
    int n = 1;
    for (const ProviderItem *c : item->children) {
        // A wrong parent pointer returns -1000 instead of a count. In trees this small the sums
        // above it stay negative, so the comparison with a real node count fails as well.
        if (c->parent != item)
            return -1000;
        n += walk(c);
    }
    return n;
}

} // namespace

class TestDataProvider : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pathsLeadToNodesAndBack()
    {
        FixedProvider provider;
        provider.populate(nullptr);
        // Paths start below the root, so the root's own name is not part of them.
        ProviderItem *data = provider.get({QStringLiteral("Input"), QStringLiteral("Pb206"), QStringLiteral("Data")});
        QCOMPARE(data->name, QStringLiteral("Data"));
        QCOMPARE((*data->producer())(0), 2.0);
        QCOMPARE(provider.itemPath(data),
                 (QStringList{QStringLiteral("Input"), QStringLiteral("Pb206"), QStringLiteral("Data")}));
        // Compares pointers: the path has to lead back to the very same node, not to one that
        // looks like it.
        QCOMPARE(provider.get(provider.itemPath(data)), data);
        // The empty path means the root. itemPath() gives an empty list for the root and for null
        // alike, so its result can't tell the two apart.
        ProviderItem *root = provider.get({});
        QCOMPARE(root->name, QStringLiteral("root"));
        QVERIFY(provider.itemPath(root).isEmpty());
        QVERIFY(provider.itemPath(nullptr).isEmpty());

        try {
            // Input and Pb206 exist and only the last step fails, yet the message holds the whole
            // path that was asked for, joined with double slashes.
            provider.get({QStringLiteral("Input"), QStringLiteral("Pb206"), QStringLiteral("Nothing")});
            QFAIL("no error");
        } catch (const std::runtime_error &e) {
            QCOMPARE(e.what(), "Could not find provider (Input//Pb206//Nothing) in data tree");
        }

        // Refilling replaces the old nodes.
        provider.populate(nullptr);
        // The root itself survives a refill, so the pointer taken above can still be used. The
        // pointer in data can't, because its node was replaced.
        QCOMPARE(root->children.size(), 2);
        // Six nodes: root, Input, Pb206, Time, Data and Output. Nodes left over from the first
        // fill would raise the count.
        QCOMPARE(walk(root), 6);
    }

    void modelMirrorsTheTree()
    {
        FixedProvider provider;
        provider.populate(nullptr);
        // The caller owns the model. It has no QObject parent, as the next check confirms, so the
        // unique_ptr is the only owner and there is no second deletion.
        std::unique_ptr<QAbstractItemModel> model(provider.model());
        QVERIFY(model->parent() == nullptr);
        QCOMPARE(model->rowCount(), 2);
        const QModelIndex input = model->index(0, 0);
        QCOMPARE(input.data().toString(), QStringLiteral("Input"));
        const QModelIndex channel = model->index(0, 0, input);
        QCOMPARE(model->rowCount(channel), 2);
        const QModelIndex time = model->index(0, 0, channel);
        // Role 257 is Qt::UserRole + 1. It hands out the provider's own node, so a pointer read
        // from the model is of no use once the provider has been refilled.
        QCOMPARE(time.data(257).value<ProviderItem *>(),
                 provider.get({QStringLiteral("Input"), QStringLiteral("Pb206"), QStringLiteral("Time")}));
        QVERIFY(QMetaType::type("ProviderItem*") != QMetaType::UnknownType);
        QCOMPARE(model->parent(time), channel);
        QCOMPARE(model->parent(channel), input);
        QCOMPARE(model->parent(input), QModelIndex());
        // One past the end in each direction: the top level has two rows and a single column.
        QVERIFY(!model->index(2, 0).isValid());
        QVERIFY(!model->index(0, 1).isValid());
        // Qt's own checks of the model's structure, walking the whole tree.
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);

        // The model is a copy: nodes added later are not in it.
        ProviderItem *root = provider.get({});
        // Appended straight to the node, past populate() and the model, so a model that read the
        // live tree would now report three rows.
        root->children.append(new ProviderItem(QStringLiteral("Later"), root));
        QCOMPARE(model->rowCount(), 2);
    }

    void copiesOwnTheirChildren()
    {
        FixedProvider provider;
        provider.populate(nullptr);
        ProviderItem *input = provider.get({QStringLiteral("Input")});
        {
            ProviderItem copy(*input);
            // Four nodes: Input, Pb206, Time and Data. walk() also proves that the parent pointers
            // inside the copy are consistent.
            QCOMPARE(walk(&copy), 4);
            QVERIFY(copy.children.first() != input->children.first());
            QCOMPARE(copy.children.first()->parent, &copy);
        }
        // The original is untouched by the copy's destruction.
        QCOMPARE(walk(input), 4);
        // Reads a value as well as counting nodes, to show that the producers of the original
        // still work.
        QCOMPARE(
            (*provider.get({QStringLiteral("Input"), QStringLiteral("Pb206"), QStringLiteral("Time")})->producer())(0),
            1.0);

        ProviderItem assigned(QStringLiteral("x"), nullptr);
        // This child has to vanish in the assignment; if it were kept, the count below would be 5
        // instead of 4.
        child(&assigned, QStringLiteral("old"));
        assigned = *input;
        QCOMPARE(assigned.name, QStringLiteral("Input"));
        QCOMPARE(walk(&assigned), 4);
        // Assigning a descendant to its ancestor keeps the copied subtree intact.
        assigned = *assigned.children.first();
        QCOMPARE(assigned.name, QStringLiteral("Pb206"));
        // Three nodes: Pb206, Time and Data. The source was a child of the target, so the
        // assignment has to copy it before freeing the target's old children; the other order
        // would read a deleted node.
        QCOMPARE(walk(&assigned), 3);
        QCOMPARE(walk(input), 4);
    }
};

// Lists direct children only, in tree order, so comparisons with it check the order of the nodes
// as well as their names.
QStringList namesOf(const ProviderItem *item)
{
    QStringList out;
    for (const ProviderItem *c : item->children)
        out.append(c->name);
    return out;
}

// Selections are taken out of their groups before the store is reset, because a group and its
// selections refer to each other. Reference materials are not touched here: the test that adds one
// removes it itself.
void clearSession()
{
    DataManager *data = Session().data();
    for (const QSharedPointer<SelectionGroup> &g : data->selectionGroups())
        g->clearSelections();
    data->reset();
}

class TestChannelDataProvider : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { clearSession(); }
    void cleanup() { clearSession(); }

    void emptySessionHasTheTopNodes()
    {
        ChannelDataProvider provider;
        provider.populate(nullptr);
        ProviderItem *root = provider.get({});
        QCOMPARE(namesOf(root), (QStringList{QStringLiteral("Input"), QStringLiteral("Intermediate"),
                                             QStringLiteral("Output"), QStringLiteral("Reference Material")}));
        for (int i = 0; i < 3; ++i)
            QVERIFY(root->children.at(i)->children.isEmpty());
        // Compared with the manager's own count, not a fixed number, because the session may
        // already have materials loaded.
        QCOMPARE(root->children.at(3)->children.size(), Session().RMs()->referenceMaterials().size());
    }

    void channelsGroupsAndSelections()
    {
        // Pb206 at 1 s steps: 5 and 6 alternating; the selections cover 10 and 20 points, so both means are 5.5.
        const arma::uword n = 100;
        // regspace includes both ends, so 0 to 99 gives exactly n = 100 time points.
        auto time = TimeSeriesData::ColumnPtr::create(arma::regspace<arma::vec>(0.0, double(n - 1)));
        auto values = TimeSeriesData::ColumnPtr::create(n);
        for (arma::uword i = 0; i < n; ++i)
            (*values)(i) = 5.0 + double(i % 2);
        auto channel =
            QSharedPointer<TimeSeriesData>::create(QStringLiteral("Pb206"), TimeSeriesData::tsInput, time, values);
        DataManager *data = Session().data();
        data->registerTimeSeries(TimeSeriesData::tsInput, channel, false);
        const auto g = data->createSelectionGroup(QStringLiteral("G"), SelectionGroup::sgSample);
        const auto empty = data->createSelectionGroup(QStringLiteral("E"), SelectionGroup::sgSample);
        // The bounds lie halfway between samples, so it doesn't matter whether they count as
        // inside. 9.5 to 19.5 takes the points 10 to 19, five of each value, with a sum of 55;
        // 39.5 to 59.5 takes 40 to 59.
        g->addSelection(QSharedPointer<Selection>::create(g, 9.5, 19.5, false));
        g->addSelection(QSharedPointer<Selection>::create(g, 39.5, 59.5, false));

        ChannelDataProvider provider;
        provider.populate(nullptr);
        provider.populate(nullptr); // refilled, not doubled
        ProviderItem *pb = provider.get({QStringLiteral("Input"), QStringLiteral("Pb206")});
        QCOMPARE(namesOf(pb), (QStringList{QStringLiteral("Time"), QStringLiteral("Data"), QStringLiteral("Group")}));
        QCOMPARE(pb->children.at(0)->size, int(n));
        QCOMPARE(pb->children.at(0)->description, QStringLiteral("Time array for channel"));
        // Compares shared pointers: the leaf hands out the channel's own column, not a copy of it.
        QCOMPARE(pb->children.at(1)->producer(), values);
        QCOMPARE(namesOf(pb->children.at(2)), (QStringList{QStringLiteral("G"), QStringLiteral("E")}));

        const QStringList stats{QStringLiteral("Mean"), QStringLiteral("Sum"), QStringLiteral("SD"),
                                QStringLiteral("SE"), QStringLiteral("Count")};
        ProviderItem *e = provider.get(
            {QStringLiteral("Input"), QStringLiteral("Pb206"), QStringLiteral("Group"), QStringLiteral("E")});
        QCOMPARE(namesOf(e), stats);
        // A group without selections still has all five statistics. Their producers return an
        // empty column, not a null pointer, so callers can dereference the result.
        for (ProviderItem *leaf : e->children) {
            QCOMPARE(leaf->size, 0);
            QCOMPARE(leaf->producer()->n_elem, arma::uword(0));
        }

        const QStringList meanPath{QStringLiteral("Input"), QStringLiteral("Pb206"), QStringLiteral("Group"),
                                   QStringLiteral("G"), QStringLiteral("Mean")};
        ProviderItem *mean = provider.get(meanPath);
        QCOMPARE(provider.itemPath(mean), meanPath);
        // The selections come after the statistics and are named by group name and index, counted
        // from 0.
        QCOMPARE(namesOf(mean->parent), stats + QStringList({QStringLiteral("G 0"), QStringLiteral("G 1")}));
        QCOMPARE(mean->size, 2);
        QCOMPARE(mean->description, QStringLiteral("Group means"));
        const auto means = mean->producer();
        QCOMPARE(means->n_elem, arma::uword(2));
        QVERIFY(std::abs((*means)(0) - 5.5) < 1e-12);
        QVERIFY(std::abs((*means)(1) - 5.5) < 1e-12);
        // mid(0, 4) drops the final Mean and leaves the path of group G. It returns a new list, so
        // appending to it doesn't change meanPath.
        const auto counts = provider.get(meanPath.mid(0, 4) << QStringLiteral("Count"))->producer();
        // Count holds 1 and 2 for the two selections, not the 10 and 20 points they cover.
        QCOMPARE(arma::conv_to<std::vector<double>>::from(*counts), (std::vector<double>{1.0, 2.0}));
        const auto sums = provider.get(meanPath.mid(0, 4) << QStringLiteral("Sum"))->producer();
        const Result second = Session().results()->result(g->selection(1), channel);
        QCOMPARE((*sums)(1), second.sum());

        ProviderItem *cut = provider.get(meanPath.mid(0, 4) << QStringLiteral("G 1") << QStringLiteral("Data"));
        QCOMPARE(cut->size, channel->numberOfPoints(g->selection(1)));
        QCOMPARE(cut->description, QStringLiteral("Data for channel/selection"));
        // A tolerance of 0.0 demands equal values in every element.
        QVERIFY(arma::approx_equal(*cut->producer(), *channel->extractData(g->selection(1)), "absdiff", 0.0));

        try {
            provider.get({QStringLiteral("Input"), QStringLiteral("Pb206"), QStringLiteral("Nothing")});
            QFAIL("no error");
        } catch (const std::runtime_error &err) {
            QCOMPARE(err.what(), "Could not find provider (Input//Pb206//Nothing) in data tree");
        }

        std::unique_ptr<QAbstractItemModel> model(provider.model());
        const QModelIndex input = model->index(0, 0);
        QCOMPARE(model->index(0, 0, input).data(Qt::UserRole + 1).value<ProviderItem *>(), pb);
        Q_UNUSED(empty)
    }

    void materialLeavesFollowTheirMaterial()
    {
        auto *material = new ReferenceMaterial();
        material->setProperty(QStringLiteral("Name"), QStringLiteral("Test glass 1"));
        material->addResult(QStringLiteral("Pb"), 38.57, 0.2);
        material->addResult(QStringLiteral("U"), 37.38, 0.08);
        ReferenceMaterialManager *manager = Session().RMs();
        manager->addReferenceMaterial(material);

        ChannelDataProvider provider;
        provider.populate(nullptr);
        ProviderItem *pb =
            provider.get({QStringLiteral("Reference Material"), QStringLiteral("Test glass 1"), QStringLiteral("Pb")});
        // The single value 38.57 appears twice in the column; the 0.2 passed with it is not part
        // of it.
        QCOMPARE(pb->size, 2);
        QCOMPARE(pb->description, QStringLiteral("Pb in Test glass 1"));
        QCOMPARE(arma::conv_to<std::vector<double>>::from(*pb->producer()), (std::vector<double>{38.57, 38.57}));

        // A reload replaces the material's results: the leaf reports it instead of reading freed memory.
        Result *gone = material->results()->takeFirst();
        // takeFirst() removed the result from the material's list, so it has to be deleted here.
        delete gone;
        try {
            pb->producer();
            QFAIL("no error");
        } catch (const std::runtime_error &err) {
            QCOMPARE(err.what(), "Reference material value Pb in Test glass 1 is no longer loaded");
        }
        // The tree was not refilled. U has moved from second to first place in the material's
        // results, and its existing leaf still finds the right value, so leaves don't depend on
        // position.
        ProviderItem *u =
            provider.get({QStringLiteral("Reference Material"), QStringLiteral("Test glass 1"), QStringLiteral("U")});
        QCOMPARE((*u->producer())(1), 37.38);
        manager->removeReferenceMaterial(QStringLiteral("Test glass 1"));
    }
};

MIRELO_TEST(TestDataProvider)
MIRELO_TEST(TestChannelDataProvider)
#include "tst_dataprovider.moc"
