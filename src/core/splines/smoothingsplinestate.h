#pragma once

#include <vector>

// Everything the smoothing-spline driver keeps for one curve: the published arrays and scalars.
struct SmoothingSplineState
{
    SmoothingSplineState(int points, double factor);

    double smoothingFactor;
    bool failed = false;
    std::vector<double> fitted;       // Y: the spline's value at each knot
    std::vector<double> coefficients; // C: n-1 rows, three columns, column-major
    std::vector<double> work;         // WK: (n+2) x 7; WK(1..7) the statistics after a fit
    std::vector<double> standardErrors;
    std::vector<double> knots;
    int n;

    const double RATIO = 2.0;
    const double TAU = 1.618033989;
    const double ZERO = 0.0;
    const double ONE = 1.0;
    const double TWO = 2.0;

    int loopIndex = 0;

    double P = 0, Q = 0, R1 = 0, R2 = 0, R3 = 0, R4 = 0, GF1 = 0, GF2 = 0, GF3 = 0, GF4 = 0, AVH = 0, ERR = 0, AVDF = 0,
           AVAR = 0, STAT[6] = {0, 0, 0, 0, 0, 0}, ALPHA = 0;
    double RHO = 0;
};
