// A new user's session, driven through the widgets of the program as main starts it: the start
// window, New session, the import window on the five real exports, selections by Create › Selections,
// Save As "run1" and Quit. With --reopen the second step opens run1.mi4 from the start window's
// recent list and finds the same groups, selections and values. Both steps share one home folder.
#include "screenshots.h"

#include "browser/createselectionsdialog.h"
#include "channels/timeseriesdata.h"
#include "import/datafilesmodel.h"
#include "import/importwidget.h"
#include "modalanswer.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "session/sessionmanager.h"
#include "shell/mpapplication.h"
#include "shell/plenarwindow.h"
#include "shell/startup.h"
#include "shell/welcomewidget.h"
#include "store/datamanager.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <armadillo>

namespace {

const QString s_home = QStringLiteral(MIRELO_ACCEPTANCE_HOME);
const QString s_exports = QStringLiteral(MIRELO_SHARED_DATA_DIR "/agilent/latools-test");

QString sessionPath()
{
    return s_home + QStringLiteral("/run1.mi4");
}

QString summaryPath()
{
    return s_home + QStringLiteral("/run1-summary.json");
}

template <typename T> QList<T *> visible()
{
    QList<T *> found;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *w = qobject_cast<T *>(widget))
            if (w->isVisible())
                found << w;
    return found;
}

template <typename T> T *child(QObject *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning("no child %s", name);
    return found;
}

bool waitIo()
{
    return QTest::qWaitFor([] { return !Session().ioInProgress(); }, 60000);
}

// Groups with their selections' times, and each input channel's sum: what a reopened session must hold.
QJsonObject summary()
{
    QJsonObject groups;
    for (const QSharedPointer<SelectionGroup> &group : Session().data()->selectionGroups()) {
        QJsonArray times;
        for (const QSharedPointer<Selection> &s : group->selections())
            times.append(QJsonArray{s->startTimestamp(), s->endTimestamp()});
        groups.insert(group->name(), times);
    }
    QJsonObject channels;
    for (const auto &channel : Session().data()->timeSeriesList(TimeSeriesData::tsInput, QVariantMap())) {
        // The gaps between the files hold NaN: the finite values' count and sum.
        const arma::vec &values = *channel->data();
        const arma::vec finite = values.elem(arma::find_finite(values));
        channels.insert(channel->name(), QJsonArray{double(finite.n_elem), arma::accu(finite)});
    }
    return {{QStringLiteral("groups"), groups}, {QStringLiteral("channels"), channels}};
}

// Fills the open Create › Selections dialog and creates one selection per listed sample.
void createSelections(QWidget *modal, const QString &filter, const QString &group, double crop, double duration,
                      bool baseline)
{
    child<QLineEdit>(modal, "filterLineEdit")->setText(filter);
    child<QComboBox>(modal, "groupComboBox")->setCurrentText(group);
    child<QDoubleSpinBox>(modal, "startCropSpinBox")->setValue(crop);
    child<QDoubleSpinBox>(modal, "durationSpinBox")->setValue(duration);
    child<QCheckBox>(modal, "baselineCheckBox")->setChecked(baseline);
    child<QTableView>(modal, "tableView")->selectAll();
    appkit::ModalAnswer done([](QWidget *box) {
        if (auto *message = qobject_cast<QMessageBox *>(box))
            message->button(QMessageBox::Ok)->click();
    });
    child<QDialogButtonBox>(modal, "buttonBox")->button(QDialogButtonBox::Ok)->click();
}

} // namespace

class Acceptance : public QObject
{
    Q_OBJECT

public:
    explicit Acceptance(bool reopen) : m_reopen(reopen) {}

private Q_SLOTS:
    void firstStep()
    {
        if (m_reopen)
            QSKIP("the second step");
        if (!QFileInfo::exists(s_exports))
            QSKIP("The folder of real exports is not there.");
        QCOMPARE(visible<WelcomeWidget>().size(), 1);
        WelcomeWidget *start = visible<WelcomeWidget>().at(0);
        MIRELO_SCREENSHOT(start, QStringLiteral("1-start.png"));

        // New session: the import window.
        QTest::mouseClick(child<QToolButton>(start, "newButton"), Qt::LeftButton);
        QTRY_COMPARE(visible<ImportWidget>().size(), 1);
        ImportWidget *import = visible<ImportWidget>().at(0);
        import->resize(1150, 750);

        // The five exports, dropped as a folder.
        QTemporaryDir folder;
        for (const QString &name : QDir(s_exports).entryList({QStringLiteral("*.csv")}, QDir::Files))
            QVERIFY(QFile::copy(QDir(s_exports).filePath(name), folder.filePath(name)));
        QSignalSpy loaded(child<DataFilesModel>(import, "dataFilesModel"), &DataFilesModel::dataProcessed);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(folder.path())});
        QWidget *target = child<QWidget>(import, "label_9");
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QTRY_VERIFY_WITH_TIMEOUT(loaded.count() > 0, 60000);
        QCOMPARE(child<DataFilesModel>(import, "dataFilesModel")->rowCount(), 5);
        MIRELO_SCREENSHOT(import, QStringLiteral("2-import-files.png"));
        for (int page = 0; page < 3; ++page)
            child<QPushButton>(import, "continueButton")->click();
        QTRY_COMPARE_WITH_TIMEOUT(visible<PlenarWindow>().size(), 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(visible<ImportWidget>().isEmpty(), 60000);
        PlenarWindow *window = visible<PlenarWindow>().at(0);
        QTRY_VERIFY_WITH_TIMEOUT(Session().data()->timeSeriesList(TimeSeriesData::tsInput, QVariantMap()).size() > 5,
                                 60000);

        // The baseline before each ablation, the first glass's window in both standards.
        QAction *selections = nullptr;
        for (QAction *action : child<QToolButton>(window, "createButton")->menu()->actions())
            if (action->text() == QStringLiteral("Selections"))
                selections = action;
        QVERIFY(selections);
        {
            appkit::ModalAnswer dialog([](QWidget *modal) {
                if (!qobject_cast<CreateSelectionsDialog *>(modal))
                    return;
                createSelections(modal, QString(), QStringLiteral("Baseline"), 2, 13, true);
                createSelections(modal, QStringLiteral("STD"), QStringLiteral("G_NIST610"), 30, 48, false);
                child<QDialogButtonBox>(modal, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
            });
            selections->trigger();
        }
        const QJsonObject groups = summary().value(QStringLiteral("groups")).toObject();
        QCOMPARE(groups.value(QStringLiteral("Baseline")).toArray().size(), 5);
        QCOMPARE(groups.value(QStringLiteral("G_NIST610")).toArray().size(), 2);
        MIRELO_SCREENSHOT(window, QStringLiteral("3-session.png"));

        // Save As "run1", then Quit: the event loop ends.
        {
            appkit::ModalAnswer save([](QWidget *modal) {
                if (auto *files = qobject_cast<QFileDialog *>(modal)) {
                    files->selectFile(s_home + QStringLiteral("/run1"));
                    static_cast<QDialog *>(files)->accept();
                }
            });
            child<QAction>(window, "actionSave_Session_As")->trigger();
        }
        QVERIFY(waitIo());
        QVERIFY(QFileInfo::exists(sessionPath()));
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("mirelo plenar - run1.mi4"));
        MIRELO_SCREENSHOT(window, QStringLiteral("4-saved.png"));
        QFile written(summaryPath());
        QVERIFY(written.open(QIODevice::WriteOnly));
        const QJsonObject saved = summary();
        written.write(QJsonDocument(saved).toJson());
        written.close();

        // A save does not enter the recent list, an open does: the file is opened once, in a new window.
        {
            appkit::ModalAnswer open([](QWidget *modal) {
                if (auto *files = qobject_cast<QFileDialog *>(modal)) {
                    files->selectFile(sessionPath());
                    static_cast<QDialog *>(files)->accept();
                }
            });
            child<QAction>(window, "actionOpen_Session")->trigger();
        }
        QVERIFY(waitIo());
        QTRY_VERIFY(window->isHidden());
        QCOMPARE(visible<PlenarWindow>().size(), 1);
        window = visible<PlenarWindow>().at(0);
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("mirelo plenar - run1.mi4"));
        QCOMPARE(summary(), saved);

        // Quit; a save question, if the open left the session marked, is answered Discard.
        qInfo() << "modified after the open:" << Session().sessionModified();
        appkit::ModalAnswer discard([](QWidget *modal) {
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                box->button(QMessageBox::Discard)->click();
        });
        QTimer::singleShot(0, window, [window] { child<QAction>(window, "actionQuit")->trigger(); });
        QTimer giveUp;
        giveUp.setSingleShot(true);
        connect(&giveUp, &QTimer::timeout, qApp, [] { QCoreApplication::exit(7); });
        giveUp.start(10000);
        QCOMPARE(QCoreApplication::exec(), 0);
    }

    void secondStep()
    {
        if (!m_reopen)
            QSKIP("the first step");
        QFile stored(summaryPath());
        QVERIFY2(stored.open(QIODevice::ReadOnly), "the first step left no session");
        const QJsonObject expected = QJsonDocument::fromJson(stored.readAll()).object();

        QCOMPARE(visible<WelcomeWidget>().size(), 1);
        WelcomeWidget *start = visible<WelcomeWidget>().at(0);
        QLabel *entry = nullptr;
        for (QLabel *label : start->findChildren<QLabel *>())
            if (label->text().contains(sessionPath().toHtmlEscaped()))
                entry = label;
        QVERIFY(entry);
        MIRELO_SCREENSHOT(start, QStringLiteral("5-recent.png"));
        emit entry->linkActivated(sessionPath());
        QTRY_COMPARE(visible<PlenarWindow>().size(), 1);
        QVERIFY(waitIo());
        PlenarWindow *window = visible<PlenarWindow>().at(0);
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("mirelo plenar - run1.mi4"));

        const QJsonObject found = summary();
        QCOMPARE(found.value(QStringLiteral("groups")), expected.value(QStringLiteral("groups")));
        const QJsonObject channels = found.value(QStringLiteral("channels")).toObject();
        const QJsonObject before = expected.value(QStringLiteral("channels")).toObject();
        QCOMPARE(channels.keys(), before.keys());
        for (const QString &name : before.keys()) {
            const QJsonArray a = channels.value(name).toArray(), b = before.value(name).toArray();
            QCOMPARE(a.at(0).toDouble(), b.at(0).toDouble());
            QVERIFY(b.at(0).toDouble() > 0);
            const double sum = a.at(1).toDouble(), expectedSum = b.at(1).toDouble();
            QVERIFY2(
                std::abs(sum - expectedSum) <= 1e-12 * std::abs(expectedSum),
                qPrintable(
                    QStringLiteral("%1: %2 against %3").arg(name).arg(sum, 0, 'g', 17).arg(expectedSum, 0, 'g', 17)));
        }
        MIRELO_SCREENSHOT(window, QStringLiteral("6-reopened.png"));
    }

private:
    bool m_reopen;
};

int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const bool reopen = args.removeAll(QStringLiteral("--reopen")) > 0;
    if (!reopen)
        QDir(s_home).removeRecursively();
    if (!QDir().mkpath(s_home))
        return 2;
    qputenv("HOME", QFile::encodeName(s_home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(s_home + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(s_home + QStringLiteral("/.local/share")));
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("mirelo-software"));
    QCoreApplication::setApplicationName(QStringLiteral("mirelo-plenar"));
    // Test-mode settings: no news request, the exports' date format.
    QSettings().setValue(QStringLiteral("LastNewsFetch"), QDate::currentDate());
    QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));

    // Qt's own file dialogs, which the stages answer, not the desktop's.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    std::unique_ptr<MPApplication> app = startUp(argc, argv);
    Acceptance stages(reopen);
    const int failures = QTest::qExec(&stages, args);
    shutDown(std::move(app));
    return failures == 0 ? 0 : 1;
}

#include "acceptance.moc"
