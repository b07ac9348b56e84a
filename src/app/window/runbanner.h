#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

// A band above the data tree that tells what went wrong in the last run; it stays until dismissed.
// "Show log" opens the application's log window.
class RunBanner : public QFrame
{
    Q_OBJECT

public:
    explicit RunBanner(QWidget *parent = nullptr);

    void showError(const QString &text);
    QString text() const;

Q_SIGNALS:
    void logRequested();

private:
    QLabel *m_text;
};
