/*
 * Loads sessions through the global session and checks which importer is picked, what is restored,
 * in which order the signals come and how incoming reference materials are compared with the local
 * ones. A load starts with loadSession(); a Recorder notes the signals together with a mark for
 * the return of the call, and settle() waits for the end before the outcome is read. The loading
 * cases run both on the calling thread and on a worker, as the order of events and the path of
 * errors differ. Settings and session are reset before every row.
 */
#include "thrownmessage.h"
#include "refmat/referencematerialmanager.h"
#include "sessioniofixture.h"
#include "store/datamanager.h"
#include "testregistry.h"
#include "treefixture.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

using namespace sessionio;

namespace {

// The text the session file holds for its reference materials: name to JSON form.
QString materialsText(const QVariantMap &materials)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(materials)).toJson(QJsonDocument::Compact));
}

QJsonObject sessionFixture(bool withStates, const QVariantMap &materials)
{
    // RM Data is a text that itself holds JSON, not a nested object, which is why it goes through
    // materialsText().
    QJsonObject root{{QStringLiteral("Uuid"), QStringLiteral("{8d2e4a52-6c1f-4f3e-9a57-0f4a5b1c2d3e}")},
                     {QStringLiteral("DRS Settings"),
                      QJsonObject{{QStringLiteral("TreeScheme"), QJsonObject{{QStringLiteral("Mask"), true}}}}},
                     {QStringLiteral("Notes"), QStringLiteral("restored notes")},
                     {QStringLiteral("RM Data"), materialsText(materials)}};
    // Without states the two keys are missing altogether rather than empty. One state is an
    // object, the other an array, so both shapes are covered.
    if (withStates) {
        root.insert(QStringLiteral("TimeSeries State"), QJsonObject{{QStringLiteral("zoom"), 2}});
        root.insert(QStringLiteral("QAQC State"), QJsonArray{QStringLiteral("TreeCheck")});
    }
    return root;
}

} // namespace

// Loading sessions: the reader, the ".pxp" importer and the check of incoming reference materials.
class TestLoad : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        tree::resetSettings();
        Plugins().findPlugins();
        QVERIFY(loadSessionPlugins());
        QVERIFY(Plugins().names().contains(QStringLiteral("HDFSessionImporter")));
        QVERIFY(Plugins().names().contains(QStringLiteral("Mirelo 3 Importer")));
    }

    void init()
    {
        tree::resetSettings();
        Session().newSession();
        QVERIFY(settle());
        // An invalid QVariant removes a dynamic property. Materials that matched or could not be
        // read leave it set after a case, so it is dropped here.
        Session().setProperty("IncomingSessionRMData", QVariant());
    }

    void choiceOfImporter_data()
    {
        QTest::addColumn<bool>("threaded");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        for (bool threaded : {false, true}) {
            const char *where = threaded ? "worker" : "calling thread";
            // The choice rests on the ending alone, compared with its case: only ".pxp" goes to
            // the old importer, and its file name then ends in ".mi4". A "pxp" in a folder name is
            // neither a reason to choose it nor replaced, and ".PXP" goes to the session reader
            // unchanged.
            QTest::addRow(".pxp, %s", where) << threaded << "/d/old.pxp" << true << "/d/old.mi4"
                                             << "old.mi4";
            QTest::addRow("pxp in a folder name, %s", where)
                << threaded << "/d/pxp files/old.pxp" << true << "/d/pxp files/old.mi4"
                << "old.mi4";
            QTest::addRow("folder pxp, session file, %s", where)
                << threaded << "/d/pxp/s.mi4" << false << "/d/pxp/s.mi4"
                << "s.mi4";
            QTest::addRow(".PXP, %s", where) << threaded << "/d/old.PXP" << false << "/d/old.PXP"
                                             << "old.PXP";
        }
    }

    void choiceOfImporter()
    {
        QFETCH(bool, threaded);
        QFETCH(QString, file);
        QFETCH(bool, legacy);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        setThreaded(threaded);
        const int readers = alive("HDFSessionImporter");
        const int legacyImporters = alive("Mirelo 3 Importer");
        // Both flags are set first, so that finding them changed afterwards is the work of the
        // load.
        Session().setSessionModified(true);
        Session().setCalibrationModified(true);

        Recorder recorder;
        Session().loadSession(file);
        recorder.mark(QStringLiteral("returned"));
        // The importer is still alive when loadSession() returns, on the calling thread too: it is
        // gone only after events have been processed in settle().
        QCOMPARE(alive("HDFSessionImporter"), readers + (legacy ? 0 : 1));
        QCOMPARE(alive("Mirelo 3 Importer"), legacyImporters + (legacy ? 1 : 0));
        QCOMPARE(Session().sessionFileName(), stored);
        QVERIFY(settle());

        const QStringList events = recorder.withoutTasks();
        QCOMPARE(events.first(), QStringLiteral("beginSessionImport"));
        QVERIFY(events.indexOf(QStringLiteral("sessionFileNameChanged:") + shown) <
                events.indexOf(QStringLiteral("returned")));
        QCOMPARE(events.last(), QStringLiteral("finishedSessionImport"));
        QCOMPARE(recorder.count(QStringLiteral("finishedSessionImport")), 1);
        QCOMPARE(alive("HDFSessionImporter"), readers);
        QCOMPARE(alive("Mirelo 3 Importer"), legacyImporters);
        QVERIFY(!Session().ioInProgress());
        QVERIFY(!Session().isCalibrationModified());
        // An old session counts as unsaved until it is saved in the current format.
        QCOMPARE(Session().sessionModified(), legacy);
    }

    void loadRestoresTheSession_data()
    {
        QTest::addColumn<bool>("threaded");
        QTest::addColumn<bool>("withStates");
        QTest::newRow("calling thread") << false << true;
        QTest::newRow("calling thread, no states") << false << false;
        QTest::newRow("worker") << true << true;
    }

    void loadRestoresTheSession()
    {
        QFETCH(bool, threaded);
        QFETCH(bool, withStates);
        setThreaded(threaded);
        // Locally A_glass has 10 and B_glass 20; the file brings 10 and 21, so B_glass alone must
        // be reported.
        Session().RMs()->addReferenceMaterial(material(QStringLiteral("A_glass"), 10.0).release());
        Session().RMs()->addReferenceMaterial(material(QStringLiteral("B_glass"), 20.0).release());
        const QVariantMap incoming{{QStringLiteral("B_glass"), materialMap(QStringLiteral("B_glass"), 21.0)},
                                   {QStringLiteral("A_glass"), materialMap(QStringLiteral("A_glass"), 10.0)}};
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("s.mi4"));
        QVERIFY(writeJson(path, sessionFixture(withStates, incoming)));
        Session().setSessionModified(true);
        Session().setCalibrationModified(true);
        const int readers = alive("HDFSessionImporter");

        QStringList messages;
        QObject context;
        // context is declared after messages and so destroyed first, which cuts the connection
        // before the list goes. A change of progress can repeat the same message, hence the check
        // against the last one.
        connect(&Session(), &SessionManager::taskChanged, &context, [&](QObject *obj) {
            // The call may arrive after the record was cleared, and task() prints a debug line for
            // an unknown object, so the map is asked first.
            if (const Task *record = Session().tasksMap().contains(obj) ? Session().task(obj) : nullptr)
                if (messages.isEmpty() || messages.last() != record->message)
                    messages << record->message;
        });
        Recorder recorder;
        Session().loadSession(path);
        recorder.mark(QStringLiteral("returned"));
        QVERIFY(settle());

        // The session's own handler of finishedSessionImport is connected first, so a listener sees
        // the restored states inside that emission, just before its own slot.
        QStringList finished;
        if (withStates)
            finished << "timeSeriesStateRestored"
                     << "qaqcStateRestored";
        finished << "finishedSessionImport";
        const QStringList events = recorder.withoutTasks();
        if (!threaded) {
            // Here the order is exact: the reading and the check are over before loadSession()
            // returns, while the end of the import follows in settle().
            QCOMPARE(events, QStringList({"beginSessionImport", "notesRestored", "differentRMDataImported:B_glass",
                                          "sessionFileNameChanged:s.mi4", "returned"}) +
                                 finished);
        } else {
            // The reader works beside the slot; the check waits for its end and follows the import.
            QCOMPARE(events.first(), QStringLiteral("beginSessionImport"));
            QVERIFY(events.indexOf("sessionFileNameChanged:s.mi4") < events.indexOf("returned"));
            // The tail is the end of the import plus the check: with states that is 3 + 1 events,
            // so the last 4 are compared.
            QCOMPARE(events.mid(events.size() - finished.size() - 1),
                     finished + QStringList("differentRMDataImported:B_glass"));
            QCOMPARE(events.count("notesRestored"), 1);
            // The 5 are beginSessionImport, notesRestored, sessionFileNameChanged, the mark and
            // differentRMDataImported; with states the total is 8.
            QCOMPARE(events.size(), 5 + finished.size());
        }
        QCOMPARE(recorder.count(QStringLiteral("taskRegistered:HDF Session Importer")), 1);
        QVERIFY(messages.contains(QStringLiteral("Clearing old data...")));
        QCOMPARE(messages.last(), QStringLiteral("Session Import Complete"));
        // Compared as JSON, because a trip through text can change the variant types of equal
        // numbers.
        QCOMPARE(QJsonObject::fromVariantMap(recorder.incoming()), QJsonObject::fromVariantMap(incoming));

        SessionManager &session = Session();
        QCOMPARE(session.uuid(), QUuid(QStringLiteral("{8d2e4a52-6c1f-4f3e-9a57-0f4a5b1c2d3e}")));
        QCOMPARE(session.drsSettings(QStringLiteral("TreeScheme")), QVariantMap({{QStringLiteral("Mask"), true}}));
        QCOMPARE(session.notes(), QStringLiteral("restored notes"));
        QCOMPARE(session.sessionFileName(), path);
        // Once a difference has been signalled the session gives up its own copy of the incoming
        // materials.
        QVERIFY(!session.property("IncomingSessionRMData").isValid());
        QVERIFY(!session.sessionModified());
        QVERIFY(!session.isCalibrationModified());
        QVERIFY(!session.ioInProgress());
        QCOMPARE(alive("HDFSessionImporter"), readers);
        QVERIFY(session.tasksMap().isEmpty());
    }

    // One table for the comparison of incoming materials with the local ones.
    void incomingMaterials_data()
    {
        // Each name in this list becomes a material with a copper of 1.0, so an incoming 1.0 is
        // equal and 2.0 or 3.0 differs.
        QTest::addColumn<QStringList>("local");
        QTest::addColumn<QVariantMap>("incoming");
        QTest::addColumn<bool>("compare");
        QTest::addColumn<QString>("signalled");
        QTest::addColumn<QString>("error");

        const auto in = [](const QString &name, double copper) { return materialMap(name, copper); };
        QTest::newRow("nothing incoming") << QStringList{"A"} << QVariantMap() << true << QString() << QString();
        QTest::newRow("all equal") << QStringList{"A", "B"} << QVariantMap{{"A", in("A", 1.0)}, {"B", in("B", 1.0)}}
                                   << true << QString() << QString();
        QTest::newRow("only the file path differs")
            << QStringList{"A"} << QVariantMap{{"A", materialMap("A", 1.0, "/elsewhere/A.json")}} << true << QString()
            << QString();
        QTest::newRow("differs, comparison switched off")
            << QStringList{"A"} << QVariantMap{{"A", in("A", 2.0)}} << false << QString() << QString();
        QTest::newRow("one value differs")
            << QStringList{"A", "B"} << QVariantMap{{"A", in("A", 1.0)}, {"B", in("B", 3.0)}} << true << "B"
            << QString();
        // Names unknown here count as different; A is equal and left out, and the rest comes in
        // alphabetical order, joined by commas in the recorder.
        QTest::newRow("unknown names, sorted")
            << QStringList{"A"}
            << QVariantMap{{"Zeta", in("Zeta", 1.0)}, {"A", in("A", 1.0)}, {"Alpha", in("Alpha", 1.0)}} << true
            << "Alpha,Zeta" << QString();
        // Names are matched with their case, so "A" is unknown beside a local "a".
        QTest::newRow("name differs in case")
            << QStringList{"a"} << QVariantMap{{"A", in("A", 1.0)}} << true << "A" << QString();
        QTest::newRow("without properties")
            << QStringList{"A"} << QVariantMap{{"A", QVariantMap{{"Results", QVariantList()}}}} << true << QString()
            << "Invalid reference material file.";
        // The lookup by name throws if it is not unique, even though both candidates equal the
        // incoming material.
        QTest::newRow("two local materials of the name")
            << QStringList{"A", "A"} << QVariantMap{{"A", in("A", 1.0)}} << true << QString()
            << "[ReferenceMaterialManager::referenceMaterial] found more than one reference material named A";
    }

    void incomingMaterials()
    {
        QFETCH(QStringList, local);
        QFETCH(QVariantMap, incoming);
        QFETCH(bool, compare);
        QFETCH(QString, signalled);
        QFETCH(QString, error);
        for (const QString &name : local)
            Session().RMs()->addReferenceMaterial(material(name, 1.0).release());
        QSettings().setValue(QStringLiteral("ImportSessionRMData"), compare);
        Session().setProperty("IncomingSessionRMData", incoming);

        Recorder recorder;
        // Calls the check directly without a load, so an exception reaches the test; an empty text
        // means that none was thrown.
        QCOMPARE(thrownMessage([] { Session().checkIncomingRMData(); }), error);

        if (signalled.isEmpty()) {
            // Equal materials, a switched-off comparison and an exception all look alike here: no
            // signal, and the property keeps its value.
            QVERIFY(recorder.events().isEmpty());
            QCOMPARE(Session().property("IncomingSessionRMData").toMap(), incoming);
        } else {
            QCOMPARE(recorder.events(), QStringList(QStringLiteral("differentRMDataImported:") + signalled));
            QCOMPARE(QJsonObject::fromVariantMap(recorder.incoming()), QJsonObject::fromVariantMap(incoming));
            QVERIFY(!Session().property("IncomingSessionRMData").isValid());
        }
    }

    // A broken incoming material: out of the slot on the calling thread, a log error on a worker.
    void brokenIncomingMaterial_data()
    {
        QTest::addColumn<bool>("threaded");
        QTest::newRow("calling thread") << false;
        QTest::newRow("worker") << true;
    }

    void brokenIncomingMaterial()
    {
        QFETCH(bool, threaded);
        setThreaded(threaded);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("broken.mi4"));
        // A is an empty map, which the reader of materials rejects.
        QVERIFY(writeJson(path, sessionFixture(false, {{QStringLiteral("A"), QVariantMap()}})));
        const unsigned long before = MiLog().messageCount();

        Recorder recorder;
        const QString thrown = thrownMessage([&] { Session().loadSession(path); });
        QVERIFY(settle());

        // On the calling thread the exception passes through loadSession(). On a worker it cannot
        // cross to the caller, so the same text must be found as one error entry in the log
        // instead.
        QCOMPARE(thrown, threaded ? QString() : QStringLiteral("Invalid reference material file."));
        QCOMPARE(entriesSince(before, LogEntry::leError),
                 threaded ? QStringList(QStringLiteral("Invalid reference material file.")) : QStringList());
        // The failed check does not stop the import, which still ends exactly once and leaves no
        // transfer running.
        QCOMPARE(recorder.count(QStringLiteral("finishedSessionImport")), 1);
        QCOMPARE(recorder.indexOf(QStringLiteral("differentRMDataImported:A")), -1);
        QVERIFY(!Session().ioInProgress());
    }
};

MIRELO_TEST(TestLoad)
#include "tst_load.moc"
