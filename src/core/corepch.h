// Precompiled header of the core library and of the targets that reuse it.
#pragma once

#ifdef __cplusplus
#include <QtCore>
#include "mireloarray.h"
#endif
