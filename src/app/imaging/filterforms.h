#pragma once

#include "mireloarray.h"

#include <functional>

class QGridLayout;
class QSlider;
class QWidget;

// Controls shared by the filters' settings forms.
namespace FilterForms {

// A horizontal window-size slider from 3 to 21 in steps of 2, showing value clamped to that range.
QSlider *sizeSlider(int value, QWidget *parent);

// Empties the grid (deleting its widgets) and fills it with one line edit per kernel cell, showing
// the value in 'g' format with six digits; an edit calls onEdit(row, column, value) with the text's
// float value (0 when it is no number). The connections end with context.
void fillKernelGrid(QGridLayout *grid, const arma::fmat &kernel, QWidget *context,
                    const std::function<void(arma::uword, arma::uword, float)> &onEdit);

} // namespace FilterForms
