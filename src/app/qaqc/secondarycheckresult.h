#pragma once

#include <QString>

// One output channel under the secondary check: its group mean against the material's value.
struct SecondaryCheckResult
{
    QString element;
    double measured = 0.0;
    double accepted = 0.0;
    double percentDiff = 0.0;
    double variation = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    QString calibrant;
    bool belowLOD = false;
};
