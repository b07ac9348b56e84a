/*
 * Draws the filter panel, the time series plot and the statistics plot with fixed, made-up data
 * and saves a picture of each state. Each slot starts from an empty session, adds the channel and
 * selections it needs, and hands them to a widget inside a window on the stack. The random noise
 * is seeded, so its values repeat from run to run.
 */
#include "plotkit.h"
#include "screenshots.h"
#include "testregistry.h"

#include "browser/filterswidget.h"
#include "browser/statsplot.h"
#include "browser/timeseriesplot.h"
#include "widgets/overlaybutton.h"

#include <QAbstractItemModel>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using namespace plotkit;

namespace {

// A minute of gas blank, then a minute of ablation that decays, sampled every 0.25 s, from a
// morning of the session's day.
ChannelPtr ablationChannel(double origin)
{
    // 0 to 180 s in steps of 0.25 s gives 721 points; the last minute is background again.
    const arma::vec t = arma::regspace(0, 0.25, 180);
    arma::vec v(t.n_elem);
    arma::arma_rng::set_seed(7);
    const arma::vec noise = arma::randn(t.n_elem);
    for (arma::uword i = 0; i < t.n_elem; ++i) {
        const double s = t(i);
        // Both limits are exclusive, so the points at 60 and 120 s are still background. At 90 s
        // the signal is 2.0e5 * exp(-30 / 90), about 143,300.
        const double signal = (s > 60 && s < 120) ? 2.0e5 * std::exp(-(s - 60) / 90.0) : 0.0;
        // The noise grows with the square root of the level: its spread is about 52 on the
        // background of 300 and about 1,140 at 90 s.
        v(i) = 300 + signal + noise(i) * std::sqrt(300 + signal) * 3;
    }
    // The origin is added only here, so the shape above can be worked out in seconds from zero.
    return addChannel(QStringLiteral("Sr88"), t + origin, v);
}

} // namespace

class FiltersAndPlotsScreenshots : public QObject
{
    Q_OBJECT

    const double m_origin = QDateTime(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC).toMSecsSinceEpoch() / 1000.0;

private Q_SLOTS:
    // Qt Test calls init before and cleanup after each slot, so two slots can both register a
    // channel named "Sr88".
    void init() { resetStoreAndResults(); }
    void cleanup() { resetStoreAndResults(); }

    // As the session window shows it: 600 x 520, with two expression filters.
    void filtersPanel()
    {
        FiltersWidget panel;
        panel.setFixedSize(600, 520);
        panel.findChild<QToolButton *>(QStringLiteral("outputChannelsButton"))->click();
        panel.findChild<QToolButton *>(QStringLiteral("samplesSelectionsButton"))->click();
        auto *table = panel.findChild<QTableView *>(QStringLiteral("tableView"));
        auto *add = panel.findChild<QToolButton *>(QStringLiteral("addButton"));
        // Each click adds a row, and rows 0 and 1 are filled in below.
        add->click();
        add->click();
        QAbstractItemModel *model = table->model();
        model->setData(model->index(0, 0), QStringLiteral("SelectionName"));
        model->setData(model->index(0, 1), QStringLiteral("91500"));
        model->setData(model->index(1, 0), QStringLiteral("ResultValue"));
        model->setData(model->index(1, 1), QStringLiteral("U238_ppm > 100"));
        // Only the check state of the second row is changed; its text stays.
        model->setData(model->index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
        MIRELO_SCREENSHOT(&panel, QStringLiteral("filters-panel.png"));
    }

    void timeSeriesPlot()
    {
        const ChannelPtr channel = ablationChannel(m_origin);
        const GroupPtr group =
            Session().data()->createSelectionGroup(QStringLiteral("Samples"), SelectionGroup::sgSample);
        // Starts 10 s before the signal sets in at 60 s and ends 20 s before it stops.
        const SelectionPtr selection = addSelection(group, m_origin + 50, m_origin + 100);
        Session().data()->setActiveSelection(selection);
        QWidget window;
        window.resize(800, 420);
        auto *layout = new QVBoxLayout(&window);
        auto *plot = new TimeSeriesPlot(&window);
        layout->addWidget(plot);
        plot->plotSelection(channel, selection);
        MIRELO_SCREENSHOT(&window, QStringLiteral("timeseries-linear.png"));
        // The click switches the plot's scale between the two pictures.
        plot->findChild<OverlayButton *>()->click();
        MIRELO_SCREENSHOT(&window, QStringLiteral("timeseries-log.png"));
    }

    void statsPlot()
    {
        // Eight spots of one glass, each 20 s, scattered about one level.
        const double levels[] = {0.3, -1.2, 1.9, -0.4, 0.8, -1.7, 0.1, 0.2};
        // Eight blocks of 30 s, 120 points each. Ending at 239.75 rather than 240 keeps int(t /
        // 30) at 7 or less, inside levels.
        const arma::vec t = arma::regspace(0, 0.25, 8 * 30 - 0.25);
        arma::arma_rng::set_seed(11);
        arma::vec v = arma::randn(t.n_elem) * 40;
        for (arma::uword i = 0; i < t.n_elem; ++i)
            v(i) += 1000 * (1 + 0.02 * levels[int(t(i) / 30)]);
        const ChannelPtr channel = addChannel(QStringLiteral("Sr88"), t + m_origin, v);
        const GroupPtr group =
            Session().data()->createSelectionGroup(QStringLiteral("G_NIST610"), SelectionGroup::sgReferenceMaterial);
        QList<SelectionPtr> selections;
        // Each selection keeps 5 s away from both edges of its block: for i = 2 it covers 65 to 85
        // s of the block from 60 to 90 s.
        for (int i = 0; i < 8; ++i)
            selections << addSelection(group, m_origin + 30 * i + 5, m_origin + 30 * i + 25);
        QWidget window;
        window.resize(500, 380);
        auto *layout = new QVBoxLayout(&window);
        auto *plot = new StatsPlot(&window);
        layout->addWidget(plot);
        // The third spot has the highest level, 1000 * (1 + 0.02 * 1.9) = 1038.
        plot->plotStats(channel, group, selections.at(2));
        MIRELO_SCREENSHOT(&window, QStringLiteral("stats-plot.png"));
    }
};

MIRELO_TEST(FiltersAndPlotsScreenshots)
#include "shot_filtersandplots.moc"
