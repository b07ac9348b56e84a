#pragma once

#include "shell/settings.h"

// Keys of the import: the automatic selections' baseline bounds, in seconds.
MIRELO_SETTING(WashinTime, "AutoSelections/WashinTime", double, 2.0)
MIRELO_SETTING(WashoutTime, "AutoSelections/WashoutTime", double, 10.0)
MIRELO_SETTING(MinTime, "AutoSelections/MinTime", double, 2.0)
MIRELO_SETTING(MaxTime, "AutoSelections/MaxTime", double, 30.0)

// Name matching of laser-log samples to reference materials.
MIRELO_SETTING(NameMatchingCutoff, "NameMatchingCutoff", double, 0.6)
MIRELO_SETTING(NameMatchingRemoveSuffixes, "NameMatchingRemoveSuffixes", bool, true)
