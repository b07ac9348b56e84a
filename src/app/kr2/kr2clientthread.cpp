/*
 * Runs one hub connection from start to end on a thread of its own. run() builds the connection
 * and its proxy, starts it and serves a local event loop, while connectedStep is handed to
 * async::runGuarded and watches the link until it ends. Other threads reach the proxy through
 * post(), which queues work onto that loop; server events come in through onServerEvent and leave
 * as signals. m_postMutex guards the receiver, so that nothing is queued to a connection being
 * torn down.
 */
#include "kr2/kr2clientthread.h"

#include "async/guardedrun.h"
#include "async/timedwait.h"
#include "kr2/hub/hubconnection.h"
#include "kr2/hub/hubproxy.h"
#include "kr2/kr2client.h"

#include <QDebug>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {
// In milliseconds. connectedStep starts polling only after this wait, so an interruption may be
// noticed that much later.
const int kVersionWaitMs = 5000;
}

KR2ClientThread::KR2ClientThread(const QString &url, QObject *parent) : QThread(parent), m_url(url) {}

KR2ClientThread::~KR2ClientThread()
{
    // A QThread must not be destroyed while it runs.
    if (isRunning()) {
        requestInterruption();
        wait();
    }
}

bool KR2ClientThread::post(std::function<void(HubProxy &)> call)
{
    // Held over both the check and the queuing, so run() can't clear the receiver and destroy the
    // connection in between.
    std::lock_guard<std::mutex> lock(m_postMutex);
    if (!m_receiver)
        return false;
    // A receiver deleted before the call runs discards the call, and with it what the call holds.
    QMetaObject::invokeMethod(
        m_receiver,
        [this, call = std::move(call)] {
            if (HubProxy *proxy = m_hubProxy.load())
                call(*proxy);
        },
        Qt::QueuedConnection);
    // True means queued, not run.
    return true;
}

bool KR2ClientThread::decodeEvent(const nlohmann::json &arguments, QString *eventName, QVariantMap *payload)
{
    if (!arguments.is_array() || arguments.empty() || !arguments[0].is_string())
        return false;
    // The text is JSON holding JSON: {"EventType":"Done","Payload":"{\"n\":3}"} gives the name
    // "Done" and a map with n = 3, hence two parses. Text that doesn't parse still returns true,
    // with an empty name and map.
    const QByteArray message = QByteArray::fromStdString(arguments[0].get<std::string>());
    const QJsonObject object = QJsonDocument::fromJson(message).object();
    *eventName = object.value(QStringLiteral("EventType")).toString();
    const QString payloadText = object.value(QStringLiteral("Payload")).toString();
    *payload = QJsonDocument::fromJson(payloadText.toUtf8()).toVariant().toMap();
    return true;
}

void KR2ClientThread::onServerEvent(const nlohmann::json &arguments)
{
    QString name;
    QVariantMap payload;
    if (!decodeEvent(arguments, &name, &payload)) {
        qDebug() << "Ignored a KR2Event without a text argument";
        return;
    }
    emit KR2Event(name, payload);
}

namespace {
// The controller's version text; empty when the call fails or gets no answer in time.
QString hubVersion(KR2ClientThread *thread)
{
    async::DeferredVariant version;
    // The posted call runs on the connection's thread, so waiting for it there would block the
    // very loop that has to serve it. If post() drops the call, nothing settles version and the
    // time limit ends the wait.
    thread->post([version](HubProxy &proxy) {
        proxy.invoke(QStringLiteral("Version"), nlohmann::json::array(), [version](const HubResult &result) {
            try {
                if (!result.ok)
                    throw std::runtime_error(result.error.toStdString());
                // Throws when the version is not a string; the catch below then treats it like a
                // failed call.
                version.complete(QString::fromStdString(result.value.get<std::string>()));
            } catch (const std::exception &error) {
                qDebug().noquote() << QStringLiteral("Error while getting version: ") + QString::fromUtf8(error.what());
                version.cancel();
            }
        });
    });
    return async::resultWithin(version.future(), kVersionWaitMs).toString();
}
} // namespace

void KR2ClientThread::connectedStep(const HubConnection &connection)
{
    emit connected();
    m_connected.exchange(true);
    const QString version = hubVersion(this);
    qDebug().noquote() << QStringLiteral("Connected to KR2 version = ") + version;
    // Polls about once a millisecond. Only the Disconnected state or an interruption ends the
    // loop, so it goes on through any other state.
    while (!isInterruptionRequested()) {
        if (connection.state() == HubConnection::Disconnected)
            break;
        QThread::usleep(1000);
    }
    qDebug() << "Disconnected from KR2 (via natural exit)";
    // Cleared before the signal, so a slot that asks isConnected() gets false.
    m_connected.exchange(false);
    emit disconnected();
}

void KR2ClientThread::run()
{
    {
        HubConnection connection(m_url);
        auto proxy = std::make_unique<HubProxy>(&connection, QStringLiteral("KR2Hub"));
        // Stored before the receiver is set, so once post() accepts calls there is a proxy for
        // them.
        m_hubProxy.store(proxy.get());
        {
            std::lock_guard<std::mutex> lock(m_postMutex);
            m_receiver = &connection;
        }
        // Registered before start(), so that no early event is missed.
        proxy->on(QStringLiteral("KR2Event"), [this](const nlohmann::json &arguments) { onServerEvent(arguments); });
        connection.setReconnecting([] { qDebug() << "Reconnecting to KR2..."; });
        connection.setReconnected([] { qDebug() << "Reconnected to KR2"; });
        connection.setDisconnected([] { qDebug() << "Disconnected from KR2 (via set_disconnected)"; });

        // An event loop of its own: QThread::quit would also end the loop that later sends the abort.
        QEventLoop loop;
        QFutureWatcher<void> steps;
        // Filled by the guarded run's error handler and read once the run has finished; null means
        // connectedStep returned normally.
        auto failure = std::make_shared<std::exception_ptr>();
        auto fail = [this](const QString &error) {
            qDebug().noquote() << QStringLiteral("Connection error: ") + error;
            m_connected.exchange(false);
            emit disconnected();
        };
        // An empty error means the link is up. Either way the loop is quit in the end: at once
        // after a failed start, otherwise when connectedStep is over.
        connection.start([&](const QString &error) {
            if (!error.isEmpty()) {
                fail(error);
                loop.quit();
                return;
            }
            // The watcher is wired before it gets its future, so a step that finishes quickly is
            // not missed. An exception skips the closing lines of connectedStep, and fail() then
            // clears the flag and emits disconnected in their place.
            async::whenFinished(steps, &connection, [&, failure] {
                if (*failure)
                    fail(async::describe(*failure));
                loop.quit();
            });
            steps.setFuture(async::runGuarded([this, &connection] { connectedStep(connection); },
                                              [failure](std::exception_ptr error) { *failure = error; }));
        });
        loop.exec();

        {
            // From here post() returns false. Calls already queued are discarded with the
            // connection at the end of this block.
            std::lock_guard<std::mutex> lock(m_postMutex);
            m_receiver = nullptr;
        }
        m_hubProxy.store(nullptr);
        m_connected.exchange(false);
        // The proxy holds a pointer to the connection, so it goes first.
        proxy.reset();
    }
}
