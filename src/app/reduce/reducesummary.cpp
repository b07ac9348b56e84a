/*
 * Turns the counts, warnings and outputs a run has gathered into the text printed at its end, one
 * item to a line.
 */
#include "reduce/reducesummary.h"

#include <QObject>

// Sums over the groups: 3 and 2 selections give 5, no groups give 0.
int ReduceSummary::selections() const
{
    int count = 0;
    for (const int n : groups)
        count += n;
    return count;
}

QString ReduceSummary::text() const
{
    QStringList lines;
    lines << QObject::tr(
                 "Summary: %1 data file(s), %2 laser log(s), %3 selection(s) in %4 group(s), %5 warning(s), %6 s")
                 .arg(files)
                 .arg(laserLogs)
                 .arg(selections())
                 .arg(groups.size())
                 .arg(warnings.size())
                 .arg(seconds, 0, 'f', 2);
    // QMap iterates by key, so the groups are listed in the order of their names.
    for (auto it = groups.begin(); it != groups.end(); ++it)
        lines << QObject::tr("  group %1: %2 selection(s)").arg(it.key()).arg(it.value());
    for (const QString &warning : warnings)
        lines << QObject::tr("  warning: %1").arg(warning);
    for (const QString &output : outputs)
        lines << QObject::tr("  wrote %1").arg(output);
    return lines.join(QLatin1Char('\n'));
}
