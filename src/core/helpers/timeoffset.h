#pragma once

#include "mireloarray.h"
#include "mirelocore.h"

namespace MireloHelpers {

// Offsets in seconds between a signal (t, y) and a laser series, as the signal clock minus the
// laser clock. NaN when a column is empty or the two columns of a pair differ in length.

// Cross-correlation of the signal and the laser series on a common grid, then moved onto the
// signal's edges at the laser's switches where the signal shows them.
MIRELO_CORE_EXPORT double timeOffset(const arma::Col<double> &t1, const arma::Col<double> &y1,
                                     const arma::Col<double> &t2, const arma::Col<double> &y2);

// First rise of the signal against the first laser-on sample; throws when the laser never fires.
MIRELO_CORE_EXPORT double offsetForOnOffToMatchRisingEdge(const arma::Col<double> &t, const arma::Col<double> &y,
                                                          const arma::Col<double> &tl, const arma::Col<double> &onOff);

// Last fall of the signal against the last laser-on sample; throws when the laser never fires.
MIRELO_CORE_EXPORT double offsetForOnOffToMatchFallingEdge(const arma::Col<double> &t, const arma::Col<double> &y,
                                                           const arma::Col<double> &tl, const arma::Col<double> &onOff);

} // namespace MireloHelpers
