/*
 * Tests how PluginManager finds plug-ins, files them by kind and keeps its registry over repeated
 * searches. Each test resets the settings, makes its own manager, runs findPlugins and then reads
 * the metadata maps, the signals or the captured messages. The map of all plug-ins and the maps by
 * kind are filled by discovery but differ in what they hold, since a switched-off plug-in is left
 * out of the latter. Settings and the plug-in folder outlive a manager, so init and cleanup
 * restore them between tests.
 */
#include "plugins/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "testpaths.h"
#include "testregistry.h"
#include "treefixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

using MireloPlugin::PluginMetaData;

namespace {

// Turns a registry into text, one line for each plug-in in key order, so that two states can be
// compared as strings and a mismatch is readable in the test output.
QString describe(const PluginManager::MetaDataMap &map)
{
    QStringList lines;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const PluginMetaData &m = it.value();
        // The four strings go in through one call, which replaces their markers in a single pass;
        // a name containing "%2" is then not filled with the next string.
        lines << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                     .arg(it.key(), m.name, m.libraryPath, m.pythonPath)
                     .arg(int(m.type))
                     .arg(m.valid)
                     .arg(m.disabled)
                     .arg(m.version);
    }
    return lines.join(QLatin1Char('\n'));
}

QString treeFile(const QString &fileName)
{
    return QDir(tree::pluginFolder()).absoluteFilePath(fileName);
}

const QString s_removableCopy = QStringLiteral("importer_removable.so");

} // namespace

class TestDiscovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before every test function and data row. Removing the copy here as well as
    // in cleanup covers a run that was cut short.
    void init()
    {
        tree::resetSettings();
        QFile::remove(treeFile(s_removableCopy));
    }
    void cleanup() { QFile::remove(treeFile(s_removableCopy)); }

    void filesEveryPluginWithItsLibrary()
    {
        PluginManager manager;
        // Set up before the search, because the messages checked at the end are written during it.
        tree::MessageCapture capture;
        manager.findPlugins();
        const auto all = manager.allMetaData();
        for (const char *name : {"TreeCsvImporter", "TreeTextImporter", "HDFSessionImporter", "Mirelo 3 Importer",
                                 "MisfiledExporter", "TreeScheme", "TreeCheck", "TreeTableExporter",
                                 "HDFSessionExporter", "TreePanel", "KindSeven", "PythonExporter"}) {
            // Presence is checked first, since value() on a missing key gives default metadata,
            // and that already counts as valid.
            QVERIFY2(all.contains(QLatin1String(name)), name);
            const PluginMetaData entry = all.value(QLatin1String(name));
            QVERIFY2(QFileInfo(entry.libraryPath).isAbsolute(), name);
            QVERIFY2(QFileInfo::exists(entry.libraryPath), name);
            QCOMPARE(QFileInfo(entry.libraryPath).absolutePath(), tree::pluginFolder());
            QVERIFY(entry.pythonPath.isEmpty());
            QVERIFY(entry.valid);
        }
        QCOMPARE(all.value(QStringLiteral("TreeCsvImporter")).libraryPath, treeFile("importer_treecsv.so"));

        // Filed by the kind its metadata declares, not by the prefix of its file.
        QVERIFY(manager.exporterMetaData().contains(QStringLiteral("MisfiledExporter")));
        QVERIFY(!manager.importerMetaData().contains(QStringLiteral("MisfiledExporter")));
        // An exact set, so a plug-in wrongly filed as an importer fails here too. PyImport belongs
        // to it but is not in the loop above, which demands a library path.
        QCOMPARE(tree::toSet(manager.importerMetaData().keys()),
                 QSet<QString>(
                     {"TreeCsvImporter", "TreeTextImporter", "HDFSessionImporter", "Mirelo 3 Importer", "PyImport"}));
        QVERIFY(manager.drsMetaData().contains(QStringLiteral("TreeScheme")));
        QVERIFY(manager.qaqcMetaData().contains(QStringLiteral("TreeCheck")));
        QVERIFY(manager.uiMetaData().contains(QStringLiteral("TreePanel")));

        // A kind outside the enumeration is only among all plug-ins.
        QCOMPARE(int(all.value(QStringLiteral("KindSeven")).type), 7);
        for (const auto &map : {manager.importerMetaData(), manager.exporterMetaData(), manager.drsMetaData(),
                                manager.qaqcMetaData(), manager.uiMetaData()})
            QVERIFY(!map.contains(QStringLiteral("KindSeven")));

        // Both libraries fail at different stages, one when its instance is made and one when it
        // is cast to the interface. Each is reported by name, and neither keeps the rest from
        // being found.
        QVERIFY(capture.contains(
            QStringLiteral("Could not load the following plugin at QPluginLoader instance call: importer_bare.so")));
        QVERIFY(capture.contains(
            QStringLiteral("Could not load the following plugin at PluginInterface cast: Exporter_Foreign.so")));
        QVERIFY(capture.contains(QStringLiteral("Looking for plugins in: ") + tree::pluginFolder()));
    }

    void prefixKindSwitch()
    {
        PluginManager manager;
        // This switch works on the prefix of the file name, before any metadata counts.
        // MisfiledExporter declares itself an exporter but its file has another prefix, so it is
        // not found.
        manager.enablePluginTypes({QStringLiteral("EXPORTER")});
        manager.findPlugins();
        const QStringList names = manager.names();
        QVERIFY(!names.contains(QStringLiteral("MisfiledExporter")));
        QVERIFY(!names.contains(QStringLiteral("TreeCsvImporter")));
        QVERIFY(!names.contains(QStringLiteral("TreeScheme")));
        QVERIFY(names.contains(QStringLiteral("TreeTableExporter")));
        QVERIFY(names.contains(QStringLiteral("HDFSessionExporter")));

        // With the importer prefix allowed as well, the same plug-in is found and filed as an
        // exporter. The kinds are spelled in different letter cases on purpose, as case must not
        // matter.
        manager.enablePluginTypes({QStringLiteral("importer"), QStringLiteral("Exporter")});
        manager.findPlugins();
        QVERIFY(manager.exporterMetaData().contains(QStringLiteral("MisfiledExporter")));
    }

    void progressAndChangeSignals()
    {
        // Counts the libraries independently of the manager. Those that fail to load are included,
        // as progress is expected once for each file looked at.
        const int files =
            QDir(tree::pluginFolder())
                .entryList({QStringLiteral("*.so"), QStringLiteral("*.dll"), QStringLiteral("*.dylib")}, QDir::Files)
                .size();
        // Guards against an empty or wrong folder, where the comparisons below would have little
        // to show.
        QVERIFY(files > 10);
        PluginManager manager;
        QSignalSpy progress(&manager, &PluginManager::progress);
        QSignalSpy changed(&manager, &PluginManager::pluginsChanged);
        manager.findPlugins();
        QCOMPARE(progress.count(), files);
        QCOMPARE(changed.count(), 1);
        int last = 0;
        // The percentage may repeat from one file to the next but must not fall, and it must end
        // at exactly 100.
        for (const QList<QVariant> &args : qAsConst(progress)) {
            QVERIFY(args.at(0).toInt() >= last);
            last = args.at(0).toInt();
        }
        QCOMPARE(last, 100);
    }

    // The registry over several runs and switches.
    void registryEdgeCases_data()
    {
        // The string picks the branch in the test, so each scenario gets its own reset, its own
        // manager and its own line in the report.
        QTest::addColumn<QString>("scenario");
        QTest::newRow("repeated discovery gives the same registry") << "repeat";
        QTest::newRow("a removed file keeps its entry") << "removed";
        QTest::newRow("switched off at discovery") << "offAtDiscovery";
        QTest::newRow("switched on through setEnabled") << "setEnabledOn";
        QTest::newRow("switched off through setEnabled") << "setEnabledOff";
    }

    void registryEdgeCases()
    {
        QFETCH(QString, scenario);
        PluginManager manager;
        const QString name = QStringLiteral("TreeTextImporter");

        if (scenario == QLatin1String("repeat")) {
            // Describes the registry after one search and again after a second, which must add,
            // drop and change nothing.
            manager.findPlugins();
            const QString all = describe(manager.allMetaData());
            const QString importers = describe(manager.importerMetaData());
            const QString ui = describe(manager.uiMetaData());
            manager.findPlugins();
            QCOMPARE(describe(manager.allMetaData()), all);
            QCOMPARE(describe(manager.importerMetaData()), importers);
            QCOMPARE(describe(manager.uiMetaData()), ui);
        } else if (scenario == QLatin1String("removed")) {
            // QFile::copy does not overwrite and returns false if the target exists, which is why
            // init clears the copy away first.
            QVERIFY(
                QFile::copy(testPath(MIRELO_TREE_STAGING_DIR "/") + s_removableCopy, treeFile(s_removableCopy)));
            manager.findPlugins();
            QVERIFY(manager.importerMetaData().contains(QStringLiteral("RemovableImporter")));
            QVERIFY(QFile::remove(treeFile(s_removableCopy)));
            // The second search no longer meets the file, yet the entry and its path stay, because
            // discovery adds to the registry and does not take away.
            manager.findPlugins();
            QCOMPARE(manager.metaData(QStringLiteral("RemovableImporter")).libraryPath, treeFile(s_removableCopy));
            QVERIFY(manager.importerMetaData().contains(QStringLiteral("RemovableImporter")));
        } else if (scenario == QLatin1String("offAtDiscovery")) {
            // Switched off before the search, the plug-in is still known by name but is missing
            // from the importer map.
            tree::switchOff(name);
            manager.findPlugins();
            QVERIFY(manager.names().contains(name));
            QVERIFY(manager.allMetaData().value(name).disabled);
            QVERIFY(!manager.importerMetaData().contains(name));
            // Being switched off affects only the listing: an importer can still be made by name.
            // The caller owns it.
            std::unique_ptr<AbstractImporter> importer(manager.createImporter(name));
            QVERIFY(importer);
            QCOMPARE(importer->metaObject()->className(), "TreeTextImporter");
        } else if (scenario == QLatin1String("setEnabledOn")) {
            tree::switchOff(name);
            manager.findPlugins();
            QSignalSpy changed(&manager, &PluginManager::pluginsChanged);
            // setEnabled stores the setting, updates the flag and emits the signal at once. It
            // does not touch the importer map, so the plug-in appears there only after the next
            // findPlugins.
            manager.setEnabled(name, true);
            QCOMPARE(changed.count(), 1);
            QVERIFY(!manager.allMetaData().value(name).disabled);
            QVERIFY(!manager.importerMetaData().contains(name));
            QCOMPARE(QSettings().value(QStringLiteral("Plugins/TreeTextImporter/disabled")).toBool(), false);
            manager.findPlugins();
            QVERIFY(manager.importerMetaData().contains(name));
        } else if (scenario == QLatin1String("setEnabledOff")) {
            manager.findPlugins();
            manager.setEnabled(name, false);
            QVERIFY(manager.allMetaData().value(name).disabled);
            QVERIFY(manager.importerMetaData().contains(name));
            QCOMPARE(QSettings().value(QStringLiteral("Plugins/TreeTextImporter/disabled")).toBool(), true);
            // The kind maps are never emptied: the entry stays until the process ends, and the
            // next start's discovery leaves the plug-in out.
            manager.findPlugins();
            QVERIFY(manager.importerMetaData().contains(name));
            // A second manager starts with an empty registry and reads the stored setting, which
            // stands in for restarting the program.
            PluginManager nextStart;
            nextStart.findPlugins();
            QVERIFY(!nextStart.importerMetaData().contains(name));
            QVERIFY(nextStart.names().contains(name));
        } else {
            // Makes a data row without a matching branch fail, where it would otherwise pass
            // without testing anything.
            QFAIL("unknown scenario");
        }
    }

    void importFileTypes()
    {
        PluginManager manager;
        manager.findPlugins();
        const QStringList patterns = manager.getListOfImportFileTypes().split(QLatin1Char(' '));
        // Size and set are both checked: three parts and three distinct patterns mean that no
        // pattern is listed twice.
        QCOMPARE(patterns.size(), 3);
        QCOMPARE(tree::toSet(patterns), QSet<QString>({"*.csv", "*.h5", "*.mi4"}));

        // Every importer made for the list is deleted again (the library's root object stays).
        const QString csvLibrary = treeFile("importer_treecsv.so");
        // Counted after one call has already loaded the library, so that loading does not disturb
        // the comparison. The closing check for at least 1 also rules out -1, the answer when the
        // counting function is not found.
        const int alive = tree::objectsAlive(csvLibrary);
        manager.getListOfImportFileTypes();
        QCOMPARE(tree::objectsAlive(csvLibrary), alive);
        QVERIFY(alive >= 1);
    }

    void unknownMetaData()
    {
        PluginManager manager;
        manager.findPlugins();
        const QStringList names = manager.names();
        // An unknown name gives default metadata, valid and not disabled, so callers must tell it
        // by its null name. The checks after it make sure that asking did not insert an entry.
        const PluginMetaData unknown = manager.metaData(QStringLiteral("No Such Plugin"));
        QVERIFY(unknown.name.isNull());
        QVERIFY(unknown.valid);
        QVERIFY(!unknown.disabled);
        QCOMPARE(manager.names(), names);
        QVERIFY(!manager.allMetaData().contains(QStringLiteral("No Such Plugin")));
    }

    // Workers make importers and read the registry while discovery runs again and again.
    void discoveryWhileWorkersMakeObjects()
    {
        PluginManager manager;
        // One search before the threads start, so that the importer is registered when the workers
        // first ask for it.
        manager.findPlugins();
        // Threads only count outcomes and the test judges them later: a failing QVERIFY inside a
        // lambda would just return from the lambda.
        std::atomic<bool> stop{false};
        std::atomic<int> made{0};
        std::atomic<int> bad{0};
        auto worker = [&] {
            while (!stop) {
                try {
                    std::unique_ptr<AbstractImporter> importer(
                        manager.createImporter(QStringLiteral("TreeCsvImporter")));
                    if (!importer || qstrcmp(importer->metaObject()->className(), "TreeCsvImporter") != 0)
                        ++bad;
                    else
                        ++made;
                } catch (...) {
                    // An exception leaving a thread's function would end the whole process, so it
                    // is counted as a failure.
                    ++bad;
                }
                if (!manager.importerMetaData().contains(QStringLiteral("TreeCsvImporter")))
                    ++bad;
            }
        };
        // A reader that never waits for object making, so it meets discovery's writes.
        auto reader = [&] {
            while (!stop) {
                const auto importers = manager.importerMetaData();
                const auto all = manager.allMetaData();
                // An empty snapshot is let through, but one with any entries has to include the
                // importer.
                if (!all.isEmpty() && !all.contains(QStringLiteral("TreeCsvImporter")))
                    ++bad;
                if (!importers.isEmpty() && !importers.contains(QStringLiteral("TreeCsvImporter")))
                    ++bad;
                manager.names();
            }
        };
        std::thread first(worker);
        std::thread second(worker);
        std::thread third(reader);
        for (int i = 0; i < 20; ++i)
            manager.findPlugins();
        // The threads hold references to the locals of this function, so they must be joined
        // before it returns. No check may stand between starting and joining them: its early
        // return would destroy a joinable thread, which terminates the program.
        stop = true;
        first.join();
        second.join();
        third.join();
        QCOMPARE(bad.load(), 0);
        // Without this the test would also pass if no worker had managed to make an importer.
        QVERIFY(made.load() > 0);
    }
};

MIRELO_TEST(TestDiscovery)
#include "tst_discovery.moc"
