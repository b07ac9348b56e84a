#pragma once

#include <QString>

class ReferenceMaterial;
class TimeSeriesData;

// The accepted value of a reference material that corresponds to a channel: the element's concentration
// in ppm for a channel in ppm, the ratio or age for a U-Pb channel ("Final Pb206/U238" is "206Pb/238U").
struct ReferenceValue
{
    bool found = false;
    double value = 0.0;
    double uncertainty = 0.0;
    QString quantity;

    static ReferenceValue of(ReferenceMaterial &material, const TimeSeriesData &channel);
};
