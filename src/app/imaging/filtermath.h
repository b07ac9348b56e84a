#pragma once

#include "mireloarray.h"

#include <QString>

// Numeric building blocks of the image filters. Every operation keeps the matrix size and treats
// the outside of the matrix as 0.
namespace FilterMath {

// Each element becomes scale times the sum of the window of n elements along its column that
// ends h = n / 2 elements after it (a same-size convolution with n ones). A NaN in a window gives
// NaN, infinities of both signs NaN, one sign that infinity. n <= 0 gives zeros.
void windowSumsDownColumns(arma::fmat &matrix, int n, float scale);

// The same along every row.
void windowSumsAlongRows(arma::fmat &matrix, int n, float scale);

// Same-size two-dimensional convolution (as arma::conv2 with "same"), column blocks side by side.
// An empty kernel or matrix gives zeros of the matrix's size.
arma::fmat convolveSame(const arma::fmat &matrix, const arma::fmat &kernel);
// The same into out (resized; it must not be the matrix).
void convolveSame(const arma::fmat &matrix, const arma::fmat &kernel, arma::fmat &out);

// The weights exp(-d / 2) / sqrt(2 pi) of the distance d from the element (centreRow, centreCol),
// computed in double and stored as floats.
arma::fmat distanceWeights(int rows, int cols, double centreRow, double centreCol);

// A kernel as text: each row's elements in 'g' format with six digits, blank-separated, the row
// closed by ";" ("0 -1 0;-1 5 -1;0 -1 0;"). An empty kernel is an empty text.
QString kernelText(const arma::fmat &kernel);

// A kernel from Armadillo's matrix text; throws std::logic_error for rows of different lengths.
arma::fmat parseKernel(const QString &text);

// Divides every element by the sum of all; a sum of 0 or a non-finite sum leaves the kernel as it is.
void normalise(arma::fmat &kernel);

} // namespace FilterMath
