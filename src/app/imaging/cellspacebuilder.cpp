/*
 * Turns laser logs or a group's selections into positions, spot sizes and a pixel grid for maps.
 * cellSpace joins the logs, brings their columns onto the index time, collects the points inside
 * the selections, takes the extent from those points and then picks a resolution from spot size
 * and step length. selectionGrid needs no laser data: it lays the selections out side by side as
 * rows or columns. Both fill a copy of the current space and return it, so fields they do not set
 * carry over from the caller's space. The index time must ascend, because selections are located
 * in it by binary search.
 */
#include "cellspacebuilder.h"

#include "base/logger.h"
#include "base/settings.h"
#include "channels/timeseriesdata.h"
#include "records/importedlaserlogfile.h"
#include "records/mireloimportedfile.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "splines/interpolator.h"
#include "splines/splinemanager.h"
#include "store/datamanager.h"

#include <QDebug>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace {

using Column = arma::Col<double>;

// First index of time not earlier than value.
arma::uword lowerBound(const Column &time, double value)
{
    return arma::uword(std::lower_bound(time.begin(), time.end(), value) - time.begin());
}

// The points t of time with start <= t < end, in time order.
arma::Col<arma::uword> pointsOf(const Column &time, const QSharedPointer<Selection> &selection)
{
    // Binary search needs ascending times. With times 0, 1, 2, 3 and a selection from 1 to 3,
    // first is 1 and end is 3, giving points 1 and 2.
    const arma::uword first = lowerBound(time, selection->startTimestamp());
    const arma::uword end = lowerBound(time, selection->endTimestamp());
    // The indices are unsigned, so end - 1 would wrap around for a selection that lies before the
    // first time.
    if (end <= first)
        return arma::Col<arma::uword>();
    return arma::regspace<arma::Col<arma::uword>>(first, end - 1);
}

// Largest and smallest element skipping NaN; NaN when there is none.
double nanMax(const Column &v)
{
    double m = -std::numeric_limits<double>::infinity();
    bool any = false;
    for (double x : v)
        if (!std::isnan(x)) {
            m = std::max(m, x);
            any = true;
        }
    return any ? m : std::numeric_limits<double>::quiet_NaN();
}

double nanMin(const Column &v)
{
    double m = std::numeric_limits<double>::infinity();
    bool any = false;
    for (double x : v)
        if (!std::isnan(x)) {
            m = std::min(m, x);
            any = true;
        }
    return any ? m : std::numeric_limits<double>::quiet_NaN();
}

// A value that step 12 turns into an int; fails the build when it cannot be one.
int checkedInt(double value)
{
    // Checked before the cast, because converting a NaN or an out-of-range double to int is
    // undefined.
    if (!std::isfinite(value) || value < 0 || value > double(std::numeric_limits<int>::max()))
        throw std::runtime_error("Image matrix too large. Maybe something is wrong with the log file?");
    return int(value);
}

// A laser array of the log; zeros of the log's length for one that the log does not carry.
Column laserArray(const ImportedLaserLogFile &log, ImportedLaserLogFile::LaserArrayName name, arma::uword rows)
{
    // The zeros keep the column as long as the log's time column; a shorter one would shift the
    // rows of the logs joined after it.
    try {
        return *log.laserData(name);
    } catch (const std::runtime_error &) {
        return Column(rows, arma::fill::zeros);
    }
}

// Typical distance between neighbouring points along one axis. Steps up to minimum are dropped, so
// that points where the laser stood still or moved along the other axis do not pull the median to
// zero. Positions 0, 0, 5, 10, 10 with minimum 0.4 keep the steps 5 and 5 and give 5. Fewer than
// two positions leave no step and throw.
double medianStep(const Column &positions, double minimum)
{
    const Column steps = arma::abs(arma::diff(positions));
    const Column kept = steps.elem(arma::find(steps > minimum));
    if (kept.is_empty())
        throw std::runtime_error("no step between neighbouring points is longer than 1/50 of the spot");
    return arma::median(kept);
}

} // namespace

CellSpace CellSpaceBuilder::selectionGrid(const CellSpace &current, const QSharedPointer<SelectionGroup> &group,
                                          const QSharedPointer<TimeSeriesData> &reference,
                                          MireloImaging::SelectionMapType mapType, bool transpose)
{
    CellSpace space = current;
    const QList<QSharedPointer<Selection>> selections = group->selections();
    const Column time = *reference->time();
    const arma::uword N = time.n_elem;
    // Held as a double so that the divisions by S and S - 1 below are not integer divisions.
    const double S = selections.size();
    const double W = space.physicalSize.width(), H = space.physicalSize.height();
    space.selectionIndices.reset();
    space.xPositions.zeros(N);
    space.yPositions.zeros(N);
    space.spotShapes.zeros(N);
    // Square spots, as tall as one row's share of the height: 4 selections on a height of 500 give
    // 125.
    space.spotHeights = Column(N).fill(H / S);
    space.spotWidths = space.spotHeights;
    // Point count of the longest selection. It sets the scale along the rows, so that equal
    // numbers of points take up equal lengths.
    arma::uword L = 0;
    for (const QSharedPointer<Selection> &selection : selections)
        L = std::max<arma::uword>(L, reference->extractData(selection)->n_elem);
    for (int k = 0; k < selections.size(); ++k) {
        arma::Col<arma::uword> points = pointsOf(time, selections.at(k));
        if (points.is_empty())
            continue;
        // Reversing the indices, not the positions, makes odd rows run backwards: the last point
        // in time gets position 0.
        if (mapType == MireloImaging::SelectionMapType::Boustrophedon && k % 2 == 1)
            points = arma::flipud(points);
        const double n = double(points.n_elem);
        // One selection sits on row 0.
        const double across = selections.size() > 1 ? double(k) / (S - 1) : 0.0;
        // A selection shorter than the longest fills only its part of the row: 50 points against
        // 200 on a width of 500 end at 125.
        const double length = L > 0 ? n / double(L) : 0.0;
        if (!transpose) {
            space.xPositions.elem(points) = arma::linspace<Column>(0, length * W, points.n_elem);
            space.yPositions.elem(points).fill(H * across);
        } else {
            space.yPositions.elem(points) = arma::linspace<Column>(0, length * H, points.n_elem);
            space.xPositions.elem(points).fill(W * across);
        }
        // Indices are grouped by selection and not sorted by time. A point in two overlapping
        // selections is listed twice and keeps the position given by the later one.
        space.selectionIndices = arma::join_cols(space.selectionIndices, points);
    }
    space.physicalMin = QPointF(0, 0);
    // One pixel per point of the longest selection along the rows and one per selection across
    // them.
    space.pixelSize = transpose ? QSize(int(S), int(L)) : QSize(int(L), int(S));
    return space;
}

CellSpace CellSpaceBuilder::cellSpace(const CellSpace &current, const QSharedPointer<SelectionGroup> &group)
{
    DataManager *data = Session().data();
    const QList<QSharedPointer<MireloImportedFile>> files = data->importedFilesList();

    // Parallel columns: row i of each belongs to time T[i]. Logs are appended in file-list order,
    // so T may step backwards where two logs meet.
    Column T, S, X, Y, SH, W, H, A, R;
    using L = ImportedLaserLogFile;
    for (const QSharedPointer<MireloImportedFile> &file : files) {
        if (!file || file->fileType() != MireloImportedFile::LaserLog)
            continue;
        const L &log = *file.staticCast<ImportedLaserLogFile>();
        // Read without the fallback to zeros: a log whose times cannot be read ends the build, as
        // nothing else in it could be placed.
        const Column time = *log.laserData(L::lasertime);
        const arma::uword rows = time.n_elem;
        T = arma::join_cols(T, time);
        S = arma::join_cols(S, laserArray(log, L::laserstate, rows));
        X = arma::join_cols(X, laserArray(log, L::laserx, rows));
        Y = arma::join_cols(Y, laserArray(log, L::lasery, rows));
        SH = arma::join_cols(SH, laserArray(log, L::laserspotshape, rows));
        W = arma::join_cols(W, laserArray(log, L::laserspotwidth, rows));
        H = arma::join_cols(H, laserArray(log, L::laserspotheight, rows));
        A = arma::join_cols(A, laserArray(log, L::laserslitangle, rows));
        R = arma::join_cols(R, laserArray(log, L::laserreprate, rows));
    }

    CellSpace space = current;
    space.slitAngleVaries = std::fabs(A.max() - A.min()) > 0.1;
    const Column indexTime = *data->indexTime();
    const arma::uword N = indexTime.n_elem;

    QSettings settings;
    bool pulsed = false;
    // Rebuilds single laser pulses between log rows, so that a point gets the position of a pulse
    // and not a blend of two log rows.
    if (settings.value(QStringLiteral("Imaging/UsePulseCoords"), false).toBool() && !R.is_empty()) {
        std::vector<double> pt, px, py;
        for (arma::uword i = 1; i < T.n_elem; ++i) {
            // Only stretches that begin with the laser on have pulses. A backward time step is the
            // joint between two logs and not a real stretch.
            if (S[i - 1] != 1.0 || T[i] < T[i - 1])
                continue;
            const double rate = R[i - 1];
            arma::uword count = 1;
            // A stretch of 0.5 at rate 10 gives floor(5) + 1 = 6 pulses, 0.1 apart. A zero,
            // negative or non-finite rate leaves a single pulse at the start of the stretch.
            if (std::isfinite(rate) && rate > 0)
                count = arma::uword(std::floor((T[i] - T[i - 1]) * rate)) + 1;
            const Column xs = arma::linspace<Column>(X[i - 1], X[i], count);
            const Column ys = arma::linspace<Column>(Y[i - 1], Y[i], count);
            for (arma::uword p = 0; p < count; ++p) {
                pt.push_back(count > 1 ? T[i - 1] + double(p) / rate : T[i - 1]);
                px.push_back(xs[p]);
                py.push_back(ys[p]);
            }
        }
        if (!pt.empty()) {
            // Sorts an index so that times, x and y are reordered alike. Joined logs can be out of
            // time order, and a stretch's last pulse can share its time with the next stretch's
            // first; the stable sort keeps such ties in log order.
            std::vector<std::size_t> order(pt.size());
            std::iota(order.begin(), order.end(), 0);
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return pt[a] < pt[b]; });
            Column times(pt.size()), xs(pt.size()), ys(pt.size());
            for (std::size_t i = 0; i < order.size(); ++i) {
                times[i] = pt[order[i]];
                xs[i] = px[order[i]];
                ys[i] = py[order[i]];
            }
            const Column ones(times.n_elem, arma::fill::ones);
            const auto at = QSharedPointer<Column>::create(indexTime);
            SplineManager *splines = Session().splines();
            space.xPositions = *splines->calculateSpline(times, xs, ones, Interpolator::StepForward, at);
            space.yPositions = *splines->calculateSpline(times, ys, ones, Interpolator::StepForward, at);
            // Set only once there were pulses; with the laser never on, the linear interpolation
            // below takes over.
            pulsed = true;
        }
    }
    if (!pulsed) {
        // Index times outside the logs get 0. The "linear" method, unlike "*linear", does not
        // assume ordered times, so the joined logs can be passed as they are.
        arma::interp1(T, X, indexTime, space.xPositions, "linear", 0.0);
        arma::interp1(T, Y, indexTime, space.yPositions, "linear", 0.0);
    }
    // Shape, size and angle are interpolated between log rows even when the positions come from
    // pulses.
    arma::interp1(T, SH, indexTime, space.spotShapes, "linear", 0.0);
    arma::interp1(T, W, indexTime, space.spotWidths, "linear", 0.0);
    arma::interp1(T, H, indexTime, space.spotHeights, "linear", 0.0);
    arma::interp1(T, A, indexTime, space.slitAngles, "linear", 0.0);
    // Kept per log row and not brought onto the index time, so its length is that of the joined
    // logs.
    space.laserStates = S;

    const double alternateX = settings.value(QStringLiteral("Imaging/AlternatingXAdjustment"), 0.0).toDouble();
    const double alternateY = settings.value(QStringLiteral("Imaging/AlternatingYAdjustment"), 0.0).toDouble();
    space.selectionIndices.reset();
    const QList<QSharedPointer<Selection>> selections = group->selections();
    for (int k = 0; k < selections.size(); ++k) {
        const arma::Col<arma::uword> points = pointsOf(indexTime, selections.at(k));
        if (points.is_empty())
            continue;
        // Shifts the second, fourth and further even-numbered selections. k also counts selections
        // without points, so an empty one does not change which of the others are shifted.
        if (k % 2 == 1) {
            space.xPositions.elem(points) += alternateX;
            space.yPositions.elem(points) += alternateY;
        }
        space.selectionIndices = arma::join_cols(space.selectionIndices, points);
    }
    // Without points the largest and smallest values below would be NaN and there would be no
    // extent.
    if (space.selectionIndices.is_empty() || N == 0)
        throw std::runtime_error("No index-time point lies inside the group's selections.");

    const Column xs = space.xPositions.elem(space.selectionIndices);
    const Column ys = space.yPositions.elem(space.selectionIndices);
    const double wmax = nanMax(Column(space.spotWidths.elem(space.selectionIndices)));
    const double hmax = nanMax(Column(space.spotHeights.elem(space.selectionIndices)));
    // Positions are spot centres, so half a spot is added on each side. Centres from 100 to 300
    // with a spot of 20 give a minimum of 90 and a width of 220.
    double marginX = wmax / 2, marginY = hmax / 2;
    // A turning slit can reach out with its longer side in either direction, so both margins take
    // the larger one.
    if (space.slitAngleVaries)
        marginX = marginY = std::max(wmax, hmax) / 2;
    space.physicalMin = QPointF(nanMin(xs) - marginX, nanMin(ys) - marginY);
    space.physicalSize =
        QSizeF(nanMax(xs) + marginX - space.physicalMin.x(), nanMax(ys) + marginY - space.physicalMin.y());

    const float longest = float(std::max(space.physicalSize.width(), space.physicalSize.height()));
    // Upper limit on the resolution: a longest side of 3000 with the setting at 1500 allows 0.5
    // pixels per micron.
    const float ppmMax = settings.value(QStringLiteral("Imaging/ImageLongLength"), 1500.0f).toFloat() / longest;

    // Looks for a pixel that divides both the spot and the step evenly. All failures in here,
    // thrown by the helpers or below, end in the catch, which uses the default pixels per spot
    // instead.
    try {
        const double mdx = medianStep(xs, wmax / 50), mdy = medianStep(ys, hmax / 50);
        // approximateFraction would not end on an infinite ratio.
        if (!std::isfinite(wmax / mdx) || !std::isfinite(hmax / mdy))
            throw std::runtime_error("no finite ratio of spot size to step");
        int xNum, xDenom, yNum, yDenom;
        // The numerator is the pixels per spot and the denominator the pixels per step. A spot of
        // 20 with steps of 8 has the ratio 2.5, or 5/2: 5 pixels of 4 microns per spot and 2 per
        // step.
        approximateFraction(wmax / mdx, &xNum, &xDenom);
        approximateFraction(hmax / mdy, &yNum, &yDenom);
        // The axis that needs more pixels per spot decides, as both axes share one resolution.
        const int automatic = std::max(xNum, yNum);
        qDebug() << "autoPixelsPerSpot" << automatic << "xNum" << xNum << "xDenom" << xDenom << "yNum" << yNum
                 << "yDenom" << yDenom << "maxSpotWidth" << wmax << "maxSpotHeight" << hmax << "mediandx" << mdx
                 << "mediandy" << mdy;
        space.pixelsPerMicron = float(automatic) / float(wmax);
        if (space.pixelsPerMicron > ppmMax)
            throw std::runtime_error("Optimized pixels per spot is too high. Using default pixels per spot.");
    } catch (const std::exception &e) {
        qDebug() << "Error calculating optimized pixels per spot: " << e.what();
        space.pixelsPerMicron = float(defaultPixelsPerSpot(*Settings::instance())) / float(wmax);
    }
    const QString groupName = group->name();
    // The default can exceed the limit too, so the limit is applied after the fallback.
    if (space.pixelsPerMicron > ppmMax) {
        space.pixelsPerMicron = ppmMax;
        Logger()->info(QStringLiteral("Images for group %1 will use %2 pixels per spot (max res. limited).")
                           .arg(groupName)
                           .arg(double(space.pixelsPerMicron) * wmax)
                           .toStdString());
    } else {
        Logger()->info(QStringLiteral("Images for group %1 will use %2 pixels per spot (optimized).")
                           .arg(groupName)
                           .arg(double(space.pixelsPerMicron) * wmax)
                           .toStdString());
    }
    space.pixelsPerSpot = checkedInt(double(space.pixelsPerMicron) * wmax);
    space.aspectRatio = float(space.physicalSize.width() / space.physicalSize.height());
    // Written as !(x > 0) so that zero and NaN are both refused.
    if (!std::isfinite(space.aspectRatio) || !(space.aspectRatio > 0))
        throw std::runtime_error("Image matrix too large. Maybe something is wrong with the log file?");
    // Whole pixels of 1 / pixelsPerMicron in both directions, rounded as the maps' matrices are: the
    // extent grows or shrinks to them, so that a map's width over its columns is its height over its rows.
    const double ppm = double(space.pixelsPerMicron);
    // A width of 221 at 0.25 pixels per micron is 55.25 pixels and becomes 55; the width then
    // shrinks to 220 below.
    space.pixelSize = QSize(checkedInt(std::round(space.physicalSize.width() * ppm)),
                            checkedInt(std::round(space.physicalSize.height() * ppm)));
    // (A side that is whole pixels already, to the float's precision, stays as it is.)
    const auto whole = [ppm](double side, int pixels) {
        const double snapped = pixels / ppm;
        return std::abs(snapped - side) > 1e-4 / ppm ? snapped : side;
    };
    // A side of zero pixels would snap to no extent at all and spoil the aspect ratio, so such a
    // space keeps its measured size.
    if (space.pixelSize.width() > 0 && space.pixelSize.height() > 0) {
        space.physicalSize = QSizeF(whole(space.physicalSize.width(), space.pixelSize.width()),
                                    whole(space.physicalSize.height(), space.pixelSize.height()));
        // Worked out again because the two sides may have been snapped by different amounts.
        space.aspectRatio = float(space.physicalSize.width() / space.physicalSize.height());
    }
    return space;
}
