/*
 * Opens and keeps alive a WebSocket session with a hub server, and matches answers to calls.
 * start() leads through an HTTP negotiation, a socket, the server's init message and an HTTP start
 * request before calls may be sent. m_phase records the step reached, and the asynchronous
 * handlers check it to ignore results that arrive too late. A lost socket in the running phase
 * fails the waiting calls and begins timed reconnect attempts, which end in either a running or a
 * finally ended connection. Hub pushes are handed to the registered proxies.
 */
#include "kr2/hub/hubconnection.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QWebSocket>

Q_LOGGING_CATEGORY(lcHub, "mirelo.kr2.hub", QtInfoMsg)

namespace {
const char *const kClientProtocol = "1.5";
const int kReconnectDelayMs = 1000;
const int kAbortTimeoutMs = 2000;

// A missing or null key gives an empty text. Values other than strings come back as their JSON
// text, so a call id sent as 7 or as "7" reads the same.
QString jsonText(const nlohmann::json &value, const char *key)
{
    const auto it = value.find(key);
    if (it == value.end() || it->is_null())
        return QString();
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}
} // namespace

HubConnection::HubConnection(const QString &url, QObject *parent)
    : QObject(parent), m_url(url), m_endpoint(endpoint(url)), m_network(new QNetworkAccessManager(this))
{
    m_startTimer.setSingleShot(true);
    connect(&m_startTimer, &QTimer::timeout, this,
            [this] { finishStart(QStringLiteral("Timed out starting the connection")); });
    m_keepAliveTimer.setSingleShot(true);
    // Aborting closes the socket, and its disconnected signal reaches onSocketGone(), which starts
    // the reconnect. The timer itself changes no phase.
    connect(&m_keepAliveTimer, &QTimer::timeout, this, [this] {
        trace(QStringLiteral("no keep-alive within the time-out; reconnecting"));
        if (m_socket)
            m_socket->abort();
    });
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &HubConnection::tryReconnect);
}

HubConnection::~HubConnection()
{
    m_startTimer.stop();
    m_keepAliveTimer.stop();
    m_reconnectTimer.stop();
    if (m_socket) {
        // Detached before the abort, so that closing the socket does not start a reconnect on an
        // object being destroyed.
        m_socket->disconnect(this);
        m_socket->abort();
    }
    // A token exists once a negotiation has succeeded; without one the server has no connection to
    // be told about.
    if (!m_token.isEmpty())
        abortOnServer();
    m_state.store(Disconnected);
    failPending(QStringLiteral("The connection has ended"));
}

QUrl HubConnection::endpoint(const QString &url)
{
    QString base = url;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return QUrl(base + QStringLiteral("signalr"));
}

void HubConnection::registerProxy(HubProxy *proxy)
{
    m_proxies.append(proxy);
}

void HubConnection::unregisterProxy(HubProxy *proxy)
{
    m_proxies.removeAll(proxy);
}

// Gives a JSON array such as [{"name":"x"}], built anew for each request from the proxies
// registered at that moment. A hub must therefore be registered before start() to be named in the
// negotiation.
QString HubConnection::connectionData() const
{
    nlohmann::json hubs = nlohmann::json::array();
    for (const HubProxy *proxy : m_proxies)
        hubs.push_back({{"name", proxy->hubName().toStdString()}});
    return QString::fromStdString(hubs.dump());
}

// Builds the address of every protocol step from the same endpoint. Values are percent-encoded
// here because a token may hold characters such as "+", which a server can read as a space in a
// query.
QUrl HubConnection::transportUrl(const QString &path, bool webSocket) const
{
    QUrl url = m_endpoint;
    url.setPath(url.path() + QLatin1Char('/') + path);
    if (webSocket)
        url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    QStringList parts;
    auto add = [&parts](const char *key, const QString &value) {
        parts << QString::fromLatin1(key) + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    if (path != QLatin1String("negotiate"))
        add("transport", QStringLiteral("webSockets"));
    add("clientProtocol", QString::fromLatin1(kClientProtocol));
    if (!m_token.isEmpty())
        add("connectionToken", m_token);
    add("connectionData", connectionData());
    // The last message id and groups token tell the server where this client stopped, so it can
    // resume the session instead of opening a new one.
    if (path == QLatin1String("reconnect")) {
        if (!m_messageId.isEmpty())
            add("messageId", m_messageId);
        if (!m_groupsToken.isEmpty())
            add("groupsToken", m_groupsToken);
    }
    if (webSocket)
        add("tid", QString::number(QRandomGenerator::global()->bounded(11)));
    url.setQuery(parts.join(QLatin1Char('&')), QUrl::StrictMode);
    return url;
}

void HubConnection::trace(const QString &text) const
{
    qCDebug(lcHub).noquote() << redacted(text);
}

void HubConnection::setState(State state)
{
    m_state.store(state);
}

void HubConnection::start(std::function<void(const QString &)> done, int startTimeoutMs)
{
    // No path leads back to Idle, so an object whose connection failed or ended cannot be started
    // again. The refusal leaves the callback of the first start() untouched.
    if (m_phase != Phase::Idle) {
        QTimer::singleShot(0, this,
                           [done = std::move(done)] { done(QStringLiteral("The connection was already started")); });
        return;
    }
    const QString scheme = m_endpoint.scheme();
    if (!m_endpoint.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        m_phase = Phase::Ended;
        const QString error =
            QStringLiteral("Not an http or https address: %1").arg(m_endpoint.toString(QUrl::RemovePassword));
        // Reported from the event loop, like every other outcome.
        QTimer::singleShot(0, this, [done = std::move(done), error] { done(error); });
        return;
    }
    m_startDone = std::move(done);
    setState(Connecting);
    m_startTimer.start(startTimeoutMs);
    negotiate();
}

void HubConnection::negotiate()
{
    m_phase = Phase::Negotiating;
    const QUrl url = transportUrl(QStringLiteral("negotiate"), false);
    trace(QStringLiteral("negotiate ") + url.toString(QUrl::RemoveQuery | QUrl::RemovePassword));
    QNetworkReply *reply = m_network->get(QNetworkRequest(url));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        // The start timer may have ended the attempt while this request was under way; its late
        // answer must not open a socket.
        if (m_phase != Phase::Negotiating)
            return;
        if (reply->error() != QNetworkReply::NoError) {
            finishStart(QStringLiteral("Negotiation failed: ") + reply->errorString());
            return;
        }
        // With exceptions turned off, malformed text yields a discarded value, which fails the
        // is_object() test below.
        const nlohmann::json answer = nlohmann::json::parse(reply->readAll().toStdString(), nullptr, false);
        if (!answer.is_object() || !answer.contains("ConnectionToken")) {
            finishStart(QStringLiteral("Negotiation failed: the server's answer is not a negotiation response"));
            return;
        }
        const QString version = jsonText(answer, "ProtocolVersion");
        if (version != QLatin1String(kClientProtocol)) {
            finishStart(QStringLiteral("Negotiation failed: the server speaks protocol %1, not %2")
                            .arg(version, QLatin1String(kClientProtocol)));
            return;
        }
        if (!answer.value("TryWebSockets", false)) {
            finishStart(QStringLiteral("Negotiation failed: the server does not offer WebSockets"));
            return;
        }
        m_token = jsonText(answer, "ConnectionToken");
        const auto keepAlive = answer.find("KeepAliveTimeout");
        // Zero means that the server named no keep-alive time, and restartKeepAlive() then leaves
        // the timer off. A missing disconnect time-out keeps the default of 30 seconds.
        m_keepAliveSeconds = keepAlive != answer.end() && keepAlive->is_number() ? keepAlive->get<double>() : 0.0;
        const auto disconnect = answer.find("DisconnectTimeout");
        if (disconnect != answer.end() && disconnect->is_number())
            m_disconnectSeconds = disconnect->get<double>();
        trace(QStringLiteral("negotiated; keep-alive %1 s, disconnect time-out %2 s")
                  .arg(m_keepAliveSeconds)
                  .arg(m_disconnectSeconds));
        // Set before the socket opens, since handleMessage() accepts the init message in this
        // phase alone.
        m_phase = Phase::Connecting;
        openSocket(QStringLiteral("connect"));
    });
}

// Replaces the current socket with a new one for a first connect or a reconnect. The old socket is
// detached first, or its closing would count as a loss of the new one. It is deleted later because
// this method can run inside that socket's own disconnected signal.
void HubConnection::openSocket(const QString &path)
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    connect(m_socket, &QWebSocket::connected, this, &HubConnection::onSocketConnected);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &HubConnection::onSocketText);
    connect(m_socket, &QWebSocket::disconnected, this, &HubConnection::onSocketGone);
    const QUrl url = transportUrl(path, true);
    trace(QStringLiteral("open ") + url.toString(QUrl::RemoveQuery | QUrl::RemovePassword));
    m_socket->open(url);
}

void HubConnection::onSocketConnected()
{
    trace(QStringLiteral("socket open"));
    // On a first connect the open socket is not enough: the start sequence waits for the init
    // message. On a reconnect the session already exists, so calls may go out as soon as the
    // socket is open.
    if (m_phase == Phase::Reconnecting) {
        m_reconnectTimer.stop();
        m_phase = Phase::Running;
        setState(Connected);
        restartKeepAlive();
        if (m_onReconnected)
            m_onReconnected();
    }
}

// Runs once the init message has arrived over the socket. The connection counts as running only
// after the server has answered "started" to this HTTP request.
void HubConnection::sendStart()
{
    m_phase = Phase::Starting;
    const QUrl url = transportUrl(QStringLiteral("start"), false);
    trace(QStringLiteral("start ") + url.toString(QUrl::RemoveQuery | QUrl::RemovePassword));
    QNetworkReply *reply = m_network->get(QNetworkRequest(url));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (m_phase != Phase::Starting)
            return;
        if (reply->error() != QNetworkReply::NoError) {
            finishStart(QStringLiteral("Start failed: ") + reply->errorString());
            return;
        }
        const nlohmann::json answer = nlohmann::json::parse(reply->readAll().toStdString(), nullptr, false);
        if (!answer.is_object() || jsonText(answer, "Response") != QLatin1String("started")) {
            finishStart(QStringLiteral("Start failed: the server did not answer \"started\""));
            return;
        }
        // Phase and state change before finishStart() runs the callback, so the callback can send
        // a call straight away.
        m_phase = Phase::Running;
        setState(Connected);
        restartKeepAlive();
        finishStart(QString());
    });
}

QString HubConnection::redacted(QString text) const
{
    // An empty token must be skipped, as replacing an empty text would insert the placeholder
    // between all characters.
    if (!m_token.isEmpty()) {
        text.replace(m_token, QStringLiteral("(token)"));
        // Request addresses carry the token percent-encoded, so that form is replaced as well as
        // the raw one.
        text.replace(QString::fromLatin1(QUrl::toPercentEncoding(m_token)), QStringLiteral("(token)"));
    }
    return text;
}

// Closes the start attempt, with an empty reason for success. The time-out, a failed request and a
// closed socket can all end up here; the first one takes the callback and later ones return at
// once.
void HubConnection::finishStart(const QString &reason)
{
    if (!m_startDone)
        return;
    const QString error = redacted(reason);
    m_startTimer.stop();
    if (!error.isEmpty()) {
        trace(QStringLiteral("start failed: ") + error);
        m_phase = Phase::Ended;
        if (m_socket) {
            m_socket->disconnect(this);
            m_socket->abort();
        }
        setState(Disconnected);
    }
    // The member is cleared before the call, so nothing the callback does can make it run a second
    // time.
    auto done = std::move(m_startDone);
    m_startDone = nullptr;
    done(error);
}

void HubConnection::onSocketText(const QString &text)
{
    trace(QStringLiteral("received ") + text.left(500));
    const nlohmann::json message = nlohmann::json::parse(text.toStdString(), nullptr, false);
    if (!message.is_object())
        return;
    // Any JSON object proves the link alive, not just the empty keep-alive message.
    if (m_phase == Phase::Running)
        restartKeepAlive();
    handleMessage(message);
}

// Sorts one message by its keys: "I" marks the answer to a call and ends the handling. Otherwise
// "C" and "G" update the resume position, "S" reports the init, "T" asks for a reconnect and "M"
// lists the pushes. One message can carry several of these.
void HubConnection::handleMessage(const nlohmann::json &message)
{
    if (message.empty())
        return; // keep-alive
    if (message.contains("I")) {
        const QString id = jsonText(message, "I");
        if (message.contains("P") || id.startsWith(QLatin1String("P|")))
            return; // progress
        bool numeric = false;
        const qint64 key = id.toLongLong(&numeric);
        // An id that is not a number or is no longer waiting is dropped, for example an answer to
        // a call that failPending() has already failed.
        const auto pending = numeric ? m_pending.find(key) : m_pending.end();
        if (pending == m_pending.end())
            return;
        HubProxy::ReplyHandler reply = pending.value();
        // Removed before the handler runs, so a handler that sends another call finds the map in
        // order and this call cannot be answered twice.
        m_pending.erase(pending);
        HubResult result;
        if (message.contains("E")) {
            result.error = jsonText(message, "E");
            if (result.error.isEmpty())
                result.error = QStringLiteral("The hub method failed");
        } else {
            result.ok = true;
            result.value = message.value("R", nlohmann::json());
        }
        reply(result);
        return;
    }
    if (message.contains("C"))
        m_messageId = jsonText(message, "C");
    if (message.contains("G"))
        m_groupsToken = jsonText(message, "G");
    if (m_phase == Phase::Connecting && message.value("S", 0) == 1)
        sendStart();
    // The closed socket leads to onSocketGone() and a reconnect. The message id was stored above,
    // so the reconnect request carries the newest one.
    if (m_phase == Phase::Running && message.value("T", 0) == 1 && m_socket) {
        m_socket->abort();
        return;
    }
    const auto pushes = message.find("M");
    if (pushes == message.end() || !pushes->is_array())
        return;
    for (const nlohmann::json &push : *pushes) {
        if (!push.is_object())
            continue;
        const QString hub = jsonText(push, "H");
        const QString method = jsonText(push, "M");
        const nlohmann::json arguments = push.value("A", nlohmann::json::array());
        for (const HubProxy *proxy : qAsConst(m_proxies))
            if (proxy->hubName().compare(hub, Qt::CaseInsensitive) == 0)
                proxy->dispatch(method, arguments);
    }
}

// What a closed socket means depends on the phase: a failed start, a fresh drop, or one more
// failed reconnect attempt. In the other phases nothing is left to do.
void HubConnection::onSocketGone()
{
    trace(QStringLiteral("socket closed"));
    switch (m_phase) {
    case Phase::Connecting:
    case Phase::Starting:
        finishStart(QStringLiteral("The connection closed before it was started"));
        break;
    case Phase::Running:
        beginReconnect();
        break;
    case Phase::Reconnecting:
        // With a time-out of 30 seconds, an attempt failing after 29.5 seconds still sets the
        // one-second timer; tryReconnect() then finds 30.5 seconds gone and ends the connection.
        if (m_droppedFor.elapsed() >= qint64(m_disconnectSeconds * 1000))
            endConnection();
        else
            m_reconnectTimer.start(kReconnectDelayMs);
        break;
    default:
        break;
    }
}

void HubConnection::beginReconnect()
{
    m_keepAliveTimer.stop();
    // The phase changes before the waiting calls fail, so a handler that retries at once gets an
    // error from send() instead of writing to the lost socket.
    m_phase = Phase::Reconnecting;
    setState(Reconnecting);
    failPending(QStringLiteral("The connection was lost"));
    // Started once per drop and not per attempt, so the time-out covers all attempts together.
    m_droppedFor.start();
    if (m_onReconnecting)
        m_onReconnecting();
    tryReconnect();
}

void HubConnection::tryReconnect()
{
    if (m_phase != Phase::Reconnecting)
        return;
    if (m_droppedFor.elapsed() >= qint64(m_disconnectSeconds * 1000)) {
        endConnection();
        return;
    }
    openSocket(QStringLiteral("reconnect"));
}

// The final end after a drop, and the one place that runs the disconnected callback. A failed
// start reports through its own callback instead.
void HubConnection::endConnection()
{
    m_reconnectTimer.stop();
    m_keepAliveTimer.stop();
    m_phase = Phase::Ended;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    setState(Disconnected);
    failPending(QStringLiteral("The connection was disconnected"));
    if (m_onDisconnected)
        m_onDisconnected();
}

void HubConnection::restartKeepAlive()
{
    // Starting a running timer sets it back to the full time, so it fires only after a whole
    // interval without messages.
    if (m_keepAliveSeconds > 0)
        m_keepAliveTimer.start(int(m_keepAliveSeconds * 1000));
}

void HubConnection::failPending(const QString &error)
{
    // The map is emptied before the handlers run, so a handler that calls send() does not change
    // the map being walked.
    const auto pending = std::exchange(m_pending, {});
    for (const HubProxy::ReplyHandler &reply : pending) {
        HubResult result;
        result.error = error;
        reply(result);
    }
}

void HubConnection::send(const QString &hub, const QString &method, const nlohmann::json &arguments,
                         HubProxy::ReplyHandler reply)
{
    // Here reply runs before send() returns, unlike an answer from the server, so callers must be
    // ready for both.
    if (m_phase != Phase::Running || !m_socket) {
        HubResult result;
        result.error = QStringLiteral("The connection is not active");
        reply(result);
        return;
    }
    const qint64 id = m_nextId++;
    const nlohmann::json message = {{"H", hub.toStdString()}, {"M", method.toStdString()}, {"A", arguments}, {"I", id}};
    // Stored before the message leaves, so the answer finds its handler by the id.
    m_pending.insert(id, std::move(reply));
    const QString text = QString::fromStdString(message.dump());
    trace(QStringLiteral("send ") + text.left(500));
    m_socket->sendTextMessage(text);
}

// Waits for the answer in a local event loop because the destructor is about to take the network
// manager away, which would cancel the request. The wait lasts at most kAbortTimeoutMs, and other
// events of this thread are handled meanwhile.
void HubConnection::abortOnServer()
{
    const QUrl url = transportUrl(QStringLiteral("abort"), false);
    trace(QStringLiteral("abort ") + url.toString(QUrl::RemoveQuery | QUrl::RemovePassword));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = m_network->post(request, QByteArray());
    QEventLoop loop;
    QTimer::singleShot(kAbortTimeoutMs, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    if (!reply->isFinished())
        trace(QStringLiteral("abort not answered in time"));
    else if (reply->error() != QNetworkReply::NoError)
        trace(QStringLiteral("abort failed: ") + reply->errorString());
    reply->abort();
    delete reply;
}
