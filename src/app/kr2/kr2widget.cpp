/*
 * Shows a button with a menu and a short-lived status label, and turns menu choices into calls on
 * the shared KR2Client. The client's signals keep icon, tool tip and label in step with the link.
 * Actions that need the link first pass checkConnected, and requests are answered in callbacks, so
 * the window does not block. For the patterns, two answers are joined, merged by buildPatternRows
 * and shown by openPatternsWindow, whose context menu passes the selected rows to
 * importChosenPatterns.
 */
#include "kr2/kr2widget.h"

#include "async/continuation.h"
#include "async/join.h"
#include "base/iconfont.h"
#include "base/mpapplication.h"
#include "kr2/kr2client.h"
#include "kr2/kr2clientthread.h"
#include "kr2/kr2patternimport.h"
#include "kr2/kr2patternsmodel.h"
#include "kr2/kr2settings.h"
#include "kr2/kr2tavrel.h"
#include "kr2/kr2uncaught.h"
#include "log/log.h"

#include <QAction>
#include <QDateTime>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

namespace {
const char32_t kLinkSlash = 0xf127;
const char32_t kLink = 0xf0c1;

QIcon linkIcon(char32_t glyph)
{
    return Awesome()->icon(fa::Solid, int(glyph));
}

qint64 startKey(const KR2TavrelEntry &entry)
{
    // The smallest value puts runs without a valid start time behind the dated ones when sorting
    // newest first.
    return entry.ExperimentStartTime.isValid() ? entry.ExperimentStartTime.toMSecsSinceEpoch()
                                               : std::numeric_limits<qint64>::min();
}

// The pointers lead into document, which must outlive the list. An array of three gives three
// elements, null gives none, and a lone number or string counts as one element.
QList<const nlohmann::json *> elementsOf(const nlohmann::json &document)
{
    QList<const nlohmann::json *> elements;
    if (document.is_array() || document.is_object()) {
        for (const nlohmann::json &element : document) // an object's values in the order of their keys
            elements.append(&element);
    } else if (!document.is_null()) {
        elements.append(&document);
    }
    return elements;
}
} // namespace

KR2Widget::KR2Widget(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    setLayout(layout);

    m_button = new QToolButton(this);
    layout->addWidget(m_button);
    m_button->setText(QStringLiteral("KR2"));
    m_button->setIcon(linkIcon(kLinkSlash));
    m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setToolTip(QStringLiteral("Not connected to KR2"));

    m_label = new QLabel(this);
    layout->addWidget(m_label);

    m_statusTimer = new QTimer(this);
    m_statusTimer->setInterval(5000);
    // Single shot: each message starts the countdown once, and the label stays hidden until the
    // next message.
    m_statusTimer->setSingleShot(true);

    KR2Client *client = KR2Client::instance();
    // Passing this as the context ends the connection with the widget, so the lambda cannot run on
    // a destroyed one.
    connect(client, &KR2Client::KR2Event, this, [this](const QString &eventName, const QVariantMap &) {
        showStatus(QStringLiteral("KR2 Event: ") + eventName);
    });
    connect(client, &KR2Client::connected, this, [this, client] {
        m_button->setIcon(linkIcon(kLink));
        const KR2ClientThread *thread = client->clientThread();
        // The thread pointer can be null here; the text then ends without an address.
        const QString text =
            QStringLiteral("Connected to KR2 @ ") + (thread ? KR2Client::displayAddress(thread->address()) : QString());
        setToolTip(text);
        showStatus(text);
    });
    connect(client, &KR2Client::disconnected, this, [this] {
        m_button->setIcon(linkIcon(kLinkSlash));
        setToolTip(QStringLiteral("Not connected to KR2"));
        showStatus(QStringLiteral("Disconnected from KR2"));
    });
    connect(m_statusTimer, &QTimer::timeout, m_label, &QLabel::hide);

    auto *menu = new QMenu(this);
    m_button->setMenu(menu);
    m_button->setPopupMode(QToolButton::InstantPopup);
    connect(menu->addAction(QStringLiteral("Connect")), &QAction::triggered, this, [this] { connectDialog(); });
    connect(menu->addAction(QStringLiteral("Disconnect")), &QAction::triggered, this,
            [this] { disconnectWithConfirmation(); });
    menu->addSeparator();
    QAction *autoImport = menu->addAction(QStringLiteral("Auto Import"));
    autoImport->setCheckable(true);
    autoImport->setChecked(Settings::AutoImportFromKR2(Settings::instance()));
    // Connected after setChecked, so loading the stored value does not write it back.
    connect(autoImport, &QAction::toggled, this,
            [](bool checked) { Settings::setAutoImportFromKR2(Settings::instance(), checked); });
    connect(menu->addAction(QStringLiteral("Version")), &QAction::triggered, this, [this] { showVersion(); });
    connect(menu->addAction(QStringLiteral("Tavrel")), &QAction::triggered, this, [this] { showTavrelStatus(); });
    connect(menu->addAction(QStringLiteral("Patterns")), &QAction::triggered, this, [this] { showPatterns(); });
}

KR2Widget::~KR2Widget() = default;

void KR2Widget::showStatus(const QString &message)
{
    m_label->show();
    m_label->setText(
        QStringLiteral("%1: %2").arg(QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")), message));
    // Starting a running timer restarts it: with messages at 0 and 3 seconds, the label disappears
    // at 8 seconds, not at 5.
    m_statusTimer->start();
}

// Tells the user itself when there is no link, so callers simply return on false.
bool KR2Widget::checkConnected()
{
    if (KR2Client::instance()->isConnected())
        return true;
    QMessageBox::information(this, QStringLiteral("Korvan2"), QStringLiteral("Not connected to KR2"), QMessageBox::Ok);
    return false;
}

void KR2Widget::connectDialog()
{
    bool accepted = false;
    const QString url = QInputDialog::getText(this, QStringLiteral("Korvan2"), QStringLiteral("Enter URL"),
                                              QLineEdit::Normal, Settings::KR2Url(Settings::instance()), &accepted);
    // Cancelling the dialog or clearing the text leaves the present link as it is.
    if (accepted && !url.isEmpty())
        KR2Client::instance()->connectToHub(url);
}

void KR2Widget::disconnectWithConfirmation()
{
    if (!checkConnected())
        return;
    const auto answer = QMessageBox::question(this, QStringLiteral("Korvan2"),
                                              QStringLiteral("Are you sure you want to disconnect from KR2?"),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    if (answer == QMessageBox::Yes)
        KR2Client::instance()->disconnectFromHub();
}

void KR2Widget::showVersion()
{
    if (!checkConnected())
        return;
    runReportingUncaught(MI_ORIGIN, [this] {
        const auto version = KR2Client::instance()->invoke(QStringLiteral("Version"), {});
        async::onResult(version.future(), this, [this](const QVariant &text) {
            QMessageBox::information(this, QStringLiteral("Korvan2"), QStringLiteral("KR2 Version: ") + text.toString(),
                                     QMessageBox::Ok);
        });
    });
}

QString KR2Widget::tavrelStatusText(const QString &reply)
{
    // Both parsing and reading can throw; the caller decides what an unusable reply means.
    const KR2TavrelStatus status = readKR2TavrelStatus(nlohmann::json::parse(reply.toStdString()));
    const auto yesNo = [](bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); };
    // The texts go into one arg call, which fills the places in a single pass; in chained calls, a
    // percent sign and digit in the address would be taken for a place. The timeout is printed
    // without trailing zeros: 30.0 shows as 30.
    return QStringLiteral("Status: %1\nAddress: %2\nSync enabled: %3\nConfigured: %4\nTimeout: %5 seconds\n")
        .arg(status.IsConnected ? QStringLiteral("connected") : QStringLiteral("disconnected"), status.IpAddress,
             yesNo(status.SyncEnabled), yesNo(status.IsConfigured), QString::number(status.Timeout, 'g', 6));
}

void KR2Widget::showTavrelStatus()
{
    if (!checkConnected())
        return;
    runReportingUncaught(MI_ORIGIN, [this] {
        const auto status = KR2Client::instance()->invoke(QStringLiteral("GetTavrelStatus"), {});
        async::onResult(status.future(), this, [this](const QVariant &result) {
            const QString reply = result.toString();
            QString text;
            // Handled inside the callback, since it may run after the surrounding
            // runReportingUncaught has returned.
            try {
                text = tavrelStatusText(reply);
            } catch (const std::exception &) {
                return; // not a complete status: nothing to show
            }
            QMessageBox::information(this, QStringLiteral("Tavrel Status"), text, QMessageBox::Ok);
            qDebug() << reply;
        });
    });
}

// Gives each pattern the file paths of its most recent run. Errors weigh differently by place:
// text that is not JSON throws to the caller, a history of the wrong shape only leaves the
// patterns without matches, and an unreadable pattern loses just its own row.
KR2PatternList KR2Widget::buildPatternRows(const QString &tavrelText, const QString &patternText)
{
    qDebug() << "Tavrel info" << tavrelText;
    const nlohmann::json tavrel = nlohmann::json::parse(tavrelText.toStdString());
    qDebug() << "About to transform...";
    QList<KR2TavrelEntry> entries;
    try {
        entries = readKR2TavrelEntries(tavrel);
    } catch (const std::exception &error) {
        qDebug() << "Could not get tavrel data: " << error.what();
        entries.clear();
    }
    qDebug() << "About to sort...";
    // Sorted by pattern and, within a pattern, newest first, so the first match found below is the
    // latest run. Runs 2 at 10:00, 1 at 09:00 and 2 at 11:00 become 1 at 09:00, 2 at 11:00, 2 at
    // 10:00, and pattern 2 gets the 11:00 run. The stable sort keeps the controller's order among
    // equal start times.
    std::stable_sort(entries.begin(), entries.end(), [](const KR2TavrelEntry &a, const KR2TavrelEntry &b) {
        if (a.PatternId != b.PatternId)
            return a.PatternId < b.PatternId;
        return startKey(a) > startKey(b);
    });

    const nlohmann::json patterns = nlohmann::json::parse(patternText.toStdString());
    KR2PatternList rows;
    for (const nlohmann::json *element : elementsOf(patterns)) {
        try {
            // at() throws when the key is missing or the element is not an object, which leads to
            // the handler that skips this element.
            const int number = element->at("PatternNumber").get<int>();
            const auto match = std::find_if(entries.cbegin(), entries.cend(), [number](const KR2TavrelEntry &entry) {
                return entry.PatternId == number;
            });
            KR2Pattern pattern = readKR2Pattern(*element);
            if (match != entries.cend()) {
                qDebug() << "Found match for" << number << match->ExperimentStartTime << match->FilePathICP
                         << match->FilePathDataLog;
                pattern.dataFilePath = match->FilePathICP;
                pattern.logFilePath = match->FilePathDataLog;
            } else {
                // The row is still listed, but with empty paths: the table shows no data file and
                // an import passes over it.
                qDebug() << "No match for" << number;
            }
            rows.append(pattern);
        } catch (const std::exception &error) {
            qDebug() << "Error" << error.what();
        }
    }
    return rows;
}

void KR2Widget::showPatterns()
{
    if (!checkConnected())
        return;
    runReportingUncaught(MI_ORIGIN, [this] {
        KR2Client *client = KR2Client::instance();
        // Both requests are sent before either answer is awaited. The order given to join matters,
        // as the callback takes the history from position 0 and the patterns from position 1.
        const auto tavrel = client->invoke(QStringLiteral("GetTavrelInfo"), {});
        const auto patterns = client->invoke(QStringLiteral("GetPatternInfo"), {});
        async::onResult(async::join(tavrel.future(), patterns.future(), this), this, [this](const QVariant &both) {
            const QVariantList replies = both.toList();
            KR2PatternList rows;
            try {
                // value() returns an invalid variant for a missing reply; that becomes empty text,
                // which the JSON parser rejects, so the handler below deals with it as well.
                rows = buildPatternRows(replies.value(0).toString(), replies.value(1).toString());
            } catch (const std::exception &error) {
                MiLog().debugWithOrigin(QString::fromUtf8(error.what()), MI_ORIGIN);
                return;
            }
            openPatternsWindow(rows);
        });
    });
}

QTableView *KR2Widget::openPatternsWindow(const KR2PatternList &rows)
{
    // Without a parent the view is a window of its own. It deletes itself on closing and takes the
    // model, its child, along; its destruction also cancels an import started from it.
    auto *view = new QTableView;
    auto *model = new KR2PatternsModel(view);
    model->setPatterns(rows);
    view->setModel(model);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->show();
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->installEventFilter(this);
    view->setGeometry(Settings::KR2PatternsTableGeometry(Settings::instance()));
    // The lambda keeps its own copy of the rows, in the order the model shows them.
    // importChosenPatterns relies on that order when it uses the selected row numbers as list
    // positions.
    connect(view, &QWidget::customContextMenuRequested, this, [view, rows](const QPoint &position) {
        QMenu menu(view);
        QAction *import = menu.addAction(QStringLiteral("Import"));
        // importChosenPatterns can throw, and an exception must not travel through Qt's signal
        // delivery, hence the wrapper.
        connect(import, &QAction::triggered, import,
                [view, rows] { runReportingUncaught(MI_ORIGIN, [&] { importChosenPatterns(view, rows); }); });
        menu.exec(view->mapToGlobal(position));
    });
    return view;
}

bool KR2Widget::eventFilter(QObject *watched, QEvent *event)
{
    // The close event arrives while the view still exists, so its geometry can be read before the
    // view deletes itself.
    if (watched->inherits("QTableView") && event->type() == QEvent::Close)
        Settings::setKR2PatternsTableGeometry(Settings::instance(), static_cast<QWidget *>(watched)->geometry());
    // The event is only observed: it goes on to the base class, and the window closes as usual.
    return QWidget::eventFilter(watched, event);
}
