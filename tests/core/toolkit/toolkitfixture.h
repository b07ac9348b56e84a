/*
 * Helpers with which toolkit tests set up a session and compare columns of numbers. The channel
 * and group builders register what they make in the one shared session, where it stays until
 * freshSession clears it, so a test that needs a known state calls that first. COMPARE_COLUMNS
 * joins same and text, so that a failed comparison prints both columns.
 */
#pragma once

#include "mireloarraymetatype.h"
#include "channels/timeseriesdata.h"
#include "datareductionscheme/datareductionscheme.h"
#include "log/log.h"
#include "results/resultsmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "splines/splinemanager.h"
#include "store/datamanager.h"

#include <QSettings>
#include <QStringList>

#include <cmath>
#include <functional>
#include <limits>

namespace toolkittest {

using Column = arma::Col<double>;
using ColumnPtr = QSharedPointer<Column>;
using ChannelPtr = QSharedPointer<TimeSeriesData>;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// The smallest scheme that can be instantiated: running it does nothing, and both widget getters
// return null.
class ToolScheme : public DataReductionScheme
{
    Q_OBJECT
public:
    explicit ToolScheme(const QString &name = QStringLiteral("X")) : DataReductionScheme(name) {}
    QWidget *settingsWidget() override { return nullptr; }
    QWidget *PTsettingsWidget() override { return nullptr; }

public Q_SLOTS:
    void runDRS() override {}
};

// An empty session: no channels, groups, samples, splines, results or program settings.
inline void freshSession()
{
    // Erases the stored settings of whatever application name is set at the time, not merely a
    // copy in memory.
    QSettings().clear();
    Session().data()->reset();
    Session().splines()->clear();
    Session().results()->clear();
}

inline ColumnPtr column(std::initializer_list<double> values)
{
    return ColumnPtr::create(Column(values));
}

// n points from t0 in steps of dt.
inline ColumnPtr axis(arma::uword n, double t0 = 0.0, double dt = 1.0)
{
    // For example, axis(3, 10, 0.5) gives 10, 10.5 and 11. It needs n of at least 1, because
    // regspace counts downwards when the end lies below the start.
    return ColumnPtr::create(t0 + dt * arma::regspace<Column>(0, double(n) - 1));
}

inline ChannelPtr channel(const QString &name, ColumnPtr time, ColumnPtr data,
                          TimeSeriesData::TimeSeriesType type = TimeSeriesData::tsInput)
{
    // The type goes to the series and to the registration alike, so the two cannot disagree.
    auto series = ChannelPtr::create(name, type, time, data);
    Session().data()->registerTimeSeries(type, series, true);
    return series;
}

inline QSharedPointer<SelectionGroup> group(const QString &name, SelectionGroup::SelectionGroupType type,
                                            Interpolator::InterpolatorType spline = Interpolator::MeanMean)
{
    auto g = Session().data()->createSelectionGroup(name, type);
    g->setSplineType(spline);
    return g;
}

inline QSharedPointer<Selection> select(const QSharedPointer<SelectionGroup> &g, double start, double end,
                                        const QString &name = QString())
{
    auto s = QSharedPointer<Selection>::create(g, start, end, false);
    if (!name.isEmpty())
        s->setName(name);
    // The constructor only links the selection to its group; this call puts it into the group, by
    // then already named.
    g->addSelection(s);
    return s;
}

// Returns the message of a standard exception, or a null string if nothing was thrown. Exceptions
// of other types pass through to the caller.
inline QString thrownText(const std::function<void()> &f)
{
    try {
        f();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// Element-wise equal within a relative tolerance, NaN matching NaN and infinities matching exactly.
inline bool same(const Column &a, const Column &b, double tol = 1e-12)
{
    if (a.n_elem != b.n_elem)
        return false;
    // The tolerance is relative for magnitudes above 1 and absolute below, so values near zero do
    // not need to match ever more closely. With tol 1e-12, values around 1e6 may differ by about
    // 1e-6.
    for (arma::uword i = 0; i < a.n_elem; ++i) {
        // NaN and infinities need their own branches: the difference would be NaN, no comparison
        // with it is true, and the pair would pass as equal.
        if (std::isnan(a[i]) || std::isnan(b[i])) {
            if (!(std::isnan(a[i]) && std::isnan(b[i])))
                return false;
        } else if (std::isinf(a[i]) || std::isinf(b[i])) {
            if (a[i] != b[i])
                return false;
        } else if (std::abs(a[i] - b[i]) > tol * std::max(1.0, std::max(std::abs(a[i]), std::abs(b[i])))) {
            return false;
        }
    }
    return true;
}

inline QString text(const Column &c)
{
    QStringList parts;
    // Twelve significant digits are shown, so columns that differ by less can fail a tight
    // tolerance and still print alike.
    for (double v : c)
        parts << QString::number(v, 'g', 12);
    return QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The log entries of one type added since a count.
inline QStringList entriesSince(unsigned long count, LogEntry::LogEntryType type)
{
    QStringList out;
    // The count is messageCount() taken before the action under test, which makes it the index of
    // the first new entry.
    for (unsigned long i = count; i < MiLog().messageCount(); ++i)
        if (MiLog().entryAt(i)->type() == type)
            out << MiLog().entryAt(i)->message();
    return out;
}

} // namespace toolkittest


// Both columns are expanded twice, so the arguments should have no side effects. A failure returns
// from the calling function, as with QVERIFY2.
#define COMPARE_COLUMNS(actual, expected, tol)                                                                         \
    QVERIFY2(toolkittest::same((actual), (expected), (tol)),                                                           \
             qPrintable(toolkittest::text(actual) + QStringLiteral(" != ") + toolkittest::text(expected)))
