#pragma once

#include <qcustomplot.h>

class QToolButton;

// The import window's plot: time against intensity, a second value axis for on/off signals and
// group rectangles, and three buttons over the plot (rescale intensity, rescale time, log scale).
class ImportCustomPlot : public QCustomPlot
{
    Q_OBJECT

public:
    explicit ImportCustomPlot(QWidget *parent = nullptr);
    ~ImportCustomPlot() override;

    // The time axis to all graphs, visible or not.
    void rescaleTime();
    // The intensity axis to the left-axis graphs' values inside the visible time range.
    void rescaleIntensity();
    void setLogScale(bool on);
    // Whether a graph has points; without any, the axes show no tick labels.
    bool hasData() const;
    // Lays the axis rectangle out for the widget's current size (before the next replot does).
    void refreshLayout();

    QToolButton *rescaleIntensityButton() const { return m_rescaleIntensityButton; }
    QToolButton *rescaleTimeButton() const { return m_rescaleTimeButton; }
    QToolButton *logScaleButton() const { return m_logScaleButton; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeButtons();

    QToolButton *m_rescaleIntensityButton = nullptr;
    QToolButton *m_rescaleTimeButton = nullptr;
    QToolButton *m_logScaleButton = nullptr;
};
