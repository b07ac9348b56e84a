/*
 * Keeps a session window's arrangement between runs through the shared settings object. What store
 * writes for state, geometry and splitters, restoreWindow and restoreSplitters read back; the plot
 * buttons' checks are only written here.
 */
#include "window/windowlayout.h"

#include "base/screenfit.h"
#include "base/shellsettings.h"
#include "base/splitterstate.h"
#include "window/sessionsaveprompt.h"
#include "window/windowsettings.h"

#include "ui_plenarwindow.h"

#include <QFileInfo>
#include <QMenu>

namespace WindowLayout {

QMenu *addRecentSessionsMenu(QMainWindow *window, Ui::PlenarWindow *ui)
{
    auto *menu = new QMenu(QObject::tr("Recent Sessions"), window);
    menu->setObjectName(QStringLiteral("recentSessionsMenu"));
    // insertMenu places the menu before the given action, and the window as parent deletes it.
    ui->menuFile->insertMenu(ui->actionSave_Session, menu);
    return menu;
}

void restoreWindow(QMainWindow *window)
{
    QSettings *settings = Settings::instance();
    const QByteArray state = Settings::WindowState(settings);
    // Empty bytes are the setting's default, so with nothing stored the window keeps the layout it
    // was built with. The version 0 must equal the one store passes to saveState, or restoreState
    // refuses the bytes.
    if (!state.isEmpty())
        window->restoreState(state, 0);
    const QByteArray geometry = Settings::WindowGeometry(settings);
    if (!geometry.isEmpty())
        window->restoreGeometry(geometry);
    // A remembered place on a screen no longer there, or a size larger than this one.
    ScreenFit::fitNowAndWhenShown(window);
}

void restoreSplitters(QMainWindow *window)
{
    mapFromByteArray(window, Settings::SplitterState(Settings::instance()));
}

bool closeAllowed(QMainWindow *window)
{
    // An unset property converts to false, so the save question is asked; a true one skips the
    // question altogether.
    return window->property("CloseWithoutSaving").toBool() || maybeSaveSession();
}

void store(QMainWindow *window, Ui::PlenarWindow *ui)
{
    QSettings *settings = Settings::instance();
    Settings::setWindowState(settings, window->saveState(0));
    Settings::setWindowGeometry(settings, window->saveGeometry());
    Settings::setSplitterState(settings, mapToByteArray(window));
    Settings::setStatsPlotVisible(settings, ui->statsButton->isChecked());
    Settings::setTimeSeriesPlotVisible(settings, ui->timeSeriesButton->isChecked());
    Settings::setConcordiaPlotVisible(settings, ui->concordiaButton->isChecked());
    Settings::setPlotsVisible(settings, ui->plotsButton->isChecked());
}

} // namespace WindowLayout
