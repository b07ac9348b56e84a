#pragma once

#include <qcustomplot.h>

#include <QSharedPointer>

class DataManager;
class OverlayButton;
class Selection;
class SelectionGroup;
class TimeSeriesData;

// One channel drawn around one selection, with the selection's result as a box; the active
// selection's edges and body are dragged with the mouse. Without a selection: the channel (the
// total beam when none) over the whole run with every selection as a band; bands are dragged and
// new selections drawn into the current group, undoably.
class TimeSeriesPlot : public QCustomPlot
{
    Q_OBJECT

public:
    // A channel's points in plot form and the value extremes of the points in a time window.
    struct Series
    {
        QSharedPointer<QCPGraphDataContainer> data;
        double minimum;
        double maximum;
        bool sorted;
    };

    explicit TimeSeriesPlot(QWidget *parent = nullptr);
    ~TimeSeriesPlot() override;

    void plotSelection(QSharedPointer<TimeSeriesData> channel, QSharedPointer<Selection> selection);
    // The whole run; keepRange leaves the axes where the user put them.
    void plotWholeRun(QSharedPointer<TimeSeriesData> channel, bool keepRange = false);
    bool isEditing() const { return m_editState != 0; }
    bool showsWholeRun() const { return m_wholeRun; }
    // The bands drawn: one per selection of the session, in group order.
    int bandCount() const { return m_bands.size(); }
    // Nothing to draw: no graph, box or bands, no value axis, the hint saying why.
    bool showsEmptyState() const { return m_empty; }

    // Reads the channel's columns once; the extremes cover the points with from <= time <= to
    // (infinite when there are none).
    static Series series(const TimeSeriesData &channel, double from, double to);

Q_SIGNALS:
    void finishedEditing();

private:
    // The empty state, with the time axis's labels only when timeAxis (a selection's times).
    void showEmpty(const QString &why, bool timeAxis);
    // Leaves the empty state: the graph, the scale button and tick labels back, the hint at the top.
    void showDrawn();
    void setLogScale(bool on);
    void updateResultsBox();
    // Places the box from the selection's result; throws what the core throws.
    bool placeResultsBox();
    void onMousePress(QMouseEvent *event);
    void onMouseMove(QMouseEvent *event);
    void onMouseRelease(QMouseEvent *event);
    void moveActiveSelection(const QSharedPointer<Selection> &active, double t);
    void refreshBoxWhileMoving(const QSharedPointer<Selection> &active);
    void drawBands();
    void runPress(QMouseEvent *event);
    void runMove(QMouseEvent *event);
    void runRelease(QMouseEvent *event);
    // The band under the pixel column x, with the edge it is near (1 start, 3 end, 2 body).
    int bandAt(int x, int *edge) const;

    double m_pressTime = 0;
    double m_startAtPress = 0;
    double m_endAtPress = 0;
    double m_minimumSpan = 0.01;
    int m_editState = 0;
    DataManager *m_dataManager;
    QCPGraph *m_graph;
    QCPItemRect *m_resultsBox;
    QSharedPointer<Selection> m_selection;
    QSharedPointer<TimeSeriesData> m_channel;
    OverlayButton *m_logButton;
    bool m_wholeRun = false;
    bool m_empty = false;
    QList<QPair<QCPItemRect *, QSharedPointer<Selection>>> m_bands;
    QCPItemRect *m_drawnBand = nullptr;
    QCPItemText *m_hint = nullptr;
    QSharedPointer<Selection> m_dragged;
    QSharedPointer<SelectionGroup> m_drawGroup;
};
