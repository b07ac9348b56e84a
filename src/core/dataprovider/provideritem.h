#pragma once

#include "mireloarray.h"
#include "mirelocore.h"

#include <QList>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>

#include <functional>

// One node of a data-provider tree. A leaf computes its column when its producer is called.
struct MIRELO_CORE_EXPORT ProviderItem
{
    using Column = arma::Col<double>;
    using Producer = std::function<QSharedPointer<Column>()>;

    ProviderItem(const QString &name, ProviderItem *parent);
    // Copies are deep: each copied child belongs to the copy, so each tree deletes only its own nodes.
    ProviderItem(const ProviderItem &other);
    ProviderItem &operator=(const ProviderItem &other);
    virtual ~ProviderItem();

    // Deletes the children.
    void clearChildren();

    QString name;
    QString description;
    QList<ProviderItem *> children; // owned
    Producer producer;
    int size = -1;
    ProviderItem *parent; // not owned; null for the root

private:
    QList<ProviderItem *> copiedChildren(ProviderItem *newParent) const;
};

Q_DECLARE_METATYPE(ProviderItem *)
