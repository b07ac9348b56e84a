/*
 * Renders parts of the imaging interface and keeps the pictures as PNG files. The slots share no
 * members: each one builds the filters, manager, fixture or widgets it needs, puts them into a
 * fixed state and grabs a widget. What they do share is application-wide: the settings, the global
 * thread pool and the screenshot folder, so a slot that changes one of the first two puts it back.
 * Maps are worked out in the background, which is why slots that show them wait for a redraw or
 * for the overview to stop processing before taking the picture.
 */
#include "screenshots.h"
#include "exportfixture.h"
#include "imagingfixture.h"
#include "testpaths.h"
#include "testregistry.h"

#include "colorgradientcombobox.h"
#include "image2d.h"
#include "imagecarousel.h"
#include "imagegraphicsitemrgb.h"
#include "imagingthumbnailsview.h"
#include "widgets/overlaymessage.h"

#include "createimagefilter.h"
#include "gradientpresets.h"
#include "imagefilter.h"
#include "imagemanager.h"
#include "mireloimage.h"
#include "packedvalue.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QSemaphore>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <QtTest>

using namespace MireloImaging;

// The filter forms and a rendered map as a user sees them.
class ImagingScreenshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void filterForms()
    {
        // Filter types are given by number and cast to the enum, so renumbering the enum changes
        // which forms are drawn here; 6, 7 and 9 are not in the list.
        for (int t : {0, 1, 2, 3, 4, 5, 8, 10, 11}) {
            const ImageFilterType type = ImageFilterType(t);
            QSharedPointer<ImageFilter> filter = createImageFilter(type, nullptr);
            // The test owns the settings widget. Being declared after the filter, the form is
            // destroyed before it, so it never outlives the object that made it.
            std::unique_ptr<QWidget> form(filter->settingsWidget());
            form->setWindowTitle(filter->name());
            // The sheet is at least 360 wide: a form with a hint of 280 gets 360, one with 420
            // keeps 420.
            form->resize(std::max(360, form->sizeHint().width()), form->sizeHint().height());
            MIRELO_SCREENSHOT(form.get(), QStringLiteral("filter-%1.png").arg(keyOf(type)));
        }
    }

    void plot()
    {
        // This is an application-wide setting that would reach later tests, so it is removed below
        // as soon as the picture has been rendered.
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
        // Matrix rows run along x and columns along y, so a map of 100 x 50 pixels needs 100 rows
        // and 50 columns, matching the pixelSize given to the manager.
        auto data = QSharedPointer<arma::fmat>::create(100, 50);
        for (arma::uword c = 0; c < 50; ++c)
            for (arma::uword r = 0; r < 100; ++r) {
                // A bell centred on row 40, column 25, wider along x than along y. There dx and dy
                // are 0, so the peak is 1000 + 40 = 1040; the added r keeps the outskirts from
                // being one flat colour.
                const double dx = (double(r) - 40) / 25, dy = (double(c) - 25) / 15;
                (*data)(r, c) = float(1000 * std::exp(-(dx * dx + dy * dy)) + r);
            }
        // Submat bounds are inclusive: rows 65 to 80 and columns 10 to 25 make a hole of 16 x 16
        // pixels, which shows how missing values are drawn.
        data->submat(65, 10, 80, 25).fill(std::numeric_limits<float>::quiet_NaN());
        // The plot is transparent and paints no background of its own: its picture is shown on a
        // light page, as the views put it.
        std::unique_ptr<QCustomPlot> plot(image.createPlot(data, true, true));
        QLabel page;
        page.setAutoFillBackground(true);
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, QColor(245, 245, 245));
        page.setPalette(palette);
        page.setPixmap(plot->toPixmap());
        page.resize(plot->size());
        QSettings().remove(QStringLiteral("Imaging/ImageLongLength"));
        MIRELO_SCREENSHOT(&page, QStringLiteral("createplot.png"));
    }

    // The overview of the scan's maps while a batch is held back, so its banner shows.
    void overview()
    {
        ExportFixture f;
        f.manager->setColorGradient(GradientPresets::gradientPreset(GradientPresets::gpViridis));
        // The short wait runs the event loop first; without it the check below could pass before
        // queued work had even begun.
        QTest::qWait(50);
        QTRY_VERIFY_WITH_TIMEOUT(!f.overview->isProcessing(), 20000);
        QSemaphore gate;
        QList<QFuture<void>> held;
        // One blocking task for each thread the global pool may run. With 8 threads, 8 tasks sit
        // in acquire and whatever is queued in that pool afterwards has to wait, which holds the
        // overview in its processing state for the picture.
        for (int i = 0; i < QThreadPool::globalInstance()->maxThreadCount(); ++i)
            held << QtConcurrent::run([&gate] { gate.acquire(); });
        f.manager->setColorGradient(GradientPresets::gradientPreset(GradientPresets::gpBatlow),
                                    {f.manager->imageAt(0)});
        QTRY_VERIFY(f.overview->isProcessing());
        f.overview->resize(1000, 560);
        MIRELO_SCREENSHOT(f.overview.get(), QStringLiteral("overview.png"));
        // One permit for each blocked task, since each acquires exactly one; fewer would leave a
        // thread waiting for good.
        gate.release(held.size());
        // The tasks hold a reference to gate, a local of this slot, so they have to end before it
        // goes out of scope.
        for (auto &h : held)
            h.waitForFinished();
        QTRY_VERIFY_WITH_TIMEOUT(!f.overview->isProcessing(), 20000);
    }

    void carousel()
    {
        ExportFixture f;
        f.manager->setColorGradient(GradientPresets::gradientPreset(GradientPresets::gpViridis));
        f.manager->setScalebarPosition(ScaleBarPosition::BottomRight);
        ImageCarousel carousel(f.manager.get(), f.overview.get());
        // The chooser is filled in the manager's index order, so entry i names imageAt(i).
        for (int i = 0; i < f.manager->imageCount(); ++i)
            carousel.imageChooser()->addItem(f.manager->imageAt(i)->name());
        f.overview->resize(900, 700);
        f.overview->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.overview.get()));
        // The spy is connected before setImage, so a redraw that comes during that call or during
        // show is counted as well.
        QSignalSpy redrawn(carousel.imageView(), &Image2D::redrawn);
        carousel.setImage(f.manager->imageAt(1));
        carousel.show();
        QTRY_VERIFY_WITH_TIMEOUT(redrawn.count() > 0, 20000);
        QTest::qWait(100);
        MIRELO_SCREENSHOT(f.overview.get(), QStringLiteral("carousel.png"));
    }

    void exportForm()
    {
        ExportFixture f;
        f.form->resize(600, 400);
        f.form->setWindowTitle(QStringLiteral("Imaging Export"));
        MIRELO_SCREENSHOT(f.form.get(), QStringLiteral("export-form.png"));
    }

    void gradientChooser()
    {
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        auto *box = new ColorGradientComboBox(&page);
        box->setCurrentGradient(GradientPresets::gradientPreset(GradientPresets::gpViridis));
        layout->addWidget(box);
        layout->addStretch();
        page.resize(260, 520);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        box->showPopup();
        QTest::qWait(300);
        // The view's top-level window is the popup, including its frame, rather than the list
        // alone.
        QWidget *popup = box->view()->window();
        QVERIFY(popup->isVisible());
        // The open list is a window of its own: the page and the list side by side.
        QImage shot(page.width() + popup->width() + 10, qMax(page.height(), popup->height()), QImage::Format_ARGB32);
        shot.fill(QColor(230, 230, 230));
        QPainter painter(&shot);
        painter.drawPixmap(0, 0, page.grab());
        painter.drawPixmap(page.width() + 10, 0, popup->grab());
        // Painting has to end before the image is saved and before shot is destroyed.
        painter.end();
        QVERIFY(QDir().mkpath(testPath(MIRELO_SCREENSHOT_DIR)));
        QVERIFY(shot.save(testPath(MIRELO_SCREENSHOT_DIR "/gradient-chooser.png")));
        box->hidePopup();
    }

    void rgbLegend()
    {
        const auto scan = imgfix::buildScan();
        auto manager = imgfix::managerOf(scan, true);
        ImageGraphicsItemRGB item(manager.get(), manager->imageAt(0));
        // The position in this array ties the images to the colours: image 0 is red, 1 green and 2
        // blue. The manager must therefore hold at least three images.
        const ColorChannel channels[] = {ColorChannel::Red, ColorChannel::Green, ColorChannel::Blue};
        for (int i = 0; i < 3; ++i) {
            const auto image = manager->imageAt(i);
            // Black lettering, because the legend is put on a light page.
            image->setInfoColor(Qt::black);
            item.setChannelImage(channels[i], image);
            item.setImageData(channels[i], image->data());
        }
        QWidget page;
        page.setAutoFillBackground(true);
        page.setPalette(QPalette(QColor(245, 245, 245)));
        auto *layout = new QVBoxLayout(&page);
        auto *legend = new QLabel;
        legend->setPixmap(item.scalePixmap());
        layout->addWidget(legend);
        MIRELO_SCREENSHOT(&page, QStringLiteral("rgb-legend.png"));
    }

    void exportPictures()
    {
        ExportFixture f;
        f.manager->setColorGradient(GradientPresets::gradientPreset(GradientPresets::gpViridis));
        f.manager->setScalebarPosition(ScaleBarPosition::BottomRight);
        QTest::qWait(50);
        QTRY_VERIFY_WITH_TIMEOUT(!f.overview->isProcessing(), 20000);
        // The formats are passed as the integer values of the enums, one for pictures and one for
        // data.
        f.formats(int(ImageExportFormat::PNG), int(DataExportFormat::csv));
        f.run();
        QVERIFY(f.warnings.isEmpty());
        QVERIFY(QDir().mkpath(testPath(MIRELO_SCREENSHOT_DIR)));
        for (const auto &pair : {qMakePair(QStringLiteral("G Pb206_U238.png"), QStringLiteral("export-map.png")),
                                 qMakePair(QStringLiteral("G overview.png"), QStringLiteral("export-overview.png"))}) {
            const QString target = testPath(MIRELO_SCREENSHOT_DIR "/") + pair.second;
            // QFile::copy does not overwrite, so a picture left by an earlier run would make the
            // copy fail.
            QFile::remove(target);
            QVERIFY(QFile::copy(f.file(pair.first), target));
            // The copy is read back, so an export that wrote an empty picture fails here even
            // though the file exists.
            QVERIFY(!isBlank(QImage(target)));
        }
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it for its
// slots to be found.
MIRELO_TEST(ImagingScreenshots)
#include "screenshots.moc"
