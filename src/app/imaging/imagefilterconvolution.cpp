/*
 * Convolves an image with a small kernel that the user edits in a form, picks as a preset or loads
 * from JSON. All of these routes end in m_matrix, which is written under the mutex, and apply
 * works on a copy of it. The form's handlers follow a fixed order: change the kernel under the
 * lock, release it, rebuild the grid, then emit changed().
 */
#include "imagefilterconvolution.h"

#include "filtermath.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QSignalBlocker>
#include <QSlider>
#include <QVariantMap>
#include <QWidget>

ImageFilterConvolution::ImageFilterConvolution(ImageManager *im)
    : ImageFilter(im), m_matrix(FilterMath::parseKernel(QStringLiteral("0 -1 0; -1 5 -1; 0 -1 0;")))
{
    m_name = QStringLiteral("Convolution");
    m_type = MireloImaging::ImageFilterType::Convolution;
}

arma::fmat ImageFilterConvolution::kernel() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_matrix;
}

uint ImageFilterConvolution::hash()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return qHashBits(m_matrix.memptr(), m_matrix.n_elem * sizeof(float), 0);
}

void ImageFilterConvolution::apply(MireloImage *, QSharedPointer<arma::Mat<float>> data)
{
    // Working on a copy keeps the mutex free during the convolution, so form edits need not wait
    // for it. An empty kernel leaves the image as it is.
    const arma::fmat k = kernel();
    if (!data || k.is_empty())
        return;
    *data = FilterMath::convolveSame(*data, k);
}

arma::fmat ImageFilterConvolution::presetKernel(const QString &item)
{
    // The outer product of 1 4 6 4 1 with itself; the cells add up to 16 * 16 = 256, hence the
    // divisor used below.
    const arma::fmat gauss5 =
        FilterMath::parseKernel(QStringLiteral("1 4 6 4 1; 4 16 24 16 4; 6 24 36 24 6; 4 16 24 16 4; 1 4 6 4 1;"));
    // The three edge kernels each sum to 0, so a flat area turns into 0, while Sharpen sums to 5 -
    // 4 = 1 and keeps a flat area's level.
    if (item == QLatin1String("Edge detection A"))
        return FilterMath::parseKernel(QStringLiteral("1 0 -1; 0 0 0; -1 0 1;"));
    if (item == QLatin1String("Edge detection B"))
        return FilterMath::parseKernel(QStringLiteral("0 -1 0; -1 4 -1; 0 -1 0;"));
    if (item == QLatin1String("Edge detection C"))
        return FilterMath::parseKernel(QStringLiteral("-1 -1 -1; -1 8 -1; -1 -1 -1;"));
    if (item == QLatin1String("Sharpen"))
        return FilterMath::parseKernel(QStringLiteral("0 -1 0; -1 5 -1; 0 -1 0;"));
    if (item == QLatin1String("Box blur"))
        return arma::fmat(3, 3, arma::fill::ones) / 9.0f;
    if (item == QLatin1String("Gaussian blur 3x3"))
        return FilterMath::parseKernel(QStringLiteral("1 2 1; 2 4 2; 1 2 1;")) / 16.0f;
    if (item == QLatin1String("Gaussian blur 5x5"))
        return gauss5 / 256.0f;
    if (item == QLatin1String("Unsharp masking 5x5")) {
        arma::fmat k = gauss5;
        // Replacing the centre 36 by -476 makes the sum 256 - 36 - 476 = -256, so after the factor
        // -1/256 the weights add up to 1 and flat areas keep their level.
        k(2, 2) = -476.0f;
        return k * -1.0f / 256.0f;
    }
    return arma::fmat();
}

QWidget *ImageFilterConvolution::settingsWidget()
{
    auto *form = new QWidget;
    auto *layout = new QFormLayout(form);
    auto *dim = new QSlider(Qt::Horizontal, form);
    // The positions 0, 1 and 2 stand for kernel sides of 3, 5 and 7, through 2 * v + 3.
    dim->setRange(0, 2);
    dim->setSingleStep(1);
    dim->setTickInterval(1);
    dim->setTickPosition(QSlider::TicksBelow);
    auto *presets = new QComboBox(form);
    presets->addItems({QStringLiteral("Edge detection A"), QStringLiteral("Edge detection B"),
                       QStringLiteral("Edge detection C"), QStringLiteral("Sharpen"), QStringLiteral("Box blur"),
                       QStringLiteral("Gaussian blur 3x3"), QStringLiteral("Gaussian blur 5x5"),
                       QStringLiteral("Unsharp masking 5x5")});
    auto *cells = new QWidget(form);
    auto *grid = new QGridLayout(cells);
    layout->addRow(QStringLiteral("Dim"), dim);
    layout->addRow(QStringLiteral("Presets"), presets);
    layout->addRow(QStringLiteral("Matrix"), cells);

    auto rebuild = [this, grid, form] { fillKernelGrid(grid, form, &m_matrix); };
    rebuild();
    connect(dim, &QSlider::valueChanged, form, [this, rebuild](int v) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // resize keeps the cells common to both sizes and fills new ones with zero, so going
            // from 3 x 3 to 5 x 5 leaves the old values in the top-left corner.
            m_matrix.resize(arma::uword(2 * v + 3), arma::uword(2 * v + 3));
        }
        // Must run after the lock's scope ends, because fillKernelGrid takes the same
        // non-recursive mutex.
        rebuild();
        emit changed();
    });
    connect(presets, &QComboBox::textActivated, form, [this, rebuild, dim](const QString &item) {
        const arma::fmat k = presetKernel(item);
        if (k.is_empty())
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_matrix = k;
        }
        {
            // Without the blocker, moving the slider would run its handler too, with a second
            // resize, rebuild and changed(). A 5 x 5 preset puts the slider at (5 - 3) / 2 = 1.
            const QSignalBlocker blocker(dim);
            dim->setValue(int(k.n_cols - 3) / 2);
        }
        rebuild();
        emit changed();
    });
    return form;
}

void ImageFilterConvolution::toJson(QJsonObject &json)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QVariantMap map;
    map.insert(QStringLiteral("matrix"), FilterMath::kernelText(m_matrix));
    map.insert(QStringLiteral("uuid"), uuidText());
    // Replaces the whole object, so entries the caller had put into it are lost.
    json = QJsonObject::fromVariantMap(map);
}

void ImageFilterConvolution::fromJson(const QJsonObject &json)
{
    // Parsed before locking to keep the locked section short. Loading emits no changed(), so a
    // caller that needs a refresh has to trigger it.
    const arma::fmat k = FilterMath::parseKernel(json.value(QLatin1String("matrix")).toString());
    std::lock_guard<std::mutex> lock(m_mutex);
    m_matrix = k;
    readUuid(json);
}
