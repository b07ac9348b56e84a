#pragma once

#include "import/datafilesmodel.h"
#include "records/logsample.h"
#include "splines/interpolator.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <exception>

// What the baseline preview computes for one channel.
struct BaselineChannelPreview
{
    QString name;
    arma::vec time;
    arma::vec values;
    // One per kept baseline point: left/top at (t[a], m + u/sqrt(n)), right/bottom at (t[b], m - u/sqrt(n)).
    QList<QRectF> rectangles;
    int points = 0;
    int samples = 0;
    Interpolator::InterpolatorType adjustedType = Interpolator::NoData;
    bool typeAdjusted = false;
    arma::vec spline;
    QString verdict;
    double splineLow = 0.0;
    double splineHigh = 0.0;
    double maxSpread = 0.0;
    // Only the data were computed: the channel failed after that.
    bool failed = false;
};

struct BaselinePreviewResult
{
    QList<BaselineChannelPreview> channels;
    // What ended the run early; the channels before it are complete.
    std::exception_ptr error;
};

// The baseline intervals in front of each laser-log sample, the channel's level over each, and
// the spline of the chosen type through those levels (any thread; nothing is registered).
class BaselinePreview
{
public:
    struct Settings
    {
        double washin = 0.0;
        double washout = 0.0;
        double minTime = 0.0;
        double maxTime = 0.0;
        Interpolator::InterpolatorType type = Interpolator::Spline_AutoSmooth;
    };

    static BaselinePreviewResult run(const QStringList &channels, bool allChannels, const Settings &settings,
                                     const QList<DataFilesModel::DataFile> &files, const QList<LogSample> &samples);
    // Throws the linear-algebra errors of empty data ("Mat::front(): matrix is empty") or of no
    // baseline at all ("min(): object has no elements").
    static BaselineChannelPreview channel(const QString &name, bool allChannels, const Settings &settings,
                                          const QList<DataFilesModel::DataFile> &files, const QList<LogSample> &samples,
                                          BaselineChannelPreview *partial);
    // "bad", "ok" or "good" for spline extremes against the levels' range and spread.
    static QString verdict(const arma::vec &levels, double splineLow, double splineHigh);
};
