/*
 * Loads the small session into a real session window and takes one picture of each of its two
 * tabs. The data tab is prepared by hand: the tree is expanded, the plots are switched on, and a
 * standard's first selection is made active and plotted. The test is skipped where the folder of
 * exports is absent.
 */
#include "screenshots.h"
#include "smallsession.h"
#include "testregistry.h"
#include "windowkit.h"

#include "base/style.h"
#include "browser/datatreeview.h"
#include "browser/filterswidget.h"
#include "browser/statsplot.h"
#include "browser/timeseriesplot.h"
#include "plugins/pluginmanager.h"

#include <QTabWidget>

using namespace windowkit;

// The session window with a small session, as a user sees its two tabs.
class MainWindowScreenshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        freshStart();
        loadStyle();
        Plugins().findPlugins();
    }

    void tabs()
    {
        if (!smallSessionAvailable())
            QSKIP("The folder of real exports is not there.");
        PlenarWindow window;
        try {
            // An exception must not leave a test slot, so it is turned into a failure that carries
            // its message.
            loadSmallSession();
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        auto *tree = window.findChild<DataTreeView *>();
        tree->expandAll();
        child<QToolButton>(&window, "plotsButton")->click();
        window.findChild<FiltersWidget *>()->filtersChanged(FiltersState());

        DataManager *data = Session().data();
        const auto standard = data->selectionGroup(QStringLiteral("G_NIST610"));
        const auto channel = data->timeSeries(QStringLiteral("Sr88"), TimeSeriesData::AllTimeSeriesTypes);
        data->setActiveSelectionGroup(standard);
        data->setActiveSelection(standard->selections().first());
        // Both plots get the channel and selection made active above, so tree and plots agree;
        // first() needs a group with at least one selection.
        window.findChild<TimeSeriesPlot *>()->plotSelection(channel, standard->selections().first());
        window.findChild<StatsPlot *>()->plotStats(channel, standard, standard->selections().first());
        MIRELO_SCREENSHOT(&window, QStringLiteral("data.png"));

        child<QTabWidget>(&window, "tabWidget")->setCurrentIndex(1);
        MIRELO_SCREENSHOT(&window, QStringLiteral("imaging.png"));
        window.setProperty("CloseWithoutSaving", true);
    }
};

// A Q_OBJECT class in a .cpp file needs the .moc include below, or its meta-object stays
// undefined.
MIRELO_TEST(MainWindowScreenshots)
#include "screenshots.moc"
