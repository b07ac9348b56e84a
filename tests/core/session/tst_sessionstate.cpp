/*
 * Checks what the session stores, which signals its setters send, and how it behaves when worker
 * threads write to it. The tests share one Session(), so each works on what earlier ones left:
 * some put their state back, and the test of scheme settings relies on running before the one with
 * workers, which stores schemes of its own. Signal spies count the announcements, and the last
 * test compares the final state with what two writers must have produced.
 */
#include "plugins/qaqcmodule.h"
#include "session/sessionmanager.h"
#include "testregistry.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <thread>

namespace {

// The smallest module the list can hold; the operations are never called.
class StubModule : public QAQCModule
{
public:
    QWidget *settingsWidget() { return nullptr; }
    QString name() { return QStringLiteral("Stub"); }
    void updateReport() {}
    void run() {}
};

} // namespace

class TestSessionState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void metaObjectListsMembersInOrder()
    {
        // moc lists signals first, then slots, then invokable methods, each group in declaration
        // order. A default argument adds a shorter entry right after the full one, as with
        // updateTaskProgress(double). Moving or inserting a declaration therefore changes this
        // list.
        const QStringList expected = {
            "settingsChanged()",
            "notesChanged(QString)",
            "notesRestored()",
            "taskRegistered(QObject*)",
            "taskChanged(QObject*)",
            "taskCleared(QObject*)",
            "aboutToInterruptPython()",
            "finishedInterruptingPython()",
            "sessionFileNameChanged(QString)",
            "beginSessionReset()",
            "endSessionReset()",
            "finishedSessionExport()",
            "beginSessionImport()",
            "finishedSessionImport()",
            "exportConfigsChanged()",
            "timeSeriesStateRestored(QVariantMap)",
            "qaqcStateRestored(QVariantList)",
            "differentRMDataImported(QVariantMap,QStringList)",
            "calibrationModified()",
            "saveSession(QString)",
            "saveSession()",
            "loadSession(QString)",
            "newSession()",
            "registerTask(QObject*)",
            "updateTaskProgress(double,QObject*)",
            "updateTaskProgress(double)",
            "updateTaskMessage(QString,QObject*)",
            "updateTaskMessage(QString)",
            "task(QObject*)",
            "clearTask(QObject*)",
            "setNotes(QString)",
            "setDRSSettings(QString,QVariantMap)",
            "checkIncomingRMData()",
            "data()",
            "RMs()",
            "results()",
            "splines()",
            "qaqcModules()",
            "addQAQCModule(QAQCModule*)",
            "tasksList()",
            "tasksMap()",
        };
        const QMetaObject *meta = Session().metaObject();
        QStringList actual;
        // Starting at methodOffset() leaves out the methods inherited from QObject.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
            actual << QString::fromLatin1(meta->method(i).methodSignature());
        QCOMPARE(actual, expected);
        QCOMPARE(meta->method(meta->methodOffset() + 1).parameterNames(), QList<QByteArray>{"notes"});
        // Position 28, counted from zero, is task(QObject*) in the list above, so a new method
        // before it shifts this number too.
        QCOMPARE(meta->method(meta->methodOffset() + 28).typeName(), "Task*");

        // The invokables work by name, also with the registry's record type.
        QList<Task> tasks;
        // The call returns false if the name is unknown or the return type's name doesn't match,
        // so this also fixes how the type is spelled.
        QVERIFY(QMetaObject::invokeMethod(&Session(), "tasksList", Q_RETURN_ARG(QList<Task>, tasks)));
    }

    void schemeSettingsAreStoredPerScheme()
    {
        SessionManager &session = Session();
        // An unknown scheme gives an empty map, which can't be told apart from one stored empty.
        QVERIFY(session.drsSettings(QStringLiteral("Never stored")).isEmpty());

        const QVariantMap first{{"Index channel", "Ca43"}, {"Mask threshold", 1000.0}};
        const QVariantMap second{{"Index channel", "U238"}};
        QSignalSpy notes(&session, &SessionManager::notesChanged);
        session.setDRSSettings(QStringLiteral("Trace Elements"), first);
        session.setDRSSettings(QStringLiteral("B scheme"), second);
        QCOMPARE(session.drsSettings(QStringLiteral("Trace Elements")), first);

        const QVariantMap all = session.drsSettingsMap();
        // The keys come sorted, not in the order of storing. The list is exact, so no earlier test
        // may store a scheme.
        QCOMPARE(all.keys(), (QStringList{"B scheme", "Trace Elements"}));
        // The type is checked before toMap(), which would turn a value of an unsuitable type into
        // an empty map without complaint.
        QCOMPARE(all.value(QStringLiteral("Trace Elements")).userType(), int(QMetaType::QVariantMap));
        QCOMPARE(all.value(QStringLiteral("Trace Elements")).toMap(), first);

        // Replacing is whole, not merged.
        session.setDRSSettings(QStringLiteral("Trace Elements"), second);
        // Only "Index channel" with U238 is left: "Mask threshold" from the first map is gone.
        QCOMPARE(session.drsSettingsMap().value(QStringLiteral("Trace Elements")).toMap(), second);
        QCOMPARE(notes.count(), 0);
    }

    void notesAndFileNameAnnounceEveryChange()
    {
        SessionManager &session = Session();
        QSignalSpy notes(&session, &SessionManager::notesChanged);
        session.setNotes(QStringLiteral("Run 2, spot 40 µm"));
        // The flag is cleared between two identical calls, so it can be set at the end only if the
        // second call counts as a change although the text is the same.
        session.setSessionModified(false);
        session.setNotes(QStringLiteral("Run 2, spot 40 µm"));
        QCOMPARE(notes.count(), 2);
        QCOMPARE(notes.at(1).at(0).toString(), QStringLiteral("Run 2, spot 40 µm"));
        QVERIFY(session.sessionModified());
        QCOMPARE(session.notes(), QStringLiteral("Run 2, spot 40 µm"));

        QSignalSpy fileName(&session, &SessionManager::sessionFileNameChanged);
        const QString path = QStringLiteral("/data/sessions/zircon run.mi4");
        session.setSessionFileName(path);
        QCOMPARE(fileName.count(), 1);
        QCOMPARE(fileName.at(0).at(0).toString(), path);
        QCOMPARE(session.sessionFileName(), path);
    }

    void modulesAreListedOnceAndNeverDeleted()
    {
        SessionManager &session = Session();
        // A QPointer becomes null when its object is deleted, which lets the check after clearing
        // prove that both modules are still alive.
        QPointer<StubModule> a = new StubModule;
        QPointer<StubModule> b = new StubModule;
        session.addQAQCModule(a);
        session.addQAQCModule(b);
        // Adding a module again changes nothing: it is neither listed twice nor moved behind b.
        session.addQAQCModule(a);
        QCOMPARE(session.qaqcModules(), (QList<QAQCModule *>{a, b}));

        session.removeQAQCModule(a);
        // Removing a module that is no longer listed has no effect.
        session.removeQAQCModule(a);
        QCOMPARE(session.qaqcModules(), QList<QAQCModule *>{b});

        session.addQAQCModule(a);
        session.clearQAQCModules();
        QVERIFY(session.qaqcModules().isEmpty());
        QVERIFY(a && b);
        // The session has let go of both modules without deleting them, so the test that made them
        // does.
        delete a;
        delete b;
    }

    void importEndAnnouncesRestoredStates()
    {
        SessionManager &session = Session();
        QSignalSpy view(&session, &SessionManager::timeSeriesStateRestored);
        QSignalSpy qaqc(&session, &SessionManager::qaqcStateRestored);
        // Both states are emptied first, so nothing left from before can cause an announcement.
        session.setTimeSeriesState({});
        session.setQAQCState({});
        // Sent by hand in place of a real import. The session reacts to its own signal and
        // announces only states that aren't empty, hence no calls here and one of each further
        // down.
        emit session.finishedSessionImport();
        QCOMPARE(view.count(), 0);
        QCOMPARE(qaqc.count(), 0);

        const QVariantMap state{{"Ca43", QVariantMap{{"visible", true}}}};
        session.setTimeSeriesState(state);
        session.setQAQCState({QVariant(1), QVariant("two")});
        emit session.finishedSessionImport();
        QCOMPARE(view.count(), 1);
        QCOMPARE(view.at(0).at(0).toMap(), state);
        QCOMPARE(qaqc.count(), 1);
        QCOMPARE(qaqc.at(0).at(0).toList(), (QVariantList{1, "two"}));
        // Otherwise the next end of an import would announce these values again.
        session.setTimeSeriesState({});
        session.setQAQCState({});
    }

    // Workers write the session state while the GUI thread reads it: every write lands.
    void workersWriteStateWhileTheGuiThreadReads()
    {
        SessionManager &session = Session();
        constexpr int rounds = 4000;
        std::atomic<int> running{2};
        auto writer = [&](int id) {
            // Each worker has a scheme of its own, so its last value is certain: 3999 after 4000
            // rounds. The notes, the view state and the uuid are written by both.
            const QString scheme = QStringLiteral("Worker scheme %1").arg(id);
            for (int i = 0; i < rounds; ++i) {
                session.setDRSSettings(scheme, {{"round", i}});
                // Every text is unique, so a lost write shows up as a missing citation.
                session.appendCitation(QStringLiteral("citation %1-%2").arg(id).arg(i));
                session.setNotes(QStringLiteral("notes %1-%2").arg(id).arg(i));
                session.setTimeSeriesState({{"round", i}});
                session.setUuid(QUuid::createUuid());
            }
            --running;
        };
        // Taken before the workers start, since the set already holds citations of its own.
        const QSet<QString> before = session.thingsToCite();
        std::thread a(writer, 0);
        std::thread b(writer, 1);
        int reads = 0;
        while (running.load() > 0) {
            // The sizes are added up so that every getter is really used during the writes. The
            // loop handles no events, so the workers' queued signals pile up until the end.
            reads += session.drsSettingsMap().size() + session.thingsToCite().size() + session.notes().size() +
                     session.timeSeriesState().size() + (session.uuid().isNull() ? 0 : 1);
        }
        a.join();
        b.join();
        QVERIFY(reads > 0);

        const QSet<QString> cited = session.thingsToCite();
        // Two workers with 4000 citations each must add exactly 8000.
        QCOMPARE(cited.size(), before.size() + 2 * rounds);
        for (int id = 0; id < 2; ++id) {
            for (int i = 0; i < rounds; ++i)
                QVERIFY(cited.contains(QStringLiteral("citation %1-%2").arg(id).arg(i)));
            QCOMPARE(session.drsSettings(QStringLiteral("Worker scheme %1").arg(id)).value("round").toInt(),
                     rounds - 1);
        }
        // Which worker wrote last is open, but the last write of all must come from the final
        // round of one of them, so the text ends in 3999.
        QVERIFY(session.notes() == QStringLiteral("notes 0-%1").arg(rounds - 1) ||
                session.notes() == QStringLiteral("notes 1-%1").arg(rounds - 1));
        // The workers' notesChanged reach the modified flag through the GUI thread's queue.
        session.setSessionModified(false);
        QTRY_VERIFY(session.sessionModified());
    }
};

MIRELO_TEST(TestSessionState)
#include "tst_sessionstate.moc"
