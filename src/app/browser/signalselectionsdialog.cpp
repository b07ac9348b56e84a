/*
 * Proposes selections from the signal of a chosen channel, shows them over the data and creates
 * them on OK. A change of the panel's parameters runs propose, which reads the session's data into
 * m_files, computes m_proposal from it and refreshes the table and plot. The table is also input:
 * makeCommand reads back the names and types that the user edited there. Nothing in the session
 * changes until accept pushes the command.
 */
#include "browser/signalselectionsdialog.h"

#include "base/mpapplication.h"
#include "browser/signalselectionscommand.h"
#include "channels/timeseriesdata.h"
#include "import/groupsmodel.h"
#include "import/importsettings.h"
#include "import/signalselectionspanel.h"
#include "records/importedmassspecfile.h"
#include "refmat/referencematerialmanager.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QUndoStack>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <cmath>
#include <limits>

namespace {

enum GroupColumn { NameColumn, TypeColumn, CountColumn };

QColor groupColor(int k)
{
    // Steps of 67 degrees keep neighbouring groups apart in hue: 0, 67, 134, and for k = 6, 402 %
    // 360 = 42. As 67 and 360 share no factor, a hue returns only after 360 groups. The low alpha
    // lets overlapping bands show through.
    return QColor::fromHsv((k * 67) % 360, 160, 210, 90);
}

} // namespace

SignalSelectionsDialog::SignalSelectionsDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Selections from signal"));
    setObjectName(QStringLiteral("signalSelectionsDialog"));
    m_panel = new SignalSelectionsPanel(this);
    m_panel->setTitle(tr("Ablations found in the signal"));
    m_plot = new QCustomPlot(this);
    m_plot->setObjectName(QStringLiteral("signalSelectionsPlot"));
    m_plot->setMinimumSize(700, 260);
    m_plot->yAxis->setScaleType(QCPAxis::stLogarithmic);
    m_plot->yAxis->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
    m_plot->yAxis->setLabel(tr("counts"));
    // Session time is seconds since the epoch: shown as clock time, as the time-series plot shows it.
    m_plot->xAxis->setTicker(QSharedPointer<QCPAxisTickerDateTime>::create());
    m_plot->xAxis->setLabel(tr("time"));
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // Zoom and drag are limited to the time axis; the count axis keeps the range that drawPlot
    // sets.
    m_plot->axisRect()->setRangeZoom(Qt::Horizontal);
    m_plot->axisRect()->setRangeDrag(Qt::Horizontal);
    m_groups = new QTableWidget(0, 3, this);
    m_groups->setObjectName(QStringLiteral("signalGroupsTable"));
    m_groups->setHorizontalHeaderLabels({tr("Group"), tr("Type"), tr("Selections")});
    m_groups->horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    // The type boxes show their longest entry ("Reference Material") whole.
    m_groups->horizontalHeader()->setSectionResizeMode(TypeColumn, QHeaderView::ResizeToContents);
    m_groups->verticalHeader()->hide();
    m_groups->setMaximumHeight(150);
    m_baselines = new QCheckBox(tr("Baselines in the gas blank before each ablation"), this);
    m_baselines->setObjectName(QStringLiteral("signalBaselinesCheckBox"));
    m_baselines->setChecked(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Create"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_panel);
    layout->addWidget(m_plot, 1);
    layout->addWidget(new QLabel(tr("Groups (names and types can be changed):"), this));
    layout->addWidget(m_groups);
    layout->addWidget(m_baselines);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_panel, &SignalSelectionsPanel::parametersChanged, this, [this] { propose(); });
    // The proposal already holds the baselines, so switching them on or off needs a new drawing
    // but no new search.
    connect(m_baselines, &QCheckBox::toggled, this, [this] { drawPlot(); });

    QStringList channels{QStringLiteral("TotalBeam")};
    for (const auto &channel : Session().data()->timeSeriesList(TimeSeriesData::tsInput, QVariantMap()))
        channels << channel->name();
    // The channels must be in the panel before propose, which asks it for the current one.
    m_panel->setChannels(channels);
    propose();
}

// Cuts the session's joined series back into one piece per imported data file, the form that the
// signal search takes. An unknown channel, or times and values of unequal length, gives an empty
// list.
QList<DataFilesModel::DataFile> SignalSelectionsDialog::sessionFiles(const QString &channel)
{
    DataManager *data = Session().data();
    QSharedPointer<arma::vec> time, values;
    if (channel == QLatin1String("TotalBeam")) {
        time = data->indexTime();
        values = data->totalBeam();
    } else if (const auto series = data->timeSeries(channel, TimeSeriesData::tsInput)) {
        time = series->time();
        values = series->data();
    }
    QList<DataFilesModel::DataFile> files;
    if (!time || !values || time->n_elem != values->n_elem)
        return files;
    for (const auto &record : data->importedMassSpecFiles()) {
        // Both ends of the file's span are included. The same indices are applied to times and
        // values, so the two stay paired.
        const arma::uvec inside = arma::find(*time >= record->startTimestamp() && *time <= record->endTimestamp());
        DataFilesModel::DataFile file;
        file.path = record->fileName();
        file.fileName = QFileInfo(file.path).fileName();
        // Seconds become whole milliseconds, rounded and not cut off: 12.3456 s gives 12346 ms.
        file.startTime = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(record->startTimestamp() * 1000.0)));
        file.time = QSharedPointer<arma::vec>::create(time->elem(inside));
        file.data.insert(channel, QSharedPointer<arma::vec>::create(values->elem(inside)));
        files << file;
    }
    return files;
}

void SignalSelectionsDialog::propose()
{
    const QString channel = m_panel->channel();
    m_files = sessionFiles(channel);
    // Set before parameters() is read below, so that the panel knows the default for this
    // channel's data by then.
    m_panel->setDefaultThreshold(SignalSelections::defaultThreshold(m_files, channel));
    m_proposal =
        SignalSelections::propose(m_files, channel, m_panel->parameters(), Session().RMs()->referenceMaterialNames(),
                                  Settings::NameMatchingCutoff(Settings::instance()));
    m_panel->setFindings(m_proposal.log.samples.size(), m_files.size(), m_proposal.messages);
    fillGroups();
    drawPlot();
}

// Builds one row per destination, in order of first appearance, with the number of samples going
// there. Rows are written afresh for each proposal, so names and types edited before are replaced.
void SignalSelectionsDialog::fillGroups()
{
    QStringList names;
    QHash<QString, int> counts;
    for (const LogSample &sample : m_proposal.log.samples) {
        if (!counts.contains(sample.destination))
            names << sample.destination;
        counts[sample.destination] += 1;
    }
    const QStringList materials = Session().RMs()->referenceMaterialNames();
    m_groups->setRowCount(names.size());
    for (int row = 0; row < names.size(); ++row) {
        const QString &name = names.at(row);
        auto *item = new QTableWidgetItem(name);
        // The proposed name is kept beside the editable text: makeCommand needs it to find the
        // samples of a row after the user has renamed the group.
        item->setData(Qt::UserRole, name);
        m_groups->setItem(row, NameColumn, item);
        auto *type = new QComboBox(m_groups);
        type->addItem(tr("Reference material"), int(SelectionGroup::sgReferenceMaterial));
        type->addItem(tr("Sample"), int(SelectionGroup::sgSample));
        // A group counts as reference material when its name is a known material or the proposal
        // gives it a type other than Sample; a name without a type counts as Sample.
        const bool material =
            materials.contains(name) || m_proposal.types.value(name, GroupsModel::Sample) != GroupsModel::Sample;
        // The indices follow the order of the two addItem calls above.
        type->setCurrentIndex(material ? 0 : 1);
        m_groups->setCellWidget(row, TypeColumn, type);
        auto *count = new QTableWidgetItem(QString::number(counts.value(name)));
        // Leaving out the editable flag makes the count display only.
        count->setFlags(Qt::ItemIsEnabled);
        m_groups->setItem(row, CountColumn, count);
    }
}

// Redraws everything from m_files and m_proposal without changing either, so it can be called at
// any time after a proposal.
void SignalSelectionsDialog::drawPlot()
{
    m_plot->clearGraphs();
    m_plot->clearItems();
    const QString channel = m_panel->channel();
    double low = std::numeric_limits<double>::infinity(), high = 0.0;
    for (const DataFilesModel::DataFile &file : qAsConst(m_files)) {
        const auto values = file.data.value(channel);
        if (!values || !file.time)
            continue;
        QCPGraph *graph = m_plot->addGraph();
        graph->setPen(QPen(QColor(60, 60, 60)));
        QVector<double> t(static_cast<int>(file.time->n_elem)), v(static_cast<int>(values->n_elem));
        for (arma::uword i = 0; i < file.time->n_elem; ++i) {
            t[int(i)] = (*file.time)(i);
            // A logarithmic axis cannot show zero or negative counts, so they are raised to 1.
            v[int(i)] = std::max((*values)(i), 1.0);
            low = std::min(low, v[int(i)]);
            high = std::max(high, v[int(i)]);
        }
        // The last argument tells QCustomPlot that the times are already ascending, which spares
        // it the sorting.
        graph->setData(t, v, true);
    }
    // The band is tied to time in x but to the axis rectangle in y, where 0 is the top and 1 the
    // bottom, so it fills the full height at any zoom. The plot owns the item, and clearItems
    // removes it at the next drawing.
    const auto band = [this](double start, double end, const QColor &color) {
        auto *rect = new QCPItemRect(m_plot);
        rect->topLeft->setTypeY(QCPItemPosition::ptAxisRectRatio);
        rect->bottomRight->setTypeY(QCPItemPosition::ptAxisRectRatio);
        rect->topLeft->setCoords(start, 0.0);
        rect->bottomRight->setCoords(end, 1.0);
        rect->setPen(Qt::NoPen);
        rect->setBrush(color);
        rect->setLayer(QStringLiteral("background"));
    };
    QStringList groups;
    for (const LogSample &sample : m_proposal.log.samples) {
        if (!groups.contains(sample.destination))
            groups << sample.destination;
        // Shows the span after cropping, the same one that makeCommand will create.
        band(sample.start + sample.startCrop, sample.end - sample.endCrop,
             groupColor(groups.indexOf(sample.destination)));
    }
    if (m_baselines->isChecked())
        for (const auto &span : m_proposal.baselines)
            band(span.start, span.end, QColor(150, 150, 150, 60));
    auto *line = new QCPItemStraightLine(m_plot);
    line->setObjectName(QStringLiteral("signalThresholdLine"));
    line->setPen(QPen(QColor(200, 40, 40), 1.5, Qt::DashLine));
    // A straight line item runs on endlessly through its two points, so any two different x values
    // at the height of the threshold will do.
    line->point1->setCoords(0.0, m_proposal.threshold);
    line->point2->setCoords(1.0, m_proposal.threshold);
    m_plot->rescaleAxes();
    // Replaces the count range just set by rescaleAxes: data from 40 to 1000 is shown from 20 to
    // 2000, and the lower limit is never below 0.5. With no data drawn, high is still 0 and this
    // is skipped.
    if (high > 0.0)
        m_plot->yAxis->setRange(std::max(low * 0.5, 0.5), high * 2.0);
    m_plot->replot();
}

// Combines the proposal with the user's edits. Returns null when nothing is left to create;
// otherwise the caller takes ownership of the command.
SignalSelectionsCommand *SignalSelectionsDialog::makeCommand() const
{
    QHash<QString, QPair<QString, SelectionGroup::SelectionGroupType>> groups;
    for (int row = 0; row < m_groups->rowCount(); ++row) {
        const QString proposed = m_groups->item(row, NameColumn)->data(Qt::UserRole).toString();
        const QString name = m_groups->item(row, NameColumn)->text().trimmed();
        const auto *type = qobject_cast<QComboBox *>(m_groups->cellWidget(row, TypeColumn));
        // Keyed by the proposed name, which the samples carry as destination. An emptied name
        // falls back to the proposed one, and rows given the same name lead to the same group.
        groups.insert(proposed, qMakePair(name.isEmpty() ? proposed : name,
                                          SelectionGroup::SelectionGroupType(type->currentData().toInt())));
    }
    QList<SignalSelectionsCommand::Planned> planned;
    for (const LogSample &sample : m_proposal.log.samples) {
        const auto group = groups.value(sample.destination);
        const double start = sample.start + sample.startCrop, end = sample.end - sample.endCrop;
        // Crops can use up a whole sample: 10 to 14 with crops of 3 and 2 would run from 13 to 12,
        // so it is left out.
        if (end > start)
            planned << SignalSelectionsCommand::Planned{group.first, group.second, sample.name, start, end};
    }
    if (m_baselines->isChecked()) {
        // Baselines join the session's first baseline group if there is one; otherwise the command
        // gets a name for a new group.
        const auto existing = Session().data()->firstBaselineGroup();
        const QString name = existing ? existing->name() : QStringLiteral("Baselines");
        for (const auto &span : m_proposal.baselines)
            planned << SignalSelectionsCommand::Planned{name, SelectionGroup::sgBaseline, QString(), span.start,
                                                        span.end};
    }
    return planned.isEmpty() ? nullptr : new SignalSelectionsCommand(planned);
}

void SignalSelectionsDialog::accept()
{
    // Pushing runs the first redo, so the selections exist before the dialog closes. With a null
    // command no empty entry reaches the undo stack.
    if (SignalSelectionsCommand *command = makeCommand())
        undoStack()->push(command);
    QDialog::accept();
}
