#pragma once

#include "channels/timeseriesdata.h"

#include <QList>
#include <QMenu>
#include <QSharedPointer>
#include <QStringList>
#include <QVariant>

class DataManager;
class QActionGroup;
class QCheckBox;
class QWidgetAction;

// A pop-up menu of the session's channels by type: one channel ticked (single choice) or any
// number (multi choice), with a search field, "Toggle all" per type and "Clear". Every change of
// the ticks is announced with the ticked channels sorted by mass.
class ChannelsMenu : public QMenu
{
    Q_OBJECT

public:
    ChannelsMenu(DataManager *dataManager, QWidget *parent = nullptr);
    ~ChannelsMenu() override;

    void setExclusive(bool exclusive);
    bool isExclusive() const { return m_exclusive; }
    // Takes effect at the next rebuild.
    void setTimeSeriesTypes(TimeSeriesData::TimeSeriesTypes types);
    void rebuild();

    // The ticked entries joined by ";" in the order of ticking.
    QString channelsString() const;
    // Neither emits channelsChanged.
    void selectChannels(const QStringList &channelNames);
    void deselectChannels(const QStringList &channelNames);

    QList<QVariant> checkedEntries() const { return m_checked; }

    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void channelsChanged(const QList<QSharedPointer<TimeSeriesData>> &channels);
    void channelTextChanged();

protected:
    bool focusNextPrevChild(bool next) override;

private:
    struct Row
    {
        QWidgetAction *action;
        QCheckBox *box;
    };

    void discardBuild();
    void addSingleChoiceRow(QMenu *submenu, const QString &name);
    void addMultiChoiceRow(QMenu *submenu, const QString &name, QList<Row> *rows);
    void search(const QString &text);
    void toggleAll(const QList<Row> &rows);
    void clearAll();
    void removeEntries(const QString &name);
    void setMenuChecks(const QStringList &names, bool onlyClear);
    void onChannelDeleted(const QString &channel);
    void resolveAndEmit();
    QList<QSharedPointer<TimeSeriesData>> resolve() const;

    DataManager *m_dataManager;
    QList<QVariant> m_checked;
    bool m_exclusive = true;
    QList<TimeSeriesData::TimeSeriesType> m_types{TimeSeriesData::tsInput, TimeSeriesData::tsIntermediate,
                                                  TimeSeriesData::tsOutput};
    QList<QMenu *> m_submenus;
    QList<QList<Row>> m_rows;
    QActionGroup *m_group = nullptr;
};
