/*
 * Paints small hand-placed spots and line selections into image matrices and checks single pixels
 * against positions worked out by hand. Spots gathers the sample columns and paint() hands them to
 * generateCellSpaceImageMatrix; the other tests call generateSelectionsImageMatrix and
 * rotateMatrix directly. A pixel no spot reaches is NaN, so the checks look for NaN as well as for
 * values. Expected debug messages have to be announced before the call that prints them.
 */
#include "helpers/imagematrix.h"
#include "testregistry.h"

#include <QTransform>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace MireloHelpers;

namespace {

// Laser samples on a stage, one per spot.
struct Spots
{
    // Parallel columns: entry i of each one belongs to spot i, so they have to stay equally long.
    // add() keeps this by pushing to all seven.
    arma::vec data, x, y, width, height, angle, shape;

    void add(double value, double px, double py, double w, double h, double a = 0, double s = 0)
    {
        // Inserting at n_elem appends, which also works on a column that is still empty.
        const auto push = [](arma::vec &column, double v) { column.insert_rows(column.n_elem, arma::vec{v}); };
        push(data, value);
        push(x, px);
        push(y, py);
        push(width, w);
        push(height, h);
        push(angle, a);
        push(shape, s);
    }

    // At the default scale and origin one stage unit is one pixel, so x is the row and the height
    // of the size minus y is the column.
    arma::fmat paint(QSizeF size, float pixelsPerMicron = 1, QPointF origin = QPointF(0, 0)) const
    {
        // Needs at least one spot: n_elem is unsigned, so n_elem - 1 wraps around for an empty
        // column.
        const arma::Col<arma::uword> indices = arma::regspace<arma::Col<arma::uword>>(0, data.n_elem - 1);
        return *generateCellSpaceImageMatrix(arma::vec(), data, indices, pixelsPerMicron, origin, size, x, y, width,
                                             height, angle, shape);
    }
};

// Rows and columns that hold a number.
QPair<arma::uvec, arma::uvec> covered(const arma::fmat &m)
{
    // NaN is the one value that differs from itself, so m == m gives 1 for painted pixels and 0
    // for the rest.
    const arma::umat finite = arma::conv_to<arma::umat>::from(m == m);
    // Summing along dimension 1 counts painted pixels per row, along dimension 0 per column. The
    // indices come out ascending, so element 0 is the first covered row or column.
    return {arma::find(arma::sum(finite, 1) > 0), arma::find(arma::sum(finite, 0).t() > 0)};
}

bool isNaN(float v)
{
    return std::isnan(v);
}

} // namespace

// Qt Test runs each private slot as a test of its own. The class has no fields, so no test relies
// on another having run.
class ImageMatrixTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tinySpotsPaintTwoByTwo();
    void overlapsAverageAndEdgesClip();
    void shapeAndRotationPickTheFootprint();
    void rotationFollowsTheQtSense();
    void changeOfShapeAloneReusesTheStamp();
    void badSizesThrowAndBadSamplesAreSkipped();
    void selectionsAlignLines();
    void selectionsFailures();
    void rotateMatrixByAngles();
};

void ImageMatrixTest::tinySpotsPaintTwoByTwo()
{
    Spots spots;
    spots.add(7, 5, 5, 0.5, 0.5); // round: radius 0.75 reaches all four pixels
    // 1.2 by 0.3 also ends up as two pixels each way, so neither side vanishes.
    spots.add(3, 2, 8, 1.2, 0.3, 0, 1);
    const arma::fmat m = spots.paint(QSizeF(10, 10));
    QCOMPARE(m.n_rows, arma::uword(10));
    QCOMPARE(m.n_cols, arma::uword(10));
    // Row from x, column from the top of y: (5, 10 - 5), stamp 2 x 2 starting one pixel before.
    QVERIFY(arma::all(arma::vectorise(m.submat(4, 4, 5, 5)) == 7.0f));
    // Centre (2, 10 - 8) = (2, 2), and the stamp starts one pixel before it, at 1.
    QVERIFY(arma::all(arma::vectorise(m.submat(1, 1, 2, 2)) == 3.0f));
    // Two separate stamps of four pixels make 8; everything else must still be NaN.
    QCOMPARE(arma::uword(arma::accu(m == m)), arma::uword(8));
}

void ImageMatrixTest::overlapsAverageAndEdgesClip()
{
    Spots spots;
    // Centre row 10, column 20 - 10 = 10; a stamp of 4 starts two pixels before its centre.
    spots.add(1, 10, 10, 4, 4, 0, 1); // rows 8..11, columns 8..11
    spots.add(3, 12, 10, 4, 4, 0, 1); // rows 10..13
    const arma::fmat m = spots.paint(QSizeF(20, 20));
    QCOMPARE(m(8, 8), 1.0f);
    // Rows 10 and 11 lie in both spots, so they hold the mean (1 + 3) / 2 = 2, not the sum or the
    // later value.
    QCOMPARE(m(10, 9), 2.0f);
    QCOMPARE(m(11, 11), 2.0f);
    QCOMPARE(m(13, 8), 3.0f);
    // One pixel beyond each end: row 14 after the second spot, row 7 before the first, column 12
    // past both.
    QVERIFY(isNaN(m(14, 8)) && isNaN(m(7, 8)) && isNaN(m(10, 12)) && isNaN(m(0, 0)));

    // A spot at each edge keeps its place and loses what lies outside.
    Spots edges;
    // Centre row 0, column 20 - 20 = 0: of the 4 x 4 stamp just the 2 x 2 part from (0, 0) to (1,
    // 1) is inside.
    edges.add(5, 0, 20, 4, 4, 0, 1); // rows -2..1, columns -2..1
    // Centre (20, 20) is itself one past the last pixel, yet rows and columns 18 and 19 are still
    // painted.
    edges.add(6, 20, 0, 4, 4, 0, 1); // rows 18..21, columns 18..21
    const arma::fmat e = edges.paint(QSizeF(20, 20));
    QCOMPARE(e(0, 0), 5.0f);
    QCOMPARE(e(1, 1), 5.0f);
    QVERIFY(isNaN(e(2, 0)) && isNaN(e(0, 2)));
    QCOMPARE(e(19, 19), 6.0f);
    QCOMPARE(e(18, 18), 6.0f);
    QVERIFY(isNaN(e(17, 19)) && isNaN(e(19, 17)));

    // A spot wholly outside is skipped with its diagnostics.
    Spots outside;
    // Row 100 is far beyond the ten rows of the matrix, so no part of the stamp can land in it.
    outside.add(1, 100, 5, 4, 4, 0, 1);
    outside.add(2, 5, 5, 2, 2, 0, 1);
    // Each ignoreMessage call swallows one message and fails the test if that message never comes,
    // so these lines also check that the diagnostics are printed.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^spot area in pixels:")));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^row span:")));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^col span:")));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^half span:")));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^image matrix size:")));
    const arma::fmat o = outside.paint(QSizeF(10, 10));
    // The skipped spot must not stop the loop: the next one, centred at (5, 5), is painted on rows
    // and columns 4 to 5.
    QCOMPARE(o(4, 4), 2.0f);
}

void ImageMatrixTest::shapeAndRotationPickTheFootprint()
{
    // Same angles: the shape decides. A 10 px disc leaves its corners out; a rectangle does not.
    Spots flat;
    flat.add(1, 10, 30, 10, 10, 0, 0); // rows 5..14, columns 5..14
    flat.add(2, 30, 30, 8, 8, 0, 1);   // rows 26..33, columns 6..13
    // Unturned, width runs along the rows and height along the columns: 10 rows around 30, 4
    // columns around 40 - 10 = 30.
    flat.add(4, 30, 10, 10, 4, 0, 1);  // rows 25..34, columns 28..31
    const arma::fmat f = flat.paint(QSizeF(40, 40));
    // A corner pixel is about 6.4 pixels from the centre of the disc, while the middle of an edge,
    // checked next, is about 4.5 away and inside.
    QVERIFY(isNaN(f(5, 5)) && isNaN(f(14, 14)));
    QCOMPARE(f(5, 9), 1.0f);
    QCOMPARE(f(9, 5), 1.0f);
    QCOMPARE(f(26, 6), 2.0f);
    QCOMPARE(f(33, 13), 2.0f);
    QVERIFY(isNaN(f(25, 6)) && isNaN(f(26, 14)));
    QVERIFY(arma::all(arma::vectorise(f.submat(25, 28, 34, 31)) == 4.0f));
    QVERIFY(isNaN(f(24, 28)) && isNaN(f(35, 28)) && isNaN(f(25, 27)) && isNaN(f(25, 32)));

    // Angles spread over 0.1: every spot is a rotated rectangle, shapes ignored. At 90 degrees the
    // footprint is as built (height along x); at 0 degrees it is turned, width along x.
    Spots turning;
    turning.add(1, 10, 30, 10, 4, 90, 0);
    turning.add(2, 30, 10, 10, 4, 0, 0);
    // Two of each message are expected. A call covers a single message, so every line is repeated,
    // and all of them must come before paint().
    QTest::ignoreMessage(QtDebugMsg, "Updating rotating spot...");
    QTest::ignoreMessage(QtDebugMsg, "Updating rotating spot...");
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Strange spot coords")));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^spotWidth and spotHeight \\(px\\)")));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^spotWidth and spotHeight \\(raw\\)")));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^pixels per micron")));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Strange spot coords")));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^spotWidth and spotHeight \\(px\\)")));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^spotWidth and spotHeight \\(raw\\)")));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^pixels per micron")));
    const arma::fmat t = turning.paint(QSizeF(40, 40));
    // The upper half of the rows holds just the first spot, centred at (10, 10), and the lower
    // half just the second, centred at (30, 30), so each extent can be measured alone.
    const auto first = covered(t.submat(0, 0, 19, 39));
    QCOMPARE(first.first.n_elem, arma::uword(4));   // rows 8..11
    QCOMPARE(first.second.n_elem, arma::uword(10)); // columns 5..14
    QCOMPARE(first.first(0), arma::uword(8));
    QCOMPARE(first.second(0), arma::uword(5));
    const auto second = covered(t.submat(20, 0, 39, 39));
    QCOMPARE(second.first.n_elem, arma::uword(10));
    QCOMPARE(second.second.n_elem, arma::uword(4));
    // Indices from covered() count from the start of the submatrix, so 20 is added to get back to
    // rows of the whole image.
    QCOMPARE(second.first(0) + 20, arma::uword(25));
    QCOMPARE(second.second(0), arma::uword(28));
    QVERIFY(arma::all(arma::vectorise(t.submat(25, 28, 34, 31)) == 2.0f));
}

void ImageMatrixTest::rotationFollowsTheQtSense()
{
    // An 8 x 4 rectangle at 30 degrees: its square of 8 holds ones in rows 2..5, turned by 300 degrees
    // about the centre with a Qt transform (x the row), sampled at the nearest pixel.
    QTransform turn;
    // Qt applies the call written last first: move the centre to the origin, turn, move back. The
    // centre of indices 0..7 is 3.5.
    turn.translate(3.5, 3.5).rotate(300).translate(-3.5, -3.5);
    // Mapping each target pixel back to its source gives every target exactly one value; mapping
    // forwards could leave holes.
    const QTransform back = turn.inverted();
    arma::umat expected(8, 8, arma::fill::zeros);
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            const QPointF source = back.map(QPointF(r, c));
            const int sr = qRound(source.x());
            const int sc = qRound(source.y());
            // Sources outside the 8 x 8 square count as unpainted, so corners turned out of the
            // square are lost.
            expected(r, c) = sr >= 2 && sr <= 5 && sc >= 0 && sc <= 7;
        }
    }
    // Guards the test itself: of the 32 pixels of the rectangle enough must remain for the
    // comparison to mean something.
    QVERIFY(arma::accu(expected) > 20);
    // A pattern equal to its own transpose would let swapped rows and columns pass unnoticed.
    QVERIFY(!arma::all(arma::vectorise(expected == expected.t())));

    // Silences the messages of the turning path instead of listing them. The old handler is put
    // back straight after paint(), before the checks, because a failing check returns from the
    // method.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    Spots spots;
    spots.add(1, 10, 10, 8, 4, 30, 0);
    // Its angle of 29 differs from 30 by more than 0.1, which selects the rotated path; the spot
    // lies well away from the window compared below.
    spots.add(1, 30, 30, 8, 4, 29, 0);
    const arma::fmat m = spots.paint(QSizeF(40, 40));
    qInstallMessageHandler(previous);
    // Centre pixel (10, 30): the stamp starts 4 before it in both directions.
    const arma::umat painted = arma::conv_to<arma::umat>::from(m.submat(6, 26, 13, 33) == m.submat(6, 26, 13, 33));
    QVERIFY(arma::all(arma::vectorise(painted == expected)));
}

// A stamp is kept from one spot to the next while the size stays about the same, and a new shape
// alone does not rebuild it. The order of the spots therefore matters here.
void ImageMatrixTest::changeOfShapeAloneReusesTheStamp()
{
    Spots spots;
    spots.add(1, 10, 30, 10, 10, 0, 0);
    spots.add(2, 30, 30, 10, 10, 0, 1);   // rectangle asked, disc reused
    spots.add(3, 30, 10, 10.5, 10, 0, 1); // size changed by more than 0.1: rebuilt as a rectangle
    const arma::fmat m = spots.paint(QSizeF(40, 40));
    // Opposite corners of the second spot's area, rows 25..34 and columns 5..14: they are empty
    // because the disc was stamped.
    QVERIFY(isNaN(m(25, 5)) && isNaN(m(34, 14)));
    QCOMPARE(m(25, 9), 2.0f);
    // The third spot is centred at (30, 30), and its filled corners show that the rectangle was
    // built.
    QCOMPARE(m(25, 25), 3.0f);
    QCOMPARE(m(34, 34), 3.0f);
}

void ImageMatrixTest::badSizesThrowAndBadSamplesAreSkipped()
{
    const QString message = QStringLiteral("Image matrix too large. Maybe something is wrong with the log file?");
    Spots spots;
    spots.add(1, 5, 5, 2, 2);
    const double nan = qQNaN();
    const struct
    {
        // Covers NaN, infinite and negative sizes, NaN and negative scales, a matrix of 1e12
        // pixels, and a side of 1e20, which fits in no 64-bit integer.
        QSizeF size;
        float pixelsPerMicron;
    } bad[] = {{QSizeF(nan, 10), 1}, {QSizeF(10, qInf()), 1},
               {QSizeF(-10, 10), 1}, {QSizeF(10, 10), std::numeric_limits<float>::quiet_NaN()},
               {QSizeF(10, 10), -1}, {QSizeF(1e6, 1e6), 1},
               {QSizeF(1e20, 1), 1}};
    for (const auto &b : bad) {
        try {
            spots.paint(b.size, b.pixelsPerMicron);
            // Reached when paint() returns normally; QFAIL then ends the test at the first size
            // that was accepted.
            QFAIL("no exception");
        } catch (const std::runtime_error &e) {
            QCOMPARE(QString::fromUtf8(e.what()), message);
        }
    }

    Spots skipped;
    // NaN in the position and NaN in the width are tested apart; each must drop its own sample and
    // leave the valid third one alone.
    skipped.add(1, nan, 5, 2, 2);
    skipped.add(2, 5, 5, nan, 2);
    skipped.add(3, 5, 5, 2, 2);
    const arma::fmat m = skipped.paint(QSizeF(10, 10));
    QCOMPARE(m(4, 4), 3.0f);
    // Just the 2 x 2 stamp of the third spot is painted.
    QCOMPARE(arma::uword(arma::accu(m == m)), arma::uword(4));

    // Indices beyond the laser columns are refused.
    const arma::Col<arma::uword> beyond{0, 5};
    // The columns hold three entries, so index 5 is past their end.
    QVERIFY_EXCEPTION_THROWN(generateCellSpaceImageMatrix({}, skipped.data, beyond, 1, QPointF(), QSizeF(10, 10),
                                                          skipped.x, skipped.y, skipped.width, skipped.height, {}, {}),
                             std::out_of_range);
}

void ImageMatrixTest::selectionsAlignLines()
{
    const arma::vec data = arma::regspace(0, 8); // lines 0..3, 4..5 and 6..8
    // Both ends of a range are included, so the lines have 4, 2 and 3 samples and the longest sets
    // the four rows.
    const QList<QPair<int, int>> ranges{{0, 3}, {4, 5}, {6, 8}};
    // Converts the result to a double matrix, since approx_equal needs both sides to have the same
    // element type.
    const auto make = [&](const QString &alignment, bool alternate = false, bool transposed = false) {
        return arma::mat(arma::conv_to<arma::mat>::from(
            *generateSelectionsImageMatrix({}, data, ranges, alignment, alternate, transposed)));
    };
    // Columns come out in reverse line order.
    const arma::mat start{{6, 4, 0}, {7, 5, 1}, {8, 0, 2}, {0, 0, 3}};
    // The alignment name is matched without regard to case. Short lines are filled up with 0, not
    // NaN.
    for (const QString &alignment : {QStringLiteral("Start"), QStringLiteral("START"), QStringLiteral("start")})
        QVERIFY(arma::approx_equal(make(alignment), start, "absdiff", 0));
    // The padding now comes first, so every line ends in the last row.
    QVERIFY(arma::approx_equal(make(QStringLiteral("End")), arma::mat{{0, 0, 0}, {6, 0, 1}, {7, 4, 2}, {8, 5, 3}},
                               "absdiff", 0));
    QVERIFY(arma::approx_equal(make(QStringLiteral("Center")), arma::mat{{6, 0, 0}, {7, 4, 1}, {8, 5, 2}, {0, 0, 3}},
                               "absdiff", 0));
    // Stretched: rows at 0, 4/3, 8/3 and 4; two samples at 0 and 4, three at 0, 2 and 4.
    const arma::mat justify{{6, 4, 0}, {6 + 2.0 / 3, 4 + 1.0 / 3, 1}, {7 + 1.0 / 3, 4 + 2.0 / 3, 2}, {8, 5, 3}};
    QVERIFY(arma::approx_equal(make(QStringLiteral("Justify")), justify, "absdiff", 1e-6));

    // Alternating reverses the second line, 4, 5 to 5, 4, and leaves the first and third as they
    // are.
    QVERIFY(arma::approx_equal(make(QStringLiteral("Start"), true),
                               arma::mat{{6, 5, 0}, {7, 4, 1}, {8, 0, 2}, {0, 0, 3}}, "absdiff", 0));
    // Transposed lines become rows; the reversal then applies to the sample positions.
    QVERIFY(arma::approx_equal(make(QStringLiteral("Start"), false, true),
                               arma::mat{{3, 2, 1, 0}, {0, 0, 5, 4}, {0, 8, 7, 6}}, "absdiff", 0));

    // Stretching with alternate lines reversed, two of them of one length.
    const arma::vec twelve = arma::regspace(0, 11);
    // The middle line is read as 6, 5, 4 before stretching, while 7, 8, 9 of the same length keeps
    // its order. Samples 10 and 11 belong to no line.
    const arma::mat stretched = arma::conv_to<arma::mat>::from(
        *generateSelectionsImageMatrix({}, twelve, {{0, 3}, {4, 6}, {7, 9}}, QStringLiteral("Justify"), true, false));
    const arma::mat expectedStretch{{7, 6, 0}, {7 + 2.0 / 3, 5 + 1.0 / 3, 1}, {8 + 1.0 / 3, 4 + 2.0 / 3, 2}, {9, 4, 3}};
    QVERIFY(arma::approx_equal(stretched, expectedStretch, "absdiff", 1e-6));

    // No ranges give an empty matrix rather than an exception.
    QCOMPARE(generateSelectionsImageMatrix({}, data, {}, QStringLiteral("Start"), false, false)->n_elem,
             arma::uword(0));
}

void ImageMatrixTest::selectionsFailures()
{
    const arma::vec data = arma::regspace(0, 8);
    // In turn: an end before its start, an end one past the last index 8, and a negative start.
    // The check accepts classes derived from std::logic_error too, such as std::out_of_range.
    const QList<QList<QPair<int, int>>> badRanges{{{0, 3}, {5, 2}}, {{0, 9}}, {{-1, 2}}};
    for (const auto &ranges : badRanges)
        QVERIFY_EXCEPTION_THROWN(generateSelectionsImageMatrix({}, data, ranges, QStringLiteral("Start"), false, false),
                                 std::logic_error);
    // One sample cannot be stretched over several rows, as there is no second point to interpolate
    // towards.
    QVERIFY_EXCEPTION_THROWN(
        generateSelectionsImageMatrix({}, data, {{0, 3}, {4, 4}}, QStringLiteral("Justify"), false, false),
        std::logic_error);
    // A line of one sample is fine when it is not stretched.
    QCOMPARE((*generateSelectionsImageMatrix({}, data, {{0, 3}, {4, 4}}, QStringLiteral("Start"), false, false))(0, 0),
             4.0f);
}

void ImageMatrixTest::rotateMatrixByAngles()
{
    // Armadillo fills column by column, so the first column is 1, 2, 3 and the last 13, 14, 15.
    // Three by five makes a swap of the dimensions visible.
    const arma::fmat source = arma::reshape(arma::regspace<arma::fvec>(1, 15), 3, 5);
    const arma::fmat same = rotateMatrix(source, 0);
    QVERIFY(arma::approx_equal(same, source, "absdiff", 0));

    // For example out(0, 0) = source(0, 4) = 13 and out(4, 2) = source(2, 0) = 3.
    const arma::fmat quarter = rotateMatrix(source, 90);
    QCOMPARE(quarter.n_rows, arma::uword(5));
    QCOMPARE(quarter.n_cols, arma::uword(3));
    // out(i, j) = source(j, C - 1 - i) for a quarter turn.
    QVERIFY(arma::approx_equal(quarter, arma::fmat(arma::flipud(source.t())), "absdiff", 0));
    // 90 + 90 + 180 is a full turn; right angles must not blur or shift values, so the tolerance
    // is 0.
    QVERIFY(arma::approx_equal(rotateMatrix(rotateMatrix(quarter, 90), 180), source, "absdiff", 0));

    const arma::fmat square(3, 3, arma::fill::ones);
    // The diagonal of the square is 3 x 1.414 = 4.24, giving four pixels a side. The corners of
    // the new matrix lie outside the turned square and stay NaN.
    const arma::fmat diagonal = rotateMatrix(square, 45);
    QCOMPARE(diagonal.n_rows, arma::uword(4));
    QCOMPARE(diagonal.n_cols, arma::uword(4));
    QVERIFY(isNaN(diagonal(0, 0)) && isNaN(diagonal(0, 3)) && isNaN(diagonal(3, 0)) && isNaN(diagonal(3, 3)));
    QCOMPARE(diagonal(1, 1), 1.0f);
    QCOMPARE(diagonal(2, 2), 1.0f);
    QVERIFY_EXCEPTION_THROWN(rotateMatrix(square, qQNaN()), std::runtime_error);
}

MIRELO_TEST(ImageMatrixTest)
#include "tst_imagematrix.moc"
