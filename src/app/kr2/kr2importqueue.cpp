/*
 * Queues import jobs and starts each one when the token of the job before it has been released.
 */
#include "kr2/kr2importqueue.h"

#include "kr2/kr2uncaught.h"
#include "log/log.h"

#include <QCoreApplication>
#include <QPointer>

namespace {
class ChainEnd
{
public:
    explicit ChainEnd(std::function<void()> ended) : m_ended(std::move(ended)) {}
    ~ChainEnd() { m_ended(); }

private:
    std::function<void()> m_ended;
};
} // namespace

KR2ImportQueue *KR2ImportQueue::instance()
{
    static KR2ImportQueue *queue = [] {
        auto *made = new KR2ImportQueue;
        // The first call may come from another thread, and a parent must live on the same thread
        // as its child, so the move comes first.
        made->moveToThread(QCoreApplication::instance()->thread());
        made->setParent(QCoreApplication::instance());
        return made;
    }();
    return queue;
}

void KR2ImportQueue::enqueue(Job job)
{
    m_jobs.enqueue(std::move(job));
    if (!m_running)
        runNext();
}

void KR2ImportQueue::runNext()
{
    if (m_jobs.isEmpty()) {
        m_running = false;
        return;
    }
    m_running = true;
    const Job job = m_jobs.dequeue();
    QPointer<KR2ImportQueue> self(this);
    const Token token = std::make_shared<ChainEnd>([self] {
        // Queued, because the token may be released on any thread or inside the job itself.
        if (self)
            QMetaObject::invokeMethod(
                self.data(), [self] { self->runNext(); }, Qt::QueuedConnection);
    });
    runReportingUncaught(MI_ORIGIN, [&] { job(token); });
}
