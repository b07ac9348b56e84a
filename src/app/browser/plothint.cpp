/*
 * Breaks a plot item's text at spaces to suit the plot's width. The unbroken text is kept in a
 * dynamic property of the item, so each new fit starts from it and lines can join again when the
 * plot widens.
 */
#include "browser/plothint.h"

#include <qcustomplot.h>

#include <QFontMetrics>
#include <QStringList>

namespace {

const char *const kHintText = "plotHintText";

QString fitted(const QString &text, const QFontMetrics &metrics, int width)
{
    if (width <= 0 || metrics.horizontalAdvance(text) <= width)
        return text;
    QStringList lines;
    QString line;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // A single word wider than the width gets a line of its own and is not split.
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            lines << line;
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.isEmpty())
        lines << line;
    return lines.join(QLatin1Char('\n'));
}

void fit(QCPItemText *item)
{
    const QVariant text = item->property(kHintText);
    // Items not set through setText() lack the property and keep their text.
    if (!text.isValid())
        return;
    // An axis rect 216 pixels wide leaves 200 for the text.
    const int width = item->parentPlot()->axisRect()->width() - 16;
    const QString lines = fitted(text.toString(), QFontMetrics(item->font()), width);
    if (lines != item->text())
        item->setText(lines);
}

} // namespace

void PlotHint::setText(QCPItemText *item, const QString &text)
{
    item->setProperty(kHintText, text);
    item->setText(text);
    fit(item);
}

void PlotHint::fitAll(QCustomPlot *plot)
{
    for (int i = 0; i < plot->itemCount(); ++i)
        if (auto *text = qobject_cast<QCPItemText *>(plot->item(i)))
            fit(text);
}
