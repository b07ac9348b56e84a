#pragma once

#include <QObject>
#include <QSharedPointer>

class Selection;
class SelectionGroup;

// The program's meta-enums and type names.
namespace MireloPlenar {
Q_NAMESPACE

// How live data from the laser controller is placed in time against the laser's own timing.
enum LiveDataAlignmentMode {
    AlignToStart = 0,
    AlignToEnd = 1,
    AlignToMaxCorrelation = 2,
    AlignToRisingEdge = 3,
    AlignToFallingEdge = 4
};
Q_ENUM_NS(LiveDataAlignmentMode)

// The kind of an expression filter of the data browser.
enum FilterType {
    ChannelName = 0,
    ChannelType = 1,
    GroupName = 2,
    GroupType = 3,
    SelectionName = 4,
    ResultValue = 5,
    ResultUncertainty = 6,
    ResultRelativeUncertainty = 7,
    Metadata = 8
};
Q_ENUM_NS(FilterType)

using GroupPtr = QSharedPointer<SelectionGroup>;
using SelectionPtr = QSharedPointer<Selection>;

// Makes the two pointer names and the filter kind known to the meta-type system; later calls change nothing.
void registerTypes();

} // namespace MireloPlenar
