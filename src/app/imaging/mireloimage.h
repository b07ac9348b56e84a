#pragma once

#include "mireloarray.h"
#include "mireloimaging.h"

#include <qcustomplot.h>

#include <QColor>
#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSharedPointer>
#include <QSizeF>
#include <QTransform>

#include <mutex>

class FiniteSample;
class ImageFilter;
class ImageManager;
class SelectionGroup;
class TimeSeriesData;

// One element map: a channel's values over a selection group's selections, with its display
// configuration, its filter list, a one-matrix cache and its asynchronous computation.
class MireloImage : public QObject
{
    Q_OBJECT

public:
    using Matrix = QSharedPointer<arma::fmat>;

    MireloImage(ImageManager *manager, QSharedPointer<SelectionGroup> group, QSharedPointer<TimeSeriesData> channel);
    // Waits for a running computation, which holds a plain pointer to this image.
    ~MireloImage() override;

    QCPColorGradient gradient() const;
    void setGradient(const QCPColorGradient &gradient);
    MireloImaging::LimitType lowerLimitType() const;
    void setLowerLimitType(MireloImaging::LimitType type);
    MireloImaging::LimitType upperLimitType() const;
    void setUpperLimitType(MireloImaging::LimitType type);
    QCPRange range() const;
    void setRange(const QCPRange &range);
    MireloImaging::ScaleType scaleType() const;
    void setScaleType(MireloImaging::ScaleType type);
    MireloImaging::ScaleBarPosition scalebarPosition() const;
    void setScalebarPosition(MireloImaging::ScaleBarPosition position);
    MireloImaging::ScaleBarStyle scalebarStyle() const;
    void setScalebarStyle(MireloImaging::ScaleBarStyle style);
    float scalebarLength() const;
    void setScalebarLength(float length);
    QString name() const;
    void setName(const QString &name);
    QPixmap externalPixmap() const;
    void setExternalPixmap(const QPixmap &pixmap);
    bool externalUsesGrayscale() const;
    void setExternalUsesGrayscale(bool grayscale);
    void setExternalTopLeft(const QPointF &topLeft);
    void setExternalSize(const QSizeF &size);
    void setExternalPath(const QString &path);
    void setExternalCropRect(const QRectF &rect);
    void setExternalTransform(const QTransform &transform);
    QColor infoColor() const;
    void setInfoColor(const QColor &color);
    QList<QSharedPointer<ImageFilter>> filters() const;
    void setFilters(const QList<QSharedPointer<ImageFilter>> &filters);
    QSharedPointer<SelectionGroup> selectionGroup() const;
    QSharedPointer<TimeSeriesData> channel() const;
    // Null once the manager is gone.
    ImageManager *manager() const;
    uint lastDataHash() const;

    bool operator==(const MireloImage &other) const;
    bool operator<(const MireloImage &other) const;

    // Copies gradient, limit rules, fixed range, scale, scale bar and filter list from other.
    void copyConfig(MireloImage &other);

    // The matrix, built in the calling thread unless the cache serves it.
    Matrix data();
    uint dataHash(uint seed);
    uint filtersHash(uint seed);
    Matrix generateCellSpaceData();
    Matrix generateSelectionsData();
    // True while an asynchronous computation runs.
    bool isComputing() const;
    // Blocks until the running computation (if any) has ended.
    void waitForComputation();

    QCPRange limits();
    void recalculateLimits(Matrix data);

    // What a picture of a matrix is drawn with: the display range under the image's limit rules, the
    // scale, and the gradient (equalised over the matrix for ECDF). Any thread; the limits of a large
    // matrix are worked out without holding the image's lock.
    struct Look
    {
        QCPRange range;
        QCPColorGradient gradient;
        MireloImaging::ScaleType scale = MireloImaging::ScaleType::Linear;
    };
    Look look(Matrix data);

    // A new plot without parent for data; the caller owns it. GUI thread only.
    QCustomPlot *createPlot(Matrix data, bool colorScale, bool scaleBar);
    // The same with the look worked out before (of this matrix or of the one it stands for).
    QCustomPlot *createPlot(Matrix data, const Look &look, bool colorScale, bool scaleBar);
    uint displayHash(uint seed);

    void write(QJsonObject &json);
    void read(const QJsonObject &json);

    // Called by the manager as it goes: from then on the image answers 0 x 0.
    void detachManager();

public Q_SLOTS:
    void requestData();
    void clearCache();

Q_SIGNALS:
    void progress(int p);
    void dataReady(QSharedPointer<arma::fmat> data);
    void limitsUpdated(QCPRange r);

private:
    using Builder = Matrix (MireloImage::*)();

    void onWatcherFinished();
    Matrix applyFilters(Matrix matrix);
    static Matrix emptyMatrix();
    // The matrix builder of an image type; null for NotSet and unknown values.
    static Builder builderFor(MireloImaging::ImageType type);
    // The rule range of one limit type over a finite sample whose ranks the rule reads are selected.
    QCPRange ruleRange(MireloImaging::LimitType type, const FiniteSample &sample) const;

    QCPColorGradient m_gradient;
    MireloImaging::LimitType m_lowerLimitType = MireloImaging::LimitType::Auto;
    MireloImaging::LimitType m_upperLimitType = MireloImaging::LimitType::Auto;
    QCPRange m_range;
    MireloImaging::ScaleType m_scaleType = MireloImaging::ScaleType::Linear;
    MireloImaging::ScaleBarPosition m_scalebarPosition = MireloImaging::ScaleBarPosition::None;
    MireloImaging::ScaleBarStyle m_scalebarStyle = MireloImaging::ScaleBarStyle::Plain;
    float m_scalebarLength = 100.0f;
    QString m_name;
    QPixmap m_externalPixmap;
    QPointF m_externalTopLeft;
    QSizeF m_externalSize;
    QString m_externalPath;
    bool m_externalUsesGrayscale = false;
    QRectF m_externalCropRect;
    QTransform m_externalTransform;
    QHash<MireloImaging::LimitType, QCPRange> m_limitsCache;
    uint m_lastDataHash = 0;
    uint m_lastImageHash = 0;
    uint m_lastDisplayHash = 0;
    QList<QSharedPointer<ImageFilter>> m_filters;
    QColor m_infoColor = Qt::white;
    mutable std::mutex m_mutex;
    QSharedPointer<SelectionGroup> m_selectionGroup;
    QSharedPointer<TimeSeriesData> m_channel;
    ImageManager *m_manager;
    QFuture<void> m_future;
    QFutureWatcher<void> m_watcher;
    // The result slot of the running computation; null in it when the build failed.
    QSharedPointer<Matrix> m_pending;
    Matrix m_cachedData;
    QHash<MireloImaging::LimitType, uint> m_limitsHashes;
};

Q_DECLARE_METATYPE(QSharedPointer<arma::fmat>)
Q_DECLARE_METATYPE(QSharedPointer<MireloImage>)
