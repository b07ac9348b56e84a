/*
 * The start window, from which a session is opened, imported, recovered or begun live. The
 * constructor fills it in order: news from the network or the settings, recent sessions, recovery
 * copies, then the buttons. The ways into a session go through openSessionWindow(), which shows
 * the session window and closes this one. The current news reply is held in m_newsReply, and
 * handleNewsReply() ignores any other. Most reactions run inside guarded(), so that their
 * exceptions end in the log.
 */
#include "shell/welcomewidget.h"

#include "base/appresources.h"
#include "base/autosavesettings.h"
#include "base/buildinfo.h"
#include "base/filedialogs.h"
#include "base/iconfont.h"
#include "base/mpapplication.h"
#include "base/shellsettings.h"
#include "guide/guideviewer.h"
#include "import/importhelper.h"
#include "import/importwidget.h"
#include "import/sessionfilecheck.h"
#include "kr2/kr2client.h"
#include "log/log.h"
#include "preferences/plenarpreferences.h"
#include "shell/recoveryopener.h"
#include "ui_welcomewidget.h"
#include "window/plenarwindow.h"
#include "window/recentsessions.h"
#include "window/recoverystore.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDomDocument>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QToolButton>
#include <QtDebug>

#include <exception>

namespace {

constexpr int s_newsTimeoutMs = 10000;
constexpr int s_maxNewsItems = 8;
// News labels are inserted at this fixed index, so each new one pushes the earlier ones down.
constexpr int s_newsPosition = 2;
constexpr int s_firstRecentPosition = 8;
constexpr int s_recoveryPosition = 2;
// Below the title row and its spacer, across both columns.
constexpr int s_lastRunNotePosition = 2;

// The address is built on first use and shared by all start windows.
QUrl &newsAddressStore()
{
    static QUrl address(QStringLiteral("https://news.mirelo-software.example/index.xml"));
    return address;
}

// Runs a reaction; an exception is logged with its origin instead of leaving the slot.
template <typename Reaction> void guarded(const QString &origin, Reaction reaction)
{
    try {
        reaction();
    } catch (const std::exception &e) {
        MiLog().errorWithOrigin(QString::fromUtf8(e.what()), origin);
    } catch (...) {
        MiLog().errorWithOrigin(QStringLiteral("Unknown exception"), origin);
    }
}

// Used to decide whether a news link may become clickable: it must have a host and the scheme http
// or https, in upper or lower case.
bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

} // namespace

WelcomeWidget::WelcomeWidget(QWidget *parent) : QWidget(parent), m_ui(new Ui::WelcomeWidget)
{
    // The logo below comes from the resources, so they are registered first.
    initAppResources();
    m_ui->setupUi(this);

    m_ui->titleLabel->setPixmap(
        QPixmap(QStringLiteral(":/logos/logo.png")).scaledToWidth(250, Qt::SmoothTransformation));
    m_ui->versionLabel->setText(versionText());

    QFont headingFont = font();
    headingFont.setPointSize(18);
    m_ui->startLabel->setFont(headingFont);
    m_ui->recentLabel->setFont(headingFont);
    m_ui->newsLabel->setFont(headingFont);

    m_network = new QNetworkAccessManager(this);
    connect(m_network, &QNetworkAccessManager::finished, this, &WelcomeWidget::handleNewsReply);
    const QDate lastFetch = Settings::LastNewsFetch(Settings::instance());
    // News is fetched when there is no valid date of an earlier fetch or when that date is more
    // than 10 days back: after 10 days the saved news is still shown, after 11 it is fetched.
    if (!lastFetch.isValid() || lastFetch.daysTo(QDate::currentDate()) > 10) {
        QNetworkRequest request(newsAddress());
        request.setTransferTimeout(s_newsTimeoutMs);
        m_newsReply = m_network->get(request);
    } else {
        showSavedNews();
    }

    // The recent sessions must come before the recovery rows, because both use fixed indexes in
    // the same layout. Recent rows start at index 8; two recovery rows then inserted at 2 and 3
    // move them down to 10. In the other order, index 8 would no longer be the place meant for
    // them.
    fillRecentSessions();
    offerRecovery();
    wireButtons();
}

WelcomeWidget::~WelcomeWidget()
{
    // The network manager is a child and is destroyed only after this body, when m_ui is already
    // gone. Disconnecting it first keeps a late reply from reaching handleNewsReply().
    m_network->disconnect(this);
    delete m_ui;
}

// A non-empty override takes the place of the version; the date is shown in both cases.
QString WelcomeWidget::versionText(const QString &versionOverride, const QString &version, const QString &date)
{
    return QStringLiteral("Version %1 - %2").arg(versionOverride.isEmpty() ? version : versionOverride, date);
}

QString WelcomeWidget::versionText()
{
    return versionText(QString::fromUtf8(BuildInfo::versionOverride), QString::fromUtf8(BuildInfo::version),
                       QString::fromUtf8(BuildInfo::date));
}

QUrl WelcomeWidget::newsAddress()
{
    return newsAddressStore();
}

// The constructor reads the address, so a change affects only start windows created afterwards.
void WelcomeWidget::setNewsAddress(const QUrl &address)
{
    newsAddressStore() = address;
}

QString WelcomeWidget::newsLinkText(const QString &title, const QString &link)
{
    const QUrl url(link);
    // Any other link, such as one with the scheme file, leaves the title as plain text without an
    // anchor.
    if (!isWebAddress(url))
        return title.toHtmlEscaped();
    // Title and address come from the feed and are escaped, so that characters such as quotes or
    // angle brackets cannot break the markup.
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(QString::fromLatin1(url.toEncoded()).toHtmlEscaped(), title.toHtmlEscaped());
}

void WelcomeWidget::closeEvent(QCloseEvent *event)
{
    // A reply still in flight no longer reaches the window.
    if (QNetworkReply *reply = m_newsReply.data()) {
        // abort() emits finished at once, which calls handleNewsReply(). As the pointer is already
        // cleared, the reply is not recognised there and no news is inserted into the closing
        // window.
        m_newsReply.clear();
        reply->abort();
    }
    QWidget::closeEvent(event);
}

void WelcomeWidget::handleNewsReply(QNetworkReply *reply)
{
    // The receiver has to free the reply, and inside its own signal this must be deferred.
    reply->deleteLater();
    if (reply != m_newsReply.data())
        return;
    m_newsReply.clear();
    guarded(MI_ORIGIN, [&] {
        // The inner try shows the saved news when something goes wrong, then passes the exception
        // on to guarded() for the log.
        try {
            if (reply->error() != QNetworkReply::NoError) {
                qDebug("Loading saved news due to network error");
                showSavedNews();
                return;
            }
            QDomDocument document;
            if (!document.setContent(reply->readAll())) {
                qDebug("Failed to parse XML data...");
                showSavedNews();
                return;
            }
            const QDomNodeList items = document.elementsByTagName(QStringLiteral("item"));
            const int count = qMin(items.count(), s_maxNewsItems);
            QStringList news;
            // Going backwards makes up for the fixed insert index. Items A, B, C are inserted as
            // C, B, A, which leaves A on top. The list is saved in that same order, so
            // showSavedNews() gets the same picture by going forwards.
            for (int i = count - 1; i >= 0; --i) {
                const QDomElement item = items.at(i).toElement();
                const QString title = item.firstChildElement(QStringLiteral("title")).text();
                const QString link = item.firstChildElement(QStringLiteral("link")).text();
                insertNewsLabel(title, link);
                news << QStringLiteral("%1;;%2").arg(title, link);
            }
            // The date is stored only once the feed has been parsed, so after a network or parse
            // error the next start window does not count this attempt as a fetch.
            Settings::setLastNewsFetch(Settings::instance(), QDate::currentDate());
            Settings::setNews(Settings::instance(), news);
        } catch (...) {
            showSavedNews();
            throw;
        }
    });
}

void WelcomeWidget::showSavedNews()
{
    const QStringList news = Settings::News(Settings::instance());
    if (news.isEmpty()) {
        m_ui->newsLayout->insertWidget(s_newsPosition, new QLabel(tr("Unavailable at this time..."), this));
        return;
    }
    for (const QString &entry : news) {
        const QStringList parts = entry.split(QStringLiteral(";;"));
        // An entry that does not split into exactly a title and a link is passed over.
        if (parts.size() == 2)
            insertNewsLabel(parts.at(0), parts.at(1));
    }
}

void WelcomeWidget::insertNewsLabel(const QString &title, const QString &link)
{
    auto *label = new QLabel(newsLinkText(title, link), this);
    // The format is fixed because newsLinkText() returns escaped text even when there is no link;
    // with automatic detection the escapes could be shown literally.
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    label->setOpenExternalLinks(true);
    label->setWordWrap(true);
    m_ui->newsLayout->insertWidget(s_newsPosition, label);
}

void WelcomeWidget::showLastRunNote(const QString &note)
{
    // An empty note means there is nothing to report, and no label is made.
    if (note.isEmpty())
        return;
    auto *label = new QLabel(note, this);
    label->setObjectName(QStringLiteral("lastRunNote"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFrameShape(QFrame::StyledPanel);
    label->setMargin(8);
    label->setStyleSheet(QStringLiteral("QLabel#lastRunNote { background: #fff3cd; color: #664d03; }"));
    m_ui->verticalLayout->insertWidget(s_lastRunNotePosition, label);
}

void WelcomeWidget::fillRecentSessions()
{
    int shown = 0;
    for (const RecentSession &session : RecentSessions::listed()) {
        const QString path = session.path;
        if (!session.missing) {
            auto *label = new QLabel(
                QStringLiteral("<a href=\"%1\">%2</a>").arg(path.toHtmlEscaped(), session.name.toHtmlEscaped()), this);
            label->setTextFormat(Qt::RichText);
            // With external opening off, the label emits linkActivated, and the click opens the
            // session in this program instead of going to the desktop.
            label->setOpenExternalLinks(false);
            label->setToolTip(path);
            connect(label, &QLabel::linkActivated, this,
                    [this, path](const QString &) { guarded(MI_ORIGIN, [&] { openSession(path); }); });
            // The counter is shared by both kinds of row, so the list keeps its order: the first
            // entry lands at index 8, the second at 9, whether or not its file is missing.
            m_ui->startLayout->insertWidget(s_firstRecentPosition + shown++, label);
            continue;
        }
        // Greyed, with the way to take it off the list: the file may come back (a drive not mounted).
        auto *row = new QFrame(this);
        row->setObjectName(QStringLiteral("recentMissingRow"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *label = new QLabel(RecentSessions::missingText(session.name), row);
        label->setObjectName(QStringLiteral("recentMissingLabel"));
        // Plain text keeps a session name from being read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setEnabled(false);
        label->setToolTip(path);
        auto *remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("removeRecentButton"));
        remove->setText(tr("Remove"));
        remove->setToolTip(tr("Remove %1 from the list").arg(path));
        remove->setAutoRaise(true);
        layout->addWidget(label);
        layout->addWidget(remove);
        layout->addStretch(1);
        m_ui->startLayout->insertWidget(s_firstRecentPosition + shown++, row);
        // Path and row are captured by value, since the loop's variables are gone by the time of
        // the click.
        connect(remove, &QToolButton::clicked, this, [path, row] {
            guarded(MI_ORIGIN, [&] {
                RecentSessions::remove(path);
                // The row vanishes at once but is deleted later, because the button whose signal
                // is being handled is its child.
                row->hide();
                row->deleteLater();
            });
        });
    }
}

void WelcomeWidget::offerRecovery()
{
    const QString folder = Settings::RecoveryFolder(Settings::instance());
    const RecoveryStore store(folder);
    store.removeStrayLocks();
    const QList<RecoveryCopy> copies = store.orphans();
    // Counting up from here keeps the copies in the order in which the store lists them.
    int position = s_recoveryPosition;
    for (const RecoveryCopy &copy : copies) {
        auto *row = new QFrame(this);
        row->setObjectName(QStringLiteral("recoveryRow"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        QString text = tr("Recover unsaved session from %1")
                           .arg(QLocale().toString(copy.time.toLocalTime(), QLocale::ShortFormat));
        // The file name is added only when the copy knows which session file it came from.
        if (!copy.source.isEmpty())
            text += QStringLiteral(" (%1)").arg(QFileInfo(copy.source).fileName());
        auto *label = new QLabel(text, row);
        label->setObjectName(QStringLiteral("recoveryLabel"));
        label->setWordWrap(true);
        auto *recover = new QPushButton(tr("Recover"), row);
        recover->setObjectName(QStringLiteral("recoverButton"));
        recover->setToolTip(tr("Open the recovered session as an unsaved session"));
        auto *discard = new QPushButton(tr("Discard"), row);
        discard->setObjectName(QStringLiteral("discardRecoveryButton"));
        discard->setToolTip(tr("Delete the recovery copy"));
        layout->addWidget(label, 1);
        layout->addWidget(recover);
        layout->addWidget(discard);
        m_ui->startLayout->insertWidget(position++, row);
        connect(recover, &QPushButton::clicked, this, [this, copy, folder] {
            guarded(MI_ORIGIN, [&] {
                // This closes the start window while the load is still to come. The opener belongs
                // to the session, not to this window, and so can finish its work.
                openSessionWindow();
                RecoveryOpener::open(copy, folder);
            });
        });
        connect(discard, &QPushButton::clicked, this, [copy, row] {
            guarded(MI_ORIGIN, [&] {
                RecoveryStore::discard(copy);
                row->hide();
                row->deleteLater();
            });
        });
    }
}

void WelcomeWidget::wireButtons()
{
    connect(m_ui->openButton, &QToolButton::clicked, this, [this] {
        guarded(MI_ORIGIN, [this] {
            const QString path = FileDialogs::openSession(this, tr("Select an existing session"));
            // An empty path means that the file dialog was cancelled.
            if (!path.isEmpty())
                openSession(path);
        });
    });
    connect(m_ui->newButton, &QToolButton::clicked, this, [this] {
        guarded(MI_ORIGIN, [this] {
            // The window is hidden, not closed, because it is needed again: an aborted import
            // shows it once more, and an import about to finish uses it to open the session
            // window.
            hide();
            auto *importWindow = new ImportWidget;
            importWindow->show();
            importWindow->setAttribute(Qt::WA_DeleteOnClose);
            connect(importWindow, &ImportWidget::importAboutToFinish, this,
                    [this] { guarded(MI_ORIGIN, [this] { openSessionWindow(); }); });
            connect(importWindow, &ImportWidget::aborted, this, [this] { show(); });
        });
    });
    connect(m_ui->liveButton, &QToolButton::clicked, this, &WelcomeWidget::startLiveSession);

    const QVariantMap noOptions;
    m_ui->prefsButton->setIcon(Awesome()->icon(QStringLiteral("cog"), noOptions));
    connect(m_ui->prefsButton, &QToolButton::clicked, this, [] {
        guarded(MI_ORIGIN, [] {
            auto *preferences = new PlenarPreferences;
            preferences->setAttribute(Qt::WA_DeleteOnClose);
            preferences->show();
        });
    });

    // The three link buttons differ only in these values, so a table and one loop set them up.
    struct LinkButton
    {
        QToolButton *button;
        QIcon icon;
        const char *toolTip;
        const char *address;
    };
    const LinkButton links[] = {{m_ui->websiteButton, Awesome()->icon(QStringLiteral("globe"), noOptions), "Website",
                                 "https://mirelo-software.example/"},
                                {m_ui->forumButton, Awesome()->icon(QStringLiteral("comments"), noOptions), "Forum",
                                 "https://mirelo-software.example/forum/"},
                                {m_ui->youtubeButton, Awesome()->icon(fa::Brands, 0xF167, noOptions), "YouTube",
                                 "https://mirelo-software.example/videos/"}};
    for (const LinkButton &link : links) {
        link.button->setIcon(link.icon);
        link.button->setToolTip(QString::fromLatin1(link.toolTip));
        // The address is copied into the lambda, as the table does not outlive this method.
        const QUrl address(QString::fromLatin1(link.address));
        connect(link.button, &QToolButton::clicked, this, [address] { QDesktopServices::openUrl(address); });
    }
    // The user guide is built into the program: it opens offline.
    m_ui->docsButton->setIcon(Awesome()->icon(QStringLiteral("book"), noOptions));
    m_ui->docsButton->setToolTip(tr("Documentation"));
    connect(m_ui->docsButton, &QToolButton::clicked, this, [] { guarded(MI_ORIGIN, [] { GuideViewer::open(); }); });
}

// The new window is shown before this one closes. By default Qt ends the application when its last
// visible window is closed, so the order matters.
void WelcomeWidget::openSessionWindow()
{
    (new PlenarWindow)->show();
    close();
}

void WelcomeWidget::openSession(const QString &path)
{
    // A refused file leaves the start window open, so that another choice can be made.
    if (SessionFileCheck::refuse(this, path))
        return;
    // The session window is created before the load starts, so it is there while the session is
    // being read.
    openSessionWindow();
    ImportHelper::instance()->openSession(path);
}

void WelcomeWidget::startLiveSession()
{
    guarded(MI_ORIGIN, [this] {
        // The window comes first here too; the connection then uses the address stored in the
        // settings.
        openSessionWindow();
        KR2Client::instance()->connectToHub(Settings::KR2Url(Settings::instance()));
    });
}
