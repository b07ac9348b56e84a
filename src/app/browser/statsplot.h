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

    // Nothing to draw (nothing chosen, an empty group, no results): no points, no axis labels, a hint
    // saying why.
    bool showsEmptyState() const { return m_empty; }

private:
    // False, having drawn nothing, when no selection of the group has a finite result.
    bool draw(const QSharedPointer<TimeSeriesData> &channel, const QSharedPointer<SelectionGroup> &group,
              const QSharedPointer<Selection> &selection);
    void showEmpty(const QString &why);

    bool m_empty = false;
};
