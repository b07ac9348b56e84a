#pragma once

#include <QString>
#include <QStringList>

// What the last reduction run said of each scheme, by scheme name: whether it ran, its error when it
// failed, or why it was left out. Written by the run, read by the QA/QC modules and the window; safe
// on any thread.
namespace RunOutcomes {

enum class State { NotRun, Finished, Failed, Skipped };

struct Outcome
{
    State state = State::NotRun;
    // The error of a failed run, or the reason a scheme was left out.
    QString text;
};

void record(const QString &scheme, State state, const QString &text = QString());
Outcome last(const QString &scheme);
void clear();

// "No results to check: run the <what> scheme first", or the reason from the scheme's last run.
QString nothingToCheck(const QString &scheme, const QString &what);

} // namespace RunOutcomes
