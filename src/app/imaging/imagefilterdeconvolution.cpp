/*
 * Sharpens an image by repeatedly correcting an estimate until its blurred form resembles the
 * input. Each round blurs the estimate with the kernel, divides the image by the result, and
 * multiplies the estimate by that ratio convolved with the turned kernel. The kernel, iteration
 * count and epsilon come from the form or from JSON and are guarded by the mutex; apply copies
 * them and runs the static deconvolve without holding it. The static kernel helpers take no lock
 * themselves, which lets the form call them on the member while it is locked.
 */
#include "imagefilterdeconvolution.h"

#include "fftconvolution.h"
#include "filtermath.h"
#include "splines/parallelblocks.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QVariantMap>
#include <QWidget>

#include <cmath>
#include <memory>

// The default is a 7 x 7 box whose 49 equal cells sum to 1.
ImageFilterDeconvolution::ImageFilterDeconvolution(ImageManager *im)
    : ImageFilter(im), m_matrix(arma::fmat(7, 7, arma::fill::ones) / 49.0f)
{
    m_name = QStringLiteral("Deconvolution");
    m_type = MireloImaging::ImageFilterType::Deconvolution;
}

arma::fmat ImageFilterDeconvolution::kernel() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_matrix;
}

int ImageFilterDeconvolution::iterations() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_iterations;
}

float ImageFilterDeconvolution::filterEpsilon() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_filterEpsilon;
}

uint ImageFilterDeconvolution::hash()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return uint(m_iterations) + qHash(quint64(m_matrix.n_rows), 0) + qHash(m_filterEpsilon, 0) +
           qHashBits(m_matrix.memptr(), m_matrix.n_elem * sizeof(float), 0) + qHash(quint64(m_matrix.n_cols), 0);
}

arma::fmat ImageFilterDeconvolution::deconvolve(const arma::fmat &image, const arma::fmat &kernel, int iterations,
                                                float epsilon)
{
    arma::fmat estimate(image.n_rows, image.n_cols);
    // The start must not be zero: every update is a multiplication, so a pixel at 0 would stay
    // there.
    estimate.fill(0.5f);
    // Turned by 180 degrees, so that cell (0, 1) of a 3 x 3 kernel lands at (2, 1). A kernel
    // symmetric about its centre stays the same.
    const arma::fmat turned = arma::fliplr(arma::flipud(kernel));
    // Larger finite kernels convolve through FFTs, the others directly; the results agree.
    std::unique_ptr<FftConvolution> fftKernel, fftTurned;
    // A NaN or infinity would spread through an FFT into the whole result, whereas direct
    // convolution confines it to the pixels its cell reaches.
    if (FftConvolution::worthwhile(kernel.n_elem) && kernel.is_finite()) {
        fftKernel = std::make_unique<FftConvolution>(kernel, image.n_rows, image.n_cols);
        fftTurned = std::make_unique<FftConvolution>(turned, image.n_rows, image.n_cols);
    }
    auto convolve = [](const arma::fmat &m, const arma::fmat &k, const std::unique_ptr<FftConvolution> &fft,
                       arma::fmat &out) {
        if (fft)
            fft->apply(m, out);
        else
            FilterMath::convolveSame(m, k, out);
    };
    auto elementwise = [&](auto step) {
        // Each step reads and writes only its own element, so the ranges can run in parallel and
        // in any order.
        parallelblocks::forRanges(image.n_elem, 1 << 16, [&](std::size_t from, std::size_t to) {
            for (std::size_t i = from; i < to; ++i)
                step(arma::uword(i));
        });
    };
    // A NaN epsilon turns the cut-off below off, and the division then carries the NaN into the
    // ratio.
    const bool guarded = !std::isnan(epsilon);
    arma::fmat blurred, ratio(image.n_rows, image.n_cols);
    for (int i = 0; i < iterations; ++i) {
        convolve(estimate, kernel, fftKernel, blurred);
        elementwise([&](arma::uword e) {
            // Epsilon keeps the divisor off zero where the blurred estimate is 0. A sum below
            // epsilon means a negative blurred value, which gets the ratio 0. With a negligible
            // epsilon, image 2 over blurred 0.5 gives the ratio 4.
            const float d = blurred[e] + epsilon;
            ratio[e] = guarded && d < epsilon ? 0.0f : image[e] / d;
        });
        // The blurred estimate is no longer needed once the ratio exists, so its buffer is reused
        // for the correction factors.
        convolve(ratio, turned, fftTurned, blurred);
        elementwise([&](arma::uword e) { estimate[e] *= blurred[e]; });
    }
    return estimate;
}

void ImageFilterDeconvolution::apply(MireloImage *, QSharedPointer<arma::Mat<float>> data)
{
    arma::fmat k;
    int iterations;
    float epsilon;
    {
        // One lock covers all three copies; calling the getters would lock three times and let an
        // edit slip in between.
        std::lock_guard<std::mutex> lock(m_mutex);
        k = m_matrix;
        iterations = m_iterations;
        epsilon = m_filterEpsilon;
    }
    // Zero iterations would return the flat 0.5 start in place of the image, so that case leaves
    // the data untouched.
    if (!data || data->is_empty() || k.is_empty() || iterations <= 0)
        return;
    *data = deconvolve(*data, k, iterations, epsilon);
}

bool ImageFilterDeconvolution::fillShape(arma::fmat &kernel, const QString &item)
{
    const arma::uword R = kernel.n_rows, C = kernel.n_cols;
    // The centre is fractional for even sizes: 7 rows give 3.0, 4 rows give 1.5. A distance of
    // exactly 0 therefore occurs only when both sizes are odd.
    const float cr = (float(R) - 1.0f) / 2.0f, cc = (float(C) - 1.0f) / 2.0f;
    auto fill = [&](auto value) {
        for (arma::uword j = 0; j < C; ++j)
            for (arma::uword i = 0; i < R; ++i) {
                const float dr = float(i) - cr, dc = float(j) - cc;
                kernel(i, j) = value(dr, dc, std::sqrt(dr * dr + dc * dc));
            }
    };
    if (item == QLatin1String("Equal")) {
        kernel.ones();
    } else if (item == QLatin1String("Gaussian")) {
        // The exponent takes the distance itself, not its square, so r = 2 gives exp(-1) before
        // the constant factor.
        fill([](float, float, float r) { return float(std::exp(-r / 2.0) / std::sqrt(2.0 * M_PI)); });
    } else if (item.startsWith(QLatin1Char('d'))) {
        // The last character is the power: "d^-2" gives n = 2, and a cell at distance 2 gets 1/4.
        // The centre is set to 1 because 1/0 would be infinite.
        const int n = item.right(1).toInt();
        fill([n](float, float, float r) { return r == 0.0f ? 1.0f : 1.0f / std::pow(r, float(n)); });
    } else if (item == QLatin1String("Voigt")) {
        fill([](float, float, float r) { return std::exp(-r * r / 2.0f - r); });
    } else if (item == QLatin1String("Cone")) {
        // The absolute value keeps far cells from going negative: in a 7 x 7 kernel the corner has
        // sqrt(9/7 + 9/7), about 1.60, and gets about 0.60.
        fill([R, C](float dr, float dc, float) {
            return std::fabs(1.0f - std::sqrt(dc * dc / float(C) + dr * dr / float(R)));
        });
    } else {
        // Returns before normalising, so an unknown item leaves the kernel unchanged.
        return false;
    }
    FilterMath::normalise(kernel);
    return true;
}

bool ImageFilterDeconvolution::chop(arma::fmat &kernel, const QString &item)
{
    // The middle row or column survives a chop: with 7 rows hr is 3, Top clears rows 0 to 2 and
    // Bottom rows 4 to 6. The size tests in the branches also keep the unsigned hr - 1 from
    // wrapping around for a single row.
    const arma::uword hr = kernel.n_rows / 2, hc = kernel.n_cols / 2;
    if (item == QLatin1String("Top") && hr > 0)
        kernel.rows(0, hr - 1).zeros();
    else if (item == QLatin1String("Bottom") && hr + 1 < kernel.n_rows)
        kernel.rows(hr + 1, kernel.n_rows - 1).zeros();
    else if (item == QLatin1String("Left") && hc > 0)
        kernel.cols(0, hc - 1).zeros();
    else if (item == QLatin1String("Right") && hc + 1 < kernel.n_cols)
        kernel.cols(hc + 1, kernel.n_cols - 1).zeros();
    else if (item != QLatin1String("Top") && item != QLatin1String("Bottom") && item != QLatin1String("Left") &&
             item != QLatin1String("Right"))
        return false;
    // A known side with nothing to cut, such as Top on a one-row kernel, also arrives here and
    // counts as success.
    FilterMath::normalise(kernel);
    return true;
}

QWidget *ImageFilterDeconvolution::settingsWidget()
{
    const arma::fmat k = kernel();
    auto *form = new QWidget;
    auto *layout = new QFormLayout(form);
    // The widgets get their values before any signal is connected, so opening the form changes no
    // setting.
    auto *rows = new QSpinBox(form);
    rows->setRange(1, 20);
    rows->setValue(int(k.n_rows));
    auto *cols = new QSpinBox(form);
    cols->setRange(1, 20);
    cols->setValue(int(k.n_cols));
    auto *fill = new QComboBox(form);
    fill->addItems({QStringLiteral("Equal"), QStringLiteral("Cone"), QStringLiteral("Gaussian"),
                    QStringLiteral("Voigt"), QStringLiteral("d^-1"), QStringLiteral("d^-2"), QStringLiteral("d^-3"),
                    QStringLiteral("d^-4")});
    auto *iterations = new QSpinBox(form);
    iterations->setRange(1, 100);
    iterations->setValue(this->iterations());
    auto *epsilon = new QLineEdit(QString::number(double(filterEpsilon()), 'g', 6), form);
    auto *chopper = new QComboBox(form);
    chopper->addItems(
        {QStringLiteral("Top"), QStringLiteral("Bottom"), QStringLiteral("Left"), QStringLiteral("Right")});
    auto *cells = new QWidget(form);
    auto *grid = new QGridLayout(cells);
    layout->addRow(QStringLiteral("# of rows"), rows);
    layout->addRow(QStringLiteral("# of columns"), cols);
    layout->addRow(QStringLiteral("Fill matrix"), fill);
    layout->addRow(QStringLiteral("# of iterations"), iterations);
    layout->addRow(QStringLiteral("Filter epsilon"), epsilon);
    layout->addRow(QStringLiteral("Chop matrix"), chopper);
    layout->addRow(QStringLiteral("Matrix"), cells);

    auto rebuild = [this, grid, form] { fillKernelGrid(grid, form, &m_matrix); };
    rebuild();
    // Changes the kernel under the lock; when change reports success, rebuilds the grid and announces it.
    auto editKernel = [this, rebuild](const std::function<bool(arma::fmat &)> &change) {
        {
            // The change runs with the mutex held, so it must not call kernel() or another method
            // that locks.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!change(m_matrix))
                return;
        }
        // The lock has to be released by now, because fillKernelGrid takes it again.
        rebuild();
        emit changed();
    };
    connect(rows, QOverload<int>::of(&QSpinBox::valueChanged), form, [editKernel](int value) {
        editKernel([value](arma::fmat &k) {
            // Cells shared by the old and new size keep their values and added ones are zero;
            // nothing is normalised here.
            k.resize(arma::uword(value), k.n_cols);
            return true;
        });
    });
    connect(cols, QOverload<int>::of(&QSpinBox::valueChanged), form, [editKernel](int value) {
        editKernel([value](arma::fmat &k) {
            k.resize(k.n_rows, arma::uword(value));
            return true;
        });
    });
    connect(fill, &QComboBox::textActivated, form,
            [editKernel](const QString &item) { editKernel([&](arma::fmat &k) { return fillShape(k, item); }); });
    connect(chopper, &QComboBox::textActivated, form,
            [editKernel](const QString &item) { editKernel([&](arma::fmat &k) { return chop(k, item); }); });
    // The iteration count has no cell in the grid, so no rebuild is needed.
    connect(iterations, QOverload<int>::of(&QSpinBox::valueChanged), form, [this](int value) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_iterations = value;
        }
        emit changed();
    });
    connect(epsilon, &QLineEdit::textEdited, form, [this](const QString &text) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // toFloat gives 0 for text that is not a number, so a half-typed "1e-" sets epsilon to
            // 0 until the entry is complete.
            m_filterEpsilon = text.toFloat();
        }
        emit changed();
    });
    return form;
}

void ImageFilterDeconvolution::toJson(QJsonObject &json)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QVariantMap map;
    map.insert(QStringLiteral("matrix"), FilterMath::kernelText(m_matrix));
    map.insert(QStringLiteral("iter"), m_iterations);
    map.insert(QStringLiteral("filter_epsilon"), double(m_filterEpsilon));
    map.insert(QStringLiteral("uuid"), uuidText());
    json = QJsonObject::fromVariantMap(map);
}

void ImageFilterDeconvolution::fromJson(const QJsonObject &json)
{
    const arma::fmat k = FilterMath::parseKernel(json.value(QLatin1String("matrix")).toString());
    std::lock_guard<std::mutex> lock(m_mutex);
    m_matrix = k;
    // A missing or fractional count becomes 0, with which apply leaves the image as it is.
    m_iterations = wholeNumber(json, QStringLiteral("iter"));
    m_filterEpsilon = float(json.value(QLatin1String("filter_epsilon")).toDouble(0.0));
    readUuid(json);
}
