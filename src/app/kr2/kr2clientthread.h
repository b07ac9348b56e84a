#pragma once

#include <QString>
#include <QThread>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <mutex>

class HubConnection;
class HubProxy;

// One connection of the laser-controller link: run() owns the hub connection and runs its event loop.
class KR2ClientThread : public QThread
{
    Q_OBJECT

public:
    explicit KR2ClientThread(const QString &url, QObject *parent = nullptr);
    ~KR2ClientThread() override;

    QString address() const { return m_url; }
    bool isConnected() const { return m_connected.load(); }
    HubProxy *hubProxy() const { return m_hubProxy.load(); }

    // Runs call on the connection's thread with its hub proxy. When the connection is gone (or goes
    // before the call runs) the call is dropped without running; false when it was dropped at once.
    bool post(std::function<void(HubProxy &)> call);

    // Reads the arguments of a server event "KR2Event": false when the first is no JSON string.
    static bool decodeEvent(const nlohmann::json &arguments, QString *eventName, QVariantMap *payload);

Q_SIGNALS:
    void KR2Event(const QString &eventName, const QVariantMap &payload);
    void connected();
    void disconnected();

protected:
    void run() override;

private:
    void onServerEvent(const nlohmann::json &arguments);
    void connectedStep(const HubConnection &connection);

    const QString m_url;
    std::atomic<bool> m_connected{false};
    std::atomic<HubProxy *> m_hubProxy{nullptr};
    std::mutex m_postMutex;
    QObject *m_receiver = nullptr;
};
