#include "kr2/kr2client.h"

#include "kr2/kr2clientthread.h"

#include <QDebug>

KR2Client *KR2Client::instance()
{
    static KR2Client client;
    return &client;
}

KR2Client::~KR2Client()
{
    if (m_thread) {
        m_thread->requestInterruption();
        m_thread->wait();
        delete m_thread;
    }
}

KR2ClientThread *KR2Client::clientThread() const
{
    return m_thread;
}

void KR2Client::connectToHub(const QString &address)
{
    if (m_thread && m_thread->isRunning()) {
        qDebug() << "Existing client thread, interrupting and waiting...";
        m_thread->requestInterruption();
        m_thread->wait();
        qDebug() << "Thread terminated, deleting...";
        m_thread->deleteLater();
    } else if (m_thread) {
        m_thread->deleteLater();
    }
    m_thread = new KR2ClientThread(address);
    m_thread->start();
}

void KR2Client::disconnectFromHub()
{
    if (m_thread && m_thread->isConnected()) {
        qDebug() << "Disconnecting from KR2...";
        m_thread->requestInterruption();
    }
}
