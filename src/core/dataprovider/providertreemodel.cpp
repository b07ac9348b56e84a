/*
 * Presents a provider tree to Qt views through a private copy of its structure. The constructor
 * copies names and node pointers once, and the index functions then work on the copy, with each
 * index carrying its Node in the internal pointer. The provider's nodes are borrowed: the pointer
 * handed out by data() is valid only while the provider keeps that node.
 */
#include "dataprovider/providertreemodel.h"

#include "dataprovider/provideritem.h"

ProviderTreeModel::ProviderTreeModel(const ProviderItem *root, QObject *parent) : QAbstractItemModel(parent)
{
    if (root)
        copyChildren(&m_root, root);
}

ProviderTreeModel::~ProviderTreeModel() = default;

void ProviderTreeModel::copyChildren(Node *target, const ProviderItem *source)
{
    for (ProviderItem *child : source->children) {
        auto node = std::make_unique<Node>();
        node->name = child->name;
        node->item = child;
        node->parent = target;
        // Read before the append, so it equals the position the node is about to get.
        node->row = int(target->children.size());
        copyChildren(node.get(), child);
        // Holding nodes by unique_ptr keeps their addresses fixed while the vector grows; parent
        // pointers and model indexes depend on that.
        target->children.push_back(std::move(node));
    }
}

ProviderTreeModel::Node *ProviderTreeModel::nodeOf(const QModelIndex &index) const
{
    // An invalid index stands for the hidden root, as Qt's model convention has it.
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : const_cast<Node *>(&m_root);
}

QModelIndex ProviderTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    if (column != 0 || row < 0 || row >= int(node->children.size()))
        return {};
    return createIndex(row, column, node->children[size_t(row)].get());
}

QModelIndex ProviderTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    // Never null here, because index() hands out descendants of the hidden root, not the root
    // itself.
    const Node *up = nodeOf(child)->parent;
    return up == &m_root ? QModelIndex() : createIndex(up->row, 0, const_cast<Node *>(up));
}

int ProviderTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(nodeOf(parent)->children.size());
}

int ProviderTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant ProviderTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const Node *node = nodeOf(index);
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return node->name;
    if (role == Qt::UserRole + 1)
        return QVariant::fromValue(node->item);
    return {};
}
