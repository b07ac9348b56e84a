/*
 * Turns the command line into a ReduceArguments value and checks that its options fit together.
 * Parsing goes in two stages: a loop sorts the words into options, laser logs and inputs, then a
 * series of checks decides which kind of run is meant and whether it is complete. Both stages stop
 * at the first fault, leaving its text in error and returning what was parsed so far. No file is
 * opened here; only names and suffixes are looked at.
 */
#include "reduce/reducearguments.h"

#include <QFileInfo>
#include <QObject>

namespace {

// Options that take one value, and --laser-log that takes every value up to the next option.
bool takesValue(const QString &option)
{
    // An option listed here also needs its own branch in parse, where the last else takes whatever
    // is left. --laser-log is not in the list because parse handles it before asking.
    static const QStringList options{QStringLiteral("--scheme"),
                                     QStringLiteral("--config"),
                                     QStringLiteral("--out"),
                                     QStringLiteral("--session"),
                                     QStringLiteral("--write-config"),
                                     QStringLiteral("--export-config"),
                                     QStringLiteral("--write-export-config"),
                                     QStringLiteral("--threads")};
    return options.contains(option);
}

} // namespace

QString ReduceArguments::schemeName(Scheme scheme)
{
    // Without a default branch a compiler can warn when a new scheme has no name here; None gives
    // an empty string.
    switch (scheme) {
    case Scheme::TraceElements:
        return QStringLiteral("trace-elements");
    case Scheme::UPb:
        return QStringLiteral("u-pb");
    case Scheme::None:
        break;
    }
    return QString();
}

QString ReduceArguments::usage()
{
    // Kept by hand: parse does not read this text, so a new or changed option has to be entered
    // here as well.
    return QStringLiteral(
        "Usage:\n"
        "  mirelo-reduce INPUT... --scheme trace-elements|u-pb [--config FILE.json] [--laser-log FILE...]\n"
        "                --out RESULTS.xlsx|RESULTS.csv [--session OUT.mi4] [--export-config FILE.json]\n"
        "  mirelo-reduce --session IN.mi4 [--scheme trace-elements|u-pb] [--config FILE.json] --out RESULTS...\n"
        "  mirelo-reduce --write-config FILE.json|- --scheme trace-elements|u-pb\n"
        "  mirelo-reduce --write-export-config FILE.json|-\n"
        "\n"
        "INPUT: data files or folders of data files. Without a laser log the selections come from the signal.\n"
        "Options:\n"
        "  --scheme NAME       trace-elements or u-pb (a re-run: the one its session ran)\n"
        "  --config FILE       the run's settings (JSON; --write-config writes the defaults)\n"
        "  --laser-log FILE... laser logs to synchronise and make the selections from\n"
        "  --out FILE          the result tables: a workbook (.xlsx) or comma-separated files (.csv)\n"
        "  --session FILE      write the reduced session there (with INPUT), or re-run it (without)\n"
        "  --export-config FILE  the export options (JSON; --write-export-config writes the defaults)\n"
        "  --threads N         use at most N cores (default: those the process may run on)\n"
        "  --verbose           the program's own log lines on standard error\n"
        "  --help\n"
        "Exit codes: 0 done, 1 the reduction failed, 2 bad arguments or input. An interrupted run\n"
        "(SIGINT, SIGTERM, SIGHUP) removes its temporary files and ends by the signal.\n");
}

ReduceArguments ReduceArguments::parse(const QStringList &arguments, QString &error)
{
    ReduceArguments parsed;
    // An empty error is how the caller knows that parsing succeeded, so text from earlier use must
    // go.
    error.clear();
    bool inLaserLogs = false;
    // Remembers that the option was given, which an empty list of logs alone cannot tell.
    bool sawLaserLog = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument.startsWith(QLatin1String("--"))) {
            // Any option ends the list of laser logs: in "--laser-log a.log b.log --verbose c.d"
            // the logs are a.log and b.log, and c.d is an input.
            inLaserLogs = false;
            if (argument == QLatin1String("--help")) {
                parsed.help = true;
                continue;
            }
            if (argument == QLatin1String("--verbose")) {
                parsed.verbose = true;
                continue;
            }
            if (argument == QLatin1String("--laser-log")) {
                inLaserLogs = true;
                sawLaserLog = true;
                continue;
            }
            // Has to come before the test for a value, so that an unknown option at the end of the
            // line is reported as unknown rather than as lacking a value.
            if (!takesValue(argument)) {
                error = QObject::tr("unknown option %1").arg(argument);
                return parsed;
            }
            // Only a double dash marks the next word as an option, so the single "-" that stands
            // for standard output is accepted as a value.
            if (i + 1 >= arguments.size() || arguments.at(i + 1).startsWith(QLatin1String("--"))) {
                error = QObject::tr("%1 needs a value").arg(argument);
                return parsed;
            }
            // Steps past the value, which the loop would otherwise take for an input. When an
            // option is repeated, its last value counts.
            const QString value = arguments.at(++i);
            if (argument == QLatin1String("--scheme")) {
                if (value == QLatin1String("trace-elements"))
                    parsed.scheme = Scheme::TraceElements;
                else if (value == QLatin1String("u-pb"))
                    parsed.scheme = Scheme::UPb;
                else {
                    error = QObject::tr("unknown scheme \"%1\" (trace-elements or u-pb)").arg(value);
                    return parsed;
                }
            } else if (argument == QLatin1String("--config")) {
                parsed.config = value;
            } else if (argument == QLatin1String("--out")) {
                parsed.out = value;
            } else if (argument == QLatin1String("--session")) {
                parsed.session = value;
            } else if (argument == QLatin1String("--export-config")) {
                parsed.exportConfig = value;
            } else if (argument == QLatin1String("--write-export-config")) {
                parsed.writeExportConfig = value;
            } else if (argument == QLatin1String("--threads")) {
                // toInt clears the flag for text such as "2.5" or "four"; "0" and "-1" are whole
                // numbers and fail the second test.
                bool whole = false;
                parsed.threads = value.toInt(&whole);
                if (!whole || parsed.threads < 1) {
                    error = QObject::tr("--threads %1: a whole number of at least 1").arg(value);
                    return parsed;
                }
            } else {
                // Only --write-config is left at this point. An option added to takesValue without
                // a branch above would be stored here by mistake.
                parsed.writeConfig = value;
            }
            continue;
        }
        if (inLaserLogs)
            parsed.laserLogs << argument;
        else
            parsed.inputs << argument;
    }
    // Help needs no complete command, so the checks below are skipped.
    if (parsed.help)
        return parsed;
    // Tested before the scheme, because the export defaults do not depend on one.
    if (!parsed.writeExportConfig.isEmpty()) {
        if (!parsed.inputs.isEmpty() || !parsed.out.isEmpty() || !parsed.writeConfig.isEmpty() ||
            !parsed.exportConfig.isEmpty() || !parsed.config.isEmpty())
            error = QObject::tr("--write-export-config takes no other option");
        return parsed;
    }
    // A re-run takes the scheme its session ran when none is named.
    if (parsed.scheme == Scheme::None && (!parsed.rerun() || !parsed.writeConfig.isEmpty())) {
        // --write-config needs a scheme even without inputs, since the defaults it writes differ
        // by scheme.
        error = QObject::tr("--scheme is missing (trace-elements or u-pb)");
        return parsed;
    }
    // Returns before the checks for input and --out, which writing a config does not need.
    if (!parsed.writeConfig.isEmpty()) {
        if (!parsed.inputs.isEmpty() || !parsed.out.isEmpty() || !parsed.exportConfig.isEmpty())
            error = QObject::tr("--write-config takes only --scheme");
        return parsed;
    }
    // Catches "--laser-log --out r.csv", where the next option ends the list before it holds a
    // file. Ignoring it would quietly make the selections from the signal instead.
    if (sawLaserLog && parsed.laserLogs.isEmpty()) {
        error = QObject::tr("--laser-log needs at least one file");
        return parsed;
    }
    if (parsed.inputs.isEmpty() && parsed.session.isEmpty()) {
        error = QObject::tr("no input: give data files or folders, or --session IN.mi4");
        return parsed;
    }
    // A re-run starts from a stored session and has no data files for the logs to be synchronised
    // with.
    if (parsed.rerun() && !parsed.laserLogs.isEmpty()) {
        error = QObject::tr("--laser-log needs data files or folders");
        return parsed;
    }
    if (parsed.out.isEmpty()) {
        error = QObject::tr("--out is missing");
        return parsed;
    }
    // Takes the part after the last dot in lower case, so "run.v2.XLSX" counts as xlsx, while a
    // name without a dot is refused.
    const QString suffix = QFileInfo(parsed.out).suffix().toLower();
    if (suffix != QLatin1String("xlsx") && suffix != QLatin1String("csv")) {
        error = QObject::tr("--out %1: the results are written as .xlsx or .csv").arg(parsed.out);
        return parsed;
    }
    if (!parsed.rerun() && !parsed.session.isEmpty() &&
        QFileInfo(parsed.session).suffix().toLower() != QLatin1String("mi4")) {
        // Applies only when the session is written from inputs; the name of a session to re-run is
        // not checked here.
        error = QObject::tr("--session %1: a session file ends in .mi4").arg(parsed.session);
        return parsed;
    }
    return parsed;
}
