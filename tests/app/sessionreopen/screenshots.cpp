/*
 * Takes two pictures: the start window while a recovery copy waits, and the main window after a
 * session has been saved, cleared and loaded again. The first makes its copy from a few bytes and
 * a record, while the second sends real data through the session export and import and waits for
 * their finished signals. Both keep their files in one temporary folder, which goes with the test
 * object.
 */
#include "screenshots.h"
#include "realdatasession.h"
#include "testregistry.h"

#include "base/autosavesettings.h"
#include "base/style.h"
#include "browser/datatreeview.h"
#include "shell/welcomewidget.h"
#include "upbgeochronology.h"
#include "window/plenarwindow.h"
#include "window/recoverystore.h"

#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

// The recovery offer of the start window and a session reopened from its file.
class ReopenScreenshots : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        Settings::instance()->clear();
        loadStyle();
    }

    void startWindowOffersRecovery()
    {
        const QString folder = m_dir.filePath(QStringLiteral("Recovery"));
        // The start window gets no folder as an argument, so the setting has to be in place before
        // it is built.
        Settings::setRecoveryFolder(Settings::instance(), folder);
        QVERIFY(QDir().mkpath(folder));
        const RecoveryStore store(folder);
        const QUuid id = QUuid::createUuid();
        QFile copy(store.sessionPath(id));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write("copy");
        copy.close();
        // A fixed time, not the current one, so the offer does not read differently at each run.
        QVERIFY(store.writeRecord(id, QDateTime(QDate(2026, 12, 16), QTime(17, 42), Qt::UTC),
                                  QStringLiteral("/data/zircons-december.mi4"), nullptr));
        WelcomeWidget start;
        start.resize(1000, 640);
        MIRELO_SCREENSHOT(&start, QStringLiteral("start-recovery.png"));
        RecoveryStore::discard(store.orphans().value(0));
    }

    void reopenedSessionMarksPrimaries()
    {
        terealdata::RealSession real;
        if (!real.available())
            QSKIP(qPrintable(real.missing()));
        QVERIFY(real.load());
        real.useMaterials();
        PlenarWindow window;
        window.resize(1400, 900);
        QVERIFY(real.importAll().isEmpty());
        real.makeSelections();
        // The two schemes get different primaries, so their marks can be told apart in the
        // picture.
        DataProcessor::instance()->traceElements()->setSetting(QStringLiteral("DefaultRefMat"),
                                                               QStringLiteral("G_NIST610"));
        DataProcessor::instance()->uPbGeochronology()->setSetting(QStringLiteral("ReferenceMaterial"),
                                                                  QStringLiteral("G_NIST612"));
        const QString file = m_dir.filePath(QStringLiteral("latools.mi4"));
        // The spy must exist before the save starts, or an early signal would be missed.
        QSignalSpy saved(&Session(), &SessionManager::finishedSessionExport);
        Session().saveSession(file);
        QTRY_COMPARE(saved.count(), 1);
        // Empties the session, so that what the picture shows comes from the file.
        Session().newSession();
        QCoreApplication::processEvents();
        QSignalSpy opened(&Session(), &SessionManager::finishedSessionImport);
        Session().loadSession(file);
        QTRY_VERIFY_WITH_TIMEOUT(opened.count() > 0, 120000);
        QTest::qWait(500);
        if (auto *tree = window.findChild<DataTreeView *>())
            tree->expandAll();
        MIRELO_SCREENSHOT(&window, QStringLiteral("reopened-primaries.png"));
    }
};

MIRELO_TEST(ReopenScreenshots)
#include "screenshots.moc"
