#pragma once

#include "mirelocore.h"

#include <QFuture>
#include <QFutureInterface>
#include <QVariant>

#include <memory>
#include <mutex>

namespace async {

// A QVariant result completed later, on any thread: it finishes once, with one value or cancelled.
// Copies share the one result.
class MIRELO_CORE_EXPORT DeferredVariant
{
public:
    // Started at once.
    DeferredVariant();

    QFuture<QVariant> future() const;
    bool isFinished() const;

    // Reports the value and finishes; false (and nothing changes) when it has already finished.
    bool complete(const QVariant &value) const;
    // Finishes cancelled without a value; false when it has already finished.
    bool cancel() const;

private:
    struct State
    {
        std::mutex mutex;
        QFutureInterface<QVariant> interface;
    };
    std::shared_ptr<State> m_state;
};

} // namespace async
