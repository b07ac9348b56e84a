#include "dataprocessor.h"

#include <QHash>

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
    // Posted to the scheme's thread, the holder's: nothing of this thread's call touches it afterwards.
    if (release)
        m_scheme->deleteLater();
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
