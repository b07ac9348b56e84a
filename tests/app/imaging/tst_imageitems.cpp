/*
 * Tests the graphics items that turn an image's matrix into a map picture and a picture of its
 * scale, and the item that mixes channels into one RGB picture. A manager set up through JSON
 * gives the shape, turning and mirroring, and an item takes its size and transforms from it. Given
 * a matrix, the plot-based item renders only when the image's display hash has changed, which the
 * tests follow through a count of plots. Results are checked as sizes, single pixels and channel
 * bytes, or against a picture rendered separately. Tests that need measured data use the scan
 * fixture, the others images made on the spot.
 */
#include "base/settings.h"
#include "imagingfixture.h"
#include "testregistry.h"

#include "colormapcells.h"
#include "imagegraphicsitem2d.h"
#include "imagegraphicsitemrgb.h"
#include "imagemanager.h"
#include "mireloimage.h"
#include "packedvalue.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QtTest>

#include <memory>

using namespace MireloImaging;

namespace {

// Each inner list is one matrix row, which is one x position of the map. {{1, 2, 3, 4}} is
// therefore one cell wide and four high.
QSharedPointer<arma::fmat> matrixOf(std::initializer_list<std::initializer_list<float>> rows)
{
    return QSharedPointer<arma::fmat>::create(arma::fmat(rows));
}

// A manager of the given extent and display settings.
std::unique_ptr<ImageManager> shapedManager(QSizeF physical, double aspect, double rotation = 0, bool mirrorH = false,
                                            bool mirrorV = false)
{
    auto manager = std::make_unique<ImageManager>();
    // Only the display settings are read in, with no scan behind them, so tests using this manager
    // make their own images with looseImage.
    manager->read({{"physicalSize", PackedValue::pack(physical)},
                   {"aspectRatio", aspect},
                   {"rotation", rotation},
                   {"mirrorHorizontal", mirrorH},
                   {"mirrorVertical", mirrorV}});
    return manager;
}

QSharedPointer<MireloImage> looseImage(ImageManager *manager, const QString &name)
{
    // The image gets null for the selection group and the time series. It also gets the manager as
    // a raw pointer, so a test declares the manager first and lets it outlive the image and its
    // items.
    auto image = QSharedPointer<MireloImage>::create(manager, QSharedPointer<SelectionGroup>(),
                                                     QSharedPointer<TimeSeriesData>());
    image->setName(name);
    return image;
}

} // namespace

// The map items: sizes, turning and mirroring, rendering by display hash, the RGB composite.
class TestImageItems : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The settings are one object for the whole process, so values left by an earlier test are
    // cleared before each one.
    void init() { Settings::instance()->clear(); }

    void sizes()
    {
        auto manager = shapedManager(QSizeF(500, 500), 1.0);
        const auto image = looseImage(manager.get(), QStringLiteral("A"));
        ImageGraphicsItem2D full(manager.get(), image);
        ImageGraphicsItem2D thumb(manager.get(), image);
        thumb.setThumbnail(true);
        QCOMPARE(QSize(full.imageWidth(), full.imageHeight()), QSize(1500, 1500));
        // The thumbnail is the full size times the fraction 0.3: 1500 * 0.3 = 450.
        QCOMPARE(QSize(thumb.imageWidth(), thumb.imageHeight()), QSize(450, 450));
        // The bounds are one pixel larger than the picture each way, and the size hint below
        // follows the bounds: 450 becomes 451.
        QCOMPARE(full.boundingRect(), QRectF(0, 0, 1501, 1501));
        QCOMPARE(thumb.effectiveSizeHint(Qt::PreferredSize), QSizeF(451, 451));
        QCOMPARE(full.effectiveSizeHint(Qt::MaximumSize), QSizeF(10000, 10000));

        auto tall = shapedManager(QSizeF(400, 800), 0.5);
        ImageGraphicsItem2D portrait(tall.get(), looseImage(tall.get(), QStringLiteral("B")));
        // The longer side is 1500, so an aspect of 0.5 gives a width of 750.
        QCOMPARE(QSize(portrait.imageWidth(), portrait.imageHeight()), QSize(750, 1500));
    }

    void rotationsAndMirrors_data()
    {
        QTest::addColumn<double>("theta");
        QTest::addColumn<QPointF>("shift");
        QTest::addColumn<QSizeF>("bounds");
        // A 750 x 1500 picture (W x H).
        QTest::newRow("0") << 0.0 << QPointF(0, 0) << QSizeF(751, 1501);
        // Turning by 90 sends (x, y) to (-y, x), which puts the 1500 high picture at x from -1500
        // to 0. Moving it right by 1500 brings it back to the origin. The other rows follow in the
        // same way, and 90 and 270 swap the sides of the bounds.
        QTest::newRow("90") << 90.0 << QPointF(1500, 0) << QSizeF(1501, 751);
        QTest::newRow("180") << 180.0 << QPointF(750, 1500) << QSizeF(751, 1501);
        QTest::newRow("270") << 270.0 << QPointF(0, 750) << QSizeF(1501, 751);
    }
    void rotationsAndMirrors()
    {
        QFETCH(double, theta);
        QFETCH(QPointF, shift);
        QFETCH(QSizeF, bounds);
        auto manager = shapedManager(QSizeF(400, 800), 0.5, theta);
        ImageGraphicsItem2D item(manager.get(), looseImage(manager.get(), QStringLiteral("A")));
        const QTransform t = item.rotationTransform();
        QVERIFY(std::abs(t.dx() - shift.x()) < 1e-6 && std::abs(t.dy() - shift.y()) < 1e-6);
        // The turned picture starts at the origin.
        const QRectF turned = t.mapRect(QRectF(0, 0, 750, 1500));
        QVERIFY(std::abs(turned.left()) < 1e-6 && std::abs(turned.top()) < 1e-6);
        QCOMPARE(item.boundingRect().size(), bounds);

        auto mirrored = shapedManager(QSizeF(400, 800), 0.5, theta, true, true);
        ImageGraphicsItem2D flipped(mirrored.get(), looseImage(mirrored.get(), QStringLiteral("A")));
        // Mirrored both ways, (x, y) becomes (750 - x, 1500 - y), so opposite corners change
        // places. In a product of two QTransforms the left one is applied first, which is why the
        // mirror stands on the left below.
        const QTransform m = flipped.mirrorTransform();
        QCOMPARE(m.map(QPointF(0, 0)), QPointF(750, 1500));
        QCOMPARE(m.map(QPointF(750, 1500)), QPointF(0, 0));
        // Mirrored inside the picture first, then turned.
        QCOMPARE((m * flipped.rotationTransform()).map(QPointF(0, 0)),
                 flipped.rotationTransform().map(QPointF(750, 1500)));
    }

    void crossWithoutImage()
    {
        auto manager = shapedManager(QSizeF(500, 500), 1.0);
        ImageGraphicsItem2D item(manager.get(), QSharedPointer<MireloImage>());
        // Without an image there is no picture to take a size from, so the bounds are the geometry
        // given by the layout.
        item.setGeometry(QRectF(0, 0, 600, 700));
        QCOMPARE(item.boundingRect(), QRectF(0, 0, 600, 700));
        QCOMPARE(item.effectiveSizeHint(Qt::MinimumSize), QSizeF(500, 500));
        QImage target(40, 40, QImage::Format_ARGB32);
        target.fill(Qt::white);
        QPainter painter(&target);
        painter.setPen(Qt::black);
        QStyleOptionGraphicsItem option;
        // The cross is drawn over this area and not over the 600 x 700 geometry, so its diagonals
        // are those of the 40 x 40 target.
        option.exposedRect = QRectF(0, 0, 40, 40);
        item.paint(&painter, &option);
        // Ends painting before the pixels are read from the image.
        painter.end();
        // (20, 20) lies where the diagonals meet. (10, 30) is on the rising one, where drawing the
        // line may land one pixel higher, so either pixel counts. (20, 5) is on neither.
        QCOMPARE(target.pixelColor(20, 20), QColor(Qt::black));
        QVERIFY(target.pixelColor(10, 30) == QColor(Qt::black) || target.pixelColor(10, 29) == QColor(Qt::black));
        QCOMPARE(target.pixelColor(20, 5), QColor(Qt::white));
    }

    void rendersOncePerDisplayHash()
    {
        const auto scan = imgfix::buildScan();
        auto manager = imgfix::managerOf(scan, true);
        const auto image = manager->imageAt(0);
        ImageGraphicsItem2D item(manager.get(), image);
        const auto matrix = image->data();
        QVERIFY(matrix);
        item.setImageData(matrix);
        // The first matrix needs a plot. Giving the same one again below must not add a second, as
        // neither data nor settings have changed.
        QCOMPARE(item.plotCount(), 1);
        // The plot of a map wider than tall: 1500 + 150 + 105 pixels wide.
        QCOMPARE(item.mapPixmap().size(), QSize(1755, item.imageHeight()));
        QCOMPARE(item.scalePixmap().size(), QSize(150, 600));
        item.setImageData(matrix);
        QCOMPARE(item.plotCount(), 1);
        // Forgets which state the pictures belong to, so the same matrix is plotted again.
        item.resetDisplayHash();
        item.setImageData(matrix);
        QCOMPARE(item.plotCount(), 2);
        // Another gradient is another picture.
        manager->setColorGradient(QCPColorGradient::gpJet, {image});
        // The matrix is still the same, and only the changed gradient in the display hash leads to
        // the third plot.
        item.setImageData(matrix);
        QCOMPARE(item.plotCount(), 3);

        // Thumbnails render at the thumbnail fraction; dropping the data keeps the pictures.
        ImageGraphicsItem2D thumb(manager.get(), image);
        thumb.setThumbnail(true);
        thumb.setImageData(matrix);
        QCOMPARE(thumb.mapPixmap().size(), QSize(qRound(1755 * 0.3), qRound(item.imageHeight() * 0.3)));
        thumb.clearData();
        // With the hash forgotten, generatePixmaps would plot again if it had a matrix. It has
        // none, so the count stays at 1 and the old pictures remain.
        thumb.resetDisplayHash();
        thumb.generatePixmaps();
        QCOMPARE(thumb.plotCount(), 1);
        QVERIFY(!thumb.mapPixmap().isNull());

        // A removed image empties both pictures.
        thumb.setImage({});
        thumb.setImageData({});
        QVERIFY(thumb.mapPixmap().isNull() && thumb.scalePixmap().isNull());
    }

    // The thumbnail's map picture is the plot rendered as the map item's steps say: the colour scale
    // hidden and taken out, the layout simplified, a replot, then the plot at the thumbnail fraction.
    void mapPictureIsThePlotsRendering()
    {
        const auto scan = imgfix::buildScan();
        auto manager = imgfix::managerOf(scan, true);
        const auto image = manager->imageAt(0);
        // A copy, because the NaN and infinity written below would otherwise go into the matrix
        // that the image itself handed out.
        auto shown = QSharedPointer<arma::fmat>::create(*image->data());
        QVERIFY(shown->n_elem > 2);
        (*shown)(0, 0) = std::numeric_limits<float>::quiet_NaN();
        (*shown)(shown->n_rows - 1, 0) = std::numeric_limits<float>::infinity();

        std::unique_ptr<QCustomPlot> plot(image->createPlot(shown, true, false));
        QCPLayoutGrid *layout = plot->plotLayout();
        // takeAt takes the scale out of the layout but not out of the plot, so it is hidden first.
        // simplify then removes the empty place it left.
        layout->elementAt(1)->setVisible(false);
        layout->takeAt(1);
        layout->simplify();
        plot->replot(QCustomPlot::rpRefreshHint);
        // A width and height of 0 mean the plot's own size, which is then scaled by 0.3.
        const QImage expected = plot->toPixmap(0, 0, 0.3).toImage();

        ImageGraphicsItem2D thumb(manager.get(), image);
        thumb.setThumbnail(true);
        thumb.setImageData(shown);
        QCOMPARE(thumb.mapPixmap().toImage(), expected);
    }

    // The cells a map hands on to the next of its size draw that map as fresh ones would: NaN cells
    // transparent only where the new matrix has them.
    void keptCellsServeTheNextMap_data()
    {
        QTest::addColumn<bool>("firstHasNan");
        QTest::newRow("holes, then none") << true;
        QTest::newRow("none, then holes") << false;
    }
    void keptCellsServeTheNextMap()
    {
        QFETCH(bool, firstHasNan);
        const auto scan = imgfix::buildScan();
        auto manager = imgfix::managerOf(scan, true);
        const auto image = manager->imageAt(0);
        auto withNan = QSharedPointer<arma::fmat>::create(arma::regspace<arma::fvec>(1, 48));
        withNan->reshape(8, 6);
        // Made before the NaNs are written into the other matrix, since the doubled copy would
        // otherwise have the same holes.
        auto without = QSharedPointer<arma::fmat>::create(*withNan * 2.0f);
        withNan->col(2).fill(arma::datum::nan);
        const auto first = firstHasNan ? withNan : without, second = firstHasNan ? without : withNan;

        // Each call makes an item of its own that is gone on return. What passes from one call to
        // the next is therefore only the cells kept by ColorMapCells.
        auto pictureOf = [&](const QSharedPointer<arma::fmat> &matrix) {
            ImageGraphicsItem2D item(manager.get(), image);
            item.setThumbnail(true);
            item.setImageData(matrix);
            return item.mapPixmap().toImage();
        };
        // Empties the store first, so the picture to compare with is drawn with new cells. The
        // release after it does the same for the first map, whose cells the second then takes
        // over.
        ColorMapCells::release();
        const QImage fresh = pictureOf(second);
        ColorMapCells::release();
        pictureOf(first);
        QCOMPARE(pictureOf(second), fresh);
        // Leaves no cells behind for the tests that follow.
        ColorMapCells::release();
    }

    void externalPicture()
    {
        auto manager = shapedManager(QSizeF(500, 500), 1.0);
        const auto image = looseImage(manager.get(), QStringLiteral("Photo"));
        QPixmap photo(300, 200);
        photo.fill(Qt::red);
        image->setExternalPixmap(photo);
        ImageGraphicsItem2D item(manager.get(), image);
        item.setImageData(image->data());
        QCOMPARE(item.plotCount(), 0);
        // The picture keeps its own shape and not that of the square map: 300 x 200 is enlarged
        // five times to a width of 1500. No plot is made, so there is no scale picture either.
        QCOMPARE(item.mapPixmap().size(), QSize(1500, 1000));
        QVERIFY(item.scalePixmap().isNull());
    }

    void scaleBarPlacement_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<double>("textWidth");
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QRectF>("label");
        // u = 10, s = 10, a 100 µm bar on a 500 x 500 map.
        QTest::newRow("top right, wide label")
            << int(ScaleBarPosition::TopRight) << 200.0 << QPointF(335, 40) << QRectF(280, 50, 210, 20);
        // The label is the text width plus 10, here 210 from x = 10, so its middle is at 115. The
        // bar of 100 is centred on that, from 65 to 165. At the bottom the bar lies below the
        // label, at the top above it.
        QTest::newRow("bottom left, wide label")
            << int(ScaleBarPosition::BottomLeft) << 200.0 << QPointF(65, 480) << QRectF(10, 450, 210, 20);
        // The bar is wider than the 60 of the label, so now the bar sets the place: it runs from 5
        // to 105, and the label is centred on 55, from 25 to 85.
        QTest::newRow("top left, narrow label")
            << int(ScaleBarPosition::TopLeft) << 50.0 << QPointF(5, 40) << QRectF(25, 50, 60, 20);
    }
    void scaleBarPlacement()
    {
        QFETCH(int, position);
        QFETCH(double, textWidth);
        QFETCH(QPointF, start);
        QFETCH(QRectF, label);
        // The 100 is the bar's length already in the units of the 500 x 500 map, so start and end
        // lie exactly that far apart.
        const auto g =
            ImageGraphicsItem::scaleBarGeometry(ScaleBarPosition(position), 10, 10, 100, 500, 500, textWidth);
        QCOMPARE(g.start, start);
        QCOMPARE(g.end, start + QPointF(100, 0));
        QCOMPARE(g.label, label);
    }

    void labelBackdrop_data()
    {
        QTest::addColumn<QColor>("info");
        QTest::addColumn<bool>("backdrop");
        QTest::newRow("white") << QColor(Qt::white) << true;
        QTest::newRow("black") << QColor(Qt::black) << true;
        QTest::newRow("mid grey") << QColor(128, 128, 128) << false;
    }
    void labelBackdrop()
    {
        QFETCH(QColor, info);
        QFETCH(bool, backdrop);
        auto manager = shapedManager(QSizeF(500, 500), 1.0);
        const auto image = looseImage(manager.get(), QStringLiteral("Sr88"));
        image->setInfoColor(info);
        ImageGraphicsItem2D item(manager.get(), image);
        item.setThumbnail(true);
        // Starts fully clear and the item has no matrix, so alpha in the corner can only come from
        // the label.
        QImage target(450, 450, QImage::Format_ARGB32);
        target.fill(Qt::transparent);
        QPainter painter(&target);
        QStyleOptionGraphicsItem option;
        option.rect = QRect(0, 0, 450, 450);
        item.paint(&painter, &option);
        painter.end();
        // The label box starts at the top-left corner: its first pixel is the backdrop's outline or clear.
        const QColor corner = target.pixelColor(1, 1);
        QCOMPARE(corner.alpha() > 0, backdrop);
    }

    void rgbComposite()
    {
        const auto scan = imgfix::buildScan();
        auto manager = imgfix::managerOf(scan, true);
        ImageGraphicsItemRGB item(manager.get(), manager->imageAt(0));
        auto red = manager->imageAt(0), green = manager->imageAt(1);
        // Fixed limits of 0 to 100 for both images make the expected bytes easy to work out: a
        // value v becomes v * 255 / 100, cut to a whole number.
        for (const auto &image : {red, green}) {
            image->setLowerLimitType(LimitType::Value);
            image->setUpperLimitType(LimitType::Value);
            image->setRange(QCPRange(0, 100));
            image->data(); // the limits come from the cached matrix
            QCOMPARE(image->limits(), QCPRange(0, 100));
        }
        // Links each channel to the image whose limits scale it, before the matrices arrive.
        item.setChannelImage(ColorChannel::Red, red);
        item.setChannelImage(ColorChannel::Green, green);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        item.setImageData(ColorChannel::Red, matrixOf({{50, 150}, {-5, 100}, {0, 20}}));
        item.setImageData(ColorChannel::Green, matrixOf({{nan, 10}, {0, 0}, {0, 0}}));
        QCOMPARE(item.size(), QSize(3, 2));
        const QByteArray r = item.channelData(ColorChannel::Red);
        // 50 gives 127.5, cut to 127. The bytes run along a matrix row first, so the next is 150,
        // held at 255, and then -5, held at 0.
        QCOMPARE(int(uchar(r.at(0))), 127);
        QCOMPARE(int(uchar(r.at(1))), 255);
        QCOMPARE(int(uchar(r.at(2))), 0);
        // Blue was given neither an image nor a matrix. The picture below then has 0 for it.
        QVERIFY(!item.hasChannel(ColorChannel::Blue));

        const QImage picture = item.mapPixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(picture.size(), QSize(3, 2));
        // Element (0, 0) is the bottom-left pixel; the NaN in green makes it clear.
        QCOMPARE(picture.pixelColor(0, 1).alpha(), 0);
        // The top-left pixel is element (0, 1): red 150 is held at 255, and green 10 gives 25.5,
        // cut to 25.
        QCOMPARE(picture.pixelColor(0, 0), QColor(255, 25, 0, 255));
        // Element (1, 0) has red below the range and green 0. That is opaque black, unlike the
        // clear pixel of a NaN.
        QCOMPARE(picture.pixelColor(1, 1), QColor(0, 0, 0, 255));

        // A matrix of another size resets the other channels to zeros of that size.
        item.setImageData(ColorChannel::Red, matrixOf({{1, 2, 3, 4}}));
        // The channels must have equal lengths to be put together. The new red matrix has 4
        // elements, so the 6 old green values go, along with the NaN mark among them.
        QCOMPARE(item.channelData(ColorChannel::Green), QByteArray(4, 0));
        QCOMPARE(item.channelNaN(ColorChannel::Green), QByteArray(4, 0));

        const QImage legend = item.scalePixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(legend.size(), QSize(346, 300));
        // x = 173 is the middle of the 346 wide legend. Its shape reaches the top there but leaves
        // the bottom-left corner clear, and the largest component at the point inside is full.
        QCOMPARE(legend.pixelColor(173, 5).alpha(), 255);
        const QColor inside = legend.pixelColor(173, 150);
        QCOMPARE(qMax(inside.red(), qMax(inside.green(), inside.blue())), 255);
        QCOMPARE(legend.pixelColor(5, 290).alpha(), 0);
    }

    void rgbWithoutRange()
    {
        // No limits yet, (0, 0): below gives 0, at or above gives 255, only NaN is no number.
        auto manager = shapedManager(QSizeF(500, 500), 1.0);
        const auto image = looseImage(manager.get(), QStringLiteral("A"));
        ImageGraphicsItemRGB item(manager.get(), image);
        item.setChannelImage(ColorChannel::Blue, image);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        item.setImageData(ColorChannel::Blue, matrixOf({{-1, 0, 7, nan}}));
        // One byte per element: -1 gives 0, both 0 and 7 give 255, and NaN gives 0. A range of no
        // width cannot be divided by, so a value is only placed below it or not.
        QCOMPARE(item.channelData(ColorChannel::Blue), QByteArray::fromHex("00ffff00"));
        QCOMPARE(item.channelNaN(ColorChannel::Blue), QByteArray::fromHex("00000001"));
        // Only the NaN element is clear. The -1 also has a colour byte of 0 but stays opaque,
        // which is why NaN needs marks of its own.
        QCOMPARE(item.channelData(ColorChannel::Alpha), QByteArray::fromHex("ffffff00"));
        // A null matrix zeroes the channel and keeps its length.
        item.setImageData(ColorChannel::Blue, {});
        QCOMPARE(item.channelData(ColorChannel::Blue), QByteArray(4, 0));
    }
};

MIRELO_TEST(TestImageItems)
#include "tst_imageitems.moc"
