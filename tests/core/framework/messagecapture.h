/*
 * Redirects Qt's messages of every type into a list while a Capture exists; they are not passed on
 * to the previous handler. The handler is a plain function, so it finds the object through a
 * static pointer guarded by a mutex. Keep one Capture at a time.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

namespace messages {

// Collects the debug output for the life of the object.
class Capture
{
public:
    Capture()
    {
        std::lock_guard<std::mutex> lock(mutex());
        current() = this;
        m_previous = qInstallMessageHandler(&Capture::handle);
    }
    ~Capture()
    {
        // The old handler returns first; a message still under way on another thread then finds
        // the object or null, under the lock.
        qInstallMessageHandler(m_previous);
        std::lock_guard<std::mutex> lock(mutex());
        current() = nullptr;
    }
    QStringList lines() const
    {
        std::lock_guard<std::mutex> lock(mutex());
        return m_lines;
    }
    bool contains(const QString &line) const { return lines().contains(line); }
    int count(const QString &line) const { return lines().count(line); }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        std::lock_guard<std::mutex> lock(mutex());
        if (current())
            current()->m_lines << text;
    }
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static Capture *&current()
    {
        static Capture *capture = nullptr;
        return capture;
    }

    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

} // namespace messages
