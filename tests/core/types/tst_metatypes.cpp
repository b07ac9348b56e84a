/*
 * Checks that the program's own types can travel in a QVariant and are known to Qt under an exact
 * name. A table pairs each name with a function that makes a variant of that type, and a
 * data-driven test compares the registered name and the id in both directions. Two further tests
 * send a log entry through a variant and check the inheritance chain of the record classes. The
 * names matter because lookups by string fail when a spelling differs.
 */
#include "channels/timeseriesdata.h"
#include "log/logentry.h"
#include "plugins/mireloplugin.h"
#include "plugins/qaqcmodule.h"
#include "records/importedlaserlogfile.h"
#include "records/laserlogsample.h"
#include "records/mireloimportedfile.h"
#include "records/samplemetadata.h"
#include "results/result.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "splines/interpolator.h"
#include "splines/nlfitfunction.h"
#include "testregistry.h"

#include <QLocale>
#include <QPointF>
#include <QSharedPointer>
#include <QtTest>

#include <functional>
#include <vector>

namespace {

using VariantMaker = std::function<QVariant()>;

// Returns a function and not a variant, so the value is made when the test asks for it. T needs a
// default constructor; for shared pointers the result holds null, for lists an empty list, and the
// variant is valid either way.
template <typename T> VariantMaker carry()
{
    return [] { return QVariant::fromValue(T()); };
}

// The name is the spelling that QMetaType::typeName returns, compared character by character,
// including the space in "> >" of nested templates.
struct MetaTypeCase
{
    const char *name;
    VariantMaker make;
};

// Enumerations are given a real enumerator instead of going through carry, whose T() would be 0, a
// value that InterpolatorType for one does not have. The row for Result* holds a null pointer; the
// variant is valid all the same, since it has a type.
const std::vector<MetaTypeCase> &metaTypes()
{
    static const std::vector<MetaTypeCase> cases = {
        {"LogEntry", carry<LogEntry>()},
        {"Result*", [] { return QVariant::fromValue<Result *>(nullptr); }},
        {"QSharedPointer<Selection>", carry<QSharedPointer<Selection>>()},
        {"QSharedPointer<SelectionGroup>", carry<QSharedPointer<SelectionGroup>>()},
        {"QSharedPointer<TimeSeriesData>", carry<QSharedPointer<TimeSeriesData>>()},
        {"QSharedPointer<MireloImportedFile>", carry<QSharedPointer<MireloImportedFile>>()},
        {"QSharedPointer<LaserLogSample>", carry<QSharedPointer<LaserLogSample>>()},
        {"Interpolator::InterpolatorType", [] { return QVariant::fromValue(Interpolator::Akima); }},
        {"TimeSeriesData::StatsMethod", [] { return QVariant::fromValue(TimeSeriesData::Default); }},
        {"TimeSeriesData::TimeSeriesType", [] { return QVariant::fromValue(TimeSeriesData::tsInput); }},
        {"SelectionGroup::SelectionGroupType", [] { return QVariant::fromValue(SelectionGroup::sgSample); }},
        {"Selection::SelectionErrorStatus", [] { return QVariant::fromValue(Selection::sesOK); }},
        {"Result::Units", [] { return QVariant::fromValue(Result::ppm); }},
        {"Result::UncertaintyType", [] { return QVariant::fromValue(Result::AbsTwoSE); }},
        {"Result::UncertaintyCombination", [] { return QVariant::fromValue(Result::Propagated); }},
        {"ResultsManager::UncertaintyType", [] { return QVariant::fromValue(ResultsManager::TwoSEppm); }},
        {"ResultsManager::AverageType", [] { return QVariant::fromValue(ResultsManager::Median); }},
        {"ResultsManager::OutlierRejectionType", [] { return QVariant::fromValue(ResultsManager::None); }},
        {"QAQCModule::MessageLevel", [] { return QVariant::fromValue(QAQCModule::AlertMessage); }},
        {"QAQCModule::Status", [] { return QVariant::fromValue(QAQCModule::Success); }},
        {"NLFitFunction::FitFunctionType", [] { return QVariant::fromValue(NLFitFunction::Gaussian); }},
        {"MireloImportedFile::FileType", [] { return QVariant::fromValue(MireloImportedFile::LaserLog); }},
        {"ImportedLaserLogFile::LaserArrayName", [] { return QVariant::fromValue(ImportedLaserLogFile::laserx); }},
        {"MireloPlugin::Type", [] { return QVariant::fromValue(MireloPlugin::DRS); }},
        {"QList<float>", carry<QList<float>>()},
        {"QList<double>", carry<QList<double>>()},
        {"QList<QString>", carry<QList<QString>>()},
        {"QList<QPointF>", carry<QList<QPointF>>()},
        {"QList<QSharedPointer<LaserLogSample> >", carry<QList<QSharedPointer<LaserLogSample>>>()},
        {"QList<QSharedPointer<Selection> >", carry<QList<QSharedPointer<Selection>>>()},
        {"QList<QSharedPointer<SelectionGroup> >", carry<QList<QSharedPointer<SelectionGroup>>>()},
        {"QList<QSharedPointer<TimeSeriesData> >", carry<QList<QSharedPointer<TimeSeriesData>>>()},
        {"QVector<qlonglong>", carry<QVector<qlonglong>>()},
        {"QLocale::Language", [] { return QVariant::fromValue(QLocale::English); }},
    };
    return cases;
}

} // namespace

class TestMetaTypes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The row carries an index into the table, as MetaTypeCase is not itself a type that Qt can
    // store in a test column.
    void registeredNames_data()
    {
        QTest::addColumn<int>("row");
        for (size_t i = 0; i < metaTypes().size(); ++i)
            QTest::newRow(metaTypes()[i].name) << int(i);
    }

    void registeredNames()
    {
        QFETCH(int, row);
        const MetaTypeCase &s = metaTypes()[size_t(row)];
        // Has to come before the lookup by name below: fromValue registers the type on first use,
        // and until a type is registered QMetaType::type does not find its name.
        const QVariant value = s.make();
        QVERIFY(value.isValid());
        // The id leads to the name here, and the name back to the same id in the next check.
        // Together they rule out a second registration under another id.
        QCOMPARE(QMetaType::typeName(value.userType()), s.name);
        QCOMPARE(QMetaType::type(s.name), value.userType());
    }

    // The entry is stored in the variant and taken out again as a separate object, so this needs a
    // LogEntry that can be copied. Message and type are the two parts compared.
    void logEntryTravelsByCopy()
    {
        LogEntry entry(QStringLiteral("m"), QStringLiteral("o"), LogEntry::leError, QDateTime::currentDateTime());
        const QVariant v = QVariant::fromValue(entry);
        const LogEntry back = v.value<LogEntry>();
        QCOMPARE(back.message(), QStringLiteral("m"));
        QCOMPARE(back.type(), LogEntry::leError);
    }

    void recordBaseClasses()
    {
        // Each class is checked against its direct base. If ImportedLaserLogFile had no Q_OBJECT,
        // its staticMetaObject would be the one inherited from MireloImportedFile, and superClass
        // would give SampleMetaData, one level too far up.
        QCOMPARE(SampleMetaData::staticMetaObject.superClass(), &QObject::staticMetaObject);
        QCOMPARE(MireloImportedFile::staticMetaObject.superClass(), &SampleMetaData::staticMetaObject);
        QCOMPARE(ImportedLaserLogFile::staticMetaObject.superClass(), &MireloImportedFile::staticMetaObject);
        QCOMPARE(LaserLogSample::staticMetaObject.superClass(), &SampleMetaData::staticMetaObject);
        // These two have a meta-object for their enumerations but no base class in it, so they are
        // not QObjects and superClass is null.
        QVERIFY(Result::staticMetaObject.superClass() == nullptr);
        QVERIFY(NLFitFunction::staticMetaObject.superClass() == nullptr);
    }
};

MIRELO_TEST(TestMetaTypes)
#include "tst_metatypes.moc"
