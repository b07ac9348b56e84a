/*
 * Checks that Armadillo, NLopt and SQLite are opened only once something needs them, and that
 * calls made through the lazy loading give correct numbers. The process's list of loaded objects
 * shows what is open, while matrix results are compared with plain loops or put back into their
 * defining equation. The order of the slots matters, since Qt Test runs them as declared and a
 * library, once opened, is expected to stay. The first slot needs a process in which nothing has
 * used these libraries, and the last relies on earlier slots having loaded Armadillo.
 */
#include "lazyload/lazylibraries.h"
#include "lazyload/lazylibrary.h"
#include "periodictable/periodictabledb.h"
#include "splines/nlfitfunction.h"
#include "splines/nlfitinterpolator.h"
#include "testregistry.h"

#include <QtTest>

#include <armadillo>

#include <link.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

// Whether an object whose file name (not its folder) holds part is loaded in this process.
bool loadedObject(const char *part)
{
    struct Search
    {
        const char *part;
        bool found;
    } search{part, false};
    // The callback must be a plain function pointer, so the lambda captures nothing and reaches
    // its state through the data pointer. Returning 0 tells dl_iterate_phdr to go on to the next
    // object.
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            auto *s = static_cast<Search *>(data);
            const char *slash = info->dlpi_name ? std::strrchr(info->dlpi_name, '/') : nullptr;
            // A name without a slash is used whole; the main program usually reports an empty one,
            // which matches none of the parts searched for.
            const char *file = slash ? slash + 1 : info->dlpi_name;
            if (file && std::strstr(file, s->part))
                s->found = true;
            return 0;
        },
        &search);
    return search.found;
}

// Matrices with no structure Armadillo would take a short cut for, large enough for the library.
arma::mat general(arma::uword rows, arma::uword cols, double seed)
{
    // Sines with a fixed step along the rows span only two dimensions whatever the phase of each
    // column, so by themselves they would give a matrix of rank 2. Adding the row count on the
    // diagonal makes the square ones solvable: with 24 rows the diagonal lies between 23 and 25
    // and the other entries between -1 and 1.
    arma::mat m(rows, cols);
    for (arma::uword c = 0; c < cols; ++c)
        for (arma::uword r = 0; r < rows; ++r)
            m(r, c) = std::sin(seed + 1.3 * double(r) + 0.7 * double(c * c)) + (r == c ? double(rows) : 0.0);
    return m;
}

arma::mat spd(arma::uword n)
{
    // The transpose of g times g is symmetric, and positive definite because g is invertible.
    // Entries (i, j) and (j, i) add the same products in the same order, so the symmetry is exact.
    const arma::mat g = general(n, n, 0.4);
    arma::mat s(n, n, arma::fill::zeros);
    for (arma::uword i = 0; i < n; ++i)
        for (arma::uword j = 0; j < n; ++j)
            for (arma::uword k = 0; k < n; ++k)
                s(i, j) += g(k, i) * g(k, j);
    return s;
}

// Products by plain loops, independent of the library.
arma::mat times(const arma::mat &a, const arma::mat &b)
{
    arma::mat out(a.n_rows, b.n_cols, arma::fill::zeros);
    for (arma::uword i = 0; i < a.n_rows; ++i)
        for (arma::uword j = 0; j < b.n_cols; ++j)
            for (arma::uword k = 0; k < a.n_cols; ++k)
                out(i, j) += a(i, k) * b(k, j);
    return out;
}

arma::mat transposed(const arma::mat &a)
{
    arma::mat out(a.n_cols, a.n_rows);
    for (arma::uword i = 0; i < a.n_rows; ++i)
        for (arma::uword j = 0; j < a.n_cols; ++j)
            out(j, i) = a(i, j);
    return out;
}

double largestDifference(const arma::mat &a, const arma::mat &b)
{
    // A result of the wrong shape counts as infinitely far off, so it fails the tolerance instead
    // of being indexed out of step.
    if (a.n_rows != b.n_rows || a.n_cols != b.n_cols)
        return INFINITY;
    double d = 0.0;
    for (arma::uword i = 0; i < a.n_elem; ++i)
        d = std::max(d, std::abs(a[i] - b[i]));
    return d;
}

// The normal equations' solution of a tall system, for least squares.
arma::mat leastSquares(const arma::mat &a, const arma::mat &b)
{
    // A 40 x 6 system becomes a square 6 x 6 one, so this reference takes a different route
    // through solve than the tall system it is compared with. The option no_approx makes a
    // singular system fail rather than yield an approximate answer.
    const arma::mat at = transposed(a);
    return arma::solve(times(at, a), times(at, b), arma::solve_opts::no_approx);
}

// y = c, fitted by the core through NLopt.
class Level : public NLFitFunction
{
public:
    Level()
    {
        // Both the storage pointer and the parameter entry refer to m_c, so a value written
        // through either is what evaluate returns next. They point into this object, which must
        // stay at one address while they are in use.
        m_parameterStorage = &m_c;
        m_parameters.insert(QStringLiteral("c"), &m_c);
    }
    MireloArray evaluate(const MireloArray &x) override { return MireloArray(x.n_elem, arma::fill::value(m_c)); }
    double evaluateAt(const double &) override { return m_c; }
    QString typeAsString() override { return QStringLiteral("NLFitFunction - Level"); }

private:
    double m_c = 0.0;
};

} // namespace

// Lets a test data column carry a callable, so each row can bring its own computation.
Q_DECLARE_METATYPE(std::function<double()>)

class TestLazyLibraries : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // First: nothing has called the library yet.
    void notLoadedAtStart()
    {
        // Asks both the loader and the process itself. The parts "blas" and "lapack" have no "lib"
        // in front, so names such as libopenblas match as well.
        QVERIFY(!LazyLibraries::armadillo().loaded());
        QVERIFY(!loadedObject("libarmadillo"));
        QVERIFY(!loadedObject("blas"));
        QVERIFY(!loadedObject("lapack"));
        QVERIFY(!loadedObject("libnlopt"));
        // The built-in periodic table needs no database library.
        QCOMPARE(PeriodicTable().elements().size(), 118);
        QVERIFY(!loadedObject("libsqlite3"));
    }

    // Each case returns how far the library's answer is from one reached without it.
    void callsReachTheLibrary_data()
    {
        QTest::addColumn<std::function<double()>>("difference");
        // The rows are stored now and run after this function has returned, so the lambdas capture
        // these matrices by value.
        const arma::mat a = general(20, 30, 0.1);
        const arma::mat b = general(30, 25, 0.2);
        const arma::mat s = spd(24);
        const arma::mat rhs = general(24, 3, 0.3);
        QTest::newRow("product") << std::function<double()>([=] { return largestDifference(a * b, times(a, b)); });
        QTest::newRow("product of transposes") << std::function<double()>(
            [=] { return largestDifference(b.t() * a.t(), times(transposed(b), transposed(a))); });
        // Covers a matrix with a single column on the right, once plain and once transposed: 20 x
        // 30 times 30 x 1, then 30 x 20 times 20 x 1.
        QTest::newRow("matrix times column") << std::function<double()>([=] {
            const arma::mat x = b.col(3);
            return largestDifference(a * x, times(a, x)) +
                   largestDifference(a.t() * a.col(2), times(transposed(a), a.col(2)));
        });
        // With the same matrix on both sides Armadillo can use a symmetric routine instead of the
        // general product.
        QTest::newRow("symmetric product")
            << std::function<double()>([=] { return largestDifference(a.t() * a, times(transposed(a), a)); });
        QTest::newRow("dot products") << std::function<double()>([=] {
            const arma::vec x = arma::vectorise(a), y = arma::vectorise(general(20, 30, 0.9));
            double plain = 0.0;
            for (arma::uword i = 0; i < x.n_elem; ++i)
                plain += x[i] * y[i];
            // Single precision cannot reach the common limit of 1e-9, so its relative error is
            // scaled by 1e-4: an error of up to about 1e-5 still passes.
            const arma::fvec fx = arma::conv_to<arma::fvec>::from(x), fy = arma::conv_to<arma::fvec>::from(y);
            return std::abs(arma::dot(x, y) - plain) / std::abs(plain) +
                   std::abs(double(arma::dot(fx, fy)) - plain) / std::abs(plain) * 1e-4;
        });
        // The solution is multiplied back and compared with the right-hand side, so no reference
        // solution is needed. The fast option skips the condition estimate and refinement, which
        // makes it a separate path to cover.
        QTest::newRow("general solve") << std::function<double()>([=] {
            const arma::mat g = general(24, 24, 0.5);
            return largestDifference(times(g, arma::solve(g, rhs)), rhs) +
                   largestDifference(times(g, arma::solve(g, rhs, arma::solve_opts::fast)), rhs);
        });
        // The entries of s run into the hundreds, and rounding errors grow with them. Dividing by
        // 10 allows for that under the common absolute limit.
        QTest::newRow("positive definite solve") << std::function<double()>([=] {
            return largestDifference(times(s, arma::solve(s, rhs, arma::solve_opts::likely_sympd)), rhs) / 10.0;
        });
        QTest::newRow("banded and tridiagonal solve") << std::function<double()>([=] {
            arma::mat band(24, 24, arma::fill::zeros);
            // Row i holds columns i - 2 to i + 1, cut off at the edges; the conditional keeps the
            // unsigned i - 2 from wrapping below zero. The diagonal of 6 outweighs at most three
            // neighbours of size up to 1, so the system is well conditioned.
            for (arma::uword i = 0; i < 24; ++i)
                for (arma::uword j = (i > 2 ? i - 2 : 0); j <= std::min<arma::uword>(23, i + 1); ++j)
                    band(i, j) = i == j ? 6.0 : std::cos(double(i + 2 * j));
            arma::mat tri = band;
            // Clearing the second subdiagonal leaves one neighbour on each side, which is the
            // tridiagonal case.
            for (arma::uword i = 2; i < 24; ++i)
                tri(i, i - 2) = 0.0;
            return largestDifference(times(band, arma::solve(band, rhs)), rhs) +
                   largestDifference(times(band, arma::solve(band, rhs, arma::solve_opts::fast)), rhs) +
                   largestDifference(times(tri, arma::solve(tri, rhs, arma::solve_opts::fast)), rhs);
        });
        QTest::newRow("triangular solve") << std::function<double()>([=] {
            const arma::mat u = arma::trimatu(general(24, 24, 0.6));
            // The trimatu wrapper tells solve that the matrix is upper triangular, so it can
            // substitute back without factorising.
            return largestDifference(times(u, arma::solve(arma::trimatu(u), rhs)), rhs);
        });
        QTest::newRow("least squares") << std::function<double()>([=] {
            const arma::mat tall = general(40, 6, 0.7), y = general(40, 2, 0.8);
            return largestDifference(arma::solve(tall, y), leastSquares(tall, y)) +
                   largestDifference(arma::solve(tall, y, arma::solve_opts::fast), leastSquares(tall, y));
        });
        QTest::newRow("inverses") << std::function<double()>([=] {
            const arma::mat g = general(24, 24, 0.5);
            const arma::mat eye = arma::eye(24, 24);
            return largestDifference(times(g, arma::inv(g)), eye) +
                   largestDifference(times(s, arma::inv_sympd(s)), eye) / 10.0;
        });
        QTest::newRow("Cholesky factor") << std::function<double()>([=] {
            // By default chol returns the upper factor r, hence the check that the transpose of r
            // times r gives s.
            const arma::mat r = arma::chol(s);
            return largestDifference(times(transposed(r), r), s) / 100.0;
        });
        QTest::newRow("symmetric eigenvalues") << std::function<double()>([=] {
            double worst = 0.0;
            // The two names select the divide-and-conquer and the standard algorithm; the worse
            // result counts.
            for (const char *method : {"dc", "std"}) {
                arma::vec values;
                arma::mat vectors;
                // INFINITY is a float, so without the cast the two return statements would deduce
                // different types for the lambda. A failed decomposition thus fails the row.
                if (!arma::eig_sym(values, vectors, s, method))
                    return double(INFINITY);
                // Each column must satisfy s v = v times its eigenvalue; diagmat scales the
                // columns of vectors accordingly.
                worst = std::max(worst,
                                 largestDifference(times(s, vectors), times(vectors, arma::diagmat(values))) / 1000.0);
            }
            return worst;
        });
        QTest::newRow("determinant and condition") << std::function<double()>([=] {
            // 2 I + a column of ones times its transpose: 2^(n-1) (2 + n).
            const arma::mat m = 2.0 * arma::eye(6, 6) + arma::ones(6, 6);
            // With n = 6 the formula gives 32 * 8 = 256. The identity is perfectly conditioned, so
            // its reciprocal condition number is 1.
            return std::abs(arma::det(m) - 256.0) / 256.0 + std::abs(arma::rcond(arma::mat(arma::eye(24, 24))) - 1.0);
        });
    }

    void callsReachTheLibrary()
    {
        QFETCH(std::function<double()>, difference);
        const double d = difference();
        // One absolute limit serves all rows, which is why some of them scale their result
        // beforehand.
        QVERIFY2(d < 1e-9, qPrintable(QString::number(d)));
        QVERIFY(LazyLibraries::armadillo().loaded());
    }

    // The random engine is one per thread: a seed sets what every later draw gives.
    void seededDrawsRepeat()
    {
        arma::arma_rng::set_seed(11);
        const arma::vec first = arma::randu<arma::vec>(8);
        arma::arma_rng::set_seed(11);
        const arma::vec second = arma::randu<arma::vec>(8);
        // A tolerance of 0.0 asks for identical values. The third draw continues from the state
        // after the second without a new seed, so it must differ.
        QVERIFY(arma::approx_equal(first, second, "absdiff", 0.0));
        QVERIFY(!arma::approx_equal(first, arma::randu<arma::vec>(8), "absdiff", 0.0));
    }

    // The core's nonlinear fit opens NLopt; the mean is the least-squares level.
    void fitOpensNlopt()
    {
        const MireloArray x = arma::linspace<MireloArray>(0, 9, 10);
        // The ten values add up to 40, so the best constant is 4. The fit is iterative, hence the
        // tolerance of 1e-6 instead of equality.
        const NLFitInterpolator fit(x, MireloArray{3, 5, 4, 6, 2, 4, 5, 3, 4, 4}, new Level);
        QVERIFY(std::abs(fit.eval(0.0) - 4.0) < 1e-6);
        QVERIFY(loadedObject("libnlopt"));
    }

    // A periodic table from a file opens SQLite; one that is not there leaves it closed.
    void databaseFileOpensSqlite()
    {
        // Has to be announced before the call that prints it, and Qt Test fails the slot if the
        // message does not come.
        QTest::ignoreMessage(QtDebugMsg, "Couldn't open elements.db. Problem with resources?");
        QVERIFY(PeriodicTableDB::fromDatabase("/nonexistent/elements.db").elements().isEmpty());
        // This has to stay ahead of the successful read below, after which the library is loaded.
        QVERIFY(!loadedObject("libsqlite3"));
        QTemporaryDir dir;
        const QString copy = dir.filePath("elements.db");
        // SQLite opens files by path and cannot read a Qt resource, so the built-in database is
        // first copied to disk.
        QVERIFY(QFile::copy(":/elements.db", copy));
        QCOMPARE(PeriodicTableDB::fromDatabase(copy).elements().value("Pb").isotopes.size(), 4);
        QVERIFY(loadedObject("libsqlite3"));
    }

    void loadedOnce()
    {
        QVERIFY(loadedObject("libarmadillo"));
        // Looking the same name up twice must give the same address.
        QCOMPARE(LazyLibraries::armadillo().function("wrapper2_dgemm_"),
                 LazyLibraries::armadillo().function("wrapper2_dgemm_"));
    }
};

MIRELO_TEST(TestLazyLibraries)
#include "tst_lazylibraries.moc"
