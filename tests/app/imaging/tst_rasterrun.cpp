/*
 * Simulates laser raster runs in a temporary folder, imports them into the session and measures
 * the outcome against what the simulator recorded about the run. The steps depend on each other:
 * simulate() writes the files, importRun() fills the session from them, and the maps or hints are
 * then drawn from that session. As the session is shared by the whole program, init() starts a new
 * one for each data row. Fixed seeds make the runs repeatable, and the tolerances for the maps
 * follow from the run's own sweep, speed and spot.
 */
#include "rasterrun.h"
#include "testregistry.h"

#include "window/imaginghint.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <vector>

namespace tst_rasterrun {

// These names serve as channel names, image names and file names of the true pictures, so they
// must agree with what the simulator writes. The edge checks also need Sr88 and Ba137 to be in the
// list.
const QStringList elements{"Zr90", "Hf178", "Y89", "P31", "Fe57", "Sr88", "Ba137"};

// Takes its argument by value because it removes and reorders entries. Values that are not finite
// go first, since a NaN breaks the ordering nth_element needs. For an even count it gives the
// upper of the two middle values: 1, 2, 3, 4 gives 3. An empty list gives NaN, which fails any
// later comparison with a tolerance.
double median(std::vector<double> values)
{
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return !std::isfinite(v); }),
                 values.end());
    if (values.empty())
        return arma::datum::nan;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// Gives an empty string for a hidden hint, so comparing with a text also checks that the hint is
// visible.
QString hintFor(ImageManager *manager)
{
    ImagingHint hint(manager, nullptr);
    hint.refresh();
    return hint.isHidden() ? QString() : hint.text();
}

} // namespace tst_rasterrun

using namespace tst_rasterrun;

// A raster run as the simulator writes it, through the import window (its laser log synchronised
// there) into maps on the cell space, compared with the run's true pictures; and logs that do not
// belong to their data, as the import window and the Imaging tab tell them.
class TestRasterRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Plugins().findPlugins(); }
    // Both data tests run several rows and look up things by name, such as the group "Map", so
    // channels and groups from the row before must not linger in the session.
    void init()
    {
        wfx::clearWindowSettings();
        wfx::useAgilentDates();
        Session().newSession();
        wfx::setMaterials({});
    }

    // The rows differ in spot, speed and area, and in whether the data come as one export or one
    // per line, so both forms must meet the same tolerances.
    void mapsMatchTheTruth_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("20 µm spot, one export")
            << QStringList{"--spot", "20", "--speed", "40", "--width", "800", "--height", "600"};
        QTest::newRow("10 µm spot, an export per line")
            << QStringList{"--spot", "10", "--speed", "20", "--width", "400", "--height", "300", "--per-line"};
    }

    void mapsMatchTheTruth()
    {
        QFETCH(QStringList, arguments);
        QTemporaryDir dir;
        const QString failure = rasterrun::simulate(dir.path(), arguments + QStringList{"--seed", "7"});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QJsonObject truth = rasterrun::truth(dir.path());
        QVERIFY(!truth.isEmpty());
        // The expectations come from the simulator's record and not from the arguments, so the
        // rows need no numbers of their own.
        const double spot = truth.value("spot_um").toDouble();
        const double speed = truth.value("scan_speed_um_s").toDouble();
        const double sweep = truth.value("sweep_s").toDouble();
        const double lineLength = truth.value("line_length_um").toDouble();
        const double spacing = truth.value("line_spacing_um").toDouble();
        const int lines = truth.value("lines").toInt();

        const rasterrun::Imported imported = rasterrun::importRun(dir.filePath("run"));
        QVERIFY2(imported.failure.isEmpty(), qPrintable(imported.failure + " | " + wfx::logTail()));
        // A successful import can still carry a note about a log that does not fit, as
        // mismatchedLogs shows, so the absence of a failure is not enough.
        QVERIFY2(imported.note.isEmpty(), qPrintable(imported.note));
        // The synchronisation found the clocks' offset for every line: to a sweep, with the wash-out's lag.
        QCOMPARE(imported.offsets.size(), lines);
        const double clockOffset = truth.value("clock_offset_s").toDouble();
        // Collected only to show all the offsets if one of them is off.
        QStringList found;
        for (double offset : imported.offsets)
            found << QString::number(offset, 'f', 3);
        for (double offset : imported.offsets)
            QVERIFY2(std::abs(offset - clockOffset) < 2 * sweep,
                     qPrintable(found.join(", ") + " | " + imported.counts));

        std::unique_ptr<ImageManager> manager = rasterrun::mapsOf(QStringLiteral("Map"), elements);
        QCOMPARE(manager->imageCount(), elements.size());
        {
            // The Imaging tab's note asks for a group and channels, and goes once a map is made.
            ImageManager watched;
            // Declared after the manager it points to, so it is destroyed first. Nobody calls
            // refresh() here, unlike in hintFor(): the hint has to follow the manager's changes by
            // itself.
            ImagingHint hint(&watched, nullptr);
            QCOMPARE(hint.text(), QStringLiteral("Choose a group and one or more channels above to draw maps."));
            watched.setImageType(MireloImaging::ImageType::CellSpace);
            watched.setSelectionGroup(Session().data()->selectionGroup(QStringLiteral("Map")), false);
            watched.setChannels({Session().data()->timeSeries(elements.first(), TimeSeriesData::tsInput)}, true);
            QCOMPARE(watched.imageCount(), 1);
            QVERIFY(hint.isHidden());
        }

        // Square pixels of one sweep's travel, the extent of the lines and a spot, from the log.
        const double pixel = 1.0 / double(manager->pixelsPerMicron());
        QVERIFY2(std::abs(pixel - speed * sweep) < 0.01 * speed * sweep, qPrintable(QString::number(pixel)));
        const QSizeF extent = manager->physicalSize();
        // The positions sampled along a line span its length to within one sweep's travel.
        QVERIFY2(std::abs(extent.width() - (lineLength + spot)) <= pixel + 1e-6,
                 qPrintable(QString::number(extent.width())));
        QVERIFY2(std::abs(extent.height() - (spacing * (lines - 1) + spot)) <= 0.5 * pixel,
                 qPrintable(QString::number(extent.height())));
        const QJsonArray first = truth.value("first_line_um").toArray();
        // From the first position sampled on a line, within one sweep of its start.
        const double fromStart = manager->physicalMin().x() - (first[0].toDouble() - spot / 2);
        QVERIFY2(fromStart > -0.05 && fromStart <= pixel + 1e-6, qPrintable(QString::number(fromStart)));
        QVERIFY(std::abs(manager->physicalMin().y() - (first[1].toDouble() - spot / 2)) < 0.05);

        const rasterrun::MapGeometry geometry{manager->physicalMin(), extent, pixel};
        const QJsonArray origin = truth.value("origin_um").toArray();
        const QPointF truthOrigin(origin[0].toDouble(), origin[1].toDouble());
        const double truthPixel = truth.value("pixel_um").toDouble();
        QHash<QString, arma::fmat> maps;
        for (const QString &element : elements) {
            const auto image = manager->imageByName(element);
            const arma::fmat map = *image->data();
            // Matrix rows run along x and columns along y, so the row count is compared with the
            // width. The edge searches below depend on this layout.
            QCOMPARE(int(map.n_rows), manager->pixelSize().width());
            QCOMPARE(int(map.n_cols), manager->pixelSize().height());
            QCOMPARE(double(map.n_rows) * pixel, extent.width());
            const arma::fmat picture = rasterrun::readPicture(dir.filePath("truth/" + element + ".npy"));
            QVERIFY(!picture.is_empty());
            // The true picture has its own origin and pixel size, so it is first brought onto the
            // map's grid; only then do cells with the same index mean the same place. A
            // correlation that came out as NaN would fail the check as well.
            const arma::fmat expected =
                rasterrun::truthOnMap(picture, truthOrigin, truthPixel, geometry, map.n_rows, map.n_cols);
            const double r = rasterrun::correlation(map, expected);
            QVERIFY2(r >= 0.95, qPrintable(QStringLiteral("%1: correlation %2").arg(element).arg(r)));
            maps.insert(element, map);
        }

        // The edge across the lines (Sr88 right of it) and the one along them (Ba137 below it).
        const QJsonObject edges = truth.value("edges_um").toObject();
        const double edgeX = edges.value("Sr88").toObject().value("x").toDouble();
        const double edgeY = edges.value("Ba137").toObject().value("y").toDouble();
        const arma::fmat &sr = maps.value("Sr88");
        // Rows two spots either side of the edge bound the search, so other steps in the map do
        // not interfere. With the map starting at 0, 10 µm pixels, a 20 µm spot and an edge at
        // 400, they are 36 and 44. The edge has to lie at least two spots inside the map, since a
        // negative value does not convert to an unsigned index.
        const arma::uword r0 = arma::uword((edgeX - 2 * spot - geometry.min.x()) / pixel);
        const arma::uword r1 = arma::uword((edgeX + 2 * spot - geometry.min.x()) / pixel);
        std::vector<double> across;
        for (arma::uword c = 0; c < sr.n_cols; ++c)
            across.push_back(geometry.x(rasterrun::stepAt(sr.col(c), r0, r1) - 0.5));
        // One estimate per column goes in, and the median keeps a few poor lines from shifting the
        // result.
        const double foundX = median(across);
        QVERIFY2(std::abs(foundX - edgeX) <= pixel, qPrintable(QString("x %1, true %2").arg(foundX).arg(edgeX)));

        const arma::fmat &ba = maps.value("Ba137");
        const double top = geometry.min.y() + extent.height();
        // Column 0 is at the top of the map, where y is largest, so the index grows as y falls and
        // the upper bound in y gives the lower index. With the top at 300, an edge at 150, a 20 µm
        // spot and 10 µm pixels, the columns are 11 and 19.
        const arma::uword c0 = arma::uword((top - (edgeY + 2 * spot)) / pixel);
        const arma::uword c1 = arma::uword((top - (edgeY - 2 * spot)) / pixel);
        std::vector<double> along;
        // The row is transposed into a column vector, the form in which the search for the step
        // got its data above.
        for (arma::uword r = 0; r < ba.n_rows; ++r)
            along.push_back(geometry.y(rasterrun::stepAt(arma::fvec(ba.row(r).t()), c0, c1) - 0.5));
        const double foundY = median(along);
        QVERIFY2(std::abs(foundY - edgeY) <= pixel, qPrintable(QString("y %1, true %2").arg(foundY).arg(edgeY)));
    }

    // Each row has two expected texts, one for the import window's note and one for the Imaging
    // tab's hint. For a log that does not fit, the hint is the same note with advice added. The
    // texts are compared whole, so a change of wording in the program has to be repeated here.
    void mismatchedLogs_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("withLog");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("imaging");
        const QString after = " Maps drawn with it put the data in the wrong places: import the laser log of this run.";
        const QString fewer =
            "The laser log does not match the data: the log has 12 lines, the data shows 16 ablations.";
        // The times follow from the run: 200 µm at 20 µm/s takes 10.0 s per line, and stretching
        // the log by 1.3 makes 13.0 s.
        const QString longer = "The laser log does not match the data: its lines last 13.0 s, the ablations in the "
                               "data 10.0 s.";
        QTest::newRow("no laser log")
            << QStringList() << false
            << "No laser log in this folder: the selections come from the signal, and the Imaging tab cannot draw "
               "maps without the laser's log of positions."
            << "Maps need a laser log: import the laser's log file together with the data files (Session ▸ New "
               "Session, or drop the log on the import window), then choose a group and channels above.";
        QTest::newRow("fewer lines") << QStringList{"--log-lines", "12"} << true << fewer << fewer + after;
        QTest::newRow("lines of another length")
            << QStringList{"--log-stretch", "1.3"} << true << longer << longer + after;
    }

    void mismatchedLogs()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, withLog);
        QFETCH(QString, window);
        QFETCH(QString, imaging);
        QTemporaryDir dir;
        const QString failure = rasterrun::simulate(
            dir.path(), arguments + QStringList{"--seed", "3", "--width", "200", "--height", "300", "--speed", "20"});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The log is deleted after the simulation, so the data files are still those of a complete
        // run.
        if (!withLog)
            QVERIFY(QFile::remove(dir.filePath("run/Map_log.csv")));
        const rasterrun::Imported imported = rasterrun::importRun(dir.filePath("run"));
        // A log that is absent or does not fit must not stop the import; it shows up in the note
        // alone.
        QVERIFY2(imported.failure.isEmpty(), qPrintable(imported.failure));
        QCOMPARE(imported.note, window);
        // This manager has no group and no channels, so the differences between the hints come
        // from the session that the import left behind.
        ImageManager manager;
        QCOMPARE(hintFor(&manager), imaging);
    }
};

MIRELO_TEST(TestRasterRun)
#include "tst_rasterrun.moc"
