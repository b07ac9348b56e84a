#include "window/treeplotlinks.h"

#include "browser/datamodel.h"
#include "browser/dataproxymodel.h"
#include "browser/datatreeview.h"
#include "browser/statsplot.h"
#include "browser/timeseriesplot.h"
#include "channels/timeseriesdata.h"
#include "schemes/concordiaplot.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include "ui_plenarwindow.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QMap>
#include <QMouseEvent>
#include <QVector>
#include <QtDebug>

#include <cmath>
#include <limits>

namespace {

using GroupPtr = MireloPlenar::GroupPtr;
using SelectionPtr = MireloPlenar::SelectionPtr;

GroupPtr groupAt(const QModelIndex &index)
{
    return index.data(DataModel::GroupRole).value<GroupPtr>();
}

SelectionPtr selectionAt(const QModelIndex &index)
{
    return index.data(DataModel::SelectionRole).value<SelectionPtr>();
}

// The first cell of the first column, depth first, whose group is the group.
QModelIndex findGroupRow(const QAbstractItemModel *model, const GroupPtr &group, const QModelIndex &parent)
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (groupAt(index) == group)
            return index;
        const QModelIndex below = findGroupRow(model, group, index);
        if (below.isValid())
            return below;
    }
    return QModelIndex();
}

// A concordia graph closer than this many pixels to a double-click is chosen.
constexpr double kPickDistance = 10.0;
// A text column's room beside its longest text, and the widest it is made on its own.
constexpr int kTextPadding = 12;
constexpr int kWidestText = 320;

} // namespace

TreePlotLinks::TreePlotLinks(Ui::PlenarWindow *ui, DataModel *model, DataProxyModel *proxy)
    : m_ui(ui), m_model(model), m_proxy(proxy)
{
    // A width the user gives a column is kept from then on.
    QObject::connect(m_ui->treeView->header(), &QHeaderView::sectionResized, m_ui->treeView, [this](int section) {
        if (!m_fitting)
            m_userSized.insert(section);
    });
}

void TreePlotLinks::spanGroupRows()
{
    for (int row = 0; row < m_proxy->rowCount(); ++row)
        m_ui->treeView->setFirstColumnSpanned(row, QModelIndex(), true);
    fitTextColumns();
}

void TreePlotLinks::fitTextColumns()
{
    if (m_proxy->rowCount() == 0)
        return;
    DataTreeView *view = m_ui->treeView;
    // The model's fixed columns (name, times, duration, internal standard), not the channels': a value
    // too long for its channel's column shows its end elided. A channel's column shows its whole name.
    QVector<int> columns;
    const QFontMetrics headerMetrics(view->header()->font());
    m_fitting = true;
    for (int column = 0; column < m_proxy->columnCount(); ++column) {
        if (m_userSized.contains(column))
            continue;
        if (!m_proxy->index(0, column).data(DataModel::ChannelRole).value<QSharedPointer<TimeSeriesData>>()) {
            columns << column;
            continue;
        }
        const QString title = m_proxy->headerData(column, Qt::Horizontal).toString();
        const int wanted = qMin(headerMetrics.horizontalAdvance(title) + 2 * kTextPadding, kWidestText);
        if (wanted > view->header()->sectionSize(column))
            view->header()->resizeSection(column, wanted);
    }
    m_fitting = false;
    // The widest text of a selection row in each; the group rows span the table, so their names need
    // no room.
    QVector<int> widths(columns.size(), -1);
    for (int row = 0; row < m_proxy->rowCount(); ++row) {
        const QModelIndex group = m_proxy->index(row, 0);
        for (int child = 0; child < m_proxy->rowCount(group); ++child) {
            if (m_proxy->index(child, 0, group).data(DataModel::SummaryTypeRole).toInt() != 0)
                continue;
            for (int i = 0; i < columns.size(); ++i) {
                const QModelIndex cell = m_proxy->index(child, columns[i], group);
                // The delegate's size hint is the column's width: the text is measured instead.
                const QVariant font = cell.data(Qt::FontRole);
                const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : view->font());
                widths[i] = qMax(widths[i], metrics.horizontalAdvance(cell.data().toString()));
            }
        }
    }
    // A selection row is one level down: its name starts after its own indent and its group's.
    const int indent = view->indentation() * (view->rootIsDecorated() ? 2 : 1);
    m_fitting = true;
    for (int i = 0; i < columns.size(); ++i) {
        if (widths[i] < 0)
            continue;
        const int wanted = qMin(widths[i] + (columns[i] == 0 ? indent : 0) + kTextPadding, kWidestText);
        if (wanted > view->header()->sectionSize(columns[i]))
            view->header()->resizeSection(columns[i], wanted);
    }
    m_fitting = false;
}

void TreePlotLinks::followCurrentCell()
{
    const QModelIndex current = m_ui->treeView->currentIndex();
    const auto channel = current.data(DataModel::ChannelRole).value<QSharedPointer<TimeSeriesData>>();
    const SelectionPtr selection = selectionAt(current);
    const GroupPtr group = groupAt(current);
    DataManager *data = Session().data();
    data->setActiveSelectionGroup(group);
    data->setActiveSelection(selection);
    m_ui->timeSeriesPlot->plotSelection(channel, selection);
    m_ui->statsPlot->plotStats(channel, group, selection);
    m_ui->concordiaPlot->updatePlot(group, selection, false);
}

QString TreePlotLinks::tableText(const QModelIndex &groupRow, const SelectionPtr &selection) const
{
    QMap<int, QString> headers;
    QString rows;
    const int columns = m_model->columnCount(groupRow);
    for (int row = 0; row < m_model->rowCount(groupRow); ++row) {
        bool copied = false;
        for (int column = 0; column < columns; ++column) {
            const QModelIndex cell = m_model->index(row, column, groupRow);
            const SelectionPtr rowSelection = selectionAt(cell);
            if (!rowSelection || (selection && rowSelection != selection))
                continue;
            // Hidden rows and columns have no place in the proxy.
            if (!m_proxy->mapFromSource(cell).isValid())
                continue;
            headers.insert(column, m_model->headerData(column, Qt::Horizontal).toString());
            rows += cell.data().toString() + QLatin1Char(',');
            copied = true;
        }
        if (copied)
            rows += QLatin1Char('\n');
    }
    return QStringList(headers.values()).join(QLatin1Char(',')) + QLatin1Char('\n') + rows;
}

void TreePlotLinks::copyTable(const GroupPtr &group, const SelectionPtr &selection)
{
    // The table is found by its group; without one there is nothing to copy.
    if (!group)
        return;
    const QModelIndex groupRow = findGroupRow(m_model, group, QModelIndex());
    if (groupRow.isValid())
        QApplication::clipboard()->setText(tableText(groupRow, selection));
}

void TreePlotLinks::selectStatsPoint(int dataIndex)
{
    const QModelIndex current = m_ui->treeView->currentIndex();
    const QModelIndex index = m_proxy->index(dataIndex, current.column(), current.parent());
    if (index.isValid() && selectionAt(index))
        makeCurrent(index);
}

void TreePlotLinks::selectNearestEllipse(const QMouseEvent *event)
{
    ConcordiaPlot *plot = m_ui->concordiaPlot;
    QCPAbstractPlottable *candidate = nullptr;
    int candidateIndex = -1;
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < plot->plottableCount(); ++i) {
        QCPAbstractPlottable *plottable = plot->plottable(i);
        if (!plottable->property("MireloSelection").value<SelectionPtr>())
            continue;
        QVariant details;
        const double distance = std::fabs(plottable->selectTest(event->pos(), false, &details));
        if (details.value<QCPDataSelection>().dataRangeCount() == 0 || distance > kPickDistance)
            continue;
        if (distance < best) {
            best = distance;
            candidate = plottable;
            candidateIndex = i;
        }
    }
    if (!candidate)
        return;
    const SelectionPtr selection = candidate->property("MireloSelection").value<SelectionPtr>();
    const GroupPtr group = selection->group();
    const int position = group ? group->selections().indexOf(selection) : -1;
    qDebug() << "Closest graph index:" << candidateIndex << best << position;
    const QModelIndex current = m_ui->treeView->currentIndex();
    // Invalid when the filters hide rows above it: the tree is then left without a current index.
    makeCurrent(m_proxy->index(position, current.column(), current.parent()));
}

void TreePlotLinks::makeCurrent(const QModelIndex &index)
{
    m_ui->treeView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}
