/*
 * Manages the single window size that the row and column averages share, for the slider, JSON and
 * the hash. A subclass's apply calls takeSize first and filters only when it returns true.
 */
#include "imagefilterlinesmooth.h"

#include "filterforms.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVariantMap>
#include <QWidget>

uint ImageFilterLineSmooth::hash()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return uint(m_n);
}

int ImageFilterLineSmooth::n() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_n;
}

QWidget *ImageFilterLineSmooth::settingsWidget()
{
    auto *form = new QWidget;
    auto *layout = new QHBoxLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("N"), form));
    QSlider *slider = FilterForms::sizeSlider(n(), form);
    layout->addWidget(slider);
    connect(slider, &QAbstractSlider::valueChanged, form, [this](int value) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_n = value;
        }
        emit changed();
    });
    return form;
}

void ImageFilterLineSmooth::toJson(QJsonObject &json)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    json = QJsonObject{{QStringLiteral("N"), m_n}, {QStringLiteral("uuid"), uuidText()}};
}

void ImageFilterLineSmooth::fromJson(const QJsonObject &json)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Missing or fractional values become 0, but a negative whole number passes through and is
    // caught later in takeSize.
    m_n = wholeNumber(json, QStringLiteral("N"));
    readUuid(json);
}

bool ImageFilterLineSmooth::takeSize(const arma::fmat &matrix, int &n) const
{
    // The parameter hides the method of the same name, hence this->. The size is read once, so a
    // slider move during filtering affects only the next run.
    n = this->n();
    if (n < 0) {
        qDebug() << "Problem filtering data:" << QStringLiteral("negative window size %1").arg(n);
        return false;
    }
    // An empty matrix also stops the filter, but without a debug line.
    return !matrix.is_empty();
}
