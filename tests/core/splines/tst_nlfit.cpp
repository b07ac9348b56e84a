/*
 * Tests NLFitInterpolator and its model base NLFitFunction with small models defined here. A model
 * keeps its parameters in an array of its own and publishes them twice, as a storage pointer for
 * access by position and as named pointers into the same array. The fit takes a heap-allocated
 * model, varies the parameters while calling evaluate on the x column, and leaves the result in
 * the model, where paramVector and eval read it. Variants of the line model provoke a failing fit
 * or record the trials, and further models test the bookkeeping without any fit.
 */
#include "splinetesthelpers.h"
#include "testregistry.h"

#include "splines/nlfitfunction.h"
#include "splines/nlfitinterpolator.h"

#include <QRegularExpression>
#include <QtTest>

#include <limits>
#include <memory>

using namespace splinetest;

namespace {

// y = m x + b.
class LineModel : public NLFitFunction
{
public:
    LineModel(double m, double b) : m_values{m, b}
    {
        // Both views must point at the same array, in which m comes first; that is why paramVector
        // gives {m, b} and the tests read the slope from p[0].
        m_parameterStorage = m_values;
        m_parameters.insert(QStringLiteral("m"), &m_values[0]);
        m_parameters.insert(QStringLiteral("b"), &m_values[1]);
    }
    MireloArray evaluate(const MireloArray &x) override { return m_values[0] * x + m_values[1]; }
    double evaluateAt(const double &x) override { return m_values[0] * x + m_values[1]; }
    QString typeAsString() override { return QStringLiteral("NLFitFunction - LineModel"); }

private:
    double m_values[2];
};

// Returns one value too many, so the residual cannot be formed.
class BrokenModel : public LineModel
{
public:
    using LineModel::LineModel;
    // Only the column form is broken. The inherited evaluateAt still works, so the model can be
    // evaluated after the failed fit.
    MireloArray evaluate(const MireloArray &x) override { return arma::zeros<MireloArray>(x.n_elem + 1); }
};

// A line that remembers the parameters of its smallest residual sum of squares.
class RecordingLine : public LineModel
{
public:
    using LineModel::LineModel;
    MireloArray evaluate(const MireloArray &x) override
    {
        const MireloArray values = LineModel::evaluate(x);
        // Relies on the fit having set the "y" column before it first evaluates the model.
        const double sse = arma::accu(arma::square(data(QStringLiteral("y")) - values));
        // The infinite start value lets the first finite sum in. On equal sums the earlier vertex
        // stays, and a NaN sum is never taken.
        if (sse < bestSse) {
            bestSse = sse;
            best = paramVector();
        }
        last = paramVector();
        return values;
    }
    double bestSse = std::numeric_limits<double>::infinity();
    std::vector<double> best, last;
};

class ThreeParameters : public NLFitFunction
{
public:
    ThreeParameters()
    {
        m_parameterStorage = m_values;
        m_parameters.insert(QStringLiteral("a"), &m_values[0]);
        m_parameters.insert(QStringLiteral("b"), &m_values[1]);
        m_parameters.insert(QStringLiteral("c"), &m_values[2]);
    }
    // The tests of names, storage and degrees of freedom never look at the model's values, so x is
    // simply handed back.
    MireloArray evaluate(const MireloArray &x) override { return x; }
    double evaluateAt(const double &x) override { return x; }
    QString typeAsString() override { return QStringLiteral("NLFitFunction - ThreeParameters"); }

private:
    double m_values[3] = {0.5, 0, 0};
};

} // namespace

class TestNLFit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lineFitReachesTheLine()
    {
        const MireloArray x = arma::linspace<MireloArray>(0, 9, 10);
        const NLFitInterpolator fit(x, 2.0 * x + 3.0, new LineModel(1, 1));
        const std::vector<double> p = fit.paramVector();
        QCOMPARE(int(p.size()), 2);
        QVERIFY2(std::abs(p[0] - 2) < 1e-5 && std::abs(p[1] - 3) < 1e-5,
                 qPrintable(QStringLiteral("%1 %2").arg(p[0]).arg(p[1])));
        QVERIFY(std::abs(fit.eval(10.0) - 23) < 1e-4);
        // At x = 0 the line gives the intercept p[1], at x = 1 the sum of slope and intercept.
        QVERIFY(sameColumns(fit.eval(MireloArray{0, 1}), {p[1], p[0] + p[1]}));
        QCOMPARE(fit.paramCount(), 2);
        QCOMPARE(fit.typeAsString(), QStringLiteral("NLFitInterpolator"));
    }

    // The simplex ends with a trial vertex; the fit keeps the best one, which is the least-squares line.
    void farStartEndsOnTheBestVertex()
    {
        const MireloArray x = arma::linspace<MireloArray>(0, 19, 20);
        const MireloArray y = 0.7 * x - 4.0 + 0.3 * arma::sin(3.0 * x);
        const double xm = arma::mean(x), ym = arma::mean(y);
        // Closed-form least squares, slope = Sxy / Sxx, gives a reference that does not depend on
        // the simplex. The sine in y keeps the smallest sum of squares above zero.
        const double slope = arma::accu((x - xm) % (y - ym)) / arma::accu(arma::square(x - xm));
        const double intercept = ym - slope * xm;

        auto *model = new RecordingLine(100, -50);
        const NLFitInterpolator fit(x, y, model);
        const std::vector<double> p = fit.paramVector();
        // Exact equality: the fit must hand back a vertex it really evaluated, not a later trial
        // or an average.
        QCOMPARE(p, model->best);
        // The intercept is ym - slope * 9.5, so a slope error of 1e-5 moves it by nearly 1e-4;
        // hence the wider limit.
        QVERIFY2(std::abs(p[0] - slope) < 1e-5 && std::abs(p[1] - intercept) < 1e-4,
                 qPrintable(QStringLiteral("%1 %2 against %3 %4").arg(p[0]).arg(p[1]).arg(slope).arg(intercept)));
    }

    void failedFitKeepsTheStartValues()
    {
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Fit: ")));
        const NLFitInterpolator fit(MireloArray{0, 1, 2}, MireloArray{3, 5, 7}, new BrokenModel(1.5, -2));
        QCOMPARE(fit.paramVector(), (std::vector<double>{1.5, -2}));
        // 1.5 * 2 - 2 = 1, from the untouched start values.
        QCOMPARE(fit.eval(2.0), 1.0);
    }

    // The caller's columns are gone: data, dof and the weight column still refer to live copies.
    void dataOutlivesTheCallersColumns()
    {
        std::unique_ptr<NLFitInterpolator> fit;
        {
            MireloArray x = arma::linspace<MireloArray>(0, 4, 5);
            MireloArray y = 2.0 * x + 3.0;
            fit.reset(new NLFitInterpolator(x, y, new LineModel(1, 1)));
            x.fill(-99);
            y.fill(-99);
        }
        // Heap churn that would reuse freed storage.
        std::vector<MireloArray> churn(20, MireloArray(5, arma::fill::value(-7.0)));
        NLFitFunction *f = fit->function();
        // Five points less two parameters.
        QCOMPARE(f->dof(), 3);
        QVERIFY(sameColumns(f->data(QStringLiteral("x")), arma::linspace<MireloArray>(0, 4, 5)));
        QVERIFY(sameColumns(f->data(QStringLiteral("y")), MireloArray{3, 5, 7, 9, 11}));
        // No weights were given, so the fit has supplied a column of ones.
        QVERIFY(sameColumns(f->data(QStringLiteral("w")), arma::ones<MireloArray>(5)));
    }

    void functionBookkeeping()
    {
        ThreeParameters f;
        MireloArray x(10, arma::fill::zeros);
        f.setData(QStringLiteral("x"), &x);
        // Ten x values less three parameters; setting "x" is enough for the count.
        QCOMPARE(f.dof(), 7);
        QCOMPARE(f.paramCount(), 3);
        f.setParam(QStringLiteral("b"), 4.0);
        QCOMPARE(f.param(QStringLiteral("b")), 4.0);
        QCOMPARE(f.paramVector(), (std::vector<double>{0.5, 4.0, 0.0}));
        QCOMPARE(f.paramPointer()[1], 4.0);
        // A copy refers to the same storage.
        ThreeParameters copy(f);
        // The default copy takes over the pointers, which still lead into f's array. Setting a
        // parameter of the copy therefore changes f, and f has to outlive the copy.
        copy.setParam(QStringLiteral("a"), 9.0);
        QCOMPARE(f.param(QStringLiteral("a")), 9.0);
        QVERIFY_EXCEPTION_THROWN(f.param(QStringLiteral("zz")), std::invalid_argument);
        QVERIFY_EXCEPTION_THROWN(f.data(QStringLiteral("zz")), std::invalid_argument);
    }

    void toStringListsEachParameter()
    {
        class One : public NLFitFunction
        {
        public:
            One()
            {
                // A single double serves as a storage array of length one. Its initialiser has
                // already run when the constructor body starts.
                m_parameterStorage = &m_a;
                m_parameters.insert(QStringLiteral("a"), &m_a);
            }
            MireloArray evaluate(const MireloArray &x) override { return x; }
            double evaluateAt(const double &x) override { return x; }
            QString typeAsString() override { return QString(); }
            double m_a = 0.5;
        } one;
        // The separator follows each parameter, the last one included.
        QCOMPARE(one.toString(), QStringLiteral("Parameters: a = 0.5; "));
    }
};

MIRELO_TEST(TestNLFit)
#include "tst_nlfit.moc"
