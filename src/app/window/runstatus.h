#pragma once

#include <QHash>
#include <QWidget>

class QLabel;
class QProgressBar;

// The status bar's account of a reduction run: the step and progress of the running scheme, then
// "Finished in …" or what failed.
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
    int progress() const;
    bool progressShown() const;

private:
    QLabel *m_text;
    QProgressBar *m_bar;
    bool m_running = false;
    QHash<QString, QString> m_titles;
};
