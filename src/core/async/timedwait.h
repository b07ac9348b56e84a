#pragma once

#include "mirelocore.h"

#include <QFuture>
#include <QVariant>

namespace async {

// Blocks the calling thread, without running its event loop, until the future has finished or
// timeoutMs have passed; true when it finished in time.
MIRELO_CORE_EXPORT bool waitFor(const QFuture<QVariant> &future, int timeoutMs);

// The first result when the future finished in time with one; an invalid value and false otherwise.
MIRELO_CORE_EXPORT QVariant resultWithin(const QFuture<QVariant> &future, int timeoutMs, bool *ok = nullptr);

} // namespace async
