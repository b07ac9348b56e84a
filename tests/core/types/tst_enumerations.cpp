/*
 * Pins the names, numbers and order of enumerators as Qt's meta-object system reports them. One
 * table lists the expected keys for each enumeration, and a data-driven test runs once per table
 * row and compares both directions of lookup, name to number and number to name. Separate tests
 * cover failed lookups, the meta-object of a namespace and combined flags. Code that renames,
 * reorders, adds or renumbers an enumerator in one of the listed types makes its row fail, so the
 * table has to change together with the declaration.
 */
#include "channels/timeseriesdata.h"
#include "plugins/mireloplugin.h"
#include "plugins/qaqcmodule.h"
#include "records/importedlaserlogfile.h"
#include "records/mireloimportedfile.h"
#include "results/result.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "splines/interpolator.h"
#include "splines/nlfitfunction.h"
#include "testregistry.h"

#include <QMetaEnum>
#include <QtTest>

#include <utility>
#include <vector>

namespace {

// One expected enumeration: the meta-object that declares it, its name there, and its keys with
// their values in declaration order.
struct EnumCase
{
    const QMetaObject *owner;
    const char *name;
    std::vector<std::pair<const char *, int>> keys;
};

// Built on the first call and kept for the life of the program, so references to its elements stay
// valid. Test rows store an index into it, which works because the order never changes between
// calls.
const std::vector<EnumCase> &enumerations()
{
    static const std::vector<EnumCase> cases = {
        {&MireloImportedFile::staticMetaObject, "FileType", {{"MassSpec", 0}, {"LaserLog", 1}}},
        {&ImportedLaserLogFile::staticMetaObject,
         "LaserArrayName",
         {{"lasertime", 0},
          {"laserstate", 1},
          {"laserx", 2},
          {"lasery", 3},
          {"laserz", 4},
          {"laserspotshape", 5},
          {"laserspotheight", 6},
          {"laserspotwidth", 7},
          {"laserslitangle", 8},
          {"laservertexnumber", 9},
          {"laserreprate", 10}}},
        {&MireloPlugin::staticMetaObject,
         "Type",
         {{"Importer", 0}, {"Exporter", 1}, {"DRS", 2}, {"QAQC", 3}, {"UI", 4}}},
        {&NLFitFunction::staticMetaObject,
         "FitFunctionType",
         {{"Linear", 0},
          {"Exponential", 1},
          {"ExponentialWithLinear", 2},
          {"DoubleExponential", 3},
          {"Gaussian", 4},
          {"Poly", 5}}},
        {&Result::staticMetaObject,
         "Units",
         {{"ppt", 0},
          {"ppb", 1},
          {"ppm", 2},
          {"wtpc", 3},
          {"wtpc_oxide", 4},
          {"ratio", 5},
          {"Ma", 6},
          {"ka", 7},
          {"unknown", 8}}},
        {&Result::staticMetaObject,
         "UncertaintyType",
         {{"AbsOneStdDev", 0},
          {"AbsTwoStdDev", 1},
          {"RelOneStdDev", 2},
          {"RelTwoStdDev", 3},
          {"AbsOneSE", 4},
          {"AbsTwoSE", 5},
          {"RelOneSE", 6},
          {"RelTwoSE", 7}}},
        {&Result::staticMetaObject, "UncertaintyCombination", {{"Basic", 0}, {"Propagated", 1}, {"RMinclusive", 2}}},
        {&Selection::staticMetaObject, "SelectionErrorStatus", {{"sesOK", 1}, {"sesWARNING", 2}, {"sesERROR", 4}}},
        {&Interpolator::staticMetaObject,
         "InterpolatorType",
         {{"NoData", 1},          {"MeanMean", 2},         {"MeanMedian", 3},        {"LinearFit", 4},
          {"WeightedLinearFit", 5}, {"StepLinear", 6},     {"StepForward", 7},       {"StepBackward", 8},
          {"StepAverage", 9},     {"Nearest", 10},         {"Akima", 11},            {"Spline_NoSmoothing", 12},
          {"Spline_Smooth1", 13}, {"Spline_Smooth2", 14},  {"Spline_Smooth3", 15},   {"Spline_Smooth4", 16},
          {"Spline_Smooth5", 17}, {"Spline_Smooth6", 18},  {"Spline_Smooth7", 19},   {"Spline_Smooth8", 20},
          {"Spline_Smooth9", 21}, {"Spline_Smooth10", 22}, {"Spline_AutoSmooth", 23}}},
        {&SelectionGroup::staticMetaObject,
         "SelectionGroupType",
         {{"sgBaseline", 1}, {"sgReferenceMaterial", 2}, {"sgSample", 4}}},
        {&SelectionGroup::staticMetaObject,
         "SelectionGroupTypes",
         {{"sgBaseline", 1}, {"sgReferenceMaterial", 2}, {"sgSample", 4}}},
        {&TimeSeriesData::staticMetaObject,
         "StatsMethod",
         {{"smMeanNoOutlierRejection", 0},
          {"smMean2SDOutlierRejection", 1},
          {"smMean3SDOutlierRejection", 2},
          {"smMedianMADNoOutlierRejection", 3},
          {"smMedianMAD2SDOutlierRejection", 4},
          {"smMedianMAD3SDOutlierRejection", 5},
          {"smGeoMeanNoOutlierRejection", 6},
          {"smGeoMean2SDOutlierRejection", 7},
          {"smGeoMean3SDOutlierRejection", 8},
          {"Default", 9}}},
        {&TimeSeriesData::staticMetaObject,
         "TimeSeriesType",
         {{"tsInput", 1}, {"tsIntermediate", 2}, {"tsOutput", 4}, {"tsSpline", 8}, {"tsTemp", 16}}},
        {&QAQCModule::staticMetaObject,
         "MessageLevel",
         {{"InformationMessage", 0}, {"WarningMessage", 1}, {"AlertMessage", 2}, {"ErrorMessage", 3}}},
        {&QAQCModule::staticMetaObject,
         "Status",
         {{"NotRun", 0}, {"Success", 1}, {"SuccessWithWarnings", 2}, {"SuccessWithAlerts", 3}, {"Error", 4}}},
        {&ResultsManager::staticMetaObject,
         "OutlierRejectionType",
         {{"None", 0}, {"TwoSDRejection", 1}, {"ThreeSDRejection", 2}}},
        {&ResultsManager::staticMetaObject, "AverageType", {{"Mean", 0}, {"Median", 1}, {"WeightedMean", 2}}},
        {&ResultsManager::staticMetaObject,
         "UncertaintyType",
         {{"TwoSDabsolute", 0},
          {"TwoSDpercent", 1},
          {"TwoSDppm", 2},
          {"TwoSEabsolute", 3},
          {"TwoSEpercent", 4},
          {"TwoSEppm", 5}}},
    };
    return cases;
}

// Looks the enumeration up by name at run time. An unknown name gives a default QMetaEnum, whose
// isValid is false, so a missing registration shows up as a failed check and not as an access with
// index -1.
QMetaEnum metaEnum(const QMetaObject *owner, const char *name)
{
    const int index = owner->indexOfEnumerator(name);
    return index < 0 ? QMetaEnum() : owner->enumerator(index);
}

} // namespace

class TestEnumerations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Passes an index instead of the case itself, because a column type must be known to Qt's
    // meta-type system and EnumCase is not declared to it. The class name is part of the row name,
    // which keeps Result::UncertaintyType and ResultsManager::UncertaintyType apart.
    void keysAndValues_data()
    {
        QTest::addColumn<int>("row");
        for (size_t i = 0; i < enumerations().size(); ++i) {
            const auto &s = enumerations()[i];
            QTest::addRow("%s::%s", s.owner->className(), s.name) << int(i);
        }
    }

    void keysAndValues()
    {
        QFETCH(int, row);
        const EnumCase &s = enumerations()[size_t(row)];
        const QMetaEnum e = metaEnum(s.owner, s.name);
        QVERIFY(e.isValid());
        // Compared before the loop, because the loop indexes the expected keys by the real count.
        // An extra enumerator stops the test here and does not read past the end of the vector.
        QCOMPARE(e.keyCount(), int(s.keys.size()));
        for (int i = 0; i < e.keyCount(); ++i) {
            // QCOMPARE compares C strings by content, so the two pointers need not be equal.
            QCOMPARE(e.key(i), s.keys[size_t(i)].first);
            QCOMPARE(e.value(i), s.keys[size_t(i)].second);
        }
        // The way back from number to name is unambiguous only while no two keys of an enumeration
        // share a value, since valueToKey returns one name. The values in each row of the table
        // are distinct.
        for (const auto &key : s.keys) {
            QCOMPARE(e.keyToValue(key.first), key.second);
            QCOMPARE(e.valueToKey(key.second), key.first);
        }
        // Only the group-type set is a flag set.
        QCOMPARE(e.isFlag(), qstrcmp(s.name, "SelectionGroupTypes") == 0);
    }

    void unknownKeysAndValues()
    {
        const QMetaEnum units = metaEnum(&Result::staticMetaObject, "Units");
        // Lookup is case-sensitive, and -1 is the answer for a name that is not found.
        QCOMPARE(units.keyToValue("PPM"), -1);
        QCOMPARE(units.keyToValue("ppm"), 2);
        const QMetaEnum ts = metaEnum(&TimeSeriesData::staticMetaObject, "TimeSeriesType");
        // 3 is tsInput | tsIntermediate, a combination and not an enumerator. valueToKey looks for
        // an exact match, so it returns null.
        QVERIFY(ts.valueToKey(3) == nullptr);
        QCOMPARE(ts.valueToKey(TimeSeriesData::tsSpline), "tsSpline");
        // fromType finds the enumeration through its C++ type, without a name; it compiles only
        // for types registered with Q_ENUM, Q_FLAG or their namespace forms.
        QCOMPARE(QMetaEnum::fromType<Interpolator::InterpolatorType>().valueToKey(Interpolator::Spline_AutoSmooth),
                 "Spline_AutoSmooth");
        // The interpolator types start at 1, so 0, the value of a default-initialised variable,
        // has no name.
        QCOMPARE(QMetaEnum::fromType<Interpolator::InterpolatorType>().valueToKey(0), nullptr);
    }

    void pluginNamespaceMetaObject()
    {
        // MireloPlugin is a namespace with its own meta-object. This function is what Qt calls to
        // get from an enumeration type to the meta-object that owns it.
        QCOMPARE(MireloPlugin::qt_getEnumMetaObject(MireloPlugin::Importer), &MireloPlugin::staticMetaObject);
        QCOMPARE(MireloPlugin::staticMetaObject.className(), "MireloPlugin");
        // Both counts include inherited members, and QObject alone would contribute methods such
        // as deleteLater and the property objectName. Zero therefore shows that there is no
        // QObject base.
        QCOMPARE(MireloPlugin::staticMetaObject.methodCount(), 0);
        QCOMPARE(MireloPlugin::staticMetaObject.propertyCount(), 0);
    }

    void flagSets()
    {
        const TimeSeriesData::TimeSeriesTypes all = TimeSeriesData::tsInput | TimeSeriesData::tsIntermediate |
                                                    TimeSeriesData::tsOutput | TimeSeriesData::tsSpline |
                                                    TimeSeriesData::tsTemp;
        // The five bits are distinct: 1 + 2 + 4 + 8 + 16 = 31.
        QCOMPARE(int(all), 31);
        // Unlike SelectionGroupTypes, this flag set is not visible by name to the meta-object
        // system, although it works as a C++ type.
        QVERIFY(TimeSeriesData::staticMetaObject.indexOfEnumerator("TimeSeriesTypes") < 0);
        const SelectionGroup::SelectionGroupTypes groups = SelectionGroup::sgBaseline | SelectionGroup::sgSample;
        // 1 | 4 = 5 is split back into its two names; sgReferenceMaterial, with value 2, must not
        // appear.
        QCOMPARE(QMetaEnum::fromType<SelectionGroup::SelectionGroupTypes>().valueToKeys(int(groups)),
                 QByteArray("sgBaseline|sgSample"));
    }
};

MIRELO_TEST(TestEnumerations)
#include "tst_enumerations.moc"
