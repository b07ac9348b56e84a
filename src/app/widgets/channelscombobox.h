/*
 * Declares a combo box that leaves its selection and text to one child menu, so that both the
 * user's ticks and selections made by code end up in the same place.
 */
#pragma once

#include "channels/timeseriesdata.h"

#include <QComboBox>
#include <QList>
#include <QSharedPointer>
#include <QStringList>

class ChannelsMenu;

// A combo box that shows the ticked channels as its text and opens a ChannelsMenu as its pop-up.
class ChannelsComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit ChannelsComboBox(QWidget *parent = nullptr);
    ~ChannelsComboBox() override;

    ChannelsMenu *menu() const { return m_menu; }

    void showPopup() override;
    void hidePopup() override;

public Q_SLOTS:
    void setExclusive(bool b);
    void setTimeSeriesTypes(TimeSeriesData::TimeSeriesTypes types);
    QString channelsString() const;
    void selectChannels(const QStringList &channelNames);
    void deselectChannels(const QStringList &channelNames);

Q_SIGNALS:
    // Follows ticks made in the menu, with an empty list when none is left; selectChannels and
    // deselectChannels do not cause it.
    void channelsChanged(const QList<QSharedPointer<TimeSeriesData>> &channels);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onChannelsChanged(const QList<QSharedPointer<TimeSeriesData>> &channels);

    ChannelsMenu *m_menu;
};
