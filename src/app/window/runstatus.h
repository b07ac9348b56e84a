#pragma once

#include <QHash>
#include <QWidget>

class QLabel;

// The status bar's account of a reduction run: the step of the running scheme, then "Finished in …" or
// what failed. Its progress is the window's corner bar.
class RunStatus : public QWidget
{
    Q_OBJECT

public:
    explicit RunStatus(QWidget *parent = nullptr);

    // titles: the name each scheme is shown by, by its scheme name.
    void start(const QHash<QString, QString> &titles);
    // A task of the session changed: shown when it is a reduction scheme.
    void follow(QObject *task);
    void finish(const QString &text);

    QString text() const;
    bool isRunning() const;

private:
    QLabel *m_text;
    bool m_running = false;
    QHash<QString, QString> m_titles;
};
