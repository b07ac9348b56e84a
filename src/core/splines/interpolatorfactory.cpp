// Interpolator::create: one case per type number.
#include "splines/akimasplineinterpolator.h"
#include "splines/interpolator.h"
#include "splines/linearfitinterpolator.h"
#include "splines/meaninterpolator.h"
#include "splines/medianinterpolator.h"
#include "splines/nearestinterpolator.h"
#include "splines/newsplineinterpolator.h"
#include "splines/nodatainterpolator.h"
#include "splines/stepaverageinterpolator.h"
#include "splines/stepbackwardinterpolator.h"
#include "splines/stepforwardinterpolator.h"
#include "splines/steplinearinterpolator.h"
#include "splines/weightedlinearfitinterpolator.h"

#include <stdexcept>

// Hands x, y and w to the chosen constructor; an exception thrown there reaches the caller. Only
// the weighted line and the splines receive w. Its default is empty, and a spline whose w is
// shorter than x is marked failed and evaluates to NaN.
Interpolator *Interpolator::create(Interpolator::InterpolatorType type, const MireloArray &x, const MireloArray &y,
                                   const MireloArray &w)
{
    switch (type) {
    case NoData:
        return new NoDataInterpolator();
    case MeanMean:
        return new MeanInterpolator(x, y);
    case MeanMedian:
        return new MedianInterpolator(x, y);
    case LinearFit:
        return new LinearFitInterpolator(x, y);
    case WeightedLinearFit:
        return new WeightedLinearFitInterpolator(x, y, w);
    case StepLinear:
        return new StepLinearInterpolator(x, y);
    case StepForward:
        return new StepForwardInterpolator(x, y);
    case StepBackward:
        return new StepBackwardInterpolator(x, y);
    case StepAverage:
        return new StepAverageInterpolator(x, y);
    case Nearest:
        return new NearestInterpolator(x, y);
    case Akima:
        return new AkimaSplineInterpolator(x, y);
    case Spline_NoSmoothing:
        // A factor of 0 means one fit at a fixed parameter, without a search.
        return new NewSplineInterpolator(x, y, w, 0.0);
    case Spline_Smooth1:
    case Spline_Smooth2:
    case Spline_Smooth3:
    case Spline_Smooth4:
    case Spline_Smooth5:
    case Spline_Smooth6:
    case Spline_Smooth7:
    case Spline_Smooth8:
    case Spline_Smooth9:
    case Spline_Smooth10: {
        // The index is the distance from Spline_Smooth1, so these ten enumerators must stay
        // consecutive and in table order. Spline_Smooth3 is 15, 15 - 13 = 2, which picks 0.3.
        static const double factors[] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0};
        return new NewSplineInterpolator(x, y, w, factors[int(type) - int(Spline_Smooth1)]);
    }
    case Spline_AutoSmooth:
        // A negative factor makes the constructor search for the smoothing itself.
        return new NewSplineInterpolator(x, y, w, -1.0);
    }
    // Reached only by a number that matches no enumerator, such as a cast integer.
    throw std::runtime_error("Invalid spline type requested.");
}
