#pragma once

#include "kr2/kr2pattern.h"

#include <QWidget>

class QLabel;
class QTableView;
class QTimer;
class QToolButton;

// The link's panel in a session window's status bar: the link's state, its latest event, and the
// menu that connects, disconnects, switches automatic import and opens the controller's windows.
class KR2Widget : public QWidget
{
    Q_OBJECT

public:
    explicit KR2Widget(QWidget *parent = nullptr);
    ~KR2Widget() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    void showTavrelStatus();
    void showPatterns();
    // Builds and shows one patterns window; it deletes itself when closed.
    QTableView *openPatternsWindow(const KR2PatternList &rows);

    // Joins the controller's patterns with the latest run of each in its run history. Throws when
    // either text is not JSON; every other problem drops what it concerns.
    static KR2PatternList buildPatternRows(const QString &tavrelText, const QString &patternText);
    // The text of the run-history status box; throws for a reply that is not a complete status.
    static QString tavrelStatusText(const QString &reply);

private:
    void showStatus(const QString &message);
    void connectDialog();
    void disconnectWithConfirmation();
    void showVersion();
    // False, after telling the user, when the link is down.
    bool checkConnected();

    QTimer *m_statusTimer;
    QToolButton *m_button;
    QLabel *m_label;
};
