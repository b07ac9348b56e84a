/*
 * Drives the start window as a user would and watches what it opens, stores and shows. News comes
 * from a small HTTP server inside the test, web links end in a catcher instead of a browser, and
 * file dialogs are answered by a timer. Before each test the settings are cleared and the last
 * fetch is set to today, so a window asks for news only where a test removes or backdates that
 * date. The address of the news host is set through a static call, so it has to be set before the
 * window is created. After each test the windows left open are deleted.
 */
#include "messagecapture.h"
#include "testregistry.h"

#include "base/shellsettings.h"
#include "guide/guideviewer.h"
#include "import/importwidget.h"
#include "kr2/kr2client.h"
#include "kr2/kr2clientthread.h"
#include "preferences/plenarpreferences.h"
#include "shell/startup.h"
#include "shell/welcomewidget.h"
#include "window/plenarwindow.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// A news host on 127.0.0.1: answers every GET with one canned reply and records the request lines.
class NewsServer
{
public:
    // Close drops the connection without sending a byte; Silent keeps it open and never replies,
    // which leaves a request in flight.
    enum class Answer { Ok, NotFound, Close, Silent };

    // No port is given to listen(), so the system picks a free one; url() reads it back.
    explicit NewsServer(Answer kind, const QByteArray &body = QByteArray()) : m_answer(kind), m_body(body)
    {
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        // The handlers use this object by pointer. They are tied to m_server and its sockets, so
        // they end with it.
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // Each connection collects its request in a buffer of its own, shared with the
                // handler and freed along with it.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    // A request can arrive in pieces. The blank line ends its headers, and a GET
                    // has no body to wait for.
                    if (!buffer->contains("\r\n\r\n"))
                        return;
                    // Only the first line is recorded, such as GET /index.xml HTTP/1.1.
                    requestLines << QString::fromLatin1(buffer->left(buffer->indexOf("\r\n")));
                    answer(socket);
                });
            }
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/index.xml").arg(m_server.serverPort())); }

    // An address on which nobody listens.
    static QUrl refusedUrl()
    {
        // Listening for a moment yields a port number that was free. Once the probe is closed, a
        // connection to that port is refused.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const quint16 port = probe.serverPort();
        probe.close();
        return QUrl(QStringLiteral("http://127.0.0.1:%1/index.xml").arg(port));
    }

    // Read directly by the tests to count the requests and compare them.
    QStringList requestLines;

private:
    // Sends the reply chosen at construction. Ok and NotFound differ only in the status line: both
    // send the body.
    void answer(QTcpSocket *socket)
    {
        switch (m_answer) {
        case Answer::Silent:
            return;
        case Answer::Close:
            socket->disconnectFromHost();
            return;
        case Answer::Ok:
        case Answer::NotFound:
            break;
        }
        const QByteArray status = m_answer == Answer::Ok ? "200 OK" : "404 Not Found";
        // The length counts the body's bytes, and the header announces the close that follows.
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/xml\r\nContent-Length: " +
                      QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body);
        // Closes only after the bytes still waiting have been written, so the reply is not cut.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    Answer m_answer;
    QByteArray m_body;
};

// Builds a news feed from pairs of title and link. A null string leaves its element out, while an
// empty one would write an empty element. Texts are escaped, so a title such as <img> arrives as
// characters and not as XML. The channel's own title must not show up as news.
QByteArray feed(const QList<QPair<QString, QString>> &items)
{
    QByteArray xml = "<?xml version=\"1.0\"?><rss><channel><title>news</title>";
    for (const auto &item : items) {
        xml += "<item>";
        if (!item.first.isNull())
            xml += "<title>" + item.first.toHtmlEscaped().toUtf8() + "</title>";
        if (!item.second.isNull())
            xml += "<link>" + item.second.toHtmlEscaped().toUtf8() + "</link>";
        xml += "</item>";
    }
    return xml + "</channel></rss>";
}

// Counts up from 1, in the order of the feed: item 1 with link 1 first.
QList<QPair<QString, QString>> numberedItems(int count)
{
    QList<QPair<QString, QString>> items;
    for (int i = 1; i <= count; ++i)
        items << qMakePair(QStringLiteral("item %1").arg(i), QStringLiteral("link %1").arg(i));
    return items;
}

// The stored form of numberedItems(), which runs backwards: from 3 down to 1 it gives "item
// 3;;link 3", "item 2;;link 2", "item 1;;link 1".
QStringList numberedNews(int from, int downTo)
{
    QStringList news;
    for (int i = from; i >= downTo; --i)
        news << QStringLiteral("item %1;;link %1").arg(i);
    return news;
}

// The text as a reader sees it: tags are gone and escaped characters are resolved, so "a&lt;b"
// gives "a<b".
QString plainText(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

// The anchors of a rich text, in order.
QStringList anchors(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    // One entry for each text fragment that carries a link. A link whose text changes its format
    // midway would therefore be counted more than once.
    QStringList hrefs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                hrefs << it.fragment().charFormat().anchorHref();
    return hrefs;
}

// The labels a layout holds from position first on.
QList<QLabel *> labelsOf(QLayout *layout, int first)
{
    QList<QLabel *> labels;
    // Spacers and nested layouts have no widget and are passed over, as are widgets that are not
    // labels.
    for (int i = first; i < layout->count(); ++i)
        if (auto *label = qobject_cast<QLabel *>(layout->itemAt(i)->widget()))
            labels << label;
    return labels;
}

// The texts of the news labels from top to bottom, as set and not as displayed. The first two
// places of the layout are fixed and hold no news.
QStringList newsTexts(WelcomeWidget &window)
{
    QStringList texts;
    for (QLabel *label : labelsOf(window.findChild<QLayout *>(QStringLiteral("newsLayout")), 2))
        texts << label->text();
    return texts;
}

// Works on the class name, so windows of derived classes count too. Hidden windows are left out.
QList<QWidget *> visibleTopLevels(const char *className)
{
    QList<QWidget *> found;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->inherits(className) && widget->isVisible())
            found << widget;
    return found;
}

// Unlike visibleTopLevels() this also finds hidden windows, so an empty result means that none
// exists at all.
template <typename Window> QList<Window *> topLevels()
{
    QList<Window *> found;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<Window *>(widget))
            found << window;
    return found;
}

// Answers the next modal file dialog: the path when not empty, else cancel.
void answerFileDialog(QObject *owner, const QString &path, QString *caption)
{
    // A modal dialog runs an event loop of its own, and the click that opens it returns only after
    // it is closed. The answer must therefore come from a timer started before the click.
    auto *timer = new QTimer(owner);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, path, caption] {
        // Until a file dialog is the active modal widget, each tick does nothing and the next one
        // looks again.
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before the dialog is answered, so it answers one dialog only. Deletion is put
        // off because this runs inside the timer's own signal.
        timer->stop();
        timer->deleteLater();
        *caption = dialog->windowTitle() + QLatin1Char('|') + dialog->nameFilters().join(QLatin1Char(','));
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        // QFileDialog makes accept() protected. Through the base class it is public, and being
        // virtual it still runs the file dialog's own version.
        static_cast<QDialog *>(dialog)->accept();
    });
    timer->start();
}

QSettings *settings()
{
    return Settings::instance();
}

// The fetch is finished when the manager has reported the reply.
bool waitForReply(WelcomeWidget &window)
{
    // The spy records the signal's arguments and can do so only for a registered type.
    qRegisterMetaType<QNetworkReply *>();
    // Made after the window and still in time: the reply is reported from the event loop, which
    // first runs in the wait below. The window must have its network manager as a child.
    QSignalSpy finished(window.findChild<QNetworkAccessManager *>(), &QNetworkAccessManager::finished);
    return finished.wait(5000);
}

} // namespace

// Catches the desktop's https handler so that no browser starts.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Holds the addresses in the order they were opened, until init() clears it.
    QList<QUrl> opened;

public Q_SLOTS:
    // Looked up by its name as a string when the handler is set, so it has to stay a slot with
    // this name.
    void open(const QUrl &url) { opened << url; }
};

// The start window and its news column, on a news host of the test's own.
class TestWelcomeWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt keeps only a pointer to the catcher, so the handler is removed again in
    // cleanupTestCase(), while m_urls still exists.
    void initTestCase() { QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_urls, "open"); }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    void init()
    {
        settings()->clear();
        // Counts as a fetch made today, so windows in tests that are not about news send no
        // request.
        Settings::setLastNewsFetch(settings(), QDate::currentDate());
        m_urls.opened.clear();
    }

    void cleanup()
    {
        // A window's own pop-ups are top-level widgets too and go with it: pick first, then delete.
        QList<QPointer<QWidget>> windows;
        // Windows opened by a click have no parent, so nothing else would delete them at the end
        // of a test.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (qobject_cast<PlenarWindow *>(widget) || qobject_cast<ImportWidget *>(widget) ||
                qobject_cast<PlenarPreferences *>(widget))
                windows << widget;
        // Deleting one window may take another with it. Its QPointer is then null, and deleting
        // null does nothing.
        for (const QPointer<QWidget> &window : qAsConst(windows))
            delete window.data();
    }

    // One row for each named object of the form. An empty text means that a label's text is not
    // compared; for buttons it is compared in every case.
    void form_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        const QList<QStringList> rows{{"horizontalLayout_2", "QHBoxLayout", ""},
                                      {"frame", "QFrame", ""},
                                      {"verticalLayout", "QVBoxLayout", ""},
                                      {"horizontalLayout_3", "QHBoxLayout", ""},
                                      {"titleLabel", "QLabel", ""},
                                      {"websiteButton", "QToolButton", "Website"},
                                      {"docsButton", "QToolButton", "Documentation"},
                                      {"forumButton", "QToolButton", "Forum"},
                                      {"youtubeButton", "QToolButton", "YouTube"},
                                      {"prefsButton", "QToolButton", "Preferences"},
                                      {"horizontalLayout", "QHBoxLayout", ""},
                                      {"startLayout", "QVBoxLayout", ""},
                                      {"startLabel", "QLabel", "Start"},
                                      {"line_2", "QFrame", ""},
                                      {"line_3", "QFrame", ""},
                                      {"line", "QFrame", ""},
                                      {"newButton", "QToolButton", "New session"},
                                      {"openButton", "QToolButton", "Open session"},
                                      {"liveButton", "QToolButton", "Live session"},
                                      {"recentLabel", "QLabel", "Recent"},
                                      {"newsLayout", "QVBoxLayout", ""},
                                      {"newsLabel", "QLabel", "News"}};
        for (const QStringList &row : rows)
            QTest::newRow(qPrintable(row.at(0))) << row.at(0) << row.at(1) << row.at(2);
    }

    void form()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        WelcomeWidget window;
        // Searched as a plain QObject, because layouts are looked up here as well as widgets.
        QObject *object = window.findChild<QObject *>(name);
        QVERIFY2(object, qPrintable(name));
        // Compares the name of the object's own class, so a class derived from it with a name of
        // its own would fail.
        QCOMPARE(QString::fromLatin1(object->metaObject()->className()), kind);
        if (auto *button = qobject_cast<QToolButton *>(object))
            QCOMPARE(button->text(), text);
        else if (auto *label = qobject_cast<QLabel *>(object); label && !text.isEmpty())
            QCOMPARE(label->text(), text);
        // Matches line, line_2 and line_3, the three separators among the rows.
        if (name.startsWith(QLatin1String("line"))) {
            auto *line = qobject_cast<QFrame *>(object);
            QCOMPARE(line->frameShape(), QFrame::HLine);
            QCOMPARE(line->frameShadow(), QFrame::Sunken);
        }
    }

    void formSizesFontsAndButtons()
    {
        WelcomeWidget window;
        QCOMPARE(window.objectName(), QStringLiteral("WelcomeWidget"));
        QCOMPARE(window.windowTitle(), QStringLiteral("mirelo Plenar"));
        QCOMPARE(window.size(), QSize(945, 625));
        // The start window is hidden and shown again, and these tests keep it on the stack.
        // Deleting itself on close would break both.
        QVERIFY(!window.testAttribute(Qt::WA_DeleteOnClose));
        auto *frame = window.findChild<QFrame *>(QStringLiteral("frame"));
        QCOMPARE(frame->minimumSize(), QSize(700, 500));
        QCOMPARE(frame->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(frame->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(frame->frameShape(), QFrame::NoFrame);
        for (const char *heading : {"startLabel", "recentLabel", "newsLabel"})
            QCOMPARE(window.findChild<QLabel *>(QLatin1String(heading))->font().pointSize(), 18);
        // The argument picks the overload that returns a copy of the pixmap instead of a pointer
        // into the label.
        const QPixmap logo = window.findChild<QLabel *>(QStringLiteral("titleLabel"))->pixmap(Qt::ReturnByValue);
        QCOMPARE(logo.width(), 250);
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("versionLabel"))->alignment(), Qt::AlignCenter);
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("versionLabel"))->text(), WelcomeWidget::versionText());
        // The session buttons show their text alone. The link buttons below show the icon alone,
        // so their tool tip has to say what they open.
        for (const char *session : {"newButton", "openButton", "liveButton"})
            QVERIFY(window.findChild<QToolButton *>(QLatin1String(session))->icon().isNull());
        const QList<QPair<const char *, const char *>> tips{{"websiteButton", "Website"},
                                                            {"docsButton", "Documentation"},
                                                            {"forumButton", "Forum"},
                                                            {"youtubeButton", "YouTube"},
                                                            {"prefsButton", "Open the preferences"}};
        for (const auto &tip : tips) {
            auto *button = window.findChild<QToolButton *>(QLatin1String(tip.first));
            QVERIFY(!button->icon().isNull());
            QCOMPARE(button->toolTip(), QLatin1String(tip.second));
            QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        }
    }

    // The first argument is used when it is not empty, otherwise the second stands in: with "2.0"
    // given the line reads "Version 2.0 - " and the date, without it the longer text takes that
    // place.
    void versionLine()
    {
        QCOMPARE(WelcomeWidget::versionText(QString(), QStringLiteral("alpha_0.1-217-g667f3a5"),
                                            QStringLiteral("Sun Sep 8 20:46:51 2024")),
                 QStringLiteral("Version alpha_0.1-217-g667f3a5 - Sun Sep 8 20:46:51 2024"));
        QCOMPARE(WelcomeWidget::versionText(QStringLiteral("2.0"), QStringLiteral("alpha_0.1-217-g667f3a5"),
                                            QStringLiteral("Sun Sep 8 20:46:51 2024")),
                 QStringLiteral("Version 2.0 - Sun Sep 8 20:46:51 2024"));
    }

    void recentSessionsWithoutKey()
    {
        WelcomeWidget window;
        // The fixed part of the column holds two labels, so a third would be a session entry.
        QVERIFY(labelsOf(window.findChild<QLayout *>(QStringLiteral("startLayout")), 0).size() == 2);
        QVERIFY(!window.findChild<QFrame *>(QStringLiteral("recentMissingRow")));
        QCOMPARE(Settings::RecentSessions(settings()), QStringList());
    }

    // The sessions in their order; one whose file is missing stays, greyed, until the user removes it
    // (its file may come back: a drive not mounted).
    void recentSessionsKeepTheMissingGreyed()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.mi4"));
        const QString gone = dir.filePath(QStringLiteral("gone.mi4"));
        const QString c = dir.filePath(QStringLiteral("sub/c.mi4"));
        // The third file lies in a folder of its own, so the folder remembered at the end can only
        // come from that entry.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        for (const QString &path : {a, c}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Each entry is a full path, a ";" and the name to show. Of the three files only gone.mi4
        // was not created.
        const QStringList listed{a + QStringLiteral(";a.mi4"), gone + QStringLiteral(";gone.mi4"),
                                 c + QStringLiteral(";c.mi4")};
        Settings::setRecentSessions(settings(), listed);
        {
            // Shown twice: nothing is dropped by being missing.
            WelcomeWidget earlier;
        }
        WelcomeWidget window;
        window.show();
        auto *start = window.findChild<QVBoxLayout *>(QStringLiteral("startLayout"));
        // Eight fixed items come first, then the three sessions at 8, 9 and 10, then one more
        // item: 12 in all.
        QCOMPARE(start->count(), 12);
        auto *first = qobject_cast<QLabel *>(start->itemAt(8)->widget());
        auto *missing = qobject_cast<QFrame *>(start->itemAt(9)->widget());
        auto *third = qobject_cast<QLabel *>(start->itemAt(10)->widget());
        QVERIFY(first && missing && third);
        QCOMPARE(missing->objectName(), QStringLiteral("recentMissingRow"));
        auto *missingLabel = missing->findChild<QLabel *>(QStringLiteral("recentMissingLabel"));
        QVERIFY(missingLabel);
        QCOMPARE(missingLabel->text(), QStringLiteral("gone.mi4 (file not found)"));
        // The label is disabled, which is what greys it; the tool tip still gives the full path.
        QVERIFY(!missingLabel->isEnabled());
        QCOMPARE(missingLabel->toolTip(), gone);
        QCOMPARE(plainText(first->text()), QStringLiteral("a.mi4"));
        QCOMPARE(plainText(third->text()), QStringLiteral("c.mi4"));
        // With this off, a click on the link is reported to the window as a signal instead of
        // being opened by the desktop.
        QVERIFY(!third->openExternalLinks());
        // Showing the list twice left the stored entries and their order as they were.
        QCOMPARE(Settings::RecentSessions(settings()), listed);

        // Remove takes it off the list and the window.
        auto *remove = missing->findChild<QToolButton *>(QStringLiteral("removeRecentButton"));
        QVERIFY(remove);
        remove->click();
        QVERIFY(missing->isHidden());
        // The outer parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE(Settings::RecentSessions(settings()), (QStringList{listed.at(0), listed.at(2)}));

        // The reaction opens the entry's own path, whatever the link says.
        emit third->linkActivated(QStringLiteral("other"));
        QCOMPARE(visibleTopLevels("PlenarWindow").size(), 1);
        QVERIFY(window.isHidden());
        // Opening a session also remembers its folder for the next file dialog.
        QCOMPARE(Settings::LastOpenSessionPath(settings()), QFileInfo(c).absolutePath());
    }

    // The note on a run that ended by a fatal signal, above both columns; none without one.
    void lastRunNote()
    {
        WelcomeWidget plain;
        // An empty text must create no label at all, not an empty one.
        plain.showLastRunNote(QString());
        QVERIFY(!plain.findChild<QLabel *>(QStringLiteral("lastRunNote")));
        WelcomeWidget window;
        const QString text = QStringLiteral("The last run of the program ended abnormally (Segmentation fault).");
        window.showLastRunNote(text);
        window.show();
        auto *note = window.findChild<QLabel *>(QStringLiteral("lastRunNote"));
        QVERIFY(note);
        QCOMPARE(note->text(), text);
        QVERIFY(note->isVisible());
        // The text can be selected, so a user can copy it into a report.
        QVERIFY(note->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        const QWidget *startHeading = window.findChild<QLabel *>(QStringLiteral("startLabel"));
        // The two labels may have different parents, so both positions are converted to the
        // window's coordinates before they are compared.
        QVERIFY(note->mapTo(&window, QPoint()).y() < startHeading->mapTo(&window, QPoint()).y());
    }

    // The path ends at the first ";"; an entry without ";" shows its file name; names show as typed.
    void recentEntryForms_data()
    {
        // file is what is created on disk and entry is what is stored. An empty shown stands for
        // an entry whose file is not found.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("shown");
        // Split at each ";", the path is "cut", which exists, and the name is the second field,
        // "rest.mi4". The third field is not shown.
        QTest::newRow("path cut at ;") << "cut"
                                       << "cut;rest.mi4;label"
                                       << "rest.mi4";
        // The file on disk is called "only;x.mi4", but the path ends at the first ";" and so is
        // "only", which does not exist.
        QTest::newRow("cut path gone") << "only;x.mi4"
                                       << "only;x.mi4;label"
                                       << "";
        QTest::newRow("no ;") << "plain.mi4"
                              << "plain.mi4"
                              << "plain.mi4";
        // Names go into rich text, so they have to be escaped. Otherwise "<b>" would turn into
        // formatting and vanish from the name.
        QTest::newRow("markup in the name") << "s.mi4"
                                            << "s.mi4;a<b>&c.mi4"
                                            << "a<b>&c.mi4";
    }

    void recentEntryForms()
    {
        QFETCH(QString, file);
        QFETCH(QString, entry);
        QFETCH(QString, shown);
        QTemporaryDir dir;
        QFile made(dir.filePath(file));
        QVERIFY(made.open(QIODevice::WriteOnly));
        made.close();
        // Puts the folder in front of the whole entry, which makes its path part absolute and
        // leaves the fields after it alone.
        const QString stored = dir.filePath(entry);
        Settings::setRecentSessions(settings(), {stored});
        WelcomeWidget window;
        // Entries begin at place 8, after the fixed part of the column. A missing one sits there
        // as a frame and not as a label.
        QList<QLabel *> labels = labelsOf(window.findChild<QLayout *>(QStringLiteral("startLayout")), 8);
        // A gone entry is shown greyed, by its name.
        auto *missing = window.findChild<QLabel *>(QStringLiteral("recentMissingLabel"));
        QCOMPARE(missing != nullptr, shown.isEmpty());
        // When no entry is missing this pointer is null and nothing is removed, because labelsOf()
        // collects no null.
        labels.removeAll(missing);
        QCOMPARE(labels.size(), shown.isEmpty() ? 0 : 1);
        // Whatever is displayed, the stored entry stays as it was.
        QCOMPARE(Settings::RecentSessions(settings()), QStringList{stored});
        if (!shown.isEmpty()) {
            QCOMPARE(plainText(labels.at(0)->text()), shown);
            // The name must be one single link, even with markup characters in it.
            QCOMPARE(anchors(labels.at(0)->text()).size(), 1);
        }
    }

    void newSessionAbortedShowsTheStartWindowAgain()
    {
        WelcomeWidget window;
        window.show();
        QTest::mouseClick(window.findChild<QToolButton *>(QStringLiteral("newButton")), Qt::LeftButton);
        QVERIFY(window.isHidden());
        const QList<ImportWidget *> imports = topLevels<ImportWidget>();
        QCOMPARE(imports.size(), 1);
        QVERIFY(imports.at(0)->isVisible());
        QVERIFY(imports.at(0)->testAttribute(Qt::WA_DeleteOnClose));
        // Without a parent the import window does not depend on the start window, which is hidden
        // meanwhile. It deletes itself when closed.
        QVERIFY(!imports.at(0)->parent());
        // Sent from here in place of a user who gives up. The start window must come back and no
        // session window may have been created, not even a hidden one.
        emit imports.at(0)->aborted();
        QVERIFY(window.isVisible());
        QVERIFY(topLevels<PlenarWindow>().isEmpty());
    }

    void newSessionFinishedOpensOneSessionWindow()
    {
        WelcomeWidget window;
        window.show();
        QTest::mouseClick(window.findChild<QToolButton *>(QStringLiteral("newButton")), Qt::LeftButton);
        // The signal alone is enough to open the session window, so no data has to be imported.
        emit topLevels<ImportWidget>().at(0)->importAboutToFinish();
        QCOMPARE(visibleTopLevels("PlenarWindow").size(), 1);
        // Having no parent, the session window is not tied to the start window, which is hidden
        // once it opens.
        QVERIFY(!topLevels<PlenarWindow>().at(0)->parent());
        QCOMPARE(topLevels<PlenarWindow>().at(0)->windowTitle(), QStringLiteral("mirelo plenar"));
        QVERIFY(window.isHidden());
    }

    void openSessionCancelledChangesNothing()
    {
        WelcomeWidget window;
        window.show();
        QString caption;
        // The empty path makes the helper cancel the dialog. It has to be called before the click,
        // which does not return while the dialog is open.
        answerFileDialog(this, QString(), &caption);
        QTest::mouseClick(window.findChild<QToolButton *>(QStringLiteral("openButton")), Qt::LeftButton);
        // The helper joins the title and the name filters with "|", so one comparison covers both.
        QCOMPARE(caption, QStringLiteral("Select an existing session|mirelo plenar sessions (*.mi4)"));
        QVERIFY(window.isVisible());
        QVERIFY(topLevels<PlenarWindow>().isEmpty());
        // The key must be absent, not just empty: cancelling writes nothing.
        QVERIFY(!settings()->contains(QStringLiteral("LastOpenSessionPath")));
    }

    // A chosen file that is no session (here empty) opens no session window: the start window stays
    // and says so; the folder is remembered for the next dialog.
    void openSessionOfAFileThatIsNone()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("chosen.mi4"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        WelcomeWidget window;
        window.show();
        QString caption;
        answerFileDialog(this, path, &caption);
        QTest::mouseClick(window.findChild<QToolButton *>(QStringLiteral("openButton")), Qt::LeftButton);
        // Looked for repeatedly, as the box may appear only after the click has returned.
        QTRY_VERIFY(window.findChild<QMessageBox *>(QStringLiteral("notASessionBox")));
        auto *box = window.findChild<QMessageBox *>(QStringLiteral("notASessionBox"));
        QVERIFY(box->text().startsWith(QStringLiteral("chosen.mi4 is not a mirelo plenar session file.")));
        box->accept();
        QVERIFY(topLevels<PlenarWindow>().isEmpty());
        QVERIFY(window.isVisible());
        // The folder is remembered even though the file was refused.
        QCOMPARE(Settings::LastOpenSessionPath(settings()), QFileInfo(path).absolutePath());
    }

    void liveSessionConnectsToTheDefaultHub()
    {
        WelcomeWidget window;
        window.show();
        QTest::mouseClick(window.findChild<QToolButton *>(QStringLiteral("liveButton")), Qt::LeftButton);
        QCOMPARE(visibleTopLevels("PlenarWindow").size(), 1);
        QVERIFY(window.isHidden());
        QVERIFY(KR2Client::instance()->clientThread());
        // The address used when the settings hold none, which init() made sure of.
        QCOMPARE(KR2Client::instance()->clientThread()->address(), QStringLiteral("http://localhost:8888"));
        // Whatever listens there, the link must not outlive the test.
        endLaserLink();
        // endLaserLink() may return while the thread is still finishing, so its end is awaited
        // here.
        QVERIFY(KR2Client::instance()->clientThread()->wait(15000));
    }

    void preferencesAndLinks()
    {
        WelcomeWidget window;
        window.show();
        QTest::mouseClick(window.findChild<QToolButton *>(QStringLiteral("prefsButton")), Qt::LeftButton);
        const QList<PlenarPreferences *> preferences = topLevels<PlenarPreferences>();
        // A second window beside the start window, which stays visible, unlike with the session
        // buttons.
        QCOMPARE(preferences.size(), 1);
        QVERIFY(preferences.at(0)->isVisible() && preferences.at(0)->isWindow());
        QVERIFY(preferences.at(0)->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(window.isVisible());

        // The web pages open in the browser; the user guide is built in and opens in a window of its own.
        for (const char *button : {"websiteButton", "docsButton", "forumButton", "youtubeButton"})
            QTest::mouseClick(window.findChild<QToolButton *>(QLatin1String(button)), Qt::LeftButton);
        // Four buttons are clicked and three addresses arrive, in the order of the clicks. The
        // documentation button opens none.
        QCOMPARE(m_urls.opened,
                 (QList<QUrl>{QUrl("https://mirelo-software.example/"), QUrl("https://mirelo-software.example/forum/"),
                              QUrl("https://mirelo-software.example/videos/")}));
        const QList<GuideViewer *> guides = topLevels<GuideViewer>();
        QCOMPARE(guides.size(), 1);
        QVERIFY(guides.at(0)->isVisible());
        // Closed here because cleanup() does not look for guide windows.
        guides.at(0)->close();
        QVERIFY(window.isVisible());
    }

    // News is fetched when the last fetch is more than 10 days ago: 11 days back sends one
    // request, 10 days back none. A missing key or a value that is no date counts as due, a date
    // in the future does not.
    void fetchDecision_data()
    {
        QTest::addColumn<QVariant>("lastFetch");
        QTest::addColumn<int>("requests");
        const QDate today = QDate::currentDate();
        QTest::newRow("no key") << QVariant() << 1;
        QTest::newRow("11 days back") << QVariant(today.addDays(-11)) << 1;
        QTest::newRow("not a date") << QVariant(QStringLiteral("soon")) << 1;
        QTest::newRow("10 days back") << QVariant(today.addDays(-10)) << 0;
        QTest::newRow("future") << QVariant(today.addDays(3)) << 0;
    }

    void fetchDecision()
    {
        QFETCH(QVariant, lastFetch);
        QFETCH(int, requests);
        NewsServer server(NewsServer::Answer::Ok, feed(numberedItems(1)));
        WelcomeWidget::setNewsAddress(server.url());
        // init() stored today's date. It has to go, or the row without a key would find one.
        settings()->remove(QStringLiteral("LastNewsFetch"));
        if (lastFetch.isValid())
            settings()->setValue(QStringLiteral("LastNewsFetch"), lastFetch);
        // Stored news have the form title;;link. This entry shows whether the window used the
        // stored news or fetched new ones.
        Settings::setNews(settings(), {QStringLiteral("saved;;https://news.example/saved")});
        WelcomeWidget window;
        if (requests) {
            QVERIFY(waitForReply(window));
            QCOMPARE(server.requestLines, QStringList{QStringLiteral("GET /index.xml HTTP/1.1")});
            // The fetched item takes the place of the saved one and is not added to it.
            QCOMPARE(newsTexts(window), QStringList{WelcomeWidget::newsLinkText("item 1", "link 1")});
        } else {
            // Gives a request that should not be made the time to arrive before its absence is
            // checked.
            QTest::qWait(100);
            QVERIFY(server.requestLines.isEmpty());
            QCOMPARE(newsTexts(window),
                     QStringList{QStringLiteral("<a href=\"https://news.example/saved\">saved</a>")});
        }
    }

    void replies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("news");
        // Labels follow the feed's order while the stored list is its reverse: item 1, 2, 3 on
        // screen and 3, 2, 1 in the settings.
        QTest::newRow("3 items") << feed(numberedItems(3)) << QStringList{"item 1", "item 2", "item 3"}
                                 << numberedNews(3, 1);
        QStringList eight;
        for (int i = 1; i <= 8; ++i)
            eight << QStringLiteral("item %1").arg(i);
        // At most eight items are taken, the first eight of the feed. Items 9 to 20 are neither
        // shown nor stored.
        QTest::newRow("20 items") << feed(numberedItems(20)) << eight << numberedNews(8, 1);
        QTest::newRow("no item") << feed({}) << QStringList() << QStringList();
        // An item without a title still gets a label, an empty one. Its stored form starts with
        // the separator; an item without a link ends with it.
        QTest::newRow("missing title or link")
            << feed({{QString(), QStringLiteral("https://news.example/1")}, {QStringLiteral("two"), QString()}})
            << QStringList{"", "two"} << QStringList{"two;;", ";;https://news.example/1"};
        // Nested items count too, in document order.
        QTest::newRow("nested") << QByteArray("<feed><group><item><title>deep</title><link>l</link></item></group>"
                                              "<item><title>flat</title></item></feed>")
                                << QStringList{"deep", "flat"} << QStringList{"flat;;", "deep;;l"};
    }

    void replies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, news);
        NewsServer server(NewsServer::Answer::Ok, body);
        WelcomeWidget::setNewsAddress(server.url());
        settings()->remove(QStringLiteral("LastNewsFetch"));
        // Old news that a successful fetch has to replace, even when the feed holds no item.
        Settings::setNews(settings(), {QStringLiteral("old;;https://news.example/old")});
        {
            // Lives in a block of its own, so it is gone before the second window below is
            // created.
            WelcomeWidget window;
            QVERIFY(waitForReply(window));
            QStringList shown;
            for (const QString &text : newsTexts(window))
                shown << plainText(text);
            QCOMPARE(shown, labels);
            QCOMPARE(Settings::News(settings()), news);
            // A feed that could be read counts as fetched today, even without items.
            QCOMPARE(Settings::LastNewsFetch(settings()), QDate::currentDate());
            for (QLabel *label : labelsOf(window.findChild<QLayout *>(QStringLiteral("newsLayout")), 2)) {
                QCOMPARE(label->textInteractionFlags(), Qt::LinksAccessibleByMouse);
                // News links are opened by the label itself, unlike the recent sessions, which
                // report the click to the window.
                QVERIFY(label->openExternalLinks());
            }
        }
        // After an empty feed the stored list is empty and the date is today. The next window
        // therefore sends no request and has nothing saved to show, which leaves the notice.
        if (labels.isEmpty()) {
            WelcomeWidget next;
            QCOMPARE(newsTexts(next), QStringList{QStringLiteral("Unavailable at this time...")});
        }
    }

    void failures_data()
    {
        // The enum is passed as an int because it is not declared as a type that test data can
        // hold.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("saved");
        QTest::addColumn<QStringList>("shown");
        const QString network = QStringLiteral("Loading saved news due to network error");
        // Read from the end, this shows "a" and then "b". "x;;y;;z" has one field too many and is
        // left out of the display, though it stays in the store.
        const QStringList saved{"b;;https://news.example/b", "a;;https://news.example/a", "x;;y;;z"};
        const QStringList shownSaved{"a", "b"};
        const QStringList none{"Unavailable at this time..."};
        QTest::newRow("404") << int(NewsServer::Answer::NotFound) << false << network << saved << shownSaved;
        QTest::newRow("404, nothing saved")
            << int(NewsServer::Answer::NotFound) << false << network << QStringList() << none;
        QTest::newRow("closed") << int(NewsServer::Answer::Close) << false << network << saved << shownSaved;
        // The server's answer plays no part here, since the address used is one where nobody
        // listens.
        QTest::newRow("refused") << int(NewsServer::Answer::Ok) << true << network << QStringList() << none;
        // The server answers 200, so the network succeeds and the cut text fails only in the
        // parser. The message differs, the fallback to saved news is the same.
        QTest::newRow("malformed") << int(NewsServer::Answer::Ok) << false
                                   << QStringLiteral("Failed to parse XML data...") << saved << shownSaved;
    }

    void failures()
    {
        QFETCH(int, answer);
        QFETCH(bool, refused);
        QFETCH(QString, message);
        QFETCH(QStringList, saved);
        QFETCH(QStringList, shown);
        // Each row gets this unfinished XML as body. For the 404 rows the network message shows
        // that the status was judged and the body was not parsed.
        NewsServer server(NewsServer::Answer(answer), "<rss><item><title>cut");
        WelcomeWidget::setNewsAddress(refused ? NewsServer::refusedUrl() : server.url());
        // Thirty days is past the limit, so the window is certain to ask for news.
        const QDate lastFetch = QDate::currentDate().addDays(-30);
        Settings::setLastNewsFetch(settings(), lastFetch);
        Settings::setNews(settings(), saved);
        // Capturing has to begin before the window exists, or an early message could be missed.
        MessageCapture messages;
        WelcomeWidget window;
        QVERIFY(waitForReply(window));
        QVERIFY2(messages.contains(message), qPrintable(messages.lines().join(QLatin1Char('\n'))));
        QStringList texts;
        for (const QString &text : newsTexts(window))
            texts << plainText(text);
        QCOMPARE(texts, shown);
        // The date stays old after a failure, so the next window tries again.
        QCOMPARE(Settings::LastNewsFetch(settings()), lastFetch);
        // Saved news are left untouched, including the entry that could not be shown.
        QCOMPARE(Settings::News(settings()), saved);
    }

    void closingWithAReplyInFlightChangesNothing()
    {
        // This server takes the request and never replies, so the fetch is still open when the
        // window closes.
        NewsServer server(NewsServer::Answer::Silent);
        WelcomeWidget::setNewsAddress(server.url());
        const QDate lastFetch = QDate::currentDate().addDays(-30);
        Settings::setLastNewsFetch(settings(), lastFetch);
        Settings::setNews(settings(), {QStringLiteral("kept;;https://news.example/kept")});
        MessageCapture messages;
        WelcomeWidget window;
        window.show();
        // Waits until the request has reached the server. Closing earlier could end the fetch
        // before it had begun.
        QTRY_COMPARE(server.requestLines.size(), 1);
        window.close();
        // Runs events for a moment, so that a late report about the ended request would be handled
        // before the checks.
        QTest::qWait(50);
        // Closing is not treated as a failed fetch: no saved news are shown, nothing is logged
        // about news, and date and list stay as they were.
        QVERIFY(newsTexts(window).isEmpty());
        QVERIFY(!messages.containsText(QStringLiteral("news")));
        QCOMPARE(Settings::LastNewsFetch(settings()), lastFetch);
        QCOMPARE(Settings::News(settings()), QStringList{QStringLiteral("kept;;https://news.example/kept")});
    }

    // Downloaded titles never become markup, and only web addresses become links; "News" keeps what came.
    void feedTextStaysText()
    {
        // The first title looks like a tag, the next three links are not web addresses, and the
        // last link holds quotes that could end the attribute it is put into.
        const QList<QPair<QString, QString>> items{{"<img src=\"/x.png\">&", "https://news.example/1"},
                                                   {"passwd", "file:///etc/passwd"},
                                                   {"script", "javascript:x"},
                                                   {"mail", "mailto:a"},
                                                   {"quote", "https://news.example/a\"onclick=\"b"}};
        NewsServer server(NewsServer::Answer::Ok, feed(items));
        WelcomeWidget::setNewsAddress(server.url());
        settings()->remove(QStringLiteral("LastNewsFetch"));
        WelcomeWidget window;
        QVERIFY(waitForReply(window));
        const QStringList texts = newsTexts(window);
        QCOMPARE(texts.size(), 5);
        // The title reads exactly as sent, so its tag and its "&" were escaped before they went
        // into the label.
        QCOMPARE(plainText(texts.at(0)), items.at(0).first);
        QCOMPARE(anchors(texts.at(0)), QStringList{"https://news.example/1"});
        // For file, javascript and mailto links the title is still shown, but as plain text
        // without an anchor.
        for (int i = 1; i <= 3; ++i) {
            QCOMPARE(plainText(texts.at(i)), items.at(i).first);
            QVERIFY2(anchors(texts.at(i)).isEmpty(), qPrintable(texts.at(i)));
            QVERIFY(!texts.at(i).contains(QLatin1String("<a")));
        }
        // The quotes became %22, so the whole link stays within one attribute; the count of href=
        // below confirms it.
        QCOMPARE(anchors(texts.at(4)), QStringList{"https://news.example/a%22onclick=%22b"});
        QCOMPARE(texts.at(4).count(QLatin1String("href=")), 1);
        QStringList stored;
        // The store keeps titles and links as they came, in reverse order. Escaping and the choice
        // of links belong to the display only.
        for (int i = items.size() - 1; i >= 0; --i)
            stored << items.at(i).first + QStringLiteral(";;") + items.at(i).second;
        QCOMPARE(Settings::News(settings()), stored);
    }

private:
    // A member and not a local, because the handler set in initTestCase() points to it through all
    // the tests.
    UrlCatcher m_urls;
};

MIRELO_TEST(TestWelcomeWidget)
#include "tst_welcomewidget.moc"
