#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

class LogSamplesModel;

// The destination groups of the import window's laser-log samples: one row per destination with
// its sample count, its role in the reduction, its colour and its time ranges.
class GroupsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum GroupType { PrimaryTraceElements = 1, PrimaryUPb = 2, QAQC = 4, Sample = 8, Baseline = 16 };
    Q_ENUM(GroupType)

    enum Roles { ColorRole = Qt::UserRole + 1, TypeRole = Qt::UserRole + 2 };

    struct Group
    {
        QString name;
        QColor color;
        unsigned int count = 0;
        int type = Sample;
        // (start, end) in seconds since the epoch, sample offsets applied.
        QList<QPair<double, double>> ranges;
    };

    GroupsModel(LogSamplesModel *logSamplesModel, QObject *parent = nullptr);
    ~GroupsModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Rebuilds every row from the samples' destinations; earlier types and colours are dropped.
    void updateGroups();
    QList<Group> groups() const { return m_groups; }
    // Types for destinations that name no reference material, used by updateGroups.
    void setProposedTypes(const QHash<QString, int> &types) { m_proposedTypes = types; }

    static QString typeText(int type);

Q_SIGNALS:
    void groupRenamed(const QString &oldName, const QString &newName);
    void groupColorsChanged();

private:
    // One primary of each kind: a row made primary makes the previous one a QA/QC group (a
    // material) or a sample group.
    void demoteOtherPrimaries(int row);

    LogSamplesModel *m_logSamplesModel;
    QList<Group> m_groups;
    QHash<QString, int> m_proposedTypes;
};
