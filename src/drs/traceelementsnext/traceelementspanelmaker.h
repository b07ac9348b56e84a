#pragma once

class QWidget;

// The maker of the scheme's settings panel, set by the library of the panel when it is linked in;
// without one (a program without widgets) the scheme has no panel.
namespace TraceElementsPanelMaker {

using Maker = QWidget *(*)();

void set(Maker maker);
// A new panel (the caller owns it); null without a maker.
QWidget *make();

} // namespace TraceElementsPanelMaker
