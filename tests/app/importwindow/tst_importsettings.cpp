/*
 * Checks the import window's stored settings through one shared QSettings object, which is emptied
 * before each test. A table of keys, defaults and other values drives a round trip, with a map
 * from key to getter and setter closures doing the reads and writes, so a key in the table needs
 * an entry in the map as well. The remaining tests call the typed accessors directly. One puts
 * values of an unfitting type under the raw keys and reads them back, the other steps through
 * three flags that exclude each other.
 */
#include "import/importcolorsettings.h"
#include "import/importsettings.h"
#include "testregistry.h"
#include "windowfixture.h"

#include <QtTest>

#include <functional>

// The import window's stored settings: defaults, round trips and conversions.
class TestImportSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init() before each data row too, not just before each test function. The
    // default check in defaultsAndRoundTrips() needs this, since the row before has written its
    // own value to the same store.
    void init() { wfx::clearWindowSettings(); }

    // The values travel as QVariant so that one table can mix numbers, colours, flags, strings and
    // byte arrays. "other" must differ from the default, or the read after the write would prove
    // nothing.
    void defaultsAndRoundTrips_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("defaultValue");
        QTest::addColumn<QVariant>("other");

        // The enum is held as an int because the map's getter for this key also casts to int, so
        // both sides of the comparison are int variants.
        QTest::newRow("BaselineInterpolationType")
            << "AutoSelections/BaselineInterpolationType" << QVariant(int(Interpolator::Spline_AutoSmooth))
            << QVariant(int(Interpolator::LinearFit));
        QTest::newRow("MaxTime") << "AutoSelections/MaxTime" << QVariant(30.0) << QVariant(42.5);
        QTest::newRow("MinTime") << "AutoSelections/MinTime" << QVariant(2.0) << QVariant(0.25);
        QTest::newRow("WashinTime") << "AutoSelections/WashinTime" << QVariant(2.0) << QVariant(3.5);
        QTest::newRow("WashoutTime") << "AutoSelections/WashoutTime" << QVariant(10.0) << QVariant(11.0);
        // The alpha of 4 makes a lost alpha channel show up as a failure. Colours given with three
        // arguments have an alpha of 255.
        QTest::newRow("ImportDataColor") << "ImportDataColor" << QVariant(QColor(0, 0, 255, 255))
                                         << QVariant(QColor(1, 2, 3, 4));
        QTest::newRow("ImportLogColor") << "ImportLogColor" << QVariant(QColor(155, 155, 155, 255))
                                        << QVariant(QColor(9, 8, 7));
        QTest::newRow("ImportSampleColor")
            << "ImportSampleColor" << QVariant(QColor(0, 255, 0, 255)) << QVariant(QColor(200, 0, 0));
        QTest::newRow("ImportDataColumns")
            << "ImportDataColumns" << QVariant(QByteArray()) << QVariant(QByteArray("a"));
        QTest::newRow("ImportLogColumns") << "ImportLogColumns" << QVariant(QByteArray()) << QVariant(QByteArray("b"));
        QTest::newRow("ImportSelectionColumns")
            << "ImportSelectionColumns" << QVariant(QByteArray()) << QVariant(QByteArray("c"));
        QTest::newRow("ImportShowAllSamplesInFile")
            << "ImportShowAllSamplesInFile" << QVariant(true) << QVariant(false);
        QTest::newRow("ImportShowLabels") << "ImportShowLabels" << QVariant(true) << QVariant(false);
        QTest::newRow("ImportSyncDataMode") << "ImportSyncDataMode" << QVariant(0) << QVariant(3);
        QTest::newRow("ImportSyncMethod") << "ImportSyncMethod" << QVariant(0) << QVariant(1);
        QTest::newRow("ImportWidgetGeometry")
            << "ImportWidgetGeometry" << QVariant(QByteArray()) << QVariant(QByteArray("geometry"));
        QTest::newRow("ImportWidgetSplitterState")
            << "ImportWidgetSplitterState" << QVariant(QByteArray()) << QVariant(QByteArray("splitters"));
        // The default depends on who runs the test, so it is computed here. The other path is just
        // text to store; no such folder has to exist.
        QTest::newRow("LastNewSessionPath")
            << "LastNewSessionPath" << QVariant(QDir::homePath()) << QVariant(QStringLiteral("/tmp/run"));
        QTest::newRow("NameMatchingCutoff") << "NameMatchingCutoff" << QVariant(0.6) << QVariant(0.75);
        QTest::newRow("NameMatchingRemoveSuffixes")
            << "NameMatchingRemoveSuffixes" << QVariant(true) << QVariant(false);
        // Each of the three zoom rows writes its own flag on a fresh store and reads back that
        // same flag. How one flag changes the other two is left to zoomKeysAreExclusive().
        QTest::newRow("ZoomToFiles") << "ZoomToFiles" << QVariant(true) << QVariant(false);
        QTest::newRow("ZoomToSamples") << "ZoomToSamples" << QVariant(false) << QVariant(true);
        QTest::newRow("ZoomToNothing") << "ZoomToNothing" << QVariant(false) << QVariant(true);
    }

    // Each accessor pair by its key: the default on a fresh store, then what was written.
    void defaultsAndRoundTrips()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, defaultValue);
        QFETCH(QVariant, other);
        // value() copies the pair out of the temporary map, so the closures outlive it. An unknown
        // key gives a pair of empty functions, and the check below then fails with the key's name
        // instead of calling an empty std::function, which would throw.
        const auto accessor = accessors().value(key);
        QVERIFY2(accessor.first, qPrintable(key));
        // This has to come before the write. For MaxTime the sequence is: read 30.0, write 42.5,
        // read 42.5.
        QCOMPARE(accessor.first(), defaultValue);
        accessor.second(other);
        QCOMPARE(accessor.first(), other);
        // A getter and setter that agreed on some other key would pass both comparisons. This ties
        // the pair to the exact key text.
        QVERIFY(Settings::instance()->contains(key));
    }

    // The raw setValue() calls go round the typed setters, so the getters meet stored types that
    // the setters would not have written, as in a settings file edited by hand.
    void conversions()
    {
        QSettings *settings = Settings::instance();
        // An int-stored time reads as the same double.
        settings->setValue(QStringLiteral("AutoSelections/MaxTime"), 45);
        QCOMPARE(Settings::MaxTime(settings), 45.0);
        // A failed conversion gives the type's null value, not the default.
        settings->setValue(QStringLiteral("AutoSelections/WashoutTime"), QStringLiteral("soon"));
        // The default of 10.0 counts while the key is absent. Here the key exists with a text that
        // is no number, so the result is 0.0.
        QCOMPARE(Settings::WashoutTime(settings), 0.0);
        settings->setValue(QStringLiteral("ImportSampleColor"), QStringLiteral("no colour"));
        // A colour has no zero to compare with; its null value is an invalid QColor, not the green
        // default.
        QVERIFY(!Settings::ImportSampleColor(settings).isValid());
        settings->setValue(QStringLiteral("ImportSyncDataMode"), QStringLiteral("x"));
        QCOMPARE(Settings::ImportSyncDataMode(settings), 0);
        // The spline type goes through the settings file as its registered type.
        Settings::setBaselineInterpolationType(settings, Interpolator::StepForward);
        // Writes the pending value out, so that the enum has to be serialised and not merely held
        // in memory.
        settings->sync();
        // A default-constructed QSettings takes its organisation and application names from
        // QCoreApplication, so the comparison also needs the shared instance to use that same
        // store.
        QSettings reread;
        Settings::instance();
        QCOMPARE(Settings::BaselineInterpolationType(&reread), Interpolator::StepForward);
        // type() looks the name up at run time and gives UnknownType for an unregistered one, so
        // equality shows that the name and the enum share one id.
        QCOMPARE(QMetaType::type("Settings::DataSyncMode"), qMetaTypeId<Settings::DataSyncMode>());
    }

    // The three zoom keys make one choice.
    void zoomKeysAreExclusive()
    {
        // Written as (files, samples, nothing), the choice starts at (1,0,0), goes to (0,1,0),
        // then (0,0,1), then back to (1,0,0). The last call clears a flag that is already off and
        // must leave the choice where it is.
        QSettings *settings = Settings::instance();
        Settings::setZoomToSamples(settings, true);
        QCOMPARE(Settings::ZoomToSamples(settings), true);
        QCOMPARE(Settings::ZoomToFiles(settings), false);
        QCOMPARE(Settings::ZoomToNothing(settings), false);
        Settings::setZoomToNothing(settings, true);
        QCOMPARE(Settings::ZoomToSamples(settings), false);
        Settings::setZoomToFiles(settings, true);
        Settings::setZoomToSamples(settings, false);
        QCOMPARE(Settings::ZoomToFiles(settings), true);
        QCOMPARE(Settings::ZoomToNothing(settings), false);
        QCOMPARE(Settings::ZoomToSamples(settings), false);
    }

private:
    using Getter = std::function<QVariant()>;
    using Setter = std::function<void(const QVariant &)>;

    // Hides the differing value types behind QVariant: getters wrap, setters unwrap. The closures
    // capture the raw settings pointer, so the shared object must outlive them.
    static QHash<QString, QPair<Getter, Setter>> accessors()
    {
        QSettings *s = Settings::instance();
        QHash<QString, QPair<Getter, Setter>> all;
// For MaxTime this expands to a getter calling Settings::MaxTime(s) and a setter calling
// Settings::setMaxTime(s, v.value<double>()). Type has to be given because a QVariant does not
// tell the compiler what to extract, and Key must be a literal for QStringLiteral.
#define MIRELO_ACCESSOR(Name, Key, Type)                                                                               \
    all.insert(QStringLiteral(Key),                                                                                    \
               qMakePair(Getter([s]() { return QVariant::fromValue(Settings::Name(s)); }),                             \
                         Setter([s](const QVariant &v) { Settings::set##Name(s, v.value<Type>()); })))
        MIRELO_ACCESSOR(MaxTime, "AutoSelections/MaxTime", double);
        MIRELO_ACCESSOR(MinTime, "AutoSelections/MinTime", double);
        MIRELO_ACCESSOR(WashinTime, "AutoSelections/WashinTime", double);
        MIRELO_ACCESSOR(WashoutTime, "AutoSelections/WashoutTime", double);
        MIRELO_ACCESSOR(ImportDataColor, "ImportDataColor", QColor);
        MIRELO_ACCESSOR(ImportLogColor, "ImportLogColor", QColor);
        MIRELO_ACCESSOR(ImportSampleColor, "ImportSampleColor", QColor);
        MIRELO_ACCESSOR(ImportDataColumns, "ImportDataColumns", QByteArray);
        MIRELO_ACCESSOR(ImportLogColumns, "ImportLogColumns", QByteArray);
        MIRELO_ACCESSOR(ImportSelectionColumns, "ImportSelectionColumns", QByteArray);
        MIRELO_ACCESSOR(ImportShowAllSamplesInFile, "ImportShowAllSamplesInFile", bool);
        MIRELO_ACCESSOR(ImportShowLabels, "ImportShowLabels", bool);
        MIRELO_ACCESSOR(ImportSyncDataMode, "ImportSyncDataMode", int);
        MIRELO_ACCESSOR(ImportSyncMethod, "ImportSyncMethod", int);
        MIRELO_ACCESSOR(ImportWidgetGeometry, "ImportWidgetGeometry", QByteArray);
        MIRELO_ACCESSOR(ImportWidgetSplitterState, "ImportWidgetSplitterState", QByteArray);
        MIRELO_ACCESSOR(LastNewSessionPath, "LastNewSessionPath", QString);
        MIRELO_ACCESSOR(NameMatchingCutoff, "NameMatchingCutoff", double);
        MIRELO_ACCESSOR(NameMatchingRemoveSuffixes, "NameMatchingRemoveSuffixes", bool);
        MIRELO_ACCESSOR(ZoomToFiles, "ZoomToFiles", bool);
        MIRELO_ACCESSOR(ZoomToSamples, "ZoomToSamples", bool);
        MIRELO_ACCESSOR(ZoomToNothing, "ZoomToNothing", bool);
#undef MIRELO_ACCESSOR
        // Written out by hand because the variant carries an int while the accessors take and
        // return the enum, so both directions need a cast that the macro does not make.
        all.insert(QStringLiteral("AutoSelections/BaselineInterpolationType"),
                   qMakePair(Getter([s]() { return QVariant(int(Settings::BaselineInterpolationType(s))); }),
                             Setter([s](const QVariant &v) {
                                 Settings::setBaselineInterpolationType(s, Interpolator::InterpolatorType(v.toInt()));
                             })));
        return all;
    }
};

// The class is defined in a .cpp file, so the moc output included below must come after it.
MIRELO_TEST(TestImportSettings)
#include "tst_importsettings.moc"
