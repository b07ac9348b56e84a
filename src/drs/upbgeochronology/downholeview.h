#pragma once

#include "upbgeochronology.h"

#include <qcustomplot.h>

// The down-hole profile of one ratio: each reference-material selection's points (grey), the binned
// mean (black), the fitted model (red) and, below, the residuals of the mean against the fit.
class DownholeView : public QCustomPlot
{
    Q_OBJECT

public:
    explicit DownholeView(QWidget *parent = nullptr);

    void showRecord(const UPbGeochronology::DownholeStruct &record, const QString &ratioLabel);
    QCPAxisRect *residualRect() const { return m_residuals; }
    // Graphs: 0 the points of all selections, 1 the mean, 2 the fit, 3 the residuals.
    static constexpr int kPoints = 0, kMean = 1, kFit = 2, kResiduals = 3;

private:
    QCPAxisRect *m_residuals;
};
