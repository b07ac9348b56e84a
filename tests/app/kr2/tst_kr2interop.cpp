/*
 * Runs the official JavaScript client under Node against the fake hub as a process of its own, and
 * judges both by what they print. missingTools() decides first whether the check can run at all.
 * The hub names its address in its first line of output, the script is started with that address,
 * and then the script's output and the hub's record of requests are searched for the expected
 * steps.
 */
#include "testpaths.h"
#include "testregistry.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

namespace {
const QString kNodeModules = QStringLiteral("/usr/share/nodejs");

QString pluginPath()
{
    return testPath(KR2_INTEROP_DIR "/node_modules/signalr/jquery.signalR.js");
}

// Why the check cannot run with this node; empty when everything is there.
QString missingTools(const QString &node)
{
    const bool ready = !node.isEmpty() && QFileInfo(node).isExecutable() &&
                       QFileInfo::exists(kNodeModules + QStringLiteral("/jsdom")) &&
                       QFileInfo::exists(kNodeModules + QStringLiteral("/jquery")) && QFileInfo::exists(pluginPath());
    return ready ? QString() : QStringLiteral("node or the signalr client is not installed; interop check skipped");
}
} // namespace

// The official classic JavaScript client against the fake hub, so that a misreading of the
// protocol shared by our client and our fake shows up.
class TestKr2Interop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Uses a path that does not exist, so the reason for skipping is tested on machines with the
    // tools as well.
    void skipsWithoutTheTools()
    {
        QCOMPARE(missingTools(QStringLiteral("/nonexistent/node")),
                 QStringLiteral("node or the signalr client is not installed; interop check skipped"));
    }

    void classicClientTalksToTheFakeHub()
    {
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        const QString missing = missingTools(node);
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));

        QProcess hub;
        // Port 0 lets the system pick a free port, so the address has to be read from the hub's
        // first line.
        hub.start(testPath(KR2_FAKE_HUB), {QStringLiteral("--port"), QStringLiteral("0")});
        QVERIFY(hub.waitForReadyRead(10000));
        const QString first = QString::fromUtf8(hub.readLine()).trimmed();
        const QRegularExpressionMatch listening =
            QRegularExpression(QStringLiteral("^kr2fakehub listening on (http://127\\.0\\.0\\.1:\\d+)$")).match(first);
        QVERIFY2(listening.hasMatch(), qPrintable(first));

        QProcess client;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Lets the script's require() find jsdom and jquery, which are installed outside its own
        // folder tree.
        environment.insert(QStringLiteral("NODE_PATH"), kNodeModules);
        client.setProcessEnvironment(environment);
        // Errors of the script join its normal output and so appear in the message of a failed
        // check.
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.start(node, {testPath(KR2_INTEROP_DIR "/classic_client.js"), listening.captured(1), pluginPath()});
        QVERIFY(client.waitForFinished(30000));
        const QString output = QString::fromUtf8(client.readAll());
        QVERIFY2(client.exitCode() == 0, qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("connected webSockets")), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("version 2.0.1")), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral(R"(event {"EventType":"HelloEvent")")), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("error Unknown method NoSuchMethod")), qPrintable(output));

        // The abort request comes at the client's very end. The pause lets the hub print it and
        // the event loop take it in, as readAll() returns only what has arrived.
        QTest::qWait(300);
        const QString seen = QString::fromUtf8(hub.readAll());
        // Ends the hub once its output is read. When a check above leaves early, the destructor of
        // QProcess kills it.
        hub.kill();
        hub.waitForFinished();
        QVERIFY2(seen.contains(QStringLiteral("request GET /signalr/negotiate")), qPrintable(seen));
        QVERIFY2(seen.contains(QStringLiteral(R"("M":"NoSuchMethod")")), qPrintable(seen));
        QVERIFY2(seen.contains(QStringLiteral("request POST /signalr/abort")), qPrintable(seen));
    }
};

MIRELO_TEST(TestKr2Interop)
#include "tst_kr2interop.moc"
