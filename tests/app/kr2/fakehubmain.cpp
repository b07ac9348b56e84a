// The fake hub as a program: listens on 127.0.0.1 (port from --port, default 8888), answers
// "Version", the patterns and run history of tests/data/kr2, pushes an event after every "Version"
// call, and prints each request and call it receives.
#include "fakekr2hub.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace {
// A file that can't be opened gives a null value, which dumps as "null"; text that isn't JSON
// gives a discarded value, since parse is called with exceptions turned off.
nlohmann::json readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nlohmann::json();
    return nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("port"), QStringLiteral("Port to listen on."), QStringLiteral("port"), QStringLiteral("8888")});
    parser.addOption(
        {QStringLiteral("data"), QStringLiteral("Folder of patterns.json and tavrel.json."), QStringLiteral("folder")});
    parser.process(app);

    FakeKr2Hub hub;
    if (!hub.listen(quint16(parser.value(QStringLiteral("port")).toUInt()))) {
        std::fprintf(stderr, "kr2fakehub: cannot listen on port %s\n",
                     qPrintable(parser.value(QStringLiteral("port"))));
        return 1;
    }
    // With --data the replies are the two files' JSON, parsed and dumped again as text. Without it
    // both calls get the text of an empty list, so they still succeed instead of ending in the
    // unknown method error.
    const QString data = parser.value(QStringLiteral("data"));
    if (!data.isEmpty()) {
        hub.setReply(QStringLiteral("GetPatternInfo"), readJson(data + QStringLiteral("/patterns.json")).dump());
        hub.setReply(QStringLiteral("GetTavrelInfo"), readJson(data + QStringLiteral("/tavrel.json")).dump());
    } else {
        hub.setReply(QStringLiteral("GetPatternInfo"), "[]");
        hub.setReply(QStringLiteral("GetTavrelInfo"), "[]");
    }
    hub.setReply(QStringLiteral("GetTavrelStatus"),
                 R"({"IsConnected":true,"IpAddress":"127.0.0.1","SyncEnabled":true,"IsConfigured":true,"Timeout":30})");
    hub.setReply(QStringLiteral("KR2Command:GetLaserWarmupTime"), 0);
    hub.setReply(QStringLiteral("KR2Command:GetWashoutDelay"), 0);
    // The hook runs on the hub's own thread after the answer has been sent, so the client sees the
    // "Version" result before the event. pushEvent can be called from there because the hub runs
    // work directly when already on its thread.
    hub.setOnInvoked([&hub](const QString &method, const nlohmann::json &) {
        if (method == QLatin1String("Version"))
            hub.pushEvent(QStringLiteral("HelloEvent"), QStringLiteral(R"({"From":"kr2fakehub"})"));
    });
    std::printf("kr2fakehub listening on %s\n", qPrintable(hub.url()));
    // Output to a pipe is buffered in blocks; without the flush, a process waiting for this line
    // might not see it.
    std::fflush(stdout);

    // Prints what arrived since the last look.
    QTimer report;
    // Both counters index lists that only grow here, as nothing in this program clears the
    // records. With 3 requests seen and 5 recorded, the next tick prints entries 3 and 4, cutting
    // off the query from each.
    int requestsSeen = 0;
    int callsSeen = 0;
    QObject::connect(&report, &QTimer::timeout, [&] {
        const QStringList requests = hub.requests();
        for (; requestsSeen < requests.size(); ++requestsSeen)
            std::printf("request %s\n", qPrintable(requests.at(requestsSeen).section(QLatin1Char('?'), 0, 0)));
        const auto calls = hub.invocations();
        for (; callsSeen < calls.size(); ++callsSeen)
            std::printf("call %s\n", calls.at(callsSeen).dump().c_str());
        std::fflush(stdout);
    });
    report.start(100);
    return app.exec();
}
