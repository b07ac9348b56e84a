// Imports one file into the store, as the program would, and prints what happened as one JSON
// object: the importer's messages and errors, the log's warnings and errors, what the store holds
// afterwards and how long the import took (the process's start and plug-in discovery aside).
// Usage: damaged_import_child PLUGIN FILE [--no-check] [--set KEY=VALUE]... ("HDFSessionImporter"
// restores a session; "LaserLog" first loads one instrument channel, then reads the file as a laser
// log against it; any other importer is asked correctFormat first, unless --no-check says the user
// chose it; --set stores a setting first, a date format say).
#include "log/log.h"
#include "plugins/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>

#include <cstdio>
#include <memory>

namespace {

// Adds the log's warnings and errors since logFrom and what the store holds, and prints the report.
void print(QJsonObject report, unsigned long logFrom)
{
    QJsonArray log;
    const auto entries = MiLog().entries();
    for (size_t i = logFrom; i < entries.size(); ++i) {
        const auto &entry = entries.at(i);
        if (entry->type() >= LogEntry::leWarning)
            log.append(entry->message());
    }
    DataManager *data = Session().data();
    report.insert(QStringLiteral("log"), log);
    report.insert(QStringLiteral("channels"), data->timeSeriesCount(TimeSeriesData::AllTimeSeriesTypes));
    report.insert(QStringLiteral("files"), int(data->importedFilesList().size()));
    report.insert(QStringLiteral("samples"), int(data->samplesMetaDataList().size()));
    report.insert(QStringLiteral("logSamples"), int(data->laserLogSamples().size()));
    std::fputs(QJsonDocument(report).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

// The laser-log reader synchronises to instrument data, so one channel is loaded before the log is read.
int reportLaserLog(const QString &file, unsigned long logFrom)
{
    DataManager *data = Session().data();
    data->setIndexTime(QSharedPointer<arma::vec>::create(arma::vec{0.0, 1.0}));
    QElapsedTimer timer;
    timer.start();
    bool loaded = false;
    try {
        loaded = !data->importLaserLog(file, 0.0).isNull();
    } catch (const std::exception &error) {
        MiLog().error(QString::fromUtf8(error.what()));
    }
    QJsonObject report;
    report.insert(QStringLiteral("accepted"), true);
    report.insert(QStringLiteral("importMs"), double(timer.elapsed()));
    report.insert(QStringLiteral("messages"), QJsonArray());
    report.insert(QStringLiteral("errors"), QJsonArray());
    report.insert(QStringLiteral("finished"), 1);
    report.insert(QStringLiteral("loaded"), loaded);
    print(report, logFrom);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("mirelo-software"));
    QCoreApplication::setApplicationName(QStringLiteral("damaged_import_child"));
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    bool check = true;
    bool usable = arguments.size() >= 3;
    QSettings settings;
    settings.clear();
    for (int i = 3; usable && i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--no-check")) {
            check = false;
        } else if (arguments.at(i) == QLatin1String("--set") && i + 1 < arguments.size() &&
                   arguments.at(i + 1).contains(QLatin1Char('='))) {
            const QString setting = arguments.at(++i);
            settings.setValue(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
        } else {
            usable = false;
        }
    }
    settings.sync();
    if (!usable) {
        std::fputs("usage: damaged_import_child PLUGIN FILE [--no-check] [--set KEY=VALUE]...\n", stderr);
        return 2;
    }
    const QString plugin = arguments.at(1);
    const QString file = arguments.at(2);
    Plugins().findPlugins();
    const unsigned long logFrom = MiLog().messageCount();
    if (plugin == QLatin1String("LaserLog"))
        return reportLaserLog(file, logFrom);
    std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(plugin));
    if (!importer) {
        std::fprintf(stderr, "no importer %s\n", argv[1]);
        return 2;
    }
    importer->setFileName(file);

    QJsonObject report;
    QJsonArray messages;
    QJsonArray errors;
    int finished = 0;
    QObject::connect(importer.get(), &AbstractImporter::message, [&](const QString &m) { messages.append(m); });
    QObject::connect(importer.get(), &AbstractImporter::importError, [&](const QString &e) { errors.append(e); });
    QObject::connect(importer.get(), &AbstractImporter::finished, [&] { ++finished; });
    QElapsedTimer timer;
    timer.start();
    const bool accepted = plugin == QLatin1String("HDFSessionImporter") || !check || importer->correctFormat();
    if (accepted)
        importer->importData(true);
    const qint64 importMs = timer.elapsed();

    report.insert(QStringLiteral("accepted"), accepted);
    report.insert(QStringLiteral("importMs"), double(importMs));
    report.insert(QStringLiteral("messages"), messages);
    report.insert(QStringLiteral("errors"), errors);
    report.insert(QStringLiteral("finished"), finished);
    print(report, logFrom);
    return 0;
}
