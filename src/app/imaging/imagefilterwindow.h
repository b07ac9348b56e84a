#pragma once

#include "imagefilter.h"

// A filter over a window of m_rows x m_cols pixels, edited with two sliders.
class ImageFilterWindow : public ImageFilter
{
    Q_OBJECT

public:
    uint hash() override;
    QWidget *settingsWidget() override;
    void toJson(QJsonObject &json) override;
    void fromJson(const QJsonObject &json) override;

    int rows() const;
    int cols() const;

protected:
    explicit ImageFilterWindow(ImageManager *im) : ImageFilter(im) {}
    // Both sizes, read under one hold of the mutex; negative sizes leave the matrix alone with a
    // debug line. False when there is nothing to do.
    bool takeSizes(const arma::fmat &matrix, int &rows, int &cols) const;

    int m_rows = 3;
    int m_cols = 3;
};
