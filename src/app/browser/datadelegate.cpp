/*
 * Paints the cells of the data tree and provides their editors, learning about a cell through the
 * model's roles. paint() sends spline rows to paintSpline(), plain cells to paintCell() and
 * coloured data cells to paintByMode(), which fetches figures from the results manager and, for
 * the two group modes, ends in paintCell() again. Editing passes through createEditor(),
 * setEditorData() and setModelData(), which branch on the same EditorTypeRole and so have to be
 * changed together.
 */
#include "browser/datadelegate.h"

#include "browser/datacontainer.h"
#include "browser/datamodel.h"
#include "channels/timeseriesdata.h"
#include "results/result.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "splines/splinemanager.h"
#include "store/datamanager.h"

#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QMetaEnum>
#include <QPainter>
#include <qcustomplot.h>

#include <algorithm>

namespace {

using ChannelPtr = QSharedPointer<TimeSeriesData>;
using GroupPtr = QSharedPointer<SelectionGroup>;
using SelectionPtr = QSharedPointer<Selection>;

// The weights add up to 1, so the result runs from 0 for black to 1 for white, with green counting
// most.
double luminance(const QColor &c)
{
    return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
}

// The order of the arguments does not matter. The 0.05 keeps the divisor above zero: white and
// black give 1.05 / 0.05 = 21, equal colours give 1.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Fixes the mean and the absolute two-SD uncertainty for its three callers, which differ only in
// the outlier rejection they ask for.
GroupStatsStruct statsOf(const GroupPtr &group, const ChannelPtr &channel,
                         ResultsManager::OutlierRejectionType rejection)
{
    return Session().results()->groupStats(group, channel, rejection, ResultsManager::Mean,
                                           ResultsManager::TwoSDabsolute, true);
}

// A selected cell's frame in the highlight colour.
void drawFrame(QPainter *painter, const QStyleOptionViewItem &option, int width, const QRect &rect)
{
    // The painter goes on to other cells, so its pen and brush are put back afterwards.
    painter->save();
    painter->setPen(QPen(option.palette.color(QPalette::Highlight), width));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect);
    painter->restore();
}

QCPRange ordered(double a, double b)
{
    return a <= b ? QCPRange(a, b) : QCPRange(b, a);
}

} // namespace

DataDelegate::DataDelegate(QObject *parent) : QStyledItemDelegate(parent)
{
    // The lambda runs once, for the first delegate made; its result only serves to initialise the
    // static.
    static const bool registered = [] {
        qRegisterMetaType<DataDelegateEditorType>("DataDelegate::DataDelegateEditorType");
        qRegisterMetaType<DataContainer::SummaryType>("DataContainer::SummaryType");
        qRegisterMetaType<Result::Units>("Result::Units");
        return true;
    }();
    Q_UNUSED(registered)
}

DataDelegate::~DataDelegate() = default;

// Picks whichever of white and black contrasts more; a tie gives black. Pure red has luminance
// 0.2126, so white reaches about 4.0 and black about 5.3, and the text is black.
QColor DataDelegate::textColorFor(const QColor &background)
{
    return contrast(Qt::white, background) > contrast(Qt::black, background) ? QColor(Qt::white) : QColor(Qt::black);
}

void DataDelegate::paintCell(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                             const QColor &text, const QColor &background) const
{
    QStyleOptionViewItem copy(option);
    // Without the selected state the style does not lay its highlight over the cell's colour; the
    // frame drawn at the end shows the selection instead.
    copy.state &= ~QStyle::State_Selected;
    if (background.isValid())
        copy.backgroundBrush = QBrush(background);
    // An invalid colour is the caller's way to ask for the application's normal text colour.
    const QColor textColor = text.isValid() ? text : QApplication::palette().color(QPalette::Text);
    copy.palette.setBrush(QPalette::All, QPalette::Text, textColor);
    QStyledItemDelegate::paint(painter, copy, index);
    // A one-pixel outline reaches one pixel past the rectangle at the right and bottom, so the
    // rectangle is shrunk to keep the frame in the cell.
    if (option.state & QStyle::State_Selected)
        drawFrame(painter, option, 1, option.rect.adjusted(0, 0, -1, -1));
}

void DataDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto group = index.data(DataModel::GroupRole).value<GroupPtr>();
    const auto selection = index.data(DataModel::SelectionRole).value<SelectionPtr>();
    const auto channel = index.data(DataModel::ChannelRole).value<ChannelPtr>();
    // A missing role value converts to 0, which is DataContainer::None, an ordinary row.
    const int summary = index.data(DataModel::SummaryTypeRole).toInt();
    // Spline rows end here in either case; without a group or channel the cell stays blank.
    if (summary == DataContainer::Spline) {
        if (group && channel)
            paintSpline(painter, option, index);
        return;
    }
    const bool dataCell = selection && channel && summary == DataContainer::None;
    if (!dataCell || !index.data(DataModel::ColorsEnabledRole).toBool()) {
        paintCell(painter, option, index, QColor(), QColor());
        return;
    }
    // Exceptions must not travel through Qt's event handling, so a failure to get the figures ends
    // in the log.
    try {
        paintByMode(painter, option, index);
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Problem getting background color: ") + QString::fromUtf8(e.what());
    }
}

void DataDelegate::paintByMode(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto group = index.data(DataModel::GroupRole).value<GroupPtr>();
    const auto selection = index.data(DataModel::SelectionRole).value<SelectionPtr>();
    const auto channel = index.data(DataModel::ChannelRole).value<ChannelPtr>();
    // The literals below are the values of MireloPlenar::ColorMode. 0 matches no branch and draws
    // nothing, so uncoloured cells have to take the paintCell() path in paint().
    const int mode = index.data(DataModel::ColorModeRole).toInt();
    auto gradient = index.data(DataModel::GradientRole).value<QCPColorGradient>();
    ResultsManager *results = Session().results();

    if (mode == 1) {
        // No rejection here, so the range spans all the values the statistics cover: between 10
        // and 20, a value of 15 takes the colour halfway along the gradient.
        const GroupStatsStruct stats = statsOf(group, channel, ResultsManager::None);
        const double value = results->value(selection, channel);
        // fromRgb() drops the alpha part, so the fill is opaque and textColorFor() judges the
        // colour that is really seen.
        const QColor fill = QColor::fromRgb(gradient.color(value, ordered(stats.minimum, stats.maximum), false));
        painter->fillRect(option.rect, fill);
        paintCell(painter, option, index, textColorFor(fill), QColor());
    } else if (mode == 2) {
        const GroupStatsStruct stats = statsOf(group, channel, ResultsManager::ThreeSDRejection);
        const double value = results->value(selection, channel);
        // The comparison is exact, so the value must be the very number the statistics rejected.
        // Another selection with an equal value is marked too, and NaN, equal to nothing, stays
        // plain.
        const bool rejected = std::any_of(stats.rejectedValues.begin(), stats.rejectedValues.end(),
                                          [value](double v) { return v == value; });
        if (rejected) {
            painter->fillRect(option.rect, Qt::red);
            paintCell(painter, option, index, textColorFor(Qt::red), QColor(Qt::red));
        } else {
            paintCell(painter, option, index, QColor(), QColor());
        }
    } else if (mode == 3) {
        const TimeSeriesData::ColumnPtr data = channel->extractData(selection);
        if (!data)
            return;
        // Scaled to the selection's own smallest and largest value, so colours cannot be compared
        // between cells in this mode.
        const QCPRange range(data->min(), data->max());
        // One pixel per data point, one pixel high, stretched over the cell afterwards. With 200
        // points in a cell 50 pixels wide, the fast transformation picks points and does not blend
        // their colours.
        QImage strip(int(data->n_elem), 1, QImage::Format_ARGB32);
        for (arma::uword i = 0; i < data->n_elem; ++i)
            strip.setPixel(int(i), 0, gradient.color((*data)(i), range, false));
        painter->drawImage(option.rect,
                           strip.scaled(option.rect.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
        // This mode shows the strip in place of the text and never reaches paintCell(), so it
        // draws its own frame. A two-pixel pen covers one pixel on each side of the line, hence
        // the inset of one.
        if (option.state & QStyle::State_Selected)
            drawFrame(painter, option, 2, option.rect.adjusted(1, 1, -1, -1));
    }
}

// Draws the spline into an off-screen plot sized to the cell and copies the picture over. The
// dashed band shows the group's mean with twice its uncertainty on either side.
void DataDelegate::paintSpline(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto group = index.data(DataModel::GroupRole).value<GroupPtr>();
    const auto channel = index.data(DataModel::ChannelRole).value<ChannelPtr>();
    try {
        const ChannelPtr spline = Session().splines()->spline(group, channel);
        if (!spline)
            return;
        const TimeSeriesData::ColumnPtr time = spline->time();
        const TimeSeriesData::ColumnPtr values = spline->data();
        // Without points there is nothing to scale the plot to.
        if (!time || !values || time->n_elem == 0 || values->n_elem != time->n_elem)
            return;
        const GroupStatsStruct stats = statsOf(group, channel, ResultsManager::None);
        const double mean = stats.average;
        const double uncertainty = stats.uncertainty;

        QCustomPlot plot;
        plot.setPlottingHint(QCP::phFastPolylines, true);
        plot.setBackground(QApplication::palette().color(QPalette::Base));
        QCPGraph *graph = plot.addGraph();
        // The closing argument tells QCustomPlot that the times already ascend; it then does not
        // sort them, so the spline's time column must be in order.
        graph->setData(QVector<double>(time->begin(), time->end()), QVector<double>(values->begin(), values->end()),
                       true);
        // The text colour: white on a dark base, and still seen on a light one.
        const QColor ink = QApplication::palette().color(QPalette::Text);
        graph->setPen(QPen(ink, 1, Qt::SolidLine));
        // The plot owns the item and deletes it when it goes out of scope.
        auto *band = new QCPItemRect(&plot);
        band->setPen(QPen(ink, 1, Qt::DashLine));
        // A mean of 10 and an uncertainty of 0.5 give a band from 9 to 11 over the spline's whole
        // time span.
        band->topLeft->setCoords(time->min(), mean + 2 * uncertainty);
        band->bottomRight->setCoords(time->max(), mean - 2 * uncertainty);
        for (QCPAxis *axis : {plot.xAxis, plot.yAxis}) {
            axis->setTickLabels(false);
            axis->setVisible(false);
        }
        // Rescaling looks at graphs and not at items such as the band, so it serves the time axis
        // only; the value axis is set by hand below.
        plot.rescaleAxes();
        plot.xAxis->scaleRange(1.1, plot.xAxis->range().center());
        // Covers both curve and band: a spline from 9.4 to 11.3 with a band from 9 to 11 gives 9
        // to 11.3, which the factor 1.1 widens to 8.885 to 11.415.
        const double low = std::min(mean - 2 * uncertainty, values->min());
        const double high = std::max(mean + 2 * uncertainty, values->max());
        plot.yAxis->setRange(low, high);
        plot.yAxis->scaleRange(1.1, plot.yAxis->range().center());
        // Automatic margins have to be off first, or the layout would compute its own and override
        // the zeros.
        plot.axisRect()->setAutoMargins(QCP::msNone);
        plot.axisRect()->setMargins(QMargins(0, 0, 0, 0));
        // Matches the rectangle drawPixmap() fills, so the picture is not stretched: a 100 by 20
        // cell gets 98 by 16. The lower bound of 1 keeps the size valid in very small cells.
        const QSize size(std::max(1, option.rect.width() - 2), std::max(1, option.rect.height() - 4));
        plot.resize(size);
        plot.replot();
        const QPixmap picture = plot.toPixmap(size.width(), size.height(), 1.0);
        painter->drawPixmap(option.rect.adjusted(0, 2, -2, -2), picture);
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Problem getting background color: ") + QString::fromUtf8(e.what());
    }
}

QWidget *DataDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int type = index.data(DataModel::EditorTypeRole).toInt();
    if (type == InputChannelName) {
        auto *combo = new QComboBox(parent);
        combo->addItems(Session().data()->channelList(TimeSeriesData::tsInput, QString()));
        // Has to follow the filling, since it looks the current value up among the items.
        setEditorData(combo, index);
        return combo;
    }
    if (type == Units) {
        auto *combo = new QComboBox(parent);
        const QMetaEnum units = QMetaEnum::fromType<Result::Units>();
        // The text is the enum's key name and the item data its value; the other two editor
        // methods work with the data.
        for (int i = 0; i < units.keyCount(); ++i)
            combo->addItem(QString::fromLatin1(units.key(i)), QVariant::fromValue(Result::Units(units.value(i))));
        setEditorData(combo, index);
        return combo;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void DataDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const int type = index.data(DataModel::EditorTypeRole).toInt();
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (combo && type == InputChannelName) {
        // A name that is not in the list gives -1, which leaves the box without a current item.
        combo->setCurrentIndex(combo->findText(index.data(Qt::EditRole).toString(), Qt::MatchExactly));
        return;
    }
    if (combo && type == Units) {
        const QVariant value = index.data(Qt::EditRole);
        int found = -1;
        bool ok = false;
        const int wanted = value.toInt(&ok);
        // Runs only if the value converts to a number, and stops at the first match; otherwise
        // found stays -1 and no unit is chosen.
        for (int i = 0; ok && i < combo->count() && found < 0; ++i)
            if (combo->itemData(i).toInt() == wanted)
                found = i;
        combo->setCurrentIndex(found);
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void DataDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    const int type = index.data(DataModel::EditorTypeRole).toInt();
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (combo && type == InputChannelName) {
        model->setData(index, combo->currentText(), Qt::EditRole);
        return;
    }
    if (combo && type == Units) {
        // Hands the model the Result::Units value put in by createEditor(), not the label shown.
        model->setData(index, combo->currentData(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

void DataDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
}
