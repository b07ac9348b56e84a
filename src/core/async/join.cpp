/*
 * Joins two futures by giving both the same callback through onFinished and completing a
 * DeferredVariant in the later call.
 */
#include "async/join.h"

#include "async/continuation.h"
#include "async/deferredvariant.h"

#include <memory>

namespace async {

namespace {
bool hasValue(const QFuture<QVariant> &future)
{
    return !future.isCanceled() && future.resultCount() > 0;
}
} // namespace

QFuture<QVariant> join(const QFuture<QVariant> &first, const QFuture<QVariant> &second, QObject *context)
{
    DeferredVariant joined;
    auto remaining = std::make_shared<int>(2);
    auto done = [joined, remaining, first, second] {
        // The count goes from 2 to 1 to 0. It needs no lock because both calls run in context's
        // thread, one after the other.
        if (--*remaining > 0)
            return;
        if (hasValue(first) && hasValue(second))
            joined.complete(QVariantList{first.result(), second.result()});
        else
            joined.cancel();
    };
    onFinished(first, context, done);
    onFinished(second, context, done);
    return joined.future();
}

} // namespace async
