#include "imaging/imagingfixture.h"
#include "screenshots.h"
#include "smallsession.h"
#include "testregistry.h"
#include "windowkit.h"

#include "base/style.h"
#include "imaging/imagegraphicsitem2d.h"
#include "imaging/imagemanager.h"
#include "imaging/imagingthumbnailsview.h"
#include "import/importhelper.h"
#include "plugins/pluginmanager.h"
#include "widgets/channelscombobox.h"

#include <QComboBox>
#include <QGraphicsItem>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolButton>

using namespace windowkit;

namespace {

// A raster of twelve lines over the first two ablations of a real standard's export (8 s a line
// and 1 s between, 30 µm/s along x, 30 µm apart), its lines the selections of the group "Raster".
void loadRaster()
{
    Settings::instance()->setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
    ImportHelper::importFile(QStringLiteral(MIRELO_SHARED_DATA_DIR "/agilent/latools-test/STD-1.csv"));
    DataManager *data = Session().data();
    const double first = data->indexTime()->min();
    imgfix::LaserRows rows;
    const int lines = 12;
    for (auto *c :
         {&rows.t, &rows.state, &rows.x, &rows.y, &rows.width, &rows.height, &rows.shape, &rows.angle, &rows.rate})
        c->set_size(2 * lines);
    const auto group = data->createSelectionGroup(QStringLiteral("Raster"), SelectionGroup::sgSample);
    for (int k = 0; k < lines; ++k) {
        const double start = first + (k < 6 ? 27.0 : 105.0) + 9.0 * (k % 6);
        for (int e = 0; e < 2; ++e) {
            const int row = 2 * k + e;
            rows.t[row] = start + 8.0 * e;
            rows.state[row] = e == 0 ? 1.0 : 0.0;
            rows.x[row] = 240.0 * e;
            rows.y[row] = 30.0 * k;
            rows.width[row] = rows.height[row] = 30.0;
            rows.shape[row] = rows.angle[row] = 0.0;
            rows.rate[row] = 10.0;
        }
        imgfix::addSelection(group, start, start + 8.0, QStringLiteral("Line %1").arg(k + 1));
    }
    imgfix::addLaserLog(rows);
}

} // namespace

// The Imaging tab with the maps of a few channels, two of them selected with their limits set.
class ImagingOpsScreenshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        freshStart();
        loadStyle();
        Plugins().findPlugins();
    }

    void imaging()
    {
        if (!smallSessionAvailable())
            QSKIP("The folder of real exports is not there.");
        PlenarWindow window;
        window.resize(1440, 800);
        try {
            loadRaster();
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        child<QTabWidget>(&window, "tabWidget")->setCurrentIndex(1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto *groups = child<QComboBox>(&window, "imagingGroupComboBox");
        groups->setCurrentIndex(groups->findText(QStringLiteral("Raster")));
        emit groups->textActivated(QStringLiteral("Raster"));
        const QStringList names{"Mg24", "Al27", "Mn55", "Sr88", "Ba138"};
        QList<QSharedPointer<TimeSeriesData>> channels;
        for (const QString &name : names)
            channels << Session().data()->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
        auto *chooser = child<ChannelsComboBox>(&window, "imageChannelsComboBox");
        chooser->selectChannels(names);
        emit chooser->channelsChanged(channels);

        // Smaller thumbnails, so that the five maps fit the overview.
        for (int i = 0; i < 2; ++i)
            child<QToolButton>(&window, "thumbnailsSmallerButton")->click();
        ImageManager *manager = window.imageManager();
        auto *view = window.findChild<ImagingThumbnailsView *>();
        QVERIFY(QTest::qWaitFor([&] { return manager->imageCount() == 5 && !view->isProcessing(); }, 60000));

        // Sr88 and Ba138 selected: from zero up to their 99th percentile.
        for (const char *name : {"Sr88", "Ba138"})
            view->itemOf(manager->imageByName(name))->setSelected(true);
        auto *lower = child<QLineEdit>(&window, "lowerLimitLineEdit");
        lower->clear();
        QTest::keyClicks(lower, QStringLiteral("0"));
        auto *upperRule = child<QComboBox>(&window, "upperLimitTypeComboBox");
        upperRule->setCurrentIndex(upperRule->findText(QStringLiteral("99%")));
        emit upperRule->textActivated(upperRule->currentText());
        QVERIFY(QTest::qWaitFor([&] { return !view->isProcessing(); }, 60000));
        // The fields show the first selected map's limits as they are now.
        view->scene()->selectionChanged();
        QTest::qWait(300);
        MIRELO_SCREENSHOT(&window, QStringLiteral("imaging.png"));
        window.setProperty("CloseWithoutSaving", true);
    }
};

MIRELO_TEST(ImagingOpsScreenshots)
#include "shots_imaging.moc"
