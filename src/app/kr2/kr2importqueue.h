#pragma once

#include <QObject>
#include <QQueue>

#include <functional>
#include <memory>

// Runs the link's import chains one at a time on the GUI thread. A job gets a token; the chain has
// ended when the last copy of its token is gone (in any way), and the next job starts then.
class KR2ImportQueue : public QObject
{
    Q_OBJECT

public:
    using Token = std::shared_ptr<void>;
    using Job = std::function<void(const Token &token)>;

    static KR2ImportQueue *instance();

    void enqueue(Job job);
    bool isIdle() const { return !m_running && m_jobs.isEmpty(); }

private:
    KR2ImportQueue() = default;
    void runNext();

    QQueue<Job> m_jobs;
    bool m_running = false;
};
