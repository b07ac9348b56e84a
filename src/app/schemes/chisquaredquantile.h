#pragma once

// The chi-squared quantile for probability p and k degrees of freedom: NaN when k is NaN or negative or
// p is NaN or outside [0, 1]; 0 for p = 0; infinity for p = 1.
double chiSquaredQuantile(double p, double k);
