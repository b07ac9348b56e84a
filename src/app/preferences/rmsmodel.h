#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSharedPointer>
#include <QStringList>

class ReferenceMaterial;

// The editor's copies of the session's reference materials, one row each. Edits change the copies only;
// the paths are the files the materials were loaded from at the last reload.
class RMsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit RMsModel(QObject *parent = nullptr);
    ~RMsModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // Display: the name; user role: the QSharedPointer<ReferenceMaterial>.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Copies every material of the session's manager anew; unsaved edits are lost.
    void reload();
    void addRM(const QString &name);
    void copyRM(int row, const QString &name);
    void removeRM(int row);

    QList<QSharedPointer<ReferenceMaterial>> referenceMaterials() const { return m_rms; }
    QStringList paths() const { return m_paths; }
    // True when a material has that name, letter case aside.
    bool hasName(const QString &name) const;

private:
    QList<QSharedPointer<ReferenceMaterial>> m_rms;
    QStringList m_paths;
};
