#include "datareductionscheme/datareductionscheme.h"
#include "metatable.h"
#include "qaqcmodule.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "results/result.h"
#include "results/resultsmanager.h"
#include "selections/selectiongroup.h"
#include "splines/akimasplineinterpolator.h"
#include "splines/interpolator.h"
#include "splines/newsplineinterpolator.h"
#include "splines/nlfitfunction.h"
#include "splines/nlfitinterpolator.h"
#include "splines/splinemanager.h"
#include "testregistry.h"
#include "uiplugin.h"

#include <QtTest>

namespace {

const QString S = QStringLiteral("QList<QSharedPointer<Selection> >");
const QString G = QStringLiteral("QList<QSharedPointer<SelectionGroup> >");
const QString T = QStringLiteral("QList<QSharedPointer<TimeSeriesData> >");
const QString ST = QStringLiteral("QSharedPointer<Selection> s, QSharedPointer<TimeSeriesData> t");

} // namespace

// Each class's own surface, in index order, with kinds, results, parameter types and names.
class TestMetaTables : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void methods_data()
    {
        QTest::addColumn<const QMetaObject *>("meta");
        QTest::addColumn<const QMetaObject *>("base");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("Interpolator")
            << &Interpolator::staticMetaObject << &QObject::staticMetaObject
            << QStringList{"[0] method double eval(double x)",
                           "[1] method MireloArray eval(MireloArray x)",
                           "[2] method int paramCount()",
                           "[3] method std::vector<double> paramVector()",
                           "[4] method Interpolator* create(Interpolator::InterpolatorType type, MireloArray x, "
                           "MireloArray y, MireloArray w)",
                           "[5] method Interpolator* create(Interpolator::InterpolatorType type, MireloArray x, "
                           "MireloArray y)",
                           "[6] method QString typeAsString()"};
        QTest::newRow("AkimaSplineInterpolator")
            << &AkimaSplineInterpolator::staticMetaObject << &Interpolator::staticMetaObject
            << QStringList{"[0] method double eval(double x)", "[1] method MireloArray eval(MireloArray x)",
                           "[2] method QString typeAsString()"};
        QTest::newRow("NewSplineInterpolator")
            << &NewSplineInterpolator::staticMetaObject << &Interpolator::staticMetaObject
            << QStringList{"[0] method double eval(double x)",
                           "[1] method MireloArray eval(MireloArray x)",
                           "[2] method double smoothingFactor()",
                           "[3] method int paramCount()",
                           "[4] method std::vector<double> paramVector()",
                           "[5] method QString typeAsString()"};
        QTest::newRow("NLFitInterpolator")
            << &NLFitInterpolator::staticMetaObject << &Interpolator::staticMetaObject
            << QStringList{"[0] method double eval(double x)", "[1] method MireloArray eval(MireloArray x)",
                           "[2] method int paramCount()", "[3] method std::vector<double> paramVector()",
                           "[4] method QString typeAsString()"};
        QTest::newRow("NLFitFunction") << &NLFitFunction::staticMetaObject << static_cast<const QMetaObject *>(nullptr)
                                       << QStringList{"[0] method QString typeAsString()"};
        QTest::newRow("Result")
            << &Result::staticMetaObject << static_cast<const QMetaObject *>(nullptr)
            << QStringList{
                   "[0] method double value()",
                   "[1] method double uncertainty()",
                   "[2] method double uncertainty(Result::UncertaintyCombination source, Result::UncertaintyType type)",
                   "[3] method double uncertaintyAs2SE()",
                   "[4] method double propagatedUncertainty()",
                   "[5] method double totalUncertainty()",
                   "[6] method double rsd()",
                   "[7] method int numFinitePoints()",
                   "[8] method int noOfPoints()",
                   "[9] method int noOfOutliers()",
                   "[10] method double sum()",
                   "[11] method double LOD_Longerich()",
                   "[12] method QString LOD_LongerichAsString()",
                   "[13] method double LOD_Howell()",
                   "[14] method QString LOD_HowellAsString()",
                   "[15] method double LOD_Pettke()",
                   "[16] method QString LOD_PettkeAsString()",
                   "[17] method QString name()",
                   "[18] method QString valueAsString(int sigFigs)",
                   "[19] method QString valueAsString()",
                   "[20] method QString uncertaintyAsString(Result::UncertaintyCombination source, int sigFigs)",
                   "[21] method QString uncertaintyAsString(Result::UncertaintyCombination source)",
                   "[22] method QString uncertaintyAsString()",
                   "[23] method QString uncertaintyAsString_2SE(Result::UncertaintyCombination source, int sigFigs)",
                   "[24] method QString uncertaintyAsString_2SE(Result::UncertaintyCombination source)",
                   "[25] method QString uncertaintyAsString_2SE()",
                   "[26] method QString unitsAsString()",
                   "[27] method double valueInUnits(Result::Units desiredUnits)",
                   "[28] method void setValue(double value)",
                   "[29] method void setUncertainty(double uncert)",
                   "[30] method void setPropagatedUncertainty(double uncert)",
                   "[31] method void setTotalUncertainty(double uncert)",
                   "[32] method void set(double value, double uncert)",
                   "[33] method void setLOD_Longerich(double value)",
                   "[34] method void setLOD_Howell(double value)",
                   "[35] method void setLOD_Pettke(double value)",
                   "[36] method void setMeasurementCounts(int total, int outliers, int finite)",
                   "[37] method void setSum(double sum)",
                   "[38] method void setName(QString name)",
                   "[39] method void setUnits(Result::Units units)",
                   "[40] method bool hasPropagatedUncertainty()",
                   "[41] method bool hasTotalUncertainty()",
                   "[42] method QString tidyResultString(Result::UncertaintyCombination source)",
                   "[43] method QString tidyResultString()"};
        QTest::newRow("ReferenceMaterial")
            << &ReferenceMaterial::staticMetaObject << &QObject::staticMetaObject
            << QStringList{"[0] signal void propertyChanged(QString pName, QVariant previousValue, QVariant newValue)",
                           "[1] signal void propertiesChanged()",
                           "[2] method Result* result(QString name)",
                           "[3] method Result resultCopy(QString name)",
                           "[4] method QList<Result*>* results()",
                           "[5] method bool hasResult(QString name)",
                           "[6] method void addResult(QString name, double value, double uncert, Result::Units units, "
                           "bool replace)",
                           "[7] method void addResult(QString name, double value, double uncert, Result::Units units)",
                           "[8] method void addResult(QString name, double value, double uncert)",
                           "[9] method QString name()",
                           "[10] method void setProperties(QVariantMap p)",
                           "[11] method void appendProperties(QVariantMap p)",
                           "[12] method void setProperty(QString propertyName, QVariant propertyValue)",
                           "[13] method QVariantMap properties()",
                           "[14] method QVariant property(QString propertyName)",
                           "[15] method void read(QJsonObject json)",
                           "[16] method void write(QJsonObject& json)"};
        QTest::newRow("ReferenceMaterialManager")
            << &ReferenceMaterialManager::staticMetaObject << &QObject::staticMetaObject
            << QStringList{"[0] signal void referenceMaterialsChanged()",
                           "[1] slot void updateRMs()",
                           "[2] slot void changeRMFolder(QString rmPath)",
                           "[3] method QList<ReferenceMaterial*> referenceMaterials()",
                           "[4] method QList<ReferenceMaterial*> referenceMaterials_sorted()",
                           "[5] method QList<ReferenceMaterial*> referenceMaterials(QVariantMap criteria)",
                           "[6] method ReferenceMaterial* referenceMaterial(QString name)",
                           "[7] method QStringList referenceMaterialNames()",
                           "[8] method void importReferenceMaterial(QString fileName, QString saveFileName)",
                           "[9] method void loadReferenceMaterials()"};
        QTest::newRow("ResultsManager")
            << &ResultsManager::staticMetaObject << &QObject::staticMetaObject
            << QStringList{"[0] signal void updateStart()",
                           "[1] signal void updateFinished()",
                           "[2] slot void setEnabled(bool b)",
                           "[3] slot void clear()",
                           "[4] slot void update(" + S + " slist, " + T + " tlist)",
                           "[5] slot void update(" + S + " slist)",
                           "[6] slot void update()",
                           "[7] slot void update(" + G + " sglist, " + T + " tlist)",
                           "[8] slot void update(" + G + " sglist)",
                           "[9] slot void propagateErrors(" + G + " sglist, " + T +
                               " tlist, QSharedPointer<TimeSeriesData> nonDriftCorrectedChannel, QString rmName)",
                           "[10] slot void addRefMatUncertsInQuad(" + G + " sglist, " + T + " tlist)",
                           "[11] slot void addRefMatUncertsInQuad(" + G + " sglist)",
                           "[12] slot void addRefMatUncertsInQuad()",
                           "[13] slot void addRefMatUncertsInQuad(" + S + " sellist, " + T + " tlist)",
                           "[14] private slot Result computeResult(" + ST + ")",
                           "[15] method void read(QJsonObject json)",
                           "[16] method void write(QJsonObject& json)",
                           "[17] method Result result(" + ST + ")",
                           "[18] method double value(" + ST + ")",
                           "[19] method double uncertainty(" + ST + ")",
                           "[20] method double groupMean(QSharedPointer<SelectionGroup> group, "
                           "QSharedPointer<TimeSeriesData> channel)",
                           "[21] method bool isEnabled()"};
        QTest::newRow("SplineManager")
            << &SplineManager::staticMetaObject << &QObject::staticMetaObject
            << QStringList{
                   "[0] signal void updateStart()",
                   "[1] signal void updateFinished()",
                   "[2] slot void clear()",
                   "[3] slot void updateSpline(QSharedPointer<SelectionGroup> g, QSharedPointer<TimeSeriesData> "
                   "t)",
                   "[4] slot void update(" + G + " sglist, " + T + " tlist)",
                   "[5] slot void update(" + G + " sglist)"};
        // The reduction toolkit's invokables (clearSelectionProperties, storeExternalSensitivities,
        // calculateYield) are not declared yet; isPTAction follows setDefaultSetting until they are.
        QTest::newRow("DataReductionScheme")
            << &DataReductionScheme::staticMetaObject << &QObject::staticMetaObject
            << QStringList{"[0] signal void progress(double)",
                           "[1] signal void message(QString)",
                           "[2] signal void finished()",
                           "[3] signal void settingsChanged()",
                           "[4] slot void runDRS()",
                           "[5] slot void interrupt()",
                           "[6] method QVariantMap settings()",
                           "[7] method void restoreSettings(QVariantMap settings)",
                           "[8] method void setSetting(QString name, QVariant value)",
                           "[9] method QVariant setting(QString name)",
                           "[10] method void setDefaultSetting(QString name, QVariant value)",
                           "[11] method void clearSelectionProperties(QStringList names)",
                           "[12] method void clearSelectionProperties(QRegularExpression pattern)",
                           "[13] method void storeExternalSensitivities()",
                           "[14] method void calculateYield()",
                           "[15] method bool isPTAction()"};
        QTest::newRow("UIPlugin") << &UIPlugin::staticMetaObject << &QObject::staticMetaObject << QStringList{};
    }

    void methods()
    {
        QFETCH(const QMetaObject *, meta);
        QFETCH(const QMetaObject *, base);
        QFETCH(QStringList, expected);
        QCOMPARE(methodTable(*meta), expected);
        QCOMPARE(meta->superClass(), base);
        QCOMPARE(meta->constructorCount(), 0);
    }

    void propertiesAndEnumerations_data()
    {
        QTest::addColumn<const QMetaObject *>("meta");
        QTest::addColumn<QStringList>("properties");
        QTest::addColumn<QStringList>("enumerations");

        QTest::newRow("Result") << &Result::staticMetaObject << QStringList{}
                                << QStringList{"Units", "UncertaintyType", "UncertaintyCombination"};
        QTest::newRow("NLFitFunction") << &NLFitFunction::staticMetaObject << QStringList{}
                                       << QStringList{"FitFunctionType"};
        QTest::newRow("ResultsManager") << &ResultsManager::staticMetaObject << QStringList{}
                                        << QStringList{"OutlierRejectionType", "AverageType", "UncertaintyType"};
        QTest::newRow("QAQCModule") << &QAQCModule::staticMetaObject << QStringList{}
                                    << QStringList{"MessageLevel", "Status"};
        QTest::newRow("SelectionGroup") << &SelectionGroup::staticMetaObject
                                        << QStringList{"QString name rw changed",
                                                       "SelectionGroup::SelectionGroupType type rw changed",
                                                       "Interpolator::InterpolatorType splineType rw splineChanged",
                                                       "int count r -"}
                                        << QStringList{"SelectionGroupType", "SelectionGroupTypes"};
        for (const QMetaObject *mo : {&ReferenceMaterial::staticMetaObject, &ReferenceMaterialManager::staticMetaObject,
                                      &SplineManager::staticMetaObject, &DataReductionScheme::staticMetaObject,
                                      &UIPlugin::staticMetaObject, &AkimaSplineInterpolator::staticMetaObject,
                                      &NewSplineInterpolator::staticMetaObject, &NLFitInterpolator::staticMetaObject})
            QTest::newRow(mo->className()) << mo << QStringList{} << QStringList{};
    }

    void propertiesAndEnumerations()
    {
        QFETCH(const QMetaObject *, meta);
        QFETCH(QStringList, properties);
        QFETCH(QStringList, enumerations);
        QCOMPARE(propertyTable(*meta), properties);
        QCOMPARE(enumTable(*meta), enumerations);
    }

    // splineType's enumeration lives in the interpolator's meta-object, which the group lists as related.
    void groupRelatesToTheInterpolator()
    {
        const auto *related = SelectionGroup::staticMetaObject.d.relatedMetaObjects;
        QVERIFY(related);
        bool found = false;
        for (; static_cast<const QMetaObject *>(*related); ++related)
            found = found || static_cast<const QMetaObject *>(*related) == &Interpolator::staticMetaObject;
        QVERIFY(found);
        const QMetaProperty splineType =
            SelectionGroup::staticMetaObject.property(SelectionGroup::staticMetaObject.indexOfProperty("splineType"));
        QVERIFY(splineType.isEnumType());
        QCOMPARE(splineType.enumerator().scope(), "Interpolator");
    }
};

MIRELO_TEST(TestMetaTables)
#include "tst_metatables.moc"
