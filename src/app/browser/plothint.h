#pragma once

class QCPItemText;
class QCustomPlot;
class QString;

// A text item of a plot whose text breaks into lines that fit its axis rect, so a narrow plot shows all
// of it; the lines are fitted again before each replot.
namespace PlotHint {

// Sets the item's text, fitted to the plot's axis rect.
void setText(QCPItemText *item, const QString &text);

// Fits the text of each item set by setText to the plot's current axis rect; connected to beforeReplot.
void fitAll(QCustomPlot *plot);

} // namespace PlotHint
