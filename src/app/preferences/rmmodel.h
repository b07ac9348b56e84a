#pragma once

#include <QAbstractTableModel>
#include <QSharedPointer>

class ReferenceMaterial;

// The results of one of the editor's material copies: name, value, uncertainty and units, edited in place.
class RMModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit RMModel(QObject *parent = nullptr);
    ~RMModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Shows another material (null: none).
    void setRM(QSharedPointer<ReferenceMaterial> rm);
    QSharedPointer<ReferenceMaterial> rm() const { return m_rm; }
    // Appends a result of 1 ± 1 ppm; a name the material has (letter case counts) gets a warning instead.
    void addResult(const QString &name);
    void removeResult(int row);

private:
    QSharedPointer<ReferenceMaterial> m_rm;
};
