/*
 * Ties the Data tab's widgets to the tree model, its filtering proxy, the stored settings and the
 * session's data. setUpModels() has to run before the filter, colour and count functions, because
 * m_model and m_proxy are null until then. The functions that add menus return their panel or
 * actions to the caller, which decides what those trigger. Edit reports pass through
 * selectionEdited() or groupEdited(), which let only the active group through to
 * redrawActivePlots().
 */
#include "window/datatab.h"

#include "base/iconfont.h"
#include "base/mpapplication.h"
#include "browser/browsersettings.h"
#include "browser/colorstate.h"
#include "browser/colorwidget.h"
#include "browser/createselectionsdialog.h"
#include "browser/datadelegate.h"
#include "browser/datamodel.h"
#include "browser/dataproxymodel.h"
#include "browser/filterswidget.h"
#include "browser/signalselectionsdialog.h"
#include "channels/timeseriesdata.h"
#include "preferences/plenarpreferences.h"
#include "schemes/dataprocessor.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "traceelementsnext.h"
#include "window/windowsettings.h"

#include "ui_plenarwindow.h"

#include <QListWidget>
#include <QMenu>
#include <QSignalBlocker>
#include <QWidgetAction>

namespace {

QIcon glyph(int codePoint)
{
    return Awesome()->icon(fa::Solid, codePoint, QVariantMap());
}

QIcon glyph(const char *name)
{
    return Awesome()->icon(QLatin1String(name), QVariantMap());
}

QAction *addCheckable(QMenu *menu, const QString &text, bool checked)
{
    QAction *action = menu->addAction(text);
    action->setCheckable(true);
    // The check is set before the action is returned, so a handler connected by the caller does
    // not see this first change.
    action->setChecked(checked);
    return action;
}

// The button's menu, opened by any click, for a panel of options.
QMenu *panelMenu(QToolButton *button, int codePoint)
{
    // setMenu() does not take ownership, so the button is made the menu's parent.
    auto *menu = new QMenu(button);
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIcon(glyph(codePoint));
    return menu;
}

void holdPanel(QMenu *menu, QWidget *panel)
{
    auto *action = new QWidgetAction(menu);
    // The action takes ownership of the panel. That is why addColorMenu() can create its panel
    // without a parent: it is freed together with the menu.
    action->setDefaultWidget(panel);
    menu->addAction(action);
}

} // namespace

DataTab::DataTab(QMainWindow *window, Ui::PlenarWindow *ui) : m_window(window), m_ui(ui) {}

DataTab::~DataTab()
{
    // Neither the view nor the proxy owns its model, and this one has no parent, so it is freed
    // here. If setUpModels() never ran, the pointer is null and the delete does nothing.
    delete m_model;
}

void DataTab::setUpModels()
{
    m_model = new DataModel();
    m_proxy = new DataProxyModel(m_window);
    m_proxy->setSourceModel(m_model);
    m_ui->treeView->setModel(m_proxy);
    // The view does not own its delegate; the parent given here frees it.
    m_ui->treeView->setItemDelegate(new DataDelegate(m_ui->treeView));
}

void DataTab::restorePlotVisibility()
{
    QSettings *settings = Settings::instance();
    m_ui->statsPlot->setVisible(Settings::StatsPlotVisible(settings));
    m_ui->timeSeriesPlot->setVisible(Settings::TimeSeriesPlotVisible(settings));
    m_ui->concordiaPlot->setVisible(Settings::ConcordiaPlotVisible(settings));
    m_ui->plotsFrame->setVisible(Settings::PlotsVisible(settings));
    // Has the last word on the concordia plot: it goes by the button's check, not by the setting
    // read above, and hides the plot where the session lacks U-Pb results. The button's check is
    // set from the setting in setPlotButtonIcons().
    showConcordiaWhereItApplies();
}

void DataTab::showConcordiaWhereItApplies()
{
    DataManager *data = Session().data();
    const auto all = TimeSeriesData::AllTimeSeriesTypes;
    // Both ratios must exist under exactly these names; with only one of them the button stays
    // disabled.
    const bool applies = data->timeSeriesExists(QStringLiteral("Final Pb206/U238"), all) &&
                         data->timeSeriesExists(QStringLiteral("Final Pb207/U235"), all);
    QToolButton *button = m_ui->concordiaButton;
    button->setEnabled(applies);
    button->setToolTip(applies ? QObject::tr("Show or hide the concordia diagram of the chosen group")
                               : QObject::tr("No U-Pb results in this session: the concordia diagram shows the U-Pb "
                                             "scheme's final ratios once it has run."));
    // The button keeps its check while disabled, so the diagram comes back by itself when this
    // runs again after the results have appeared.
    m_ui->concordiaPlot->setVisible(applies && button->isChecked());
}

ColorWidget *DataTab::addColorMenu()
{
    QMenu *menu = panelMenu(m_ui->dataColorButton, 0xF1FC);
    auto *panel = new ColorWidget(nullptr);
    holdPanel(menu, panel);
    return panel;
}

void DataTab::setTabIcons()
{
    // Tabs are addressed by position, so a change of their order has to be matched here.
    m_ui->tabWidget->setTabIcon(0, glyph(0xF0CE));
    m_ui->tabWidget->setTabIcon(1, glyph(0xF03E));
}

void DataTab::setPlotButtonIcons()
{
    m_ui->rmsButton->setIcon(glyph(0xF24E));
    m_ui->plotsButton->setIcon(glyph(0xF201));
    QSettings *settings = Settings::instance();
    // These three buttons emit toggled when their check changes; only plotsButton below is
    // silenced.
    m_ui->timeSeriesButton->setChecked(Settings::TimeSeriesPlotVisible(settings));
    m_ui->statsButton->setChecked(Settings::StatsPlotVisible(settings));
    m_ui->concordiaButton->setChecked(Settings::ConcordiaPlotVisible(settings));
    // The frame already follows the key; checking the button stores nothing.
    const QSignalBlocker quiet(m_ui->plotsButton);
    m_ui->plotsButton->setChecked(Settings::PlotsVisible(settings));
}

void DataTab::setExportIcon()
{
    m_ui->exportDataButton->setIcon(glyph(0xF093));
}

FiltersWidget *DataTab::addFilterMenu()
{
    QMenu *menu = panelMenu(m_ui->dataFilterButton, 0xF0B0);
    auto *panel = new FiltersWidget(menu);
    panel->setFixedSize(600, 520);
    holdPanel(menu, panel);
    return panel;
}

DataTab::ProcessActions DataTab::addProcessMenu()
{
    QSettings *settings = Settings::instance();
    QToolButton *button = m_ui->processButton;
    auto *menu = new QMenu(button);
    ProcessActions actions;
    actions.traceElements = addCheckable(menu, QObject::tr("Trace Elements"), Settings::TraceElementsEnabled(settings));
    actions.useInternalStandards =
        addCheckable(menu, QObject::tr("Use Internal Standards"), Settings::UseIntStds(settings));
    actions.uPb = addCheckable(menu, QObject::tr("U-Pb Geochronology"), Settings::UPbEnabled(settings));
    actions.uPbSettings = menu->addAction(QObject::tr("U-Pb Geochronology Settings..."));
    actions.uPbSettings->setObjectName(QStringLiteral("uPbSettingsAction"));
    menu->addSeparator();
    actions.autoRun = addCheckable(menu, QObject::tr(Settings::autoRunText), Settings::AutoRunDataReduction(settings));
    // The preferences may have changed the switch since.
    QAction *autoRun = actions.autoRun;
    // The pointer is captured by copy because actions is a local that is gone when the menu opens.
    // With the action as context, the connection ends when the action does. setChecked() emits
    // toggled only if the stored value differs from the check on show.
    QObject::connect(menu, &QMenu::aboutToShow, autoRun,
                     [autoRun] { autoRun->setChecked(Settings::AutoRunDataReduction(Settings::instance())); });
    button->setMenu(menu);
    button->setIcon(glyph("gear"));
    return actions;
}

DataTab::CreateActions DataTab::addCreateMenu()
{
    QToolButton *button = m_ui->createButton;
    auto *menu = new QMenu(button);
    CreateActions actions;
    actions.group = menu->addAction(QObject::tr("Group"));
    actions.selections = menu->addAction(QObject::tr("Selections"));
    actions.fromSignal = menu->addAction(QObject::tr("Selections from signal…"));
    actions.fromSignal->setObjectName(QStringLiteral("actionSelectionsFromSignal"));
    actions.channel = menu->addAction(QObject::tr("Channel"));
    button->setMenu(menu);
    button->setIcon(glyph("plus"));
    return actions;
}

void DataTab::applyFilters(const FiltersState &state)
{
    m_proxy->setFilters(state);
    showFilterCounts();
}

void DataTab::showFilterCounts()
{
    const QModelIndex root;
    int shownSelections = 0;
    // Top-level rows of the proxy are groups and their children are selections, so this adds up
    // what passed the filters, whether or not a group is expanded.
    for (int row = 0; row < m_proxy->rowCount(root); ++row)
        shownSelections += m_proxy->rowCount(m_proxy->index(row, 0, root));
    DataManager *data = Session().data();
    int selections = 0;
    // A group of any type but sample counts one more than its selections: a baseline group of 4
    // and a sample group of 10 give 5 + 10 = 15.
    for (const QSharedPointer<SelectionGroup> &group : data->selectionGroups())
        selections += group->count() + (group->type() != SelectionGroup::sgSample ? 1 : 0);
    // The group and selection totals come from the session, the channel total from the unfiltered
    // model, and the shown numbers from the proxy.
    m_ui->filterStatusLabel->setText(filterCountsText(m_proxy->rowCount(root), data->selectionGroupNames().size(),
                                                      shownSelections, selections, m_proxy->columnCount(root),
                                                      m_model->columnCount(root)));
}

QString DataTab::filterCountsText(int shownGroups, int groups, int shownSelections, int selections, int shownChannels,
                                  int channels)
{
    // Each arg() fills the lowest place marker left, so the order of the calls must follow the
    // text: 2, 3, 10, 15, 4, 6 reads "2 / 3 groups, 10 / 15 selections, 4 / 6 channels (shown /
    // total)".
    return QStringLiteral("%1 / %2 groups, %3 / %4 selections, %5 / %6 channels (shown / total)")
        .arg(shownGroups)
        .arg(groups)
        .arg(shownSelections)
        .arg(selections)
        .arg(shownChannels)
        .arg(channels);
}

void DataTab::applyColors(const ColorState &state)
{
    m_model->setColorMode(int(state.mode));
    // The mode also drives the on/off switch, so applying a state replaces whatever setColoring()
    // last set.
    m_model->setColorsEnabled(state.mode != MireloPlenar::NoColor);
    m_model->setGradient(state.gradient);
    m_model->setHighlightChannels(state.highlightChannels);
    m_model->setHighlightGroups(state.highlightGroups);
    m_proxy->invalidate();
}

void DataTab::setColoring(bool on)
{
    // Touches the switch alone; mode, gradient and highlights are not passed again, so the caller
    // needs no ColorState to turn colours back on.
    m_model->setColorsEnabled(on);
}

void DataTab::showPlotsFrame(bool shown)
{
    m_ui->plotsFrame->setVisible(shown);
    Settings::setPlotsVisible(Settings::instance(), shown);
}

void DataTab::showPlotsFor(const MireloPlenar::GroupPtr &group, const MireloPlenar::SelectionPtr &selection)
{
    // Without both a group and a selection the frame stays as it is, shown or hidden.
    if (!group || !selection)
        return;
    m_ui->plotsButton->setChecked(true);
    // setChecked() signals only a change, so the frame is shown explicitly as well, for the case
    // that the button was already checked.
    m_ui->plotsFrame->show();
}

void DataTab::selectionEdited(const MireloPlenar::SelectionPtr &selection)
{
    if (selection && selection->group() == Session().data()->activeSelectionGroup())
        redrawActivePlots();
}

void DataTab::groupEdited(const MireloPlenar::GroupPtr &group)
{
    if (group && group == Session().data()->activeSelectionGroup())
        redrawActivePlots();
}

void DataTab::redrawActivePlots()
{
    // With no current cell the index is invalid and its data converts to a null pointer, which
    // skips the stats plot below.
    const auto channel =
        m_ui->treeView->currentIndex().data(DataModel::ChannelRole).value<QSharedPointer<TimeSeriesData>>();
    DataManager *data = Session().data();
    const QSharedPointer<SelectionGroup> group = data->activeSelectionGroup();
    const QSharedPointer<Selection> selection = data->activeSelection();
    // The concordia plot shows the group whatever cell of it is current (its row, its name).
    m_ui->concordiaPlot->updatePlot(group, selection, false);
    if (channel)
        m_ui->statsPlot->plotStats(channel, group, selection);
}

void DataTab::storeTraceElements(bool on)
{
    Settings::setTraceElementsEnabled(Settings::instance(), on);
    m_model->setupColumns();
}

void DataTab::storeUseInternalStandards(bool on)
{
    Settings::setUseIntStds(Settings::instance(), on);
    // The signal is emitted on the scheme's behalf so that its listeners learn of the new setting.
    // Without a trace-element scheme the choice is only stored.
    if (TraceElementsNext *scheme = DataProcessor::instance()->traceElements())
        emit scheme->settingsChanged();
}

void DataTab::followUseInternalStandards(QAction *entry)
{
    const bool stored = Settings::UseIntStds(Settings::instance());
    // Brings the entry in line with a choice stored elsewhere; when they already agree, the entry
    // is left alone and emits nothing.
    if (entry->isChecked() != stored)
        entry->setChecked(stored);
}

void DataTab::openReferenceMaterials()
{
    auto *preferences = new PlenarPreferences(nullptr);
    preferences->show();
    // show() returns at once and the window has no parent, so closing it is what frees it.
    preferences->setAttribute(Qt::WA_DeleteOnClose);
    preferences->pageList()->setCurrentRow(PlenarPreferences::ReferenceMaterialsPage);
}

void DataTab::openSelectionsFromSignal(QWidget *parent)
{
    // Lives on the stack because exec() returns only after closing. It must therefore not get the
    // delete-on-close attribute, which would delete it a second time.
    SignalSelectionsDialog dialog(parent);
    dialog.exec();
}

void DataTab::openCreateSelections()
{
    auto *dialog = new CreateSelectionsDialog(nullptr);
    // exec() deletes the dialog on its way out, so it has to be on the heap and must not be used
    // afterwards.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->exec();
}
