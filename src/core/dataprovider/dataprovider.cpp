/*
 * Owns the root of a provider tree and translates between nodes and name paths. get() walks down
 * through children and itemPath() walks up through parent, so both links of a node must agree.
 * model() takes a snapshot of the tree, so call it after populate().
 */
#include "dataprovider.h"

#include "dataprovider/providertreemodel.h"

#include <stdexcept>

DataProvider::DataProvider() : m_root(new ProviderItem(QStringLiteral("root"), nullptr))
{
    qRegisterMetaType<ProviderItem *>("ProviderItem*");
}

DataProvider::~DataProvider()
{
    delete m_root;
}

ProviderItem *DataProvider::get(const QStringList &path)
{
    ProviderItem *node = m_root;
    for (const QString &step : path) {
        ProviderItem *next = nullptr;
        // The first child with a matching name wins, so a later sibling of the same name can't be
        // reached by path. An empty path returns the root.
        for (ProviderItem *child : node->children) {
            if (child->name == step) {
                next = child;
                break;
            }
        }
        if (!next)
            throw std::runtime_error(QStringLiteral("Could not find provider (%1) in data tree")
                                         .arg(path.join(QStringLiteral("//")))
                                         .toStdString());
        node = next;
    }
    return node;
}

QStringList DataProvider::itemPath(ProviderItem *item)
{
    QStringList path;
    // The root's own name is left out, which lets get() accept the result.
    for (ProviderItem *node = item; node && node != m_root && node->parent; node = node->parent)
        path.prepend(node->name);
    return path;
}

QAbstractItemModel *DataProvider::model()
{
    return new ProviderTreeModel(m_root);
}
