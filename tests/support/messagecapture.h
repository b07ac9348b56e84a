/*
 * Installs a Qt message handler that stores message texts in the living MessageCapture, and puts
 * the former handler back on destruction. The handler is a plain function, so it finds the object
 * through a static pointer. One mutex guards that pointer and the lines, since messages may come
 * from several threads.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

// Collects the Qt debug output for the life of the object.
class MessageCapture
{
public:
    MessageCapture()
    {
        std::lock_guard<std::mutex> lock(mutex());
        current() = this;
        m_previous = qInstallMessageHandler(&MessageCapture::handle);
    }
    ~MessageCapture()
    {
        qInstallMessageHandler(m_previous);
        std::lock_guard<std::mutex> lock(mutex());
        current() = nullptr;
    }
    QStringList lines() const
    {
        // The copy is made under the lock, so the queries work on a snapshot while other threads
        // go on logging.
        std::lock_guard<std::mutex> lock(mutex());
        return m_lines;
    }
    // True when one line is exactly the text.
    bool contains(const QString &line) const { return lines().contains(line); }
    // True when some line holds the text.
    bool containsText(const QString &text) const
    {
        for (const QString &line : lines())
            if (line.contains(text))
                return true;
        return false;
    }
    int count(const QString &line) const { return lines().count(line); }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        std::lock_guard<std::mutex> lock(mutex());
        // Null when a message entered the handler just before the destructor restored the old one.
        if (current())
            current()->m_lines << text;
    }
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static MessageCapture *&current()
    {
        static MessageCapture *capture = nullptr;
        return capture;
    }

    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};
