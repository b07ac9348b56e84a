/*
 * Compares the meta-object tables of many classes with expected text, so that a changed signature,
 * order, kind or parameter name fails a test. The two functions ending in _data fill one row per
 * class, and Qt Test runs the function of the same name without that ending once for each row.
 * There methodTable, propertyTable and enumTable turn the meta-object into strings, which must
 * equal the row's lists entry by entry. Order matters because a caller can address a method by its
 * index. The last test follows one property to an enumeration that another class declares.
 */
#include "datareductionscheme/datareductionscheme.h"
#include "lax/laxfile.h"
#include "metatable.h"
#include "plugins/abstractexporter.h"
#include "plugins/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "plugins/qaqcmodule.h"
#include "plugins/uiplugin.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "results/result.h"
#include "results/resultsmanager.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "splines/akimasplineinterpolator.h"
#include "splines/interpolator.h"
#include "splines/newsplineinterpolator.h"
#include "splines/nlfitfunction.h"
#include "splines/nlfitinterpolator.h"
#include "splines/splinemanager.h"
#include "testregistry.h"

#include <QtTest>

namespace {

// Type names are compared as plain text, so the space between the closing brackets has to stay
// exactly as the meta-object spells it. These constants keep that spelling in one place for the
// long signatures below.
const QString S = QStringLiteral("QList<QSharedPointer<Selection> >");
const QString G = QStringLiteral("QList<QSharedPointer<SelectionGroup> >");
const QString T = QStringLiteral("QList<QSharedPointer<TimeSeriesData> >");
// Two whole parameters with their names, shared by the four ResultsManager entries that take one
// selection and one channel. Renaming a parameter in one of those declarations means that its row
// can no longer use this constant.
const QString ST = QStringLiteral("QSharedPointer<Selection> s, QSharedPointer<TimeSeriesData> t");

} // namespace

// Each class's own surface, in index order, with kinds, results, parameter types and names.
class TestMetaTables : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The indices in the expected text start at 0 for each class, so inherited methods are not
    // counted. Signals come first, then slots, then other invokable methods, each in order of
    // declaration. A new signal therefore shifts the index of every slot and method after it.
    void methods_data()
    {
        // Values streamed into a row must follow the column order and have exactly the column's
        // type. The column names are the ones that methods() fetches.
        QTest::addColumn<const QMetaObject *>("meta");
        QTest::addColumn<const QMetaObject *>("base");
        QTest::addColumn<QStringList>("expected");

        // The last argument of create has a default, which gives entry 5 right after entry 4.
        // TestInvocation relies on these two being neighbours. The static create is listed like a
        // member function, and the two eval overloads differ just in argument and return type.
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
        // Only what the class declares again appears here. paramCount and paramVector are missing
        // from the list, so a lookup for them on an Akima spline ends at the entries of
        // Interpolator, its superclass.
        QTest::newRow("AkimaSplineInterpolator")
            << &AkimaSplineInterpolator::staticMetaObject << &Interpolator::staticMetaObject
            << QStringList{"[0] method double eval(double x)", "[1] method MireloArray eval(MireloArray x)",
                           "[2] method QString typeAsString()"};
        // paramCount has to stay at position 3, since TestInvocation calls it as methodOffset() +
        // 3. Another invokable method declared before it would make that call reach a different
        // function.
        QTest::newRow("NewSplineInterpolator")
            << &NewSplineInterpolator::staticMetaObject << &Interpolator::staticMetaObject
            << QStringList{"[0] method double eval(double x)",
                           "[1] method MireloArray eval(MireloArray x)",
                           "[2] method double smoothingFactor()",
                           "[3] method int paramCount()",
                           "[4] method std::vector<double> paramVector()",
                           "[5] method QString typeAsString()"};
        // Without a smoothingFactor entry, paramCount moves up to 2 here, against 3 in the row
        // above. A local index is thus valid for one class only and can't be carried over to a
        // sibling.
        QTest::newRow("NLFitInterpolator")
            << &NLFitInterpolator::staticMetaObject << &Interpolator::staticMetaObject
            << QStringList{"[0] method double eval(double x)", "[1] method MireloArray eval(MireloArray x)",
                           "[2] method int paramCount()", "[3] method std::vector<double> paramVector()",
                           "[4] method QString typeAsString()"};
        // A gadget with no base has a null superclass. The cast is needed because a bare nullptr
        // has a type of its own, which would not match the column's pointer type.
        QTest::newRow("NLFitFunction") << &NLFitFunction::staticMetaObject << static_cast<const QMetaObject *>(nullptr)
                                       << QStringList{"[0] method QString typeAsString()"};
        // Each defaulted argument adds one shorter entry behind the full one. valueAsString has
        // one default and takes 18 and 19, while uncertaintyAsString has two and takes 20 to 22.
        // The uncertainty() at 1 is a separate overload, not a short form of 2, because short
        // forms follow the full entry. The setters are invokable as well, so a caller can change
        // the object through invokeOnGadget.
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
        // addResult has defaults for units and replace, which gives entries 6, 7 and 8. A call
        // with three arguments lands on 8, the case TestInvocation checks. A const reference is
        // listed as a plain value, but the non-const QJsonObject& of write keeps its reference
        // sign, so a caller has to name the type with it. result hands out a pointer, resultCopy a
        // value.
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
        // The two referenceMaterials entries are separate overloads: the one without arguments
        // comes first and another method stands between them, whereas a default argument would put
        // the short form directly after the long one. The criteria map therefore has no default,
        // and neither has saveFileName.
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
        // The short forms show which overload owns a call without arguments. update() follows the
        // selection list version at 4 and 5, so it belongs to that one, and the group version
        // stops at one argument. For addRefMatUncertsInQuad it is the other way round: the group
        // version at 10 shrinks to no arguments at 12, and the selection version at 13 has no
        // short form. Giving both overloads a full set of defaults would make the empty call
        // ambiguous in C++.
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
        // update can drop its channel list but not its group list, so there is no entry without
        // arguments, unlike in ResultsManager. updateSpline takes one group and one channel, whose
        // types are the element types of the lists in G and T.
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
        // Parameters declared without a name, as in progress and message, show their type alone;
        // naming them later would change this text. The two clearSelectionProperties entries take
        // one argument each, so they are told apart by its type and not by a default. runDRS is
        // the slot that IdleScheme overrides in TestInvocation.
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
                           "[11] method void clearSelectionProperties(QStringList propNames)",
                           "[12] method void clearSelectionProperties(QRegularExpression re)",
                           "[13] method void storeExternalSensitivities()",
                           "[14] method void calculateYield()",
                           "[15] method bool isPTAction()"};
        // Signals fill 0 to 18, slots 19 to 32 and methods 33 to 40. saveSession,
        // updateTaskProgress and updateTaskMessage each have a short form directly behind the full
        // one. In the map type of the last entry there is no space after the comma, because the
        // type name is listed in normalized form. task returns a pointer although it is a slot;
        // such a result reaches the caller only when the call is direct.
        QTest::newRow("SessionManager")
            << &SessionManager::staticMetaObject << &QObject::staticMetaObject
            << QStringList{"[0] signal void settingsChanged()",
                           "[1] signal void notesChanged(QString notes)",
                           "[2] signal void notesRestored()",
                           "[3] signal void taskRegistered(QObject* obj)",
                           "[4] signal void taskChanged(QObject* obj)",
                           "[5] signal void taskCleared(QObject* obj)",
                           "[6] signal void aboutToInterruptPython()",
                           "[7] signal void finishedInterruptingPython()",
                           "[8] signal void sessionFileNameChanged(QString sessionFileName)",
                           "[9] signal void beginSessionReset()",
                           "[10] signal void endSessionReset()",
                           "[11] signal void finishedSessionExport()",
                           "[12] signal void beginSessionImport()",
                           "[13] signal void finishedSessionImport()",
                           "[14] signal void exportConfigsChanged()",
                           "[15] signal void timeSeriesStateRestored(QVariantMap s)",
                           "[16] signal void qaqcStateRestored(QVariantList s)",
                           "[17] signal void differentRMDataImported(QVariantMap m, QStringList names)",
                           "[18] signal void calibrationModified()",
                           "[19] slot void saveSession(QString fileName)",
                           "[20] slot void saveSession()",
                           "[21] slot void loadSession(QString fileName)",
                           "[22] slot void newSession()",
                           "[23] slot void registerTask(QObject* obj)",
                           "[24] slot void updateTaskProgress(double progress, QObject* taskObject)",
                           "[25] slot void updateTaskProgress(double progress)",
                           "[26] slot void updateTaskMessage(QString message, QObject* taskObject)",
                           "[27] slot void updateTaskMessage(QString message)",
                           "[28] slot Task* task(QObject* obj)",
                           "[29] slot void clearTask(QObject* obj)",
                           "[30] slot void setNotes(QString notes)",
                           "[31] slot void setDRSSettings(QString drsName, QVariantMap settings)",
                           "[32] slot void checkIncomingRMData()",
                           "[33] method DataManager* data()",
                           "[34] method ReferenceMaterialManager* RMs()",
                           "[35] method ResultsManager* results()",
                           "[36] method SplineManager* splines()",
                           "[37] method QList<QAQCModule*> qaqcModules()",
                           "[38] method void addQAQCModule(QAQCModule* module)",
                           "[39] method QList<Task> tasksList()",
                           "[40] method QMap<QObject*,Task> tasksMap()"};
        // An enumeration of another class is listed with its scope, as in MireloPlugin::Type, and
        // a caller that looks the slot up by signature has to spell it the same way. The adjacent
        // string literals join into one entry, so the space before ptype must stay inside the
        // first of them.
        QTest::newRow("PluginManager")
            << &PluginManager::staticMetaObject << &QObject::staticMetaObject
            << QStringList{"[0] signal void pluginsChanged()",
                           "[1] signal void progress(int)",
                           "[2] slot void findPlugins()",
                           "[3] slot void findPythonPlugins(QString hostPath, QString searchPath, MireloPlugin::Type "
                           "ptype)",
                           "[4] method AbstractImporter* sessionImporter()",
                           "[5] method AbstractExporter* sessionExporter()"};
        // Signals can have defaults too: timeSeriesData appears with and without its time
        // argument, and a connection made by signature may name either. importData and
        // importDataAsync each have a short form for the omitted flag, at 21 and 23. Nested
        // templates keep the space between closing brackets but have none after commas, as in the
        // type of masses.
        QTest::newRow("AbstractImporter")
            << &AbstractImporter::staticMetaObject << &QObject::staticMetaObject
            << QStringList{"[0] signal void task(QString title)",
                           "[1] signal void progress(double progress)",
                           "[2] signal void message(QString message)",
                           "[3] signal void finished()",
                           "[4] signal void timeSeriesData(QString typeString, QString name, QVariantMap properties, "
                           "arma::vec data, arma::vec time)",
                           "[5] signal void timeSeriesData(QString typeString, QString name, QVariantMap properties, "
                           "arma::vec data)",
                           "[6] signal void sessionDRSSettings(QVariantMap)",
                           "[7] signal void sampleNames(QStringList names)",
                           "[8] signal void channelNames(QStringList names)",
                           "[9] signal void sizeInBytes(size_t size)",
                           "[10] signal void importError(QString error)",
                           "[11] signal void importWarning(QString warning)",
                           "[12] signal void startTime(QDateTime time)",
                           "[13] signal void endTime(QDateTime time)",
                           "[14] signal void duration(double duration)",
                           "[15] signal void data(QHash<QString,QSharedPointer<arma::vec> > data)",
                           "[16] signal void time(QSharedPointer<arma::vec> time)",
                           "[17] signal void dwellTimes(QHash<QString,double> dwellTimes)",
                           "[18] signal void masses(QHash<QString,QPair<QString,QString> > masses)",
                           "[19] signal void logSamples(QList<LogSample> samples)",
                           "[20] slot void importData(bool addToSession)",
                           "[21] slot void importData()",
                           "[22] slot void importDataAsync(bool addToSession)",
                           "[23] slot void importDataAsync()"};
        // progress carries an int here and a double in AbstractImporter, so a connection by
        // signature written for one doesn't fit the other. Neither export slot takes an argument,
        // hence one entry for each.
        QTest::newRow("AbstractExporter")
            << &AbstractExporter::staticMetaObject << &QObject::staticMetaObject
            << QStringList{"[0] signal void finished()",    "[1] signal void task(QString)",
                           "[2] signal void progress(int)", "[3] signal void message(QString)",
                           "[4] slot void exportData()",    "[5] slot void exportDataAsync()"};
        // message carries a QAQCModule::QAQCMessage, where the importer, the exporter and the
        // reduction scheme send a QString. Types nested in the class are listed with its scope
        // even in its own table, so the scope belongs in any signature used for a lookup.
        QTest::newRow("QAQCModule") << &QAQCModule::staticMetaObject << &QObject::staticMetaObject
                                    << QStringList{"[0] signal void reportChanged(QString html)",
                                                   "[1] signal void message(QAQCModule::QAQCMessage message)",
                                                   "[2] signal void finished(QAQCModule::Status s)",
                                                   "[3] slot void clearMessages()",
                                                   "[4] slot void invalidateReport()",
                                                   "[5] slot void updateReport()",
                                                   "[6] slot void run()",
                                                   "[7] method void clearReport()",
                                                   "[8] method void pushHtml(QString html)",
                                                   "[9] method void pushFigure(QPixmap fig)",
                                                   "[10] method void pushImage(QImage img)",
                                                   "[11] method QVariantMap settings()",
                                                   "[12] method void setSetting(QString name, QVariant value)",
                                                   "[13] method void setSettings(QVariantMap s)",
                                                   "[14] method void setDefaultSetting(QString name, QVariant value)"};
        // getImage and readFile each have one default, for quality and binary, and so take two
        // entries. The constructor is invokable as well, but meta-objects count constructors apart
        // from methods, so it is absent here and methods() checks it separately.
        QTest::newRow("LAXFile") << &LAXFile::staticMetaObject << &QObject::staticMetaObject
                                 << QStringList{
                                        "[0] method QStringList allNames()",
                                        "[1] method QStringList imageNames()",
                                        "[2] method LAXImage getImage(QString name, int quality)",
                                        "[3] method LAXImage getImage(QString name)",
                                        "[4] method QImage imageForPatternName(QString name, QString imageName)",
                                        "[5] method QImage imageByPath(QString path)",
                                        "[6] method QString patternID(QString patternName)",
                                        "[7] method QByteArray readFile(QString filePath, bool binary)",
                                        "[8] method QByteArray readFile(QString filePath)"};
        // An empty list is a real expectation: the class has a meta-object of its own, directly
        // below QObject's, yet adds nothing to it. A first signal, slot or invokable method would
        // make this row fail.
        QTest::newRow("UIPlugin") << &UIPlugin::staticMetaObject << &QObject::staticMetaObject << QStringList{};
    }

    void methods()
    {
        // QFETCH finds a column by name and needs the same type that addColumn declared; a
        // mismatch in either stops the test.
        QFETCH(const QMetaObject *, meta);
        QFETCH(const QMetaObject *, base);
        QFETCH(QStringList, expected);
        // The lists must agree in length and order, so one inserted method makes all later entries
        // differ by their index. The first difference reported is usually the place to look.
        QCOMPARE(methodTable(*meta), expected);
        // Compares addresses, which works because each class has a single static meta-object. For
        // the two gadgets, Result and NLFitFunction, both sides are null.
        QCOMPARE(meta->superClass(), base);
        // The archive reader alone can be made through its meta-object.
        if (meta == &LAXFile::staticMetaObject) {
            // A count of 1 also shows that filePath has no default, since a default would add a
            // second constructor entry without arguments.
            QCOMPARE(meta->constructorCount(), 1);
            // A method signature holds types but no parameter names, so the name gets its own
            // check on the next line.
            QCOMPARE(meta->constructor(0).methodSignature(), QByteArray("LAXFile(QString)"));
            QCOMPARE(meta->constructor(0).parameterNames(), QList<QByteArray>{"filePath"});
        } else {
            // Guards against a constructor becoming invokable unnoticed, as that would let code
            // create objects of the class through its meta-object.
            QCOMPARE(meta->constructorCount(), 0);
        }
    }

    // A property is written as type, name, access and notify signal, with a dash where there is no
    // signal. The objectName property that each QObject has is in none of the lists, so inherited
    // properties are left out.
    void propertiesAndEnumerations_data()
    {
        QTest::addColumn<const QMetaObject *>("meta");
        QTest::addColumn<QStringList>("properties");
        QTest::addColumn<QStringList>("enumerations");

        // The method table of this class uses all three enumerations as parameter types, so losing
        // one here would leave those parameters without names for their values.
        QTest::newRow("Result") << &Result::staticMetaObject << QStringList{}
                                << QStringList{"Units", "UncertaintyType", "UncertaintyCombination"};
        QTest::newRow("NLFitFunction") << &NLFitFunction::staticMetaObject << QStringList{}
                                       << QStringList{"FitFunctionType"};
        // UncertaintyType exists in Result too. The two are different types, kept apart by their
        // scope, which the bare names in this list do not show.
        QTest::newRow("ResultsManager") << &ResultsManager::staticMetaObject << QStringList{}
                                        << QStringList{"OutlierRejectionType", "AverageType", "UncertaintyType"};
        // fileName can be read and written but has no notify signal, so code that watches it is
        // not told about a change.
        QTest::newRow("AbstractImporter")
            << &AbstractImporter::staticMetaObject << QStringList{"QString fileName rw -"} << QStringList{};
        // QAQCMessage is a parameter type of this class but not an enumeration, and so does not
        // appear beside Status.
        QTest::newRow("QAQCModule") << &QAQCModule::staticMetaObject << QStringList{}
                                    << QStringList{"MessageLevel", "Status"};
        // name and type share the changed signal, while splineType has splineChanged to itself, so
        // a listener can tell a new spline kind from the other edits. count is read-only. The type
        // of splineType is scoped to Interpolator and is therefore missing from this class's own
        // enumerations; groupRelatesToTheInterpolator checks how it is found.
        QTest::newRow("SelectionGroup") << &SelectionGroup::staticMetaObject
                                        << QStringList{"QString name rw changed",
                                                       "SelectionGroup::SelectionGroupType type rw changed",
                                                       "Interpolator::InterpolatorType splineType rw splineChanged",
                                                       "int count r -"}
                                        << QStringList{"SelectionGroupType", "SelectionGroupTypes"};
        // These twelve classes share the same expectation, no properties and no enumerations, and
        // take their row name from the meta-object. The three spline classes have empty lists
        // although their base declares InterpolatorType, because only a class's own enumerations
        // count. Interpolator itself could not join the loop for that reason. A class that gains a
        // property or an enumeration has to move out to a row of its own.
        for (const QMetaObject *mo :
             {&ReferenceMaterial::staticMetaObject, &ReferenceMaterialManager::staticMetaObject,
              &SplineManager::staticMetaObject, &DataReductionScheme::staticMetaObject, &UIPlugin::staticMetaObject,
              &AkimaSplineInterpolator::staticMetaObject, &NewSplineInterpolator::staticMetaObject,
              &NLFitInterpolator::staticMetaObject, &SessionManager::staticMetaObject, &PluginManager::staticMetaObject,
              &AbstractExporter::staticMetaObject, &LAXFile::staticMetaObject})
            QTest::newRow(mo->className()) << mo << QStringList{} << QStringList{};
    }

    void propertiesAndEnumerations()
    {
        QFETCH(const QMetaObject *, meta);
        QFETCH(QStringList, properties);
        QFETCH(QStringList, enumerations);
        // Properties are compared first, and a failure here ends the row, so a wrong enumeration
        // list shows up only once the properties agree.
        QCOMPARE(propertyTable(*meta), properties);
        QCOMPARE(enumTable(*meta), enumerations);
    }

    // splineType's enumeration lives in the interpolator's meta-object, which the group lists as related.
    void groupRelatesToTheInterpolator()
    {
        // Reads Qt's internal meta-object data. The pointer is null for a class that relates to no
        // other, so it must be checked before the loop reads through it.
        const auto *related = SelectionGroup::staticMetaObject.d.relatedMetaObjects;
        QVERIFY(related);
        bool found = false;
        // The array has no length; a null entry marks its end. The cast turns an entry into a
        // plain pointer for that test and for the comparison. Since found is combined with its old
        // value, a match is kept when further entries follow.
        for (; static_cast<const QMetaObject *>(*related); ++related)
            found = found || static_cast<const QMetaObject *>(*related) == &Interpolator::staticMetaObject;
        QVERIFY(found);
        // If the property were missing, the index would be -1 and the property invalid, and the
        // enumeration check below would fail instead of reading past the table.
        const QMetaProperty splineType =
            SelectionGroup::staticMetaObject.property(SelectionGroup::staticMetaObject.indexOfProperty("splineType"));
        // Holds only if Qt could match the property's type name to a known enumeration. As the
        // group doesn't declare it, that search has to go through the related meta-object found
        // above.
        QVERIFY(splineType.isEnumType());
        // scope gives the class that declares the enumeration, not the one that owns the property.
        // QCOMPARE compares two C strings by content, so the address of the literal plays no part.
        QCOMPARE(splineType.enumerator().scope(), "Interpolator");
    }
};

MIRELO_TEST(TestMetaTables)
#include "tst_metatables.moc"
