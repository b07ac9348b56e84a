/*
 * Waits for a future by polling its state every half millisecond or so, which needs no event loop.
 */
#include "async/timedwait.h"

#include <QElapsedTimer>
#include <QThread>

namespace async {

bool waitFor(const QFuture<QVariant> &future, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!future.isFinished()) {
        if (clock.elapsed() >= timeoutMs)
            return false;
        QThread::usleep(500);
    }
    return true;
}

QVariant resultWithin(const QFuture<QVariant> &future, int timeoutMs, bool *ok)
{
    // The wait comes first, so after a timeout the result is not touched; a future already
    // finished counts even with timeoutMs 0.
    const bool answered = waitFor(future, timeoutMs) && !future.isCanceled() && future.resultCount() > 0;
    if (ok)
        *ok = answered;
    return answered ? future.result() : QVariant();
}

} // namespace async
