/*
 * Holds what the concrete filters share: an identity, tolerant reading of settings from JSON, and
 * the link between a kernel member and its grid of editors. The grid is built from a copy taken
 * under the mutex, and each edit writes back under that same mutex.
 */
#include "imagefilter.h"

#include "filterforms.h"

#include <cmath>

ImageFilter::ImageFilter(ImageManager *im) : QObject(nullptr), m_uuid(QUuid::createUuid()), m_imageManager(im) {}

QUuid ImageFilter::uuid() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_uuid;
}

uint ImageFilter::hash()
{
    return 0;
}

void ImageFilter::readUuid(const QJsonObject &json)
{
    if (json.contains(QLatin1String("uuid")))
        m_uuid = QUuid(json.value(QLatin1String("uuid")).toString());
}

int ImageFilter::wholeNumber(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    // The range test precedes the cast because converting an out-of-range double to int is
    // undefined; 3.0 gives 3, while 2.5 and 3e9 give 0.
    if (!std::isfinite(number) || number != std::floor(number) || std::fabs(number) > 2147483647.0)
        return 0;
    return static_cast<int>(number);
}

void ImageFilter::fillKernelGrid(QGridLayout *grid, QWidget *form, arma::fmat *kernel)
{
    arma::fmat shown;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        shown = *kernel;
    }
    FilterForms::fillKernelGrid(grid, shown, form, [this, kernel](arma::uword r, arma::uword c, float value) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The kernel may have shrunk since the grid was built, for instance through fromJson,
            // so an edit outside it is dropped.
            if (r < kernel->n_rows && c < kernel->n_cols)
                (*kernel)(r, c) = value;
        }
        // Emitted after the lock is released, since a directly connected slot that calls hash()
        // would otherwise deadlock on the non-recursive mutex.
        emit changed();
    });
}
