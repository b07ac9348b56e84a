/*
 * Declares the item model behind the data browser, whose cells hand out the group, selection and
 * channel they stand for through custom roles. The proxy filters on those roles, and the tree view
 * uses them to route keys, pasted text and menu choices. Ordered lists of groups, selections and
 * channels sit beside a node table, and the private insert, remove and refresh methods are split
 * by what changes: channels as columns, groups and selections as rows.
 */
#pragma once

#include "browser/datacolumn.h"
#include "browser/datacontainer.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <qcustomplot.h>

class DataManager;
class DataReductionScheme;
class Selection;
class SelectionGroup;
class TimeSeriesData;

// The data browser's tree: selection groups as top rows, their selections and spline summary rows
// beneath, fixed selection columns followed by one column per channel. Follows the session's data
// manager through queued signals.
class DataModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // The proxy reads a cell without ChannelRole as a fixed column and hides a child row without
    // SelectionRole once a filter is set. Paste takes a nonzero SummaryTypeRole as a row to step
    // over.
    enum Roles {
        // Values below Qt::UserRole belong to Qt. The later roles count up from here, so inserting
        // one shifts those after it.
        GroupRole = Qt::UserRole + 1,
        SelectionRole,
        ChannelRole,
        SummaryTypeRole,
        ColorsEnabledRole,
        ColorModeRole,
        GradientRole,
        EditorTypeRole
    };

    explicit DataModel(QObject *parent = nullptr);
    ~DataModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Paste in the tree view sends a double, a Result::Units value or plain text.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // The header's tooltip of a channel column: what its cells show.
    static QString channelToolTip(const QString &channel);

    void setColorsEnabled(bool enabled);
    void setColorMode(int mode);
    void setGradient(const QCPColorGradient &gradient);
    void setHighlightChannels(bool highlight);
    void setHighlightGroups(bool highlight);

public slots:
    void setupColumns();

signals:
    void didModelReset();

private:
    DataContainer node(const QModelIndex &index) const;
    // Also the index of the first channel column: with three entries in m_columns, channels start
    // at column 3.
    int fixedColumnCount() const { return int(m_columns.size()); }
    QSharedPointer<TimeSeriesData> channelAt(int column) const;
    QModelIndex groupIndex(const QSharedPointer<SelectionGroup> &group) const;
    QString groupLabel(const QSharedPointer<SelectionGroup> &group) const;
    void announceAllData();
    // Qt's column signals name a single parent, so announcing a change for the root does not cover
    // the rows beneath the groups.
    void announceColumnsUnderGroups(bool inserted, int first, int last);
    void connectTraceElements();
    void connectDataManager();

    void clear();
    void reloadChannels();
    void insertChannel(const QString &name);
    void removeChannel(const QString &name);
    void insertGroup(const QSharedPointer<SelectionGroup> &group);
    void removeGroup(const QSharedPointer<SelectionGroup> &group);
    void insertSelections(const QSharedPointer<SelectionGroup> &group, const QList<QSharedPointer<Selection>> &list);
    void removeSelections(const QSharedPointer<SelectionGroup> &group, const QList<QSharedPointer<Selection>> &list);
    void refreshSelection(const QSharedPointer<Selection> &selection);
    void refreshSummaryRows();

    // A hash keeps no order, so row order has to come from the lists below.
    QHash<quint64, DataContainer> m_nodes;
    QList<QSharedPointer<SelectionGroup>> m_groups;
    // Per group, the selections shown as rows, in start order.
    QHash<QSharedPointer<SelectionGroup>, QList<QSharedPointer<Selection>>> m_groupSelections;
    // The groups whose summary row has been announced.
    QSet<QSharedPointer<SelectionGroup>> m_summaries;
    // Shared pointers keep a channel alive for as long as it is listed here.
    QList<QSharedPointer<TimeSeriesData>> m_channels;
    bool m_colorsEnabled = false;
    int m_colorMode = 1;
    QCPColorGradient m_gradient = QCPColorGradient(QCPColorGradient::gpIon);
    QList<DataColumn> m_columns;
    bool m_highlightChannels = false;
    bool m_highlightGroups = false;
    // Both QPointers turn null by themselves when their object is destroyed, so test them before
    // use.
    QPointer<DataReductionScheme> m_traceElements;
    QPointer<DataManager> m_dataManager;
};
