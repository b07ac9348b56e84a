/*
 * Fills pixels of a map from the finite pixels in a window around them. An apply call takes one
 * snapshot of the settings and passes it to fill, which fits the window to the matrix, builds the
 * shape mask and then computes means or medians itself or hands weighted means to fillWeighted.
 * Neighbourhood answers for both which elements count and whether a pixel is surrounded. The
 * settings widget and fromJson change the fields under m_mutex, and a running filter is not
 * affected because it works on its snapshot.
 */
#include "imagefilterreplacenull.h"

#include "filtermath.h"
#include "finiteweightedmeans.h"
#include "finitewindows.h"
#include "splines/parallelblocks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QFormLayout>
#include <QLineEdit>
#include <QThread>
#include <QVariantMap>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

// Method and shape stay null here, which fill treats as the mean over a square; with both
// half-sizes at 3 that is a window of 7 x 7.
ImageFilterReplaceNull::ImageFilterReplaceNull(ImageManager *im) : ImageFilter(im)
{
    m_name = QStringLiteral("Replace null");
    m_type = MireloImaging::ImageFilterType::ReplaceNull;
}

// Copies the settings under one hold of the mutex, so a caller never sees half of an edit. The
// mutex is not recursive: a caller that already holds it must not come here.
ImageFilterReplaceNull::Parameters ImageFilterReplaceNull::parameters() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return {m_method, m_shape, m_rows, m_cols, m_replaceFinite, m_onlySurrounded};
}

uint ImageFilterReplaceNull::hash()
{
    const Parameters p = parameters();
    return qHash(p.shape, 0) + qHash(p.method, 0) + uint(p.cols) * uint(p.rows) + uint(p.onlySurrounded) +
           uint(p.replaceFinite);
}

void ImageFilterReplaceNull::apply(MireloImage *, QSharedPointer<arma::Mat<float>> data)
{
    if (!data || data->is_empty())
        return;
    // The throw for negative half-sizes in fill ends here as a debug line. The matrix is unchanged
    // in that case, since fill tests the sizes before anything else.
    try {
        fill(*data, parameters());
    } catch (const std::exception &e) {
        qDebug() << "Problem filtering data:" << e.what();
    }
}

namespace {

// The window of a target pixel and whether its elements count: finite and inside the shape mask lined up with the
// window.
class Neighbourhood
{
public:
    // Keeps a reference to the windows and a bare pointer into the mask, so both must outlive this
    // object. The mask must have 2 R + 1 rows and 2 C + 1 columns, because usable reads it without
    // a range check.
    Neighbourhood(const FiniteWindows &original, const arma::Mat<unsigned char> &inside, long R, long C)
        : m_original(original), m_inside(inside.memptr()), m_insideRows(long(inside.n_rows)), m_R(R), m_C(C)
    {
    }

    // Rows r0 .. r1 and columns c0 .. c1 of the window of (r, c), cut at the borders.
    void bounds(long r, long c, long &r0, long &r1, long &c0, long &c1) const
    {
        // With R = 3 and 10 rows, row 1 gets rows 0 to 4 and row 8 gets rows 5 to 9.
        r0 = std::max(r - m_R, 0L);
        r1 = std::min(r + m_R, m_original.rows() - 1);
        c0 = std::max(c - m_C, 0L);
        c1 = std::min(c + m_C, m_original.cols() - 1);
    }

    // Element (i, j) counts for the target (r, c).
    bool usable(long r, long c, long i, long j) const
    {
        // The offset from the target, shifted by the half-sizes, is the place in the column-major
        // mask: for R = C = 1 the target itself reads element 1 + 1 * 3 = 4, the centre of the 3 x
        // 3 mask. The element must lie within bounds of the target, or the index leaves the mask.
        return m_original.finite(i, j) && m_inside[(i - r + m_R) + (j - c + m_C) * m_insideRows];
    }

    // Each half of the window (left, right, above, below) holds an element that counts.
    bool surrounded(long r, long c) const
    {
        long r0, r1, c0, c1;
        bounds(r, c, r0, r1, c0, c1);
        // The end indices i1 and j1 are exclusive, hence the + 1 in the calls below.
        auto anyIn = [&](long i0, long i1, long j0, long j1) {
            for (long j = j0; j < j1; ++j)
                for (long i = i0; i < i1; ++i)
                    if (usable(r, c, i, j))
                        return true;
            return false;
        };
        // The halves are those of the cut window, and an odd middle line belongs to neither: 7
        // columns give hw = 3, so columns 0 to 2 and 4 to 6 are searched. A window one row or one
        // column wide has empty halves and therefore never counts as surrounded.
        const long hw = (c1 - c0 + 1) / 2, hh = (r1 - r0 + 1) / 2;
        return anyIn(r0, r1 + 1, c0, c0 + hw) && anyIn(r0, r1 + 1, c1 + 1 - hw, c1 + 1) &&
               anyIn(r0, r0 + hh, c0, c1 + 1) && anyIn(r1 + 1 - hh, r1 + 1, c0, c1 + 1);
    }

private:
    const FiniteWindows &m_original;
    const unsigned char *m_inside;
    long m_insideRows;
    long m_R;
    long m_C;
};

} // namespace

// FiniteWeightedMeans delivers the means of a run of rows in one column; this method chooses the
// rows and decides which means to keep. R and C must be the half-sizes that kernel and inside were
// built with.
void ImageFilterReplaceNull::fillWeighted(arma::fmat &matrix, const arma::fmat &kernel,
                                          const arma::Mat<unsigned char> &inside, long R, long C, const Parameters &p)
{
    const long nr = long(matrix.n_rows), nc = long(matrix.n_cols);
    // Windows are read from the matrix, results written into a new one; unless every pixel is replaced it starts as
    // a copy.
    const bool everyPixel = p.replaceFinite && !p.onlySurrounded;
    // The memory may stay uninitialised when every pixel is replaced, because first and last then
    // span the whole column and no row is skipped.
    arma::fmat result = everyPixel ? arma::fmat(matrix.n_rows, matrix.n_cols, arma::fill::none) : matrix;
    std::unique_ptr<FiniteWindows> original;
    std::unique_ptr<Neighbourhood> around;
    // The finite lookup is needed here just for the surrounded test. Neighbourhood refers to it,
    // so it is created second and, being declared second, destroyed first.
    if (p.onlySurrounded) {
        original = std::make_unique<FiniteWindows>(matrix);
        around = std::make_unique<Neighbourhood>(*original, inside, R, C);
    }
    auto finite = [&](long r, long c) { return std::isfinite(matrix.at(arma::uword(r), arma::uword(c))); };
    // A few blocks per thread, each keeping split copies of a kernel width of columns; no more blocks than the map
    // has room for side by side, so those copies together are at most twice the map.
    const std::size_t threads = std::size_t(std::max(1, QThread::idealThreadCount()));
    // With 8 threads, 1000 columns and a kernel 7 columns wide this gives min(16, 142) = 16 blocks
    // of 63 columns. A kernel of 401 columns allows 1000 / 401 = 2 blocks of 500. A kernel wider
    // than the map would give 0, hence the lower limit of 1.
    const std::size_t blocks = std::min(2 * threads, std::max<std::size_t>(1, std::size_t(nc) / kernel.n_cols));
    const std::size_t block = std::max<std::size_t>(32, (std::size_t(nc) + blocks - 1) / blocks);
    parallelblocks::forRanges(std::size_t(nc), block, [&](std::size_t from, std::size_t to) {
        // The means object and the buffer belong to one block, so blocks share no scratch memory.
        FiniteWeightedMeans means(matrix, kernel);
        std::vector<float> values(static_cast<std::size_t>(nr));
        for (long c = long(from); c < long(to); ++c) {
            // From the first target row of a column to its last.
            long first = 0, last = nr - 1;
            // Rows before the first and after the last non-finite pixel need no mean: with gaps at
            // rows 4 and 9 just rows 4 to 9 are computed. A column without gaps is skipped and
            // keeps its copied values.
            if (!p.replaceFinite) {
                while (first < nr && finite(first, c))
                    ++first;
                if (first == nr)
                    continue;
                // This loop needs no lower bound, since the loop above has found a non-finite row
                // where it must stop.
                while (finite(last, c))
                    --last;
            }
            float *out = result.colptr(arma::uword(c));
            if (everyPixel) {
                means.column(c, first, last, out);
                continue;
            }
            means.column(c, first, last, values.data());
            // Finite pixels may lie between two gaps, so each row is tested again before its mean
            // replaces the copied value.
            for (long r = first; r <= last; ++r)
                if ((p.replaceFinite || !finite(r, c)) && (!p.onlySurrounded || around->surrounded(r, c)))
                    out[r] = values[std::size_t(r)];
        }
    });
    // This comes last because the blocks read their windows and the finite test from matrix.
    matrix = std::move(result);
}

// The matrix must not be empty, as the half-sizes are limited to nr - 1 and nc - 1; apply sees to
// that.
void ImageFilterReplaceNull::fill(arma::fmat &matrix, const Parameters &p)
{
    if (p.rows < 0 || p.cols < 0)
        throw std::invalid_argument("negative window half-size");
    const long nr = long(matrix.n_rows), nc = long(matrix.n_cols);
    // A larger half-size would reach no further pixels: 5000 on a map of 100 rows becomes 99. The
    // mask and the distance weights are then built for the reduced size, so the limit also sets
    // the extent of the circle or diamond.
    const long R = std::min<long>(p.rows, nr - 1), C = std::min<long>(p.cols, nc - 1);
    // A method text that matches neither name means the mean, and likewise an unknown shape leaves
    // the mask full of ones, a square.
    enum { Mean, WeightedMean, Median } method = Mean;
    if (p.method == QLatin1String("Median"))
        method = Median;
    else if (p.method == QLatin1String("Weighted mean"))
        method = WeightedMean;
    const bool circle = p.shape == QLatin1String("Circle");
    const bool diamond = p.shape == QLatin1String("Diamond");

    const arma::fmat weights = FilterMath::distanceWeights(int(2 * R + 1), int(2 * C + 1), double(R), double(C));
    // Inside the shape; an axis of half-size 0 adds nothing to the test.
    arma::Mat<unsigned char> inside(arma::uword(2 * R + 1), arma::uword(2 * C + 1), arma::fill::ones);
    // Offsets are scaled by the half-size of their axis, so unequal half-sizes give an ellipse or
    // a stretched diamond. For R = C = 3 the offset (2, 2) gives 4/9 + 4/9 = 0.89 and is inside
    // the circle, but 2/3 + 2/3 = 1.33 puts it outside the diamond.
    if (circle || diamond)
        for (long l = 0; l <= 2 * C; ++l)
            for (long k = 0; k <= 2 * R; ++k) {
                if (circle) {
                    const double a = R ? double(k - R) * double(k - R) / (double(R) * double(R)) : 0.0;
                    const double b = C ? double(l - C) * double(l - C) / (double(C) * double(C)) : 0.0;
                    inside(arma::uword(k), arma::uword(l)) = a + b <= 1.0;
                } else {
                    const float a = R ? std::fabs(float(k - R)) / float(R) : 0.0f;
                    const float b = C ? std::fabs(float(l - C)) / float(C) : 0.0f;
                    inside(arma::uword(k), arma::uword(l)) = a + b <= 1.0f;
                }
            }

    // Without gaps there is no target pixel, so the windows need not be walked.
    if (!p.replaceFinite && matrix.is_finite())
        return;
    if (method == WeightedMean) {
        // The operator % multiplies element by element, which sets the weights outside the shape
        // to 0.
        fillWeighted(matrix, weights % arma::conv_to<arma::fmat>::from(inside), inside, R, C, p);
        return;
    }
    // Windows are read from the original, results written into the matrix.
    const FiniteWindows original(matrix);
    const Neighbourhood around(original, inside, R, C);
    // The surrounded test searches up to four halves of the window, so it comes after the cheap
    // finite test. Both ask original, not matrix, which is being written meanwhile.
    auto filled = [&](long r, long c) {
        return (p.replaceFinite || !original.finite(r, c)) && (!p.onlySurrounded || around.surrounded(r, c));
    };

    const float nan = std::numeric_limits<float>::quiet_NaN();
    parallelblocks::forRanges(std::size_t(nc), 16, [&](std::size_t from, std::size_t to) {
        std::vector<float> values;
        for (long c = long(from); c < long(to); ++c)
            for (long r = 0; r < nr; ++r) {
                // Pixels that are not targets keep the value they have in the matrix.
                if (!filled(r, c))
                    continue;
                long r0, r1, c0, c1;
                around.bounds(r, c, r0, r1, c0, c1);
                values.clear();
                for (long j = c0; j <= c1; ++j)
                    for (long i = r0; i <= r1; ++i)
                        if (around.usable(r, c, i, j))
                            values.push_back(original.value(i, j));
                // The centre is inside each of the shapes, so a finite target counts itself. NaN
                // is thus left just for a non-finite target without usable neighbours, and an
                // infinite pixel also turns into NaN there.
                float value = nan;
                if (!values.empty()) {
                    if (method == Mean) {
                        // Summing in double keeps the rounding error small over large windows of
                        // floats.
                        double sum = 0.0;
                        for (float v : values)
                            sum += v;
                        value = float(sum / double(values.size()));
                    } else {
                        // An even count takes the mean of the two middle values: 2, 8, 5, 1 gives
                        // k = 2, values[2] = 5, the largest value before it 2 and the result 3.5.
                        const std::size_t k = values.size() / 2;
                        std::nth_element(values.begin(), values.begin() + long(k), values.end());
                        value = values[k];
                        if (values.size() % 2 == 0) {
                            const float lower = *std::max_element(values.begin(), values.begin() + long(k));
                            value = (lower + value) / 2.0f;
                        }
                    }
                }
                matrix(arma::uword(r), arma::uword(c)) = value;
            }
    });
}

// Builds the form from one snapshot of the settings. The form has no parent, so the caller has to
// take ownership of it; the connections use it as context and end with it.
QWidget *ImageFilterReplaceNull::settingsWidget()
{
    const Parameters p = parameters();
    auto *form = new QWidget;
    auto *layout = new QFormLayout(form);
    auto *method = new QComboBox(form);
    method->addItems({QStringLiteral("Mean"), QStringLiteral("Weighted mean"), QStringLiteral("Median")});
    // A text that matches no item leaves the first item selected, Mean here and Square below,
    // which agrees with the fallbacks in fill.
    method->setCurrentText(p.method);
    auto *shape = new QComboBox(form);
    shape->addItems({QStringLiteral("Square"), QStringLiteral("Circle"), QStringLiteral("Diamond")});
    shape->setCurrentText(p.shape);
    auto *rows = new QLineEdit(QString::number(p.rows), form);
    auto *cols = new QLineEdit(QString::number(p.cols), form);
    auto *replace = new QCheckBox(form);
    replace->setChecked(p.replaceFinite);
    auto *surrounded = new QCheckBox(form);
    surrounded->setChecked(p.onlySurrounded);
    layout->addRow(QStringLiteral("Method"), method);
    layout->addRow(QStringLiteral("Shape"), shape);
    // X edits the half-size along the matrix rows and Y the one along the columns.
    layout->addRow(QStringLiteral("X"), rows);
    layout->addRow(QStringLiteral("Y"), cols);
    layout->addRow(QStringLiteral("Replace finite?"), replace);
    layout->addRow(QStringLiteral("Only surrounded?"), surrounded);

    // The lock ends before changed is emitted: a directly connected slot that calls hash or toJson
    // would otherwise wait for a mutex its own thread holds.
    auto edit = [this](auto change) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            change();
        }
        emit changed();
    };
    // The signal activated reports choices by the user and not setCurrentText, so filling the form
    // emits no change. The inner lambda may capture by reference because edit runs it before
    // returning.
    connect(method, QOverload<int>::of(&QComboBox::activated), form,
            [=] { edit([&] { m_method = method->currentText(); }); });
    connect(shape, QOverload<int>::of(&QComboBox::activated), form,
            [=] { edit([&] { m_shape = shape->currentText(); }); });
    // Text that is not a whole number, such as an empty field, gives 0 and so a window one pixel
    // thick along this axis. A negative number is stored as typed and is turned down later by
    // fill.
    connect(rows, &QLineEdit::textEdited, form,
            [=](const QString &text) { edit([&] { m_rows = text.toInt(nullptr, 10); }); });
    connect(cols, &QLineEdit::textEdited, form,
            [=](const QString &text) { edit([&] { m_cols = text.toInt(nullptr, 10); }); });
    connect(replace, &QCheckBox::clicked, form, [=](bool checked) { edit([&] { m_replaceFinite = checked; }); });
    connect(surrounded, &QCheckBox::clicked, form, [=](bool checked) { edit([&] { m_onlySurrounded = checked; }); });
    return form;
}

// Replaces json as a whole, so entries the caller had in it are lost. The keys must stay the same
// as those read in fromJson.
void ImageFilterReplaceNull::toJson(QJsonObject &json)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QVariantMap map;
    map.insert(QStringLiteral("Method"), m_method.isNull() ? QString(QLatin1String("")) : m_method);
    map.insert(QStringLiteral("Shape"), m_shape.isNull() ? QString(QLatin1String("")) : m_shape);
    map.insert(QStringLiteral("Rows"), m_rows);
    map.insert(QStringLiteral("Cols"), m_cols);
    map.insert(QStringLiteral("Replace"), m_replaceFinite);
    map.insert(QStringLiteral("Surrounded"), m_onlySurrounded);
    map.insert(QStringLiteral("uuid"), uuidText());
    json = QJsonObject::fromVariantMap(map);
}

// An absent method or shape becomes a null string and so falls back to the mean or the square in
// fill; absent flags become false. Negative sizes are not tested here but when the filter runs.
void ImageFilterReplaceNull::fromJson(const QJsonObject &json)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_method = json.value(QLatin1String("Method")).toString();
    m_shape = json.value(QLatin1String("Shape")).toString();
    m_rows = wholeNumber(json, QStringLiteral("Rows"));
    m_cols = wholeNumber(json, QStringLiteral("Cols"));
    m_replaceFinite = json.value(QLatin1String("Replace")).toBool(false);
    m_onlySurrounded = json.value(QLatin1String("Surrounded")).toBool(false);
    readUuid(json);
}
