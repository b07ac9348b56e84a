#pragma once

#include <QApplication>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

namespace appkit {

// Answers the next modal window (a message box, input box, file or colour dialog) with action, from
// a timer; the owner's life bounds the wait. The action sees each modal window once.
class ModalAnswer
{
public:
    explicit ModalAnswer(std::function<void(QWidget *)> action) : m_timer(std::make_unique<QTimer>())
    {
        m_timer->setInterval(5);
        QObject::connect(m_timer.get(), &QTimer::timeout, [this, action] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || modal->property("answeredByTest").toBool())
                return;
            modal->setProperty("answeredByTest", true);
            ++m_answered;
            action(modal);
        });
        m_timer->start();
    }
    int answered() const { return m_answered; }

private:
    std::unique_ptr<QTimer> m_timer;
    int m_answered = 0;
};

} // namespace appkit
