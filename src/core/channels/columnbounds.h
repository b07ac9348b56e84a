#pragma once

#include "mirelocore.h"

#include <QtGlobal>

// Smallest and largest value of a column, taken block by block (for example while the column is read),
// in the form a channel stores its bounds.
class MIRELO_CORE_EXPORT ColumnBounds
{
public:
    // Data values: NaN and both infinities are passed over, and a column without a finite value has NaN
    // bounds. Time values: only NaN is passed over, and a column of NaN has bounds +inf and -inf.
    enum Kind { DataValues, TimeValues };

    explicit ColumnBounds(Kind kind);
    // The bounds of `count` values whose min() and max() were these (as a channel stores them), to which
    // more values can be added.
    static ColumnBounds taken(Kind kind, quint64 count, double min, double max);

    // Takes `count` more values; with `copyTo`, also copies them there in the same pass.
    void add(const double *values, quint64 count, double *copyTo = nullptr);
    // Takes the values another one of the same kind took, as if they followed (blocks scanned apart,
    // joined in order, give what adding the blocks in order gives). Throws for another kind.
    void add(const ColumnBounds &other);

    Kind kind() const { return m_kind; }
    // The values taken so far.
    quint64 count() const { return m_count; }
    // NaN while no value has been taken.
    double min() const;
    double max() const;

private:
    bool finite() const;

    Kind m_kind;
    quint64 m_count = 0;
    double m_low;
    double m_high;
};
