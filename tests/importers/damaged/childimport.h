#pragma once

#include "childprocess.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// One import of a file by the child program beside the test, with what it reported.
struct ChildImport
{
    ChildProcess::Outcome outcome;
    QJsonObject report;

    QStringList texts(const char *key) const
    {
        QStringList out;
        for (const QJsonValue &value : report.value(QLatin1String(key)).toArray())
            out << value.toString();
        return out;
    }
    int number(const char *key) const { return report.value(QLatin1String(key)).toInt(-1); }

    // check false: the user chose the importer, so its format check is not asked. Settings
    // ("key=value") are stored in the child before it imports.
    static ChildImport run(const QString &plugin, const QString &file, int timeLimitMs, bool check = true,
                           const QStringList &settings = {})
    {
        ChildImport import;
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/damaged_import_child");
        QStringList arguments{plugin, file};
        if (!check)
            arguments << QStringLiteral("--no-check");
        for (const QString &setting : settings)
            arguments << QStringLiteral("--set") << setting;
        import.outcome = ChildProcess::run(program, arguments, timeLimitMs);
        import.report = QJsonDocument::fromJson(import.outcome.output.trimmed().split('\n').last()).object();
        return import;
    }
};
