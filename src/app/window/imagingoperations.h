#pragma once

#include <QList>
#include <QSharedPointer>
#include <QString>

class ImageCarousel;
class ImageFilter;
class ImageManager;
class ImagingThumbnailsView;
class MireloImage;
class QWidget;
class TimeSeriesData;

namespace Ui {
class PlenarWindow;
}

// What the Imaging tab's controls do to the window's image manager, thumbnails and viewer, and how
// the images follow imports. Most controls act on the selected thumbnails, or on every image (and
// the default for later ones) when none is selected.
class ImagingOperations
{
public:
    using ImageList = QList<QSharedPointer<MireloImage>>;
    enum class Bound { Lower, Upper };

    // The filter is the window's, made on the first use of gap filling and kept from then on.
    ImagingOperations(QWidget *window, Ui::PlenarWindow *ui, ImageManager *manager, ImagingThumbnailsView *thumbnails,
                      ImageCarousel *carousel, QSharedPointer<ImageFilter> &gapFillFilter);

    // The group's images on the cell space; an unknown name throws before anything changes.
    void chooseGroup(const QString &name);
    void chooseChannels(const QList<QSharedPointer<TimeSeriesData>> &channels);
    // A number sets a fixed limit (and the rule Value) on the targets; other text is ignored.
    void typedLimit(Bound bound, const QString &text);
    void limitRule(Bound bound);
    void applyGradient();
    // The controls and the label follow the first selected image in display order.
    void showSelection();
    void showSingleImageLimits();
    void fillGaps(bool on);
    void thumbnailsSmaller();
    void thumbnailsBigger();
    void clearSelection();
    void openViewer(const QSharedPointer<MireloImage> &image);
    void viewerClosed();
    // The viewer's scene when it is open, else the thumbnails', as a picture on the clipboard.
    void copyImages();
    void openExport();
    // After a live import, every channel of the session, when channels are imaged at all.
    void reimageAfterImport();
    void reimageCurrentGroup();

    // The images of the selected thumbnails, in the scene's order.
    ImageList targets() const;
    // Images with a channel mass first, by mass; then the others by name.
    static bool displayedBefore(const QSharedPointer<MireloImage> &a, const QSharedPointer<MireloImage> &b);

private:
    void showLimits(const QSharedPointer<MireloImage> &image);

    QWidget *m_window;
    Ui::PlenarWindow *m_ui;
    ImageManager *m_manager;
    ImagingThumbnailsView *m_thumbnails;
    ImageCarousel *m_carousel;
    QSharedPointer<ImageFilter> &m_gapFillFilter;
};
