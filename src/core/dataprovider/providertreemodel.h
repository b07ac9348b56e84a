#pragma once

#include "mirelocore.h"

#include <QAbstractItemModel>

#include <memory>
#include <vector>

struct ProviderItem;

// A read-only copy of a provider tree's names: one row per node, the node itself under role
// Qt::UserRole + 1. Later changes to the tree do not reach the model.
class MIRELO_CORE_EXPORT ProviderTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // The children of root become the top-level rows.
    explicit ProviderTreeModel(const ProviderItem *root, QObject *parent = nullptr);
    ~ProviderTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    struct Node
    {
        QString name;
        ProviderItem *item = nullptr;
        Node *parent = nullptr;
        int row = 0;
        std::vector<std::unique_ptr<Node>> children;
    };

    static void copyChildren(Node *target, const ProviderItem *source);
    Node *nodeOf(const QModelIndex &index) const;

    Node m_root;
};
