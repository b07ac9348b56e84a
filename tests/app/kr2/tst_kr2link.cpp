/*
 * Checks how the one client and its connection thread link, call, convert results, lose the
 * connection and regain it. The client is shared by all slots, while the hub is usually a local of
 * the slot, so a slot that still has a link ends it with disconnectClient() before its hub goes
 * away. Signals and log lines come from other threads through the event loop, which is why most
 * checks wait for a condition. What was really sent is read from the hub's records.
 */
#include "kr2fixture.h"
#include "messagecapture.h"
#include "testregistry.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QThread>
#include <QUrlQuery>
#include <QtTest>

// The link client and its connection thread against the fake hub: connecting, calls and their
// results, the connection's life, drops and reconnects.
class TestKr2Link : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Slots run in the order of their declaration, so this one stands before the first link the
    // class makes. Both ways to call must throw at once instead of returning a future that never
    // finishes.
    void callsBeforeAnyConnectionAreRefused()
    {
        KR2Client *client = KR2Client::instance();
        QVERIFY(!client->isConnected());
        for (const bool command : {false, true}) {
            try {
                if (command)
                    client->sendCommand(QStringLiteral("GetWashoutDelay"), {});
                else
                    client->invoke(QStringLiteral("Version"), {});
                QFAIL("no exception");
            } catch (const std::runtime_error &error) {
                QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("No connection to KR2?"));
            }
        }
    }

    void connectsOnTheGuiThread_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("bare") << QString();
        // A slash at the end of the address must not double the one before "signalr": the request
        // counts below are the same for both rows.
        QTest::newRow("slash") << QStringLiteral("/");
    }

    void connectsOnTheGuiThread()
    {
        QFETCH(QString, suffix);
        FakeKr2Hub hub;
        QVERIFY(hub.listen());
        MessageCapture capture;
        QThread *signalThread = nullptr;
        QMetaObject::Connection seen = connect(KR2Client::instance(), &KR2Client::connected, this,
                                               [&signalThread] { signalThread = QThread::currentThread(); });
        KR2Client::instance()->connectToHub(hub.url() + suffix);
        QTRY_VERIFY_WITH_TIMEOUT(signalThread, 10000);
        // The lambda refers to a local variable and the client outlives this slot, so the
        // connection has to be cut here.
        disconnect(seen);
        QCOMPARE(signalThread, QThread::currentThread());
        QTRY_VERIFY(capture.contains(QStringLiteral("Connected to KR2 version = 2.0.1")));
        QVERIFY(KR2Client::instance()->isConnected());

        QCOMPARE(hub.requestCount(QStringLiteral("/signalr/negotiate")), 1);
        QCOMPARE(hub.requestCount(QStringLiteral("/signalr/connect")), 1);
        QCOMPARE(hub.requestCount(QStringLiteral("/signalr/start")), 1);
        const QString negotiate = hub.requests().first();
        // A recorded request reads "GET /signalr/negotiate?...". Everything after the first blank
        // is the address whose query is taken apart.
        const QUrlQuery query(QUrl(negotiate.section(QLatin1Char(' '), 1)));
        QCOMPARE(query.queryItemValue(QStringLiteral("clientProtocol")), QStringLiteral("1.5"));
        QCOMPARE(query.queryItemValue(QStringLiteral("connectionData"), QUrl::FullyDecoded),
                 QStringLiteral(R"([{"name":"KR2Hub"}])"));
        for (const QString &line : capture.lines())
            QVERIFY2(!line.contains(QStringLiteral("AQAAANCMnd8")), qPrintable(line)); // the token is never logged

        kr2test::disconnectClient();
        // The client's thread has finished by now, but the hub records the request on a thread of
        // its own, possibly a little later.
        QTRY_COMPARE(hub.requestCount(QStringLiteral("/signalr/abort")), 1);
        QVERIFY(!KR2Client::instance()->isConnected());
    }

    void sendsArgumentsAndCommands()
    {
        FakeKr2Hub hub;
        QVERIFY(hub.listen());
        hub.setReply(QStringLiteral("Echo"), nlohmann::json(nullptr));
        QVERIFY(kr2test::connectClient(hub.url()));
        KR2Client *client = KR2Client::instance();

        // One argument of each type that is accepted: each must arrive as its JSON counterpart,
        // the whole numbers and fractions kept apart.
        client->invoke(QStringLiteral("Echo"), {true, 5, 2.5, QStringLiteral("t")});
        QTRY_COMPARE(kr2test::lastArguments(hub, QStringLiteral("Echo")), QStringLiteral(R"([true,5,2.5,"t"])"));

        // A 64-bit integer, an unsigned one, a byte array and an invalid variant are refused, each
        // placed after a good argument to show that one bad argument stops the whole call.
        for (const QVariant &unsupported :
             {QVariant(qlonglong(5)), QVariant(5u), QVariant(QByteArray("x")), QVariant()}) {
            try {
                client->invoke(QStringLiteral("Refused"), {QStringLiteral("fine"), unsupported});
                QFAIL("no exception");
            } catch (const std::runtime_error &error) {
                QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Unsupported argument type"));
            }
        }

        client->sendCommand(QStringLiteral("GetPattern"), {17});
        client->sendCommand(QStringLiteral("GetWashoutDelay"), {});
        QTRY_COMPARE(hub.invocationsOf(QStringLiteral("KR2Command")).size(), 2);
        const auto commands = hub.invocationsOf(QStringLiteral("KR2Command"));
        // The arguments of a command are packed into one string with a comma after each: 17
        // becomes "17,", and no arguments give an empty string.
        QCOMPARE(QString::fromStdString(commands.at(0)["A"].dump()), QStringLiteral(R"(["GetPattern","17,"])"));
        QCOMPARE(QString::fromStdString(commands.at(1)["A"].dump()), QStringLiteral(R"(["GetWashoutDelay",""])"));
        QCOMPARE(commands.at(0)["H"].get<std::string>(), std::string("KR2Hub"));
        // Checked only after both later commands have arrived, so a refused call that had been
        // sent before them would be in the records by now.
        QVERIFY(hub.invocationsOf(QStringLiteral("Refused")).isEmpty());
        kr2test::disconnectClient();
    }

    void convertsResults_data()
    {
        QTest::addColumn<QString>("reply"); // JSON of "R", or "E:" and an error, or "drop"
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("int") << "3" << false << int(QMetaType::Int) << QVariant(3);
        QTest::newRow("double") << "3.5" << false << int(QMetaType::Double) << QVariant(3.5);
        QTest::newRow("bool") << "true" << false << int(QMetaType::Bool) << QVariant(true);
        // A null is a proper result: the future finishes uncancelled and holds an invalid variant.
        QTest::newRow("null") << "null" << false << int(QMetaType::UnknownType) << QVariant();
        QTest::newRow("string") << R"("2.0.1")" << false << int(QMetaType::QString)
                                << QVariant(QStringLiteral("2.0.1"));
        // Objects and arrays have no conversion. They end like a failed call, with a cancelled
        // future and no value.
        QTest::newRow("object") << R"({"a":1})" << true << 0 << QVariant();
        QTest::newRow("array") << "[1,2]" << true << 0 << QVariant();
        QTest::newRow("error") << "E:Method failed" << true << 0 << QVariant();
        QTest::newRow("drop") << "drop" << true << 0 << QVariant();
    }

    void convertsResults()
    {
        QFETCH(QString, reply);
        QFETCH(bool, cancelled);
        FakeKr2Hub hub;
        QVERIFY(hub.listen());
        FakeKr2Hub::Reply scripted;
        if (reply.startsWith(QLatin1String("E:")))
            scripted.error = reply.mid(2);
        else if (reply == QLatin1String("drop"))
            scripted.silent = true;
        else
            scripted.value = nlohmann::json::parse(reply.toStdString());
        hub.setReply(QStringLiteral("Answer"), scripted);
        QVERIFY(kr2test::connectClient(hub.url()));

        // In place before the call, because failed calls are reported on the standard wide output
        // and not through the captured messages.
        kr2test::WideOutputCapture output;
        const QFuture<QVariant> result = KR2Client::instance()->invoke(QStringLiteral("Answer"), {}).future();
        if (reply == QLatin1String("drop")) {
            // The call has to be with the hub, still unanswered, when the sockets drop. Otherwise
            // the row would not test a call lost on its way.
            QTRY_COMPARE(hub.invocationsOf(QStringLiteral("Answer")).size(), 1);
            hub.dropConnections();
        }
        QTRY_VERIFY_WITH_TIMEOUT(result.isFinished(), 10000);
        QCOMPARE(result.isCanceled(), cancelled);
        if (cancelled) {
            // A cancelled future holds no result, so result() may be read only in the other
            // branch.
            QCOMPARE(result.resultCount(), 0);
            QVERIFY2(output.text().startsWith(QStringLiteral("Error while sending data: ")), qPrintable(output.text()));
        } else {
            QFETCH(int, type);
            QFETCH(QVariant, value);
            // The type is compared on its own because QVariant converts numbers when comparing: 3
            // and 3.0 would count as equal.
            QCOMPARE(result.result().userType(), type);
            QCOMPARE(result.result(), value);
        }
        kr2test::disconnectClient();
    }

    void failedStartReportsOnlyDisconnected()
    {
        // Listening and closing again yields a port on which nobody answers, so the connection is
        // refused at once instead of timing out.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();

        MessageCapture capture;
        QSignalSpy connectedSpy(KR2Client::instance(), &KR2Client::connected);
        QSignalSpy disconnectedSpy(KR2Client::instance(), &KR2Client::disconnected);
        KR2Client::instance()->connectToHub(QStringLiteral("http://127.0.0.1:%1").arg(port));
        QTRY_COMPARE_WITH_TIMEOUT(disconnectedSpy.count(), 1, 10000);
        QVERIFY(capture.containsText(QStringLiteral("Connection error: ")));
        // Gives a wrongly emitted connected signal time to arrive. A count of zero taken at once
        // would prove little.
        QTest::qWait(50);
        QCOMPARE(connectedSpy.count(), 0);
        QVERIFY(!KR2Client::instance()->isConnected());
    }

    void refusedStartKeepsTheTokenOutOfTheLog()
    {
        FakeKr2Hub hub;
        QVERIFY(hub.listen());
        // The link fails at its last step, after the token was handed out, so the address of the
        // failed request can contain it.
        hub.setRefuseStart(true);
        MessageCapture capture;
        QSignalSpy disconnectedSpy(KR2Client::instance(), &KR2Client::disconnected);
        KR2Client::instance()->connectToHub(hub.url());
        QTRY_COMPARE_WITH_TIMEOUT(disconnectedSpy.count(), 1, 10000);
        const QStringList errors = capture.lines().filter(QStringLiteral("Connection error: "));
        // Exactly one error line, which also makes the first() below valid.
        QCOMPARE(errors.size(), 1);
        // "%2B" is a plus sign in percent-encoding. Looking for it as well finds a token quoted in
        // the form it has inside an address.
        QVERIFY2(!errors.first().contains(QStringLiteral("AQAAANCMnd8")) &&
                     !errors.first().contains(QStringLiteral("%2B")),
                 qPrintable(errors.first()));
    }

    void disconnectWhileConnectingDoesNothing()
    {
        FakeKr2Hub hub;
        QVERIFY(hub.listen());
        // Holds the link in its connecting state for 300 ms, so that disconnectFromHub() surely
        // comes before it is up. The request is then ignored, not kept for later: the link still
        // comes up.
        hub.setNegotiateDelay(300);
        MessageCapture capture;
        KR2Client::instance()->connectToHub(hub.url());
        KR2Client::instance()->disconnectFromHub();
        QVERIFY(!capture.contains(QStringLiteral("Disconnecting from KR2...")));
        QTRY_VERIFY_WITH_TIMEOUT(KR2Client::instance()->isConnected(), 10000);
        kr2test::disconnectClient();
    }

    void replacingAConnection()
    {
        FakeKr2Hub hub;
        QVERIFY(hub.listen());
        QVERIFY(kr2test::connectClient(hub.url()));
        KR2ClientThread *first = KR2Client::instance()->clientThread();
        QStringList order;
        const auto a = connect(KR2Client::instance(), &KR2Client::connected, this, [&order] { order << "connected"; });
        const auto b =
            connect(KR2Client::instance(), &KR2Client::disconnected, this, [&order] { order << "disconnected"; });
        MessageCapture capture;
        // Becomes null when the thread object is destroyed, which shows that the replaced thread
        // is not leaked.
        QPointer<KR2ClientThread> old(first);
        KR2Client::instance()->connectToHub(hub.url());
        QVERIFY(order.isEmpty()); // nothing is re-emitted inside the call
        // The old link's end must be told before the new link's start, or a listener would finally
        // take the new link for a lost one.
        QTRY_COMPARE_WITH_TIMEOUT(order, (QStringList{"disconnected", "connected"}), 10000);
        const QStringList lines = capture.lines();
        const int existing = lines.indexOf(QStringLiteral("Existing client thread, interrupting and waiting..."));
        const int exit = lines.indexOf(QStringLiteral("Disconnected from KR2 (via natural exit)"));
        const int terminated = lines.indexOf(QStringLiteral("Thread terminated, deleting..."));
        // indexOf() gives -1 for a missing line. With the first index at least 0 and each next one
        // larger, all three lines are there and in order.
        QVERIFY(existing >= 0 && existing < exit && exit < terminated);
        QTRY_VERIFY(old.isNull()); // deleted later by the event loop
        // Both lambdas write to a local list, so they must be cut off before disconnectClient()
        // causes another signal.
        disconnect(a);
        disconnect(b);
        kr2test::disconnectClient();
    }

    void dropsAndReconnects_data()
    {
        QTest::addColumn<bool>("silence"); // keep-alives stop instead of the socket dropping
        QTest::newRow("drop") << false;
        QTest::newRow("keep-alive silence") << true;
    }

    void dropsAndReconnects()
    {
        QFETCH(bool, silence);
        FakeKr2Hub hub;
        QVERIFY(hub.listen());
        // With 0.6 s the hub sends a keep-alive every 0.2 s, and its silence is noticed soon. With
        // 20 s only the dropped socket can start the reconnect within the waits below. The 30 s
        // leave ample time to reconnect before the client gives up.
        hub.setTimeouts(silence ? 0.6 : 20, 30);
        QVERIFY(kr2test::connectClient(hub.url()));
        QSignalSpy disconnectedSpy(KR2Client::instance(), &KR2Client::disconnected);
        MessageCapture capture;
        if (silence)
            hub.setKeepAlivesSent(false);
        else
            hub.dropConnections();
        QTRY_VERIFY_WITH_TIMEOUT(capture.contains(QStringLiteral("Reconnecting to KR2...")), 5000);
        // Without keep-alives the new socket would fall silent too, and the client would soon
        // reconnect once more.
        if (silence)
            hub.setKeepAlivesSent(true);
        QTRY_VERIFY_WITH_TIMEOUT(capture.contains(QStringLiteral("Reconnected to KR2")), 5000);
        QVERIFY(KR2Client::instance()->isConnected());
        // A link that is regained counts as never lost: listeners get no disconnected signal, and
        // isConnected() holds.
        QCOMPARE(disconnectedSpy.count(), 0);
        const QString reconnect = hub.requests().filter(QStringLiteral("/signalr/reconnect")).value(0);
        // The reconnect request names the last message received, by which a hub can tell where to
        // go on.
        QVERIFY2(reconnect.contains(QStringLiteral("messageId=d-FAKE-")), qPrintable(reconnect));

        // Calls go on over the new socket.
        const QFuture<QVariant> version = KR2Client::instance()->invoke(QStringLiteral("Version"), {}).future();
        QTRY_VERIFY(version.isFinished());
        QCOMPARE(version.result().toString(), QStringLiteral("2.0.1"));
        kr2test::disconnectClient();
    }

    void refusedReconnectEndsTheLink()
    {
        FakeKr2Hub hub;
        QVERIFY(hub.listen());
        // The client may try to reconnect for 1.5 s. Every try is refused, so it gives up well
        // within the 10 s waited for below.
        hub.setTimeouts(20, 1.5);
        hub.setRefuseReconnect(true);
        QVERIFY(kr2test::connectClient(hub.url()));
        QSignalSpy disconnectedSpy(KR2Client::instance(), &KR2Client::disconnected);
        MessageCapture capture;
        hub.dropConnections();
        QTRY_COMPARE_WITH_TIMEOUT(disconnectedSpy.count(), 1, 10000);
        const QStringList lines = capture.lines();
        const int reconnecting = lines.indexOf(QStringLiteral("Reconnecting to KR2..."));
        // This wording belongs to a link given up after lost contact. One that is ended on request
        // logs "via natural exit", as in replacingAConnection().
        const int gaveUp = lines.indexOf(QStringLiteral("Disconnected from KR2 (via set_disconnected)"));
        QVERIFY(reconnecting >= 0 && reconnecting < gaveUp);
        QVERIFY(!lines.contains(QStringLiteral("Reconnected to KR2")));
        QVERIFY(!KR2Client::instance()->isConnected());
        try {
            // After giving up, the client refuses calls just as before its first link. The link
            // has ended by itself, so disconnectClient() is not needed here.
            KR2Client::instance()->invoke(QStringLiteral("Version"), {});
            QFAIL("no exception");
        } catch (const std::runtime_error &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("No connection to KR2?"));
        }
    }
};

MIRELO_TEST(TestKr2Link)
#include "tst_kr2link.moc"
