/*
 * Checks how colour maps are stored, edited, streamed and shown as gradients. The model cases
 * drive rows through data and setData and count the emitted signals; the stream case writes a list
 * to bytes, looks at the raw layout and reads it back. The chooser cases depend on order: a combo
 * box takes its custom presets from the settings while it is being built, so a test has to store
 * them first. Previews are painted into images and judged pixel by pixel.
 */
#include "testregistry.h"

#include "base/settings.h"
#include "colorgradientcombobox.h"
#include "colormap.h"
#include "colormapsmodel.h"
#include "gradientdelegate.h"
#include "gradientpresets.h"

#include <QAbstractItemView>
#include <QSignalSpy>
#include <QtTest>

using Stops = QMap<double, QColor>;

// The colour maps model, the gradient chooser and its previews.
class TestColorChoosers : public QObject
{
    Q_OBJECT

    static QCPColorGradient stopsOf(const QVariantList &colors)
    {
        // Turns a colour list into a gradient by the chooser's own route: store it as the sole
        // custom preset, build a box, take the last entry. Custom entries follow the built-in
        // ones, so the last is this one. The key can go once the box exists, since the entries are
        // already loaded; note that any custom presets the calling test had stored go with it.
        QSettings *settings = Settings::instance();
        settings->setValue(QStringLiteral("Imaging/CustomGradientPresets"), QVariantMap{{"only", colors}});
        ColorGradientComboBox box;
        settings->remove(QStringLiteral("Imaging/CustomGradientPresets"));
        return box.itemData(box.count() - 1).value<QCPColorGradient>();
    }

private Q_SLOTS:
    // Qt Test runs this before each test function, so presets stored by one case cannot add
    // entries to the boxes of the next.
    void init() { Settings::instance()->clear(); }

    void modelRowsAndRoles()
    {
        ColorMapsModel model;
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.data(model.index(0), Qt::DisplayRole).isValid());

        // The spy is attached before the first row is added, so the count of one covers exactly
        // that insertion. Argument 1 of rowsInserted is the first new row, here 0.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        model.addColorMap(QStringLiteral("Mine"));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(model.rowCount(), 1);
        const QModelIndex row = model.index(0);
        QCOMPARE(model.data(row).toString(), QStringLiteral("Mine"));
        // A new map starts as a black, mid-grey and white ramp. The three colours belong to the
        // stops 0, 0.5 and 1 checked below.
        QCOMPARE(model.data(row, ColorMapsModel::ColorsRole).value<QList<QColor>>(),
                 (QList<QColor>{QColor(0, 0, 0), QColor(127, 127, 127), QColor(255, 255, 255)}));
        const auto gradient = model.data(row, ColorMapsModel::GradientRole).value<QCPColorGradient>();
        QCOMPARE(gradient.levelCount(), 350);
        QCOMPARE(gradient.colorStops().keys(), (QList<double>{0.0, 0.5, 1.0}));

        // Rows and roles outside the table.
        QVERIFY(!model.data(model.index(-1), Qt::DisplayRole).isValid());
        QVERIFY(!model.data(model.index(1), Qt::DisplayRole).isValid());
        // 300 lies above Qt::UserRole (256), in the range open to custom roles, so the model has
        // to reject a role number it does not define.
        QVERIFY(!model.data(row, 300).isValid());

        // Removing a row that does not exist leaves the table as it was.
        model.removeColorMap(5);
        QCOMPARE(model.rowCount(), 1);
        model.removeColorMap(0);
        QCOMPARE(model.rowCount(), 0);
    }

    void modelEditing()
    {
        ColorMapsModel model;
        model.addColorMap(QStringLiteral("Mine"));
        const QModelIndex row = model.index(0);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        // One write through GradientRole has to carry two fields, the stops and the colour
        // interpolation, which are then read back through their own roles.
        QCPColorGradient hsv(QCPColorGradient::gpJet);
        hsv.setColorInterpolation(QCPColorGradient::ciHSV);
        QVERIFY(model.setData(row, QVariant::fromValue(hsv), ColorMapsModel::GradientRole));
        QCOMPARE(model.data(row, ColorMapsModel::StopsRole).value<Stops>(), hsv.colorStops());
        QCOMPARE(model.data(row, ColorMapsModel::ColorInterpolationRole).value<QCPColorGradient::ColorInterpolation>(),
                 QCPColorGradient::ciHSV);
        // A plain int is accepted for the point interpolation and shows up in the whole map read
        // through ColorMapRole.
        QVERIFY(model.setData(row, 2, ColorMapsModel::PointInterpolationRole));
        QCOMPARE(int(model.data(row, ColorMapsModel::ColorMapRole).value<ColorMap>().pi), 2);
        // One signal per successful write: the gradient counts once although it changed two
        // fields.
        QCOMPARE(changed.count(), 2);

        // These roles can be read but not written through setData; a new name goes through
        // setColorMapName.
        for (int role : {int(Qt::DisplayRole), int(ColorMapsModel::NameRole), int(ColorMapsModel::ColorsRole),
                         int(ColorMapsModel::ColorMapRole)})
            QVERIFY(!model.setData(row, QStringLiteral("x"), role));
        QCOMPARE(model.data(row).toString(), QStringLiteral("Mine"));
        model.setColorMapName(0, QStringLiteral("Renamed"));
        QCOMPARE(model.data(row, ColorMapsModel::NameRole).toString(), QStringLiteral("Renamed"));
        // Two earlier writes plus the rename make 3, so the four refused writes emitted nothing.
        QCOMPARE(changed.count(), 3);

        // A value that does not convert stores the field's default.
        QVERIFY(model.setData(row, QStringLiteral("no stops"), ColorMapsModel::StopsRole));
        QVERIFY(model.data(row, ColorMapsModel::StopsRole).value<Stops>().isEmpty());
    }

    void streamForm()
    {
        // The fields get recognisable values, so one lost on the way shows up as a difference
        // after reading.
        ColorMap map;
        map.name = QStringLiteral("Sea");
        map.stops = {{0.0, Qt::blue}, {1.0, Qt::white}};
        map.controlPoints = {QPointF(0.1, 0.2)};
        map.pi = PointInterpolationMode(3);
        map.ci = QCPColorGradient::ciHSV;
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << ColorMapsList{map, map};
        }
        // A signed count, then string-keyed variant maps of five entries from the greatest key down.
        QDataStream peek(bytes);
        // The variables must have the exact widths of the stream: a signed 32-bit count for the
        // list, an unsigned one for the map, then the key. Reading raw values pins the layout
        // itself; a round trip alone would still pass if writer and reader changed together.
        qint32 count = 0;
        quint32 entries = 0;
        QString firstKey;
        peek >> count >> entries >> firstKey;
        QCOMPARE(count, 2);
        QCOMPARE(entries, 5u);
        QCOMPARE(firstKey, QStringLiteral("stops"));

        // The list starts with one map, so 1 + 2 read gives 3 and the streamed maps sit at indexes
        // 1 and 2.
        ColorMapsList read{ColorMap()};
        QDataStream in(bytes);
        in >> read;
        QCOMPARE(in.status(), QDataStream::Ok);
        QCOMPARE(read.size(), 3); // appended to what was there
        QCOMPARE(read.at(1).name, map.name);
        QCOMPARE(read.at(1).stops, map.stops);
        QCOMPARE(read.at(1).controlPoints, map.controlPoints);
        QCOMPARE(int(read.at(2).pi), 3);
        QCOMPARE(read.at(2).ci, QCPColorGradient::ciHSV);

        // A map without "controlPoints" reads with none.
        QByteArray partial;
        {
            QDataStream out(&partial, QIODevice::WriteOnly);
            // The interpolation is written as the plain number 1, which must come back as ciHSV.
            out << QVariantMap{{"name", QStringLiteral("Bare")}, {"ci", 1}};
        }
        ColorMap bare;
        // A point is put in beforehand so that the empty list afterwards proves the reader clears
        // old points instead of leaving them.
        bare.controlPoints = {QPointF(1, 1)};
        QDataStream inPartial(partial);
        inPartial >> bare;
        QCOMPARE(bare.name, QStringLiteral("Bare"));
        QVERIFY(bare.controlPoints.isEmpty());
        QCOMPARE(bare.ci, QCPColorGradient::ciHSV);
    }

    // A default-constructed map asked for 256 evenly spaced positions returns an empty result, not
    // 256 entries.
    void colorsAtGivesNone() { QVERIFY(ColorMap().colorsAt(arma::linspace<arma::vec>(0, 1, 256)).isEmpty()); }

    void presetEntries()
    {
        ColorGradientComboBox box;
        QCOMPARE(box.count(), GradientPresets::presetCount);
        QCOMPARE(box.currentText(), QStringLiteral("Grayscale"));
        QCOMPARE(box.gradient().colorStops(), QCPColorGradient(QCPColorGradient::gpGrayscale).colorStops());
        // The order matters: the position in this list is the row, the preset number stored under
        // Qt::UserRole + 1 and the argument of gradientPreset. Moving a name breaks all three.
        const QStringList names{"Grayscale", "Hot",      "Cold", "Night", "Candy",   "Geography", "Ion",  "Thermal",
                                "Polar",     "Spectrum", "Jet",  "Hues",  "Viridis", "Batlow",    "Davos"};
        for (int i = 0; i < names.size(); ++i) {
            QCOMPARE(box.itemText(i), names.at(i));
            QCOMPARE(box.itemData(i, Qt::UserRole + 1).toInt(), i);
            QVERIFY(box.itemData(i).value<QCPColorGradient>() == GradientPresets::gradientPreset(i));
        }
        // The preset layer's own tables: colour i at i / 256.
        const auto davos = box.itemData(14).value<QCPColorGradient>().colorStops();
        QCOMPARE(davos.size(), 256);
        // With i / 256 the last stop is 255 / 256 = 0.99609375, so this table stops just short of
        // 1.
        QCOMPARE(davos.lastKey(), 255.0 / 256.0);
    }

    void customPresets()
    {
        // The presets are written out of order on purpose of nothing but their keys: QVariantMap
        // sorts them, so they follow the 15 built-in rows as "a three", "b two" and "c empty" at
        // 15, 16 and 17. One list mixes a QColor with a colour name, and both forms must be read.
        Settings::instance()->setValue(
            QStringLiteral("Imaging/CustomGradientPresets"),
            QVariantMap{{"b two", QVariantList{QColor(Qt::red), QStringLiteral("blue")}},
                        {"a three", QVariantList{QColor(Qt::black), QColor(Qt::green), QColor(Qt::white)}},
                        {"c empty", QVariantList{}}});
        ColorGradientComboBox box;
        QCOMPARE(box.count(), GradientPresets::presetCount + 3);
        QCOMPARE(box.itemText(15), QStringLiteral("a three"));
        QCOMPARE(box.itemText(16), QStringLiteral("b two"));
        QCOMPARE(box.itemText(17), QStringLiteral("c empty"));
        // Custom entries carry no preset number, which tells them apart from the built-in ones.
        QVERIFY(!box.itemData(15, Qt::UserRole + 1).isValid());
        // Colours are spread evenly from 0 to 1: three land at 0, 0.5 and 1, two at 0 and 1.
        QCOMPARE(box.itemData(15).value<QCPColorGradient>().colorStops().keys(), (QList<double>{0.0, 0.5, 1.0}));
        const auto two = box.itemData(16).value<QCPColorGradient>().colorStops();
        QCOMPARE(two.keys(), (QList<double>{0.0, 1.0}));
        QCOMPARE(two.value(1.0), QColor(Qt::blue));
        QVERIFY(box.itemData(17).value<QCPColorGradient>().colorStops().isEmpty());

        // One colour: its stop at 0. A text that names no colour: an invalid colour.
        const auto one = stopsOf({QColor(Qt::red)}).colorStops();
        // Even spacing over n - 1 gaps has no meaning for one colour, hence the separate check.
        QCOMPARE(one.keys(), QList<double>{0.0});
        QVERIFY(!stopsOf({QStringLiteral("not a colour"), QColor(Qt::red)}).colorStops().value(0.0).isValid());

        // A gradient without stops matches the first empty custom preset.
        box.setCurrentGradient(QCPColorGradient());
        QCOMPARE(box.currentIndex(), 17);
    }

    void setCurrentGradient()
    {
        ColorGradientComboBox box;
        QSignalSpy activated(&box, &QComboBox::textActivated);

        box.setCurrentGradient(QCPColorGradient(QCPColorGradient::gpJet));
        QCOMPARE(box.currentText(), QStringLiteral("Jet"));

        QCPColorGradient hot(QCPColorGradient::gpHot);
        // A level count of 20 differs from the preset's, yet "Hot" is still found: matching
        // ignores the level count, while gradient() keeps the caller's value.
        hot.setLevelCount(20);
        box.setCurrentGradient(hot);
        QCOMPARE(box.currentText(), QStringLiteral("Hot"));
        QCOMPARE(box.gradient().levelCount(), 20);

        QCPColorGradient none;
        none.setColorStopAt(0, Qt::magenta);
        none.setColorStopAt(1, Qt::cyan);
        box.setCurrentGradient(none);
        // With no matching entry the selection stays on "Hot" while gradient() already returns the
        // magenta to cyan one, so the text and the gradient may differ.
        QCOMPARE(box.currentText(), QStringLiteral("Hot"));
        QCOMPARE(box.gradient().colorStops(), none.colorStops());
        // Three calls from code emitted nothing; textActivated is reserved for the user's choice.
        QCOMPARE(activated.count(), 0);

        // Picking an entry emits textActivated once and takes its gradient into the strip.
        box.show();
        // The key press below needs a window that is really on screen and has the focus.
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.setFocus();
        // Down moves from "Hot" at row 1 to "Cold" at row 2.
        QTest::keyClick(&box, Qt::Key_Down);
        QCOMPARE(activated.count(), 1);
        QCOMPARE(activated.at(0).at(0).toString(), QStringLiteral("Cold"));
        QCOMPARE(box.gradient().colorStops(), QCPColorGradient(QCPColorGradient::gpCold).colorStops());
    }

    void previews()
    {
        QCPColorGradient gradient;
        // The image is one pixel wide per level and as tall as asked, here 3 by 4. The levels fall
        // at 0, 0.5 and 1, so the middle one is half of (200, 100, 0), that is (100, 50, 0). The
        // checks use different rows because a column has one colour throughout.
        gradient.setLevelCount(3);
        gradient.setColorStopAt(0, QColor(0, 0, 0));
        gradient.setColorStopAt(1, QColor(200, 100, 0));
        const QImage image = gradientImage(gradient, 4);
        QCOMPARE(image.size(), QSize(3, 4));
        QCOMPARE(image.pixelColor(0, 3), QColor(0, 0, 0));
        QCOMPARE(image.pixelColor(1, 2), QColor(100, 50, 0));
        QCOMPARE(image.pixelColor(2, 0), QColor(200, 100, 0));
        // Without stops every level is black.
        QCOMPARE(gradientImage(QCPColorGradient(), 1).pixelColor(100, 0), QColor(0, 0, 0));

        // Only the highlighted row carries its name over the preview.
        ColorGradientComboBox box;
        const QModelIndex row = box.model()->index(0, 0);
        // Calls the delegate directly on a transparent image, so no popup has to open. The
        // painter's red pen makes the name recognisable against the grey preview of row 0.
        auto render = [&](bool selected) {
            QImage target(200, 24, QImage::Format_ARGB32);
            target.fill(Qt::transparent);
            QPainter painter(&target);
            painter.setPen(Qt::red);
            QStyleOptionViewItem option;
            option.rect = target.rect();
            option.state = selected ? QStyle::State_Selected : QStyle::State_None;
            box.itemDelegate()->paint(&painter, option, row);
            return target;
        };
        // The grey preview has no reddish pixel; the name in the red pen adds some.
        auto reddish = [](const QImage &image) {
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // Grey has equal red and green, a difference of 0; the margin of 60 asks for a
                    // clear red tint, which also allows for softened text edges.
                    if (c.red() > c.green() + 60)
                        return true;
                }
            return false;
        };
        const QImage plain = render(false);
        // The top right pixel is white, the end of the grey ramp, so the preview reaches the edge
        // of the 200 pixel wide area.
        QCOMPARE(plain.pixelColor(199, 0), QColor(255, 255, 255));
        QVERIFY(!reddish(plain));
        QVERIFY(reddish(render(true)));
    }
};

// The moc include below supplies the meta-object code for a Q_OBJECT class declared in a source
// file; without it the class does not link.
MIRELO_TEST(TestColorChoosers)
#include "tst_colorchoosers.moc"
