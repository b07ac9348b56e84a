/*
 * Keeps the one client object, which runs a single connection thread at a time and turns hub calls
 * into deferred results. A call goes from invoke or sendCommand through call(), which posts it to
 * the connection thread; the reply arrives in a PendingCall, which completes or cancels the result
 * the caller already holds. Signals travel the other way, queued from the thread to this object,
 * and events go on to handleKR2Event. Calls throw until connectToHub has brought up a link.
 */
#include "kr2/kr2client.h"

#include "base/logger.h"
#include "kr2/hub/hubproxy.h"
#include "kr2/kr2autoimport.h"
#include "kr2/kr2clientthread.h"

#include <QDebug>
#include <QUrl>

#include <iostream>
#include <memory>
#include <stdexcept>

namespace {
void reportSendError(const QString &text)
{
    std::wcout << L"Error while sending data: " << text.toStdWString() << std::endl;
}

// One call on its way: finished by the reply, or cancelled when it is dropped unanswered.
class PendingCall
{
public:
    // Runs when the last shared copy goes, after an answer or because post() threw the closure
    // away. The text is printed only if cancel() returns true.
    ~PendingCall()
    {
        if (m_result.cancel())
            reportSendError(QStringLiteral("the call was not answered before the connection ended"));
    }
    const async::DeferredVariant &result() const { return m_result; }
    void finish(const HubResult &reply) const
    {
        // Two failures end here alike: a reply that is not ok, and a value resultToVariant can't
        // convert, such as an array. Both cancel the result and keep the exception from leaving
        // the reply callback.
        try {
            if (!reply.ok)
                throw std::runtime_error(reply.error.toStdString());
            m_result.complete(KR2Client::resultToVariant(reply.value));
        } catch (const std::exception &error) {
            if (m_result.cancel())
                reportSendError(QString::fromUtf8(error.what()));
        }
    }

private:
    async::DeferredVariant m_result;
};
} // namespace

KR2Client *KR2Client::instance()
{
    // Built by the first call, and on that caller's thread, which is therefore where the queued
    // link signals are delivered.
    static KR2Client client;
    return &client;
}

KR2Client::KR2Client()
{
    // The folder is made for the first event that brings a file, not for every run.
    connect(this, &KR2Client::KR2Event, this,
            [this](const QString &name, const QVariantMap &payload) { handleKR2Event(tempDirPath(), name, payload); });
}

KR2Client::~KR2Client()
{
    // The thread is stopped while this object is still whole; the thread object itself is a child
    // and is deleted later by the QObject base.
    if (m_thread && m_thread->isRunning()) {
        m_thread->requestInterruption();
        m_thread->wait();
    }
}

KR2ClientThread *KR2Client::clientThread() const
{
    return m_thread;
}

QString KR2Client::tempDirPath() const
{
    std::lock_guard<std::mutex> lock(m_tempDirMutex);
    // A folder that could not be made is kept as an invalid object, so the error is logged once
    // and later calls return an empty path without another try, until removeTempDir() resets it.
    if (!m_tempDir) {
        m_tempDir = std::make_unique<QTemporaryDir>();
        if (m_tempDir->isValid())
            Logger()->debug("KR2Client is using temp dir: {}", m_tempDir->path().toStdString());
        else
            Logger()->error("KR2Client could not create a temp dir: {}", m_tempDir->errorString().toStdString());
    }
    return m_tempDir->isValid() ? m_tempDir->path() : QString();
}

void KR2Client::removeTempDir()
{
    std::lock_guard<std::mutex> lock(m_tempDirMutex);
    // Its destructor removes it.
    m_tempDir.reset();
}

void KR2Client::connectToHub(const QString &url)
{
    if (m_thread && m_thread->isRunning()) {
        qDebug() << "Existing client thread, interrupting and waiting...";
        // The old thread must have finished before its object is deleted and m_thread is
        // overwritten. The caller is blocked for that time.
        m_thread->requestInterruption();
        m_thread->wait();
        qDebug() << "Thread terminated, deleting...";
        m_thread->deleteLater();
    }
    m_thread = new KR2ClientThread(url, this);
    // The thread emits these from its own threads of work; queuing them makes the slots run on
    // this object's thread.
    connect(m_thread, &KR2ClientThread::KR2Event, this, &KR2Client::KR2Event, Qt::QueuedConnection);
    connect(m_thread, &KR2ClientThread::connected, this, &KR2Client::connected, Qt::QueuedConnection);
    connect(m_thread, &KR2ClientThread::disconnected, this, &KR2Client::disconnected, Qt::QueuedConnection);
    m_thread->start(QThread::InheritPriority);
}

void KR2Client::disconnectFromHub()
{
    if (m_thread && m_thread->isConnected()) {
        qDebug() << "Disconnecting from KR2...";
        // This only sets a flag. The polling loop in connectedStep sees it, leaves, and then
        // disconnected is emitted.
        m_thread->requestInterruption();
    }
}

bool KR2Client::isConnected() const
{
    return m_thread && m_thread->isConnected();
}

KR2ClientThread *KR2Client::connectedThread() const
{
    // The proxy exists before the link is up, so both are checked. The answer can be outdated at
    // once; a link lost after it is handled by PendingCall.
    if (!m_thread || !m_thread->hubProxy() || !m_thread->isConnected())
        throw std::runtime_error("No connection to KR2?");
    return m_thread;
}

async::DeferredVariant KR2Client::call(const QString &method, nlohmann::json args)
{
    KR2ClientThread *thread = connectedThread();
    auto pending = std::make_shared<PendingCall>();
    const async::DeferredVariant result = pending->result();
    // The return value of post() isn't needed: if the call is dropped, the last copy of pending
    // goes when this method returns, and its destructor cancels the result.
    thread->post([method, args = std::move(args), pending](HubProxy &proxy) {
        proxy.invoke(method, args, [pending](const HubResult &reply) { pending->finish(reply); });
    });
    return result;
}

async::DeferredVariant KR2Client::invoke(const QString &method, const QVariantList &args)
{
    // Checked first, so that a missing connection is reported ahead of a bad argument. The list
    // true, 3, "a" is sent as [true,3,"a"], an empty one as [].
    connectedThread();
    nlohmann::json array = nlohmann::json::array();
    for (const QVariant &arg : args) {
        switch (arg.type()) {
        case QVariant::Bool:
            array.push_back(arg.toBool());
            break;
        case QVariant::Int:
            array.push_back(arg.toInt());
            break;
        case QVariant::Double:
            array.push_back(arg.toDouble());
            break;
        case QVariant::String:
            array.push_back(arg.toString().toStdString());
            break;
        default:
            throw std::runtime_error("Unsupported argument type");
        }
    }
    return call(method, std::move(array));
}

async::DeferredVariant KR2Client::sendCommand(const QString &name, const QVariantList &args)
{
    connectedThread();
    QString joined;
    // Arguments 1 and 2 give "1,2,", and no arguments give an empty text. Unlike invoke, no type
    // is refused: one without a text form adds just the comma.
    for (const QVariant &arg : args)
        joined += arg.toString() + QLatin1Char(',');
    return call(QStringLiteral("KR2Command"), nlohmann::json::array({name.toStdString(), joined.toStdString()}));
}

QVariant KR2Client::resultToVariant(const nlohmann::json &result)
{
    // The JSON form decides the type: 2 gives an int but 2.0 a double, and null gives an invalid
    // QVariant.
    switch (result.type()) {
    case nlohmann::json::value_t::boolean:
        return result.get<bool>();
    case nlohmann::json::value_t::number_float:
        return result.get<double>();
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
        return int(result.get<qint64>());
    case nlohmann::json::value_t::null:
        return QVariant();
    default:
        // Objects and arrays land here too, and get<std::string>() throws for them.
        return QString::fromStdString(result.get<std::string>());
    }
}

QString KR2Client::displayAddress(const QString &url)
{
    return QUrl(url).toString(QUrl::RemovePassword);
}
