/*
 * Checks a freshly built UPbGeochronology without a full reduction: its metadata and meta-object,
 * its default settings, the down-hole records, the 207Pb/206Pb age table and the handlers behind
 * its down-hole signals. The tests build their own scheme, so a setting changed in one does not
 * reach another. The session behind Session() is shared, though, so the two tests that emit
 * signals clear it before they build the scheme. What a handler stored is read back through
 * downholeMap() straight after the emit, with no event loop in between.
 */
#include "testpaths.h"
#include "testregistry.h"
#include "upbfixture.h"
#include "upbsettingswidget.h"

#include <QLabel>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

// What a scheme holds before any run: identity, defaults, down-hole records, the age table.
class TestUPbSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void identity()
    {
        UPbGeochronology scheme;
        QCOMPARE(scheme.drsName(), QStringLiteral("U-Pb Geochronology"));
        QCOMPARE(scheme.property("task_title").toString(), QStringLiteral("U-Pb Geochronology"));
        const MireloPlugin::PluginMetaData meta = scheme.metaData();
        QCOMPARE(meta.name, QStringLiteral("U-Pb Geochronology"));
        QCOMPARE(meta.description, QStringLiteral("U-(Th)-Pb geochronology with downhole fractionation corrections"));
        QCOMPARE(meta.version, QStringLiteral("1.0"));
        QCOMPARE(meta.authors, QStringLiteral("mirelo-plenar developers"));
        QVERIFY(meta.contact.isEmpty());
        // value() gives a default, empty string for a missing key, so this equality would also
        // hold if both sides were empty; the contains() check after it rules that out.
        QCOMPARE(meta.references, SessionManager::references.value(SessionManager::Reference(2)));
        QVERIFY(meta.references.contains(QStringLiteral("U-Pb zircon geochronology")));
        QCOMPARE(scheme.ratioLabels(), (QStringList{QString::fromUtf8("²⁰⁶Pb/²³⁸U"), QString::fromUtf8("²⁰⁷Pb/²³⁵U"),
                                                    QString::fromUtf8("²⁰⁸Pb/²³²Th")}));
        QVERIFY(scheme.calculate208());
        QVERIFY(scheme.settingsValid());
        for (QWidget *w : {scheme.settingsWidget(), scheme.PTsettingsWidget()}) {
            // The widgets come without a parent, so the caller has to delete them. Ownership is
            // taken before the checks because a failing QVERIFY returns from the function at once.
            std::unique_ptr<QWidget> owned(w);
            QVERIFY(qobject_cast<UPbSettingsWidget *>(w) && !w->parent());
        }
        std::unique_ptr<QObject> other(scheme.newInstance());
        QVERIFY(qobject_cast<UPbGeochronology *>(other.get()));
        // Made through the meta-object as a plug-in would be.
        std::unique_ptr<QObject> made(UPbGeochronology::staticMetaObject.newInstance());
        // QMetaObject::newInstance() returns null unless the class has an invokable constructor
        // for these arguments, and qobject_cast passes null through, so one check covers both a
        // failed construction and a wrong type.
        QVERIFY(qobject_cast<UPbGeochronology *>(made.get()));
        QCOMPARE(QMetaEnum::fromType<UPbGeochronology::FitFunction>().keyCount(), 7);
        // Ties the number 2 to its name; renumbering the enum would also change the key order that
        // downholeRecordsStartAsDefaults() expects.
        QCOMPARE(QMetaEnum::fromType<UPbGeochronology::FitRatio>().valueToKey(2), "Pb208_Th232");
        // These lookups go by spelling, so a type registered as UPbGeochronology::FitRatio alone
        // would not be found as FitRatio. The short names are the ones the signal signature below
        // uses.
        QVERIFY(QMetaType::type("FitRatio") != QMetaType::UnknownType);
        QVERIFY(QMetaType::type("MireloArray") != QMetaType::UnknownType);
        QVERIFY(QMetaType::type("UPbGeochronology::DownholeStruct") != QMetaType::UnknownType);
        // indexOfSignal() needs the normalized signature, without spaces, const or references, and
        // gives -1 when the signal is not found.
        const int signal = UPbGeochronology::staticMetaObject.indexOfSignal(
            "downholeSignal(QSharedPointer<Selection>,MireloArray,MireloArray,FitRatio)");
        QVERIFY(signal >= 0);
    }

    void nineteenTypedDefaults_data()
    {
        // A row fixes the type as well as the value: QVariant(1000) holds an int and
        // QVariant(2000000.0) a double. Write a new literal in the type the scheme stores, or the
        // userType() check fails.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("IndexChannel") << "IndexChannel" << QVariant(QStringLiteral("U238"));
        QTest::newRow("ReferenceMaterial") << "ReferenceMaterial" << QVariant(QStringLiteral("Z_91500"));
        QTest::newRow("DefaultFitType") << "DefaultFitType" << QVariant(QStringLiteral("Exponential"));
        QTest::newRow("BeamSecondsMethod") << "BeamSecondsMethod" << QVariant(QStringLiteral("Laser log"));
        QTest::newRow("BeamSecondsSensitivity") << "BeamSecondsSensitivity" << QVariant(1000);
        QTest::newRow("BeamSecondsMaximum") << "BeamSecondsMaximum" << QVariant(60);
        QTest::newRow("MaskResults") << "MaskResults" << QVariant(true);
        QTest::newRow("MaskMethod") << "MaskMethod" << QVariant(QStringLiteral("Laser log"));
        QTest::newRow("MaskChannel") << "MaskChannel" << QVariant(QStringLiteral("U238"));
        QTest::newRow("MaskCutoff") << "MaskCutoff" << QVariant(1000);
        QTest::newRow("MaskTrim") << "MaskTrim" << QVariant(0);
        QTest::newRow("238U/235U") << "238U/235U" << QVariant(137.818);
        QTest::newRow("l238") << "l238" << QVariant(1.55125e-10);
        QTest::newRow("l235") << "l235" << QVariant(9.8485e-10);
        QTest::newRow("l232") << "l232" << QVariant(4.9475e-11);
        QTest::newRow("UIsotopeMode") << "UIsotopeMode" << QVariant(QStringLiteral("U238"));
        QTest::newRow("UIsotopeCutoff") << "UIsotopeCutoff" << QVariant(2000000.0);
        QTest::newRow("FitStartCrop") << "FitStartCrop" << QVariant(1);
        QTest::newRow("FitEndCrop") << "FitEndCrop" << QVariant(1);
        // The common-lead correction, off until chosen.
        QTest::newRow("CommonLeadCorrection") << "CommonLeadCorrection" << QVariant(QStringLiteral("None"));
        QTest::newRow("CommonLeadComposition") << "CommonLeadComposition" << QVariant(QStringLiteral("Stacey-Kramers"));
        QTest::newRow("CommonPb206/204") << "CommonPb206/204" << QVariant(18.7);
        QTest::newRow("CommonPb207/204") << "CommonPb207/204" << QVariant(15.628);
        QTest::newRow("CommonPb208/204") << "CommonPb208/204" << QVariant(38.63);
        QTest::newRow("Hg204/Hg202") << "Hg204/Hg202" << QVariant(0.2299);
    }

    void nineteenTypedDefaults()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        UPbGeochronology scheme;
        const QVariantMap settings = scheme.settings();
        // Equals the number of data rows. Together with contains() for the key of each row, it
        // shows that the scheme has no setting beyond those listed, so a new setting needs both a
        // row and a higher count here.
        QCOMPARE(settings.size(), 25);
        QVERIFY(settings.contains(key));
        // Compared on its own because QVariant equality converts between numeric types: an int 1
        // equals a double 1.0, and a changed type would pass unnoticed.
        QCOMPARE(settings.value(key).userType(), value.userType());
        QCOMPARE(settings.value(key), value);
    }

    void downholeRecordsStartAsDefaults()
    {
        UPbGeochronology scheme;
        const UPbGeochronology::DownholeMap map = scheme.downholeMap();
        // The list comparison depends on order, so the three ratios must come out in this sequence
        // and no fourth record may be present.
        QCOMPARE(map.keys(),
                 (QList<UPbGeochronology::FitRatio>{UPbGeochronology::Pb206_U238, UPbGeochronology::Pb207_U235,
                                                    UPbGeochronology::Pb208_Th232}));
        // Ten scalar entries and no vectors: toVariantMap() leaves out the mean, fit and selection
        // data, which is why the loop checks those for emptiness separately.
        const QVariantMap expected{{"fitFunction", 1}, {"defaultFitFunction", true},
                                   {"autoFit", true},  {"startTrim", 0.0},
                                   {"endTrim", 0.0},   {"param1", 1.0},
                                   {"param2", 1.0},    {"param3", 1.0},
                                   {"param4", 1.0},    {"param5", 1.0}};
        for (const auto &record : map) {
            QCOMPARE(record.toVariantMap(), expected);
            QVERIFY(record.meanData.is_empty() && record.fitData.is_empty() && record.selectionData.isEmpty());
        }
        // A default-constructed record must match the ones the scheme puts in its map, so the
        // scheme may not adjust them while it is being built.
        QCOMPARE(UPbGeochronology::DownholeStruct().toVariantMap(), expected);
        // The map travels in a QVariant.
        const QVariant carried = QVariant::fromValue(map);
        QCOMPARE(carried.value<UPbGeochronology::DownholeMap>().size(), 3);
        // A copy owns its vectors.
        UPbGeochronology::DownholeStruct a;
        a.fitData = arma::vec{1, 2, 3};
        UPbGeochronology::DownholeStruct b = a;
        b.fitData[0] = 9;
        QCOMPARE(a.fitData[0], 1.0);
    }

    void ageTable()
    {
        UPbGeochronology scheme;
        const arma::vec &ages = scheme.ageTable();
        const arma::vec &ratios = scheme.ratio76Table();
        // The even count keeps zero off a grid that is symmetric about it. The middle falls
        // between indices 8439 and 8440, at about -296226 and +296226 years, half a step on either
        // side.
        QCOMPARE(ages.n_elem, arma::uword(16880));
        QCOMPARE(ratios.n_elem, arma::uword(16880));
        QCOMPARE(ages.front(), -5e9);
        QCOMPARE(ages.back(), 5e9);
        // At age zero both exponentials minus one are zero, and the ratio would be 0/0, a NaN in
        // the middle of the table.
        QVERIFY(arma::all(ages != 0.0));
        // 16880 points make 16879 intervals over the 1e10 years from end to end, which gives a
        // step of about 0.59 Ma.
        QCOMPARE(1e10 / 16879, 592452.1594881213);
        QCOMPARE(ages[1] - ages[0], 592452.1594881213);
        QVERIFY(ratios.is_finite());
        // Strictly rising ratios give one age for one ratio; a flat or falling stretch would make
        // the inverse lookup ambiguous.
        QVERIFY(arma::all(arma::diff(ratios) > 0));
        for (arma::uword i : {arma::uword(0), arma::uword(4000), arma::uword(8440), arma::uword(16879)}) {
            const double t = ages[i];
            // Written with exp(x) - 1 and not with upbt::r76(), which uses expm1. At index 8440
            // the 238U exponent is about 4.6e-5, where the rounding of exp() alone can cost about
            // 2e-12 of the result, more than the tolerance allows.
            const double expected = ((std::exp(upbt::kL235 * t) - 1) / upbt::kU) / (std::exp(upbt::kL238 * t) - 1);
            QVERIFY(std::fabs(ratios[i] - expected) <= 1e-12 * expected);
        }
        // The ratio tends to this value, about 0.04607, as the age goes to zero. It must lie
        // between the two points around zero, so the table runs smoothly through the gap where the
        // formula itself is undefined.
        const double limit = upbt::kL235 / (upbt::kU * upbt::kL238);
        QVERIFY(ratios[8439] < limit && limit < ratios[8440]);
        QVERIFY(ages[8439] < 0 && ages[8440] > 0);

        // Not rebuilt by later settings.
        const arma::vec before = ratios;
        scheme.setSetting(QStringLiteral("l238"), 1.6e-10);
        // A tolerance of 0.0 asks for identical values. The table therefore keeps the constants it
        // was built with, and a new l238 does not move the ages read from it.
        QVERIFY(arma::approx_equal(scheme.ratio76Table(), before, "absdiff", 0.0));
        QCOMPARE(scheme.ageTable().back(), 5e9);
    }

    // The decay constants and 238U/235U of the defaults give the textbook ages.
    void ages()
    {
        UPbGeochronology scheme;
        // The expected ages below are worked out with these three constants, so a changed default
        // fails here first and not as an unexplained shift in age.
        QCOMPARE(scheme.setting(QStringLiteral("l238")).toDouble(), 1.55125e-10);
        QCOMPARE(scheme.setting(QStringLiteral("l235")).toDouble(), 9.8485e-10);
        QCOMPARE(scheme.setting(QStringLiteral("238U/235U")).toDouble(), 137.818);
        // ln(1.1678039275) is 0.155125; divided by 1.55125e-10 per year it gives 1e9 years, and
        // the factor 1e-6 turns that into 1000 Ma.
        const double age68 = std::log(1.0 + 0.1678039275) * 1e-6 / 1.55125e-10;
        QVERIFY2(std::fabs(age68 - 1000.0) <= 1e-9 * 1000.0, qPrintable(QString::number(age68, 'g', 15)));
        // The 76 age of 1000 Ma, and of 0.05, within 0.001 Ma; outside the table and NaN give NaN.
        QVERIFY(std::fabs(upbt::r76(1000.0) - 0.0725322627) < 1e-10);
        // ageFrom76Ratio() answers in years, hence the factor 1e-6. The tolerance of 0.001 Ma is
        // far below the 0.59 Ma step of the table, so taking the nearest point would not be
        // enough.
        QVERIFY(std::fabs(scheme.ageFrom76Ratio(0.0725322627) * 1e-6 - 1000.0) < 0.001);
        QVERIFY(std::fabs(scheme.ageFrom76Ratio(0.05) * 1e-6 - 193.948) < 0.001);
        // The highest ratio in the table, at 5e9 years, is about 0.846.
        QVERIFY(std::isnan(scheme.ageFrom76Ratio(0.9)));
        // The lowest ratio, at -5e9 years, is about 0.0134. A ratio between that and 0.04607 would
        // still be inside the table, on its negative ages.
        QVERIFY(std::isnan(scheme.ageFrom76Ratio(0.01)));
        QVERIFY(std::isnan(scheme.ageFrom76Ratio(std::nan(""))));
        // The vector form keeps the order and length of its input, and a NaN or out-of-range
        // element leaves its neighbours untouched.
        const arma::vec several = scheme.ageFrom76Ratio(arma::vec{0.05, arma::datum::nan, 0.9, 0.0725322627});
        QVERIFY(std::fabs(several[0] * 1e-6 - 193.948) < 0.001);
        QVERIFY(std::isnan(several[1]) && std::isnan(several[2]));
        QVERIFY(std::fabs(several[3] * 1e-6 - 1000.0) < 0.001);
    }

    // The three handlers, each on the record of its ratio.
    void handlers()
    {
        clearForHandlers();
        UPbGeochronology scheme;
        auto group = Session().data()->createSelectionGroup(QStringLiteral("G"), SelectionGroup::sgReferenceMaterial);
        auto selection = QSharedPointer<Selection>::create(group, 0.0, 1.0, false);
        emit scheme.downholeSignal(selection, arma::vec{1, 2}, arma::vec{3, 4}, UPbGeochronology::Pb207_U235);
        // The same selection again, with other data: the record is keyed by selection, so this
        // replaces the first pair, leaving a size of 1 and a first value of 5 instead of 1.
        emit scheme.downholeSignal(selection, arma::vec{5}, arma::vec{6}, UPbGeochronology::Pb207_U235);
        auto map = scheme.downholeMap();
        QCOMPARE(map[UPbGeochronology::Pb207_U235].selectionData.size(), 1);
        QCOMPARE(map[UPbGeochronology::Pb207_U235].selectionData.value(selection).first[0], 5.0);
        QVERIFY(map[UPbGeochronology::Pb206_U238].selectionData.isEmpty());

        emit scheme.downholeFit(arma::vec{1, 2}, arma::vec{0.1, 0.2}, UPbGeochronology::Pb208_Th232);
        map = scheme.downholeMap();
        QCOMPARE(map[UPbGeochronology::Pb208_Th232].fitTime.n_elem, arma::uword(2));
        QCOMPARE(map[UPbGeochronology::Pb208_Th232].fitData[1], 0.2);
        QVERIFY(map[UPbGeochronology::Pb206_U238].fitData.is_empty());
        QVERIFY(map[UPbGeochronology::Pb207_U235].fitData.is_empty());
    }

    // The mean profile is padded from 0 to the session's largest beam seconds.
    void meanProfileExtension_data()
    {
        QTest::addColumn<arma::vec>("time");
        QTest::addColumn<double>("maxBeamSeconds");
        QTest::addColumn<arma::vec>("expectedTime");
        QTest::addColumn<int>("nanHead");
        QTest::addColumn<int>("nanTail");
        // The step of 1 is carried both ways: 0 and 1 go in front, 21 to 25 behind, which makes 2
        // and 5 padded bins.
        QTest::newRow("bins 2..20 to 25")
            << arma::vec(arma::regspace(2.0, 1.0, 20.0)) << 25.0 << arma::vec(arma::regspace(0.0, 1.0, 25.0)) << 2 << 5;
        // One step below 0.5 would be -0.5, before the start of ablation, so nothing goes in
        // front; the last bin already sits at the maximum.
        QTest::newRow("first bin 0.5: no head")
            << arma::vec(arma::regspace(0.5, 1.0, 5.5)) << 5.5 << arma::vec(arma::regspace(0.5, 1.0, 5.5)) << 0 << 0;
        // Bins 6 and 7 fit below 7.5 and 8 does not, so the padded axis may end short of the
        // maximum but not beyond it.
        QTest::newRow("tail stops within a step")
            << arma::vec{3, 4, 5} << 7.5 << arma::vec{0, 1, 2, 3, 4, 5, 6, 7} << 3 << 2;
    }

    void meanProfileExtension()
    {
        QFETCH(arma::vec, time);
        QFETCH(double, maxBeamSeconds);
        QFETCH(arma::vec, expectedTime);
        QFETCH(int, nanHead);
        QFETCH(int, nanTail);
        clearForHandlers();
        beamSecondsChannel(maxBeamSeconds);
        UPbGeochronology scheme;
        // The values rise with time, so data put back one bin too early or too late would differ
        // from the original.
        const arma::vec data = time * 0.01 + 0.17;
        emit scheme.downholeMean(time, data, UPbGeochronology::Pb206_U238);
        const auto record = scheme.downholeMap()[UPbGeochronology::Pb206_U238];
        // Checked before the slices below, because their bounds are valid only if the profile has
        // the expected length.
        QVERIFY2(arma::approx_equal(record.meanTime, expectedTime, "absdiff", 1e-12),
                 qPrintable(QString::number(record.meanTime.n_elem)));
        // The padded bins hold NaN and not zero, so they cannot be taken for measured ratios. The
        // count has to equal the whole head, and likewise the tail.
        QCOMPARE(int(arma::uvec(arma::find_nonfinite(record.meanData.head(nanHead))).n_elem), nanHead);
        QCOMPARE(int(arma::uvec(arma::find_nonfinite(record.meanData.tail(nanTail))).n_elem), nanTail);
        QVERIFY(arma::approx_equal(record.meanData.subvec(nanHead, nanHead + data.n_elem - 1), data, "absdiff", 0.0));
    }

    // The default "ReferenceMaterial" names a built-in zircon that holds what the run reads.
    void defaultMaterialIsBuiltIn()
    {
        QTemporaryDir folder;
        const QString name = UPbGeochronology().setting(QStringLiteral("ReferenceMaterial")).toString();
        // copy() fails when the source is missing, so this also shows that the default name
        // matches a file name in the resources exactly.
        QVERIFY(QFile::copy(testPath(MIRELO_SOURCE_DIR "/resources/reference_materials/") + name +
                                QStringLiteral(".json"),
                            folder.filePath(name + QStringLiteral(".json"))));
        // The manager is pointed at a folder with this one file, so a material of the same name
        // elsewhere cannot stand in for it.
        Session().RMs()->changeRMFolder(folder.path());
        ReferenceMaterial *material = Session().RMs()->referenceMaterial(name);
        // Comes before the age check, which dereferences the result it asks for.
        for (const char *result : {"206Pb/238U", "207Pb/235U", "207Pb/206Pb", "U", "Th", "Pb"})
            QVERIFY2(material->hasResult(QString::fromLatin1(result)), result);
        // Its ratios are those of its 206Pb/238U and 207Pb/206Pb ages with the scheme's constants.
        UPbGeochronology scheme;
        const double age76 = scheme.ageFrom76Ratio(material->result(QStringLiteral("207Pb/206Pb"))->value()) * 1e-6;
        QVERIFY2(std::fabs(age76 - 1065.4) < 0.1, qPrintable(QString::number(age76)));
    }

private:
    static void clearForHandlers() { upbt::clearSession(); }

    // Gives the session a BeamSeconds channel whose largest value is the given maximum, which is
    // where the padding of the mean profile ends. Call it after clearForHandlers(), which would
    // otherwise remove it.
    static void beamSecondsChannel(double maximum)
    {
        // Eleven times, 0 to 10, to match the eleven values of the next line.
        auto time = QSharedPointer<arma::vec>::create(arma::regspace(0.0, 1.0, 10.0));
        auto values = QSharedPointer<arma::vec>::create(arma::linspace(0.0, maximum, 11));
        Session().data()->registerTimeSeries(TimeSeriesData::tsIntermediate,
                                             QSharedPointer<TimeSeriesData>::create(QStringLiteral("BeamSeconds"),
                                                                                    TimeSeriesData::tsIntermediate,
                                                                                    time, values),
                                             true);
    }
};

// The class has Q_OBJECT but lives in a .cpp file, so its moc output is included below, after the
// full class definition.
MIRELO_TEST(TestUPbSettings)
#include "tst_upbsettings.moc"
