#pragma once

#include <QString>
#include <QStringList>

// The command line of the reduction program, parsed and checked for what can be checked without
// reading any file.
struct ReduceArguments
{
    enum class Scheme { None, TraceElements, UPb };

    QStringList inputs;
    Scheme scheme = Scheme::None;
    QString config;
    // The export form's options over the config's "export".
    QString exportConfig;
    QStringList laserLogs;
    QString out;
    // With inputs: where the session is written; without: the session that is re-run.
    QString session;
    // --write-config: the default config of the scheme goes to this file ("-": standard output).
    QString writeConfig;
    // --write-export-config: the default export options go to this file ("-": standard output).
    QString writeExportConfig;
    // --threads: the cores the run may use (0: those the process may run on).
    int threads = 0;
    bool verbose = false;
    bool help = false;

    bool rerun() const { return inputs.isEmpty() && !session.isEmpty(); }

    // The arguments without the program name; error is empty on success.
    static ReduceArguments parse(const QStringList &arguments, QString &error);
    static QString usage();
    static QString schemeName(Scheme scheme);
};
