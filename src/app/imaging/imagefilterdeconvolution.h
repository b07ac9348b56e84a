#pragma once

#include "imagefilter.h"

// Richardson-Lucy deconvolution with a point-spread kernel.
class ImageFilterDeconvolution : public ImageFilter
{
    Q_OBJECT

public:
    explicit ImageFilterDeconvolution(ImageManager *im);

    uint hash() override;
    void apply(MireloImage *image, QSharedPointer<arma::Mat<float>> data) override;
    QWidget *settingsWidget() override;
    void toJson(QJsonObject &json) override;
    void fromJson(const QJsonObject &json) override;

    arma::fmat kernel() const;
    int iterations() const;
    float filterEpsilon() const;

    // The kernel's cells filled with a "Fill matrix" shape and normalised; false for an unknown item.
    static bool fillShape(arma::fmat &kernel, const QString &item);
    // Zeroes one side of the kernel ("Chop matrix") and normalises; false for an unknown item.
    static bool chop(arma::fmat &kernel, const QString &item);
    // The iterations on image, same size, with the kernel and epsilon given.
    static arma::fmat deconvolve(const arma::fmat &image, const arma::fmat &kernel, int iterations, float epsilon);

private:
    arma::fmat m_matrix;
    int m_iterations = 15;
    float m_filterEpsilon = 1e-15f;
};
