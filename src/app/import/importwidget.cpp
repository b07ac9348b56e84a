/*
 * Drives a four-page import window: choose a folder, align laser-log samples with the data files,
 * assign destinations, set the baselines and import. scanFolder() starts both models loading;
 * their signals then select rows, shift samples, propose selections from the signal when there is
 * no laser log, and refresh the notes. The tables edit these models through sorting proxies, and
 * the plots are redrawn from them while their page is showing. Synchronisation and the baseline
 * preview compute in the background on copies, and their continuations write offsets or draw.
 */
#include "import/importwidget.h"

#include "async/guardedrun.h"
#include "base/iconfont.h"
#include "base/listhelpers.h"
#include "base/mpapplication.h"
#include "base/splitterstate.h"
#include "import/baselinepreview.h"
#include "import/colordelegate.h"
#include "import/datafilesmodel.h"
#include "import/dateformatdetection.h"
#include "import/dateformatoffer.h"
#include "import/destinationmatcher.h"
#include "import/folderscanner.h"
#include "import/groupsmodel.h"
#include "import/groupssortproxymodel.h"
#include "import/grouptypedelegate.h"
#include "import/importcolorsettings.h"
#include "import/importcustomplot.h"
#include "import/importsettings.h"
#include "import/laserlogmatch.h"
#include "import/logsamplesmodel.h"
#include "import/offsetsynchroniser.h"
#include "import/selecteddataimport.h"
#include "import/signalselections.h"
#include "import/signalselectionspanel.h"
#include "import/unrecognisedfiles.h"
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "refmat/referencematerialmanager.h"
#include "session/sessionmanager.h"
#include "ui_importwidget.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QCompleter>
#include <QDebug>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMetaEnum>
#include <QMimeData>
#include <QProgressDialog>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QSlider>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>

// One synchronisation run, held by shared_ptr in the widget, the worker, its continuation and the
// Cancel handler, so that it outlives the window if it must. The worker writes result, and the
// continuation reads it afterwards.
struct ImportWidget::SyncRun
{
    // Atomic, because the GUI thread sets it while the worker holds a pointer to it.
    std::atomic<bool> cancel{false};
    // Model rows of the samples, kept valid while the model changes.
    QHash<int, QPersistentModelIndex> rows;
    OffsetSynchroniser::Result result;
};

namespace {

// Start value for running bounds: a low begins at plus infinity and a high at minus infinity, so
// the first real time replaces both.
const double kInf = std::numeric_limits<double>::infinity();

// Spline colours of the all-channels preview.
const QColor &baselinePalette(int k)
{
    static const int rgb[100][3] = {
        {54, 19, 56},    {219, 211, 255}, {109, 112, 45},  {112, 45, 6},    {105, 163, 165}, {82, 27, 32},
        {160, 187, 211}, {116, 81, 1},    {99, 138, 106},  {132, 176, 190}, {104, 125, 76},  {69, 23, 44},
        {97, 32, 19},    {114, 98, 16},   {187, 198, 231}, {117, 64, 1},    {96, 150, 137},  {112, 105, 30},
        {101, 132, 91},  {202, 204, 243}, {115, 89, 5},    {106, 37, 12},   {173, 193, 221}, {146, 182, 201},
        {118, 170, 178}, {106, 119, 60},  {116, 55, 2},    {116, 73, 0},    {75, 25, 38},    {62, 21, 50},
        {96, 144, 121},  {89, 29, 26},    {98, 156, 150},  {93, 30, 23},    {108, 116, 52},  {72, 24, 41},
        {58, 20, 53},    {86, 28, 29},    {97, 141, 114},  {79, 26, 35},    {101, 159, 157}, {100, 135, 99},
        {102, 34, 16},   {116, 77, 0},    {113, 102, 23},  {114, 50, 3},    {153, 185, 206}, {105, 122, 68},
        {65, 22, 47},    {139, 179, 195}, {194, 201, 237}, {116, 59, 1},    {166, 190, 216}, {116, 85, 3},
        {109, 41, 9},    {96, 147, 129},  {210, 208, 249}, {125, 173, 184}, {110, 109, 37},  {111, 166, 171},
        {114, 94, 10},   {180, 195, 226}, {102, 129, 83},  {117, 68, 0},    {96, 153, 142},  {116, 83, 2},
        {80, 26, 33},    {97, 142, 118},  {110, 111, 41},  {67, 22, 45},    {106, 121, 64},  {116, 62, 1},
        {156, 186, 209}, {56, 19, 55},    {104, 36, 14},   {170, 191, 219}, {111, 43, 7},    {116, 75, 0},
        {115, 87, 4},    {135, 177, 193}, {101, 133, 95},  {142, 180, 198}, {74, 24, 39},    {99, 33, 18},
        {96, 146, 125},  {70, 23, 42},    {114, 168, 175}, {99, 136, 102},  {128, 174, 187}, {95, 31, 21},
        {108, 165, 168}, {121, 171, 181}, {183, 197, 229}, {113, 100, 19},  {108, 39, 11},   {116, 70, 0},
        {116, 79, 1},    {111, 107, 33},  {115, 91, 7},    {95, 149, 133}};
    // Built on the first call and kept, so the references handed out stay valid.
    static const QList<QColor> colors = [] {
        QList<QColor> list;
        for (const auto &c : rgb)
            list << QColor(c[0], c[1], c[2], 255);
        return list;
    }();
    // Folds any int into 0 to 99, since a C++ remainder keeps its sign: 103 gives 3, and -1 gives
    // -1 + 100 = 99.
    return colors.at(((k % 100) + 100) % 100);
}

// A graph's points in one pass: keys t + shift, values v (as many as the shorter column holds).
QVector<QCPGraphData> graphData(const arma::vec &t, const arma::vec &v, double shift = 0.0)
{
    // Keeps both reads below within bounds: 5 times with 3 values give 3 points.
    const arma::uword n = std::min(t.n_elem, v.n_elem);
    QVector<QCPGraphData> out(static_cast<int>(n));
    // One pointer for the whole loop avoids the detach check of QVector's non-const element
    // access.
    QCPGraphData *points = out.data();
    for (arma::uword i = 0; i < n; ++i) {
        points[i].key = t[i] + shift;
        points[i].value = v[i];
    }
    return out;
}

QString swatchStyle(const QColor &color)
{
    // name() gives #rrggbb, so a colour's alpha does not show on the button.
    return QStringLiteral("QToolButton {background-color: %1}").arg(color.name());
}

// Must be given a caught exception; it turns it into a critical entry in the application log,
// under the name of the place that caught it.
void logUncaught(const QString &origin, std::exception_ptr error)
{
    MiLog().newEntryWithOrigin(QStringLiteral("Uncaught exception: %1").arg(async::describe(error)), origin,
                               LogEntry::leCriticalError, QDateTime::currentDateTime());
}

// Whether the label's text fits between a and b on the x axis and the span is in view.
void applyLabelRule(QCPItemText *label, QCPAxis *axis, double a, double b, const QFont &font)
{
    // The span is measured in pixels, so the answer changes with the zoom: an 80-pixel text is
    // hidden over a span 50 pixels wide and shown once zooming stretches the span beyond 80.
    const int width = QFontMetrics(font).horizontalAdvance(label->text());
    label->setVisible(axis->coordToPixel(b) - axis->coordToPixel(a) > width);
    // A span wholly left or right of the view hides its label even when the text would fit; one
    // that reaches partly into view keeps the result above.
    if (a > axis->range().upper || b < axis->range().lower)
        label->setVisible(false);
}

// The entry of the spline-type box that carries type; -1 when none does.
int indexOfSplineType(const QComboBox *box, int type)
{
    for (int i = 0; i < box->count(); ++i)
        if (box->itemData(i).toInt() == type)
            return i;
    // Passed on to setCurrentIndex(), -1 leaves the box with no current entry.
    return -1;
}

// An entry's data as a spline type; 0 when it is none.
Interpolator::InterpolatorType splineTypeOf(const QVariant &data)
{
    // The conversion fails for an invalid QVariant, which is what currentData() gives when the box
    // has no current entry.
    bool ok = false;
    const int value = data.toInt(&ok);
    return ok ? Interpolator::InterpolatorType(value) : Interpolator::InterpolatorType(0);
}

} // namespace

ImportWidget::ImportWidget(QWidget *parent) : QWidget(parent), ui(new Ui::ImportWidget)
{
    qRegisterMetaType<Settings::DataSyncMode>("Settings::DataSyncMode");
    // The order of these steps matters. setupUi() makes the form that initWidgets() fills, and
    // initWidgets() makes the models, proxies and selection models that setupConnections() needs.
    // As stored values are put into the controls before the handlers are connected, restoring them
    // neither writes settings nor redraws.
    ui->setupUi(this);
    Plugins().findPlugins();
    initWidgets();
    setupConnections();
    setupShortcuts();
}

ImportWidget::~ImportWidget()
{
    // Asks a worker still synchronising to stop. The flag lives in the shared run, not in the
    // widget, so the worker can go on reading it after the window is gone.
    if (m_syncRun)
        m_syncRun->cancel = true;
    delete ui;
}

// Runs a handler's body and logs whatever it throws, because an exception must not travel through
// Qt's event loop. What the body did before throwing stays done, and the caller is not told.
void ImportWidget::guarded(const QString &origin, const std::function<void()> &body)
{
    try {
        body();
    } catch (...) {
        logUncaught(origin, std::current_exception());
    }
}

// True from just before the worker starts until its continuation begins, for cancelled runs too.
bool ImportWidget::synchronising() const
{
    return bool(m_syncRun);
}

// Counts outdated previews as well, since several can be under way after quick changes.
bool ImportWidget::previewing() const
{
    return m_previewsRunning > 0;
}

// Translates the selection into model rows. View rows follow the proxy's sorting and filter, so
// view row 0 may be model row 7; proxy must therefore be the model the table shows.
QList<int> ImportWidget::selectedSourceRows(QTableView *table, QSortFilterProxyModel *proxy) const
{
    QList<int> rows;
    for (const QModelIndex &index : table->selectionModel()->selectedRows(0))
        rows << proxy->mapToSource(index).row();
    return rows;
}

// Completes the form: icons, models, menus, notes, and the state stored by closeEvent(). A table
// gets its model before sorting or a header state is applied, because both refer to the model's
// columns.
void ImportWidget::initWidgets()
{
    QSettings *settings = Settings::instance();
    QFont instructionFont = ui->instructionLabel->font();
    instructionFont.setPointSizeF(instructionFont.pointSizeF() + 2);
    ui->instructionLabel->setFont(instructionFont);

    restoreGeometry(Settings::ImportWidgetGeometry(settings));
    // Unless stored otherwise, the destinations page gives its plot two fifths of the height.
    ui->splitter->setSizes({3000, 2000});
    mapFromByteArray(this, Settings::ImportWidgetSplitterState(settings));
    ui->stackedWidget->setCurrentIndex(0);

    ui->backButton->setIcon(Awesome()->icon(QStringLiteral("arrow-left")));
    ui->continueButton->setIcon(Awesome()->icon(QStringLiteral("arrow-right")));
    ui->resetButton->setIcon(Awesome()->icon(QStringLiteral("undo")));
    ui->iconLabel->setPixmap(Awesome()->icon(QStringLiteral("folder")).pixmap(64, 64));
    ui->bottomFrame->hide();

    // Finds the column by its header text instead of a fixed number and stops at the first match;
    // if no header matches, the order is left alone.
    const auto sortByStart = [](QTableView *table, QSortFilterProxyModel *proxy) {
        for (int c = 0; c < proxy->columnCount(); ++c) {
            if (proxy->headerData(c, Qt::Horizontal).toString() == QLatin1String("Start")) {
                table->sortByColumn(c, Qt::AscendingOrder);
                break;
            }
        }
    };
    // A stored header state carries visibility, widths and order together, so it replaces the
    // defaults entirely. The hidden list and the widths below count only while nothing has been
    // stored yet.
    const auto restoreColumns = [](QTableView *table, const QByteArray &state, std::initializer_list<int> hidden) {
        if (!state.isEmpty()) {
            table->horizontalHeader()->restoreState(state);
            return;
        }
        for (int section : hidden)
            table->setColumnHidden(section, true);
        // Time columns wide enough for a whole date and time.
        const int timeWidth = table->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00.000")) + 16;
        // Widens without narrowing: if the sample text measures 170 pixels, a time column becomes
        // 186 wide unless it was wider already.
        for (int c = 0; c < table->model()->columnCount(); ++c) {
            const QString header = table->model()->headerData(c, Qt::Horizontal).toString();
            if (header == QLatin1String("Start") || header == QLatin1String("End"))
                table->setColumnWidth(c, std::max(table->columnWidth(c), timeWidth));
        }
    };

    m_dataFilesModel = new DataFilesModel(this);
    m_dataFilesProxy = new QSortFilterProxyModel(this);
    m_dataFilesProxy->setSourceModel(m_dataFilesModel);
    ui->dataFilesTable->setModel(m_dataFilesProxy);
    ui->dataFilesTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->dataFilesTable->setSortingEnabled(true);
    ui->dataFilesTable->setContextMenuPolicy(Qt::CustomContextMenu);
    sortByStart(ui->dataFilesTable, m_dataFilesProxy);
    ui->dataFilesTable->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    restoreColumns(ui->dataFilesTable, Settings::ImportDataColumns(settings), {1, 4, 6});
    ui->allDataButton->setToolTip(tr("Select all data files"));
    ui->noDataButton->setToolTip(tr("Deselect all data files"));

    m_logSamplesModel = new LogSamplesModel(this);
    m_logSamplesProxy = new QSortFilterProxyModel(this);
    m_logSamplesProxy->setSourceModel(m_logSamplesModel);
    ui->logSamplesTable->setModel(m_logSamplesProxy);
    ui->logSamplesTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->logSamplesTable->setSortingEnabled(true);
    ui->logSamplesTable->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter text is compared with column 1 here, whereas the data files' proxy keeps Qt's
    // default, column 0.
    m_logSamplesProxy->setFilterKeyColumn(1);
    sortByStart(ui->logSamplesTable, m_logSamplesProxy);
    ui->logSamplesTable->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    restoreColumns(ui->logSamplesTable, Settings::ImportLogColumns(settings), {2, 4, 6, 7, 8, 10, 11});

    ui->offsetButton->setIcon(Awesome()->icon(QStringLiteral("clock")));
    ui->offsetButton->setToolTip(tr("Set offset for selected samples"));
    ui->allLogsButton->setToolTip(tr("Select all samples"));
    ui->noLogsButton->setToolTip(tr("Deselect all samples"));
    ui->adjustRightButton->setIcon(Awesome()->icon(QStringLiteral("angle-double-right")));
    ui->adjustLeftButton->setIcon(Awesome()->icon(QStringLiteral("angle-double-left")));
    ui->syncPlot->setContextMenuPolicy(Qt::CustomContextMenu);

    // The synchronisation options in the menu of the synchronise button.
    m_syncMenu = new QMenu(this);
    // The options form one ordinary widget that a QWidgetAction shows inside the menu. It belongs
    // to the menu, so its controls keep their state between openings and can be read while the
    // menu is closed.
    auto *menuPage = new QWidget(m_syncMenu);
    auto *form = new QFormLayout(menuPage);
    m_syncChannelComboBox = new QComboBox(menuPage);
    m_syncChannelComboBox->addItem(QStringLiteral("TotalBeam"));
    m_syncMethodComboBox = new QComboBox(menuPage);
    m_syncMethodComboBox->addItems({tr("Correlation"), tr("Rising edge")});
    m_syncMethodComboBox->setCurrentIndex(Settings::ImportSyncMethod(settings));
    m_syncDataModeComboBox = new QComboBox(menuPage);
    const QStringList modes = {tr("Auto"), tr("Selection"), tr("Pairwise"), tr("Local")};
    // An entry's position equals its mode, 0 to 3. That lets the same stored number serve as index
    // here and as mode in synchronise(); a new mode must keep the two in step.
    for (int i = 0; i < modes.size(); ++i)
        m_syncDataModeComboBox->addItem(modes.at(i), QVariant::fromValue(Settings::DataSyncMode(i)));
    m_syncDataModeComboBox->setCurrentIndex(Settings::ImportSyncDataMode(settings));
    m_showAllSamplesCheckBox = new QCheckBox(tr("Show all samples in file"), menuPage);
    m_showAllSamplesCheckBox->setChecked(Settings::ImportShowAllSamplesInFile(settings));
    m_showLabelsCheckBox = new QCheckBox(tr("Show labels"), menuPage);
    m_showLabelsCheckBox->setChecked(Settings::ImportShowLabels(settings));
    const auto swatch = [menuPage](const QColor &color, const QString &tip) {
        auto *button = new QToolButton(menuPage);
        button->setFixedSize(25, 25);
        button->setStyleSheet(swatchStyle(color));
        button->setToolTip(tip);
        return button;
    };
    m_sampleColorButton = swatch(Settings::ImportSampleColor(settings), tr("Set the color for selected samples"));
    m_logColorButton = swatch(Settings::ImportLogColor(settings), tr("Set the color for selected log files"));
    m_dataColorButton = swatch(Settings::ImportDataColor(settings), tr("Set the color for selected data files"));
    auto *colorRow = new QWidget(menuPage);
    auto *colorLayout = new QHBoxLayout(colorRow);
    colorLayout->setContentsMargins(0, 0, 0, 0);
    colorLayout->addWidget(m_dataColorButton);
    colorLayout->addWidget(m_sampleColorButton);
    colorLayout->addWidget(m_logColorButton);
    colorLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    form->addRow(tr("Channel"), m_syncChannelComboBox);
    form->addRow(tr("Method"), m_syncMethodComboBox);
    form->addRow(tr("Data mode"), m_syncDataModeComboBox);
    form->addRow(tr("Colors"), colorRow);
    form->addRow(m_showAllSamplesCheckBox);
    form->addRow(m_showLabelsCheckBox);
    auto *syncAction = new QWidgetAction(m_syncMenu);
    syncAction->setDefaultWidget(menuPage);
    m_syncMenu->addAction(syncAction);
    ui->syncButton->setMenu(m_syncMenu);
    ui->syncButton->setIcon(Awesome()->icon(QStringLiteral("magic")));
    // The filter watches the plot for resizing and showing, after which placeChannelBoxes() has to
    // realign the controls.
    ui->syncPlot->installEventFilter(this);

    // A second proxy on the same sample model gives the destinations page its own filter, sorting
    // and selection, while edits on either page reach the same samples.
    m_selectionsProxy = new QSortFilterProxyModel(this);
    m_selectionsProxy->setSourceModel(m_logSamplesModel);
    m_selectionsProxy->setFilterKeyColumn(1);
    ui->selectionsTable->setModel(m_selectionsProxy);
    ui->selectionsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->selectionsTable->setSortingEnabled(true);
    ui->destSetButton->setIcon(Awesome()->icon(QStringLiteral("bullseye")));
    ui->destSetButton->setToolTip(tr("Set destination group name for selected samples"));
    ui->destClearButton->setIcon(Awesome()->icon(QStringLiteral("times")));
    ui->destClearButton->setToolTip(tr("Clear destination group name for selected samples"));

    // Works from the sample model, so code here that changes destinations calls updateGroups()
    // before it redraws them.
    m_groupsModel = new GroupsModel(m_logSamplesModel, ui->groupsTable);
    ui->groupsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->groupsTable->setItemDelegateForColumn(3, new ColorDelegate(ui->groupsTable));
    ui->groupsTable->setItemDelegateForColumn(2, new GroupTypeDelegate(ui->groupsTable));
    auto *groupsProxy = new GroupsSortProxyModel(this);
    groupsProxy->setSourceModel(m_groupsModel);
    groupsProxy->setSortRole(GroupsModel::TypeRole);
    ui->groupsTable->setModel(groupsProxy);
    ui->groupsTable->setSortingEnabled(true);
    ui->groupsTable->sortByColumn(0, Qt::AscendingOrder);
    ui->groupsTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    ui->groupsTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    ui->destinationsPlot->installEventFilter(this);
    ui->baselinesPlot->installEventFilter(this);

    // The name-matching options in the menu of the automatic destinations button.
    auto *autoMenu = new QMenu(this);
    auto *autoAction = new QWidgetAction(autoMenu);
    auto *autoPage = new QWidget(autoMenu);
    auto *autoForm = new QFormLayout(autoPage);
    m_matchRatioSlider = new QSlider(Qt::Horizontal, autoPage);
    m_matchRatioSlider->setRange(0, 100);
    m_matchRatioSlider->setSingleStep(5);
    m_matchRatioSlider->setPageStep(10);
    // The setting is a fraction and the slider a whole percentage: 0.6 becomes 60. Rounding
    // matters, since 0.29 * 100 comes out just under 29 and would be cut to 28.
    m_matchRatioSlider->setValue(int(std::lround(Settings::NameMatchingCutoff(settings) * 100.0)));
    m_removeSuffixesCheckBox = new QCheckBox(tr("Remove suffixes"), autoPage);
    m_removeSuffixesCheckBox->setChecked(Settings::NameMatchingRemoveSuffixes(settings));
    autoForm->addRow(tr("Match ratio"), m_matchRatioSlider);
    autoForm->addRow(m_removeSuffixesCheckBox);
    autoAction->setDefaultWidget(autoPage);
    autoMenu->addAction(autoAction);
    ui->autoButton->setMenu(autoMenu);
    ui->autoButton->setIcon(Awesome()->icon(QStringLiteral("magic")));

    restoreColumns(ui->selectionsTable, Settings::ImportSelectionColumns(settings), {0, 5, 7, 8, 9});
    ui->cropsButton->setIcon(Awesome()->icon(QStringLiteral("crop")));
    ui->cropsButton->setToolTip(tr("Crop selected samples"));

    m_logNote = new QLabel(ui->syncPage);
    m_logNote->setObjectName(QStringLiteral("laserLogNote"));
    m_logNote->setWordWrap(true);
    m_logNote->setStyleSheet(QStringLiteral("QLabel { color: #b35c00; font-weight: bold; padding: 4px; }"));
    // Positions are looked up from neighbouring widgets, so the order of insertion decides the
    // layout. The page ends up with the label, the no-data note, the laser-log note and the
    // date-format offer, from top to bottom.
    ui->verticalLayout_5->insertWidget(ui->verticalLayout_5->indexOf(ui->label) + 1, m_logNote);
    m_logNote->hide();
    m_noDataNote = new QLabel(ui->syncPage);
    m_noDataNote->setObjectName(QStringLiteral("noDataNote"));
    m_noDataNote->setWordWrap(true);
    m_noDataNote->setStyleSheet(QStringLiteral("QLabel { color: #b00020; font-weight: bold; padding: 4px; }"));
    ui->verticalLayout_5->insertWidget(ui->verticalLayout_5->indexOf(m_logNote), m_noDataNote);
    m_noDataNote->hide();
    ui->verticalLayout_5->insertWidget(ui->verticalLayout_5->indexOf(m_logNote) + 1,
                                       new DateFormatOffer(m_dataFilesModel, ui->syncPage));
    // A single-shot timer of zero length puts the notes off until control returns to the event
    // loop, so that a burst of model signals costs one update.
    m_noteTimer = new QTimer(this);
    m_noteTimer->setSingleShot(true);
    m_noteTimer->setInterval(0);

    m_signalPanel = new SignalSelectionsPanel(ui->destPage);
    ui->verticalLayout_7->insertWidget(ui->verticalLayout_7->indexOf(ui->destLabel) + 1, m_signalPanel);
    m_signalPanel->hide();

    // These boxes are children of the plots and float over them outside any layout;
    // placeChannelBoxes() has to position them.
    m_destinationsChannelComboBox = new QComboBox(ui->destinationsPlot);
    m_baselinesChannelComboBox = new QComboBox(ui->baselinesPlot);
    m_destinationsChannelComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_baselinesChannelComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    ui->washinSpinBox->setValue(Settings::WashinTime(settings));
    ui->washoutSpinBox->setValue(Settings::WashoutTime(settings));
    ui->washinSpinBox->setToolTip(tr("Set wash in time (s)"));
    ui->washoutSpinBox->setToolTip(tr("Set wash out time (s)"));
    ui->blMinSpinBox->setValue(Settings::MinTime(settings));
    ui->blMaxSpinBox->setValue(Settings::MaxTime(settings));
    ui->blMinSpinBox->setToolTip(tr("Set minimum time (s)"));
    ui->blMaxSpinBox->setToolTip(tr("Set maximum time (s)"));

    QCPAxisRect *baselinesRect = ui->baselinesPlot->axisRect();
    baselinesRect->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    baselinesRect->setRangeZoom(Qt::Horizontal | Qt::Vertical);
    baselinesRect->setRangeDragAxes(ui->baselinesPlot->xAxis, ui->baselinesPlot->yAxis);
    baselinesRect->setRangeZoomAxes(ui->baselinesPlot->xAxis, ui->baselinesPlot->yAxis);

    const QMetaEnum types = QMetaEnum::fromType<Interpolator::InterpolatorType>();
    // Starting at 1 leaves out the first enumerator declared. The value is stored with the entry,
    // so lookups go by type and do not depend on the position in the box.
    for (int i = 1; i < types.keyCount(); ++i)
        ui->splineTypeComboBox->addItem(QString::fromLatin1(types.key(i)),
                                        QVariant::fromValue(Interpolator::InterpolatorType(types.value(i))));
    ui->splineTypeComboBox->setCurrentIndex(
        indexOfSplineType(ui->splineTypeComboBox, Settings::BaselineInterpolationType(settings)));

    // Names for the objects made here, so that they can be found like the form's.
    const QList<QPair<QObject *, const char *>> names = {{m_dataFilesModel, "dataFilesModel"},
                                                         {m_logSamplesModel, "logSamplesModel"},
                                                         {m_groupsModel, "groupsModel"},
                                                         {m_syncMenu, "syncMenu"},
                                                         {autoMenu, "autoMenu"},
                                                         {m_syncChannelComboBox, "syncChannelComboBox"},
                                                         {m_syncMethodComboBox, "syncMethodComboBox"},
                                                         {m_syncDataModeComboBox, "syncDataModeComboBox"},
                                                         {m_showAllSamplesCheckBox, "showAllSamplesCheckBox"},
                                                         {m_showLabelsCheckBox, "showLabelsCheckBox"},
                                                         {m_sampleColorButton, "sampleColorButton"},
                                                         {m_dataColorButton, "dataColorButton"},
                                                         {m_logColorButton, "logColorButton"},
                                                         {m_matchRatioSlider, "matchRatioSlider"},
                                                         {m_removeSuffixesCheckBox, "removeSuffixesCheckBox"},
                                                         {m_destinationsChannelComboBox, "destinationsChannelComboBox"},
                                                         {m_baselinesChannelComboBox, "baselinesChannelComboBox"}};
    for (const auto &entry : names)
        entry.first->setObjectName(QString::fromLatin1(entry.second));
}

// Connects controls and models to the methods below. The tables' selection models are taken here,
// and they exist only once setModel() has been called, so this has to follow initWidgets(); giving
// a table another model later would cut its selection handler off.
void ImportWidget::setupConnections()
{
    QSettings *settings = Settings::instance();
    // 1: the folder chooser.
    connect(ui->selectFolderButton, &QPushButton::clicked, this, [this]() {
        guarded(MI_ORIGIN, [this]() {
            const QString folder = QFileDialog::getExistingDirectory(this, tr("Select a folder"),
                                                                     Settings::LastNewSessionPath(Settings::instance()),
                                                                     QFileDialog::ShowDirsOnly);
            if (folder.isEmpty())
                return;
            scanFolder(folder);
            // Stored once more after the scan: if an archive was unpacked, the nested scanFolder()
            // stored the extraction folder, and this puts the chosen folder back.
            Settings::setLastNewSessionPath(Settings::instance(), folder);
        });
    });
    // The first page and its direct children take drops.
    ui->firstPage->installEventFilter(this);
    ui->firstPage->setAcceptDrops(true);
    // A drag is delivered to the widget under the cursor, which is often a label or button and not
    // the page itself.
    for (QObject *child : ui->firstPage->children()) {
        // children() also returns layouts and other plain objects, which the cast leaves out.
        if (auto *widget = qobject_cast<QWidget *>(child)) {
            widget->installEventFilter(this);
            widget->setAcceptDrops(true);
        }
    }
    // 2-7: data files.
    connect(ui->dataFilterLineEdit, &QLineEdit::textChanged, m_dataFilesProxy,
            &QSortFilterProxyModel::setFilterFixedString);
    connect(ui->dataFilesTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this]() { guarded(MI_ORIGIN, [this]() { updateSyncChannels(); }); });
    // Ends the waiting state that scanFolder() set up, including the controls it disabled. The
    // alignment does nothing while laser logs are still loading, and the logsProcessed handler
    // calls it again, so either model may finish first.
    connect(m_dataFilesModel, &DataFilesModel::dataProcessed, this, [this]() {
        guarded(MI_ORIGIN, [this]() {
            ui->dataSpinner->setVisible(false);
            ui->samplesPageSpinner->setVisible(false);
            for (QWidget *w :
                 {static_cast<QWidget *>(ui->autoButton), static_cast<QWidget *>(ui->destSetButton),
                  static_cast<QWidget *>(ui->destClearButton), static_cast<QWidget *>(ui->destFilterLineEdit)})
                w->setEnabled(true);
            // The selection change this causes also refills the channel list and redraws the
            // synchronisation plot.
            ui->dataFilesTable->selectAll();
            alignToFirstDataFile();
            if (!m_dataFilesModel->busy())
                proposeSignalSelections();
        });
    });
    connect(m_signalPanel, &SignalSelectionsPanel::parametersChanged, this,
            [this]() { guarded(MI_ORIGIN, [this]() { proposeSignalSelections(); }); });
    connect(ui->dataFilesTable->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { guarded(MI_ORIGIN, [&]() { showColumnMenu(ui->dataFilesTable, at); }); });
    connect(ui->dataFilesTable, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { guarded(MI_ORIGIN, [&]() { showDataFileMenu(at); }); });
    // Samples that came with a data file are wrapped as a laser log of the same path and times, so
    // that the later pages can treat them like samples from a log file.
    connect(m_dataFilesModel, &DataFilesModel::logSamplesProcessed, this,
            [this](const DataFilesModel::DataFile &file, const QList<LogSample> &samples) {
                guarded(MI_ORIGIN, [&]() {
                    LogSamplesModel::LogFile log;
                    log.path = file.path;
                    log.name = file.fileName;
                    log.start = file.startTime;
                    log.end = file.endTime;
                    log.duration = file.duration;
                    // Keeps texts parallel to samples, one name for each.
                    for (const LogSample &sample : samples)
                        log.texts << sample.name;
                    log.samples = samples;
                    m_logSamplesModel->appendLogFile(log);
                });
            });
    // 8-13: laser-log samples.
    connect(ui->logFilterLineEdit, &QLineEdit::textChanged, m_logSamplesProxy,
            &QSortFilterProxyModel::setFilterFixedString);
    connect(ui->logSamplesTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this]() { guarded(MI_ORIGIN, [this]() { updateSyncPlot(); }); });
    connect(ui->logSamplesTable->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { guarded(MI_ORIGIN, [&]() { showColumnMenu(ui->logSamplesTable, at); }); });
    connect(ui->logSamplesTable, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { guarded(MI_ORIGIN, [&]() { showLogSampleMenu(at); }); });
    // The laser logs' counterpart of the dataProcessed handler. Rows are selected first because
    // the alignment writes its offset to the selected samples.
    connect(m_logSamplesModel, &LogSamplesModel::logsProcessed, this, [this]() {
        guarded(MI_ORIGIN, [this]() {
            ui->logSamplesTable->selectAll();
            alignToFirstDataFile();
            proposeSignalSelections();
        });
    });
    connect(m_noteTimer, &QTimer::timeout, this, [this]() {
        guarded(MI_ORIGIN, [this]() {
            updateNoDataNote();
            updateLaserLogNote();
        });
    });
    // Starting a timer that is already waiting merely restarts it: 50 offset edits in one go still
    // end in one update of the notes.
    for (QAbstractItemModel *model :
         {static_cast<QAbstractItemModel *>(m_logSamplesModel), static_cast<QAbstractItemModel *>(m_dataFilesModel)}) {
        connect(model, &QAbstractItemModel::modelReset, m_noteTimer, qOverload<>(&QTimer::start));
        connect(model, &QAbstractItemModel::dataChanged, m_noteTimer, qOverload<>(&QTimer::start));
    }
    connect(m_logSamplesModel, &LogSamplesModel::logsProcessed, m_noteTimer, qOverload<>(&QTimer::start));
    connect(m_dataFilesModel, &DataFilesModel::dataProcessed, m_noteTimer, qOverload<>(&QTimer::start));
    connect(ui->offsetButton, &QToolButton::clicked, this, [this]() {
        guarded(MI_ORIGIN, [this]() {
            bool ok = false;
            const double value =
                QInputDialog::getDouble(this, tr("Offset"), tr("Offset (s)"), 0.0, -1000000.0, 1000000.0, 3, &ok);
            if (!ok)
                return;
            // The value replaces the samples' present offsets, unlike the nudge buttons and
            // dragging, which add to them.
            for (const QModelIndex &index : ui->logSamplesTable->selectionModel()->selectedRows(0))
                m_logSamplesProxy->setData(index, value, LogSamplesModel::SampleOffsetRole);
        });
    });
    // 14-17: select all and none.
    connect(ui->allDataButton, &QToolButton::clicked, this, [this]() { ui->dataFilesTable->selectAll(); });
    connect(ui->allLogsButton, &QToolButton::clicked, this, [this]() { ui->logSamplesTable->selectAll(); });
    connect(ui->noDataButton, &QToolButton::clicked, this, [this]() { ui->dataFilesTable->clearSelection(); });
    connect(ui->noLogsButton, &QToolButton::clicked, this, [this]() { ui->logSamplesTable->clearSelection(); });
    // 18-24: the synchronisation plot.
    connect(m_syncChannelComboBox, &QComboBox::textActivated, this,
            [this]() { guarded(MI_ORIGIN, [this]() { updateSyncPlot(); }); });
    connect(ui->syncPlot, &QCustomPlot::mousePress, this,
            [this](QMouseEvent *event) { guarded(MI_ORIGIN, [&]() { onSyncPlotMousePress(event); }); });
    connect(ui->syncPlot, &QCustomPlot::mouseMove, this,
            [this](QMouseEvent *event) { guarded(MI_ORIGIN, [&]() { onSyncPlotMouseMove(event); }); });
    connect(ui->syncPlot, &QCustomPlot::mouseRelease, this,
            [this](QMouseEvent *event) { guarded(MI_ORIGIN, [&]() { onSyncPlotMouseRelease(event); }); });
    connect(ui->syncPlot->xAxis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this,
            [this](const QCPRange &range) {
                // While updateSyncPlot() sets the ranges itself, the change is just noted, and
                // that method reacts once at its end. Panning and zooming by hand take the path
                // below, with a replot for each change.
                if (m_syncPlotUpdating) {
                    m_syncRangeMoved = true;
                    return;
                }
                guarded(MI_ORIGIN, [&]() {
                    updateSyncPlotLabels();
                    setSyncTimeFormat(range);
                });
            });
    connect(ui->syncPlot, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { guarded(MI_ORIGIN, [&]() { showZoomMenu(at); }); });
    connect(ui->syncButton, &QToolButton::clicked, this, [this]() { guarded(MI_ORIGIN, [this]() { synchronise(); }); });
    // 25-32: synchronisation options and nudges.
    connect(m_dataColorButton, &QToolButton::clicked, this,
            [this]() { guarded(MI_ORIGIN, [this]() { chooseColor(0); }); });
    connect(m_sampleColorButton, &QToolButton::clicked, this,
            [this]() { guarded(MI_ORIGIN, [this]() { chooseColor(1); }); });
    connect(m_logColorButton, &QToolButton::clicked, this,
            [this]() { guarded(MI_ORIGIN, [this]() { chooseColor(2); }); });
    connect(m_syncDataModeComboBox, qOverload<int>(&QComboBox::activated), this, [this]() {
        bool ok = false;
        const int mode = m_syncDataModeComboBox->currentData().toInt(&ok);
        // Stored at once because synchronise() reads the mode from the settings, not from the box.
        Settings::setImportSyncDataMode(Settings::instance(), ok ? mode : 0);
    });
    connect(m_showAllSamplesCheckBox, &QCheckBox::toggled, this, [this](bool checked) {
        guarded(MI_ORIGIN, [&]() {
            Settings::setImportShowAllSamplesInFile(Settings::instance(), checked);
            updateSyncPlot();
        });
    });
    connect(m_showLabelsCheckBox, &QCheckBox::toggled, this, [this](bool checked) {
        guarded(MI_ORIGIN, [&]() {
            // Must come before the redraw: updateSyncPlot() takes this option from the settings.
            Settings::setImportShowLabels(Settings::instance(), checked);
            updateSyncPlot();
        });
    });
    // Adds a step in seconds to what is there: two clicks to the right take an offset of 0.5 to
    // 2.5. Samples with different offsets keep their distance from each other.
    const auto nudge = [this](double by) {
        guarded(MI_ORIGIN, [&]() {
            for (const QModelIndex &index : ui->logSamplesTable->selectionModel()->selectedRows(8)) {
                const double offset = m_logSamplesProxy->data(index, LogSamplesModel::SampleOffsetRole).toDouble();
                m_logSamplesProxy->setData(index, offset + by, LogSamplesModel::SampleOffsetRole);
            }
            updateSyncPlot();
        });
    };
    connect(ui->adjustRightButton, &QToolButton::clicked, this, [nudge]() { nudge(1.0); });
    connect(ui->adjustLeftButton, &QToolButton::clicked, this, [nudge]() { nudge(-1.0); });
    // 33-36: the bottom bar.
    connect(ui->cancelButton, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->continueButton, &QPushButton::clicked, this,
            [this]() { guarded(MI_ORIGIN, [this]() { continueClicked(); }); });
    connect(ui->backButton, &QPushButton::clicked, this, [this]() { guarded(MI_ORIGIN, [this]() { backClicked(); }); });
    connect(ui->resetButton, &QPushButton::clicked, this, [this]() { guarded(MI_ORIGIN, [this]() { reset(); }); });
    // 37-50: destinations.
    connect(m_matchRatioSlider, &QSlider::valueChanged, this,
            [](int value) { Settings::setNameMatchingCutoff(Settings::instance(), value / 100.0); });
    // Changing this or the ratio only stores it. Destinations already assigned stay until matching
    // runs again, by the automatic button or a reset.
    connect(m_removeSuffixesCheckBox, &QCheckBox::toggled, this,
            [](bool checked) { Settings::setNameMatchingRemoveSuffixes(Settings::instance(), checked); });
    // Three dependent steps: the match writes destinations into the samples, the groups are
    // rebuilt from those, and the plot draws the groups.
    connect(ui->autoButton, &QToolButton::clicked, this, [this]() {
        guarded(MI_ORIGIN, [this]() {
            matchDestinations();
            m_groupsModel->updateGroups();
            updateDestinationsPlot();
        });
    });
    connect(ui->destSetButton, &QToolButton::clicked, this,
            [this]() { guarded(MI_ORIGIN, [this]() { setDestinationDialog(); }); });
    connect(ui->destClearButton, &QToolButton::clicked, this,
            [this]() { guarded(MI_ORIGIN, [this]() { clearDestinations(); }); });
    connect(ui->cropsButton, &QToolButton::clicked, this, [this]() { guarded(MI_ORIGIN, [this]() { cropDialog(); }); });
    ui->selectionsTable->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->selectionsTable->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { guarded(MI_ORIGIN, [&]() { showColumnMenu(ui->selectionsTable, at); }); });
    connect(m_logSamplesModel, &QAbstractItemModel::modelReset, this, [this]() {
        guarded(MI_ORIGIN, [this]() {
            // A laser log that arrives replaces the selections found in the signal.
            const QList<LogSamplesModel::LogFile> logs = m_logSamplesModel->logFiles();
            // The record made from the signal sits in the same list as real laser logs, so it has
            // to be picked out by its kind.
            const auto signal = std::find_if(logs.cbegin(), logs.cend(), &SignalSelections::isSignalRecord);
            if (signal != logs.cend() && hasLaserLogs()) {
                // A record with the signal's name but without samples takes the place of the
                // proposed selections. The return then skips the refresh of groups and plot for
                // this reset.
                LogSamplesModel::LogFile none;
                none.name = signal->name;
                m_signalPanel->hide();
                m_logSamplesModel->putLogFile(none);
                return;
            }
            m_groupsModel->updateGroups();
            updateDestinationsPlot();
        });
    });
    connect(m_dataFilesModel, &QAbstractItemModel::modelReset, this,
            [this]() { guarded(MI_ORIGIN, [this]() { refillChannelSelectors(); }); });
    connect(ui->destFilterLineEdit, &QLineEdit::textChanged, m_selectionsProxy,
            &QSortFilterProxyModel::setFilterFixedString);
    connect(m_destinationsChannelComboBox, &QComboBox::textActivated, this,
            [this]() { guarded(MI_ORIGIN, [this]() { updateDestinationsPlot(); }); });
    connect(ui->groupsTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this]() { guarded(MI_ORIGIN, [this]() { updateDestinationsPlot(); }); });
    // A group's name is the destination its samples carry, so a rename in the groups table has to
    // be written back to the samples.
    connect(m_groupsModel, &GroupsModel::groupRenamed, this, [this](const QString &oldName, const QString &newName) {
        guarded(MI_ORIGIN, [&]() { m_logSamplesModel->renameDestination(oldName, newName); });
    });
    connect(m_groupsModel, &GroupsModel::groupColorsChanged, this,
            [this]() { guarded(MI_ORIGIN, [this]() { updateDestinationsPlot(); }); });
    // 51-57: baselines.
    connect(m_baselinesChannelComboBox, &QComboBox::textActivated, this,
            [this]() { guarded(MI_ORIGIN, [this]() { updateBaselinesPlot(); }); });
    // The plot methods return at once while their page is hidden, so a page entered must be drawn
    // here to catch up with changes made in the meantime.
    connect(ui->stackedWidget, &QStackedWidget::currentChanged, this, [this](int page) {
        guarded(MI_ORIGIN, [&]() {
            if (page == 1)
                updateSyncPlot();
            else if (page == 2)
                updateDestinationsPlot();
            else if (page == 3)
                updateBaselinesPlot();
        });
    });
    // Builds a handler around one settings setter, so the four time boxes share the same steps:
    // store the value, then start a new preview.
    const auto storeTime = [this](void (*store)(QSettings *, const double &)) {
        return [this, store](double value) {
            guarded(MI_ORIGIN, [&]() {
                store(Settings::instance(), value);
                updateBaselinesPlot();
            });
        };
    };
    connect(ui->washoutSpinBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            storeTime(&Settings::setWashoutTime));
    connect(ui->washinSpinBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            storeTime(&Settings::setWashinTime));
    connect(ui->blMinSpinBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this, storeTime(&Settings::setMinTime));
    connect(ui->blMaxSpinBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this, storeTime(&Settings::setMaxTime));
    connect(ui->splineTypeComboBox, &QComboBox::textActivated, this, [this]() {
        guarded(MI_ORIGIN, [this]() {
            // The preview takes the spline type from the settings, so it must be stored before the
            // preview starts.
            Settings::setBaselineInterpolationType(Settings::instance(),
                                                   splineTypeOf(ui->splineTypeComboBox->currentData()));
            updateBaselinesPlot();
        });
    });
    Q_UNUSED(settings)
}

void ImportWidget::setupShortcuts()
{
    // Picks the plot of the page in view. The first page has none, and the null result makes both
    // shortcuts do nothing there.
    const auto currentPlot = [this]() -> ImportCustomPlot * {
        switch (ui->stackedWidget->currentIndex()) {
        case 1:
            return ui->syncPlot;
        case 2:
            return ui->destinationsPlot;
        case 3:
            return ui->baselinesPlot;
        default:
            return nullptr;
        }
    };
    // The window context lets the keys work whichever control of this window has the focus. The
    // null members are there because the lambdas below are connected instead.
    auto *time = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_T), this, nullptr, nullptr, Qt::WindowShortcut);
    auto *intensity = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_I), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(time, &QShortcut::activated, this, [this, currentPlot]() {
        guarded(MI_ORIGIN, [&]() {
            if (ImportCustomPlot *plot = currentPlot())
                plot->rescaleTime();
        });
    });
    connect(intensity, &QShortcut::activated, this, [this, currentPlot]() {
        guarded(MI_ORIGIN, [&]() {
            if (ImportCustomPlot *plot = currentPlot())
                plot->rescaleIntensity();
        });
    });
}

// Lines the channel controls up with the plots' axis rectangles. Called when a watched widget is
// resized or shown, and when the boxes' contents, and with them their widths, have changed.
void ImportWidget::placeChannelBoxes()
{
    // The layout must be brought up to date first, or the margins read next would be those of the
    // previous size.
    ui->syncPlot->refreshLayout();
    ui->syncTopLayout->setContentsMargins(0, 0, ui->syncPlot->axisRect()->margins().right(), 0);
    const auto place = [](ImportCustomPlot *plot, QComboBox *box) {
        plot->refreshLayout();
        // Puts the box 5 pixels inside the top right corner: with the right edge at 600 and a box
        // 120 wide, x is 600 - 120 - 5 = 475.
        const QRect rect = plot->axisRect()->rect();
        box->move(rect.right() - box->width() - 5, rect.top() + 5);
    };
    place(ui->destinationsPlot, m_destinationsChannelComboBox);
    place(ui->baselinesPlot, m_baselinesChannelComboBox);
}

// Serves two purposes: it repositions the channel boxes on resize and show events, and it takes
// folder drops on the first page. Drag and drop events there end here, while the others go on to
// their widgets.
bool ImportWidget::eventFilter(QObject *watched, QEvent *event)
{
    try {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            placeChannelBoxes();
        // The filter is installed on the page and its direct children, so both cases are tested; a
        // drop on the plots does not start a scan.
        const bool onFirstPage = watched == ui->firstPage || watched->parent() == ui->firstPage;
        if (onFirstPage && event->type() == QEvent::DragEnter) {
            auto *enter = static_cast<QDragEnterEvent *>(event);
            // Accepted only when the drag carries URLs. The event is consumed either way, so the
            // child widget cannot take a text drag for itself.
            if (enter->mimeData() && enter->mimeData()->hasUrls()) {
                enter->setDropAction(enter->proposedAction());
                enter->accept();
            }
            return true;
        }
        if (onFirstPage && event->type() == QEvent::Drop) {
            qDebug() << "Drop";
            auto *drop = static_cast<QDropEvent *>(event);
            // Of several dropped items, the first is scanned and the others are left aside.
            if (drop->mimeData() && !drop->mimeData()->urls().isEmpty())
                scanFolder(drop->mimeData()->urls().first().toLocalFile());
            return true;
        }
    } catch (...) {
        // Logged here because eventFilter() is called by Qt itself; the event then continues to
        // the base class as if it had not been handled.
        logUncaught(MI_ORIGIN, std::current_exception());
    }
    return QWidget::eventFilter(watched, event);
}

// Notes the time under the cursor as the start of a possible Shift-drag. Without Shift the plot's
// own range dragging goes on as usual.
void ImportWidget::onSyncPlotMousePress(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragStartTime = ui->syncPlot->xAxis->pixelToCoord(event->pos().x());
}

// With Shift held, moves the selected samples along with the mouse. The noted time advances at
// every handled move, so the steps add up: pressed at 100 and moved over 103 to 104, the samples
// gain 3 and then 1 second. A noted time of 0 means that no button press is being followed.
void ImportWidget::onSyncPlotMouseMove(QMouseEvent *event)
{
    if (m_dragStartTime == 0.0 || event->modifiers() != Qt::ShiftModifier)
        return;
    // Otherwise the plot would pan along with the samples and they would seem to stand still.
    // onSyncPlotMouseRelease() turns panning back on.
    ui->syncPlot->setInteraction(QCP::iRangeDrag, false);
    const double t = ui->syncPlot->xAxis->pixelToCoord(event->pos().x());
    const double delta = t - m_dragStartTime;
    for (const QModelIndex &index : ui->logSamplesTable->selectionModel()->selectedRows(0)) {
        const double offset = m_logSamplesProxy->data(index, LogSamplesModel::SampleOffsetRole).toDouble();
        m_logSamplesProxy->setData(index, offset + delta, LogSamplesModel::SampleOffsetRole);
    }
    m_dragStartTime = t;
    // Tells updateSyncPlot() to leave the time range alone; the automatic zoom would otherwise
    // follow the samples while they are being dragged.
    ui->syncPlot->setProperty("ManualAdjustInProgress", true);
    updateSyncPlot();
    ui->syncPlot->setProperty("ManualAdjustInProgress", false);
}

// Ends a drag: clears the noted time and gives the plot its range dragging back, whether or not
// samples were moved.
void ImportWidget::onSyncPlotMouseRelease(QMouseEvent *event)
{
    Q_UNUSED(event)
    m_dragStartTime = 0.0;
    ui->syncPlot->setInteraction(QCP::iRangeDrag, true);
}

// Stores layout, column states and synchronisation options for the next window. The method is
// written here alone, whereas the data mode and both check boxes are also stored when they change.
void ImportWidget::closeEvent(QCloseEvent *event)
{
    QSettings *settings = Settings::instance();
    Settings::setImportWidgetGeometry(settings, saveGeometry());
    Settings::setImportWidgetSplitterState(settings, mapToByteArray(this));
    Settings::setImportDataColumns(settings, ui->dataFilesTable->horizontalHeader()->saveState());
    Settings::setImportLogColumns(settings, ui->logSamplesTable->horizontalHeader()->saveState());
    Settings::setImportSelectionColumns(settings, ui->selectionsTable->horizontalHeader()->saveState());
    Settings::setImportSyncMethod(settings, m_syncMethodComboBox->currentIndex());
    Settings::setImportSyncDataMode(settings, m_syncDataModeComboBox->currentIndex());
    Settings::setImportShowAllSamplesInFile(settings, m_showAllSamplesCheckBox->isChecked());
    Settings::setImportShowLabels(settings, m_showLabelsCheckBox->isChecked());
    // importSelectedData() sets the flag before it closes the window itself, so a finished import
    // is not announced as aborted.
    if (!m_importStarted)
        emit aborted();
    QWidget::closeEvent(event);
}

// Goes back to the first page but keeps the loaded files. Offsets are reset and destinations
// matched anew, so assignments made by hand are replaced; without a laser log the selections are
// proposed from the signal again.
void ImportWidget::reset()
{
    ui->dataFilesTable->clearSelection();
    ui->logSamplesTable->clearSelection();
    m_syncChannelComboBox->setCurrentIndex(0);
    m_dataFilesModel->resetOffsets();
    m_logSamplesModel->refresh(true);
    ui->bottomFrame->hide();
    ui->stackedWidget->setCurrentIndex(0);
    matchDestinations();
    proposeSignalSelections();
    updateSyncPlot();
}

// Moves one page on, or starts the import from the last page. The first page has no case, since
// scanFolder() is what leaves it.
void ImportWidget::continueClicked()
{
    switch (ui->stackedWidget->currentIndex()) {
    case 1:
        // Has to precede the page change, whose handler draws the groups at once.
        m_groupsModel->updateGroups();
        ui->stackedWidget->setCurrentIndex(2);
        break;
    case 2:
        ui->stackedWidget->setCurrentIndex(3);
        // The same button now starts the import; backClicked() restores its text, icon and tip.
        ui->continueButton->setText(tr("Import"));
        ui->continueButton->setIcon(Awesome()->icon(QStringLiteral("download")));
        ui->continueButton->setToolTip(tr("Import the selected data"));
        break;
    case 3:
        importSelectedData();
        break;
    default:
        break;
    }
}

// Mirrors continueClicked(). Models and settings are left as they are, so going back loses no
// edits.
void ImportWidget::backClicked()
{
    switch (ui->stackedWidget->currentIndex()) {
    case 1:
        ui->stackedWidget->setCurrentIndex(0);
        // The first page is left by choosing or dropping a folder, so the button bar goes away
        // with the return to it.
        ui->bottomFrame->hide();
        break;
    case 2:
        ui->stackedWidget->setCurrentIndex(1);
        ui->bottomFrame->show();
        break;
    case 3:
        ui->stackedWidget->setCurrentIndex(2);
        ui->continueButton->setText(tr("Continue"));
        ui->continueButton->setIcon(Awesome()->icon(QStringLiteral("arrow-right")));
        ui->continueButton->setToolTip(tr("Continue to selections setup"));
        break;
    default:
        break;
    }
}

// Shows the second page, sorts out what the folder holds and starts both models loading. The rest
// of the work follows from their signals. It may call itself once an archive has been unpacked,
// and it may jump ahead to the destinations page.
void ImportWidget::scanFolder(const QString &path)
{
    ui->stackedWidget->setCurrentIndex(1);
    ui->bottomFrame->show();
    ui->dataSpinner->setVisible(true);
    ui->samplesPageSpinner->setVisible(false);

    FolderScanner::Findings found = FolderScanner::scan(path);
    m_scannedFolder = path;
    // Keeps the full list for updateNoDataNote(), even if the logs are dropped below in favour of
    // a data file's own samples; they still count as recognised files.
    m_scannedLaserLogs = found.laserLogs;
    m_noDataNote->hide();
    ui->continueButton->setEnabled(true);
    // On Yes, the files are unpacked into a new folder, that folder is scanned in place of this
    // one, and the return keeps the outer call from loading as well. On No, the scan goes on with
    // what was found.
    if (found.archive &&
        QMessageBox::question(this, tr("Import"),
                              tr("An Korvan2 LAX file was detected. Would you like to import the data embedded in it?"),
                              QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
        const QString folder = FolderScanner::makeExtractionFolder();
        if (folder.isEmpty()) {
            QMessageBox::critical(this, tr("Error"),
                                  tr("Could not create temporary directory for LAX file extraction."), QMessageBox::Ok);
            // Nothing has been handed to the models at this point, so they keep what they held
            // before.
            return;
        }
        FolderScanner::extractInto(found.dataFiles, folder);
        scanFolder(folder);
        return;
    }
    // These files bring laser samples of their own. The question is asked only if a separate log
    // exists too; without one the && stops early and useLog is false.
    if (found.timeOfFlight || found.vitesse) {
        const bool useLog =
            !found.laserLogs.isEmpty() &&
            QMessageBox::question(this, tr("Import"),
                                  tr("We have detected a laser log file and a TOF file. Would you like to use the "
                                     "laser log instead of the laser metadata built-in to the TOF file?"),
                                  QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
        if (useLog) {
            m_dataFilesModel->m_ignoreLogSamples = true;
        } else {
            // With the built-in samples there is nothing to synchronise, so the logs are dropped
            // and the second page is skipped. The destination controls stay disabled until the
            // dataProcessed handler enables them again.
            found.laserLogs.clear();
            ui->stackedWidget->setCurrentIndex(2);
            ui->samplesPageSpinner->setVisible(true);
            for (QWidget *w :
                 {static_cast<QWidget *>(ui->autoButton), static_cast<QWidget *>(ui->destSetButton),
                  static_cast<QWidget *>(ui->destClearButton), static_cast<QWidget *>(ui->destFilterLineEdit)})
                w->setEnabled(false);
        }
    }
    Settings::setLastNewSessionPath(Settings::instance(), path);
    // Set before the files are loaded, so that it is there when their dates are read. An invalid
    // QDateTime stands for having no laser log to take a time from.
    m_dataFilesModel->setReferenceTime(found.laserLogs.isEmpty() ? QDateTime()
                                                                 : referenceTimeFromLaserLogs(found.laserLogs));
    m_dataFilesModel->loadFiles(found.dataFiles);
    m_logSamplesModel->loadFiles(found.laserLogs);
}

// Compares each sample's name with the reference materials and writes the matcher's answer as its
// destination. It covers the rows hidden by a filter too, since it walks the model and not a
// table.
void ImportWidget::matchDestinations()
{
    QSettings *settings = Settings::instance();
    DestinationMatcher matcher(Session().RMs()->referenceMaterialNames(), Settings::NameMatchingCutoff(settings),
                               Settings::NameMatchingRemoveSuffixes(settings));
    {
        // Holds back one change signal per row. The inner block ends the blocking before
        // refresh(), whose signals have to reach the tables and the groups.
        const QSignalBlocker blocker(m_logSamplesModel);
        for (int row = 0; row < m_logSamplesModel->rowCount(); ++row) {
            const QModelIndex index = m_logSamplesModel->index(row, 1);
            const LogSample sample = index.data(LogSamplesModel::LogSampleRole).value<LogSample>();
            // Overwrites whatever the row had, including names typed by hand.
            m_logSamplesModel->setData(index, matcher.destination(sample.name), LogSamplesModel::DestinationRole);
        }
    }
    m_logSamplesModel->refresh(false);
}

// Gives the samples a first rough offset: the earliest sample is put on the start of the earliest
// data file. Both loading handlers call it, and it acts once both models are done.
void ImportWidget::alignToFirstDataFile()
{
    // With one side still loading, the earliest file or sample could yet change.
    if (m_dataFilesModel->m_watcher.isRunning() || m_logSamplesModel->isLoading())
        return;
    const QList<LogSample> samples = m_logSamplesModel->samples();
    const QList<DataFilesModel::DataFile> files = m_dataFilesModel->dataFiles();
    // Selections found in the signal are on the data's clock already.
    if (samples.isEmpty() || files.isEmpty() || !hasLaserLogs())
        return;
    QDateTime firstFile = files.first().startTime;
    for (const DataFilesModel::DataFile &file : files)
        if (file.startTime < firstFile)
            firstFile = file.startTime;
    // Uses the recorded starts without their offsets, so a repeated call gives the same result
    // instead of adding up.
    double firstSample = samples.first().start;
    for (const LogSample &sample : samples)
        firstSample = std::min(firstSample, sample.start);
    // One offset for all selected samples keeps their spacing: with the first file at 1000 s and
    // the first sample at 400 s it is 600, and a sample at 450 s lands on 1050.
    const double offset = double(firstFile.toMSecsSinceEpoch()) / 1000.0 - firstSample;
    for (const QModelIndex &index : ui->logSamplesTable->selectionModel()->selectedRows(0))
        m_logSamplesProxy->setData(index, offset, LogSamplesModel::SampleOffsetRole);
    updateSyncPlot();
}

// Finds offsets in the background and writes them to the samples. The GUI thread collects the rows
// and checks them, the worker computes on copies, and the continuation applies the result by
// source row. One run at a time is allowed.
void ImportWidget::synchronise()
{
    if (m_syncRun)
        return;
    // Auto is resolved below by counting rows: 12 samples with 12 files go pairwise, 40 samples
    // with one file go by selection. The user's own choice of pairwise is remembered apart, as it
    // changes what happens when nothing is left.
    int mode = Settings::ImportSyncDataMode(Settings::instance());
    const bool explicitPairwise = mode == Settings::Pairwise;
    QModelIndexList logRows = ui->logSamplesTable->selectionModel()->selectedRows(0);
    QModelIndexList dataRows = ui->dataFilesTable->selectionModel()->selectedRows(0);
    // No selection means the rows the table shows; the proxy is asked, so rows hidden by the
    // filter stay out. The data files are treated alike.
    if (logRows.isEmpty())
        for (int r = 0; r < m_logSamplesProxy->rowCount(); ++r)
            logRows << m_logSamplesProxy->index(r, 0);
    if (dataRows.isEmpty())
        for (int r = 0; r < m_dataFilesProxy->rowCount(); ++r)
            dataRows << m_dataFilesProxy->index(r, 0);
    // Decided on the rows taken part, so that one export of a whole raster goes with all its lines.
    if (mode == Settings::Auto)
        mode = logRows.size() == dataRows.size() ? Settings::Pairwise : Settings::Selection;
    auto run = std::make_shared<SyncRun>();
    QList<OffsetSynchroniser::RowSample> samples;
    // Excluded samples are dropped after the mode has been decided, and the pairwise check below
    // counts what remains.
    for (const QModelIndex &index : qAsConst(logRows)) {
        const LogSample sample = index.data(LogSamplesModel::LogSampleRole).value<LogSample>();
        if (sample.excluded)
            continue;
        // The source row identifies a sample throughout the run, whatever the table's sorting. The
        // persistent index beside it follows the row if the model changes before the result
        // arrives.
        const QModelIndex source = m_logSamplesProxy->mapToSource(index);
        samples << OffsetSynchroniser::RowSample{source.row(), sample};
        run->rows.insert(source.row(), QPersistentModelIndex(source));
    }
    // Pairwise chosen by the user ends quietly when a side is empty, before the message about
    // unequal numbers could appear.
    if (explicitPairwise && samples.isEmpty())
        return;
    QList<DataFilesModel::DataFile> files;
    for (const QModelIndex &index : qAsConst(dataRows)) {
        const auto file = index.data(DataFilesModel::DataFileRole).value<DataFilesModel::DataFile>();
        if (!file.excluded)
            files << file;
    }
    if (explicitPairwise && files.isEmpty())
        return;
    const QString channel = m_syncChannelComboBox->currentText();
    // Pairs need equal numbers after exclusions. Auto can end here too: 5 rows on each side with
    // one sample excluded leave 5 files and 4 samples.
    if (mode == Settings::Pairwise && files.size() != samples.size()) {
        QMessageBox::warning(this, tr("Error"),
                             tr("The number of selected data files must match the number of selected log samples. "
                                "You have selected %1 files and %2 samples.")
                                 .arg(files.size())
                                 .arg(samples.size()),
                             QMessageBox::Ok);
        return;
    }

    // Read from the box, since the method, unlike the data mode, is not stored until the window
    // closes. It is taken here because the worker must not touch widgets.
    const int method = m_syncMethodComboBox->currentIndex();
    // Set before the worker starts, so that a second click finds it and returns.
    m_syncRun = run;
    // Minimum and maximum both 0 make a busy indicator, as the length of the run is not known.
    m_syncProgress = new QProgressDialog(tr("Synchronizing..."), tr("Cancel"), 0, 0, this);
    m_syncProgress->setWindowTitle(tr("Synchronize"));
    m_syncProgress->setWindowModality(Qt::WindowModal);
    m_syncProgress->setMinimumDuration(0);
    // Captures the run and not the widget: cancelling does no more than raise the flag, and the
    // cleanup is left to the continuation.
    connect(m_syncProgress, &QProgressDialog::canceled, this, [run]() { run->cancel = true; });
    m_syncProgress->show();
    // The worker captures its input by value, so the models may change while it computes. It
    // touches the shared run and no widget.
    async::runThen(
        [run, mode, method, channel, files, samples]() {
            run->result = OffsetSynchroniser::run(mode, method, channel, files, samples, &run->cancel);
        },
        this,
        [this, run](std::exception_ptr error) {
            // Released first, so that a new run is possible even if applying this one fails. The
            // continuation's own pointer keeps the data alive.
            m_syncRun.reset();
            if (m_syncProgress && m_syncProgress->wasCanceled())
                run->cancel = true;
            if (m_syncProgress) {
                m_syncProgress->deleteLater();
                m_syncProgress = nullptr;
            }
            // A cancelled run writes no offsets, not even those found before it stopped.
            if (run->cancel || run->result.cancelled)
                return;
            guarded(MI_ORIGIN, [&]() {
                // Offsets are written before an error is rethrown, so the ones found before a
                // failure are kept; the error then reaches the log through guarded().
                for (const auto &entry : qAsConst(run->result.offsets)) {
                    // A row removed in the meantime leaves an invalid index and is passed over.
                    const QPersistentModelIndex row = run->rows.value(entry.first);
                    if (!row.isValid())
                        continue;
                    m_logSamplesProxy->setData(m_logSamplesProxy->mapFromSource(row), entry.second,
                                               LogSamplesModel::SampleOffsetRole);
                }
                // Two sources of failure: an exception that left the worker's function, and one
                // that the synchroniser caught and returned with its partial result.
                if (error)
                    std::rethrow_exception(error);
                if (run->result.error)
                    std::rethrow_exception(run->result.error);
                updateSyncPlot();
            });
        });
}

// Imports the included data files in order of time, then the laser logs with their groups, and
// closes the window. It runs on the GUI thread, with a modal progress dialog and no way to cancel.
void ImportWidget::importSelectedData()
{
    // Set first, so that closing the window from here on does not count as aborting.
    m_importStarted = true;
    emit importAboutToFinish();

    QList<DataFilesModel::DataFile> files = m_dataFilesModel->dataFiles();
    // Sorted by start time whatever the table shows; stable, so files that start together keep the
    // model's order.
    std::stable_sort(
        files.begin(), files.end(),
        [](const DataFilesModel::DataFile &a, const DataFilesModel::DataFile &b) { return a.startTime < b.startTime; });
    QList<DataFilesModel::DataFile> included;
    for (const DataFilesModel::DataFile &file : qAsConst(files))
        if (!file.excluded)
            included << file;
    const QList<LogSamplesModel::LogFile> logs = m_logSamplesModel->logFiles();

    // One step for each file and each log: 10 files and 2 logs make 12. The bar moves on for a
    // skipped file as well, so it still reaches its end.
    QProgressDialog progress(tr("Importing data..."), QString(), 0, included.size() + logs.size(), this);
    progress.setWindowTitle(tr("Import"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setCancelButton(nullptr);
    progress.setValue(0);
    QStringList skipped;
    int step = 0;
    for (const DataFilesModel::DataFile &file : qAsConst(included)) {
        // A file that is refused does not stop the import; its name is collected for the message
        // at the end.
        if (!SelectedDataImport::importDataFile(file))
            skipped << file.fileName;
        progress.setValue(++step);
    }
    // Read once, so that every log is imported with the same groups and spline type.
    const QList<GroupsModel::Group> groups = m_groupsModel->groups();
    const auto type = Settings::BaselineInterpolationType(Settings::instance());
    for (const LogSamplesModel::LogFile &log : logs) {
        SelectedDataImport::importLogFile(log, groups, type);
        progress.setValue(++step);
    }
    progress.close();
    if (!skipped.isEmpty()) {
        QMessageBox::warning(this, tr("Import"),
                             tr("%1 of %2 data files were not imported:").arg(skipped.size()).arg(included.size()) +
                                 QLatin1Char('\n') + skipped.join(QLatin1Char('\n')) + QLatin1Char('\n') +
                                 tr("The application log gives the reasons."),
                             QMessageBox::Ok);
    }
    // Only what the files give, which another import gives again: nothing to save until it is changed.
    Session().setSessionModified(false);
    close();
}

// Starts a preview for the chosen channel or for all of them. The values are read from the widgets
// here, on the GUI thread, and copied for the worker; drawBaselinePreview() shows the result.
void ImportWidget::updateBaselinesPlot()
{
    qDebug() << "void ImportWidget::updateBaselinesPlot()";
    if (ui->stackedWidget->currentWidget() != ui->baselinesPage)
        return;
    const bool all = m_baselinesChannelComboBox->currentText() == QLatin1String("All channels");
    QStringList channels;
    if (all) {
        // The box lists the channels among two entries that are not single channels, so these are
        // taken out again.
        for (int i = 0; i < m_baselinesChannelComboBox->count(); ++i)
            channels << m_baselinesChannelComboBox->itemText(i);
        channels.removeAll(QStringLiteral("All channels"));
        channels.removeAll(QStringLiteral("TotalBeam"));
    } else {
        channels << m_baselinesChannelComboBox->currentText();
    }
    BaselinePreview::Settings settings;
    settings.washin = ui->washinSpinBox->value();
    settings.washout = ui->washoutSpinBox->value();
    settings.minTime = ui->blMinSpinBox->value();
    settings.maxTime = ui->blMaxSpinBox->value();
    settings.type = Settings::BaselineInterpolationType(Settings::instance());
    const QList<DataFilesModel::DataFile> files = m_dataFilesModel->dataFiles();
    const QList<LogSample> samples = m_logSamplesModel->samples();

    // Numbers the requests, so that a late answer can be recognised: if three quick changes start
    // previews 7, 8 and 9, only 9 is drawn, in whatever order they finish.
    const int generation = ++m_previewGeneration;
    ++m_previewsRunning;
    auto result = std::make_shared<BaselinePreviewResult>();
    async::runThen([result, channels, all, settings, files,
                    samples]() { *result = BaselinePreview::run(channels, all, settings, files, samples); },
                   this,
                   [this, result, generation](std::exception_ptr error) {
                       // Counted down before the check for outdated results; otherwise each
                       // discarded preview would leave previewing() true for good.
                       --m_previewsRunning;
                       if (generation != m_previewGeneration)
                           return;
                       guarded(MI_ORIGIN, [&]() {
                           if (error)
                               std::rethrow_exception(error);
                           drawBaselinePreview(*result);
                       });
                   });
}

// Draws one spline per channel. For a single channel it adds the data and the baseline ranges as
// red rectangles, while for all channels a legend and differing colours tell the splines apart.
void ImportWidget::drawBaselinePreview(const BaselinePreviewResult &result)
{
    ImportCustomPlot *plot = ui->baselinesPlot;
    plot->clearGraphs();
    plot->clearItems();
    const bool all = m_baselinesChannelComboBox->currentText() == QLatin1String("All channels");
    int k = 0;
    for (const BaselineChannelPreview &channel : result.channels) {
        if (!all) {
            QCPGraph *data = plot->addGraph(plot->xAxis, plot->yAxis);
            data->setPen(QPen(QColor(50, 50, 50)));
            // The true promises points already in ascending time, which spares the plot a sort;
            // times out of order would break its lookups.
            data->data()->set(graphData(channel.time, channel.values), true);
        }
        // The computation may have settled on another type than the stored one, and the box then
        // shows it. Setting the index in code does not emit textActivated, so this neither stores
        // the type nor starts another preview.
        const auto stored = Settings::BaselineInterpolationType(Settings::instance());
        if (channel.typeAdjusted && channel.adjustedType != stored)
            ui->splineTypeComboBox->setCurrentIndex(indexOfSplineType(ui->splineTypeComboBox, channel.adjustedType));
        // Ends the drawing at the first failed channel. What has been drawn stays, and the error
        // is raised at the very end.
        if (channel.failed)
            break;
        if (!all) {
            for (const QRectF &r : channel.rectangles) {
                auto *rect = new QCPItemRect(plot);
                rect->setPen(QPen(Qt::red));
                rect->setBrush(QBrush(QColor(255, 0, 0, 50)));
                rect->topLeft->setAxes(plot->xAxis, plot->yAxis);
                rect->bottomRight->setAxes(plot->xAxis, plot->yAxis);
                rect->topLeft->setCoords(r.topLeft());
                rect->bottomRight->setCoords(r.bottomRight());
            }
        }
        QCPGraph *spline = plot->addGraph(plot->xAxis, plot->yAxis);
        spline->setPen(all ? QPen(baselinePalette(k)) : QPen(QColor(QStringLiteral("green"))));
        if (all)
            spline->setName(channel.name);
        spline->data()->set(graphData(channel.time, channel.spline), true);

        // Written anew for each channel, so after drawing all of them the label speaks of the last
        // one.
        QString text = tr("%1 of %2 samples will have baseline selections created. The resulting spline appears to "
                          "be %3.")
                           .arg(channel.points)
                           .arg(channel.samples)
                           .arg(channel.verdict);
        if (channel.verdict != QLatin1String("good"))
            text += tr(" You may want to consider other interpolation types or baseline settings.");
        ui->baselinesFeedbackLabel->setText(text);
        // A fresh QCustomPlot axis runs from 0 to 5, so a small upper bound means that the view
        // has not been fitted yet. Later previews keep the user's zoom.
        if (plot->xAxis->range().upper < 10.0) {
            plot->rescaleTime();
            // A margin of one spread, then half as much again: a spline from 100 to 200 with a
            // spread of 10 gives 90 to 210, and scaling by 1.5 about 150 gives 60 to 240.
            plot->yAxis->setRange(channel.splineLow - channel.maxSpread, channel.splineHigh + channel.maxSpread);
            plot->yAxis->scaleRange(1.5, plot->yAxis->range().center());
        }
        ++k;
    }
    if (all) {
        plot->setInteraction(QCP::iSelectLegend, true);
        // Connected once for the plot's lifetime; with a connection per preview, one click would
        // run the handler several times.
        if (!m_legendConnected) {
            m_legendConnected = true;
            connect(plot, &QCustomPlot::legendClick, this,
                    [this](QCPLegend *legend, QCPAbstractLegendItem *item, QMouseEvent *) {
                        guarded(MI_ORIGIN, [&]() { highlightLegendItem(legend, item); });
                    });
        }
    }
    plot->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
    plot->legend->setVisible(all);
    plot->replot(QCustomPlot::rpRefreshHint);
    // Raised after the replot so that the channels that worked are visible; the caller's guarded()
    // logs it.
    if (result.error)
        std::rethrow_exception(result.error);
}

// Draws the clicked entry's graph with a pen 2 wide and resets the others to 1, so a new click
// moves the emphasis. pen() returns a copy, hence the pen is set again.
void ImportWidget::highlightLegendItem(QCPLegend *legend, QCPAbstractLegendItem *item)
{
    Q_UNUSED(legend)
    QCustomPlot *plot = ui->baselinesPlot;
    for (int i = 0; i < plot->graphCount(); ++i) {
        QCPGraph *graph = plot->graph(i);
        QPen pen = graph->pen();
        pen.setWidth(plot->legend->itemWithPlottable(graph) == item ? 2 : 1);
        graph->setPen(pen);
    }
    plot->replot(QCustomPlot::rpRefreshHint);
}

// Refills the channel box from the current data file. The choice is remembered by name, because
// clear() drops it and the same channel may have another position in the new list.
void ImportWidget::updateSyncChannels()
{
    const QString remembered = m_syncChannelComboBox->currentText();
    m_syncChannelComboBox->clear();
    m_syncChannelComboBox->addItem(QStringLiteral("TotalBeam"));
    const QModelIndex current = ui->dataFilesTable->currentIndex();
    if (!current.isValid())
        return;
    m_syncChannelComboBox->addItems(
        ui->dataFilesTable->model()->data(current, DataFilesModel::ChannelNamesRole).toStringList());
    m_syncChannelComboBox->setCurrentIndex(
        m_syncChannelComboBox->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive));
    updateSyncPlot();
}

// Rebuilds the plot from the two tables' selections: data curves on the left axis, samples as
// on/off steps on the right one. Graphs and items are removed first, so nothing of the previous
// state has to be updated. Ranges are adjusted last, followed by a single replot.
void ImportWidget::updateSyncPlot()
{
    if (ui->stackedWidget->currentWidget() != ui->syncPage)
        return;
    QSettings *settings = Settings::instance();
    ImportCustomPlot *plot = ui->syncPlot;
    const bool zoomToFiles = Settings::ZoomToFiles(settings);
    const bool zoomToSamples = Settings::ZoomToSamples(settings);
    const bool showLabels = Settings::ImportShowLabels(settings);
    plot->clearGraphs();
    plot->clearItems();
    const QString channel = m_syncChannelComboBox->currentText();
    int count = 0;

    double fileLow = kInf, fileHigh = -kInf;
    const QModelIndexList dataRows = ui->dataFilesTable->selectionModel()->selectedRows(0);
    for (const QModelIndex &row : dataRows) {
        if (row.data(DataFilesModel::ExcludedRole).toBool())
            continue;
        // Selected files need not share their channels; one without the current channel is left
        // out and not counted.
        const DataHash data = row.data(DataFilesModel::DataRole).value<DataHash>();
        if (!data.contains(channel))
            continue;
        ++count;
        const auto time = row.data(DataFilesModel::TimeRole).value<QSharedPointer<arma::vec>>();
        const double offset = row.data(DataFilesModel::OffsetRole).toDouble();
        const auto values = data.value(channel);
        QCPGraph *graph = plot->addGraph(plot->xAxis, plot->yAxis);
        graph->setPen(QPen(Settings::ImportDataColor(settings)));
        // The file's offset is added to the times for drawing only; the stored column is not
        // changed.
        graph->data()->set(graphData(*time, *values, offset), true);
        if (showLabels) {
            auto *label = new QCPItemText(plot);
            label->setText(QFileInfo(row.data(Qt::DisplayRole).toString()).fileName());
            label->position->setAxes(plot->xAxis, plot->yAxis);
            label->position->setCoords(offset + time->front(), values->front());
            label->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
            // Ties the label to its table row, so that applySyncPlotLabelRules() can look up
            // current times when the zoom changes.
            label->setProperty("FileModelIndex", QVariant::fromValue(QModelIndex(row)));
            applyLabelRule(label, plot->xAxis, offset + time->front(), offset + time->back(), plot->font());
        }
        fileLow = std::min(fileLow, time->front());
        fileHigh = std::max(fileHigh, time->back());
    }

    double sampleLow = kInf, sampleHigh = -kInf;
    // Keyed by the row in the table: a selection lists rows in the order they were picked, and the
    // map hands the samples on in table order.
    std::map<int, QPair<QModelIndex, LogSample>> chosen;
    QList<QString> fileKeys;
    QList<LogSamplesModel::LogFile> logFiles;
    const QModelIndexList logRows = ui->logSamplesTable->selectionModel()->selectedRows(0);
    for (const QModelIndex &row : logRows) {
        const LogSample sample = row.data(LogSamplesModel::LogSampleRole).value<LogSample>();
        if (sample.excluded)
            continue;
        chosen[row.row()] = qMakePair(row, sample);
        const auto file = row.data(LogSamplesModel::LogFileRole).value<LogSamplesModel::LogFile>();
        // Many selected samples usually share a log file. Path and name together make the key, so
        // such a file is noted, and later drawn, once.
        if (!fileKeys.contains(file.path + QLatin1Char('|') + file.name)) {
            fileKeys << file.path + QLatin1Char('|') + file.name;
            logFiles << file;
        }
        // Bounds are taken where the samples are drawn, offset included.
        sampleLow = std::min(sampleLow, sample.start + sample.offset);
        sampleHigh = std::max(sampleHigh, sample.end + sample.offset);
    }
    // Draws samples as a step line against the right axis, so their height does not depend on the
    // signal's intensity.
    const auto onOffGraph = [plot](const QPair<arma::vec, arma::vec> &signal, const QColor &color) {
        QCPGraph *graph = plot->addGraph(plot->xAxis, plot->yAxis2);
        graph->setPen(QPen(color));
        graph->setLineStyle(QCPGraph::lsStepLeft);
        graph->setScatterStyle(QCPScatterStyle::ssNone);
        graph->data()->set(graphData(signal.first, signal.second), true);
    };
    // The whole log files go in before the chosen samples, which are then drawn over them in their
    // own colour.
    if (!logFiles.isEmpty() && m_showAllSamplesCheckBox->isChecked())
        for (const LogSamplesModel::LogFile &file : qAsConst(logFiles))
            onOffGraph(LogSamplesModel::onOffSignal(file.samples, true), Settings::ImportLogColor(settings));
    if (!chosen.empty()) {
        QList<LogSample> samples;
        for (const auto &entry : chosen)
            samples << entry.second.second;
        onOffGraph(LogSamplesModel::onOffSignal(samples, true), Settings::ImportSampleColor(settings));
        if (showLabels) {
            for (const auto &entry : chosen) {
                const LogSample &sample = entry.second.second;
                auto *label = new QCPItemText(plot);
                label->setText(sample.name);
                label->position->setAxes(plot->xAxis, plot->yAxis2);
                // Anchored at the top of the sample's step, height 1; the right axis reaches to
                // 1.33, which leaves room for the text above it.
                label->position->setCoords(sample.start + sample.offset, 1.0);
                label->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
                label->setProperty("SampleModelIndex", QVariant::fromValue(entry.second.first));
                applyLabelRule(label, plot->xAxis, sample.start + sample.offset, sample.end + sample.offset,
                               plot->font());
            }
        }
    }

    // The ranges move without the range reaction's replots; it runs once after them.
    m_syncRangeMoved = false;
    // Sets the flag that the range handler checks, and puts it back when the method is left by an
    // exception.
    const QScopedValueRollback<bool> updating(m_syncPlotUpdating, true);
    // Skipped during a Shift-drag. Otherwise the files' range has precedence over the samples'; if
    // neither zoom is on, the view stays where it is.
    if (!plot->property("ManualAdjustInProgress").toBool()) {
        bool zoom = false;
        QCPRange range;
        if (zoomToFiles && !dataRows.isEmpty()) {
            range = QCPRange(fileLow, fileHigh);
            zoom = true;
        } else if (zoomToSamples && !logRows.isEmpty()) {
            range = QCPRange(sampleLow, sampleHigh);
            zoom = true;
        }
        if (zoom) {
            range.normalize();
            plot->xAxis->setRange(range);
            // Adds a tenth of the width on each side: a range of 100 s becomes 120 s about the
            // same centre.
            plot->xAxis->scaleRange(1.2, plot->xAxis->range().center());
        }
    }
    // The first plot with a selection is fitted once whatever the zoom choice, as the axis would
    // otherwise still show its default range, far from the data.
    if (!plot->property("XAxisRangeSet").toBool() && (!logRows.isEmpty() || !dataRows.isEmpty())) {
        plot->setProperty("XAxisRangeSet", true);
        plot->rescaleTime();
    }
    // The intensity is fitted again when the number of drawn files, the number of selected samples
    // or the channel differs from the last plot. Moving samples or changing a colour therefore
    // keeps the user's vertical zoom.
    if (plot->property("FileCount").toInt() != count || plot->property("SampleCount").toInt() != logRows.size() ||
        plot->property("GraphChannel").toString() != channel) {
        plot->rescaleIntensity();
        plot->setProperty("FileCount", count);
        plot->setProperty("SampleCount", logRows.size());
        plot->setProperty("GraphChannel", channel);
    }
    plot->yAxis2->setRange(0.0, 1.33);
    // Lowered here already, ahead of the end of the scope, so that range changes from now on are
    // handled directly again.
    m_syncPlotUpdating = false;
    // The reaction to the range changes above, done once. It uses the rules without their own
    // replot, since the one below covers everything.
    if (m_syncRangeMoved) {
        guarded(MI_ORIGIN, [&]() {
            applySyncPlotLabelRules();
            setSyncTimeFormat(plot->xAxis->range());
        });
    }
    plot->replot(QCustomPlot::rpRefreshHint);
}

// Adds milliseconds when the view is narrower than 10 s: a view of 8 s shows them, one of exactly
// 10 s does not. With another kind of ticker on the axis nothing happens.
void ImportWidget::setSyncTimeFormat(const QCPRange &range)
{
    if (auto ticker = ui->syncPlot->xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>())
        ticker->setDateTimeFormat(range.upper - range.lower < 10.0 ? QStringLiteral("yyyy-MM-dd\nhh:mm:ss.zzz")
                                                                   : QStringLiteral("yyyy-MM-dd\nhh:mm:ss"));
}

// For range changes made by hand: applies the label rules and replots. updateSyncPlot() calls the
// rules directly to avoid the second replot.
void ImportWidget::updateSyncPlotLabels()
{
    applySyncPlotLabelRules();
    ui->syncPlot->replot(QCustomPlot::rpRefreshHint);
}

// Decides again which labels show, without rebuilding the plot. The property on a label tells
// whether it belongs to a file or a sample, and times and offsets are read afresh from the model,
// so they match its present state.
void ImportWidget::applySyncPlotLabelRules()
{
    ImportCustomPlot *plot = ui->syncPlot;
    const bool showLabels = Settings::ImportShowLabels(Settings::instance());
    for (int i = 0; i < plot->itemCount(); ++i) {
        auto *label = qobject_cast<QCPItemText *>(plot->item(i));
        // Items of another kind give a null cast and are left alone.
        if (!label)
            continue;
        if (!showLabels) {
            label->setVisible(false);
        } else if (label->property("FileModelIndex").isValid()) {
            const QModelIndex index = label->property("FileModelIndex").value<QModelIndex>();
            const auto file = index.data(DataFilesModel::DataFileRole).value<DataFilesModel::DataFile>();
            const auto time = index.data(DataFilesModel::TimeRole).value<QSharedPointer<arma::vec>>();
            // front() and back() need the time column, so a file without one has its label hidden
            // before they are reached.
            if (file.excluded || !time)
                label->setVisible(false);
            else
                applyLabelRule(label, plot->xAxis, file.offset + time->front(), file.offset + time->back(),
                               plot->font());
        } else if (label->property("SampleModelIndex").isValid()) {
            const QModelIndex index = label->property("SampleModelIndex").value<QModelIndex>();
            const LogSample sample = index.data(LogSamplesModel::LogSampleRole).value<LogSample>();
            if (sample.excluded)
                label->setVisible(false);
            else
                applyLabelRule(label, plot->xAxis, sample.start + sample.offset, sample.end + sample.offset,
                               plot->font());
        }
    }
}

// Draws the groups' time ranges as coloured bands behind the data of the chosen channel. It reads
// the groups as they stand, so callers that changed destinations rebuild the groups first.
void ImportWidget::updateDestinationsPlot()
{
    if (ui->stackedWidget->currentWidget() != ui->destPage)
        return;
    ImportCustomPlot *plot = ui->destinationsPlot;
    plot->clearGraphs();
    plot->clearItems();
    QStringList selected;
    for (const QModelIndex &index : ui->groupsTable->selectionModel()->selectedRows(0))
        selected << index.data(Qt::DisplayRole).toString();
    for (const GroupsModel::Group &group : m_groupsModel->groups()) {
        QColor color = group.color;
        // Selected groups keep their full colour and the rest are made pale and translucent; with
        // nothing selected, all bands are pale.
        if (!selected.contains(group.name)) {
            color.setAlpha(100);
            color = color.lighter(175);
        }
        for (const auto &range : group.ranges) {
            auto *rect = new QCPItemRect(plot);
            rect->setPen(QPen(color));
            rect->setBrush(QBrush(color));
            rect->topLeft->setAxes(plot->xAxis, plot->yAxis2);
            rect->bottomRight->setAxes(plot->xAxis, plot->yAxis2);
            // From 1 down to 0 on the right axis, which is fixed to that range below: the band
            // fills the whole height whatever the intensities are.
            rect->topLeft->setCoords(range.first, 1.0);
            rect->bottomRight->setCoords(range.second, 0.0);
        }
    }
    const QString channel = m_destinationsChannelComboBox->currentText();
    for (const DataFilesModel::DataFile &file : m_dataFilesModel->dataFiles()) {
        // value() gives a null pointer for a channel the file does not have, and the test below
        // then passes the file over.
        const auto values = file.data.value(channel);
        if (file.excluded || !values || !file.time)
            continue;
        QCPGraph *graph = plot->addGraph(plot->xAxis, plot->yAxis);
        graph->setPen(QPen(QColor(50, 50, 50)));
        graph->data()->set(graphData(*file.time, *values, file.offset), true);
    }
    // The threshold belongs to the panel's channel, so the line is drawn on that channel's plot
    // alone. isHidden() asks whether the panel itself was hidden, independent of the page around
    // it.
    if (!m_signalPanel->isHidden() && channel == m_signalPanel->channel()) {
        auto *line = new QCPItemStraightLine(plot);
        line->setObjectName(QStringLiteral("signalThresholdLine"));
        line->setPen(QPen(QColor(200, 40, 40), 1.5, Qt::DashLine));
        line->point1->setAxes(plot->xAxis, plot->yAxis);
        line->point2->setAxes(plot->xAxis, plot->yAxis);
        // A straight line runs on through both points without end; equal heights make it
        // horizontal, and the times 0 and 1 have no meaning of their own.
        line->point1->setCoords(0.0, m_signalThreshold);
        line->point2->setCoords(1.0, m_signalThreshold);
        auto *label = new QCPItemText(plot);
        label->setClipToAxisRect(true);
        // Mixed coordinates: x is a fraction of the axis rectangle and y a data value, so the text
        // stays 1 % from the left edge while panning and still follows the threshold up and down.
        label->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
        label->position->setTypeY(QCPItemPosition::ptPlotCoords);
        label->position->setAxes(plot->xAxis, plot->yAxis);
        label->position->setCoords(0.01, m_signalThreshold);
        label->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
        label->setColor(QColor(200, 40, 40));
        label->setText(tr("threshold %1").arg(QString::number(m_signalThreshold, 'g', 3)));
    }
    plot->yAxis2->setRange(0.0, 1.0);
    plot->rescaleTime();
    plot->rescaleIntensity();
    plot->replot(QCustomPlot::rpRefreshHint);
}

// Selections proposed from the signal are stored as a log record too, so a non-empty list does not
// prove that a laser log was read. False for an empty list.
bool ImportWidget::hasLaserLogs() const
{
    const QList<LogSamplesModel::LogFile> logs = m_logSamplesModel->logFiles();
    return std::any_of(logs.cbegin(), logs.cend(),
                       [](const LogSamplesModel::LogFile &log) { return !SignalSelections::isSignalRecord(log); });
}

// Warns when there is no laser log, or passes on what the comparison of laser and signal has to
// say. An empty text hides the note, which is also the result without any usable data file.
void ImportWidget::updateLaserLogNote()
{
    // Half-loaded models would give a wrong warning; the end of loading starts the note timer
    // again.
    if (m_dataFilesModel->busy() || m_logSamplesModel->isLoading())
        return;
    QList<DataFilesModel::DataFile> files;
    for (const DataFilesModel::DataFile &file : m_dataFilesModel->dataFiles())
        if (!file.excluded && file.time)
            files << file;
    QString text;
    if (!files.isEmpty() && !hasLaserLogs()) {
        text = tr("No laser log in this folder: the selections come from the signal, and the Imaging tab cannot "
                  "draw maps without the laser's log of positions.");
    } else if (!files.isEmpty()) {
        // The laser's on-times, shifted by the present offsets and without excluded samples. As
        // edits restart the note timer, the verdict follows the synchronisation.
        QList<QPair<double, double>> lines;
        for (const LogSamplesModel::LogFile &log : m_logSamplesModel->logFiles()) {
            if (SignalSelections::isSignalRecord(log))
                continue;
            for (const LogSample &sample : log.samples)
                if (!sample.excluded)
                    lines << qMakePair(sample.start + sample.offset, sample.end + sample.offset);
        }
        const auto data = DataFilesModel::combinedChannel(files, QStringLiteral("TotalBeam"));
        text = LaserLogMatch::check(data.first, data.second, lines).text;
    }
    m_logNote->setText(text);
    m_logNote->setVisible(!text.isEmpty());
}

// Tells the user when a scanned folder yielded no readable data, and blocks Continue in that case.
// Before the first scan there is no folder to speak of, and during loading the answer is not known
// yet.
void ImportWidget::updateNoDataNote()
{
    if (m_scannedFolder.isEmpty() || m_dataFilesModel->busy() || m_logSamplesModel->isLoading())
        return;
    // Laser logs and data files together are what was recognised; the search below is given them
    // so that it can report the others.
    QStringList known = m_scannedLaserLogs;
    int read = 0;
    int unreadable = 0;
    for (const DataFilesModel::DataFile &file : m_dataFilesModel->dataFiles()) {
        known << file.path;
        // A file without times, or with an empty time column, counts as unreadable. One readable
        // file is enough to hide the note and allow Continue: with 1 read and 4 unreadable, none
        // is false.
        if (file.time && !file.time->is_empty())
            ++read;
        else
            ++unreadable;
    }
    const bool none = read == 0;
    if (none)
        m_noDataNote->setText(UnrecognisedFiles::noDataFilesText(UnrecognisedFiles::in(m_scannedFolder, known),
                                                                 unreadable, m_scannedLaserLogs.size()));
    m_noDataNote->setVisible(none);
    ui->continueButton->setEnabled(!none);
}

// Without a laser log, finds selections in the signal itself and feeds them to the sample model as
// if they came from a log, so the later pages need no special case. Runs again whenever the
// panel's parameters change.
void ImportWidget::proposeSignalSelections()
{
    if (m_dataFilesModel->busy() || m_logSamplesModel->isLoading())
        return;
    const QList<DataFilesModel::DataFile> files = m_dataFilesModel->dataFiles();
    // A real laser log takes precedence, and without files there is no signal to search.
    if (hasLaserLogs() || files.isEmpty()) {
        m_signalPanel->hide();
        return;
    }
    // TotalBeam comes first and is then skipped in the box's list, which also holds it, so no name
    // appears twice.
    QStringList channels{QStringLiteral("TotalBeam")};
    for (int i = 0; i < m_destinationsChannelComboBox->count(); ++i)
        if (!channels.contains(m_destinationsChannelComboBox->itemText(i)))
            channels << m_destinationsChannelComboBox->itemText(i);
    m_signalPanel->setChannels(channels);
    const QString channel = m_signalPanel->channel();
    // The default depends on the channel, so it follows setChannels() and precedes the reading of
    // the parameters, which may rest on it.
    m_signalPanel->setDefaultThreshold(SignalSelections::defaultThreshold(files, channel));
    QSettings *settings = Settings::instance();
    const SignalSelections::Proposal proposal =
        SignalSelections::propose(files, channel, m_signalPanel->parameters(),
                                  Session().RMs()->referenceMaterialNames(), Settings::NameMatchingCutoff(settings));
    // Kept for the line that updateDestinationsPlot() draws.
    m_signalThreshold = proposal.threshold;
    int included = 0;
    for (const DataFilesModel::DataFile &file : files)
        included += file.excluded ? 0 : 1;
    m_signalPanel->setFindings(proposal.log.samples.size(), included, proposal.messages);
    m_signalPanel->show();
    // Types and plot channel are set before putLogFile(), because a reset of the sample model
    // rebuilds the groups and redraws the plot at once.
    m_groupsModel->setProposedTypes(proposal.types);
    const int at = m_destinationsChannelComboBox->findText(channel);
    if (at >= 0)
        m_destinationsChannelComboBox->setCurrentIndex(at);
    m_logSamplesModel->putLogFile(proposal.log);
    ui->logSamplesTable->selectAll();
}

// Offers to toggle files or to read their dates again. exec() blocks until the menu closes and
// returns null when it is dismissed, which matches none of the branches.
void ImportWidget::showDataFileMenu(const QPoint &at)
{
    QMenu menu(this);
    QAction *toggle = menu.addAction(tr("Toggle inclusion"));
    QAction *withFormat = menu.addAction(tr("Reprocess with date format"));
    QAction *automatic = menu.addAction(tr("Reprocess with automatic format"));
    QAction *chosen = menu.exec(ui->dataFilesTable->viewport()->mapToGlobal(at));
    const QModelIndexList rows = ui->dataFilesTable->selectionModel()->selectedRows(0);
    if (chosen == toggle) {
        // Each row is flipped by its own state, so a mixed selection stays mixed: excluded files
        // come in and included ones go out.
        for (const QModelIndex &index : rows)
            m_dataFilesProxy->setData(index, !index.data(DataFilesModel::ExcludedRole).toBool(),
                                      DataFilesModel::ExcludedRole);
    } else if (chosen == withFormat && !rows.isEmpty()) {
        bool ok = false;
        // The row's own date text beside the formats most exports use.
        const QString path = rows.first().data(DataFilesModel::DataFileRole).value<DataFilesModel::DataFile>().path;
        // The example text comes from the first selected file, but the format chosen is applied to
        // the whole selection.
        const QString text = agilentDateText(path);
        const QString label =
            text.isEmpty() ? tr("Date format") : tr("Date format for the time stamp \"%1\"").arg(text);
        const QStringList formats{QStringLiteral("MMM dd yyyy hh mm ss"), QStringLiteral("dd MM yyyy hh mm ss"),
                                  QStringLiteral("MM dd yyyy hh mm ss"), QStringLiteral("yyyy MM dd hh mm ss"),
                                  QStringLiteral("yyyy-MM-dd HH:mm:ss")};
        // The list is editable, so a format that is not offered can be typed; an empty one is
        // treated like Cancel.
        const QString format = QInputDialog::getItem(this, tr("Date format"), label, formats, 0, true, &ok);
        if (!ok || format.isEmpty())
            return;
        for (const QModelIndex &index : rows)
            m_dataFilesModel->reprocess(m_dataFilesProxy->mapToSource(index), format, QDateTime());
    } else if (chosen == automatic && !rows.isEmpty()) {
        // A laser log's time picks among the candidates; without one, the date text alone decides.
        QDateTime reference;
        for (const LogSamplesModel::LogFile &log : m_logSamplesModel->logFiles())
            if (!SignalSelections::isSignalRecord(log) && !log.samples.isEmpty())
                reference = QDateTime::fromMSecsSinceEpoch(qint64(log.samples.first().start * 1000.0));
        // The model wants its own indexes, and the table's belong to the proxy.
        QModelIndexList sources;
        for (const QModelIndex &index : rows)
            sources << m_dataFilesProxy->mapToSource(index);
        // The selected files are handed over together and not one by one as for a fixed format.
        m_dataFilesModel->reprocessAutomatically(sources, reference);
    }
}

// Flips inclusion of the selected samples, each by its own state. The selection counts, not the
// row under the cursor; any outcome but the toggle entry leaves the samples alone.
void ImportWidget::showLogSampleMenu(const QPoint &at)
{
    QMenu menu(this);
    QAction *toggle = menu.addAction(tr("Toggle inclusion"));
    if (menu.exec(ui->logSamplesTable->viewport()->mapToGlobal(at)) != toggle)
        return;
    for (const QModelIndex &index : ui->logSamplesTable->selectionModel()->selectedRows(0))
        m_logSamplesProxy->setData(index, !index.data(LogSamplesModel::SampleExcludedRole).toBool(),
                                   LogSamplesModel::SampleExcludedRole);
}

// Lists the columns with a check mark on the visible ones. The tables share it, and closeEvent()
// stores the outcome with the header state.
void ImportWidget::showColumnMenu(QTableView *table, const QPoint &at)
{
    QMenu menu(this);
    QAbstractItemModel *model = table->model();
    for (int c = 0; c < model->columnCount(); ++c) {
        QAction *action = menu.addAction(model->headerData(c, Qt::Horizontal).toString());
        action->setCheckable(true);
        action->setChecked(!table->isColumnHidden(c));
        // Connected after setChecked(), so setting up the marks does not itself show or hide a
        // column.
        connect(action, &QAction::toggled, table, [table, c](bool shown) { table->setColumnHidden(c, !shown); });
    }
    menu.exec(table->horizontalHeader()->mapToGlobal(at));
}

// Offers the three zoom choices of the synchronisation plot as an exclusive group. The menu lives
// on the stack, and the actions and the group go with it.
void ImportWidget::showZoomMenu(const QPoint &at)
{
    QSettings *settings = Settings::instance();
    QMenu menu(this);
    auto *group = new QActionGroup(&menu);
    group->setExclusive(true);
    struct Entry
    {
        QString text;
        bool checked;
        void (*store)(QSettings *, const bool &);
    };
    const QList<Entry> entries = {
        {tr("Zoom to selected files"), Settings::ZoomToFiles(settings), &Settings::setZoomToFiles},
        {tr("Zoom to selected samples"), Settings::ZoomToSamples(settings), &Settings::setZoomToSamples},
        {tr("Do not change zoom automatically"), Settings::ZoomToNothing(settings), &Settings::setZoomToNothing}};
    for (const Entry &entry : entries) {
        QAction *action = menu.addAction(entry.text);
        action->setCheckable(true);
        action->setChecked(entry.checked);
        group->addAction(action);
        const auto store = entry.store;
        // triggered reports the user's choice and not the marks set above. Storing true clears the
        // other two keys, and the redraw then applies the new zoom.
        connect(action, &QAction::triggered, this, [this, store](bool checked) {
            guarded(MI_ORIGIN, [&]() {
                store(Settings::instance(), checked);
                updateSyncPlot();
            });
        });
    }
    menu.exec(ui->syncPlot->mapToGlobal(at));
}

// One routine for three colours: 0 is data, 1 samples and 2 laser logs, in the order of the table
// below. The number is used as an index without a check, so callers must stay within 0 to 2.
void ImportWidget::chooseColor(int which)
{
    QSettings *settings = Settings::instance();
    struct Choice
    {
        QToolButton *button;
        QString title;
        QColor (*get)(QSettings *);
        void (*set)(QSettings *, const QColor &);
    };
    const Choice choices[] = {
        {m_dataColorButton, tr("Data color"), &Settings::ImportDataColor, &Settings::setImportDataColor},
        {m_sampleColorButton, tr("Sample color"), &Settings::ImportSampleColor, &Settings::setImportSampleColor},
        {m_logColorButton, tr("Log color"), &Settings::ImportLogColor, &Settings::setImportLogColor}};
    const Choice &choice = choices[which];
    const QColor color = QColorDialog::getColor(choice.get(settings), this, choice.title);
    // Cancelling the dialog returns an invalid colour; the stored one then stays.
    if (!color.isValid())
        return;
    choice.set(settings, color);
    choice.button->setStyleSheet(swatchStyle(color));
    updateSyncPlot();
}

// Offers the channels found in any file, so a channel that a single file has is listed as well.
// Refilling starts the boxes at TotalBeam again.
void ImportWidget::refillChannelSelectors()
{
    // The set removes names that several files share, but its order is arbitrary, hence the sort
    // by mass afterwards.
    QSet<QString> distinct;
    for (int row = 0; row < m_dataFilesModel->rowCount(); ++row)
        for (const QString &name :
             m_dataFilesModel->index(row, 0).data(DataFilesModel::ChannelNamesRole).toStringList())
            distinct.insert(name);
    QStringList names = distinct.values();
    sortChannelNamesByMass(names);
    for (QComboBox *box : {m_destinationsChannelComboBox, m_baselinesChannelComboBox}) {
        box->clear();
        box->addItem(QStringLiteral("TotalBeam"));
        box->addItems(names);
    }
    // Only the baseline preview can show all channels together. It recognises the entry by this
    // exact text, so the three places must agree.
    m_baselinesChannelComboBox->addItem(QStringLiteral("All channels"));
    // Widths first, since the placement measures from the box's right edge.
    for (QComboBox *box : {m_destinationsChannelComboBox, m_baselinesChannelComboBox})
        box->adjustSize();
    placeChannelBoxes();
}

// Asks for one name and gives it to all selected samples. Reference materials are suggested, but
// any other text is taken too.
void ImportWidget::setDestinationDialog()
{
    QStringList names = Session().RMs()->referenceMaterialNames();
    names.sort(Qt::CaseSensitive);
    QInputDialog dialog(this);
    dialog.setWindowTitle(tr("Destination"));
    dialog.setLabelText(tr("Destination group name"));
    dialog.setOkButtonText(tr("OK"));
    dialog.setCancelButtonText(tr("Cancel"));
    dialog.setTextValue(QString());
    // QInputDialog has no call for a completer, so its line edit is looked up among the children;
    // if there is none, the dialog works without suggestions.
    if (auto *edit = dialog.findChild<QLineEdit *>()) {
        auto *completer = new QCompleter(names, &dialog);
        completer->setCaseSensitivity(Qt::CaseInsensitive);
        edit->setCompleter(completer);
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString text = dialog.textValue();
    for (const QModelIndex &index : ui->selectionsTable->selectionModel()->selectedRows(0))
        m_selectionsProxy->setData(index, text, LogSamplesModel::DestinationRole);
    // Samples first, then groups, then the plot, as each is made from the one before.
    m_groupsModel->updateGroups();
    updateDestinationsPlot();
}

// Writes an invalid QVariant as the destination of the selected samples, then rebuilds groups and
// plot in the same order as setDestinationDialog().
void ImportWidget::clearDestinations()
{
    for (const QModelIndex &index : ui->selectionsTable->selectionModel()->selectedRows(0))
        m_selectionsProxy->setData(index, QVariant(), LogSamplesModel::DestinationRole);
    m_groupsModel->updateGroups();
    updateDestinationsPlot();
}

// Asks for seconds to take off the start and the end, and applies them to the selected samples one
// by one. Negative values can be entered as well. Cancel changes nothing.
void ImportWidget::cropDialog()
{
    QDialog dialog(this);
    dialog.setWindowTitle(tr("Crop samples"));
    auto *form = new QFormLayout(&dialog);
    const auto spin = [&dialog]() {
        auto *box = new QDoubleSpinBox(&dialog);
        box->setRange(-1000.0, 1000.0);
        box->setDecimals(3);
        box->setSingleStep(1.0);
        box->setValue(0.0);
        return box;
    };
    QDoubleSpinBox *startCrop = spin();
    QDoubleSpinBox *endCrop = spin();
    startCrop->setObjectName(QStringLiteral("startCropSpinBox"));
    endCrop->setObjectName(QStringLiteral("endCropSpinBox"));
    form->addRow(tr("Start crop (s)"), startCrop);
    form->addRow(tr("End crop (s)"), endCrop);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return;
    for (const QModelIndex &index : ui->selectionsTable->selectionModel()->selectedRows(0)) {
        const LogSample sample = index.data(LogSamplesModel::LogSampleRole).value<LogSample>();
        // Passes over a sample shorter than both crops together, while the others are still
        // cropped: for one of 10 s, 6 + 5 is refused and 6 + 4 is taken, leaving no length.
        if (startCrop->value() + endCrop->value() > sample.end - sample.start)
            continue;
        m_selectionsProxy->setData(index, startCrop->value(), LogSamplesModel::StartCropRole);
        m_selectionsProxy->setData(index, endCrop->value(), LogSamplesModel::EndCropRole);
    }
}
