#pragma once

class QWidget;
class UPbGeochronology;

// The maker of the scheme's settings panel, set by the library of the panel when it is linked in;
// without one (a program without widgets) the scheme has no panel.
namespace UPbPanelMaker {

using Maker = QWidget *(*)(UPbGeochronology *scheme);

void set(Maker maker);
// A new panel for the scheme (the caller owns it); null without a maker.
QWidget *make(UPbGeochronology *scheme);

} // namespace UPbPanelMaker
