#include "screenshots.h"
#include "imagingfixture.h"
#include "testregistry.h"

#include "createimagefilter.h"
#include "gradientpresets.h"
#include "imagefilter.h"
#include "imagemanager.h"
#include "mireloimage.h"
#include "packedvalue.h"

#include <QtTest>

using namespace MireloImaging;

// The filter forms and a rendered map as a user sees them.
class ImagingScreenshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void filterForms()
    {
        for (int t : {0, 1, 2, 3, 4, 5, 8, 10, 11}) {
            const ImageFilterType type = ImageFilterType(t);
            QSharedPointer<ImageFilter> filter = createImageFilter(type, nullptr);
            std::unique_ptr<QWidget> form(filter->settingsWidget());
            form->setWindowTitle(filter->name());
            form->resize(std::max(360, form->sizeHint().width()), form->sizeHint().height());
            MIRELO_SCREENSHOT(form.get(), QStringLiteral("filter-%1.png").arg(keyOf(type)));
        }
    }

    void plot()
    {
        QSettings().setValue(QStringLiteral("Imaging/ImageLongLength"), 800);
        ImageManager manager;
        manager.read({{"physicalSize", PackedValue::pack(QSizeF(1000, 500))},
                      {"aspectRatio", 2.0},
                      {"pixelSize", PackedValue::pack(QSize(100, 50))}});
        MireloImage &image = manager.templateImage();
        image.setName(QStringLiteral("Sr88 (CPS)"));
        image.setGradient(GradientPresets::gradientPreset(GradientPresets::gpViridis));
        image.setScalebarPosition(ScaleBarPosition::BottomRight);
        image.setInfoColor(Qt::white);
        auto data = QSharedPointer<arma::fmat>::create(100, 50);
        for (arma::uword c = 0; c < 50; ++c)
            for (arma::uword r = 0; r < 100; ++r) {
                const double dx = (double(r) - 40) / 25, dy = (double(c) - 25) / 15;
                (*data)(r, c) = float(1000 * std::exp(-(dx * dx + dy * dy)) + r);
            }
        data->submat(65, 10, 80, 25).fill(std::numeric_limits<float>::quiet_NaN());
        // The plot is transparent: shown on a light page, as the views and the export put it.
        QWidget page;
        page.setAutoFillBackground(true);
        page.setPalette(QPalette(QColor(245, 245, 245)));
        QCustomPlot *plot = image.createPlot(data, true, true);
        plot->setParent(&page);
        page.resize(plot->size());
        QSettings().remove(QStringLiteral("Imaging/ImageLongLength"));
        MIRELO_SCREENSHOT(&page, QStringLiteral("createplot.png"));
    }
};

MIRELO_TEST(ImagingScreenshots)
#include "screenshots.moc"
