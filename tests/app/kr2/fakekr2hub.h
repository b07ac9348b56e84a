#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <mutex>

class QThread;
class FakeHubServer;

// A stand-in of the laser controller's hub on 127.0.0.1, on a thread of its own: it answers the
// classic protocol's negotiate, start and abort, takes WebSocket upgrades, answers hub calls as
// scripted, pushes events, can drop its sockets, and records what it receives. Thread-safe.
class FakeKr2Hub
{
public:
    struct Reply
    {
        nlohmann::json value;
        QString error;       // answered as "E" when not empty
        int delayMs = 0;     // answered this late
        bool silent = false; // never answered
    };

    FakeKr2Hub();
    ~FakeKr2Hub();

    bool listen(quint16 port = 0);
    quint16 port() const;
    QString url() const;

    // key: a method name, or a method name, ":" and its first argument (taken before the method's own entry).
    void setReply(const QString &key, const Reply &reply);
    void setReply(const QString &key, const nlohmann::json &value) { setReply(key, Reply{value, {}, 0, false}); }
    // Sent in the negotiate answer; the hub sends a keep-alive every third of keepAlive unless silenced.
    void setTimeouts(double keepAliveSeconds, double disconnectSeconds);
    void setKeepAlivesSent(bool sent);
    void setRefuseReconnect(bool refuse);
    // Answers start with 403.
    void setRefuseStart(bool refuse);
    // The negotiate answer comes this late.
    void setNegotiateDelay(int ms);
    // Runs on the hub's thread after each call was answered (method, arguments).
    void setOnInvoked(std::function<void(const QString &, const nlohmann::json &)> hook);

    void pushEvent(const QString &eventType, const QString &payloadText);
    void pushArguments(const nlohmann::json &arguments);
    void dropConnections();

    // Calls received ({"H","M","A","I"}) and HTTP request lines ("GET /signalr/negotiate?..."), in order.
    QList<nlohmann::json> invocations() const;
    QList<nlohmann::json> invocationsOf(const QString &method) const;
    QStringList requests() const;
    int requestCount(const QString &path) const;
    int openSockets() const;
    void clearRecords();

private:
    friend class FakeHubServer;
    void run(const std::function<void()> &onServerThread) const;

    mutable std::mutex m_mutex;
    QList<nlohmann::json> m_invocations;
    QStringList m_requests;
    QThread *m_thread;
    FakeHubServer *m_server;
};
