#include "async/continuation.h"

#include <QFutureWatcher>

namespace async {

void onFinished(const QFuture<QVariant> &future, QObject *context, std::function<void()> then)
{
    auto *watcher = new QFutureWatcher<QVariant>();
    watcher->moveToThread(context->thread());
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, std::move(then));
    // A context that goes first leaves the watcher to the end of its future.
    watcher->setFuture(future);
}

void onResult(const QFuture<QVariant> &future, QObject *context, std::function<void(const QVariant &)> then)
{
    onFinished(future, context, [future, then = std::move(then)] {
        if (!future.isCanceled() && future.resultCount() > 0)
            then(future.result());
    });
}

} // namespace async
