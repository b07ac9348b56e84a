/*
 * Checks the arithmetic of the image filters against plain reference versions and hand-worked
 * numbers, and also their settings objects, hashes and the factory. A typical test makes a filter
 * from a type and a JSON object, sends a copy of a matrix through apply and compares the result
 * with ref::conv2, ref::median or ref::replaceNull, often with NaN and infinite cells in the map.
 * The FFT convolution is tested on its own as well, because deconvolution with a large kernel goes
 * through it. The last test changes a filter's settings from a second thread while the filter
 * runs.
 */
#include "matrixkit.h"
#include "filterreference.h"
#include "messagecapture.h"
#include "testregistry.h"

#include "createimagefilter.h"
#include "fftconvolution.h"
#include "imagefilterbox2d.h"
#include "imagefilterconvolution.h"
#include "imagefilterdeconvolution.h"
#include "imagefilterexpandbyinterpolating.h"
#include "imagefiltergauss2d.h"
#include "imagefiltermedian.h"
#include "imagefilterreplacenull.h"
#include "imagemanager.h"
#include "mireloimage.h"

#include <QJsonArray>
#include <QtTest>

#include <atomic>
#include <sstream>
#include <thread>

using MireloImaging::ImageFilterType;

// QTest keeps its data columns in QVariant, which needs the matrix type declared. The macro has to
// stand outside every namespace.
Q_DECLARE_METATYPE(arma::fmat)

namespace {

// Without settings the filter keeps its defaults, because fromJson is not called. That differs
// from loading an empty object, which sets missing sizes to 0.
QSharedPointer<ImageFilter> make(ImageFilterType type, const QJsonObject &settings = QJsonObject())
{
    QSharedPointer<ImageFilter> filter = createImageFilter(type, nullptr);
    if (!settings.isEmpty())
        filter->fromJson(settings);
    return filter;
}

// apply changes the matrix in place, so it gets a copy and the caller can still compare with the
// input. The image is null unless a filter needs one, as the expanding filter does.
arma::fmat run(const QSharedPointer<ImageFilter> &filter, const arma::fmat &input, MireloImage *image = nullptr)
{
    auto data = QSharedPointer<arma::fmat>::create(input);
    filter->apply(image, data);
    return *data;
}

QJsonObject sizes(int rows, int cols)
{
    return {{"Rows", rows}, {"Cols", cols}};
}

} // namespace

// The filters' arithmetic against direct references, their settings objects and the factory.
class TestImageFilters : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void factoryMakesEveryKind()
    {
        ImageManager manager;
        QSharedPointer<ImageFilter> box = createImageFilter(ImageFilterType::Box2D, &manager);
        QCOMPARE(box->name(), QStringLiteral("Box 2D"));
        QCOMPARE(box->type(), ImageFilterType::Box2D);
        QCOMPARE(box.staticCast<ImageFilterBox2D>()->rows(), 3);
        QCOMPARE(box.staticCast<ImageFilterBox2D>()->cols(), 3);
        QCOMPARE(box->imageManager(), &manager);
        QVERIFY(!box->uuid().isNull());
        // Two filters of the same kind still get different ids.
        QVERIFY(createImageFilter(ImageFilterType::Box2D, &manager)->uuid() != box->uuid());
        // The position in the list is the number of the filter type. The empty names stand at 6, 7
        // and 9, which the factory refuses.
        const QStringList names = {"Box smooth rows",
                                   "Box smooth cols",
                                   "Box 2D",
                                   "Gaussian 2D",
                                   "Median",
                                   "Expand by interpolating",
                                   "",
                                   "",
                                   "Convolution",
                                   "",
                                   "Replace null",
                                   "Deconvolution"};
        for (int t = 0; t < 12; ++t) {
            if (t == 6 || t == 7 || t == 9)
                continue;
            QCOMPARE(make(ImageFilterType(t))->name(), names.at(t));
            QCOMPARE(int(make(ImageFilterType(t))->type()), t);
        }
    }

    void factoryRefusesUnknownKinds()
    {
        // The gaps inside the numbering are tried along with 12 and -1, the values just outside
        // it.
        for (int t : {6, 7, 9, 12, -1}) {
            // The exception is caught by hand because its text is compared as well as its type.
            try {
                createImageFilter(ImageFilterType(t), nullptr);
                QFAIL("no exception");
            } catch (const std::runtime_error &e) {
                QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Unknown image filter type requested."));
            }
        }
    }

    void settingsObjects()
    {
        QJsonObject json;
        make(ImageFilterType::ExpandByInterpolating)->toJson(json);
        // The stored key is spelled "expoandRows". Saved settings can be read back only while that
        // spelling stays.
        QCOMPARE(json.keys(), QStringList({"expoandRows", "uuid"}));
        // The same object is written to again. The next check passes only if toJson replaces the
        // whole content, since "expoandRows" would otherwise still be among the keys. The keys
        // come back sorted, so the order of writing does not matter.
        make(ImageFilterType::ReplaceNull)->toJson(json);
        QCOMPARE(json.keys(), QStringList({"Cols", "Method", "Replace", "Rows", "Shape", "Surrounded", "uuid"}));
        QCOMPARE(json.value("Method"), QJsonValue(QString("")));
        // 36 characters are 32 hex digits and four hyphens, so the id is stored without braces.
        QCOMPARE(json.value("uuid").toString().size(), 36);
        make(ImageFilterType::Deconvolution)->toJson(json);
        QCOMPARE(json.keys(), QStringList({"filter_epsilon", "iter", "matrix", "uuid"}));
        // Epsilon is held as a float, so the stored number is the float nearest to 1e-15 widened
        // to double, not the double 1e-15.
        QCOMPARE(json.value("filter_epsilon").toDouble(), double(1e-15f));
        make(ImageFilterType::Convolution)->toJson(json);
        QCOMPARE(json.value("matrix").toString(), QStringLiteral("0 -1 0;-1 5 -1;0 -1 0;"));
    }

    void settingsRoundTrip()
    {
        // The kernel and epsilon fractions 0.5, 0.25 and 0.125 are exact in binary, so writing and
        // reading them cannot bring in a rounding difference.
        const QList<QPair<ImageFilterType, QJsonObject>> cases = {
            {ImageFilterType::BoxSmoothRows, {{"N", 5}}},
            {ImageFilterType::BoxSmoothCols, {{"N", 9}}},
            {ImageFilterType::Box2D, sizes(5, 7)},
            {ImageFilterType::Gauss2D, sizes(9, 3)},
            {ImageFilterType::Median, sizes(4, 6)},
            {ImageFilterType::ExpandByInterpolating, {{"expoandRows", true}}},
            {ImageFilterType::ReplaceNull,
             {{"Method", "Median"},
              {"Shape", "Circle"},
              {"Rows", 2},
              {"Cols", 4},
              {"Replace", true},
              {"Surrounded", true}}},
            {ImageFilterType::Convolution, {{"matrix", "1 2;3 4;"}}},
            {ImageFilterType::Deconvolution, {{"matrix", "0.5 0.25;"}, {"iter", 3}, {"filter_epsilon", 0.125}}}};
        for (const auto &c : cases) {
            QSharedPointer<ImageFilter> original = make(c.first, c.second);
            QJsonObject written;
            original->toJson(written);
            // The copy starts with defaults and its own id. Reading the written object has to
            // replace all of it, the id included, so that writing again gives an equal object and
            // an equal hash.
            QSharedPointer<ImageFilter> copy = make(c.first);
            copy->fromJson(written);
            QJsonObject again;
            copy->toJson(again);
            QCOMPARE(again, written);
            QCOMPARE(copy->uuid(), original->uuid());
            QCOMPARE(copy->hash(), original->hash());
        }
    }

    void fromJsonEdgeCases()
    {
        QSharedPointer<ImageFilter> box = make(ImageFilterType::Box2D);
        const QUuid uuid = box->uuid();
        // An object without an id changes the sizes and leaves the filter's own id alone.
        box->fromJson({{"Rows", 3}, {"Cols", 5}});
        QCOMPARE(box->uuid(), uuid);
        QCOMPARE(box->hash(), 15u);
        // 7.5 is not a whole number and "9" is text, so toInt gives 0 for both instead of 7 and 9.
        // A text that is no id gives the null id.
        box->fromJson({{"Rows", 7.5}, {"Cols", "9"}, {"uuid", "not a uuid"}});
        QCOMPARE(box.staticCast<ImageFilterBox2D>()->rows(), 0);
        QCOMPARE(box.staticCast<ImageFilterBox2D>()->cols(), 0);
        QVERIFY(box->uuid().isNull());
        // An id in braces is read as well, although it is written without them. The sizes missing
        // here play no part in the check.
        box->fromJson({{"uuid", "{" + uuid.toString(QUuid::WithoutBraces) + "}"}});
        QCOMPARE(box->uuid(), uuid);
        // A kernel text with rows of different lengths keeps the filter as it was.
        QSharedPointer<ImageFilter> conv = make(ImageFilterType::Convolution);
        // The exception has to come before the kernel is replaced: the default with its 9 elements
        // is still there afterwards.
        QVERIFY_EXCEPTION_THROWN(conv->fromJson({{"matrix", "1 2; 3;"}}), std::logic_error);
        QCOMPARE(conv.staticCast<ImageFilterConvolution>()->kernel().n_elem, arma::uword(9));
        // Same elements in column order, same hash.
        QCOMPARE(make(ImageFilterType::Convolution, {{"matrix", "1 2 3 4 5 6 7 8 9;"}})->hash(),
                 make(ImageFilterType::Convolution, {{"matrix", "1 4 7; 2 5 8; 3 6 9;"}})->hash());
    }

    void boxSmoothingCases_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<arma::fmat>("input");
        QTest::addColumn<arma::fmat>("expected");
        const int rows = int(ImageFilterType::BoxSmoothRows), cols = int(ImageFilterType::BoxSmoothCols);
        const int box = int(ImageFilterType::Box2D);
        // Cells outside the map count as 0 and the divisor stays N. With N = 3 the first cell is
        // (0 + 3 + 3) / 3 = 2 and an inner one 9 / 3 = 3.
        QTest::newRow("rows N3") << rows << QJsonObject{{"N", 3}} << mat({{3, 3, 3, 3}}) << mat({{2, 3, 3, 2}});
        // An even window reaches one cell further forward than back. With N = 4 it covers one cell
        // before and two after: cell 0 sees three fours, 12 / 4 = 3, and the last cell sees two, 8
        // / 4 = 2.
        QTest::newRow("rows N4") << rows << QJsonObject{{"N", 4}} << mat({{4, 4, 4, 4, 4}}) << mat({{3, 4, 4, 3, 2}});
        // The NaN may spoil only the windows that hold it, cells 0 to 2. A running sum that took
        // it in would stay NaN to the end of the row, yet cells 3 and 4 must be 1 and 2 / 3.
        QTest::newRow("rows NaN") << rows << QJsonObject{{"N", 3}} << mat({{1, qnan, 1, 1, 1}})
                                  << mat({{qnan, qnan, qnan, 1, 2.0f / 3.0f}});
        QTest::newRow("cols N3") << cols << QJsonObject{{"N", 3}} << mat({{3}, {3}, {3}, {3}})
                                 << mat({{2}, {3}, {3}, {2}});
        // With a single row there are no neighbours above or below, so each value is simply
        // divided by 3.
        QTest::newRow("cols one row") << cols << QJsonObject{{"N", 3}} << mat({{3, 6, 9}}) << mat({{1, 2, 3}});
        QTest::newRow("box 1x1") << box << sizes(3, 3) << mat({{9}}) << mat({{1}});
        // A corner window holds 4 cells of the map, an edge window 6 and the centre all 9, each
        // divided by 9.
        QTest::newRow("box ones") << box << sizes(3, 3) << arma::fmat(3, 3, arma::fill::ones)
                                  << arma::fmat(mat({{4, 6, 4}, {6, 9, 6}, {4, 6, 4}}) / 9.0f);
        // A window of size 0 holds nothing, so the sum is 0 even where the map has NaN.
        QTest::newRow("box size 0") << box << QJsonObject() << mat({{1, qnan}}) << mat({{0, 0}});
        // With N = 2 a cell sees itself and the next one: 1 and inf give inf, inf and -inf give
        // NaN, -inf and 1 give -inf, and the last cell has 1 / 2 = 0.5.
        QTest::newRow("rows infinities")
            << rows << QJsonObject{{"N", 2}}
            << mat({{1, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 1}})
            << mat({{std::numeric_limits<float>::infinity(), qnan, -std::numeric_limits<float>::infinity(), 0.5}});
    }
    void boxSmoothingCases()
    {
        QFETCH(int, type);
        QFETCH(QJsonObject, settings);
        QFETCH(arma::fmat, input);
        QFETCH(arma::fmat, expected);
        QSharedPointer<ImageFilter> filter = make(ImageFilterType(type));
        // fromJson is called here and not through make(), which skips an empty object. The row
        // "box size 0" needs the empty object to be loaded, or the sizes would stay at 3.
        filter->fromJson(settings);
        const arma::fmat out = run(filter, input);
        // The lambda prints the whole result matrix into the failure message.
        QVERIFY2(ref::close(out, expected, 1e-6), qPrintable(QString::fromStdString([&] {
                     std::ostringstream s;
                     out.raw_print(s);
                     return s.str();
                 }())));
        // Infinities are compared once more by themselves, so their place and sign have to match
        // exactly.
        for (arma::uword i = 0; i < out.n_elem; ++i)
            if (std::isinf(expected[i]))
                QCOMPARE(out[i], expected[i]);
    }

    // The separable passes agree with the direct definition on data with NaN.
    void smoothingAgainstDirectConvolution()
    {
        const arma::fmat input = ref::sample(23, 31, 17);
        // Odd, even and unequal sides are covered, and 21 x 21 is nearly as large as the 23 x 31
        // map, so many windows are cut at the border.
        for (auto size : {std::pair<int, int>{3, 3}, {4, 7}, {7, 2}, {21, 21}}) {
            const arma::fmat box = run(make(ImageFilterType::Box2D, sizes(size.first, size.second)), input);
            const arma::fmat kernel = arma::fmat(arma::uword(size.first), arma::uword(size.second), arma::fill::ones) /
                                      float(size.first * size.second);
            QVERIFY(ref::close(box, ref::conv2(input, kernel), 1e-4));
            const arma::fmat gauss = run(make(ImageFilterType::Gauss2D, sizes(size.first, size.second)), input);
            QVERIFY(ref::close(gauss, ref::conv2(input, ImageFilterGauss2D::kernel(size.first, size.second)), 1e-4));
        }
        // A window along the rows is a 1 x 4 kernel of 1/4, and one along the columns a 5 x 1
        // kernel of 1/5.
        const arma::fmat rows = run(make(ImageFilterType::BoxSmoothRows, {{"N", 4}}), input);
        QVERIFY(ref::close(rows, ref::conv2(input, arma::fmat(1, 4, arma::fill::value(0.25f))), 1e-4));
        const arma::fmat cols = run(make(ImageFilterType::BoxSmoothCols, {{"N", 5}}), input);
        QVERIFY(ref::close(cols, ref::conv2(input, arma::fmat(5, 1, arma::fill::value(0.2f))), 1e-4));
        // Wide enough to be split into column blocks.
        const arma::fmat wide = ref::sample(9, 300, 29);
        QVERIFY(ref::close(run(make(ImageFilterType::Gauss2D, sizes(5, 21)), wide),
                           ref::conv2(wide, ImageFilterGauss2D::kernel(5, 21)), 1e-4));
    }

    // The direct convolution, sixteen rows at a time inside and one by one at the edges, against the
    // definition; infinities spread or meet as in the direct sum, and a non-finite kernel as in conv2.
    void directConvolutionAgainstDefinition_data()
    {
        QTest::addColumn<arma::fmat>("input");
        QTest::addColumn<arma::fmat>("kernel");
        QTest::addColumn<arma::fmat>("expected");
        const float inf = std::numeric_limits<float>::infinity();
        // 70 rows are not a multiple of 16, so some rows are left over after the whole blocks.
        arma::fmat spiky = ref::sample(70, 45, 997) - 4.0f;
        // The infinities sit in two corners, where the kernel is cut by the border, and inside the
        // map. Those at (40, 20) and (41, 21) are neighbours of opposite sign, so their footprints
        // overlap and inf - inf gives NaN there.
        spiky(0, 0) = inf;
        spiky(17, 3) = inf;
        spiky(40, 20) = inf;
        spiky(41, 21) = -inf;
        spiky(69, 44) = -inf;
        // Adds a data row whose expected matrix comes from the direct reference convolution.
        auto row = [&](const char *name, const arma::fmat &input, const arma::fmat &kernel) {
            QTest::newRow(name) << input << kernel << ref::conv2(input, kernel);
        };
        row("gaussian 21x21", spiky, ImageFilterGauss2D::kernel(21, 21));
        row("odd 7x5", spiky, ref::sample(7, 5) - 3.0f);
        row("even 4x6", spiky, ref::sample(4, 6) - 3.0f);
        row("column 17x1", spiky, ref::sample(17, 1));
        // The kernel is larger than the map in both directions, so there is no cell whose window
        // lies wholly inside.
        row("kernel larger than matrix", ref::sample(5, 4), ref::sample(9, 8) - 3.0f);
        const arma::fmat infiniteCell = mat({{1, inf}, {0, 1}});
        QTest::newRow("non-finite kernel")
            << spiky << infiniteCell << arma::fmat(arma::conv2(spiky, infiniteCell, "same"));
    }
    void directConvolutionAgainstDefinition()
    {
        QFETCH(arma::fmat, input);
        QFETCH(arma::fmat, kernel);
        QFETCH(arma::fmat, expected);
        // The kernel travels as text through fromJson, as saved settings do, and FilterMathText
        // writes enough digits for the floats to come back unchanged.
        const arma::fmat out = run(make(ImageFilterType::Convolution, {{"matrix", FilterMathText(kernel)}}), input);
        // The tolerance grows with the largest finite value. Infinite cells are left out, because
        // an infinite tolerance would let everything pass, and with no finite cell at all it is 0.
        const arma::fvec finite = expected.elem(arma::find_finite(expected));
        QVERIFY(ref::close(out, expected, finite.is_empty() ? 0.0 : 1e-5 * double(arma::abs(finite).max())));
        // Infinities have to stand in the same cells and have the same sign, which == checks for
        // infinite values.
        for (arma::uword i = 0; i < out.n_elem; ++i)
            QVERIFY(std::isinf(expected[i]) == std::isinf(out[i]) && (!std::isinf(out[i]) || out[i] == expected[i]));
    }

    void gaussianKernelWeights()
    {
        // Filtering a single 1 among zeros lays out the kernel itself around (2, 2), so its
        // weights can be read from the result.
        arma::fmat impulse(5, 5, arma::fill::zeros);
        impulse(2, 2) = 1;
        const arma::fmat out = run(make(ImageFilterType::Gauss2D), impulse);
        // The weight is exp(-d / 2) with the plain distance d, not its square: 1 in the centre,
        // about 0.607 at the four edges and 0.493 at the four corners. The sum S is about 5.398,
        // so the centre of the result is about 0.185.
        const double S = 1 + 4 * std::exp(-0.5) + 4 * std::exp(-std::sqrt(2.0) / 2);
        QVERIFY(std::fabs(out(2, 2) - 1 / S) < 1e-6);
        QVERIFY(std::fabs(out(1, 2) - std::exp(-0.5) / S) < 1e-6);
        QVERIFY(std::fabs(out(3, 3) - std::exp(-std::sqrt(2.0) / 2) / S) < 1e-6);
        // (0, 0) is two cells away from the impulse in both directions, out of reach of the
        // default 3 x 3 kernel.
        QCOMPARE(out(0, 0), 0.0f);
    }

    void median()
    {
        const arma::fmat grid = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
        const arma::fmat out = run(make(ImageFilterType::Median), grid);
        QCOMPARE(out(1, 1), 5.0f);
        // The window is cut at the border and not filled with zeros. The corner sees 1, 2, 4, 5
        // with the median (2 + 4) / 2 = 3, and (0, 1) sees the values 1 to 6 with 3.5.
        QCOMPARE(out(0, 0), 3.0f);
        QCOMPARE(out(0, 1), 3.5f);
        arma::fmat hole = grid;
        hole(1, 1) = qnan;
        // The NaN is left out of its own window. The eight remaining values have 4 and 6 in the
        // middle, which gives 5 again.
        QCOMPARE(run(make(ImageFilterType::Median), hole)(1, 1), 5.0f);
        QVERIFY(run(make(ImageFilterType::Median), arma::fmat(3, 3, arma::fill::value(qnan))).has_nan());
        QVERIFY(run(make(ImageFilterType::Median), arma::fmat()).is_empty());
        const arma::fmat input = ref::sample(19, 23, 7);
        // The filter takes full sizes and the reference half-sizes, so 4 x 6 becomes 2 and 3.
        QVERIFY(ref::close(run(make(ImageFilterType::Median, sizes(4, 6)), input), ref::median(input, 2, 3), 1e-6));
        // Sizes 4 and 5 both have the half-size 2, so the results must be equal with no tolerance
        // at all.
        QVERIFY(ref::close(run(make(ImageFilterType::Median, sizes(4, 3)), input),
                           run(make(ImageFilterType::Median, sizes(5, 3)), input), 0));
        // Size 0: finite pixels stay, the others become NaN.
        const arma::fmat zero =
            run(make(ImageFilterType::Median, sizes(0, 0)), mat({{1, std::numeric_limits<float>::infinity()}}));
        QCOMPARE(zero(0, 0), 1.0f);
        QVERIFY(std::isnan(zero(0, 1)));
    }

    void negativeSizesLeaveTheMatrix()
    {
        const arma::fmat input = ref::sample(5, 5, 3);
        for (ImageFilterType type : {ImageFilterType::Box2D, ImageFilterType::Gauss2D, ImageFilterType::Median,
                                     ImageFilterType::ReplaceNull}) {
            // A new capture for each type, so the message of an earlier filter cannot stand in for
            // a missing one.
            MessageCapture messages;
            // A negative size must leave the matrix exactly as it was and report the problem as a
            // message, without an exception reaching the caller.
            QVERIFY(ref::close(run(make(type, sizes(-1, 3)), input), input, 0));
            QVERIFY(messages.containsText(QStringLiteral("Problem filtering data:")));
        }
        MessageCapture messages;
        QVERIFY(ref::close(run(make(ImageFilterType::BoxSmoothRows, {{"N", -2}}), input), input, 0));
        QVERIFY(messages.containsText(QStringLiteral("Problem filtering data:")));
    }

    void replaceNullMethods()
    {
        arma::fmat m = ref::sample(9, 11);
        m(4, 5) = qnan;
        m(0, 0) = std::numeric_limits<float>::infinity();
        // Default: the plain mean of the finite values of the 7 x 7 window, cut at the border.
        const arma::fmat out = run(make(ImageFilterType::ReplaceNull), m);
        // Works out the expected mean from the corners of a window, both included, in double
        // precision and from the finite cells alone.
        auto finiteMean = [&](arma::uword r0, arma::uword c0, arma::uword r1, arma::uword c1) {
            const arma::fmat w = m.submat(r0, c0, r1, c1);
            const arma::fvec v = w.elem(arma::find_finite(w));
            return double(arma::mean(arma::conv_to<arma::vec>::from(v)));
        };
        // The default half-size is 3, so the window of (4, 5) covers rows 1 to 7 and columns 2 to
        // 8. At (0, 0) only rows and columns 0 to 3 are left of it. That cell is infinite, and it
        // is filled in the same way as NaN.
        QVERIFY(std::fabs(out(4, 5) - finiteMean(1, 2, 7, 8)) < 1e-5);
        QVERIFY(std::fabs(out(0, 0) - finiteMean(0, 0, 3, 3)) < 1e-5);
        // Finite pixels are no targets.
        QCOMPARE(out(3, 3), m(3, 3));
        // Weighted mean over 3 x 3: edge neighbours weigh exp(-0.5), corners exp(-sqrt(2)/2).
        arma::fmat ring = {{1, 2, 3}, {4, qnan, 6}, {7, 8, 9}};
        // Rows and Cols are half-sizes here: 1 and 1 mean a 3 x 3 window.
        const arma::fmat weighted =
            run(make(ImageFilterType::ReplaceNull, {{"Method", "Weighted mean"}, {"Rows", 1}, {"Cols", 1}}), ring);
        const double e = std::exp(-0.5), c = std::exp(-std::sqrt(2.0) / 2);
        // The edge values add up to 20 and so do the corner values, so the expected result is 20
        // (e + c) / (4 (e + c)) = 5.
        const double expected = (e * (2 + 4 + 6 + 8) + c * (1 + 3 + 7 + 9)) / (4 * e + 4 * c);
        QVERIFY(std::fabs(weighted(1, 1) - expected) < 1e-5);
        const arma::fmat med =
            run(make(ImageFilterType::ReplaceNull, {{"Method", "Median"}, {"Rows", 1}, {"Cols", 1}}), ring);
        QCOMPARE(med(1, 1), 5.0f);
        // Replace finite with R = C = 0 keeps finite pixels; lone non-finite ones become NaN.
        const arma::fmat self = run(make(ImageFilterType::ReplaceNull, {{"Replace", true}}),
                                    mat({{1, std::numeric_limits<float>::infinity()}}).t());
        QCOMPARE(self(0, 0), 1.0f);
        QVERIFY(std::isnan(self(1, 0)));
    }

    // A shape axis of half-size 0 adds nothing to the shape test: a one-row map keeps its values.
    void replaceNullShapeOfHalfSizeZero()
    {
        // The map has a single row, so there is nothing above or below for the 3 rows to reach.
        const arma::fmat row = {{1, 2, qnan, 4, 5}};
        for (const char *shape : {"Circle", "Diamond"}) {
            const arma::fmat out =
                run(make(ImageFilterType::ReplaceNull, {{"Shape", shape}, {"Rows", 3}, {"Cols", 1}, {"Replace", true}}),
                    row);
            QVERIFY2(!out.has_nan(), shape);
            // With one column to each side, cell 0 averages 1 and 2. The hole at cell 2 averages
            // its neighbours 2 and 4, which gives 3.
            QCOMPARE(out(0, 0), 1.5f);
            QCOMPARE(out(0, 2), 3.0f);
        }
        // Circle with R = 2, C = 2 leaves out the corners of the 5 x 5 window.
        arma::fmat m(5, 5, arma::fill::zeros);
        // The two corners are the only cells that are not 0. If the shape took them in, the mean
        // of the 24 finite cells would be 200 / 24, about 8.3, and not 0.
        m(0, 0) = m(4, 4) = 100;
        m(2, 2) = qnan;
        const arma::fmat circle =
            run(make(ImageFilterType::ReplaceNull, {{"Shape", "Circle"}, {"Rows", 2}, {"Cols", 2}}), m);
        QCOMPARE(circle(2, 2), 0.0f);
    }

    void replaceNullOnlySurrounded()
    {
        // Finite values only left and right: not filled.
        arma::fmat m(3, 3, arma::fill::value(qnan));
        m(1, 0) = 1;
        m(1, 2) = 3;
        // Half-sizes of 1 keep the window to the direct neighbours of the centre.
        const QJsonObject settings{{"Surrounded", true}, {"Rows", 1}, {"Cols", 1}};
        QVERIFY(std::isnan(run(make(ImageFilterType::ReplaceNull, settings), m)(1, 1)));
        // With a value above and one below as well, the hole is enclosed on all four sides and
        // gets (1 + 3 + 2 + 4) / 4 = 2.5. The corners are still NaN and are left out.
        m(0, 1) = 2;
        m(2, 1) = 4;
        QCOMPARE(run(make(ImageFilterType::ReplaceNull, settings), m)(1, 1), 2.5f);
        // A one-column window has an empty half and is never filled.
        QVERIFY(std::isnan(
            run(make(ImageFilterType::ReplaceNull, {{"Surrounded", true}, {"Rows", 1}, {"Cols", 0}}), m)(1, 1)));
    }

    // Every method and shape against the definition, on a map with NaN and infinite holes, windows
    // cut at the borders, half-sizes lowered to the map and a half-size of 0.
    void replaceNullAgainstDefinition_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cols");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<bool>("surrounded");
        QTest::newRow("3 x 3, holes") << 3 << 3 << false << false;
        QTest::newRow("3 x 3, replace finite") << 3 << 3 << true << false;
        QTest::newRow("2 x 4, only surrounded") << 2 << 4 << false << true;
        QTest::newRow("4 x 1, replace finite, only surrounded") << 4 << 1 << true << true;
        QTest::newRow("0 x 2, replace finite") << 0 << 2 << true << false;
        // 30 is more than the 23 rows of the map and has to be lowered, while 40 columns still fit
        // into its 71.
        QTest::newRow("30 x 40, lowered to the map") << 30 << 40 << true << false;
    }

    void replaceNullAgainstDefinition()
    {
        QFETCH(int, rows);
        QFETCH(int, cols);
        QFETCH(bool, replace);
        QFETCH(bool, surrounded);
        arma::fmat m = ref::sample(23, 71, 5);
        m(0, 0) = std::numeric_limits<float>::infinity();
        m(12, 40) = -std::numeric_limits<float>::infinity();
        // The block of 5 x 7 holes is large enough that some windows find nothing. With half-sizes
        // 0 and 2 the cell (7, 13) sees columns 11 to 15 of its own row, all NaN.
        m.submat(5, 10, 9, 16).fill(qnan);
        // The text is the value stored in the filter's settings and the letter the code that the
        // reference function takes for the same choice.
        const std::pair<const char *, char> methods[] = {{"Mean", 'a'}, {"Weighted mean", 'w'}, {"Median", 'm'}};
        const std::pair<const char *, char> shapes[] = {{"Square", 's'}, {"Circle", 'c'}, {"Diamond", 'd'}};
        for (const auto &method : methods)
            for (const auto &shape : shapes) {
                const QJsonObject settings{{"Method", method.first}, {"Shape", shape.first},
                                           {"Rows", rows},           {"Cols", cols},
                                           {"Replace", replace},     {"Surrounded", surrounded}};
                const arma::fmat expected =
                    ref::replaceNull(m, method.second, shape.second, rows, cols, replace, surrounded);
                QVERIFY2(ref::close(run(make(ImageFilterType::ReplaceNull, settings), m), expected, 1e-4),
                         qPrintable(QStringLiteral("%1, %2").arg(method.first, shape.first)));
            }
    }

    // The weighted mean on maps tall enough for its blocks of rows in vector registers: whole blocks, a last block
    // that overlaps the one before, edge rows, holes only in some rows of a column, columns on several blocks.
    void replaceNullWeightedBlocks_data()
    {
        QTest::addColumn<int>("mapRows");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cols");
        QTest::addColumn<bool>("replace");
        // With a half-size of 3, a map of 38 rows has 32 rows whose window is not cut at the top
        // or bottom, and one of 101 rows has 95. The row counts are chosen around the block size,
        // so a change of that size calls for new ones.
        QTest::newRow("38 rows, one block") << 38 << 3 << 3 << true;
        QTest::newRow("101 rows, last block overlapping") << 101 << 3 << 3 << true;
        QTest::newRow("101 rows, holes") << 101 << 2 << 1 << false;
        QTest::newRow("70 rows, half-size 0 across") << 70 << 0 << 2 << true;
    }

    void replaceNullWeightedBlocks()
    {
        QFETCH(int, mapRows);
        QFETCH(int, rows);
        QFETCH(int, cols);
        QFETCH(bool, replace);
        arma::fmat m = ref::sample(arma::uword(mapRows), 83, 7);
        // Infinities in the first and the last row put targets among the edge rows, which are
        // handled apart from the blocks.
        m(0, 0) = std::numeric_limits<float>::infinity();
        m(arma::uword(mapRows - 1), 50) = -std::numeric_limits<float>::infinity();
        // The holes fill rows 20 to 31 of seven columns, so these columns have targets in some
        // rows and finite pixels in the others.
        m.submat(20, 30, 31, 36).fill(qnan);
        const std::pair<const char *, char> shapes[] = {{"Square", 's'}, {"Circle", 'c'}};
        for (const auto &shape : shapes) {
            const QJsonObject settings{{"Method", "Weighted mean"},
                                       {"Shape", shape.first},
                                       {"Rows", rows},
                                       {"Cols", cols},
                                       {"Replace", replace}};
            const arma::fmat expected = ref::replaceNull(m, 'w', shape.second, rows, cols, replace, false);
            QVERIFY2(ref::close(run(make(ImageFilterType::ReplaceNull, settings), m), expected, 1e-4), shape.first);
        }
    }

    void expandByInterpolating()
    {
        ImageManager manager;
        // The expanding filter works out its target size from the image's aspect ratio, so it gets
        // a real image and not null.
        MireloImage image(&manager, nullptr, nullptr);
        arma::fmat m(4, 10);
        // The value 10 r + c rises evenly in both directions, so linear interpolation gives
        // numbers that are easy to foresee.
        for (arma::uword r = 0; r < 4; ++r)
            for (arma::uword c = 0; c < 10; ++c)
                m(r, c) = float(10 * r + c);
        const arma::fmat out = run(make(ImageFilterType::ExpandByInterpolating, {{"expoandRows", true}}), m, &image);
        QCOMPARE(out.n_rows, arma::uword(10));
        QCOMPARE(out.n_cols, arma::uword(10));
        // Going from 4 rows to 10 splits each of the 3 gaps into 3 steps, 3 x 3 + 1 = 10, so the
        // old rows come back unchanged at 0, 3, 6 and 9.
        for (arma::uword k = 0; k < 4; ++k)
            QVERIFY(arma::approx_equal(out.row(3 * k), m.row(k), "absdiff", 1e-4f));
        // Row 1 lies a third of the way from old row 0 to old row 1: its first cell is 0 + 10 / 3,
        // about 3.33.
        QVERIFY(arma::approx_equal(out.row(1), m.row(0) + (m.row(1) - m.row(0)) / 3.0f, "absdiff", 1e-4f));
        // Cols to match rows, 10 x 4 at aspect ratio 1: 10 x 10.
        QCOMPARE(run(make(ImageFilterType::ExpandByInterpolating), arma::fmat(m.t()), &image).n_cols, arma::uword(10));
        // Sizes the resampling cannot serve leave the matrix unchanged.
        for (const arma::fmat &bad : {arma::fmat(), arma::fmat(1, 5, arma::fill::ones), arma::fmat(1, 1)}) {
            MessageCapture messages;
            const arma::fmat same =
                run(make(ImageFilterType::ExpandByInterpolating, {{"expoandRows", true}}), bad, &image);
            QCOMPARE(same.n_rows, bad.n_rows);
            QCOMPARE(same.n_cols, bad.n_cols);
        }
    }

    void convolution()
    {
        const arma::fmat flat(5, 6, arma::fill::value(2.0f));
        const arma::fmat out = run(make(ImageFilterType::Convolution), flat);
        // The default kernel has 5 in the centre and -1 at the four edges. On a flat map of 2 that
        // gives 2 (5 - 4) = 2 inside, 2 (5 - 3) = 4 at a border, where one neighbour is missing,
        // and 2 (5 - 2) = 6 in a corner.
        QCOMPARE(out(2, 2), 2.0f);
        QCOMPARE(out(0, 2), 4.0f);
        QCOMPARE(out(0, 0), 6.0f);
        const arma::fmat input = ref::sample(12, 14, 11);
        // This also pins the default kernel to the preset named "Sharpen".
        QVERIFY(ref::close(out, ref::conv2(flat, ImageFilterConvolution::presetKernel("Sharpen")), 1e-5));
        // The kernel is neither square nor symmetric, so swapped sides or a missing turn would
        // show in the result.
        QVERIFY(ref::close(run(make(ImageFilterType::Convolution, {{"matrix", "1 2 0; 0 -1 3;"}}), input),
                           ref::conv2(input, mat({{1, 2, 0}, {0, -1, 3}})), 1e-4));
        // An empty kernel leaves the matrix alone.
        QVERIFY(ref::close(run(make(ImageFilterType::Convolution, {{"uuid", "x"}}), input), input, 0));
    }

    void deconvolution()
    {
        const arma::fmat input = ref::sample(16, 18) + 1.0f;
        // A 1 x 1 kernel of 1 gives the map back.
        QVERIFY(ref::close(
            run(make(ImageFilterType::Deconvolution, {{"matrix", "1;"}, {"iter", 15}, {"filter_epsilon", 1e-15}}),
                input),
            input, 1e-4));
        // 0 iterations or an empty kernel leave the matrix unchanged.
        QVERIFY(ref::close(run(make(ImageFilterType::Deconvolution, {{"matrix", "1 1; 1 1;"}}), input), input, 0));
        QVERIFY(ref::close(run(make(ImageFilterType::Deconvolution, {{"iter", 3}}), input), input, 0));
        // Against the iterations worked out with the direct convolution, NaN footprints included.
        arma::fmat holes = input;
        // A single NaN, far enough from the border to see how it spreads.
        holes(8, 9) = qnan;
        const arma::fmat kernel = arma::fmat(3, 5, arma::fill::ones) / 15.0f;
        arma::fmat estimate(holes.n_rows, holes.n_cols, arma::fill::value(0.5f));
        // The correction step uses the kernel turned by 180 degrees, which flipping both ways
        // gives.
        const arma::fmat turned = arma::fliplr(arma::flipud(kernel));
        // The Richardson-Lucy iteration written out: blur the estimate, divide the map by it, blur
        // that ratio with the turned kernel and multiply the estimate by the result. It starts
        // from 0.5 everywhere.
        for (int i = 0; i < 3; ++i) {
            const arma::fmat blurred = ref::conv2(estimate, kernel) + 1e-15f;
            arma::fmat ratio = holes / blurred;
            // Where the blurred estimate is below epsilon the ratio is set to 0, so a division by
            // almost nothing cannot blow up the estimate.
            ratio.elem(arma::find(blurred < 1e-15f)).zeros();
            estimate %= ref::conv2(ratio, turned);
        }
        QSharedPointer<ImageFilter> filter = make(ImageFilterType::Deconvolution);
        QJsonObject settings{{"matrix", FilterMathText(kernel)}, {"iter", 3}, {"filter_epsilon", 1e-15}};
        filter->fromJson(settings);
        const arma::fmat out = run(filter, holes);
        QVERIFY(ref::close(out, estimate, 1e-4 * double(arma::abs(input).max())));
        QCOMPARE(arma::uvec(arma::find_nan(out)).n_elem, arma::uvec(arma::find_nan(estimate)).n_elem);
        // The first round turns one 3 x 5 footprint to NaN, 15 cells. The second blurs twice more
        // and widens it to 7 x 13, so a count above 15 shows that the NaN is carried from round to
        // round.
        QVERIFY(arma::uvec(arma::find_nan(out)).n_elem > 15);
    }

    // The FFT path equals the direct sum, NaN and infinite footprints included.
    void fftConvolutionEqualsDirect()
    {
        arma::fmat input = ref::sample(30, 41, 53) - 5.0f;
        input(3, 4) = std::numeric_limits<float>::infinity();
        // Two neighbouring infinities of opposite sign: in a window that holds both, their
        // products can cancel to NaN, which the count further down asks for.
        input(20, 30) = -std::numeric_limits<float>::infinity();
        input(21, 31) = std::numeric_limits<float>::infinity();
        arma::fmat kernel = ref::sample(9, 8) - 3.0f;
        kernel(0, 0) = 0;
        const arma::fmat direct = ref::conv2(input, kernel);
        // A transform mixes all cells, so one NaN or infinity put into it would spoil the whole
        // result. The match with the direct sum shows that such cells reach no further than their
        // footprint.
        const arma::fmat fft = FftConvolution(kernel, input.n_rows, input.n_cols)(input);
        // The rounding error of an FFT goes with the largest values in the map, not with the
        // single cell, so the tolerance is scaled by the largest finite result.
        const double largest = arma::abs(direct.elem(arma::find_finite(direct))).max();
        QVERIFY(ref::close(fft, direct, 1e-4 * largest));
        for (arma::uword i = 0; i < direct.n_elem; ++i)
            QVERIFY(std::isinf(direct[i]) == std::isinf(fft[i]) && (!std::isinf(fft[i]) || fft[i] == direct[i]));
        QVERIFY(arma::uvec(arma::find_nan(fft)).n_elem > 0);
        // A 20 x 20 deconvolution takes this path and agrees with the direct iterations.
        const arma::fmat image = ref::sample(40, 44, 97) + 1.0f;
        // The 400 equal weights add up to 1, so the blur keeps the level of the map.
        const arma::fmat psf = arma::fmat(20, 20, arma::fill::ones) / 400.0f;
        arma::fmat estimate(image.n_rows, image.n_cols, arma::fill::value(0.5f));
        for (int i = 0; i < 2; ++i) {
            const arma::fmat blurred = ref::conv2(estimate, psf) + 1e-15f;
            arma::fmat ratio = image / blurred;
            ratio.elem(arma::find(blurred < 1e-15f)).zeros();
            estimate %= ref::conv2(ratio, arma::fliplr(arma::flipud(psf)));
        }
        // deconvolve is called directly with kernel, iterations and epsilon, which leaves the
        // settings out of this comparison.
        QVERIFY(ref::close(ImageFilterDeconvolution::deconvolve(image, psf, 2, 1e-15f), estimate, 1e-4 * 11));
    }

    // Over several tiles (and sides of one) the FFT path still equals the direct sum, also where a
    // footprint of NaN or of infinities crosses a seam between tiles.
    void fftConvolutionOverTiles_data()
    {
        QTest::addColumn<arma::fmat>("input");
        QTest::addColumn<arma::fmat>("kernel");
        const float inf = std::numeric_limits<float>::infinity();
        arma::fmat large = ref::sample(530, 300, 997) - 5.0f;
        // The cells around row 250 are infinities of both signs close together. The ones in row 0
        // and in column 299 have footprints that the border of the map cuts off.
        large(249, 3) = inf;
        large(250, 240) = -inf;
        large(251, 241) = inf;
        large(500, 299) = inf;
        large(0, 255) = -inf;
        QTest::newRow("7x7") << large << arma::fmat(ref::sample(7, 7) - 3.0f);
        QTest::newRow("even 20x20") << large << arma::fmat(ref::sample(20, 20) + 0.5f);
        QTest::newRow("wide 1x70") << large << ref::sample(1, 70);
        QTest::newRow("kernel larger than matrix") << ref::sample(5, 4) << arma::fmat(ref::sample(9, 8) - 3.0f);
    }
    void fftConvolutionOverTiles()
    {
        QFETCH(arma::fmat, input);
        QFETCH(arma::fmat, kernel);
        const arma::fmat direct = ref::conv2(input, kernel);
        const FftConvolution convolution(kernel, input.n_rows, input.n_cols);
        const arma::fmat fft = convolution(input);
        const double largest = arma::abs(direct.elem(arma::find_finite(direct))).max();
        QVERIFY(ref::close(fft, direct, 1e-4 * largest));
        for (arma::uword i = 0; i < direct.n_elem; ++i)
            QVERIFY(std::isinf(direct[i]) == std::isinf(fft[i]) && (!std::isinf(fft[i]) || fft[i] == direct[i]));
        // One object serves again with the same result.
        QVERIFY(ref::close(convolution(input), fft, 0));
    }

    void deconvolutionKernelShapes()
    {
        arma::fmat k(3, 3);
        QVERIFY(ImageFilterDeconvolution::fillShape(k, "d^-2"));
        // The raw weights are 1 for the centre, 1 for each edge cell at distance 1 and 1/2 for
        // each corner at distance sqrt(2). Their sum is 1 + 4 + 2 = 7, and the kernel is divided
        // by it.
        QVERIFY(std::fabs(k(1, 1) - 1.0f / 7) < 1e-6f);
        QVERIFY(std::fabs(k(0, 1) - 1.0f / 7) < 1e-6f);
        QVERIFY(std::fabs(k(0, 0) - 1.0f / 14) < 1e-6f);
        arma::fmat one(1, 1);
        QVERIFY(ImageFilterDeconvolution::fillShape(one, "Gaussian"));
        QCOMPARE(one(0, 0), 1.0f);
        arma::fmat seven = arma::fmat(7, 7, arma::fill::ones) / 49.0f;
        // "Top" empties the rows above the centre row, 0 to 2, and keeps the centre row itself.
        // The 4 x 7 = 28 cells that remain share the sum 1, so each becomes 1/28.
        QVERIFY(ImageFilterDeconvolution::chop(seven, "Top"));
        QCOMPARE(arma::accu(seven.rows(0, 2)), 0.0f);
        QVERIFY(std::fabs(seven(3, 0) - 1.0f / 28) < 1e-6f);
        // An unknown shape name is answered with false and no exception.
        QVERIFY(!ImageFilterDeconvolution::fillShape(seven, "Triangle"));
        // A sum of zero is not divided by: the kernel stays finite.
        arma::fmat bottom(3, 3, arma::fill::zeros);
        // The only weight lies in the row that "Top" removes, so nothing is left to scale.
        bottom(0, 0) = 1;
        QVERIFY(ImageFilterDeconvolution::chop(bottom, "Top"));
        QVERIFY(bottom.is_finite());
        QCOMPARE(arma::accu(bottom), 0.0f);
    }

    // Parameters are copied once under the filter's lock: concurrent edits never mix two kernels.
    void editsDuringApplyNeverMix()
    {
        QSharedPointer<ImageFilter> filter = make(ImageFilterType::Convolution);
        const arma::fmat input = ref::sample(40, 40);
        const QJsonObject small{{"matrix", "1;"}}, large{{"matrix", "1 1 1 1 1; 1 1 1 1 1; 1 1 1 1 1;"}};
        // The two results that are allowed: a 1 x 1 kernel of 1 gives the input back, and the 3 x
        // 5 kernel of ones gives the sum over its window.
        const arma::fmat a = input, b = ref::conv2(input, arma::fmat(3, 5, arma::fill::ones));
        // Each kernel is first checked alone, so a mismatch in the loop can only come from the
        // edits made meanwhile.
        filter->fromJson(large);
        QVERIFY(ref::close(run(filter, input), b, 1e-3));
        filter->fromJson(small);
        QVERIFY(ref::close(run(filter, input), a, 1e-3));
        // Atomic because this thread writes it while the editor thread reads it.
        std::atomic<bool> stop{false};
        std::thread editor([&] {
            // Loads the large and the small kernel in turn, without a pause, until told to stop.
            for (int i = 0; !stop; ++i)
                filter->fromJson(i % 2 ? small : large);
        });
        bool mixed = false;
        for (int i = 0; i < 200 && !mixed; ++i) {
            const arma::fmat out = run(filter, input);
            // Kernel values or sizes taken from two different edits would match neither result.
            mixed = !ref::close(out, a, 1e-3) && !ref::close(out, b, 1e-3);
        }
        // The thread is stopped and joined before the check, because QVERIFY returns from the
        // function on failure and destroying a thread that was not joined ends the program.
        stop = true;
        editor.join();
        QVERIFY(!mixed);
    }

private:
    // Writes a kernel in the form that the "matrix" setting takes: {{1, 2}, {3, 4}} becomes "1 2
    // ;3 4 ;". Nine significant digits are enough for a float to be read back with the same value.
    static QString FilterMathText(const arma::fmat &k)
    {
        QString text;
        for (arma::uword r = 0; r < k.n_rows; ++r) {
            for (arma::uword c = 0; c < k.n_cols; ++c)
                text += QString::number(double(k(r, c)), 'g', 9) + QLatin1Char(' ');
            text += QLatin1Char(';');
        }
        return text;
    }
};

MIRELO_TEST(TestImageFilters)
#include "tst_filters.moc"
