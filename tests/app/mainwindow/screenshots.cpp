#include "screenshots.h"
#include "testregistry.h"
#include "windowkit.h"

#include "browser/datatreeview.h"
#include "browser/filterswidget.h"
#include "browser/statsplot.h"
#include "browser/timeseriesplot.h"
#include "channels/timeseriesdata.h"
#include "import/importhelper.h"
#include "plugins/pluginmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "shell/style.h"

#include <QTabWidget>

using namespace windowkit;

namespace {

// Two standards and two samples of a real export, with one selection on each file's ablation.
void loadSmallSession()
{
    const QString folder = QStringLiteral(MIRELO_SHARED_DATA_DIR "/agilent/latools-test/");
    // The exports' time stamps read "Oct 29 2015  03:06:01 pm".
    Settings::instance()->setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
    for (const char *file : {"STD-1.csv", "Sample-1.csv", "Sample-2.csv", "STD-2.csv"})
        ImportHelper::importFile(folder + QLatin1String(file));
    DataManager *data = Session().data();
    const QSharedPointer<TimeSeriesData> channel =
        data->timeSeries(QStringLiteral("Sr88"), TimeSeriesData::AllTimeSeriesTypes);
    const arma::vec time = *channel->time();
    // Each file holds about five minutes; the ablation runs from about 30 s to 90 s into it.
    const double first = time.min();
    const auto group = [data](const QString &name, SelectionGroup::SelectionGroupType type) {
        return data->createSelectionGroup(name, type);
    };
    const auto baseline = group(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
    const auto standard = group(QStringLiteral("G_NIST610"), SelectionGroup::sgReferenceMaterial);
    const auto samples = group(QStringLiteral("Samples"), SelectionGroup::sgSample);
    const QList<QPair<QSharedPointer<SelectionGroup>, double>> spans{
        {standard, 0}, {samples, 304}, {samples, 576}, {standard, 1151}};
    int n = 0;
    for (const auto &span : spans) {
        const double start = first + span.second;
        auto blank = QSharedPointer<Selection>::create(baseline, start + 2, start + 22, false);
        blank->setName(QStringLiteral("Baseline %1").arg(++n));
        baseline->addSelection(blank);
        auto ablation = QSharedPointer<Selection>::create(span.first, start + 35, start + 85, false);
        ablation->setName(QStringLiteral("%1 %2").arg(span.first->name()).arg(span.first->count() + 1));
        span.first->addSelection(ablation);
    }
    settle();
}

} // namespace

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
        if (!QFile::exists(QStringLiteral(MIRELO_SHARED_DATA_DIR "/agilent/latools-test/STD-1.csv")))
            QSKIP("The folder of real exports is not there.");
        PlenarWindow window;
        try {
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
        window.findChild<TimeSeriesPlot *>()->plotSelection(channel, standard->selections().first());
        window.findChild<StatsPlot *>()->plotStats(channel, standard, standard->selections().first());
        MIRELO_SCREENSHOT(&window, QStringLiteral("data.png"));

        child<QTabWidget>(&window, "tabWidget")->setCurrentIndex(1);
        MIRELO_SCREENSHOT(&window, QStringLiteral("imaging.png"));
        window.setProperty("CloseWithoutSaving", true);
    }
};

MIRELO_TEST(MainWindowScreenshots)
#include "screenshots.moc"
