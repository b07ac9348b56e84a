/*
 * Assembles the session window: it creates the helpers for the data tab, imaging, reduction and
 * commands, then connects widgets and session signals to them. The slots here hold little logic of
 * their own and mostly pass the event on to one helper. The order of construction matters, because
 * helpers take the models, views and actions that earlier ones made. Connections to the data
 * manager and the trace element scheme are kept in a list and made anew after each session reset.
 * Closing stores the layout, and the destructor takes views and models apart in a fixed order.
 */
#include "window/plenarwindow.h"

#include "base/mpapplication.h"
#include "base/plotstyling.h"
#include "base/taskprogress.h"
#include "browser/colorwidget.h"
#include "browser/datamodel.h"
#include "browser/dataproxymodel.h"
#include "browser/datatreeview.h"
#include "browser/filterswidget.h"
#include "browser/statsplot.h"
#include "browser/timeseriesplot.h"
#include "guide/guideviewer.h"
#include "imaging/imagecarousel.h"
#include "imaging/imagefilter.h"
#include "imaging/imagemanager.h"
#include "imaging/imagingsessionstate.h"
#include "imaging/imagingthumbnailsview.h"
#include "import/importhelper.h"
#include "kr2/kr2widget.h"
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "schemes/concordiaplot.h"
#include "schemes/dataprocessor.h"
#include "schemes/schemesettingsdialog.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "traceelementsnext.h"
#include "widgets/channelscombobox.h"
#include "widgets/guardedcall.h"
#include "window/aboutdialog.h"
#include "window/channelcreation.h"
#include "window/datatab.h"
#include "window/groupcreation.h"
#include "window/imaginghint.h"
#include "window/imagingoperations.h"
#include "window/imagingpanel.h"
#include "window/recentsessions.h"
#include "window/reductionrun.h"
#include "window/resultexport.h"
#include "window/sessionautosave.h"
#include "window/sessioncommands.h"
#include "window/treeplotlinks.h"
#include "window/windowlayout.h"
#include "window/windowsettings.h"

#include "ui_plenarwindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QGraphicsScene>
#include <QItemSelectionModel>
#include <QProgressBar>
#include <QUndoStack>
#include <QtDebug>

PlenarWindow::PlenarWindow(QWidget *parent) : QMainWindow(parent), m_ui(new Ui::PlenarWindow)
{
    // Comes before the helpers, which are handed m_ui and need its widgets to exist.
    m_ui->setupUi(this);
    m_dataTab = std::make_unique<DataTab>(this, m_ui);
    m_groupCreation = std::make_unique<GroupCreation>(this);
    m_channelCreation = std::make_unique<ChannelCreation>(this);

    Plugins().findPlugins();

    // With an empty prefix Qt uses its own "Undo" and "Redo" texts. The actions follow the stack
    // by themselves, both in text and in whether they are enabled.
    m_ui->menuEdit->addAction(undoStack()->createUndoAction(this, QString()));
    m_ui->menuEdit->addAction(undoStack()->createRedoAction(this, QString()));

    // Made without a parent, so the destructor deletes it by hand once the widgets that show its
    // images are gone.
    m_imageManager = new ImageManager();
    new ImagingSessionState(m_imageManager);
    m_imagingPanel = std::make_unique<ImagingPanel>(m_ui, m_imageManager);

    // The models have to exist before the two helpers below, which are given the proxy and the
    // model as they are at this moment.
    m_dataTab->setUpModels();
    m_reductionRun = std::make_unique<ReductionRun>(this, m_ui, &m_runWatcher, m_dataTab->proxy(), m_imageManager,
                                                    m_sessionResetting);
    m_treePlotLinks = std::make_unique<TreePlotLinks>(m_ui, m_dataTab->model(), m_dataTab->proxy());
    // The lambda asks for the state at the time of each check. It goes through m_reductionRun,
    // which is why that is made first.
    m_autosave = new SessionAutosave([this] { return runInProgress(); }, this);

    statusBar()->addWidget(new KR2Widget(this), 0);
    auto *progressBar = new QProgressBar(this);
    progressBar->setRange(0, 100);
    progressBar->setFixedWidth(100);
    m_ui->tabWidget->setCornerWidget(progressBar, Qt::TopRightCorner);
    progressBar->hide();

    // Queued, so the import starts from the event loop after the watcher has finished its report.
    connect(&m_fileWatcher, &QFileSystemWatcher::directoryChanged, this, &PlenarWindow::onWatchedFolderChanged,
            Qt::QueuedConnection);
    qDebug() << "New file watcher set up and connected...." << Q_FUNC_INFO;

    // Made before the menu connections below, whose slots all go through m_commands.
    m_commands =
        std::make_unique<SessionCommands>(this, m_ui->actionSave_Session_As, [this] { return runInProgress(); });
    RecentSessions::followMenu(WindowLayout::addRecentSessionsMenu(this, m_ui), [this](const QString &path) {
        guardedCall(MI_ORIGIN, [&] { m_commands->openRecentSession(path); });
    });
    RecentSessions::recordSaves(this);
    // Qt does not support an exception that leaves a slot, hence guardedCall around the calls that
    // do real work, here and in the connections that follow.
    connect(m_ui->actionNew_Session, &QAction::triggered, this,
            [this] { guardedCall(MI_ORIGIN, [&] { m_commands->newSession(); }); });
    connect(m_ui->actionNew_Live_Session, &QAction::triggered, this,
            [this] { guardedCall(MI_ORIGIN, [&] { m_commands->newLiveSession(); }); });
    connect(m_ui->actionForum, &QAction::triggered, this,
            [] { guardedCall(MI_ORIGIN, [] { SessionCommands::openWebPage(QStringLiteral("/forum")); }); });
    connect(m_ui->actionWebsite, &QAction::triggered, this,
            [] { guardedCall(MI_ORIGIN, [] { SessionCommands::openWebPage(QStringLiteral("/")); }); });
    connect(m_ui->actionDocumentation, &QAction::triggered, this,
            [] { guardedCall(MI_ORIGIN, [] { GuideViewer::open(); }); });

    // Queued, so the progress bar is changed from the window's event loop and not in the middle of
    // the code that reports the task.
    connect(
        &Session(), &SessionManager::taskChanged, this,
        [progressBar](QObject *task) { guardedCall(MI_ORIGIN, [&] { showTaskProgress(progressBar, task); }); },
        Qt::QueuedConnection);
    connect(m_ui->actionOpen_Session, &QAction::triggered, this,
            [this] { guardedCall(MI_ORIGIN, [&] { m_commands->openSession(); }); });

    WindowLayout::restoreWindow(this);
    m_dataTab->restorePlotVisibility();

    m_ui->treeView->createVerticalHeader();

    // The selection model works on the proxy, the same model as the tree's, and is owned by it. A
    // later setModel on the tree would give the view a new selection model, and the
    // selectionChanged connection below would no longer hear the user.
    auto *selectionModel = new QItemSelectionModel(m_dataTab->proxy(), m_dataTab->proxy());
    m_ui->treeView->setSelectionModel(selectionModel);
    // Single cells and not whole rows are selected, so the current column is known along with the
    // row.
    m_ui->treeView->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Group rows are spanned after the data manager's new groups too (with its other reports, below).
    // Queued: the model announces its reset before the proxy and the tree take it, and the tree's reset drops
    // every span.
    connect(
        m_dataTab->model(), &DataModel::didModelReset, this,
        [this] { guardedCall(MI_ORIGIN, [&] { m_treePlotLinks->spanGroupRows(); }); }, Qt::QueuedConnection);
    // A new proxy state can bring group rows back or move them, so their spans are set again.
    connect(m_dataTab->proxy(), &DataProxyModel::stateChanged, this,
            [this] { guardedCall(MI_ORIGIN, [&] { m_treePlotLinks->spanGroupRows(); }); });
    connect(&Session(), &SessionManager::finishedSessionImport, this,
            [this] { guardedCall(MI_ORIGIN, [&] { m_treePlotLinks->spanGroupRows(); }); });
    // New channels' columns widen to their names.
    connect(
        m_dataTab->proxy(), &QAbstractItemModel::columnsInserted, this,
        [this] { guardedCall(MI_ORIGIN, [&] { m_treePlotLinks->fitTextColumns(); }); }, Qt::QueuedConnection);
    // The groups already in the store when the window is made.
    m_treePlotLinks->spanGroupRows();
    // Qt changes the selection before it moves the current index. Queued, the slot runs after both
    // and finds the new current cell, where a direct call could still read the old one.
    connect(
        selectionModel, &QItemSelectionModel::selectionChanged, this,
        [this] { guardedCall(MI_ORIGIN, [&] { m_treePlotLinks->followCurrentCell(); }); }, Qt::QueuedConnection);
    connect(m_ui->treeView, &DataTreeView::selectionDoubleClicked, this,
            [this](MireloPlenar::GroupPtr group, MireloPlenar::SelectionPtr selection) {
                m_dataTab->showPlotsFor(group, selection);
            });
    connect(m_ui->treeView, &DataTreeView::copyRequested, this,
            [this](MireloPlenar::GroupPtr group, MireloPlenar::SelectionPtr selection) {
                guardedCall(MI_ORIGIN, [&] { m_treePlotLinks->copyTable(group, selection); });
            });

    // The thumbnails, the note and the viewer exist from here on; the imaging connections below
    // need them.
    m_carousel = m_imagingPanel->setUpViews();
    m_imagingPanel->setUpControls();

    ImagingThumbnailsView *thumbnails = m_imagingPanel->thumbnailsView();
    // The last argument is the window's own filter pointer, which is empty until gap filling is
    // first switched on.
    m_imagingOperations =
        std::make_unique<ImagingOperations>(this, m_ui, m_imageManager, thumbnails, m_carousel, m_gapFillFilter);
    // The lambdas below capture this plain pointer, so m_imagingOperations must not be replaced
    // once they are connected.
    ImagingOperations *imaging = m_imagingOperations.get();
    using Bound = ImagingOperations::Bound;
    connect(m_ui->imageChannelsComboBox, &ChannelsComboBox::channelsChanged, this,
            [imaging](const QList<QSharedPointer<TimeSeriesData>> &channels) {
                guardedCall(MI_ORIGIN, [&] { imaging->chooseChannels(channels); });
            });
    // textActivated fires for the user's own choice alone. With currentIndexChanged, showing an
    // image's rule in the box would apply that rule to the selected images again.
    connect(m_ui->lowerLimitTypeComboBox, &QComboBox::textActivated, this,
            [imaging] { guardedCall(MI_ORIGIN, [&] { imaging->limitRule(Bound::Lower); }); });
    connect(m_ui->upperLimitTypeComboBox, &QComboBox::textActivated, this,
            [imaging] { guardedCall(MI_ORIGIN, [&] { imaging->limitRule(Bound::Upper); }); });
    // A second slot on this signal is connected further down. Direct slots run in the order of
    // their connection, so the controls are filled here before the single image's limits are
    // shown.
    connect(thumbnails->scene(), &QGraphicsScene::selectionChanged, this,
            [imaging] { guardedCall(MI_ORIGIN, [&] { imaging->showSelection(); }); });
    connect(m_ui->clearSelectionButton, &QAbstractButton::clicked, this,
            [imaging] { guardedCall(MI_ORIGIN, [&] { imaging->clearSelection(); }); });
    // textEdited reports typing and not setText, so limits written into the field by the program
    // are not taken for input.
    connect(m_ui->lowerLimitLineEdit, &QLineEdit::textEdited, this, [imaging](const QString &text) {
        guardedCall(MI_ORIGIN, [&] { imaging->typedLimit(Bound::Lower, text); });
    });
    connect(m_ui->upperLimitLineEdit, &QLineEdit::textEdited, this, [imaging](const QString &text) {
        guardedCall(MI_ORIGIN, [&] { imaging->typedLimit(Bound::Upper, text); });
    });
    connect(m_ui->gradientComboBox, &QComboBox::textActivated, this,
            [imaging] { guardedCall(MI_ORIGIN, [&] { imaging->applyGradient(); }); });
    connect(thumbnails, &ImagingThumbnailsView::imageDoubleClicked, this, [imaging](QSharedPointer<MireloImage> image) {
        guardedCall(MI_ORIGIN, [&] { imaging->openViewer(image); });
    });
    connect(m_carousel, &ImageCarousel::hidden, this,
            [imaging] { guardedCall(MI_ORIGIN, [&] { imaging->viewerClosed(); }); });
    connect(m_ui->exportImagingButton, &QAbstractButton::clicked, this,
            [imaging] { guardedCall(MI_ORIGIN, [&] { imaging->openExport(); }); });
    connect(m_ui->copyImagingButton, &QAbstractButton::clicked, this,
            [imaging] { guardedCall(MI_ORIGIN, [&] { imaging->copyImages(); }); });
    connect(thumbnails->scene(), &QGraphicsScene::selectionChanged, this,
            [imaging] { guardedCall(MI_ORIGIN, [&] { imaging->showSingleImageLimits(); }); });
    // toggled also fires when the button is switched in code, so the filter follows the button's
    // state in either case.
    connect(m_ui->fillGapsButton, &QAbstractButton::toggled, this,
            [imaging](bool on) { guardedCall(MI_ORIGIN, [&] { imaging->fillGaps(on); }); });

    connect(m_ui->actionQuit, &QAction::triggered, this,
            [this] { guardedCall(MI_ORIGIN, [&] { m_commands->quit(); }); });
    connect(
        m_ui->actionPreferences, &QAction::triggered, m_ui->actionPreferences,
        [] { guardedCall(MI_ORIGIN, [] { SessionCommands::openPreferences(); }); }, Qt::DirectConnection);
    connect(m_ui->rmsButton, &QToolButton::clicked, this,
            [this] { guardedCall(MI_ORIGIN, [&] { m_dataTab->openReferenceMaterials(); }); });
    connect(m_ui->plotsButton, &QToolButton::toggled, this, [this](bool on) { m_dataTab->showPlotsFrame(on); });
    // The three plots have different classes; the casts give the braced list the one element type
    // the loop needs.
    for (QCustomPlot *plot :
         {static_cast<QCustomPlot *>(m_ui->statsPlot), static_cast<QCustomPlot *>(m_ui->timeSeriesPlot),
          static_cast<QCustomPlot *>(m_ui->concordiaPlot)})
        stylePlot(plot, palette());
    connect(m_ui->dataColorButton, &QToolButton::toggled, this, [this](bool on) { m_dataTab->setColoring(on); });
    connect(m_ui->actionSave_Session, &QAction::triggered, this,
            [this] { guardedCall(MI_ORIGIN, [&] { m_commands->save(); }); });
    connect(m_ui->actionSave_Session_As, &QAction::triggered, this,
            [this] { guardedCall(MI_ORIGIN, [&] { m_commands->saveAs(); }); });
    connect(
        &Session(), &SessionManager::sessionFileNameChanged, this,
        [this](const QString &name) { m_commands->showSessionFileName(name); }, Qt::QueuedConnection);
    // This one images every channel of the session, so newly imported channels show up as well;
    // the newDataAvailable connection further down keeps the current choice of channels.
    connect(
        ImportHelper::instance(), &ImportHelper::smartImportFinished, this,
        [imaging] { guardedCall(MI_ORIGIN, [&] { imaging->reimageAfterImport(); }); }, Qt::QueuedConnection);
    // Queued, so the results are marked stale after the code that changed the calibration has
    // returned.
    connect(
        &Session(), &SessionManager::calibrationModified, this,
        [this] { guardedCall(MI_ORIGIN, [&] { m_reductionRun->markStale(); }); }, Qt::QueuedConnection);
    // Set directly and not queued: the flag has to be up while the reset is still going on.
    connect(&Session(), &SessionManager::beginSessionReset, this, [this] { m_sessionResetting = true; });
    connect(&Session(), &SessionManager::endSessionReset, this, [this] {
        // The flag goes down first, then the window connects to the data manager and scheme that
        // the new session brought.
        m_sessionResetting = false;
        connectSessionObjects();
    });
    // Queued, so the plot has finished its own handling of the edit before the reduction reacts to
    // it.
    connect(
        m_ui->timeSeriesPlot, &TimeSeriesPlot::finishedEditing, this,
        [this] { guardedCall(MI_ORIGIN, [&] { m_reductionRun->selectionEdited(); }); }, Qt::QueuedConnection);
    // The index is the position of the clicked point in the plot's data; selectStatsPoint turns it
    // into a selection in the tree.
    connect(m_ui->statsPlot, &QCustomPlot::plottableDoubleClick, this,
            [this](QCPAbstractPlottable *, int dataIndex, QMouseEvent *) {
                guardedCall(MI_ORIGIN, [&] { m_treePlotLinks->selectStatsPoint(dataIndex); });
            });
    // The event is valid only while the signal is being delivered, so this connection must stay
    // direct.
    connect(m_ui->concordiaPlot, &QCustomPlot::mouseDoubleClick, this, [this](QMouseEvent *event) {
        guardedCall(MI_ORIGIN, [&] { m_treePlotLinks->selectNearestEllipse(event); });
    });
    // The watcher lives in the window's thread and reports there, so finished() can touch widgets
    // although the work was done elsewhere.
    connect(&m_runWatcher, &QFutureWatcher<void>::finished, this,
            [this] { guardedCall(MI_ORIGIN, [&] { m_reductionRun->finished(); }); });

    ColorWidget *colorPanel = m_dataTab->addColorMenu();
    connect(colorPanel, &ColorWidget::colorChanged, this,
            [this](ColorState state) { guardedCall(MI_ORIGIN, [&] { m_dataTab->applyColors(state); }); });
    m_dataTab->setTabIcons();
    m_dataTab->setPlotButtonIcons();
    // clicked passes the button's checked state. It does not fire when the state is set in code,
    // so restoring the buttons does not come through here.
    connect(m_ui->timeSeriesButton, &QToolButton::clicked, this,
            [this](bool on) { m_ui->timeSeriesPlot->setVisible(on); });
    connect(m_ui->statsButton, &QToolButton::clicked, this, [this](bool on) { m_ui->statsPlot->setVisible(on); });
    // The click's state is not passed on, as the concordia plot also depends on the data: the same
    // method runs when channels or data change.
    connect(m_ui->concordiaButton, &QToolButton::clicked, this,
            [this] { guardedCall(MI_ORIGIN, [&] { m_dataTab->showConcordiaWhereItApplies(); }); });
    FiltersWidget *filtersPanel = m_dataTab->addFilterMenu();
    connect(filtersPanel, &FiltersWidget::filtersChanged, this,
            [this](FiltersState state) { guardedCall(MI_ORIGIN, [&] { m_dataTab->applyFilters(state); }); });
    connect(m_ui->imagingGroupComboBox, &QComboBox::textActivated, this,
            [imaging](const QString &name) { guardedCall(MI_ORIGIN, [&] { imaging->chooseGroup(name); }); });
    connect(m_ui->thumbnailsSmallerButton, &QAbstractButton::clicked, this,
            [imaging] { guardedCall(MI_ORIGIN, [&] { imaging->thumbnailsSmaller(); }); });
    connect(m_ui->thumbnailsBiggerButton, &QAbstractButton::clicked, this,
            [imaging] { guardedCall(MI_ORIGIN, [&] { imaging->thumbnailsBigger(); }); });

    // The splitters are restored apart from the window itself, once the views and menus have been
    // added.
    WindowLayout::restoreSplitters(this);

    m_dataTab->setExportIcon();
    m_imagingPanel->setExportIcons();
    // Chosen before currentChanged is connected below, so the start on the first tab does not
    // refresh the Imaging note.
    m_ui->tabWidget->setCurrentIndex(0);

    m_resultExport = std::make_unique<ResultExport>(this);
    connect(m_ui->exportDataButton, &QToolButton::clicked, this,
            [this] { guardedCall(MI_ORIGIN, [&] { m_resultExport->openForm(); }); });

    const DataTab::ProcessActions process = m_dataTab->addProcessMenu();
    // Attached ahead of the connections below, so whatever it sets on the actions does not reach
    // the slots that store settings.
    m_reductionRun->attachProcessMenu(process);
    connect(process.traceElements, &QAction::toggled, this,
            [this](bool on) { guardedCall(MI_ORIGIN, [&] { m_dataTab->storeTraceElements(on); }); });
    // triggered and not toggled: followUseInternalStandards brings the action in line with the
    // scheme, and a check set in code must not store the setting and run the reduction again.
    connect(process.useInternalStandards, &QAction::triggered, this, [this](bool on) {
        guardedCall(MI_ORIGIN, [&] {
            // Stored before the run, which is to work with the new setting. Without automatic runs
            // the change waits for the next run.
            m_dataTab->storeUseInternalStandards(on);
            if (Settings::AutoRunDataReduction(Settings::instance()))
                m_reductionRun->run();
        });
    });
    // Kept for the slot in connectSessionObjects that follows the scheme's settings.
    m_useInternalStandards = process.useInternalStandards;
    connect(process.uPb, &QAction::toggled, this, [](bool on) { Settings::setUPbEnabled(Settings::instance(), on); });
    connect(process.uPbSettings, &QAction::triggered, this,
            [this] { guardedCall(MI_ORIGIN, [&] { SchemeSettingsDialog::openUPb(this); }); });
    connect(process.autoRun, &QAction::toggled, this,
            [](bool on) { Settings::setAutoRunDataReduction(Settings::instance(), on); });
    connect(m_ui->processButton, &QToolButton::clicked, this,
            [this] { guardedCall(MI_ORIGIN, [&] { m_reductionRun->run(); }); });

    const DataTab::CreateActions create = m_dataTab->addCreateMenu();
    // The action is the context object, so the connection ends with it, and the form opens
    // directly within the trigger.
    connect(
        create.group, &QAction::triggered, create.group,
        [this] { guardedCall(MI_ORIGIN, [&] { m_groupCreation->open(); }); }, Qt::DirectConnection);
    connect(
        create.selections, &QAction::triggered, create.selections,
        [] { guardedCall(MI_ORIGIN, [] { DataTab::openCreateSelections(); }); }, Qt::DirectConnection);
    connect(
        create.fromSignal, &QAction::triggered, create.fromSignal,
        [this] { guardedCall(MI_ORIGIN, [&] { DataTab::openSelectionsFromSignal(this); }); }, Qt::DirectConnection);
    connect(
        create.channel, &QAction::triggered, create.channel,
        [this] { guardedCall(MI_ORIGIN, [&] { m_channelCreation->open(); }); }, Qt::DirectConnection);
    // New data for channels that may already be on show: the maps are made again for the current
    // group, from the event loop.
    connect(
        ImportHelper::instance(), &ImportHelper::newDataAvailable, this,
        [imaging] { guardedCall(MI_ORIGIN, [&] { imaging->reimageCurrentGroup(); }); }, Qt::QueuedConnection);

    connect(m_ui->actionShow_Logs, &QAction::triggered, this, [this] { m_commands->showLogs(); });
    connect(m_ui->actionAbout, &QAction::triggered, this, [this] {
        guardedCall(MI_ORIGIN, [&] {
            // The dialog is shown without blocking, so it deletes itself when closed; as it is
            // given the window as its parent, it cannot outlive it.
            auto *about = new AboutDialog(this);
            about->setAttribute(Qt::WA_DeleteOnClose);
            about->show();
        });
    });
    // What the note has to say may have changed while another tab was in front, so each change of
    // tab brings it up to date.
    connect(m_ui->tabWidget, &QTabWidget::currentChanged, this,
            [this] { guardedCall(MI_ORIGIN, [&] { m_imagingPanel->hint()->refresh(); }); });

    // The data manager's edit and group reports and the scheme's settings, in that order; a session
    // reset replaces both senders.
    connectSessionObjects();
}

PlenarWindow::~PlenarWindow()
{
    // The overview's scene reports its emptied selection as it goes, when no control is left to show it.
    disconnect(m_imagingPanel->thumbnailsView()->scene(), nullptr, this, nullptr);
    // A run still working uses the data and objects of this window, so it has to end before
    // anything is deleted.
    m_runWatcher.waitForFinished();
    // Frees the struct of pointers and not the widgets, which belong to the window. The helpers
    // still hold this address, so none of their methods that use it may be called from here on.
    delete m_ui;
    m_runWatcher.setFuture(QFuture<void>());
    // The tree model and the image manager outlive the widgets that show them.
    delete takeCentralWidget();
    // Released here and not with the other members, so that its place is fixed: after the views
    // are gone and before the manager is deleted.
    m_dataTab.reset();
    delete m_imageManager;
}

// Called at the end of the constructor and after each session reset. It first drops the old
// connections, so calling it twice does not make a slot run twice.
void PlenarWindow::connectSessionObjects()
{
    // Qt accepts a connection whose sender is already gone and does nothing with it, so the loop
    // needs no check.
    for (const QMetaObject::Connection &connection : qAsConst(m_sessionConnections))
        disconnect(connection);
    m_sessionConnections.clear();
    DataManager *data = Session().data();
    // Queued, so the model and the tree have taken the new group before its row is spanned.
    m_sessionConnections << connect(
        data, &DataManager::selectionGroupCreated, this,
        [this] { guardedCall(MI_ORIGIN, [&] { m_treePlotLinks->spanGroupRows(); }); }, Qt::QueuedConnection);
    m_sessionConnections << connect(data, &DataManager::selectionChanged, this,
                                    [this](QSharedPointer<Selection> selection) {
                                        guardedCall(MI_ORIGIN, [&] { m_dataTab->selectionEdited(selection); });
                                    });
    m_sessionConnections << connect(data, &DataManager::selectionGroupChanged, this,
                                    [this](QSharedPointer<SelectionGroup> group) {
                                        guardedCall(MI_ORIGIN, [&] { m_dataTab->groupEdited(group); });
                                    });
    // The same signal as above, but direct: the group box gets its entry at once, without waiting
    // for the tree.
    m_sessionConnections << connect(data, &DataManager::selectionGroupCreated, this,
                                    [this](QSharedPointer<SelectionGroup> group) {
                                        guardedCall(MI_ORIGIN, [&] { m_imagingPanel->groupCreated(group); });
                                    });
    // Also direct, so a deleted group cannot be picked from the box in the meantime.
    m_sessionConnections << connect(data, &DataManager::selectionGroupDeleted, this,
                                    [this](QSharedPointer<SelectionGroup> group) {
                                        guardedCall(MI_ORIGIN, [&] { m_imagingPanel->groupDeleted(group); });
                                    });
    // Both signals take the same slot, because a channel added or removed can decide whether the
    // concordia plot applies. Being queued, it looks at the channels after the change is complete.
    for (auto signal : {&DataManager::channelCreated, &DataManager::channelDeleted})
        m_sessionConnections << connect(
            data, signal, this, [this] { guardedCall(MI_ORIGIN, [&] { m_dataTab->showConcordiaWhereItApplies(); }); },
            Qt::QueuedConnection);
    m_sessionConnections << connect(
        data, &DataManager::dataChanged, this,
        [this] { guardedCall(MI_ORIGIN, [&] { m_dataTab->showConcordiaWhereItApplies(); }); }, Qt::QueuedConnection);
    // Without a trace element scheme there is nothing to follow, and this connection is left out
    // until the next session reset.
    if (TraceElementsNext *scheme = DataProcessor::instance()->traceElements())
        m_sessionConnections << connect(scheme, &DataReductionScheme::settingsChanged, this, [this] {
            // Read when the signal arrives and not when it is connected, so the slot finds the
            // action as it is then and passes over a null one.
            if (m_useInternalStandards)
                m_dataTab->followUseInternalStandards(m_useInternalStandards);
        });
}

// The autosave and the session commands ask this through lambdas, so both go by the state that the
// reduction itself holds.
bool PlenarWindow::runInProgress() const
{
    return m_reductionRun->inProgress();
}

void PlenarWindow::setFileWatcherPath(const QString &path)
{
    // One folder is watched at a time, so the old ones are removed before the new path is added.
    // Qt warns when it is given an empty list to remove, hence the test.
    const QStringList watched = m_fileWatcher.directories();
    if (!watched.isEmpty())
        m_fileWatcher.removePaths(watched);
    qDebug() << "File watcher reset paths " << Q_FUNC_INFO;
    m_fileWatcher.addPath(path);
}

// Arrives queued from the watcher. The path is the watched folder and not the file that changed in
// it, so smartImport has to find out what is new.
void PlenarWindow::onWatchedFolderChanged(const QString &path)
{
    guardedCall(MI_ORIGIN, [&] { ImportHelper::instance()->smartImport(path); });
}

void PlenarWindow::closeEvent(QCloseEvent *event)
{
    // Starts as a refusal: if the check below is cut short by an error, the window stays open and
    // no changes are lost.
    bool allowed = false;
    // The test for a run comes first, and closeAllowed is not called when it refuses, so the user
    // is not asked about a close that cannot happen.
    guardedCall(MI_ORIGIN, [&] { allowed = !m_commands->refusedDuringRun() && WindowLayout::closeAllowed(this); });
    if (!allowed) {
        event->ignore();
        return;
    }
    // Guarded apart from the check above: the close is decided by now, and an error while the
    // layout is stored does not stop it.
    guardedCall(MI_ORIGIN, [&] {
        WindowLayout::store(this, m_ui);
        // A normal close: the session was saved or its changes given up.
        m_autosave->endNormally();
    });
    QMainWindow::closeEvent(event);
    // Told last, after the base class has handled the event; a refused close has returned before
    // this and does not reach the reduction.
    m_reductionRun->windowClosed();
}
