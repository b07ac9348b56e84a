/*
 * Wraps a QFutureInterface in state shared by all copies, so that any of them can finish the one
 * future. complete and cancel check and report under the same mutex: of two racing calls, one
 * returns true and the other false.
 */
#include "async/deferredvariant.h"

namespace async {

DeferredVariant::DeferredVariant() : m_state(std::make_shared<State>())
{
    m_state->interface.reportStarted();
}

QFuture<QVariant> DeferredVariant::future() const
{
    return m_state->interface.future();
}

bool DeferredVariant::isFinished() const
{
    return m_state->interface.isFinished();
}

bool DeferredVariant::complete(const QVariant &value) const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_state->interface.isFinished())
        return false;
    // Stored before the finish is reported, so that whoever the finish wakes finds the value.
    m_state->interface.reportResult(value);
    m_state->interface.reportFinished();
    return true;
}

bool DeferredVariant::cancel() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_state->interface.isFinished())
        return false;
    m_state->interface.reportCanceled();
    m_state->interface.reportFinished();
    return true;
}

} // namespace async
