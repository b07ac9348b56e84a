// The channel calculator on "Pb206 / U238 * 2" over 10^7 points, with 50 bound columns of which the
// formula uses two, against the same expression written in Armadillo into a new column. Both sides
// write one new column; the calculator also parses the formula and binds the map's names.
#include "browser/calculator.h"

#include "../common/benchrule.h"

#include <QMap>
#include <QVariant>

#include <benchmark/benchmark.h>

namespace {

constexpr arma::uword kPoints = 10000000;

struct Columns
{
    arma::vec pb206 = arma::linspace<arma::vec>(1.0, 2.0, kPoints);
    arma::vec u238 = arma::linspace<arma::vec>(3.0, 4.0, kPoints);
    QMap<QString, QVariant> variables;

    Columns()
    {
        variables.insert(QStringLiteral("Pb206"), QVariant::fromValue(pb206));
        variables.insert(QStringLiteral("U238"), QVariant::fromValue(u238));
        // The other 48 share one payload: a variant's copy shares its data.
        const QVariant other = QVariant::fromValue(arma::vec(kPoints, arma::fill::ones));
        for (int i = 0; i < 48; ++i)
            variables.insert(QStringLiteral("X%1").arg(i), other);
    }
};

Columns &columns()
{
    static Columns c;
    return c;
}

void calculator(benchmark::State &state)
{
    const QMap<QString, QVariant> &variables = columns().variables;
    const QString formula = QStringLiteral("Pb206 / U238 * 2");
    for (auto _ : state) {
        arma::vec result = Calculator::evaluate(formula, variables);
        benchmark::DoNotOptimize(result.memptr());
    }
}

void armadillo(benchmark::State &state)
{
    const arma::vec &pb206 = columns().pb206;
    const arma::vec &u238 = columns().u238;
    for (auto _ : state) {
        arma::vec result = pb206 / u238 * 2;
        benchmark::DoNotOptimize(result.memptr());
    }
}

const bool registered = [] {
    benchrule::both("BM_Calculator", calculator)->Unit(benchmark::kMillisecond);
    benchrule::both("BM_Armadillo", armadillo)->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
