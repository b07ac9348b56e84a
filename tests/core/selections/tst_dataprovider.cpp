#include "dataprovider/dataprovider.h"
#include "dataprovider/provideritem.h"
#include "testregistry.h"

#include <QAbstractItemModel>
#include <QtTest>

#include <memory>

namespace {

ProviderItem *child(ProviderItem *parent, const QString &name, double value = 0.0)
{
    auto *item = new ProviderItem(name, parent);
    item->size = 1;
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
        ProviderItem *target = item ? item : m_root;
        target->clearChildren();
        ++populated;
        ProviderItem *input = child(target, QStringLiteral("Input"));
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
    int n = 1;
    for (const ProviderItem *c : item->children) {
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
        ProviderItem *data = provider.get({QStringLiteral("Input"), QStringLiteral("Pb206"), QStringLiteral("Data")});
        QCOMPARE(data->name, QStringLiteral("Data"));
        QCOMPARE((*data->producer())(0), 2.0);
        QCOMPARE(provider.itemPath(data),
                 (QStringList{QStringLiteral("Input"), QStringLiteral("Pb206"), QStringLiteral("Data")}));
        QCOMPARE(provider.get(provider.itemPath(data)), data);
        ProviderItem *root = provider.get({});
        QCOMPARE(root->name, QStringLiteral("root"));
        QVERIFY(provider.itemPath(root).isEmpty());
        QVERIFY(provider.itemPath(nullptr).isEmpty());

        try {
            provider.get({QStringLiteral("Input"), QStringLiteral("Pb206"), QStringLiteral("Nothing")});
            QFAIL("no error");
        } catch (const std::runtime_error &e) {
            QCOMPARE(e.what(), "Could not find provider (Input//Pb206//Nothing) in data tree");
        }

        // Refilling replaces the old nodes.
        provider.populate(nullptr);
        QCOMPARE(root->children.size(), 2);
        QCOMPARE(walk(root), 6);
    }

    void modelMirrorsTheTree()
    {
        FixedProvider provider;
        provider.populate(nullptr);
        std::unique_ptr<QAbstractItemModel> model(provider.model());
        QVERIFY(model->parent() == nullptr);
        QCOMPARE(model->rowCount(), 2);
        const QModelIndex input = model->index(0, 0);
        QCOMPARE(input.data().toString(), QStringLiteral("Input"));
        const QModelIndex channel = model->index(0, 0, input);
        QCOMPARE(model->rowCount(channel), 2);
        const QModelIndex time = model->index(0, 0, channel);
        QCOMPARE(time.data(257).value<ProviderItem *>(),
                 provider.get({QStringLiteral("Input"), QStringLiteral("Pb206"), QStringLiteral("Time")}));
        QVERIFY(QMetaType::type("ProviderItem*") != QMetaType::UnknownType);
    }

    void copiesOwnTheirChildren()
    {
        FixedProvider provider;
        provider.populate(nullptr);
        ProviderItem *input = provider.get({QStringLiteral("Input")});
        {
            ProviderItem copy(*input);
            QCOMPARE(walk(&copy), 4);
            QVERIFY(copy.children.first() != input->children.first());
            QCOMPARE(copy.children.first()->parent, &copy);
        }
        // The original is untouched by the copy's destruction.
        QCOMPARE(walk(input), 4);
        QCOMPARE(
            (*provider.get({QStringLiteral("Input"), QStringLiteral("Pb206"), QStringLiteral("Time")})->producer())(0),
            1.0);

        ProviderItem assigned(QStringLiteral("x"), nullptr);
        child(&assigned, QStringLiteral("old"));
        assigned = *input;
        QCOMPARE(assigned.name, QStringLiteral("Input"));
        QCOMPARE(walk(&assigned), 4);
        // Assigning a descendant to its ancestor keeps the copied subtree intact.
        assigned = *assigned.children.first();
        QCOMPARE(assigned.name, QStringLiteral("Pb206"));
        QCOMPARE(walk(&assigned), 3);
        QCOMPARE(walk(input), 4);
    }
};

MIRELO_TEST(TestDataProvider)
#include "tst_dataprovider.moc"
