#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;

namespace Ui {
class WelcomeWidget;
}

// The start window: every way into a session, the recent sessions, the maker's pages, the version line and the
// news column.
class WelcomeWidget : public QWidget
{
    Q_OBJECT

public:
    explicit WelcomeWidget(QWidget *parent = nullptr);
    ~WelcomeWidget() override;

    // Opens a session window, closes the start window and links to the hub of "KR2Url".
    void startLiveSession();
    // The note on how the last run ended above the columns ("lastRunNote"); none for an empty text.
    void showLastRunNote(const QString &note);
    // Shows and stores the first eight items of a fetched feed; the saved news when the fetch failed.
    void handleNewsReply(QNetworkReply *reply);
    // Shows the entries of "News", or "Unavailable at this time..." when there are none.
    void showSavedNews();

    // "Version %1 - %2": the override when not empty, else the version, and the date.
    static QString versionText(const QString &versionOverride, const QString &version, const QString &date);
    // The same of the build identification texts.
    static QString versionText();

    // Rich text of a news entry: an anchor only for an http or https address, the title always as plain text.
    static QString newsLinkText(const QString &title, const QString &link);

    // Where the news feed is fetched from.
    static QUrl newsAddress();
    static void setNewsAddress(const QUrl &address);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void fillRecentSessions();
    // A row "Recover unsaved session from <time>" with Recover and Discard for each copy a crash left.
    void offerRecovery();
    void wireButtons();
    void insertNewsLabel(const QString &title, const QString &link);
    // A new session window without parent, shown; then the start window closes.
    void openSessionWindow();
    void openSession(const QString &path);

    Ui::WelcomeWidget *m_ui;
    QNetworkAccessManager *m_network;
    QPointer<QNetworkReply> m_newsReply;
};
