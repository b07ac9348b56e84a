#pragma once

#include <QHash>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>

class HubConnection;

// The reply to one hub call: a result, or the error text of a failed call.
struct HubResult
{
    bool ok = false;
    nlohmann::json value;
    QString error;
};

// One hub of a connection: its server events and its method calls. Used on the connection's thread.
class HubProxy
{
public:
    using EventHandler = std::function<void(const nlohmann::json &arguments)>;
    using ReplyHandler = std::function<void(const HubResult &result)>;

    HubProxy(HubConnection *connection, const QString &hubName);
    ~HubProxy();

    QString hubName() const { return m_hubName; }

    // Handles the server event of that name (names compare case-insensitively).
    void on(const QString &eventName, EventHandler handler);
    // Calls the hub method with a JSON array of arguments; reply runs once on the connection's thread.
    void invoke(const QString &method, const nlohmann::json &arguments, ReplyHandler reply);

    // Called by the connection for a pushed message of this hub.
    void dispatch(const QString &eventName, const nlohmann::json &arguments) const;

private:
    HubConnection *m_connection;
    QString m_hubName;
    QHash<QString, EventHandler> m_handlers;
};
