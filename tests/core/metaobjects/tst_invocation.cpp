/*
 * Calls methods through Qt's meta-objects by name, signature or index, and checks that default
 * arguments, overrides and return values behave as in a direct C++ call. Each of these tests
 * builds its own object, invokes an entry with Q_ARG and Q_RETURN_ARG, then compares the outcome
 * with a direct call or a known number. Two small subclasses serve as importer and reduction
 * scheme. The last test works on the shared session instead, to see that its managers outlive a
 * deleted object.
 */
#include "datareductionscheme/datareductionscheme.h"
#include "plugins/abstractimporter.h"
#include "plugins/uiplugin.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "results/result.h"
#include "session/sessionmanager.h"
#include "splines/interpolator.h"
#include "splines/meaninterpolator.h"
#include "splines/newsplineinterpolator.h"
#include "splines/nlfitinterpolator.h"
#include "store/datamanager.h"
#include "testregistry.h"

#include <QMetaMethod>
#include <QPointer>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// importData is declared again as a slot, so this class gets its own entries for it, with and
// without the flag. Lookup searches the most derived class first and finds these.
class RecordingImporter : public AbstractImporter
{
    Q_OBJECT
public:
    RecordingImporter() : AbstractImporter(QStringLiteral("Recording")) {}
    bool correctFormat() override { return true; }
    QString fileExtensions() override { return QStringLiteral(".rec"); }
    QList<bool> calls;

public Q_SLOTS:
    void importData(bool addToSession = true) override { calls << addToSession; }
};

class IdleScheme : public DataReductionScheme
{
    Q_OBJECT
public:
    IdleScheme() : DataReductionScheme(QStringLiteral("Idle")) {}
    QWidget *settingsWidget() override { return nullptr; }
    QWidget *PTsettingsWidget() override { return nullptr; }

public Q_SLOTS:
    void runDRS() override {}
};

MireloArray ramp(int n)
{
    // n must not be negative, because the unsigned conversion would turn it into a huge size.
    // ramp(4) gives 0, 1, 2, 3.
    MireloArray v = arma::zeros<MireloArray>(arma::uword(n));
    for (int i = 0; i < n; ++i)
        v(size_t(i)) = i;
    return v;
}

} // namespace

// Calls through the meta-objects, as scripts and queued connections make them.
class TestInvocation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void gadgetDefaultsOfTheShorterEntries()
    {
        Result r(12.345, 0.678, 10, 0, 10, 123.45);
        r.setUnits(Result::ppm);
        const QMetaObject &mo = Result::staticMetaObject;

        QString shortest;
        // An unknown signature gives index -1 and an invalid method, so isValid tells a missing
        // entry from a failed call.
        const QMetaMethod none = mo.method(mo.indexOfMethod("uncertaintyAsString()"));
        QVERIFY(none.isValid());
        QVERIFY(none.invokeOnGadget(&r, Q_RETURN_ARG(QString, shortest)));
        QCOMPARE(shortest, r.uncertaintyAsString(Result::Basic, -1));
        // The comparison above means something only if the digit count changes the text, which
        // this line confirms.
        QVERIFY(shortest != r.uncertaintyAsString(Result::Basic, 1));

        QString tidy;
        QVERIFY(mo.method(mo.indexOfMethod("tidyResultString()")).invokeOnGadget(&r, Q_RETURN_ARG(QString, tidy)));
        QCOMPARE(tidy, r.tidyResultString(Result::Basic));

        // Setters reach the object itself.
        QVERIFY(mo.method(mo.indexOfMethod("set(double,double)"))
                    .invokeOnGadget(&r, Q_ARG(double, 2.5), Q_ARG(double, 0.25)));
        QCOMPARE(r.value(), 2.5);
        QCOMPARE(r.uncertainty(), 0.25);
    }

    void addResultWithThreeArgumentsIsPpmAndReplaces()
    {
        ReferenceMaterial rm;
        // Starts with another value and unit, so a call that kept either of them would be noticed
        // below.
        rm.addResult(QStringLiteral("Sr88"), 1.0, 0.1, Result::wtpc);
        QVERIFY(QMetaObject::invokeMethod(&rm, "addResult", Q_ARG(QString, QStringLiteral("Sr88")),
                                          Q_ARG(double, 250.0), Q_ARG(double, 5.0)));
        QCOMPARE(rm.results()->size(), 1);
        const Result stored = rm.resultCopy(QStringLiteral("Sr88"));
        QCOMPARE(stored.value(), 250.0);
        QCOMPARE(stored.uncertainty(), 5.0);
        QCOMPARE(stored.units(), Result::ppm);
    }

    void importDataWithoutArgumentAddsToTheSession()
    {
        RecordingImporter importer;
        // The importer lives in the calling thread, so the slot runs at once and calls is filled
        // before the comparison.
        QVERIFY(QMetaObject::invokeMethod(&importer, "importData"));
        QVERIFY(QMetaObject::invokeMethod(&importer, "importData", Q_ARG(bool, false)));
        QCOMPARE(importer.calls, (QList<bool>{true, false}));
    }

    void kindsWithoutAMetaObjectOfTheirOwn()
    {
        // This kind has no entries of its own, so the base's meta-object answers for it and a cast
        // to its own name gives null.
        MeanInterpolator mean(ramp(5), ramp(5));
        QCOMPARE(mean.metaObject(), &Interpolator::staticMetaObject);
        QCOMPARE(mean.metaObject()->className(), "Interpolator");
        QVERIFY(mean.qt_metacast("MeanInterpolator") == nullptr);
        QVERIFY(mean.qt_metacast("Interpolator") == static_cast<void *>(&mean));
        // The virtual operations still dispatch to the kind.
        QString type;
        QVERIFY(QMetaObject::invokeMethod(&mean, "typeAsString", Q_RETURN_ARG(QString, type)));
        QCOMPARE(type, QStringLiteral("MeanInterpolator"));
        double at = 0;
        // The argument type picks the double overload of eval. The mean of 0, 1, 2, 3, 4 is 10 / 5
        // = 2.
        QVERIFY(QMetaObject::invokeMethod(&mean, "eval", Q_RETURN_ARG(double, at), Q_ARG(double, 1.0)));
        QCOMPARE(at, 2.0);
    }

    void overridesRunWhenInvokedByIndex()
    {
        MireloArray x = ramp(8), y = ramp(8) * 2.0 + 1.0;
        NewSplineInterpolator spline(x, y, MireloArray(8, arma::fill::ones), 0.5);
        QCOMPARE(spline.metaObject()->className(), "NewSplineInterpolator");
        const QMetaObject &mo = NewSplineInterpolator::staticMetaObject;
        int count = -1;
        // methodOffset skips the inherited entries, so 3 is the position within this class, where
        // paramCount stands.
        QVERIFY(mo.method(mo.methodOffset() + 3).invoke(&spline, Q_RETURN_ARG(int, count)));
        QCOMPARE(count, 1);
        std::vector<double> params;
        QVERIFY(QMetaObject::invokeMethod(&spline, "paramVector", Q_RETURN_ARG(std::vector<double>, params)));
        QCOMPARE(params, std::vector<double>{spline.smoothingFactor()});
        // The base's entry dispatches to the override as well.
        const QMetaObject &base = Interpolator::staticMetaObject;
        QString type;
        QVERIFY(base.method(base.indexOfMethod("typeAsString()")).invoke(&spline, Q_RETURN_ARG(QString, type)));
        QCOMPARE(type, QStringLiteral("NewSplineInterpolator"));
    }

    void staticCreateWithAndWithoutWeights()
    {
        const QMetaObject &mo = Interpolator::staticMetaObject;
        const int full = mo.indexOfMethod("create(Interpolator::InterpolatorType,MireloArray,MireloArray,MireloArray)");
        const int shorter = mo.indexOfMethod("create(Interpolator::InterpolatorType,MireloArray,MireloArray)");
        // A defaulted trailing argument gives a second entry directly after the full one.
        QVERIFY(full >= 0 && shorter == full + 1);
        // A static member: any interpolator serves as the object of the call.
        MeanInterpolator any(ramp(2), ramp(2));
        Interpolator *made = nullptr;
        QVERIFY(mo.method(shorter).invoke(&any, Qt::DirectConnection, Q_RETURN_ARG(Interpolator *, made),
                                          Q_ARG(Interpolator::InterpolatorType, Interpolator::MeanMean),
                                          Q_ARG(MireloArray, ramp(4)), Q_ARG(MireloArray, ramp(4))));
        // The caller owns the new interpolator, and QVERIFY leaves the function on failure, so
        // ownership is taken first.
        std::unique_ptr<Interpolator> owned(made);
        QVERIFY(owned);
        // (0 + 1 + 2 + 3) / 4 = 1.5.
        QCOMPARE(owned->eval(0.0), 1.5);
    }

    // Destructors release what the object holds, never what it only points to.
    void destructorsKeepWhatTheyPointTo()
    {
        // QPointer becomes null when its object is destroyed, so the later checks detect a
        // deletion without touching freed memory.
        QPointer<DataManager> data = Session().data();
        QPointer<ReferenceMaterialManager> rms = Session().RMs();
        QVERIFY(data && rms);
        delete new IdleScheme;
        QVERIFY(data);
        QVERIFY(rms);
        QCOMPARE(Session().data(), data.data());

        QObject *added = new QObject;
        QPointer<QObject> watch = added;
        {
            UIPlugin plugin;
            plugin.appendObject(added);
        }
        QVERIFY(watch);
        // The plugin left the object alive, so the test has to free it.
        delete added;
    }
};

MIRELO_TEST(TestInvocation)
#include "tst_invocation.moc"
