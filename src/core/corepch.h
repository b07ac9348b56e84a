// Precompiled header of the core library and of the targets that reuse it; named <corepch.h> in
// target_precompile_headers so that the generated header names no folder of this clone.
#pragma once

#ifdef __cplusplus
#include <QtCore>
#include "mireloarray.h"
#endif
