// The program's start-up, event loop and shut-down as main runs them, in a temporary home and
// working folder; a timer closes the start window. The checks run after the loop has returned.
#include "appkit.h"

#include "base/iconfont.h"
#include "base/logger.h"
#include "base/mpapplication.h"
#include "log/log.h"
#include "preferences/plenarpreferences.h"
#include "shell/startup.h"
#include "shell/welcomewidget.h"

#include <QLabel>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

namespace {

// The defaults are values the checks reject, so a start window that never appears fails the test
// instead of passing unseen: loopResult -1 is not the 0 that loopReturnsZero expects, and
// welcomeShown stays false.
struct Observed
{
    int loopResult = -1;
    bool welcomeShown = false;
    QString welcomeTitle;
    QString versionLine;
};

// At file scope because the timer's lambda captures nothing and the test slots take no arguments.
// main and the timer write it while the loop runs, and the slots read it afterwards.
Observed s_observed;

} // namespace

// Qt Test runs the slots in the order they are declared, and that order matters here: logWindow
// writes the warning that logFileBeginsWithTheStart then expects as the last line of the file. The
// application object must still exist while these checks run.
class TestSmoke : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loopReturnsZero() { QCOMPARE(s_observed.loopResult, 0); }

    void startWindowWasShown()
    {
        QVERIFY(s_observed.welcomeShown);
        QCOMPARE(s_observed.welcomeTitle, QStringLiteral("mirelo Plenar"));
        // The day may have one or two digits, but a single space must stand before it, so a day
        // padded with a second space does not match.
        QVERIFY2(
            QRegularExpression(QStringLiteral("^Version \\S+ - \\w{3} \\w{3} \\d{1,2} \\d\\d:\\d\\d:\\d\\d \\d{4}$"))
                .match(s_observed.versionLine)
                .hasMatch(),
            qPrintable(s_observed.versionLine));
    }

    void identity()
    {
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("mirelo-software"));
        QCOMPARE(QCoreApplication::organizationDomain(), QStringLiteral("mirelo-software.example"));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("mirelo-plenar"));
        QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("0.1"));
        QVERIFY(qobject_cast<MPApplication *>(qApp));
        // The platform of the environment is kept.
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("offscreen"));
        QVERIFY(!QApplication::windowIcon().isNull());
        QCOMPARE(appkit::baseStyleName(), QStringLiteral("fusion"));
        QVERIFY(Awesome()->property("Initialized").toBool());
    }

    void logWindow()
    {
        // The value is null if the property is missing or holds another type, so the next check
        // covers both cases.
        auto *window = qApp->property("logWidget").value<QTextEdit *>();
        QVERIFY(window);
        QVERIFY(window->isHidden());
        QVERIFY(window->isReadOnly());
        QVERIFY(!window->parent());
        // Core entries reach the window and the file through the program logger.
        MiLog().warning(QStringLiteral("a core warning"));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY2(window->toPlainText().contains(QLatin1String("[mirelo-plenar] [warning] a core warning")),
                 qPrintable(window->toPlainText()));
    }

    void logFileBeginsWithTheStart()
    {
        // Lines still held in a buffer would be missing from the file when it is read below.
        Logger()->flush();
        const QStringList lines = appkit::readLines(QStringLiteral("mirelo-plenar.log"));
        QVERIFY(!lines.isEmpty());
        const QRegularExpression first(QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\] "
                                                      "\\[mirelo-plenar\\] \\[info\\] Starting mirelo-plenar$"));
        QVERIFY2(first.match(lines.first()).hasMatch(), qPrintable(lines.first()));
        QVERIFY(lines.last().endsWith(QLatin1String("[warning] a core warning")));
    }

    void builtInMaterialsCopied()
    {
        const QString folder = PlenarPreferences::referenceMaterialPath();
        QCOMPARE(folder, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                             QStringLiteral("/ReferenceMaterials"));
        QStringList names = QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files);
        // Sorted by code unit, so digits come before letters, as in the expected list: Z_91500
        // before Z_GJ1. The comparison is exact, so an extra or a missing JSON file fails.
        names.sort();
        QCOMPARE(names,
                 (QStringList{"G_BCR2G.json", "G_BHVO2G.json", "G_GSD1G.json", "G_NIST610.json", "G_NIST612.json",
                              "Z_91500.json", "Z_GJ1.json", "Z_Plesovice.json", "Z_Temora2.json"}));
    }
};

int main(int argc, char *argv[])
{
    // Both folders are declared before the application, so they are removed after it is gone.
    QTemporaryDir home;
    QTemporaryDir work;
    if (!home.isValid() || !work.isValid() || !QDir::setCurrent(work.path()))
        return 2;
    // Set before anything looks up a settings or data path; otherwise the run would read and write
    // the user's own files.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/.local/share")));
    QStandardPaths::setTestModeEnabled(true);
    // The news are fresh, so the start window sends no request.
    QCoreApplication::setOrganizationName(QStringLiteral("mirelo-software"));
    // QSettings without arguments finds its file by these two names, so they must be set before
    // the next line writes.
    QCoreApplication::setApplicationName(QStringLiteral("mirelo-plenar"));
    QSettings().setValue(QStringLiteral("LastNewsFetch"), QDate::currentDate());

    std::unique_ptr<MPApplication> app = startUp(argc, argv);
    // Started after startUp, since a timer needs the application's event dispatcher. Nothing here
    // calls quit: exec is left to return through the closing of the start window.
    QTimer::singleShot(200, [] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *welcome = qobject_cast<WelcomeWidget *>(widget)) {
                // Read before close, after which the window would no longer be visible.
                s_observed.welcomeShown = welcome->isVisible();
                s_observed.welcomeTitle = welcome->windowTitle();
                if (auto *label = welcome->findChild<QLabel *>(QStringLiteral("versionLabel")))
                    s_observed.versionLine = label->text();
                welcome->close();
            }
        }
    });
    s_observed.loopResult = app->exec();

    TestSmoke checks;
    // Runs before shutDown because the slots use qApp and the log window. The number of failures
    // is reduced to 0 or 1 below, as an exit status keeps only eight bits and 256 failures would
    // read as success.
    const int failures = QTest::qExec(&checks, argc, argv);
    shutDown(std::move(app));
    return failures == 0 ? 0 : 1;
}

#include "smokemain.moc"
