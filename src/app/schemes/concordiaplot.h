#pragma once

#include <qcustomplot.h>

#include <QColor>
#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QVector>

class Selection;
class SelectionGroup;
class TimeSeriesData;

// The U-Pb concordia diagram (Wetherill or Tera-Wasserburg) with age markers and one confidence ellipse per
// selection of the shown group, the active selection's highlighted. Configured through its context menu only;
// GUI thread only.
class ConcordiaPlot : public QCustomPlot
{
    Q_OBJECT

public:
    explicit ConcordiaPlot(QWidget *parent = nullptr);
    ~ConcordiaPlot() override;

    // Rebuilds the diagram for the group with the selection as the active one; never throws.
    void updatePlot(QSharedPointer<SelectionGroup> group, QSharedPointer<Selection> selection, bool force);
    void redraw(bool force);
    void openContextMenu(const QPoint &pos);
    // Removes the plottables and items that the layer holds; null is ignored.
    void clearLayer(QCPLayer *layer);
    QCPCurve *plotSelectionEllipse(QSharedPointer<Selection> selection, QSharedPointer<TimeSeriesData> xChannel,
                                   QSharedPointer<TimeSeriesData> yChannel, const QBrush &brush, const QPen &pen,
                                   QCPLayer *layer);

    QSharedPointer<Selection> selection() const { return m_selection; }
    QSharedPointer<SelectionGroup> group() const { return m_group; }
    bool teraWasserburg() const { return m_teraWasserburg; }
    int markerMin() const { return m_markerMin; }
    int markerMax() const { return m_markerMax; }
    int markerStep() const { return m_markerStep; }
    int errorType() const { return m_errorType; }
    int resizeMode() const { return m_resizeMode; }
    // The title above the diagram: the group drawn and the kind of diagram.
    QString title() const { return m_title ? m_title->text() : QString(); }

protected:
    // The age labels are placed once the axis rect has its size for this replot.
    void updateLayout() override;

private:
    void rebuild(const QSharedPointer<SelectionGroup> &group, const QSharedPointer<Selection> &selection);
    void drawConcordia();
    void drawGroupEllipses(const QSharedPointer<TimeSeriesData> &x, const QSharedPointer<TimeSeriesData> &y);
    void drawActiveEllipse(const QSharedPointer<TimeSeriesData> &x, const QSharedPointer<TimeSeriesData> &y);
    void setRanges(const QSharedPointer<TimeSeriesData> &x, const QSharedPointer<TimeSeriesData> &y);
    // With nothing to draw but the curve: the curve between the first and the last age mark.
    void showMarkedConcordia();
    // The diagram point of an age in years for the current kind.
    QPointF concordiaPoint(double age) const;
    void askMarkerValue(int *member, const QString &title, const QString &label, int maximum, int step);
    // Age labels inside the axis rect (beside their mark on the side with room), none over another.
    void placeMarkLabels();

    QSharedPointer<Selection> m_selection;
    QSharedPointer<SelectionGroup> m_group;
    // In age order; items the plot removed read null.
    QList<QPointer<QCPItemText>> m_markLabels;
    // The marks' diagram points, in age order.
    QList<QPointF> m_markPoints;
    QCPTextElement *m_title = nullptr;
    bool m_teraWasserburg = false;
    int m_markerMin = 100;
    int m_markerMax = 4500;
    int m_markerStep = 100;
    QColor m_groupColor = QColor(Qt::red);
    int m_errorType = 1;
    int m_resizeMode = 0;
};
