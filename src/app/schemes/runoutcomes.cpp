/*
 * Holds a mutex-guarded table with the latest outcome of each scheme and words the message for a
 * check that has no results. A new record replaces the scheme's earlier one.
 */
#include "runoutcomes.h"

#include <QCoreApplication>
#include <QHash>

#include <mutex>

namespace RunOutcomes {

namespace {

std::mutex &outcomesMutex()
{
    static std::mutex mutex;
    return mutex;
}

QHash<QString, Outcome> &outcomes()
{
    static QHash<QString, Outcome> table;
    return table;
}

} // namespace

void record(const QString &scheme, State state, const QString &text)
{
    std::lock_guard<std::mutex> lock(outcomesMutex());
    outcomes().insert(scheme, Outcome{state, text});
}

Outcome last(const QString &scheme)
{
    std::lock_guard<std::mutex> lock(outcomesMutex());
    // A scheme without a record gives a default Outcome, whose state is NotRun.
    return outcomes().value(scheme);
}

void clear()
{
    std::lock_guard<std::mutex> lock(outcomesMutex());
    outcomes().clear();
}

QString nothingToCheck(const QString &scheme, const QString &what)
{
    // A copy, so the lock is already released while the text is translated.
    const Outcome outcome = last(scheme);
    switch (outcome.state) {
    case State::Failed:
        // Both values go into one arg() call: a "%1" inside the error text is then not taken for a
        // placeholder.
        return QCoreApplication::translate("RunOutcomes", "No results to check: the %1 run failed (%2)")
            .arg(what, outcome.text);
    case State::Skipped:
        return QCoreApplication::translate("RunOutcomes", "No results to check: the %1 scheme did not run (%2)")
            .arg(what, outcome.text);
    default:
        return QCoreApplication::translate("RunOutcomes", "No results to check: run the %1 scheme first").arg(what);
    }
}

} // namespace RunOutcomes
