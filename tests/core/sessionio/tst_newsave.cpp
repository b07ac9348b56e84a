/*
 * Exercises resetting a session and saving it, with the real plug-in lookup and switches that make
 * the fixture plug-ins misbehave. Each test prepares the shared Session(), attaches a Recorder,
 * makes the request and calls settle() before judging the outcome. Events, log entries, the number
 * of living exporters and the written JSON serve as evidence. Since the session, settings and log
 * are shared between tests, init() resets the first two, while log and exporter checks compare
 * against a count taken beforehand.
 */
#include "datareductionscheme/datareductionscheme.h"
#include "plugins/abstractexporter.h"
#include "plugins/qaqcmodule.h"
#include "refmat/referencematerialmanager.h"
#include "results/resultsmanager.h"
#include "selections/selectiongroup.h"
#include "sessioniofixture.h"
#include "splines/splinemanager.h"
#include "store/datamanager.h"
#include "testregistry.h"
#include "treefixture.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace sessionio;

// New session and save, on the tree's session writer.
class TestNewAndSave : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        tree::resetSettings();
        Plugins().findPlugins();
        QVERIFY(loadSessionPlugins());
        // The save tests need this exporter, so a failed lookup stops the run here instead of
        // showing up later as a confusing save error.
        QVERIFY(Plugins().names().contains(QStringLiteral("HDFSessionExporter")));
    }

    void init()
    {
        tree::resetSettings();
        Session().newSession();
        QVERIFY(settle());
    }

    void newSessionEmptiesTheSession()
    {
        SessionManager &session = Session();
        // Every value set from here on differs from that of an empty session, so each check after
        // the reset can tell a cleared value from one that was never set.
        session.setSessionFileName(QStringLiteral("/d/s.mi4"));
        session.setNotes(QStringLiteral("old notes"));
        session.setDRSSettings(QStringLiteral("TreeScheme"), {{QStringLiteral("a"), 1}});
        session.setTimeSeriesState({{QStringLiteral("zoom"), 2}});
        session.setQAQCState({QStringLiteral("check")});
        session.appendCitation(QStringLiteral("another paper"));
        session.setCalibrationModified(true);
        session.setSessionModified(true);
        // The test keeps ownership of the module and hands the session a bare pointer. The reset
        // must therefore drop it from the list without deleting it, which the name check further
        // down confirms.
        std::unique_ptr<QAQCModule> module(Plugins().createQAQCModule(QStringLiteral("TreeCheck")));
        QVERIFY(module);
        session.addQAQCModule(module.get());
        // QPointer turns null when its object is destroyed, so the same variable can show first
        // that the scheme is still alive and later that it is gone.
        QPointer<DataReductionScheme> scheme = Plugins().createDRS(QStringLiteral("TreeScheme"));
        QVERIFY(scheme);
        session.setCurrentDRS(scheme);
        auto worker = std::make_unique<QObject>();
        session.registerTask(worker.get());
        MiLog().information(QStringLiteral("entry of the old session"));
        const QUuid oldId = session.uuid();
        QPointer<DataManager> oldData = session.data();
        QPointer<ResultsManager> oldResults = session.results();
        QPointer<SplineManager> oldSplines = session.splines();
        QPointer<ReferenceMaterialManager> oldMaterials = session.RMs();

        // Created after the setters above, so that their signals stay out of the exact event list
        // compared below.
        Recorder recorder;
        session.newSession();

        // The whole list is compared, so order counts: the file name and notes signals come after
        // the reset has ended, and listeners then see the new state. An empty file name is
        // announced as "Unsaved", although sessionFileName() itself returns an empty string.
        QCOMPARE(recorder.events(), QStringList({"beginSessionReset", "endSessionReset",
                                                 "sessionFileNameChanged:Unsaved", "notesRestored"}));
        QCOMPARE(session.sessionFileName(), QStringLiteral(""));
        QVERIFY(!session.sessionModified());
        // The two flags differ after a reset: the session counts as unmodified, but the
        // calibration still counts as modified.
        QVERIFY(session.isCalibrationModified());
        QVERIFY(!session.ioInProgress());
        QCOMPARE(session.notes(), QStringLiteral(""));
        QVERIFY(session.drsSettingsMap().isEmpty());
        QVERIFY(session.timeSeriesState().isEmpty());
        QVERIFY(session.qaqcState().isEmpty());
        // The added citation is gone, but the set is not empty: the first built-in reference is
        // always present in a new session.
        QCOMPARE(session.thingsToCite(),
                 QSet<QString>({SessionManager::references.value(SessionManager::Reference(0))}));
        QVERIFY(!session.uuid().isNull());
        QVERIFY(session.uuid() != oldId);
        QVERIFY(session.tasksMap().isEmpty());
        QVERIFY(session.qaqcModules().isEmpty());
        QVERIFY(!session.currentDRS());
        // The log need not be empty after the reset; it just must not contain the old entry.
        for (unsigned long i = 0; i < MiLog().messageCount(); ++i)
            QVERIFY(MiLog().entryAt(i)->message() != QStringLiteral("entry of the old session"));

        // The old managers and the scheme live until the deferred deletes; the module stays.
        QVERIFY(oldData && oldResults && oldSplines && oldMaterials && scheme);
        // Deferred deletes are delivered explicitly, because a test function does not return to an
        // event loop that would do it. No events may be processed between the reset and the check
        // above, or the old objects could already be gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!oldData && !oldResults && !oldSplines && !oldMaterials && !scheme);
        QCOMPARE(module->name(), QStringLiteral("TreeCheck"));
        // The new managers are children of the session, so it owns them and deletes them with
        // itself.
        for (QObject *manager :
             std::initializer_list<QObject *>{session.data(), session.results(), session.splines(), session.RMs()})
            QCOMPARE(manager->parent(), &session);

        // The wiring is made on the new managers.
        session.setSessionModified(false);
        // The flag was cleared just before, so this signal alone must set it again. That shows the
        // new data manager is connected, not just the one it replaced.
        emit session.data()->dataChanged();
        QVERIFY(session.sessionModified());
        QSignalSpy calibration(&session, &SessionManager::calibrationModified);
        auto gas = session.data()->createSelectionGroup(QStringLiteral("Gas"), SelectionGroup::sgBaseline);
        emit session.data()->selectionGroupChanged(gas);
        // A lower bound is enough: creating the group may raise the signal too, and the number of
        // emissions is not what is tested.
        QVERIFY(calibration.count() >= 1);

        // A task of the old session that ends later only reports its end.
        QCOMPARE(recorder.count(QStringLiteral("taskCleared")), 0);
        // Destroying the object ends the task. The reset has already emptied the task map, so the
        // late end must be reported exactly once and must not put anything back.
        worker.reset();
        QCoreApplication::processEvents();
        QCOMPARE(recorder.count(QStringLiteral("taskCleared")), 1);
        QVERIFY(session.tasksMap().isEmpty());
    }

    void saveWithoutAnyFileName()
    {
        // The count before the call is also the index of the next entry: with 5 entries the new
        // one is entryAt(5), and the count becomes 6.
        const unsigned long before = MiLog().messageCount();
        const int writers = alive("HDFSessionExporter");
        Recorder recorder;
        // After init() the session has no file name either, so there is nothing to fall back on
        // and the save stops before an exporter is made.
        Session().saveSession(QString());
        QVERIFY(settle());

        QVERIFY(recorder.events().isEmpty());
        QCOMPARE(alive("HDFSessionExporter"), writers);
        QCOMPARE(MiLog().messageCount(), before + 1);
        const QSharedPointer<LogEntry> entry = MiLog().entryAt(before);
        QCOMPARE(entry->type(), LogEntry::leDebug);
        QCOMPARE(entry->message(), QStringLiteral("Session save requested without a filename... aborted"));
        QCOMPARE(entry->origin(), QStringLiteral("void SessionManager::saveSession(const QString&)"));
        QVERIFY(!Session().ioInProgress());
    }

    void saveToTheLoadedFile_data()
    {
        // Both rows share one set of expectations, so a save must look the same to listeners
        // whether or not it runs on a worker.
        QTest::addColumn<bool>("threaded");
        QTest::newRow("calling thread") << false;
        QTest::newRow("worker") << true;
    }

    void saveToTheLoadedFile()
    {
        QFETCH(bool, threaded);
        setThreaded(threaded);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("s.mi4"));
        QVERIFY(writeJson(path, {{QStringLiteral("Notes"), QStringLiteral("loaded notes")}}));
        Session().loadSession(path);
        QVERIFY(settle());
        QCOMPARE(Session().notes(), QStringLiteral("loaded notes"));

        const int writers = alive("HDFSessionExporter");
        QList<double> progress;
        // Declared after the list that the lambda writes to, so it is destroyed first and breaks
        // the connection before the list goes away.
        QObject context;
        // The signal is raised for tasks of any kind, so other objects are filtered out. The
        // record is looked up on each call and may be missing if the task has already been
        // removed.
        connect(&Session(), &SessionManager::taskChanged, &context, [&](QObject *obj) {
            if (qobject_cast<AbstractExporter *>(obj))
                if (const Task *record = Session().task(obj))
                    progress << record->progress;
        });
        Session().setSessionModified(true);
        Recorder recorder;
        // An empty name means saving to the file the session was loaded from.
        Session().saveSession(QString());
        // This mark places the return of saveSession() among the events. The end of the export
        // must follow it even on the calling thread, so callers cannot take the return as the end
        // of the save.
        recorder.mark(QStringLiteral("returned"));
        QCOMPARE(alive("HDFSessionExporter"), writers + 1);
        QVERIFY(Session().ioInProgress());
        QVERIFY(settle());

        const QStringList events = recorder.withoutTasks();
        QCOMPARE(events, QStringList({"sessionFileNameChanged:s.mi4", "returned", "finishedSessionExport"}));
        QCOMPARE(Session().sessionFileName(), path);
        const QJsonObject written = readJson(path);
        QCOMPARE(written.value(QStringLiteral("Complete")).toBool(), true);
        QCOMPARE(written.value(QStringLiteral("Notes")).toString(), QStringLiteral("loaded notes"));
        // Back to the starting count, so the exporter was destroyed once the save had ended.
        QCOMPARE(alive("HDFSessionExporter"), writers);
        QVERIFY(!Session().sessionModified());
        QVERIFY(!Session().ioInProgress());
        // Progress has to arrive while the task is still registered; the halfway value proves
        // that. On failure the message gives the number of values received.
        QVERIFY2(progress.contains(50.0), qPrintable(QString::number(progress.size())));
    }

    // The decided case: a session plug-in that yields no object.
    void pluginYieldsNoObject_data()
    {
        QTest::addColumn<QString>("switchKey");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("plugin");
        QTest::newRow("reader") << "readerYieldsNothing"
                                << "load /d/s.mi4"
                                << "HDFSessionImporter";
        QTest::newRow(".pxp importer") << "legacyYieldsNothing"
                                       << "load /d/old.pxp"
                                       << "Mirelo 3 Importer";
        QTest::newRow("writer") << "writerYieldsNothing"
                                << "save /d/new.mi4"
                                << "HDFSessionExporter";
    }

    void pluginYieldsNoObject()
    {
        QFETCH(QString, switchKey);
        QFETCH(QString, call);
        QFETCH(QString, plugin);
        // The temporary byte array lives until the end of this statement, which keeps the pointer
        // valid during the call.
        setFixture(switchKey.toLatin1().constData(), true);
        SessionManager &session = Session();
        session.setSessionFileName(QStringLiteral("/d/before.mi4"));
        session.setSessionModified(true);
        session.setCalibrationModified(true);
        // An unrelated task that must survive the failure. At the end it has to be the sole entry
        // in the map, so the failed request neither leaves a task behind nor clears those of
        // others.
        auto worker = std::make_unique<QObject>();
        session.registerTask(worker.get());
        const unsigned long before = MiLog().messageCount();

        Recorder recorder;
        // Takes everything after the first space: "load /d/s.mi4" gives "/d/s.mi4".
        const QString file = call.section(QLatin1Char(' '), 1);
        if (call.startsWith(QLatin1String("load")))
            session.loadSession(file);
        else
            session.saveSession(file);
        QVERIFY(settle());

        QCOMPARE(entriesSince(before, LogEntry::leError),
                 QStringList(QStringLiteral("Could not make the session plug-in %1.").arg(plugin)));
        // A load announces itself before it asks for the plug-in, so its begin event remains; a
        // save has announced nothing by then.
        const QStringList expected =
            call.startsWith(QLatin1String("load")) ? QStringList(QStringLiteral("beginSessionImport")) : QStringList();
        QCOMPARE(recorder.events(), expected);
        QCOMPARE(session.sessionFileName(), QStringLiteral("/d/before.mi4"));
        QVERIFY(session.sessionModified());
        QVERIFY(session.isCalibrationModified());
        QVERIFY(!session.ioInProgress());
        QCOMPARE(session.tasksMap().keys(), QList<QObject *>({worker.get()}));
    }
};

MIRELO_TEST(TestNewAndSave)
#include "tst_newsave.moc"
