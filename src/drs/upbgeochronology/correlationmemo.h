#pragma once

#include "mireloarray.h"

#include <QSharedPointer>
#include <QWeakPointer>

#include <functional>
#include <map>
#include <mutex>
#include <tuple>

class Selection;

// Error correlations of a selection already computed, served again while the selection, both columns
// and both channels' hashes (which cover their modification counters) and the ranges read are unchanged.
// Safe to use from several threads.
class CorrelationMemo
{
public:
    // A stretch of a channel's column: the column, the channel's hash and the first and last index read.
    struct Stretch
    {
        QSharedPointer<const arma::vec> column;
        uint hash = 0;
        quint64 first = 0;
        quint64 last = 0;
    };
    struct Value
    {
        double rho = 0.0;
        arma::uword pairs = 0;
    };

    // The stored value for these stretches, or compute()'s, which is then stored.
    Value value(const QSharedPointer<Selection> &selection, const Stretch &x, const Stretch &y,
                const std::function<Value()> &compute);

private:
    struct Entry
    {
        QWeakPointer<Selection> selection;
        QWeakPointer<const arma::vec> xColumn, yColumn;
        uint xHash, yHash;
        quint64 xFirst, xLast, yFirst, yLast;
        Value value;
    };
    using Key = std::tuple<const void *, const void *, const void *>;

    static bool holds(const Entry &entry, const QSharedPointer<Selection> &selection, const Stretch &x,
                      const Stretch &y);
    // Drops the entries whose selection or columns are gone.
    void sweepLocked();

    std::mutex m_lock;
    std::map<Key, Entry> m_entries;
    std::size_t m_sweepAt = 1024;
};
