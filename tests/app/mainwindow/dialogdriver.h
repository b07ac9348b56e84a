#pragma once

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

// Drives a Create dialog from a timer: the first time it is the active modal window it is filled
// (fill), each later time (after a box) it is seen again (again); every message box is noted and
// answered with the next of the answers. Presses are queued, so the timer is free for the next window.
class DialogDriver
{
public:
    struct Box
    {
        QString title;
        QString text;
        bool noDefault;
    };

    DialogDriver(std::function<void(QDialog *)> fill, QList<QMessageBox::StandardButton> answers,
                 std::function<void(QDialog *)> again = &DialogDriver::cancel)
        : m_timer(std::make_unique<QTimer>())
    {
        m_timer->setInterval(5);
        QObject::connect(m_timer.get(), &QTimer::timeout, [this, fill, answers, again]() mutable {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || modal == m_last)
                return;
            m_last = modal;
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                m_boxes.append({box->windowTitle(), box->text(), box->defaultButton() == nullptr});
                const QMessageBox::StandardButton answer = answers.isEmpty() ? QMessageBox::Ok : answers.takeFirst();
                press(box->button(answer));
            } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
                m_dialog = dialog;
                ++m_seen;
                (m_seen == 1 ? fill : again)(dialog);
            }
        });
        m_timer->start();
    }

    static void press(QAbstractButton *button)
    {
        if (button)
            QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
    }
    static void ok(QDialog *dialog) { press(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)); }
    static void cancel(QDialog *dialog)
    {
        press(dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel));
    }

    const QList<Box> &boxes() const { return m_boxes; }
    // How often the dialog was the active modal window.
    int seen() const { return m_seen; }
    // The dialog, while it lives.
    QDialog *dialog() const { return m_dialog; }

private:
    std::unique_ptr<QTimer> m_timer;
    QPointer<QWidget> m_last;
    QPointer<QDialog> m_dialog;
    QList<Box> m_boxes;
    int m_seen = 0;
};
