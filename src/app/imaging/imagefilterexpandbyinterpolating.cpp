/*
 * Stretches or shrinks one side of a matrix by linear interpolation, to a length computed from the
 * other side and the manager's aspect ratio. apply checks the sizes and the ratio first, because
 * resampleColumns divides by one less than the old and the new length. Only rows are ever
 * resampled; the column case goes through a transposed matrix. When a check fails, the data stays
 * unchanged and a debug line is written.
 */
#include "imagefilterexpandbyinterpolating.h"

#include "imagemanager.h"
#include "mireloimage.h"

#include <QDebug>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QVariantMap>
#include <QWidget>

#include <cmath>

ImageFilterExpandByInterpolating::ImageFilterExpandByInterpolating(ImageManager *im) : ImageFilter(im)
{
    m_name = QStringLiteral("Expand by interpolating");
    m_type = MireloImaging::ImageFilterType::ExpandByInterpolating;
}

bool ImageFilterExpandByInterpolating::expandRows() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_expandRows;
}

uint ImageFilterExpandByInterpolating::hash()
{
    return expandRows() ? 1u : 0u;
}

arma::fmat ImageFilterExpandByInterpolating::resampleColumns(const arma::fmat &matrix, arma::uword count)
{
    const arma::uword n = matrix.n_rows;
    arma::fvec from(n), to(count);
    // Needs at least two rows here and a count of at least two below, or the division is 0/0.
    // Three rows sit at 0, 0.5 and 1; with a count of 5, new row 1 at 0.25 is the mean of old rows
    // 0 and 1.
    for (arma::uword i = 0; i < n; ++i)
        from[i] = float(i) / float(n - 1);
    for (arma::uword j = 0; j < count; ++j)
        to[j] = float(j) / float(count - 1);
    arma::fmat result(count, matrix.n_cols);
    for (arma::uword c = 0; c < matrix.n_cols; ++c) {
        arma::fvec column;
        // Points outside the source grid would become NaN, but both grids start at exactly 0 and
        // end at exactly 1.
        arma::interp1(from, arma::fvec(matrix.col(c)), to, column, "linear", std::numeric_limits<float>::quiet_NaN());
        result.col(c) = column;
    }
    return result;
}

void ImageFilterExpandByInterpolating::apply(MireloImage *image, QSharedPointer<arma::Mat<float>> data)
{
    const bool rows = expandRows();
    ImageManager *manager = image ? image->manager() : nullptr;
    if (!data || data->is_empty() || !manager) {
        qDebug() << Q_FUNC_INFO << "nothing to resample";
        return;
    }
    const float ratio = manager->aspectRatio();
    const arma::uword along = rows ? data->n_rows : data->n_cols;
    const arma::uword other = rows ? data->n_cols : data->n_rows;
    // With 200 columns and a ratio of 0.5 the result has 400 rows, whatever the row count was. The
    // value stays a double so that it can be checked before the cast to an unsigned integer.
    const double count = std::isfinite(ratio) && ratio > 0 ? std::floor(double(float(other) / ratio)) : 0.0;
    // The product is the element count of the result, so the limit stops a tiny ratio from causing
    // a huge allocation.
    if (along < 2 || !std::isfinite(ratio) || ratio <= 0 || count < 2 || count * double(other) > 1e9) {
        qDebug() << Q_FUNC_INFO << "cannot resample" << data->n_rows << "x" << data->n_cols << "with aspect ratio"
                 << ratio;
        return;
    }
    if (rows)
        *data = resampleColumns(*data, arma::uword(count));
    else
        *data = resampleColumns(data->t(), arma::uword(count)).t();
}

QWidget *ImageFilterExpandByInterpolating::settingsWidget()
{
    auto *form = new QWidget;
    auto *layout = new QVBoxLayout(form);
    auto *cols = new QRadioButton(QStringLiteral("Expand cols to match rows"), form);
    auto *rows = new QRadioButton(QStringLiteral("Expand rows to match columns"), form);
    layout->addWidget(cols);
    layout->addWidget(rows);
    if (expandRows())
        rows->setChecked(true);
    else
        cols->setChecked(true);
    // The two buttons share a parent and exclude each other, so this one signal covers both
    // choices and changed() goes out once per switch.
    connect(rows, &QRadioButton::toggled, this, [this](bool checked) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_expandRows = checked;
        }
        qDebug() << "Toggled";
        emit changed();
    });
    return form;
}

void ImageFilterExpandByInterpolating::toJson(QJsonObject &json)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    json = QJsonObject{{QStringLiteral("expoandRows"), m_expandRows}, {QStringLiteral("uuid"), uuidText()}};
}

void ImageFilterExpandByInterpolating::fromJson(const QJsonObject &json)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The key must match the spelling in toJson exactly; if only one side changed, saved settings
    // would load as false.
    m_expandRows = json.value(QLatin1String("expoandRows")).toBool(false);
    readUuid(json);
}
