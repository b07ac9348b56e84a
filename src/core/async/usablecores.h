#pragma once

#include "mirelocore.h"

namespace async {

// The cores the calling thread may run on (its affinity mask), at least 1; Qt's ideal thread
// count is the machine's, whatever the process was allowed.
MIRELO_CORE_EXPORT int usableCores();

} // namespace async
