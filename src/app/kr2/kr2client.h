#pragma once

#include "async/deferredvariant.h"

#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>

class KR2ClientThread;

// The process-wide client of the laser-controller link: one connection at a time on a thread of
// its own, hub calls with deferred results, and the link's events and state on the GUI thread.
class KR2Client : public QObject
{
    Q_OBJECT

public:
    static KR2Client *instance();
    ~KR2Client() override;

    // The current connection thread; null before the first connection.
    KR2ClientThread *clientThread() const;
    // Where data files fetched from the controller are stored, made at the first call; empty when the
    // folder could not be made.
    QString tempDirPath() const;
    // Removes that folder with what it holds (the program's end); a later call of tempDirPath makes another.
    void removeTempDir();

    // Ends a running connection (waiting for it), then starts a new one for the address; returns then.
    void connectToHub(const QString &url);
    // Asks a connected link to end; does nothing otherwise. Returns at once.
    void disconnectFromHub();
    bool isConnected() const;

    // Calls a hub method. Arguments may be bool, int, double or text; throws std::runtime_error
    // "No connection to KR2?" or "Unsupported argument type" before anything is sent.
    async::DeferredVariant invoke(const QString &method, const QVariantList &args);
    // Calls "KR2Command" with the name and the arguments' texts, each followed by ",".
    async::DeferredVariant sendCommand(const QString &name, const QVariantList &args);

    // A call's JSON result as a QVariant; throws for an object or an array.
    static QVariant resultToVariant(const nlohmann::json &result);
    // The address as shown and logged: without a password.
    static QString displayAddress(const QString &url);

Q_SIGNALS:
    void KR2Event(const QString &eventName, const QVariantMap &payload);
    void connected();
    void disconnected();

private:
    KR2Client();
    KR2ClientThread *connectedThread() const;
    async::DeferredVariant call(const QString &method, nlohmann::json args);

    KR2ClientThread *m_thread = nullptr;
    mutable std::mutex m_tempDirMutex;
    mutable std::unique_ptr<QTemporaryDir> m_tempDir;
};
