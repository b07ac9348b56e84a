#pragma once

#include <qcustomplot.h>

#include <QSharedPointer>

class Selection;
class SelectionGroup;
class TimeSeriesData;

// The results of a group's selections on one channel side by side, with the group's mean and a
// band of two standard deviations; one selection is highlighted.
class StatsPlot : public QCustomPlot
{
    Q_OBJECT

public:
    explicit StatsPlot(QWidget *parent = nullptr);
    ~StatsPlot() override;

    void plotStats(QSharedPointer<TimeSeriesData> channel, QSharedPointer<SelectionGroup> group,
                   QSharedPointer<Selection> selection);

private:
    void draw(const QSharedPointer<TimeSeriesData> &channel, const QSharedPointer<SelectionGroup> &group,
              const QSharedPointer<Selection> &selection);
};
