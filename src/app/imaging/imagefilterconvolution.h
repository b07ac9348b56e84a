#pragma once

#include "imagefilter.h"

// Same-size convolution with a kernel typed cell by cell or taken from a preset.
class ImageFilterConvolution : public ImageFilter
{
    Q_OBJECT

public:
    explicit ImageFilterConvolution(ImageManager *im);

    uint hash() override;
    void apply(MireloImage *image, QSharedPointer<arma::Mat<float>> data) override;
    QWidget *settingsWidget() override;
    void toJson(QJsonObject &json) override;
    void fromJson(const QJsonObject &json) override;

    arma::fmat kernel() const;
    // The kernel of a preset item; empty for a text that names none.
    static arma::fmat presetKernel(const QString &item);

private:
    arma::fmat m_matrix;
};
