/*
 * Implements the ownership of tree nodes: a node deletes its children, and copying a node copies
 * its whole subtree. The copy constructor and assignment both rely on copiedChildren(), which
 * recurses through the copy constructor.
 */
#include "provideritem.h"

ProviderItem::ProviderItem(const QString &name, ProviderItem *parent) : name(name), parent(parent) {}

ProviderItem::ProviderItem(const ProviderItem &other)
    : name(other.name), description(other.description), producer(other.producer), size(other.size), parent(other.parent)
{
    children = other.copiedChildren(this);
}

ProviderItem &ProviderItem::operator=(const ProviderItem &other)
{
    if (this == &other)
        return *this;
    // Copy whole first: other may be one of our own descendants.
    ProviderItem copy(other);
    // The old children must go before the swap; the temporary then leaves with an empty list and
    // deletes nothing.
    clearChildren();
    name = std::move(copy.name);
    description = std::move(copy.description);
    producer = std::move(copy.producer);
    size = copy.size;
    parent = copy.parent;
    children.swap(copy.children);
    // The adopted children still point at the temporary, which is destroyed on return.
    for (ProviderItem *child : qAsConst(children))
        child->parent = this;
    return *this;
}

ProviderItem::~ProviderItem()
{
    clearChildren();
}

void ProviderItem::clearChildren()
{
    // The list is emptied before the deletions, so it never holds pointers to deleted nodes.
    const QList<ProviderItem *> old = children;
    children.clear();
    qDeleteAll(old);
}

QList<ProviderItem *> ProviderItem::copiedChildren(ProviderItem *newParent) const
{
    QList<ProviderItem *> copies;
    for (const ProviderItem *child : children) {
        auto *copy = new ProviderItem(*child);
        // The copy constructor took over the original's parent, so it is redirected here.
        copy->parent = newParent;
        copies.append(copy);
    }
    return copies;
}
