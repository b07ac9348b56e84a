#pragma once

#include <QString>
#include <QThread>

#include <atomic>

// The laser-controller link's thread. Stand-in: it opens no connection; it runs until interrupted,
// and its connected flag is set by whoever needs a link that counts as up.
class KR2ClientThread : public QThread
{
    Q_OBJECT

public:
    explicit KR2ClientThread(const QString &address, QObject *parent = nullptr);

    QString address() const;
    bool isConnected() const;
    void setConnected(bool connected);

protected:
    void run() override;

private:
    const QString m_address;
    std::atomic<bool> m_connected{false};
};
