#pragma once

#include <QMetaType>
#include <qcustomplot.h>

namespace MireloPlenar {

// How the cells of the data table are coloured.
enum ColorMode : int {
    NoColor = 0,          // "None"
    GroupChannel = 1,     // "Group/channel": the result through the gradient over the group's range
    GroupOutliers = 2,    // "Group/outliers": the group's rejected values in red
    SelectionChannel = 3, // "Selection/channel": the selection's own data through the gradient
};

} // namespace MireloPlenar

Q_DECLARE_METATYPE(MireloPlenar::ColorMode)

// The colour options of the data table.
struct ColorState
{
    MireloPlenar::ColorMode mode = MireloPlenar::NoColor;
    QCPColorGradient gradient = QCPColorGradient(QCPColorGradient::gpIon);
    bool highlightChannels = false;
    bool highlightGroups = false;
};

Q_DECLARE_METATYPE(ColorState)
