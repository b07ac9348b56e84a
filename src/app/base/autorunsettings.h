#pragma once

#include "base/settings.h"

// The one switch of the automatic re-runs of the data reduction: the session window's "Re-crunch on
// change" and the preferences' buttons of both schemes show it alike.
MIRELO_SETTING(AutoRunDataReduction, "AutoRunDataReduction", bool, false)

namespace Settings {
// "Re-crunch on change", as the preferences' buttons read with the switch's state.
inline const char *const autoRunText = "Re-crunch on change";
} // namespace Settings
