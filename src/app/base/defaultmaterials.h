#pragma once

#include "base/settings.h"

// The preferences' default primary materials, with the defaults the preferences show.
MIRELO_SETTING(DefaultTraceElementsRM, "TraceElements/defaultRM", QString, QStringLiteral("G_NIST610"))
MIRELO_SETTING(DefaultUPbRM, "UPb_Geochron/defaultRM", QString, QStringLiteral("Z_91500"))
