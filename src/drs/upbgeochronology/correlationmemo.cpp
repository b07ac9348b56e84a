/*
 * Looks a correlation up by the addresses of the selection and its two columns, and serves the
 * entry only when holds() confirms the same live objects, hashes and index ranges. On a miss it
 * computes the value and then stores it. Entries hold weak pointers, so the memo keeps no
 * selection or column alive. The map and its sweep limit are shared between threads under m_lock.
 */
#include "correlationmemo.h"

#include "selections/selection.h"

#include <algorithm>

CorrelationMemo::Value CorrelationMemo::value(const QSharedPointer<Selection> &selection, const Stretch &x,
                                              const Stretch &y, const std::function<Value()> &compute)
{
    const Key key{selection.data(), x.column.data(), y.column.data()};
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_entries.find(key);
        if (found != m_entries.end() && holds(found->second, selection, x, y))
            return found->second.value;
    }
    // Runs without the lock, so a slow computation does not hold up other threads. Two threads
    // that miss on the same key both compute, and the entry stored last stays.
    const Value computed = compute();
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_entries.size() >= m_sweepAt) {
        sweepLocked();
        // The limit follows what survived: 3000 live entries put the next sweep at 6000, which
        // spreads the cost of a full pass over many insertions.
        m_sweepAt = std::max<std::size_t>(1024, 2 * m_entries.size());
    }
    // An entry that failed holds() has this same key, so it is replaced here.
    m_entries[key] = Entry{selection.toWeakRef(),
                           x.column.toWeakRef(),
                           y.column.toWeakRef(),
                           x.hash,
                           y.hash,
                           x.first,
                           x.last,
                           y.first,
                           y.last,
                           computed};
    return computed;
}

bool CorrelationMemo::holds(const Entry &entry, const QSharedPointer<Selection> &selection, const Stretch &x,
                            const Stretch &y)
{
    // A live weak pointer equal to the given one is that very object, not another at a reused address.
    return entry.selection.toStrongRef() == selection && entry.xColumn.toStrongRef() == x.column &&
           entry.yColumn.toStrongRef() == y.column && entry.xHash == x.hash && entry.yHash == y.hash &&
           entry.xFirst == x.first && entry.xLast == x.last && entry.yFirst == y.first && entry.yLast == y.last;
}

void CorrelationMemo::sweepLocked()
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const Entry &e = it->second;
        if (e.selection.isNull() || e.xColumn.isNull() || e.yColumn.isNull())
            it = m_entries.erase(it);
        else
            ++it;
    }
}
