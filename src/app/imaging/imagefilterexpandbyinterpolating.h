#pragma once

#include "imagefilter.h"

// Resamples the rows (or the columns) linearly so that their count follows from the other side and
// the manager's aspect ratio.
class ImageFilterExpandByInterpolating : public ImageFilter
{
    Q_OBJECT

public:
    Q_INVOKABLE explicit ImageFilterExpandByInterpolating(ImageManager *im);

    uint hash() override;
    void apply(MireloImage *image, QSharedPointer<arma::Mat<float>> data) override;
    QWidget *settingsWidget() override;
    void toJson(QJsonObject &json) override;
    void fromJson(const QJsonObject &json) override;

    bool expandRows() const;

    // Every column of matrix resampled from its rows onto count rows, both grids from 0 to 1.
    static arma::fmat resampleColumns(const arma::fmat &matrix, arma::uword count);

private:
    bool m_expandRows = false;
};
