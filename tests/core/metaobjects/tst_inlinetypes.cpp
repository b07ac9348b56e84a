/*
 * Checks small members of several library types: parameter lists and type names of the
 * interpolators, the parameter storage of fit functions, and the defaults, conversions, copies and
 * moves of plain records. The interpolator test is driven by a table of factories that work on the
 * same ten points of an exact line, so the fitted values are known beforehand. Three small
 * NLFitFunction subclasses stand in for real fit functions and show how a subclass registers its
 * parameters with the base class.
 */
#include "lax/laximage.h"
#include "periodictable/element.h"
#include "periodictable/periodictabledb.h"
#include "plugins/uielements.h"
#include "refmat/referencematerial.h"
#include "splines/akimasplineinterpolator.h"
#include "splines/linearfitinterpolator.h"
#include "splines/meaninterpolator.h"
#include "splines/medianinterpolator.h"
#include "splines/nearestinterpolator.h"
#include "splines/newsplineinterpolator.h"
#include "splines/nlfitfunction.h"
#include "splines/nlfitinterpolator.h"
#include "splines/nodatainterpolator.h"
#include "splines/runningmedianinterpolator.h"
#include "splines/stepaverageinterpolator.h"
#include "splines/stepbackwardinterpolator.h"
#include "splines/stepforwardinterpolator.h"
#include "splines/steplinearinterpolator.h"
#include "splines/weightedlinearfitinterpolator.h"
#include "testregistry.h"

#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// y = a x + b, fitted from a = 1, b = 0.
class Line : public NLFitFunction
{
public:
    Line()
    {
        // The base class gets a pointer to the values, and the map ties each name to its slot. The
        // evaluate methods read the same array, so a parameter set through the base class changes
        // the curve.
        m_parameterStorage = m_values;
        m_parameters.insert(QStringLiteral("a"), &m_values[0]);
        m_parameters.insert(QStringLiteral("b"), &m_values[1]);
    }
    MireloArray evaluate(const MireloArray &x) override { return m_values[0] * x + m_values[1]; }
    double evaluateAt(const double &x) override { return m_values[0] * x + m_values[1]; }
    QString typeAsString() override { return QStringLiteral("Line"); }

private:
    // The base class points into this array, so the pointers are good only as long as this object
    // lives.
    double m_values[2] = {1.0, 0.0};
};

// Registers no parameters, which leaves the members of the base class in their initial state.
class Bare : public NLFitFunction
{
public:
    MireloArray evaluate(const MireloArray &x) override { return x; }
    double evaluateAt(const double &x) override { return x; }
    QString typeAsString() override { return QStringLiteral("Bare"); }
};

class ThreeParameters : public Line
{
public:
    ThreeParameters()
    {
        // The Line constructor has already run and registered its own array, so the storage is
        // pointed at the new one.
        m_parameterStorage = m_three;
        // Without this, "a" and "b" would stay registered and the count would be 5 instead of 3.
        m_parameters.clear();
        m_parameters.insert(QStringLiteral("p"), &m_three[0]);
        m_parameters.insert(QStringLiteral("q"), &m_three[1]);
        m_parameters.insert(QStringLiteral("r"), &m_three[2]);
    }

private:
    double m_three[3] = {1, 2, 3};
};

using Maker = std::function<Interpolator *()>;
const MireloArray s_x = arma::regspace<MireloArray>(0, 9);
// Built from s_x, so it has to stay below it: globals of one source file are initialized in the
// order they are written.
const MireloArray s_y = 2.0 * s_x + 1.0;
// Equal weights, so the weighted fit has to give the same slope and intercept as the plain one.
const MireloArray s_w = arma::ones<MireloArray>(10);

} // namespace

// Lets a test data column hold a factory and QFETCH read it back.
Q_DECLARE_METATYPE(Maker)

// The plain members every user of the library compiles in.
class TestInlineTypes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A straight line y = 2x + 1 on 0..9: the fits answer slope 2 and intercept 1.
    void interpolatorParameters_data()
    {
        // Factories instead of finished objects: each row builds its interpolator only when it
        // runs, and the test then owns it.
        QTest::addColumn<Maker>("make");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("type");
        QTest::addColumn<std::vector<double>>("params"); // empty: compare with the kind's own figure

        const std::vector<double> none;
        QTest::newRow("no data") << Maker([] { return new NoDataInterpolator; }) << 0 << "NoDataInterpolator" << none;
        QTest::newRow("mean") << Maker([] { return new MeanInterpolator(s_x, s_y); }) << 0 << "MeanInterpolator"
                              << none;
        QTest::newRow("median") << Maker([] { return new MedianInterpolator(s_x, s_y); }) << 0 << "MedianInterpolator"
                                << none;
        // The single parameter is the window width passed in, 3.
        QTest::newRow("running median") << Maker([] { return new RunningMedianInterpolator(s_x, s_y, 3); }) << 1
                                        << "RunningMedianInterpolator" << std::vector<double>{3.0};
        QTest::newRow("linear fit") << Maker([] { return new LinearFitInterpolator(s_x, s_y); }) << 2
                                    << "LinearFitInterpolator" << std::vector<double>{2.0, 1.0};
        // The weighted fit reports the type name of the plain linear fit.
        QTest::newRow("weighted fit") << Maker([] { return new WeightedLinearFitInterpolator(s_x, s_y, s_w); }) << 2
                                      << "LinearFitInterpolator" << std::vector<double>{2.0, 1.0};
        QTest::newRow("step linear") << Maker([] { return new StepLinearInterpolator(s_x, s_y); }) << 0
                                     << "StepLinearInterpolator" << none;
        QTest::newRow("step forward") << Maker([] { return new StepForwardInterpolator(s_x, s_y); }) << 0
                                      << "StepForwardInterpolator" << none;
        QTest::newRow("step backward") << Maker([] { return new StepBackwardInterpolator(s_x, s_y); }) << 0
                                       << "StepBackwardInterpolator" << none;
        QTest::newRow("step average") << Maker([] { return new StepAverageInterpolator(s_x, s_y); }) << 0
                                      << "StepAverageInterpolator" << none;
        QTest::newRow("nearest") << Maker([] { return new NearestInterpolator(s_x, s_y); }) << 0
                                 << "NearestInterpolator" << none;
        // The smoothing factor is the one parameter. Its expected value is left open here and
        // taken from the object in the test.
        QTest::newRow("spline") << Maker([] { return new NewSplineInterpolator(s_x, s_y, s_w, 0.5); }) << 1
                                << "NewSplineInterpolator" << none;
        QTest::newRow("akima") << Maker([] { return new AkimaSplineInterpolator(s_x, s_y); }) << 0
                               << "AkimaSplineInterpolator" << none;
        // The fit starts from a = 1, b = 0 and has to arrive at a = 2, b = 1.
        QTest::newRow("fit function") << Maker([] { return new NLFitInterpolator(s_x, s_y, new Line); }) << 2
                                      << "NLFitInterpolator" << std::vector<double>{2.0, 1.0};
    }

    void interpolatorParameters()
    {
        QFETCH(Maker, make);
        QFETCH(int, count);
        QFETCH(QString, type);
        // A local copy, which the spline row fills in below. If it stays empty, the last loop
        // compares nothing. The tolerance is 1e-9 times the expected value, but at least 1e-9:
        // 2e-9 for the slope 2.
        QFETCH(std::vector<double>, params);
        std::unique_ptr<Interpolator> made(make());
        QCOMPARE(made->paramCount(), count);
        QCOMPARE(made->typeAsString(), type);
        const std::vector<double> got = made->paramVector();
        QCOMPARE(int(got.size()), count);
        if (auto *spline = qobject_cast<NewSplineInterpolator *>(made.get()))
            params = {spline->smoothingFactor()};
        // Compared exactly, since both sides come from the same object; this also fixes the order
        // as slope, then intercept.
        if (auto *fit = dynamic_cast<LinearFitInterpolator *>(made.get()))
            QCOMPARE(got, (std::vector<double>{fit->slope(), fit->intercept()}));
        // The interpolator has to report the values of the function it fitted, in the same order.
        if (auto *fit = qobject_cast<NLFitInterpolator *>(made.get()))
            QCOMPARE(got, fit->function()->paramVector());
        // Fitted figures of exact data, to a few units of rounding.
        for (size_t i = 0; i < params.size(); ++i)
            QVERIFY2(std::abs(got[i] - params[i]) <= 1e-9 * std::max(1.0, std::abs(params[i])),
                     qPrintable(QStringLiteral("%1: %2 != %3").arg(i).arg(got[i]).arg(params[i])));
    }

    void fitFunctionMembers()
    {
        ThreeParameters three;
        MireloArray x = arma::regspace<MireloArray>(1, 10);
        // Passes the address of x, so the array has to outlive the function and its copies.
        three.setData(QStringLiteral("x"), &x);
        QCOMPARE(three.paramCount(), 3);
        // 10 data points - 3 parameters = 7 degrees of freedom.
        QCOMPARE(three.dof(), 7);

        Bare bare;
        QCOMPARE(bare.paramCount(), 0);
        QVERIFY(bare.paramVector().empty());
        // The heading is there even when no parameter follows it.
        QCOMPARE(bare.toString(), QStringLiteral("Parameters: "));

        // A copy reads and writes its source's parameter values and data.
        ThreeParameters copy(three);
        copy.setParam(QStringLiteral("q"), 4.5);
        // The change made through the copy shows in the source, because both use the same storage.
        // The source therefore has to outlive its copies.
        QCOMPARE(three.param(QStringLiteral("q")), 4.5);
        QCOMPARE(copy.paramPointer(), three.paramPointer());
        // The same address, not just equal contents: the data is shared as well.
        QCOMPARE(&copy.data(QStringLiteral("x")), &x);
        QCOMPARE(copy.toString(), three.toString());
        QVERIFY(three.toString().contains(QLatin1String("q = 4.5; ")));
    }

    void valueRecords()
    {
        // The record converts itself to a map; the count below fixes the number of keys, even for
        // an empty element.
        const QVariantMap map = Element();
        QCOMPARE(map.size(), 22);
        // An unset symbol is present as an empty string, not as an invalid QVariant.
        QCOMPARE(map.value(QStringLiteral("symbol")), QVariant(QString()));
        QVERIFY(map.value(QStringLiteral("ionizationEnergies")).value<QList<double>>().isEmpty());
        QVERIFY(map.value(QStringLiteral("isotopes")).value<QList<Isotope>>().isEmpty());
        Element u;
        u.symbol = QStringLiteral("U");
        QCOMPARE(QString(u), QStringLiteral("Element(U)"));
        // Of the three numbers, only the middle one, 238, goes into the text.
        QCOMPARE(QString(Isotope{238.05, 238, 0.99}), QStringLiteral("Isotope(238)"));

        PeriodicTableDB db = PeriodicTable();
        const int before = db.elements().size();
        QVERIFY(before > 0);
        // A second name for the same object, so that the next line assigns it to itself; the
        // elements must survive that.
        PeriodicTableDB &same = db;
        db = same;
        QCOMPARE(db.elements().size(), before);
        QCOMPARE(db.elements().value(QStringLiteral("Fe")).atomicNumber, 26u);
        PeriodicTableDB moved = std::move(db);
        QCOMPARE(moved.elements().size(), before);
        // A moved-from database is left empty, and the test relies on that.
        QVERIFY(db.elements().isEmpty());

        const LAXImage image;
        QVERIFY(image.name.isEmpty() && image.pixmap.isNull() && image.boundingRect.isNull());
        QCOMPARE(image.point1, QPointF());
        QCOMPARE(image.point4, QPointF());

        UIElements elements;
        QVERIFY(elements.texts.isEmpty() && !elements.hasAction() && !elements.hasWidget() && !elements.hasDock());
        QWidget widget;
        // The widget lives on the stack and is only pointed to. Setting it must not make the
        // action or the dock count as present.
        elements.widget = &widget;
        const UIElements copy = elements;
        QVERIFY(copy.hasWidget() && !copy.hasAction() && !copy.hasDock());
    }

    // The signal carries the name, the previous value and the new value, in that order.
    void newPropertyHasNoPreviousValue()
    {
        ReferenceMaterial rm;
        QSignalSpy changed(&rm, &ReferenceMaterial::propertyChanged);
        rm.setProperty(QStringLiteral("Matrix"), QStringLiteral("glass"));
        rm.setProperty(QStringLiteral("Matrix"), QStringLiteral("zircon"));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("Matrix"));
        // The first time a property is set there is no earlier value, which shows as an invalid
        // QVariant and not as an empty string.
        QVERIFY(!changed.at(0).at(1).isValid());
        QCOMPARE(changed.at(0).at(2).toString(), QStringLiteral("glass"));
        // The second change reports the value that the first one stored.
        QCOMPARE(changed.at(1).at(1).toString(), QStringLiteral("glass"));
        QCOMPARE(changed.at(1).at(2).toString(), QStringLiteral("zircon"));
    }
};

MIRELO_TEST(TestInlineTypes)
#include "tst_inlinetypes.moc"
