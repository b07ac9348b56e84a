#pragma once

#include "mirelocore.h"
#include "provideritem.h"

#include <QStringList>

class QAbstractItemModel;

// A browsable tree of the columns a session can produce; subclasses fill it.
class MIRELO_CORE_EXPORT DataProvider
{
public:
    DataProvider();
    // The provider owns its tree alone.
    DataProvider(const DataProvider &) = delete;
    DataProvider &operator=(const DataProvider &) = delete;
    virtual ~DataProvider();

    // Fills the children of the item, or of the root when the item is null.
    virtual void populate(ProviderItem *item) = 0;
    // The node reached by following the names from the root; throws std::runtime_error when a step fails.
    virtual ProviderItem *get(const QStringList &path);
    // The names from below the root down to the item.
    virtual QStringList itemPath(ProviderItem *item);
    // A new model (owned by the caller) with one row per node; role Qt::UserRole + 1 holds the node.
    virtual QAbstractItemModel *model();

protected:
    ProviderItem *m_root;
};
