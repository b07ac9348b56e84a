#pragma once

#include "mireloarray.h"

#include <QPointF>
#include <QSize>
#include <QSizeF>

class QSettings;

// Where the laser was at every index-time point, how large its spot was, which points lie in the
// group's selections, and the extent and resolution of the maps drawn onto it.
struct CellSpace
{
    arma::Col<double> laserStates;
    arma::Col<double> xPositions;
    arma::Col<double> yPositions;
    arma::Col<double> spotShapes;
    arma::Col<double> spotWidths;
    arma::Col<double> spotHeights;
    arma::Col<double> slitAngles;
    arma::Col<arma::uword> selectionIndices;
    bool slitAngleVaries = false;
    QSize pixelSize = QSize(0, 0);
    QSizeF physicalSize = QSizeF(500, 500);
    QPointF physicalMin = QPointF(0, 0);
    float aspectRatio = 1.0f;
    int pixelsPerSpot = 7;
    float pixelsPerMicron = 1.0f;

    // Whether the maps drawn on other would differ (vectors, indices, extent and pixels per micron).
    bool sameSpace(const CellSpace &other) const;
};

// "DefaultPixelsPerSpot" of the group "Imaging", default 7; a value that is no unsigned integer gives 0.
unsigned int defaultPixelsPerSpot(QSettings &settings);

// A small fraction numerator / denominator within 0.01 of x.
void approximateFraction(double x, int *numerator, int *denominator);
