/*
 * Builds a slider and an editable grid for a filter's kernel: each cell carries its row and column
 * into the callback, so an edit reports its place without looking up the widget.
 */
#include "filterforms.h"

#include <QGridLayout>
#include <QLayoutItem>
#include <QLineEdit>
#include <QSlider>
#include <QWidget>

namespace FilterForms {

QSlider *sizeSlider(int value, QWidget *parent)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setMinimum(3);
    slider->setMaximum(21);
    slider->setSingleStep(2);
    slider->setValue(value);
    return slider;
}

void fillKernelGrid(QGridLayout *grid, const arma::fmat &kernel, QWidget *context,
                    const std::function<void(arma::uword, arma::uword, float)> &onEdit)
{
    // The grid gives up ownership of the item, and deleting an item leaves its widget alive, so
    // both are deleted.
    while (QLayoutItem *item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (arma::uword r = 0; r < kernel.n_rows; ++r)
        for (arma::uword c = 0; c < kernel.n_cols; ++c) {
            auto *cell = new QLineEdit(QString::number(double(kernel(r, c)), 'g', 6), grid->parentWidget());
            cell->setObjectName(QStringLiteral("cell_%1_%2").arg(r).arg(c));
            grid->addWidget(cell, int(r), int(c));
            // textEdited fires for typing but not for setText, so filling a cell from code does
            // not call onEdit.
            QObject::connect(cell, &QLineEdit::textEdited, context,
                             [onEdit, r, c](const QString &text) { onEdit(r, c, text.toFloat()); });
        }
}

} // namespace FilterForms
