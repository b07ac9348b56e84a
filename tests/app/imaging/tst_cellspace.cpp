#include "appkit.h"
#include "imagingfixture.h"
#include "messagecapture.h"
#include "testregistry.h"

#include "cellspace.h"
#include "imagemanager.h"
#include "shell/logger.h"

#include <QSignalSpy>
#include <QtTest>

using MireloImaging::ImageType;

namespace {

// A manager on the scan's group and channels without making images.
void setUp(ImageManager &manager, const imgfix::Scan &scan, ImageType type = ImageType::CellSpace)
{
    manager.setImageType(type);
    manager.setSelectionGroup(scan.group, false);
    manager.setChannels(scan.channels, false);
}

double positionAt(const arma::vec &positions, double seconds)
{
    return positions[arma::uword(std::lround(seconds * 10))];
}

} // namespace

// The cell space: laser positions on the index time, extent, resolution and the selection grid.
class TestCellSpace : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { appkit::enterTemporaryWorkingFolder(); }

    void approximateFractions_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("numerator");
        QTest::addColumn<int>("denominator");
        QTest::newRow("2") << 2.0 << 2 << 1;
        QTest::newRow("1.5") << 1.5 << 3 << 2;
        QTest::newRow("0.333") << 0.333 << 1 << 3;
        QTest::newRow("-2.5") << -2.5 << -5 << 2;
    }
    void approximateFractions()
    {
        QFETCH(double, x);
        QFETCH(int, numerator);
        QFETCH(int, denominator);
        int n = 0, d = 0;
        approximateFraction(x, &n, &d);
        QCOMPARE(n, numerator);
        QCOMPARE(d, denominator);
    }

    void defaultPixelsPerSpotSetting()
    {
        QSettings settings;
        settings.remove(QStringLiteral("Imaging"));
        QCOMPARE(defaultPixelsPerSpot(settings), 7u);
        settings.setValue(QStringLiteral("Imaging/DefaultPixelsPerSpot"), QStringLiteral("many"));
        QCOMPARE(defaultPixelsPerSpot(settings), 0u);
        settings.remove(QStringLiteral("Imaging"));
    }

    // 20 µm spots at 10 µm steps: 2 pixels per spot, 0.1 pixels per micron.
    void optimizedResolution()
    {
        const imgfix::Scan scan = imgfix::buildScan();
        ImageManager manager;
        setUp(manager, scan);
        appkit::LoggerCapture log(Logger());
        QSignalSpy updated(&manager, &ImageManager::spaceUpdated);
        manager.buildCellSpace();
        QCOMPARE(updated.count(), 1);
        QCOMPARE(manager.pixelsPerMicron(), 0.1f);
        QCOMPARE(manager.pixelsPerSpot(), 2);
        QCOMPARE(log.count(spdlog::level::info, "Images for group Scan will use 2 pixels per spot (optimized)."), 1);
        // Points 0-9, 20-29 and 40-49; x from 0 to 90 µm, y 0, 10, 20; margins of half a spot.
        const arma::uvec indices = manager.selectionIndices();
        QCOMPARE(indices.n_elem, arma::uword(30));
        QCOMPARE(indices[10], arma::uword(20));
        QCOMPARE(manager.physicalMin(), QPointF(-10, -10));
        QCOMPARE(manager.physicalSize(), QSizeF(110, 40));
        QCOMPARE(manager.pixelSize(), QSize(11, 4));
        QCOMPARE(manager.aspectRatio(), float(110.0 / 40.0));
        QCOMPARE(positionAt(manager.xPositions(), 0.3), 30.0);
        QCOMPARE(positionAt(manager.yPositions(), 2.5), 10.0);
        // Outside the logs: 0.
        QCOMPARE(manager.xPositions()[59], 0.0);
        QCOMPARE(manager.spotWidths()[59], 0.0);
    }

    void resolutionLimit()
    {
        const imgfix::Scan scan = imgfix::buildScan();
        QSettings().setValue(QStringLiteral("Imaging/ImageLongLength"), 5.5);
        ImageManager manager;
        setUp(manager, scan);
        appkit::LoggerCapture log(Logger());
        MessageCapture messages;
        manager.buildCellSpace();
        QSettings().remove(QStringLiteral("Imaging/ImageLongLength"));
        QCOMPARE(manager.pixelsPerMicron(), 0.05f);
        QCOMPARE(manager.pixelsPerSpot(), 1);
        QCOMPARE(log.count(spdlog::level::info, "Images for group Scan will use 1 pixels per spot (max res. limited)."),
                 1);
        QVERIFY(messages.containsText(
            QStringLiteral("Error calculating optimized pixels per spot:  Optimized pixels per spot is too high.")));
    }

    // 4 pulses per second over a firing interval of one second: 5 pulses, x stepping by 25 µm.
    void pulsePositions()
    {
        const imgfix::Scan scan = imgfix::buildScan(imgfix::scanRows(20.0, 4.0));
        QSettings().setValue(QStringLiteral("Imaging/UsePulseCoords"), true);
        ImageManager manager;
        setUp(manager, scan);
        manager.buildCellSpace();
        QSettings().remove(QStringLiteral("Imaging/UsePulseCoords"));
        const arma::vec x = manager.xPositions();
        QCOMPARE(positionAt(x, 0.1), 0.0);
        QCOMPARE(positionAt(x, 0.3), 25.0);
        QCOMPARE(positionAt(x, 0.5), 50.0);
        QCOMPARE(positionAt(x, 0.9), 75.0);
        // Between two firing intervals the last pulse's position holds.
        QCOMPARE(positionAt(x, 1.5), 100.0);
        QCOMPARE(positionAt(manager.yPositions(), 2.3), 10.0);
    }

    void alternatingAdjustment()
    {
        const imgfix::Scan scan = imgfix::buildScan();
        QSettings().setValue(QStringLiteral("Imaging/AlternatingXAdjustment"), 5.0);
        ImageManager manager;
        setUp(manager, scan);
        manager.buildCellSpace();
        QSettings().remove(QStringLiteral("Imaging/AlternatingXAdjustment"));
        QCOMPARE(positionAt(manager.xPositions(), 0.2), 20.0);
        QCOMPARE(positionAt(manager.xPositions(), 2.2), 25.0);
        QCOMPARE(positionAt(manager.xPositions(), 4.2), 20.0);
    }

    void nothingToBuild()
    {
        const imgfix::Scan scan = imgfix::buildScan();
        ImageManager manager;
        QSignalSpy updated(&manager, &ImageManager::spaceUpdated);
        manager.buildCellSpace();
        setUp(manager, scan, ImageType::NotSet);
        manager.buildCellSpace();
        QCOMPARE(updated.count(), 0);
        QCOMPARE(manager.pixelsPerSpot(), 7);
    }

    // A failing build changes nothing of the previous cell space.
    void failedBuildChangesNothing()
    {
        const imgfix::Scan scan = imgfix::buildScan();
        ImageManager manager;
        setUp(manager, scan);
        manager.buildCellSpace();
        const CellSpace before = manager.cellSpace();
        const quint64 stamp = manager.cellSpaceStamp();
        // No index-time point inside any selection: the extent fails after positions were worked out.
        for (const QSharedPointer<Selection> &s : scan.group->selections()) {
            s->setStartTimestamp(imgfix::t0 + 100);
            s->setEndTimestamp(imgfix::t0 + 101);
        }
        Session().data()->setIndexTime(QSharedPointer<arma::vec>::create(arma::regspace(900.0, 959.0)));
        QSignalSpy updated(&manager, &ImageManager::spaceUpdated);
        QVERIFY_EXCEPTION_THROWN(manager.buildCellSpace(), std::exception);
        QCOMPARE(updated.count(), 0);
        QVERIFY(manager.cellSpace().sameSpace(before));
        QCOMPARE(manager.xPositions().n_elem, before.xPositions.n_elem);
        QCOMPARE(manager.cellSpaceStamp(), stamp);
    }

    // Values step 12 cannot turn into integers fail the build with the builders' own text.
    void nonFiniteResolutionFails()
    {
        imgfix::LaserRows rows = imgfix::scanRows(0.0);
        rows.x.zeros();
        rows.y.zeros();
        const imgfix::Scan scan = imgfix::buildScan(rows);
        ImageManager manager;
        setUp(manager, scan);
        try {
            manager.buildCellSpace();
            QFAIL("no exception");
        } catch (const std::runtime_error &e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("Image matrix too large. Maybe something is wrong with the log file?"));
        }
        QCOMPARE(manager.pixelsPerSpot(), 7);
        QCOMPARE(manager.pixelSize(), QSize(0, 0));
    }

    void slitAngleMargins()
    {
        imgfix::LaserRows rows = imgfix::scanRows();
        rows.height.fill(10.0);
        rows.angle[1] = 0.2;
        const imgfix::Scan scan = imgfix::buildScan(rows);
        ImageManager manager;
        setUp(manager, scan);
        manager.buildCellSpace();
        QCOMPARE(manager.physicalMin(), QPointF(-10, -10));
        rows.angle[1] = 0.05;
        const imgfix::Scan constant = imgfix::buildScan(rows);
        ImageManager other;
        setUp(other, constant);
        other.buildCellSpace();
        QCOMPARE(other.physicalMin(), QPointF(-10, -5));
    }

    // Selections as rows: S = 3 rows, the longest of 10 points, W = H = 500.
    void selectionGrid()
    {
        const imgfix::Scan scan = imgfix::buildScan();
        scan.group->selections().at(1)->setEndTimestamp(imgfix::t0 + 2.5);
        ImageManager manager;
        setUp(manager, scan, ImageType::FromSelections);
        manager.buildCellSpace();
        QCOMPARE(manager.pixelSize(), QSize(10, 3));
        QCOMPARE(manager.physicalMin(), QPointF(0, 0));
        const arma::vec x = manager.xPositions(), y = manager.yPositions();
        QCOMPARE(y[20], 250.0);
        QCOMPARE(y[40], 500.0);
        QCOMPARE(x[0], 0.0);
        QCOMPARE(x[9], 500.0);
        QCOMPARE(x[24], 250.0);
        QCOMPARE(manager.spotWidths()[0], 500.0 / 3);
        QCOMPARE(manager.selectionIndices().n_elem, arma::uword(25));
    }

    void boustrophedonGrid()
    {
        const imgfix::Scan scan = imgfix::buildScan();
        ImageManager manager;
        manager.read(QJsonObject{{"selectionMapType", "Boustrophedon"}});
        setUp(manager, scan, ImageType::FromSelections);
        manager.buildCellSpace();
        const arma::uvec indices = manager.selectionIndices();
        QCOMPARE(indices[0], arma::uword(0));
        QCOMPARE(indices[10], arma::uword(29));
        QCOMPARE(indices[19], arma::uword(20));
        QCOMPARE(manager.xPositions()[29], 0.0);
    }
};

MIRELO_TEST(TestCellSpace)
#include "tst_cellspace.moc"
