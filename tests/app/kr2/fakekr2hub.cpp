/*
 * Plays a SignalR-style hub over real local sockets, so that a client can be tested against
 * scripted replies, delays, refusals and dropped connections. A server object on its own thread
 * takes plain HTTP requests and hands upgraded connections to a WebSocket server, whose messages
 * it answers from a table of replies. The public class is a front for it: setters and queries are
 * run on the server thread and block until done. The recorded requests and calls are the
 * exception, shared between threads under a mutex.
 */
#include "fakekr2hub.h"

#include "async/handover.h"

#include <QMetaObject>
#include <QPointer>

#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>
#include <algorithm>

class FakeHubServer : public QObject
{
public:
    explicit FakeHubServer(FakeKr2Hub *owner) : m_owner(owner) {}

    // Runs on the server thread, after the move there: sockets and timers belong to the thread
    // that creates them, so making them in the constructor would tie them to the caller's thread.
    void init()
    {
        m_tcp = new QTcpServer(this);
        m_ws = new QWebSocketServer(QStringLiteral("fake hub"), QWebSocketServer::NonSecureMode, this);
        connect(m_tcp, &QTcpServer::newConnection, this, &FakeHubServer::accept);
        connect(m_ws, &QWebSocketServer::newConnection, this, &FakeHubServer::acceptSocket);
        m_keepAlive = new QTimer(this);
        // The flag is tested at each tick rather than stopping the timer, so keep-alives can be
        // silenced and resumed while connections stay open.
        connect(m_keepAlive, &QTimer::timeout, this, [this] {
            if (m_keepAlivesSent)
                for (QWebSocket *socket : qAsConst(m_sockets))
                    socket->sendTextMessage(QStringLiteral("{}"));
        });
        restartKeepAlive();
    }

    // Sends three times per announced keep-alive period, so one late message doesn't look like a
    // lost connection. 20 s gives 6666 ms; 0.1 s would give 33 ms and is raised to 50.
    void restartKeepAlive() { m_keepAlive->start(std::max(50, int(m_keepAliveSeconds * 1000 / 3))); }

    void accept()
    {
        while (QTcpSocket *socket = m_tcp->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { request(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void request(QTcpSocket *socket)
    {
        // Only peeks: a WebSocket handshake must still be unread when the socket is handed on, and
        // an incomplete request is looked at again, from its start, at the next readyRead.
        const QByteArray head = socket->peek(64 * 1024);
        const int end = head.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray requestLine = head.left(head.indexOf("\r\n"));
        const QList<QByteArray> parts = requestLine.split(' ');
        if (parts.size() < 2)
            return;
        const QUrl url(QString::fromLatin1(parts.at(1)));
        const QString path = url.path();
        {
            std::lock_guard<std::mutex> lock(m_owner->m_mutex);
            m_owner->m_requests << QString::fromLatin1(parts.at(0) + ' ' + parts.at(1));
        }
        const QUrlQuery query(url);
        const bool upgrade = head.left(end).toLower().contains("upgrade: websocket");
        if (upgrade && (path.endsWith(QLatin1String("/connect")) || path.endsWith(QLatin1String("/reconnect")))) {
            // Compared after percent-decoding, so a "%2B" in the query matches the "+" in the
            // token.
            const bool tokenOk = query.queryItemValue(QStringLiteral("connectionToken"), QUrl::FullyDecoded) == m_token;
            if ((path.endsWith(QLatin1String("/reconnect")) && m_refuseReconnect) || !tokenOk) {
                respond(socket, "403 Forbidden", "{}");
                return;
            }
            // From here the WebSocket server reads the handshake and owns the socket. Left
            // connected, request() would go on parsing WebSocket frames as HTTP, and the socket
            // would be deleted from two sides.
            disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
            disconnect(socket, &QTcpSocket::disconnected, socket, nullptr);
            m_ws->handleConnection(socket);
            return;
        }
        // Plain requests: read the head and a body of the given length.
        const QRegularExpression lengthHeader(QStringLiteral("content-length:\\s*(\\d+)"),
                                              QRegularExpression::CaseInsensitiveOption);
        const auto match = lengthHeader.match(QString::fromLatin1(head.left(end)));
        const int bodyLength = match.hasMatch() ? match.captured(1).toInt() : 0;
        // Waits until the whole body is there. With the blank line at 200 and a content length of
        // 12, that is 216 bytes, and exactly those are then consumed.
        if (socket->bytesAvailable() < end + 4 + bodyLength)
            return;
        socket->read(end + 4 + bodyLength);
        const QString protocol = query.queryItemValue(QStringLiteral("clientProtocol"));
        if (path.endsWith(QLatin1String("/negotiate"))) {
            nlohmann::json answer = {{"Url", "/signalr"},
                                     {"ConnectionToken", m_token.toStdString()},
                                     {"ConnectionId", "4b5c2e1f-fake"},
                                     {"KeepAliveTimeout", m_keepAliveSeconds},
                                     {"DisconnectTimeout", m_disconnectSeconds},
                                     {"ConnectionTimeout", 110.0},
                                     {"TryWebSockets", true},
                                     {"ProtocolVersion", protocol.toStdString()},
                                     {"TransportConnectTimeout", 5.0},
                                     {"LongPollDelay", 0.0}};
            // The client may hang up during the delay, which deletes the socket; the guarded
            // pointer then turns the answer into nothing.
            const QPointer<QTcpSocket> target(socket);
            QTimer::singleShot(m_negotiateDelayMs, this, [target, answer] {
                if (target)
                    respond(target, "200 OK", answer.dump());
            });
        } else if (path.endsWith(QLatin1String("/start"))) {
            respond(socket, m_refuseStart ? "403 Forbidden" : "200 OK", R"({"Response":"started"})");
        } else if (path.endsWith(QLatin1String("/abort"))) {
            respond(socket, "200 OK", "");
        } else if (path.endsWith(QLatin1String("/ping"))) {
            respond(socket, "200 OK", R"({"Response":"pong"})");
        } else {
            respond(socket, "404 Not Found", "");
        }
    }

    // Sends a whole answer and closes, so a connection serves one plain request.
    // disconnectFromHost() lets the written bytes go out first, and the disconnected signal then
    // deletes the socket.
    static void respond(QTcpSocket *socket, const char *status, const std::string &body)
    {
        QByteArray answer = QByteArray("HTTP/1.1 ") + status + "\r\nContent-Type: application/json; charset=UTF-8\r\n" +
                            "Content-Length: " + QByteArray::number(int(body.size())) +
                            "\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n" +
                            QByteArray::fromStdString(body);
        socket->write(answer);
        socket->disconnectFromHost();
    }

    void acceptSocket()
    {
        while (QWebSocket *socket = m_ws->nextPendingConnection()) {
            m_sockets.append(socket);
            connect(socket, &QWebSocket::textMessageReceived, this,
                    [this, socket](const QString &text) { message(socket, text); });
            connect(socket, &QWebSocket::disconnected, this, [this, socket] {
                m_sockets.removeAll(socket);
                socket->deleteLater();
            });
            // A new connection gets the init message; a reconnected one just goes on.
            const nlohmann::json init = {{"C", nextMessageId()}, {"S", 1}, {"M", nlohmann::json::array()}};
            socket->sendTextMessage(QString::fromStdString(init.dump()));
        }
    }

    // One counter serves init messages and events alike, so ids keep rising across all
    // connections.
    std::string nextMessageId() { return "d-FAKE-" + std::to_string(++m_messageCounter); }

    void message(QWebSocket *socket, const QString &text)
    {
        // Parsed without exceptions: broken text gives a discarded value, which is no object, and
        // is ignored like any message without "M".
        const nlohmann::json call = nlohmann::json::parse(text.toStdString(), nullptr, false);
        if (!call.is_object() || !call.contains("M"))
            return;
        {
            // Recorded before any reply goes out, so a test that has received the answer also
            // finds the call among the invocations.
            std::lock_guard<std::mutex> lock(m_owner->m_mutex);
            m_owner->m_invocations << call;
        }
        const QString method = QString::fromStdString(call.value("M", std::string()));
        const nlohmann::json arguments = call.value("A", nlohmann::json::array());
        // A string as first argument makes a more specific key, which wins if it has a reply:
        // "KR2Command" with "GetWashoutDelay" tries "KR2Command:GetWashoutDelay", then
        // "KR2Command".
        QString key = method;
        if (!arguments.empty() && arguments[0].is_string()) {
            const QString specific =
                method + QLatin1Char(':') + QString::fromStdString(arguments[0].get<std::string>());
            if (m_replies.contains(specific))
                key = specific;
        }
        // A configured reply comes before the built-in "Version" answer, so a test can override
        // that too.
        FakeKr2Hub::Reply reply;
        if (m_replies.contains(key))
            reply = m_replies.value(key);
        else if (method == QLatin1String("Version"))
            reply.value = "2.0.1";
        else
            reply.error = QStringLiteral("Unknown method %1").arg(method);
        // A silent reply sends nothing and skips the hook as well; the call stays recorded.
        if (reply.silent)
            return;
        // The id goes back as text: a string unchanged, the number 5 as "5", and a missing one as
        // "0".
        nlohmann::json answer = {{"I", call.contains("I") ? call["I"].dump() : std::string("0")}};
        if (call.contains("I") && call["I"].is_string())
            answer["I"] = call["I"];
        if (!reply.error.isEmpty())
            answer["E"] = reply.error.toStdString();
        else
            answer["R"] = reply.value;
        QPointer<QWebSocket> target(socket);
        // Everything is captured by value, as this may run after message() has returned. The hook
        // is called even when the socket has gone, and it is the one set at that moment, not at
        // the call's arrival.
        auto send = [this, target, answer, method, arguments] {
            if (target)
                target->sendTextMessage(QString::fromStdString(answer.dump()));
            if (m_onInvoked)
                m_onInvoked(method, arguments);
        };
        // Without a delay the answer is sent at once, in order of arrival; a delayed one can be
        // overtaken by later calls.
        if (reply.delayMs > 0)
            QTimer::singleShot(reply.delayMs, this, send);
        else
            send();
    }

    // Wraps the arguments as one hub call and sends the same message, with the same id, to every
    // open socket. Nothing is queued: with no socket open the event is lost, though its id is used
    // up.
    void push(const nlohmann::json &arguments)
    {
        const nlohmann::json message = {
            {"C", nextMessageId()},
            {"M", nlohmann::json::array({{{"H", "KR2Hub"}, {"M", "KR2Event"}, {"A", arguments}}})}};
        for (QWebSocket *socket : qAsConst(m_sockets))
            socket->sendTextMessage(QString::fromStdString(message.dump()));
    }

    FakeKr2Hub *m_owner;
    QTcpServer *m_tcp = nullptr;
    QWebSocketServer *m_ws = nullptr;
    QTimer *m_keepAlive = nullptr;
    // Holds upgraded connections from acceptance until their disconnected signal.
    QList<QWebSocket *> m_sockets;
    QMap<QString, FakeKr2Hub::Reply> m_replies;
    std::function<void(const QString &, const nlohmann::json &)> m_onInvoked;
    // Characters that must survive the query's encoding.
    QString m_token = QStringLiteral("AQAAANCMnd8+BFdERjHoAwE/Cl+sBAAAA==");
    double m_keepAliveSeconds = 20.0;
    // Only announced to the client in the negotiate answer; the server itself enforces no such
    // limit.
    double m_disconnectSeconds = 30.0;
    bool m_keepAlivesSent = true;
    bool m_refuseReconnect = false;
    bool m_refuseStart = false;
    int m_negotiateDelayMs = 0;
    int m_messageCounter = 0;
};

// The server is made without a parent, since an object with one can't be moved to another thread.
// The last call blocks until init() is done, so listen() can follow straight away.
FakeKr2Hub::FakeKr2Hub() : m_thread(new QThread), m_server(new FakeHubServer(this))
{
    m_server->moveToThread(m_thread);
    m_thread->start();
    run([this] { m_server->init(); });
}

FakeKr2Hub::~FakeKr2Hub()
{
    // Deleted on its own thread, where its sockets and timers live; the thread must then have
    // finished before its object goes.
    run([this] { delete m_server; });
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

void FakeKr2Hub::run(const std::function<void()> &onServerThread) const
{
    // A blocking call queued to the current thread would wait for itself forever. Running directly
    // lets a hook, which is already on the server thread, use the hub's methods.
    if (QThread::currentThread() == m_thread) {
        onServerThread();
        return;
    }
    // The blocking call orders both threads' accesses through Qt's own wait, which the thread
    // build cannot see: marked both ways.
    async::handOver(&onServerThread);
    QMetaObject::invokeMethod(
        m_server,
        [&onServerThread] {
            async::takeOver(&onServerThread);
            onServerThread();
            async::handOver(&onServerThread);
        },
        Qt::BlockingQueuedConnection);
    async::takeOver(&onServerThread);
}

// Port 0 lets the system choose a free one, which port() then tells. False means that the port
// couldn't be taken.
bool FakeKr2Hub::listen(quint16 port)
{
    bool ok = false;
    run([&] { ok = m_server->m_tcp->listen(QHostAddress::LocalHost, port); });
    return ok;
}

quint16 FakeKr2Hub::port() const
{
    quint16 port = 0;
    run([&] { port = m_server->m_tcp->serverPort(); });
    return port;
}

QString FakeKr2Hub::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

// The key is a method name, or "method:first argument" for one particular command. A second reply
// for the same key replaces the first.
void FakeKr2Hub::setReply(const QString &key, const Reply &reply)
{
    run([&] { m_server->m_replies.insert(key, reply); });
}

// The keep-alive timer changes its pace at once, but a client learns the new values only from its
// next negotiation.
void FakeKr2Hub::setTimeouts(double keepAliveSeconds, double disconnectSeconds)
{
    run([&] {
        m_server->m_keepAliveSeconds = keepAliveSeconds;
        m_server->m_disconnectSeconds = disconnectSeconds;
        m_server->restartKeepAlive();
    });
}

void FakeKr2Hub::setKeepAlivesSent(bool sent)
{
    run([&] { m_server->m_keepAlivesSent = sent; });
}

void FakeKr2Hub::setRefuseReconnect(bool refuse)
{
    run([&] { m_server->m_refuseReconnect = refuse; });
}

void FakeKr2Hub::setRefuseStart(bool refuse)
{
    run([&] { m_server->m_refuseStart = refuse; });
}

void FakeKr2Hub::setNegotiateDelay(int ms)
{
    run([&] { m_server->m_negotiateDelayMs = ms; });
}

// The hook is called on the server thread, so data it shares with the test needs its own
// protection. An empty function removes it.
void FakeKr2Hub::setOnInvoked(std::function<void(const QString &, const nlohmann::json &)> hook)
{
    run([&] { m_server->m_onInvoked = std::move(hook); });
}

void FakeKr2Hub::pushEvent(const QString &eventType, const QString &payloadText)
{
    // Encoded twice, as the argument is a string holding JSON and its payload is again text: the
    // client must parse the argument, then the payload inside it.
    const nlohmann::json message = {{"EventType", eventType.toStdString()}, {"Payload", payloadText.toStdString()}};
    pushArguments(nlohmann::json::array({message.dump()}));
}

void FakeKr2Hub::pushArguments(const nlohmann::json &arguments)
{
    run([&] { m_server->push(arguments); });
}

void FakeKr2Hub::dropConnections()
{
    run([&] {
        for (QWebSocket *socket : m_server->m_sockets)
            socket->abort();
    });
}

// Returns a copy taken under the lock, without going through the server thread, so the caller can
// walk it while further calls arrive.
QList<nlohmann::json> FakeKr2Hub::invocations() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_invocations;
}

QList<nlohmann::json> FakeKr2Hub::invocationsOf(const QString &method) const
{
    QList<nlohmann::json> found;
    for (const nlohmann::json &call : invocations())
        if (call.value("M", std::string()) == method.toStdString())
            found << call;
    return found;
}

QStringList FakeKr2Hub::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

int FakeKr2Hub::requestCount(const QString &path) const
{
    int count = 0;
    // The query is dropped before comparing the path's end. "/connect" doesn't count
    // "/signalr/reconnect", but "connect" without the slash would.
    for (const QString &line : requests())
        if (QUrl(line.section(QLatin1Char(' '), 1)).path().endsWith(path))
            ++count;
    return count;
}

int FakeKr2Hub::openSockets() const
{
    int count = 0;
    run([&] { count = m_server->m_sockets.size(); });
    return count;
}

void FakeKr2Hub::clearRecords()
{
    // Both lists are emptied under one lock; replies, the hook and open connections stay as they
    // are.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_invocations.clear();
    m_requests.clear();
}
