/*
 * Links one named hub to its connection: calls go out under the hub's name, and pushes come back
 * through dispatch() to the handler stored for the event. The connection must outlive the proxy,
 * whose destructor still uses it.
 */
#include "kr2/hub/hubproxy.h"

#include "kr2/hub/hubconnection.h"

HubProxy::HubProxy(HubConnection *connection, const QString &hubName) : m_connection(connection), m_hubName(hubName)
{
    m_connection->registerProxy(this);
}

HubProxy::~HubProxy()
{
    m_connection->unregisterProxy(this);
}

void HubProxy::on(const QString &eventName, EventHandler handler)
{
    // Inserting replaces an earlier handler of the same name.
    m_handlers.insert(eventName.toLower(), std::move(handler));
}

void HubProxy::invoke(const QString &method, const nlohmann::json &arguments, ReplyHandler reply)
{
    m_connection->send(m_hubName, method, arguments, std::move(reply));
}

void HubProxy::dispatch(const QString &eventName, const nlohmann::json &arguments) const
{
    const auto handler = m_handlers.constFind(eventName.toLower());
    if (handler != m_handlers.constEnd())
        (*handler)(arguments);
}
