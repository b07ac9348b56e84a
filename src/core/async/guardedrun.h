#pragma once

#include "mirelocore.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

#include <exception>
#include <functional>

// Helpers for work on the global thread pool that must not lose what the work throws.
namespace async {

// Runs body here and returns what it threw (null when it returned normally).
MIRELO_CORE_EXPORT std::exception_ptr guarded(const std::function<void()> &body);

// Runs body on the global pool. Whatever it throws is caught on the worker and handed to
// failed (on the worker, before the future finishes); the future itself never holds an exception.
MIRELO_CORE_EXPORT QFuture<void> runGuarded(std::function<void()> body, std::function<void(std::exception_ptr)> failed);

// Calls callback in context's thread when the watcher reports the end of its future.
MIRELO_CORE_EXPORT QMetaObject::Connection whenFinished(QFutureWatcher<void> &watcher, QObject *context,
                                                        std::function<void()> callback);

// Runs body on the global pool like runGuarded, then calls then in context's thread with what
// body threw (null when it returned normally). The watcher is made and released here, and then
// is not called when context is gone first. Returns the work's future.
MIRELO_CORE_EXPORT QFuture<void> runThen(std::function<void()> body, QObject *context,
                                         std::function<void(std::exception_ptr)> then);

// The text of a caught exception: what() of a standard exception, else "unknown error".
MIRELO_CORE_EXPORT QString describe(std::exception_ptr error);

} // namespace async
