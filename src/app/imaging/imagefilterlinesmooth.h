#pragma once

#include "imagefilter.h"

// Moving average of m_n pixels along every row or every column.
class ImageFilterLineSmooth : public ImageFilter
{
    Q_OBJECT

public:
    uint hash() override;
    QWidget *settingsWidget() override;
    void toJson(QJsonObject &json) override;
    void fromJson(const QJsonObject &json) override;

    int n() const;

protected:
    explicit ImageFilterLineSmooth(ImageManager *im) : ImageFilter(im) {}
    // m_n, read under the mutex; a negative size leaves the matrix alone with a debug line.
    bool takeSize(const arma::fmat &matrix, int &n) const;

    int m_n = 3;
};
