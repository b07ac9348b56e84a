#pragma once

#include "mirelocore.h"

namespace async {

// The cores the calling thread may run on (its affinity mask), at least 1, no more than its control
// group's CPU quota grants and no more than a limit the program set; Qt's ideal thread count is the
// machine's, whatever the process was allowed.
MIRELO_CORE_EXPORT int usableCores();

// From now on usableCores() gives at most cores (0: no limit), for a program told how many to use.
MIRELO_CORE_EXPORT void limitUsableCores(int cores);

} // namespace async
