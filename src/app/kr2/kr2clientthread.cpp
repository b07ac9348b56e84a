#include "kr2/kr2clientthread.h"

KR2ClientThread::KR2ClientThread(const QString &address, QObject *parent) : QThread(parent), m_address(address) {}

QString KR2ClientThread::address() const
{
    return m_address;
}

bool KR2ClientThread::isConnected() const
{
    return m_connected.load();
}

void KR2ClientThread::setConnected(bool connected)
{
    m_connected.store(connected);
}

void KR2ClientThread::run()
{
    while (!isInterruptionRequested())
        msleep(10);
    m_connected.store(false);
}
