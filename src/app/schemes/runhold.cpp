#include "dataprocessor.h"

#include <QHash>
#include <QMetaObject>

#include <mutex>

namespace {

struct Holds
{
    int count = 0;
    bool retired = false;
};

std::mutex &holdsMutex()
{
    static std::mutex mutex;
    return mutex;
}

QHash<const QObject *, Holds> &holdsTable()
{
    static QHash<const QObject *, Holds> table;
    return table;
}

} // namespace

DataProcessor::RunHold::RunHold(QObject *scheme) : m_scheme(scheme)
{
    if (!m_scheme)
        return;
    std::lock_guard<std::mutex> lock(holdsMutex());
    ++holdsTable()[m_scheme].count;
}

DataProcessor::RunHold::~RunHold()
{
    if (!m_scheme)
        return;
    bool release = false;
    {
        std::lock_guard<std::mutex> lock(holdsMutex());
        auto it = holdsTable().find(m_scheme);
        if (it == holdsTable().end() || --it->count > 0)
            return;
        release = it->retired;
        holdsTable().erase(it);
    }
    // Deleted on the scheme's thread, the holder's: nothing of this thread's call touches it afterwards.
    // The table's lock, taken there first, orders the deletion after everything this run did with it.
    if (release) {
        QObject *scheme = m_scheme;
        QMetaObject::invokeMethod(
            scheme,
            [scheme] {
                {
                    const std::lock_guard<std::mutex> lock(holdsMutex());
                }
                delete scheme;
            },
            Qt::QueuedConnection);
    }
}

void DataProcessor::retire(QObject *scheme)
{
    if (!scheme)
        return;
    {
        std::lock_guard<std::mutex> lock(holdsMutex());
        auto it = holdsTable().find(scheme);
        if (it != holdsTable().end() && it->count > 0) {
            it->retired = true;
            return;
        }
    }
    scheme->deleteLater();
}
