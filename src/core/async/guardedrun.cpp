/*
 * Runs work on the thread pool and carries its exceptions out as exception_ptr values. guarded
 * does the catching, runGuarded applies it on a worker, and runThen adds a watcher that brings the
 * outcome to the context's thread.
 */
#include "guardedrun.h"

#include <QtConcurrent>

namespace async {

std::exception_ptr guarded(const std::function<void()> &body)
{
    try {
        body();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

QFuture<void> runGuarded(std::function<void()> body, std::function<void(std::exception_ptr)> failed)
{
    return QtConcurrent::run([body = std::move(body), failed = std::move(failed)] {
        // An empty failed is allowed; the exception is then dropped.
        if (std::exception_ptr error = guarded(body))
            if (failed)
                failed(error);
    });
}

QMetaObject::Connection whenFinished(QFutureWatcher<void> &watcher, QObject *context, std::function<void()> callback)
{
    return QObject::connect(&watcher, &QFutureWatcherBase::finished, context, std::move(callback));
}

QFuture<void> runThen(std::function<void()> body, QObject *context, std::function<void(std::exception_ptr)> then)
{
    // Shared by the worker's failure handler and the finished handler; it stays null when body
    // returns normally.
    auto error = std::make_shared<std::exception_ptr>();
    auto *watcher = new QFutureWatcher<void>();
    watcher->moveToThread(context->thread());
    // The watcher has no parent and deletes itself after the finish, even when context is gone.
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [error, then = std::move(then)] { then(*error); });
    const QFuture<void> future = runGuarded(std::move(body), [error](std::exception_ptr e) { *error = e; });
    // Set after the connections, so that even a body that ends at once is reported to them.
    watcher->setFuture(future);
    return future;
}

QString describe(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &caught) {
        return QString::fromUtf8(caught.what());
    } catch (...) {
    }
    // Reached for a null error too, since nothing is rethrown then.
    return QStringLiteral("unknown error");
}

} // namespace async
