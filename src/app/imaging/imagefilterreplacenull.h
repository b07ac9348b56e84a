#pragma once

#include "imagefilter.h"

// Fills non-finite pixels (or, with "Replace finite?", every pixel) from the finite pixels of a
// window of 2 m_rows + 1 x 2 m_cols + 1 around them: mean, distance-weighted mean or median, over a
// square, circle or diamond.
class ImageFilterReplaceNull : public ImageFilter
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit ImageFilterReplaceNull(ImageManager *im);

    uint hash() override;
    void apply(MireloImage *image, QSharedPointer<arma::Mat<float>> data) override;
    QWidget *settingsWidget() override;
    void toJson(QJsonObject &json) override;
    void fromJson(const QJsonObject &json) override;

private:
    struct Parameters
    {
        QString method;
        QString shape;
        int rows = 3;
        int cols = 3;
        bool replaceFinite = false;
        bool onlySurrounded = false;
    };
    Parameters parameters() const;
    static void fill(arma::fmat &matrix, const Parameters &p);
    // The weighted mean with the kernel (the distance weights, 0 outside the shape).
    static void fillWeighted(arma::fmat &matrix, const arma::fmat &kernel, const arma::Mat<unsigned char> &inside,
                             long R, long C, const Parameters &p);

    QString m_method;
    QString m_shape;
    int m_rows = 3;
    int m_cols = 3;
    bool m_replaceFinite = false;
    bool m_onlySurrounded = false;
};
