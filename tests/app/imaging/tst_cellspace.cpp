/*
 * Checks how ImageManager turns a laser log and a group of selections into a cell space: a
 * position and spot width for each index-time point, the physical extent, the pixel size and the
 * resolution. Most tests build a small synthetic scan, hand it to a manager through setUp, call
 * buildCellSpace and compare the result with numbers that can be worked out by hand. Others cover
 * settings that alter the positions, builds that do nothing or fail, the shared copy, and the grid
 * made from selections instead of the log. The last one runs a real export and derives its
 * expectations from the scan lines alone. Settings are global, so a test that sets one removes it
 * straight after the build.
 */
#include "agilentscan.h"
#include "appkit.h"
#include "imagingfixture.h"
#include "messagecapture.h"
#include "testregistry.h"

#include "base/logger.h"
#include "cellspace.h"
#include "imagemanager.h"
#include "mireloimage.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using MireloImaging::ImageType;

namespace {

// A manager on the scan's group and channels without making images.
void setUp(ImageManager &manager, const imgfix::Scan &scan, ImageType type = ImageType::CellSpace)
{
    // The false arguments hold back the build, so a test can install its spies and log captures
    // first and then call buildCellSpace itself.
    manager.setImageType(type);
    manager.setSelectionGroup(scan.group, false);
    manager.setChannels(scan.channels, false);
}

// The index time has ten points per second, so 2.5 s is element 25. Rounding picks the nearest
// element where the product is not an exact whole number.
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
        // The numerator carries the sign and the denominator stays positive, as in -5 / 2 below. A
        // value close to a simple fraction gives that fraction: 0.333 becomes 1 / 3 and not 333 /
        // 1000.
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
        // Removing the group's name removes the keys below it too, so the first check sees no
        // stored value and gets the default of 7.
        settings.remove(QStringLiteral("Imaging"));
        QCOMPARE(defaultPixelsPerSpot(settings), 7u);
        settings.setValue(QStringLiteral("Imaging/DefaultPixelsPerSpot"), QStringLiteral("many"));
        // A stored text that is no number gives 0 and not the default; the default stands in only
        // for a missing key.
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
        // The spy is set up after setUp and before the build, so the single signal expected below
        // comes from buildCellSpace.
        QSignalSpy updated(&manager, &ImageManager::spaceUpdated);
        manager.buildCellSpace();
        QCOMPARE(updated.count(), 1);
        QCOMPARE(manager.pixelsPerMicron(), 0.1f);
        QCOMPARE(manager.pixelsPerSpot(), 2);
        QCOMPARE(log.count(spdlog::level::info, "Images for group Scan will use 2 pixels per spot (optimized)."), 1);
        // Points 0-9, 20-29 and 40-49; x from 0 to 90 µm, y 0, 10, 20; margins of half a spot.
        const arma::uvec indices = manager.selectionIndices();
        QCOMPARE(indices.n_elem, arma::uword(30));
        // The eleventh selected point is 20, because points 10 to 19 fall between the first two
        // lines and belong to no selection.
        QCOMPARE(indices[10], arma::uword(20));
        QCOMPARE(manager.physicalMin(), QPointF(-10, -10));
        // x covers 90 µm and y 20 µm; 10 µm of margin on both sides makes 110 x 40. At 0.1 pixels
        // per micron that is 11 x 4 pixels.
        QCOMPARE(manager.physicalSize(), QSizeF(110, 40));
        QCOMPARE(manager.pixelSize(), QSize(11, 4));
        QCOMPARE(manager.aspectRatio(), float(110.0 / 40.0));
        // Point 3 is three steps of 10 µm into the first line; point 25 below lies on the second
        // line, at y = 10.
        QCOMPARE(positionAt(manager.xPositions(), 0.3), 30.0);
        QCOMPARE(positionAt(manager.yPositions(), 2.5), 10.0);
        // Outside the logs: 0.
        QCOMPARE(manager.xPositions()[59], 0.0);
        QCOMPARE(manager.spotWidths()[59], 0.0);
    }

    void resolutionLimit()
    {
        const imgfix::Scan scan = imgfix::buildScan();
        // The long side is 110 µm, so a limit of 5.5 pixels allows 5.5 / 110 = 0.05 pixels per
        // micron, half of the optimized 0.1. A 20 µm spot then gets 20 x 0.05 = 1 pixel.
        QSettings().setValue(QStringLiteral("Imaging/ImageLongLength"), 5.5);
        ImageManager manager;
        setUp(manager, scan);
        appkit::LoggerCapture log(Logger());
        MessageCapture messages;
        manager.buildCellSpace();
        // The setting is removed before the first comparison, since a failing QCOMPARE returns at
        // once and would leave it behind for later tests.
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
        // The pulses fall at 0, 0.25, 0.5, 0.75 and 1 s, at x = 0, 25, 50, 75 and 100. A point
        // takes the position of the last pulse at or before it: 0.3 s follows the pulse at 0.25 s
        // and gets 25, while 0.9 s still has 75.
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
        // Only every other line is shifted. The same place, 0.2 s into a line, is x = 20 on the
        // first and third lines and 20 + 5 = 25 on the second.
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
        // The first build has neither group nor channels. The second has both but no image type.
        // Each returns quietly, without a signal, and leaves the initial 7 pixels per spot.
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
        // This has to be a copy; a reference would follow the manager, and the comparison after
        // the failed build would prove nothing.
        const CellSpace before = manager.cellSpace();
        const quint64 stamp = manager.cellSpaceStamp();
        // No index-time point inside any selection: the extent fails after positions were worked out.
        for (const QSharedPointer<Selection> &s : scan.group->selections()) {
            s->setStartTimestamp(imgfix::t0 + 100);
            s->setEndTimestamp(imgfix::t0 + 101);
        }
        // The new index time has 60 points, one per second from 900 to 959, and none of them falls
        // into the one-second selections set above.
        Session().data()->setIndexTime(QSharedPointer<arma::vec>::create(arma::regspace(900.0, 959.0)));
        QSignalSpy updated(&manager, &ImageManager::spaceUpdated);
        QVERIFY_EXCEPTION_THROWN(manager.buildCellSpace(), std::exception);
        QCOMPARE(updated.count(), 0);
        // The build must put its results in place only once the whole calculation has succeeded.
        // Storing positions as they are worked out would break this check, or the check of the
        // stamp below.
        QVERIFY(manager.cellSpace().sameSpace(before));
        QCOMPARE(manager.xPositions().n_elem, before.xPositions.n_elem);
        QCOMPARE(manager.cellSpaceStamp(), stamp);
    }

    // The shared copy is made once and follows a read that changes the space.
    void sharedCopyFollowsTheSpace()
    {
        const imgfix::Scan scan = imgfix::buildScan();
        ImageManager manager;
        setUp(manager, scan);
        manager.buildCellSpace();
        const QSharedPointer<const CellSpace> first = manager.sharedCellSpace();
        QVERIFY(first->sameSpace(manager.cellSpace()));
        // Asking again without a change returns the same object, so holders can compare pointers
        // to see whether the space has changed.
        QCOMPARE(manager.sharedCellSpace(), first);
        // Reading a key that does not touch the space must not replace the shared copy.
        manager.read(QJsonObject{{"cacheType", "None"}});
        QCOMPARE(manager.sharedCellSpace(), first);
        // Now a new copy is made with the new resolution, while the positions carry over. The
        // object in first stays valid, since it is shared and constant.
        manager.read(QJsonObject{{"pixelsPerMicron", 3.0}, {"pixelsPerSpot", 4.0}});
        QCOMPARE(manager.sharedCellSpace()->pixelsPerMicron, 3.0f);
        QCOMPARE(manager.sharedCellSpace()->pixelsPerSpot, 4);
        QCOMPARE(manager.sharedCellSpace()->xPositions.n_elem, first->xPositions.n_elem);
    }

    // Values step 12 cannot turn into integers fail the build with the builders' own text.
    void nonFiniteResolutionFails()
    {
        // With zero passed for the spot and every position at the origin, the extent has no size,
        // and no finite resolution can be derived from it.
        imgfix::LaserRows rows = imgfix::scanRows(0.0);
        rows.x.zeros();
        rows.y.zeros();
        const imgfix::Scan scan = imgfix::buildScan(rows);
        ImageManager manager;
        setUp(manager, scan);
        try {
            manager.buildCellSpace();
            // QFAIL records the failure and returns without throwing, so the handler below sees
            // only what the build itself throws.
            QFAIL("no exception");
        } catch (const std::runtime_error &e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("Image matrix too large. Maybe something is wrong with the log file?"));
        }
        // After the failure the manager still has its initial values.
        QCOMPARE(manager.pixelsPerSpot(), 7);
        QCOMPARE(manager.pixelSize(), QSize(0, 0));
    }

    void slitAngleMargins()
    {
        imgfix::LaserRows rows = imgfix::scanRows();
        // The spot is now 20 wide and 10 high, so the margin in y shows whether the height or the
        // larger side was used.
        rows.height.fill(10.0);
        // One row's angle differs clearly from the rest, so the height alone no longer describes
        // the reach in y, and the margin is 10, half of the larger side.
        rows.angle[1] = 0.2;
        const imgfix::Scan scan = imgfix::buildScan(rows);
        ImageManager manager;
        setUp(manager, scan);
        manager.buildCellSpace();
        QCOMPARE(manager.physicalMin(), QPointF(-10, -10));
        // A difference of 0.05 still counts as a constant angle, and the margin in y falls to half
        // the height, 5. The limit lies somewhere between 0.05 and 0.2.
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
        // The second row is cut to points 20 to 24, as the point at 2.5 s is no longer included.
        // That leaves 10 + 5 + 10 = 25 selected points.
        scan.group->selections().at(1)->setEndTimestamp(imgfix::t0 + 2.5);
        ImageManager manager;
        setUp(manager, scan, ImageType::FromSelections);
        manager.buildCellSpace();
        QCOMPARE(manager.pixelSize(), QSize(10, 3));
        QCOMPARE(manager.physicalMin(), QPointF(0, 0));
        const arma::vec x = manager.xPositions(), y = manager.yPositions();
        // Three rows spread over a height of 500 lie at 0, 250 and 500.
        QCOMPARE(y[20], 250.0);
        QCOMPARE(y[40], 500.0);
        QCOMPARE(x[0], 0.0);
        QCOMPARE(x[9], 500.0);
        // Point 24 is the last of the short row. Its 5 points are half of the longest row's 10, so
        // the row ends at half the width instead of being stretched to 500.
        QCOMPARE(x[24], 250.0);
        QCOMPARE(manager.spotWidths()[0], 500.0 / 3);
        QCOMPARE(manager.selectionIndices().n_elem, arma::uword(25));
    }

    void boustrophedonGrid()
    {
        const imgfix::Scan scan = imgfix::buildScan();
        ImageManager manager;
        // The map type is read before the group and channels are set, so it is in place when the
        // grid is built.
        manager.read(QJsonObject{{"selectionMapType", "Boustrophedon"}});
        setUp(manager, scan, ImageType::FromSelections);
        manager.buildCellSpace();
        const arma::uvec indices = manager.selectionIndices();
        QCOMPARE(indices[0], arma::uword(0));
        // The second row runs backwards: its place 10 holds point 29 and place 19 holds point 20,
        // so the last point of that row ends up at x = 0.
        QCOMPARE(indices[10], arma::uword(29));
        QCOMPARE(indices[19], arma::uword(20));
        QCOMPARE(manager.xPositions()[29], 0.0);
    }
    // A real export through the Agilent plug-in with a laser log written here: the positions, the
    // extent, the rows of pixels between the lines and a few pixels, worked out from the lines alone.
    void agilentExport()
    {
        imgfix::AgilentScan scan;
        if (!scan.available())
            QSKIP("the real exports are not beside this checkout");
        QTemporaryDir folder;
        const QString failure = scan.build(folder.path());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        ImageManager manager;
        manager.setImageType(ImageType::CellSpace);
        manager.setSelectionGroup(scan.group, false);
        manager.setChannels(scan.channels.mid(0, 1), true); // builds the cell space and makes the image
        QCOMPARE(manager.imageCount(), 1);

        // The points inside the lines, and where the laser was then.
        const arma::vec &t = scan.time;
        // The expected points are worked out without the manager: scan.position gives a finite x
        // only within a line. Both the points and their order have to match.
        std::vector<arma::uword> inside;
        for (arma::uword i = 0; i < t.n_elem; ++i)
            if (std::isfinite(scan.position(t[i]).x()))
                inside.push_back(i);
        const arma::uvec indices = manager.selectionIndices();
        QCOMPARE(std::vector<arma::uword>(indices.begin(), indices.end()), inside);
        const arma::vec x = manager.xPositions(), y = manager.yPositions();
        double xMin = 1e9, xMax = -1e9;
        for (arma::uword i : inside) {
            const QPointF at = scan.position(t[i]);
            // Log times are whole milliseconds: 0.01 µm at 10 µm/s.
            QVERIFY2(std::abs(x[i] - at.x()) < 0.01, qPrintable(QString::number(i)));
            QVERIFY2(std::abs(y[i] - at.y()) < 1e-6, qPrintable(QString::number(i)));
            QCOMPARE(manager.spotWidths()[i], scan.spot);
            xMin = std::min(xMin, at.x());
            xMax = std::max(xMax, at.x());
        }
        // Half a spot of margin around the positions, the extent made whole pixels (half a pixel at most).
        const double yMax = scan.spacing * (scan.lines - 1);
        const double ppm = manager.pixelsPerMicron();
        QVERIFY(ppm > 0);
        QVERIFY(std::abs(manager.physicalMin().x() - (xMin - 10)) < 0.01);
        QVERIFY(std::abs(manager.physicalMin().y() + 10) < 1e-6);
        // Rounding the extent to whole pixels moves it by at most half a pixel, 0.5 / ppm. The
        // extra 0.02 covers the 0.01 µm time error at either end; y is constant along a line and
        // needs only 1e-6.
        QVERIFY(std::abs(manager.physicalSize().width() - (xMax - xMin + 20)) <= 0.5 / ppm + 0.02);
        QVERIFY(std::abs(manager.physicalSize().height() - (yMax + 20)) <= 0.5 / ppm + 1e-6);

        QSharedPointer<MireloImage> image = manager.imageAt(0);
        const auto matrix = image->generateCellSpaceData();
        // The matrix has the manager's pixels, each 1 / ppm wide in both directions.
        QCOMPARE(int(matrix->n_rows), manager.pixelSize().width());
        QCOMPARE(int(matrix->n_cols), manager.pixelSize().height());
        // The matrix has a whole number of rows, so this also shows that the extent was adjusted
        // to fit whole pixels.
        QVERIFY(std::abs(matrix->n_rows - manager.physicalSize().width() * ppm) < 1e-4);
        QVERIFY(std::abs(matrix->n_cols - manager.physicalSize().height() * ppm) < 1e-4);

        // Pixel (r, c) lies at x = min x + r / ppm and y = min y + height - c / ppm.
        const arma::vec &values = *scan.channels.first()->data();
        const QPointF origin = manager.physicalMin();
        const double height = manager.physicalSize().height();
        const double pixel = 1.0 / ppm;
        int gapColumns = 0, lineColumns = 0;
        for (arma::uword c = 0; c < matrix->n_cols; ++c) {
            const double py = origin.y() + height - c * pixel;
            // The lines lie at multiples of the spacing, so this is the distance to the nearest
            // multiple. With a spacing of 30, for example, py = 32 gives 2 and py = 45 gives 15.
            const double fromLine = std::abs(py - scan.spacing * std::round(py / scan.spacing));
            // One pixel is added to the spot's radius because painting snaps to whole pixels.
            // Columns between this limit and the one for lines below are left unchecked, as
            // rounding decides whether they are painted.
            if (fromLine > scan.spot / 2 + pixel) {
                // Between two lines nothing is painted.
                ++gapColumns;
                QVERIFY2(matrix->col(c).has_nan() && !matrix->col(c).is_finite(), qPrintable(QString::number(c)));
                QVERIFY2(arma::uvec(arma::find_finite(matrix->col(c))).is_empty(), qPrintable(QString::number(c)));
            } else if (fromLine < pixel && py > -pixel && py < yMax + pixel) {
                // On a line: every pixel along it is painted by the points within a spot's radius.
                ++lineColumns;
                for (arma::uword r = 0; r < matrix->n_rows; ++r) {
                    // Pixels within one pixel of the line's ends, or beyond them, are skipped,
                    // because rounding decides there whether a point reaches them.
                    const double px = origin.x() + r * pixel;
                    if (px < xMin + pixel || px > xMax - pixel)
                        continue;
                    const float v = (*matrix)(r, c);
                    QVERIFY2(std::isfinite(v), qPrintable(QStringLiteral("%1, %2").arg(r).arg(c)));
                    double lo = 1e300, hi = -1e300;
                    // Points up to two pixels beyond the spot's radius are taken as possible
                    // sources. Whichever of them painted the pixel, or an average of them, the
                    // value must lie between their smallest and largest. With no point near, lo
                    // stays above hi and the check fails.
                    for (arma::uword i : inside)
                        if (std::hypot(x[i] - px, y[i] - py) <= scan.spot / 2 + 2 * pixel) {
                            lo = std::min(lo, values[i]);
                            hi = std::max(hi, values[i]);
                        }
                    // The map holds floats and the channel doubles, so the bounds are widened by
                    // 1e-4 of hi, and by 1e-4 at least: for hi = 50000 that is 5.
                    const double slack = 1e-4 * std::max(1.0, std::abs(hi));
                    QVERIFY2(
                        v >= lo - slack && v <= hi + slack,
                        qPrintable(QStringLiteral("%1, %2: %3 outside %4..%5").arg(r).arg(c).arg(v).arg(lo).arg(hi)));
                }
            }
        }
        // Without these counts the loop could pass having checked nothing. n lines have n - 1
        // gaps, and each gap and each line must have supplied at least one column on average.
        QVERIFY(gapColumns >= scan.lines - 1);
        QVERIFY(lineColumns >= scan.lines);
    }
};

MIRELO_TEST(TestCellSpace)
#include "tst_cellspace.moc"
