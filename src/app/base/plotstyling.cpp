/*
 * Colours a plot to match the widget it sits on. The background is computed from the parent's
 * button colour, while the text colour comes from the palette handed in.
 */
#include "base/plotstyling.h"

#include <qcustomplot.h>

#include <QPalette>

QColor plotBackground(const QColor &button)
{
    const int brightness = (11 * button.red() + 16 * button.green() + 5 * button.blue()) / 32;
    // Brightness 50 gives k = 21 and a factor of 121 percent; from brightness 169 up, k is below 2
    // and the factor stays at 101.
    const int k = (180 - brightness) / 6;
    const QColor lighter = button.lighter(k < 2 ? 101 : k + 100);
    QColor paler;
    paler.setHsv(lighter.hsvHue(), int(lighter.hsvSaturation() * 0.75), lighter.value(), 255);
    return paler.lighter(104);
}

void stylePlot(QCustomPlot *plot, const QPalette &windowPalette)
{
    const QWidget *parent = plot->parentWidget();
    if (!parent)
        return;
    plot->setBackground(QBrush(plotBackground(parent->palette().color(QPalette::Button))));
    const QColor text = windowPalette.color(QPalette::Active, QPalette::WindowText);
    for (QCPAxis *axis : {plot->xAxis, plot->yAxis, plot->xAxis2, plot->yAxis2}) {
        axis->setLabelColor(text);
        axis->setTickLabelColor(text);
    }
    if (QCPAxisRect *rect = plot->axisRect(0))
        rect->setBackground(QBrush(Qt::white));
}
