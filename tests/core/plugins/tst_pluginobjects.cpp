/*
 * Creates plug-in objects through PluginManager and checks their type, their metadata, who owns
 * them and what happens when a name is not known. Tests that need registered plug-ins run
 * findPlugins first, since the create calls look names up among what that scan filed. Objects from
 * the create and session calls belong to the caller and are held in unique_ptr or deleted, while
 * those from uiPluginInstances belong to the manager and are only watched through QPointer. The
 * last test runs an import on a second thread to show that it ends.
 */
#include "thrownmessage.h"
#include "datareductionscheme/datareductionscheme.h"
#include "plugins/abstractexporter.h"
#include "plugins/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "plugins/qaqcmodule.h"
#include "plugins/uiplugin.h"
#include "testregistry.h"
#include "treefixture.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

using MireloPlugin::PluginMetaData;


class TestPluginObjects : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before every test function and every data row, so no row sees settings
    // left by an earlier one.
    void init() { tree::resetSettings(); }

    void unknownNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("unknown") << "No Such Plugin";
        // The registered name is TreeCsvImporter, so this row shows that the lookup is case
        // sensitive: a name that differs only in case is an unknown name.
        QTest::newRow("differs in case") << "treecsvimporter";
    }

    void unknownNames()
    {
        QFETCH(QString, name);
        PluginManager manager;
        manager.findPlugins();
        const QString expected = QStringLiteral("Couldn't find a plugin by name: ") + name;
        // The delete matters only when a call returns an object instead of throwing: the
        // comparison then fails, but nothing leaks. All three create calls must give the same
        // message, whatever type they were asked for.
        QCOMPARE(thrownMessage([&] { delete manager.createInstance(name); }), expected);
        QCOMPARE(thrownMessage([&] { delete manager.createImporter(name); }), expected);
        QCOMPARE(thrownMessage([&] { delete manager.createDRS(name); }), expected);
        // The lock is released: the next object is made.
        std::unique_ptr<QObject> object(manager.createInstance(QStringLiteral("TreeCsvImporter")));
        QVERIFY(object);
    }

    void typedOperations()
    {
        PluginManager manager;
        manager.findPlugins();
        std::unique_ptr<AbstractImporter> importer(manager.createImporter(QStringLiteral("TreeCsvImporter")));
        QVERIFY(importer);
        QCOMPARE(importer->machineName(), QStringLiteral("TreeCsv"));
        // A parent would delete the importer as well, so the unique_ptr may own it only while it
        // has none.
        QVERIFY(!importer->parent());
        std::unique_ptr<QAQCModule> check(manager.createQAQCModule(QStringLiteral("TreeCheck")));
        QVERIFY(check);
        QCOMPARE(check->name(), QStringLiteral("TreeCheck"));

        // A refused object is deleted, not leaked.
        const QString exporterLibrary = manager.metaData(QStringLiteral("TreeTableExporter")).libraryPath;
        // A known name of the wrong type gives null, whereas an unknown name throws. Callers have
        // to handle both outcomes.
        QVERIFY(!manager.createImporter(QStringLiteral("TreeTableExporter")));
        // The baseline is read after one refused call, so the library has already been used once.
        // The two refusals that follow must then leave the count exactly where it was.
        const int alive = tree::objectsAlive(exporterLibrary);
        QVERIFY(!manager.createImporter(QStringLiteral("TreeTableExporter")));
        QVERIFY(!manager.createQAQCModule(QStringLiteral("TreeTableExporter")));
        QCOMPARE(tree::objectsAlive(exporterLibrary), alive);
    }

    void distinctObjects()
    {
        PluginManager manager;
        manager.findPlugins();
        std::unique_ptr<QObject> first(manager.createInstance(QStringLiteral("TreeCsvImporter")));
        // Both objects are alive at the same time, which makes the address comparison meaningful:
        // a freed object's address could be given out again.
        std::unique_ptr<QObject> second(manager.createInstance(QStringLiteral("TreeCsvImporter")));
        QVERIFY(first && second);
        QVERIFY(first.get() != second.get());
        QCOMPARE(first->property("task_title").toString(), QStringLiteral("TreeCsvImporter"));
        // A compiled plug-in's object holds its own metadata, not the registry's copy.
        QVERIFY(qobject_cast<MireloPlugin::PluginInterface *>(first.get())->metaData().libraryPath.isEmpty());
    }

    void sessionPlugins()
    {
        PluginManager manager;
        manager.findPlugins();
        std::unique_ptr<AbstractImporter> reader(manager.sessionImporter());
        std::unique_ptr<AbstractExporter> writer(manager.sessionExporter());
        QVERIFY(reader && writer);
        // The class names differ from the registered names, which are HDFSessionImporter and
        // HDFSessionExporter, as the messages in withoutSessionPlugins show.
        QCOMPARE(reader->metaObject()->className(), "SessionImporter");
        QCOMPARE(writer->metaObject()->className(), "SessionExporter");
        QCOMPARE(reader->fileExtensions(), QStringLiteral(".h5;.mi4"));

        // Through the meta-object as well.
        AbstractImporter *invoked = nullptr;
        // The call by name works only while sessionImporter is known to the meta-object system and
        // its return type is spelled as in Q_RETURN_ARG. The pointer written to invoked belongs to
        // this test, hence the delete.
        QVERIFY(QMetaObject::invokeMethod(&manager, "sessionImporter", Q_RETURN_ARG(AbstractImporter *, invoked)));
        QVERIFY(invoked);
        delete invoked;
    }

    void withoutSessionPlugins()
    {
        // Without a findPlugins call the registry is empty, so the session calls fail like any
        // other lookup and name the plug-in they wanted.
        PluginManager manager;
        QCOMPARE(thrownMessage([&] { delete manager.sessionImporter(); }),
                 QStringLiteral("Couldn't find a plugin by name: HDFSessionImporter"));
        QCOMPARE(thrownMessage([&] { delete manager.sessionExporter(); }),
                 QStringLiteral("Couldn't find a plugin by name: HDFSessionExporter"));
    }

    void sessionWriterContract()
    {
        PluginManager manager;
        manager.findPlugins();
        std::unique_ptr<AbstractExporter> writer(manager.sessionExporter());
        QVERIFY(writer);
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("saved.mi4"));
        writer->setFileName(target);
        QCOMPARE(writer->fileName(), target);
        // The spies have to be connected before the export starts, since a signal emitted earlier
        // is not recorded.
        QSignalSpy task(writer.get(), &AbstractExporter::task);
        QSignalSpy progress(writer.get(), &AbstractExporter::progress);
        QSignalSpy message(writer.get(), &AbstractExporter::message);
        QSignalSpy finished(writer.get(), &AbstractExporter::finished);
        // Writer and test live in the same thread, so the call by name runs at once and the counts
        // can be read on the next line without an event loop.
        QVERIFY(QMetaObject::invokeMethod(writer.get(), "exportData"));
        QCOMPARE(task.count(), 1);
        QCOMPARE(finished.count(), 1);
        QVERIFY(message.count() >= 1);
        QCOMPARE(progress.last().at(0).toInt(), 100);
        QVERIFY(QFile::exists(target));

        // A target it cannot write still ends with one finished.
        std::unique_ptr<AbstractExporter> failing(manager.sessionExporter());
        // The folders missing/folder are never created inside the temporary directory, so the file
        // cannot be opened for writing.
        failing->setFileName(folder.filePath(QStringLiteral("missing/folder/saved.mi4")));
        QSignalSpy failedFinished(failing.get(), &AbstractExporter::finished);
        failing->exportData();
        QCOMPARE(failedFinished.count(), 1);
    }

    void interfacePluginInstances()
    {
        // Held by pointer so that the test can destroy the manager halfway and look at the
        // plug-ins afterwards.
        auto manager = std::make_unique<PluginManager>();
        manager->findPlugins();
        const auto instances = manager->uiPluginInstances();
        const auto ui = manager->uiMetaData();
        QCOMPARE(tree::toSet(instances.keys()), tree::toSet(ui.keys()));
        QVERIFY(instances.contains(QStringLiteral("TreePanel")));
        QVERIFY(instances.contains(QStringLiteral("PyPanel")));
        QList<QPointer<UIPlugin>> watched;
        for (auto it = instances.cbegin(); it != instances.cend(); ++it) {
            QVERIFY2(it.value(), qPrintable(it.key()));
            const QVariant metadata = it.value()->property("metadata");
            QCOMPARE(metadata.userType(), qMetaTypeId<PluginMetaData>());
            QCOMPARE(metadata.value<PluginMetaData>().name, it.key());
            QCOMPARE(metadata.value<PluginMetaData>().libraryPath, ui.value(it.key()).libraryPath);
            // A QPointer turns null when its object is deleted, so it can report the deletion
            // without owning the plug-in.
            watched << QPointer<UIPlugin>(it.value());
        }
        QCOMPARE(instances.value(QStringLiteral("PyPanel"))->metaObject()->className(), "PythonUIHost");

        // A new scan deletes the instances made after the previous one. From here on the raw
        // pointers in instances dangle, and only the watched ones may be examined. They must be
        // null at once, so the deletion cannot wait for the event loop.
        manager->findPlugins();
        for (const QPointer<UIPlugin> &old : qAsConst(watched))
            QVERIFY(old.isNull());
        QCOMPARE(manager->uiPluginInstances().size(), ui.size());

        // The manager owns the objects it made: they go with it.
        QList<QPointer<UIPlugin>> current;
        for (UIPlugin *plugin : manager->uiPluginInstances())
            current << QPointer<UIPlugin>(plugin);
        manager.reset();
        for (const QPointer<UIPlugin> &plugin : qAsConst(current))
            QVERIFY(plugin.isNull());
    }

    // The session reader holds the HDF5 lock in importData and calls its format test, which
    // takes it again: the import must end, not deadlock.
    void hdfLockIsReentrant()
    {
        PluginManager manager;
        manager.findPlugins();
        std::unique_ptr<AbstractImporter> reader(manager.sessionImporter());
        QVERIFY(reader);
        reader->setFileName(QStringLiteral("session.mi4"));
        int finished = 0;
        // A direct connection runs the lambda on the worker thread. A queued one would wait for an
        // event loop that this thread does not run, and finished would stay 0.
        connect(
            reader.get(), &AbstractImporter::finished, this, [&] { ++finished; }, Qt::DirectConnection);
        std::promise<void> done;
        std::future<void> ended = done.get_future();
        // The import runs on its own thread so that a deadlock shows up as a ten second timeout
        // here and does not hang the whole test run.
        std::thread worker([&] {
            reader->importData(false);
            done.set_value();
        });
        if (ended.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Destroying a std::thread that is still joinable terminates the program, and a
            // blocked worker cannot be joined, so it is detached before QFAIL returns.
            worker.detach();
            QFAIL("the import holding the HDF5 lock deadlocked in its own format test");
        }
        // The join also orders the worker's writes before the reads below, which is why finished
        // can be a plain int.
        worker.join();
        QCOMPARE(finished, 1);
        QCOMPARE(reader->property("formatAccepted").toBool(), true);
    }
};

// The .moc include that follows is needed because a class with Q_OBJECT is defined in a .cpp file:
// the generated code has to be compiled where the class definition is visible.
MIRELO_TEST(TestPluginObjects)
#include "tst_pluginobjects.moc"
