#pragma once

#include <QObject>
#include <QString>

class KR2ClientThread;

// The process-wide client of the laser-controller link; it runs the link in a thread of its own.
class KR2Client : public QObject
{
    Q_OBJECT

public:
    static KR2Client *instance();
    ~KR2Client() override;

    // The current link thread; null before the first connection.
    KR2ClientThread *clientThread() const;

    // Ends a running link thread, then starts a new one for the address; returns at once.
    void connectToHub(const QString &address);
    // Asks a connected link thread to close its connection and end.
    void disconnectFromHub();

private:
    KR2Client() = default;

    KR2ClientThread *m_thread = nullptr;
};
