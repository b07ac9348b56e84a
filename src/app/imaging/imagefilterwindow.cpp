/*
 * Keeps the two window sizes for filters that work on a window, along with their sliders, JSON
 * form and hash. Sliders and fromJson write the sizes under m_mutex, and a filter run fetches both
 * at once through takeSizes. Calling rows and then cols locks twice, so an edit in between can
 * pair an old size with a new one.
 */
#include "imagefilterwindow.h"

#include "filterforms.h"

#include <QDebug>
#include <QFormLayout>
#include <QSlider>
#include <QWidget>

uint ImageFilterWindow::hash()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return uint(m_cols) * uint(m_rows);
}

int ImageFilterWindow::rows() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rows;
}

int ImageFilterWindow::cols() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cols;
}

QWidget *ImageFilterWindow::settingsWidget()
{
    auto *form = new QWidget;
    auto *layout = new QFormLayout(form);
    QSlider *rowSlider = FilterForms::sizeSlider(rows(), form);
    QSlider *colSlider = FilterForms::sizeSlider(cols(), form);
    layout->addRow(QStringLiteral("Rows"), rowSlider);
    layout->addRow(QStringLiteral("Cols"), colSlider);
    connect(rowSlider, &QAbstractSlider::valueChanged, form, [this](int value) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_rows = value;
        }
        // Emitted after the inner block has released the mutex, because a directly connected slot
        // calling hash or rows would lock it again in the same thread.
        emit changed();
    });
    connect(colSlider, &QAbstractSlider::valueChanged, form, [this](int value) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_cols = value;
        }
        emit changed();
    });
    return form;
}

void ImageFilterWindow::toJson(QJsonObject &json)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    json = QJsonObject{
        {QStringLiteral("Rows"), m_rows}, {QStringLiteral("Cols"), m_cols}, {QStringLiteral("uuid"), uuidText()}};
}

// Negative sizes are stored as they come and stop a filter later, in takeSizes.
void ImageFilterWindow::fromJson(const QJsonObject &json)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rows = wholeNumber(json, QStringLiteral("Rows"));
    m_cols = wholeNumber(json, QStringLiteral("Cols"));
    readUuid(json);
}

bool ImageFilterWindow::takeSizes(const arma::fmat &matrix, int &rows, int &cols) const
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        rows = m_rows;
        cols = m_cols;
    }
    // Works on the copies, so the mutex is not held while logging. The caller's rows and cols are
    // set even when the result is false.
    if (rows < 0 || cols < 0) {
        qDebug() << "Problem filtering data:" << QStringLiteral("negative window size %1 x %2").arg(rows).arg(cols);
        return false;
    }
    return !matrix.is_empty();
}
