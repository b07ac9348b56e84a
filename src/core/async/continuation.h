#pragma once

#include "mirelocore.h"

#include <QFuture>
#include <QObject>
#include <QVariant>

#include <functional>

namespace async {

// Calls then with the future's first result in context's thread once the future has finished.
// Not called when the future ended cancelled or without a result, nor when context is gone first.
MIRELO_CORE_EXPORT void onResult(const QFuture<QVariant> &future, QObject *context,
                                 std::function<void(const QVariant &)> then);

// Calls then in context's thread once the future has finished, cancelled or not (unless context is gone).
MIRELO_CORE_EXPORT void onFinished(const QFuture<QVariant> &future, QObject *context, std::function<void()> then);

} // namespace async
