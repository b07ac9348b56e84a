#pragma once

#include "kr2/hub/hubproxy.h"

#include <QElapsedTimer>
#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QWebSocket;

Q_DECLARE_LOGGING_CATEGORY(lcHub)

// A client connection to a hub server of the classic hub protocol (client protocol 1.5) over
// WebSockets: negotiate, connect, start; calls and pushes as JSON; reconnects after a drop until the
// server's disconnect time-out. Lives on one thread with an event loop; state() may be read anywhere.
class HubConnection : public QObject
{
    Q_OBJECT

public:
    enum State : int { Connecting = 0, Connected = 1, Reconnecting = 2, Disconnecting = 3, Disconnected = 4 };

    // url: the server's address; the hub endpoint is its path plus "signalr".
    explicit HubConnection(const QString &url, QObject *parent = nullptr);
    // Tells the server (POST abort) when a connection was made, and fails the calls still waiting.
    ~HubConnection() override;

    // The hub endpoint of an address: "signalr" appended (after a "/"), http and https as given.
    static QUrl endpoint(const QString &url);

    int state() const { return m_state.load(); }

    void setReconnecting(std::function<void()> callback) { m_onReconnecting = std::move(callback); }
    void setReconnected(std::function<void()> callback) { m_onReconnected = std::move(callback); }
    void setDisconnected(std::function<void()> callback) { m_onDisconnected = std::move(callback); }

    // Starts the connection; done runs once, on this object's thread, with an empty text on success
    // or the reason of the failure. Gives up after startTimeoutMs.
    void start(std::function<void(const QString &error)> done, int startTimeoutMs = 10000);

    // Sends one hub call; reply runs once with the answer, or with an error when the call fails
    // or the connection ends first.
    void send(const QString &hub, const QString &method, const nlohmann::json &arguments, HubProxy::ReplyHandler reply);

    void registerProxy(HubProxy *proxy);
    void unregisterProxy(HubProxy *proxy);

private:
    enum class Phase { Idle, Negotiating, Connecting, Starting, Running, Reconnecting, Ended };

    QString connectionData() const;
    QUrl transportUrl(const QString &path, bool webSocket) const;
    void negotiate();
    void openSocket(const QString &path);
    void sendStart();
    void finishStart(const QString &error);
    void onSocketConnected();
    void onSocketText(const QString &text);
    void onSocketGone();
    void handleMessage(const nlohmann::json &message);
    void beginReconnect();
    void tryReconnect();
    void endConnection();
    void failPending(const QString &error);
    void restartKeepAlive();
    void setState(State state);
    void trace(const QString &text) const;
    // The text without the connection token, which must never reach a log line.
    QString redacted(QString text) const;
    void abortOnServer();

    const QString m_url;
    const QUrl m_endpoint;
    std::atomic<int> m_state{Disconnected};
    Phase m_phase = Phase::Idle;

    QNetworkAccessManager *m_network;
    QWebSocket *m_socket = nullptr;
    QTimer m_startTimer;
    QTimer m_keepAliveTimer;
    QTimer m_reconnectTimer;
    QElapsedTimer m_droppedFor;

    QString m_token;
    QString m_messageId;
    QString m_groupsToken;
    double m_keepAliveSeconds = 0.0;
    double m_disconnectSeconds = 30.0;

    std::function<void(const QString &)> m_startDone;
    std::function<void()> m_onReconnecting;
    std::function<void()> m_onReconnected;
    std::function<void()> m_onDisconnected;

    QList<HubProxy *> m_proxies;
    QMap<qint64, HubProxy::ReplyHandler> m_pending;
    qint64 m_nextId = 0;
};
