#pragma once

#include "cellspace.h"
#include "mireloarray.h"
#include "mireloimage.h"
#include "mireloimaging.h"

#include <qcustomplot.h>

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QSharedPointer>
#include <QSize>
#include <QSizeF>
#include <QStringList>
#include <QVariantMap>
#include <QWeakPointer>

#include <mutex>

class ImageFilter;
class SelectionGroup;
class TimeSeriesData;

// The element maps of one session window: one image per channel of the current group, the cell
// space they are drawn on, the settings that build them, a template for new maps and a memory of
// each group's channels and map settings.
class ImageManager : public QObject
{
    Q_OBJECT

public:
    using ImageList = QList<QSharedPointer<MireloImage>>;

    ImageManager();
    // Waits for its images' computations; images held elsewhere then answer 0 x 0.
    ~ImageManager() override;

    int imageCount() const;
    QSharedPointer<MireloImage> imageAt(int index) const;
    QSharedPointer<MireloImage> imageByName(const QString &name) const;
    int indexOf(QSharedPointer<MireloImage> image) const;
    QSharedPointer<SelectionGroup> selectionGroup() const;
    QList<QSharedPointer<TimeSeriesData>> channels() const;
    QStringList channelNames() const;

    MireloImaging::ImageType imageType() const;
    void setImageType(MireloImaging::ImageType type);
    MireloImaging::SelectionAlignmentType selectionAlignmentType() const;
    MireloImaging::SelectionMapType selectionMapType() const;
    bool transpose() const;
    QSize pixelSize() const;
    QSizeF physicalSize() const;
    QPointF physicalMin() const;
    float aspectRatio() const;
    int pixelsPerSpot() const;
    float pixelsPerMicron() const;
    bool mirrorHorizontal() const;
    bool mirrorVertical() const;
    MireloImaging::CacheType cacheType() const;
    float thumbnailFraction() const;
    void setThumbnailFraction(float fraction);
    float rotation() const;
    QPointF overlayPosition() const;
    bool overlayEnabled() const;
    arma::Col<double> xPositions() const;
    arma::Col<double> yPositions() const;
    arma::Col<double> spotShapes() const;
    arma::Col<double> spotWidths() const;
    arma::Col<double> spotHeights() const;
    arma::Col<double> slitAngles() const;
    arma::Col<arma::uword> selectionIndices() const;
    // Changes whenever a build or read yields another cell space or pixels per micron.
    quint64 cellSpaceStamp() const;
    // A copy of the whole cell space, taken under one hold of the lock.
    CellSpace cellSpace() const;
    // The cell space as one unchanging copy, made once after each change and shared by every map
    // built from it, so that a build reads the vectors without copying them.
    QSharedPointer<const CellSpace> sharedCellSpace() const;

    QCPColorGradient gradient(QSharedPointer<MireloImage> image) const;
    MireloImage &templateImage() { return m_templateImage; }

    void removeImage(QSharedPointer<MireloImage> image);
    void sortByMass();
    static bool lessByMass(const QSharedPointer<TimeSeriesData> &a, const QSharedPointer<TimeSeriesData> &b);
    void moveImage(QSharedPointer<MireloImage> image, int position);
    void buildCellSpace();

    void write(QJsonObject &json);
    void read(const QJsonObject &json);

    QVariantMap imageSettings() const { return m_imageSettings; }
    QMap<QString, QStringList> groupChannelNames() const { return m_groupChannelNames; }

public Q_SLOTS:
    void setSelectionGroup(QSharedPointer<SelectionGroup> group, bool callCreateImages = true);
    void setChannels(QList<QSharedPointer<TimeSeriesData>> channels, bool callCreateImages = true);
    void createImages();

    void setColorGradient(const QCPColorGradient &gradient, ImageList images = ImageList());
    void setColorGradient(QCPColorGradient::GradientPreset gradient, ImageList images = ImageList());
    void setLowerLimitType(MireloImaging::LimitType lt, ImageList images = ImageList());
    void setUpperLimitType(MireloImaging::LimitType lt, ImageList images = ImageList());
    void setLowerLimit(double v, ImageList images = ImageList(), bool changeType = false);
    void setUpperLimit(double v, ImageList images = ImageList(), bool changeType = false);
    void setScaleType(MireloImaging::ScaleType st, ImageList images = ImageList());
    void setInfoColor(const QColor &c, ImageList images = ImageList());
    void setScalebarPosition(MireloImaging::ScaleBarPosition pos, ImageList images = ImageList());
    void setScalebarStyle(MireloImaging::ScaleBarStyle s, ImageList image = ImageList());
    void setScalebarLength(double l, ImageList images = ImageList());
    void setUseGrayscale(bool b, ImageList images = ImageList());
    void addFilter(QSharedPointer<ImageFilter> filter, ImageList images = ImageList());
    void removeFilter(QSharedPointer<ImageFilter> filter, ImageList images = ImageList());
    void setOverlayEnabled(bool b = true);

Q_SIGNALS:
    void imagesCleared();
    void imageCreated(QSharedPointer<MireloImage> image);
    void imagesCreated(QList<QSharedPointer<MireloImage>> images);
    void imageDiscarded(QSharedPointer<MireloImage> image, int imageIndex);
    void imageChanged(QSharedPointer<MireloImage> image);
    void imagesChanged(QList<QSharedPointer<MireloImage>> images);
    void imageDataReady(QSharedPointer<MireloImage> image, QSharedPointer<arma::fmat> data);
    void imagePixmapReady(QSharedPointer<MireloImage> image, QPixmap pixmap);
    void allImagesChanged();
    void allImagesChangedNoSetup();
    void spaceUpdated();
    void limitsUpdated(QSharedPointer<MireloImage> image, QCPRange r);
    void mousePressedOnImage(QPointF p);
    void mouseReleasedOnImage(QPointF p);
    void mouseDoubleClickedOnImage(QPointF p);
    void mouseHoverOnImage(QPointF p);
    void stateChanged();
    void restored();

private:
    void storeImageSettings(QSharedPointer<MireloImage> image);
    void forgetImageSettings(QSharedPointer<MireloImage> image);
    // A change of what the session stores of the maps: the session has unsaved changes.
    static void markSessionModified();
    void refreshAllImages();
    // Builds, and logs a failure with its origin; false when the build failed.
    bool buildCellSpaceLogged();
    // Gives a new image the filters stored in its settings object, sharing the template's by uuid.
    void restoreFilters(MireloImage &image, const QJsonObject &settings);
    // The target rule of the display slots: the template and every image for an empty list.
    template <typename Setter> void applyToTargets(ImageList images, Setter setter);

    MireloImaging::ImageType m_imageType = MireloImaging::ImageType::NotSet;
    MireloImaging::SelectionAlignmentType m_selectionAlignmentType = MireloImaging::SelectionAlignmentType::Start;
    MireloImaging::SelectionMapType m_selectionMapType = MireloImaging::SelectionMapType::Raster;
    bool m_transpose = false;
    CellSpace m_space;
    mutable QSharedPointer<const CellSpace> m_sharedSpace;
    bool m_mirrorHorizontal = false;
    bool m_mirrorVertical = false;
    MireloImaging::CacheType m_cacheType = MireloImaging::CacheType::Memory;
    float m_thumbnailFraction = 0.3f;
    float m_rotation = 0.0f;
    quint64 m_cellSpaceStamp = 0;
    mutable std::mutex m_mutex;
    ImageList m_images;
    QSharedPointer<SelectionGroup> m_selectionGroup;
    QList<QSharedPointer<TimeSeriesData>> m_channels;
    MireloImage m_templateImage;
    QPointF m_overlayPosition;
    bool m_overlayEnabled = false;
    QVariantMap m_imageSettings;
    QMap<QString, QStringList> m_groupChannelNames;
    // Every image this manager made, to wait for and detach from when it goes.
    QList<QWeakPointer<MireloImage>> m_madeImages;
};
