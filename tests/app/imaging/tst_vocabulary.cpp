/*
 * Pins the names, order and numbers of the imaging enumerations and of the gradient presets, so
 * that a renamed, moved or inserted key makes a test fail. The functions ending in _data fill
 * tables whose rows Qt Test passes one at a time to the test of the same name. Conversions are
 * checked both ways between value, key text and number, along with the results for input that
 * matches nothing: -1 for a number and an empty string for a key.
 */
#include "testregistry.h"

#include "gradientpresets.h"
#include "mireloimaging.h"

#include <QtTest>

using namespace MireloImaging;

// The imaging enumerations and the gradient presets.
class TestImagingVocabulary : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keysAndNumbers_data()
    {
        QTest::addColumn<QString>("enumeration");
        QTest::addColumn<QStringList>("keys");
        // The name is both the row's label and the enumeration to look up. The keys are split at
        // spaces, and a key's place in the list is its expected number: in "Linear Logarithmic
        // ECDF" the last one must be 2.
        auto row = [](const char *name, const QString &keys) {
            QTest::newRow(name) << QString::fromLatin1(name) << keys.split(QLatin1Char(' '));
        };
        row("ImageType", QStringLiteral("NotSet FromSelections CellSpace"));
        row("ScaleType", QStringLiteral("Linear Logarithmic ECDF"));
        row("LimitType",
            QStringLiteral(
                "Auto Value TwoSDOfMean TwoSDOfMedian Percentile90 Percentile95 Percentile99 Percentile99p9"));
        row("CacheType", QStringLiteral("None Memory Session Smart"));
        row("SelectionAlignmentType", QStringLiteral("Start End Center Justify"));
        row("SelectionMapType", QStringLiteral("Raster Boustrophedon"));
        row("ScaleBarPosition", QStringLiteral("None TopLeft TopRight BottomLeft BottomRight"));
        row("ScaleBarStyle", QStringLiteral("Bar HalfBar Arrow Plain"));
        row("InteractionMode", QStringLiteral("None Loupe ROI Profile"));
        row("InteractionState", QStringLiteral("None AddFirstVertex AddVertex MoveVertex SetSeedPoint"));
        // None is number 3 here, while in the other enumerations that have it, it is 0.
        row("ColorChannel", QStringLiteral("Red Green Blue None Alpha"));
        row("ImageExportFormat", QStringLiteral("PDF TIFF JPG PNG"));
        row("DataExportFormat", QStringLiteral("Excel csv tsv"));
        // The two literals join into one string, so the space at the end of the first one matters:
        // without it ExpandByInterpolating and Mask would become a single key. As written they are
        // numbers 5 and 6.
        row("ImageFilterType", QStringLiteral("BoxSmoothRows BoxSmoothCols Box2D Gauss2D Median ExpandByInterpolating "
                                              "Mask Python Convolution Clip ReplaceNull Deconvolution"));
        row("OverviewUpdateMode", QStringLiteral("Automatic OnDemand"));
        row("ROIType", QStringLiteral("Polygon ProfileComponent Disjoint"));
        row("SubdivideMethod", QStringLiteral("Random Grid EqualPoints EqualProbability"));
    }
    void keysAndNumbers()
    {
        QFETCH(QString, enumeration);
        QFETCH(QStringList, keys);
        const QMetaObject &meta = MireloImaging::staticMetaObject;
        // An unknown name gives index -1 and from it an invalid QMetaEnum, which the next check
        // catches before any key is read.
        const QMetaEnum e = meta.enumerator(meta.indexOfEnumerator(enumeration.toLatin1()));
        QVERIFY(e.isValid());
        // Equal counts reveal a key added at the end, which the loop over the expected keys alone
        // would miss.
        QCOMPARE(e.keyCount(), keys.size());
        for (int i = 0; i < keys.size(); ++i) {
            QCOMPARE(QString::fromLatin1(e.key(i)), keys.at(i));
            // Value equals position, so the numbers run from 0 without gaps.
            QCOMPARE(e.value(i), i);
        }
    }

    void textConversions()
    {
        QCOMPARE(keyOf(LimitType::Percentile99p9), QStringLiteral("Percentile99p9"));
        QCOMPARE(fromKey<LimitType>(QStringLiteral("Percentile95")), LimitType::Percentile95);
        QCOMPARE(fromKey<CacheType>(keyOf(CacheType::Smart)), CacheType::Smart);
        // Another enumeration's key, another case, nothing: -1.
        QCOMPARE(number(fromKey<LimitType>(QStringLiteral("Memory"))), -1);
        // The lookup is case-sensitive: "auto" does not find Auto.
        QCOMPARE(number(fromKey<LimitType>(QStringLiteral("auto"))), -1);
        QCOMPARE(number(fromKey<ScaleType>(QString())), -1);
        QCOMPARE(keyOf(static_cast<LimitType>(-1)), QString());
        // The JSON writer's route: a QVariant of the enumeration turns into its key.
        const QJsonObject json =
            QJsonObject::fromVariantMap({{QStringLiteral("t"), QVariant::fromValue(LimitType::Auto)},
                                         {QStringLiteral("n"), QVariant::fromValue(LimitType(-1))}});
        QCOMPARE(json.value(QLatin1String("t")).toString(), QStringLiteral("Auto"));
        // A value without a key ends up as JSON null, neither as an empty string nor as the number
        // -1.
        QVERIFY(json.value(QLatin1String("n")).isNull());
    }

    void metaTypesAreStable()
    {
        // Has to run before the lookups by name below, because QMetaType::type() finds a type only
        // once it is registered under that name.
        registerMetaTypes();
        const int id = qMetaTypeId<LimitType>();
        QCOMPARE(qMetaTypeId<LimitType>(), id);
        QCOMPARE(QByteArray(QMetaType::typeName(id)), QByteArray("MireloImaging::LimitType"));
        QVERIFY(QMetaType::type("QSharedPointer<arma::fmat>") != QMetaType::UnknownType);
        QVERIFY(QMetaType::type("QSharedPointer<MireloImage>") != QMetaType::UnknownType);
        QVERIFY(QMetaType::type("QSharedPointer<ImageFilter>") != QMetaType::UnknownType);
    }

    void presetKeysBothWays()
    {
        // The order is part of the check: the index in this list is the preset's number.
        const QStringList keys = {"gpGrayscale", "gpHot",  "gpCold",    "gpNight",  "gpCandy",
                                  "gpGeography", "gpIon",  "gpThermal", "gpPolar",  "gpSpectrum",
                                  "gpJet",       "gpHues", "gpViridis", "gpBatlow", "gpDavos"};
        for (int i = 0; i < keys.size(); ++i) {
            QCOMPARE(GradientPresets::presetKey(i), keys.at(i));
            QCOMPARE(GradientPresets::presetFromKey(keys.at(i)), i);
        }
        // The list covers 0 to 14, so 15 is the first number past the end.
        QCOMPARE(GradientPresets::presetKey(15), QString());
        QCOMPARE(GradientPresets::presetFromKey(QStringLiteral("gpviridis")), -1);
        // Number 6 must give the same gradient as the plotting library's own gpIon, so the
        // numbering and the colours are checked together.
        QCOMPARE(GradientPresets::gradientPreset(6), QCPColorGradient(QCPColorGradient::gpIon));
    }

    void tablePresets_data()
    {
        // Each row pairs a preset with the colour of its first stop, which is enough to notice two
        // tables being mixed up.
        QTest::addColumn<int>("preset");
        QTest::addColumn<QColor>("first");
        QTest::newRow("viridis") << GradientPresets::gpViridis << QColor(68, 1, 84);
        QTest::newRow("batlow") << GradientPresets::gpBatlow << QColor(1, 25, 89);
        QTest::newRow("davos") << GradientPresets::gpDavos << QColor(0, 5, 74);
    }
    void tablePresets()
    {
        QFETCH(int, preset);
        QFETCH(QColor, first);
        const QCPColorGradient gradient = GradientPresets::gradientPreset(preset);
        const QMap<double, QColor> stops = gradient.colorStops();
        QCOMPARE(stops.size(), 256);
        QCOMPARE(stops.firstKey(), 0.0);
        QCOMPARE(stops.first(), first);
        // Stop i sits at i / 256, so the 256 stops run from 0 to 255 / 256 = 0.99609375 and the
        // last one stays just short of 1.
        QCOMPARE(stops.lastKey(), 255.0 / 256.0);
        QCOMPARE(gradient.colorInterpolation(), QCPColorGradient::ciRGB);
        // Compared with a default gradient instead of a fixed number, so the check follows the
        // library's own default.
        QCOMPARE(gradient.levelCount(), QCPColorGradient().levelCount());
        QVERIFY(!gradient.periodic());
        // Held from the last stop to 1.
        QCPColorGradient copy = gradient;
        // color() is not const, as it may first rebuild the gradient's colour buffer, so it is
        // called on a copy. Position 1.0 lies after the last stop and must take that stop's
        // colour.
        QCOMPARE(copy.color(1.0, QCPRange(0, 1)), stops.last().rgb());
    }
};

MIRELO_TEST(TestImagingVocabulary)
#include "tst_vocabulary.moc"
