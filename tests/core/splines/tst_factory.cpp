/*
 * Checks that Interpolator::create turns a type value and data columns into the right object. The
 * class is tested by dynamic_cast, and the weighted line and the smoothing splines are also
 * compared with objects built directly from the same columns. A type outside the range throws,
 * whereas data that a valid type cannot use still yields an object, one that evaluates to NaN. The
 * last test makes the same call through Qt's meta-object system, as code that knows the method by
 * its signature would.
 */
#include "splinetesthelpers.h"
#include "testregistry.h"

#include "splines/akimasplineinterpolator.h"
#include "splines/linearfitinterpolator.h"
#include "splines/meaninterpolator.h"
#include "splines/medianinterpolator.h"
#include "splines/nearestinterpolator.h"
#include "splines/newsplineinterpolator.h"
#include "splines/nodatainterpolator.h"
#include "splines/stepaverageinterpolator.h"
#include "splines/stepbackwardinterpolator.h"
#include "splines/stepforwardinterpolator.h"
#include "splines/steplinearinterpolator.h"
#include "splines/weightedlinearfitinterpolator.h"

#include <QMetaEnum>
#include <QtTest>

#include <functional>
#include <memory>

using namespace splinetest;

namespace {

const MireloArray kX{0, 1, 2.5, 3, 4.5, 6, 7.5, 8};
const MireloArray kY{2, 3, 2.5, 4, 3.5, 5, 4, 6};
const MireloArray kW{0.3, 0.2, 0.4, 0.3, 0.5, 0.2, 0.3, 0.4};
// Covers both outer sides, the two end knots, an inner knot and points between knots.
const MireloArray kQ{-1, 0, 0.5, 2.5, 3.7, 8, 9};

// Also true for a class derived from T, so a row for a base class has to rule out the derived one
// itself.
template <typename T> bool is(const Interpolator *p)
{
    return dynamic_cast<const T *>(p) != nullptr;
}

} // namespace

class TestFactory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyTypeMakesItsClass()
    {
        using Check = std::function<bool(const Interpolator *)>;
        const std::vector<std::pair<Interpolator::InterpolatorType, Check>> table = {
            {Interpolator::NoData, is<NoDataInterpolator>},
            {Interpolator::MeanMean, is<MeanInterpolator>},
            {Interpolator::MeanMedian, is<MedianInterpolator>},
            {Interpolator::LinearFit,
             [](const Interpolator *p) {
                 // WeightedLinearFitInterpolator derives from LinearFitInterpolator; without the
                 // second condition a weighted object would pass as the plain one.
                 return is<LinearFitInterpolator>(p) && !is<WeightedLinearFitInterpolator>(p);
             }},
            {Interpolator::WeightedLinearFit, is<WeightedLinearFitInterpolator>},
            {Interpolator::StepLinear, is<StepLinearInterpolator>},
            {Interpolator::StepForward, is<StepForwardInterpolator>},
            {Interpolator::StepBackward, is<StepBackwardInterpolator>},
            {Interpolator::StepAverage, is<StepAverageInterpolator>},
            {Interpolator::Nearest, is<NearestInterpolator>},
            {Interpolator::Akima, is<AkimaSplineInterpolator>},
        };
        for (const auto &row : table) {
            // The caller owns the result: it has no parent, and the unique_ptr deletes it.
            std::unique_ptr<Interpolator> p(Interpolator::create(row.first, kX, kY, kW));
            QVERIFY2(row.second(p.get()), QMetaEnum::fromType<Interpolator::InterpolatorType>().valueToKey(row.first));
            QVERIFY(p->parent() == nullptr);
        }
        const std::unique_ptr<Interpolator> made(Interpolator::create(Interpolator::WeightedLinearFit, kX, kY, kW));
        // Shows that w reaches the object, since a weighted line made without weights gives NaN.
        QVERIFY(sameColumns(made->eval(kQ), WeightedLinearFitInterpolator(kX, kY, kW).eval(kQ)));
    }

    // The smoothing types equal directly built objects, factor for factor.
    void smoothingTypesEqualDirectObjects()
    {
        // Types 12 to 22 stand for the factors 0.0 to 1.0 in tenths, (type - 12) / 10, so 17 means
        // 0.5. Type 23 passes the negative factor -1.
        const std::vector<std::pair<int, double>> factors = {{12, 0.0}, {13, 0.1}, {14, 0.2}, {15, 0.3},
                                                             {16, 0.4}, {17, 0.5}, {18, 0.6}, {19, 0.7},
                                                             {20, 0.8}, {21, 0.9}, {22, 1.0}, {23, -1.0}};
        for (const auto &row : factors) {
            std::unique_ptr<Interpolator> made(
                Interpolator::create(Interpolator::InterpolatorType(row.first), kX, kY, kW));
            auto *spline = dynamic_cast<NewSplineInterpolator *>(made.get());
            QVERIFY(spline);
            const NewSplineInterpolator direct(kX, kY, kW, row.second);
            QCOMPARE(spline->smoothingFactor(), direct.smoothingFactor());
            QCOMPARE(spline->paramVector(), direct.paramVector());
            // Zero tolerance: both objects run the same calculation on the same input, so the
            // values must be identical.
            QVERIFY(sameColumns(spline->eval(kQ), direct.eval(kQ), 0.0));
            // For the negative factor the reported value is compared with the direct object alone,
            // not with -1.
            if (row.second >= 0)
                QCOMPARE(spline->smoothingFactor(), row.second);
        }
    }

    void invalidTypesThrow()
    {
        // 24 is one past the last smoothing type. Both overloads, with and without w, have to
        // refuse.
        for (int type : {0, 24, -1}) {
            QCOMPARE(thrownText([type] { Interpolator::create(Interpolator::InterpolatorType(type), kX, kY, kW); }),
                     QStringLiteral("Invalid spline type requested."));
            QVERIFY_EXCEPTION_THROWN(Interpolator::create(Interpolator::InterpolatorType(type), kX, kY),
                                     std::runtime_error);
        }
    }

    void edgeCases()
    {
        std::unique_ptr<Interpolator> none(Interpolator::create(Interpolator::NoData, {}, {}));
        QVERIFY(std::isnan(none->eval(1.0)));
        // Without w the weighted line has nothing to weigh with: NaN and a debug message.
        QTest::ignoreMessage(QtDebugMsg, "element-wise multiplication: incompatible matrix dimensions: 0x1 and 8x1");
        std::unique_ptr<Interpolator> line(Interpolator::create(Interpolator::WeightedLinearFit, kX, kY));
        QVERIFY(std::isnan(line->eval(1.0)));
        // Without w a smoothing spline fails with the code for too small an array.
        std::unique_ptr<Interpolator> smooth(Interpolator::create(Interpolator::Spline_Smooth5, kX, kY));
        // Read straight after the construction, because any later entry would take the place of
        // the last one.
        QCOMPARE(lastLogMessage(), QStringLiteral("An error occurred while calculating a spline. Error code: 129"));
        QVERIFY(std::isnan(smooth->eval(1.0)));
    }

    // Through the meta-object, with the type carried in a QVariant.
    void typeTravelsThroughTheMetaObject()
    {
        const QVariant v = QVariant::fromValue(Interpolator::Akima);
        QCOMPARE(QMetaType::typeName(v.userType()), "Interpolator::InterpolatorType");
        QCOMPARE(v.value<Interpolator::InterpolatorType>(), Interpolator::Akima);
        Interpolator *made = nullptr;
        // The signature has to be in Qt's normalised form, without const, references or spaces, or
        // the lookup returns -1. Three arguments select the overload without w.
        const int index = Interpolator::staticMetaObject.indexOfMethod(
            "create(Interpolator::InterpolatorType,MireloArray,MireloArray)");
        QVERIFY(index >= 0);
        const MireloArray x = kX, y = kY;
        NoDataInterpolator host; // Qt 5 invokes even a static method through an object
        // A direct connection is needed to get a return value. The enum travels as a type name
        // plus a raw pointer into v, so v must hold exactly that type and live until the call
        // returns.
        QVERIFY(Interpolator::staticMetaObject.method(index).invoke(
            &host, Qt::DirectConnection, Q_RETURN_ARG(Interpolator *, made),
            QGenericArgument("Interpolator::InterpolatorType", v.constData()), Q_ARG(MireloArray, x),
            Q_ARG(MireloArray, y)));
        // invoke() merely copies the pointer into made, so ownership has to be taken here.
        std::unique_ptr<Interpolator> owned(made);
        QVERIFY(is<AkimaSplineInterpolator>(made));
    }
};

MIRELO_TEST(TestFactory)
#include "tst_factory.moc"
