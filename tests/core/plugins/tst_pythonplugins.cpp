/*
 * Checks how Python scripts become plug-in records and how a record becomes a working host object.
 * Script headers are read in three ways: by the folder scan findPythonPlugins, by
 * parsePyPluginHeader for a single file of a stated kind, and by parsePyPluginType, which finds
 * the kind. They differ in which lines they accept and how they fail, so the same fixture scripts
 * appear in several data tables with different results. The later tests register records directly
 * or run the full findPlugins scan, then look at the kind maps and create objects. Names must be
 * switched off before the scan that is meant to respect them.
 */
#include "thrownmessage.h"
#include "datareductionscheme/datareductionscheme.h"
#include "plugins/abstractexporter.h"
#include "plugins/pluginmanager.h"
#include "testregistry.h"
#include "treefixture.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <stdexcept>

using MireloPlugin::PluginInterface;
using MireloPlugin::PluginMetaData;

namespace {

QString script(const char *kind, const char *file)
{
    // The scan's pythonPath is compared with such paths as plain text, so expected paths have to
    // be absolute and built from the same folder.
    return QDir(tree::pythonDir(kind)).absoluteFilePath(QLatin1String(file));
}

} // namespace

class TestPythonPlugins : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Some tests here switch plug-ins off in the settings. Without this reset the change would
    // reach the tests and rows that run after them.
    void init() { tree::resetSettings(); }

    // The folder scan over the scheme fixtures.
    void folderScan_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        // filed says that the script is in allMetaData, inKindMap that it is in drsMetaData too.
        // They differ in one row, the switched-off script, which stays in the full registry but is
        // kept out of its kind map.
        QTest::addColumn<bool>("filed");
        QTest::addColumn<bool>("inKindMap");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("version");

        QTest::newRow("full header") << "ratio.py"
                                     << "Ratio" << true << true << true << "U/Pb"
                                     << "1.2";
        // The scan accepts this way of writing the mark. parsePyPluginHeader and parsePyPluginType
        // both refuse the same file, as their tables show.
        QTest::newRow("blank between the marks") << "blankmark.py"
                                                 << "Blank Mark" << true << true << true << ""
                                                 << "";
        // The scan ignores the case of the type, while parsePyPluginType refuses this same file.
        QTest::newRow("type in lower case") << "lowercasetype.py"
                                            << "Lower Type" << true << true << true << ""
                                            << "";
        QTest::newRow("lines after a second type are not read") << "twotypes.py"
                                                                << "Two Types" << true << true << true << ""
                                                                << "";
        QTest::newRow("switched off") << "switchedoff.py"
                                      << "Switched Off" << true << false << true << ""
                                      << "";
        // A script without a name is still filed and still reaches the kind map, but its record is
        // marked as not valid.
        QTest::newRow("without a name") << "noname.py"
                                        << "" << true << true << false << "a script without a name"
                                        << "";
        QTest::newRow("type on line 21") << "latetype.py"
                                         << "Late Type" << false << false << false << ""
                                         << "";
        // The folder is scanned for schemes, so a script that declares another kind is skipped
        // without an error.
        QTest::newRow("another kind") << "otherkind.py"
                                      << "Other Kind" << false << false << false << ""
                                      << "";
    }

    void folderScan()
    {
        QFETCH(QString, file);
        QFETCH(QString, name);
        QFETCH(bool, filed);
        QFETCH(bool, inKindMap);
        QFETCH(bool, valid);
        QFETCH(QString, description);
        QFETCH(QString, version);

        // This runs for every row but affects only the script with this name. It has to come
        // before the scan, where the setting takes effect.
        tree::switchOff(QStringLiteral("Switched Off"));
        PluginManager manager;
        QSignalSpy changed(&manager, &PluginManager::pluginsChanged);
        // The host path is just a value that has to come back unchanged in libraryPath.
        manager.findPythonPlugins(QStringLiteral("/hosts/drs_host.so"), tree::pythonDir("drs"), MireloPlugin::DRS);
        // The folder scan itself does not announce a change, unlike registerPythonPlugin, which
        // emits pluginsChanged once for each record in registerRecord's first check.
        QCOMPARE(changed.count(), 0);

        const auto all = manager.allMetaData();
        QCOMPARE(all.contains(name), filed);
        QCOMPARE(manager.drsMetaData().contains(name), inKindMap);
        // For a script that was not filed, value() would return a default record, and the
        // comparisons below would say nothing about the scan.
        if (!filed)
            return;
        const PluginMetaData entry = all.value(name);
        QCOMPARE(entry.name, name);
        QCOMPARE(entry.pythonPath, QDir(tree::pythonDir("drs")).absoluteFilePath(file));
        QCOMPARE(entry.libraryPath, QStringLiteral("/hosts/drs_host.so"));
        QCOMPARE(entry.type, MireloPlugin::DRS);
        QCOMPARE(entry.valid, valid);
        // Rows that are not filed have already returned, so a script missing from the kind map at
        // this point can only be the switched-off one.
        QCOMPARE(entry.disabled, !inKindMap);
        QCOMPARE(entry.spareFlag, true);
        QCOMPARE(entry.description, description);
        QCOMPARE(entry.version, version);
        if (name == QLatin1String("Ratio")) {
            QCOMPARE(entry.authors, QStringLiteral("A. Analyst"));
            QCOMPARE(entry.contact, QStringLiteral("analyst@mirelo.invalid"));
            QCOMPARE(entry.references, QStringLiteral("None"));
        }
    }

    void emptySearchPath()
    {
        PluginManager manager;
        // The capture has to exist before the call, because the empty path is reported only as a
        // message. Nothing is thrown and the registry stays empty.
        tree::MessageCapture capture;
        manager.findPythonPlugins(QStringLiteral("/hosts/drs_host.so"), QString(), MireloPlugin::DRS);
        QVERIFY(capture.contains(QStringLiteral(
            "Empty path sent to PluginManager::findPythonPlugins(). No python plugins will be loaded.")));
        QVERIFY(manager.allMetaData().isEmpty());
    }

    void header_data()
    {
        QTest::addColumn<QString>("file");
        // The kind is stored as the number of the enum value: 2 is a scheme and 3 is QA/QC, as the
        // row labels in scriptType_data show.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");

        // Filled in two steps, path first and kind second. For otherkind.py asked as a scheme the
        // text ends in "otherkind.py as type 2".
        const QString wrongKind = QStringLiteral("Could not load python plugin %1 as type %2");
        QTest::newRow("full header") << script("drs", "ratio.py") << 2 << "Ratio"
                                     << "";
        QTest::newRow("second type stops reading") << script("drs", "twotypes.py") << 2 << "Two Types"
                                                   << "";
        QTest::newRow("the '# /' form is not read")
            << script("drs", "blankmark.py") << 2 << "" << wrongKind.arg(script("drs", "blankmark.py")).arg(2);
        QTest::newRow("another kind") << script("drs", "otherkind.py") << 2 << ""
                                      << wrongKind.arg(script("drs", "otherkind.py")).arg(2);
        // The row above refuses this file as kind 2. Asked as kind 3 it is read, so the caller's
        // kind decides and not the folder the script lies in.
        QTest::newRow("asked as its own kind") << script("drs", "otherkind.py") << 3 << "Other Kind"
                                               << "";
    }

    void header()
    {
        QFETCH(QString, file);
        QFETCH(int, kind);
        QFETCH(QString, name);
        QFETCH(QString, error);
        PluginManager manager;
        PluginMetaData record;
        // If the parser throws, the assignment never happens and record keeps its default values,
        // which is why rows with an error stop below. Rows that expect no error compare with an
        // empty message.
        QCOMPARE(thrownMessage([&] { record = manager.parsePyPluginHeader(file, MireloPlugin::Type(kind)); }), error);
        // Parsing a header only returns a record. Filing it is a separate step, done with
        // registerPythonPlugin.
        QVERIFY(manager.allMetaData().isEmpty());
        if (!error.isEmpty())
            return;
        QCOMPARE(record.name, name);
        QCOMPARE(record.pythonPath, file);
        QCOMPARE(int(record.type), kind);
        QVERIFY(record.valid);
        // This parser leaves contact empty even for ratio.py, although the folder scan reads a
        // contact from the same file.
        QVERIFY(record.contact.isEmpty());
        if (name == QLatin1String("Ratio"))
            QCOMPARE(record.description, QStringLiteral("U/Pb"));
        // The version stays empty because reading ended at the second type line.
        if (name == QLatin1String("Two Types"))
            QVERIFY(record.version.isEmpty());
    }

    void headerOfUnreadableFile()
    {
        PluginManager manager;
        // An unreadable file does not throw here, while parsePyPluginType throws for the same
        // path. The result is an unfilled record whose valid flag is still true, so that flag does
        // not prove that a header was read. Callers can tell by the null name or pythonPath.
        const PluginMetaData record =
            manager.parsePyPluginHeader(QStringLiteral("/no/such/script.py"), MireloPlugin::DRS);
        QVERIFY(record.name.isNull());
        QVERIFY(record.pythonPath.isNull());
        QVERIFY(record.valid);
    }

    void headerNamesTheKindsHost()
    {
        PluginManager manager;
        // The parser takes the library path from the hosts that the manager found, so the scan has
        // to come first.
        manager.findPlugins();
        const PluginMetaData record = manager.parsePyPluginHeader(script("drs", "ratio.py"), MireloPlugin::DRS);
        QCOMPARE(record.libraryPath, QDir(tree::pluginFolder()).absoluteFilePath(QStringLiteral("DRS_python.so")));
    }

    void scriptType_data()
    {
        QTest::addColumn<QString>("file");
        // In the failing rows -1 means that no kind was returned. It is the starting value of
        // found in scriptType, which a throwing call leaves untouched.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("error");
        const QString unparsed = QStringLiteral("Couldn't parse plugin type from python file %1");
        QTest::newRow("scheme") << script("drs", "ratio.py") << 2 << "";
        // The folder scan passes over this file because of the late type line. This function reads
        // further and finds it.
        QTest::newRow("type after line 20") << script("drs", "latetype.py") << 2 << "";
        QTest::newRow("QA/QC") << script("drs", "otherkind.py") << 3 << "";
        QTest::newRow("interface") << script("ui", "pypanel.py") << 4 << "";
        // Type keywords are matched exactly here, in contrast to the scan, which files
        // lowercasetype.py as a scheme.
        QTest::newRow("lower case is no key")
            << script("drs", "lowercasetype.py") << -1 << unparsed.arg(script("drs", "lowercasetype.py"));
        QTest::newRow("no '#/ Type' line")
            << script("drs", "blankmark.py") << -1 << unparsed.arg(script("drs", "blankmark.py"));
        QTest::newRow("unreadable") << "/no/such/script.py" << -1 << "Couldn't read python file /no/such/script.py";
    }

    void scriptType()
    {
        QFETCH(QString, file);
        QFETCH(int, kind);
        QFETCH(QString, error);
        PluginManager manager;
        int found = -1;
        QCOMPARE(thrownMessage([&] { found = manager.parsePyPluginType(file); }), error);
        QCOMPARE(found, kind);
    }

    void registerRecord()
    {
        PluginManager manager;
        QSignalSpy changed(&manager, &PluginManager::pluginsChanged);
        // The arguments are positional. Among the three flags at the end the first is valid and
        // the second is disabled, which the checks below confirm as false and true.
        const PluginMetaData record(MireloPlugin::QAQC, "Registered", "", "", "", "", "", "/host.so", "/r.py", false,
                                    true, true);
        manager.registerPythonPlugin(record);
        QCOMPARE(changed.count(), 1);
        // Registration files the record as given: disabled and not valid, it still enters the
        // QA/QC map. The folder scan would have kept a switched-off script out of its kind map.
        QVERIFY(manager.qaqcMetaData().value(QStringLiteral("Registered")).disabled);
        QVERIFY(!manager.allMetaData().value(QStringLiteral("Registered")).valid);
        PluginMetaData odd = record;
        odd.name = QStringLiteral("Odd");
        // Changing name and type on a copy leaves all other fields equal, so the different filing
        // can come only from the type. A record with type 9 is kept in the full registry but not
        // in the QA/QC map.
        odd.type = static_cast<MireloPlugin::Type>(9);
        manager.registerPythonPlugin(odd);
        QVERIFY(manager.allMetaData().contains(QStringLiteral("Odd")));
        QVERIFY(!manager.qaqcMetaData().contains(QStringLiteral("Odd")));
    }

    void hostsInTheRegistry()
    {
        PluginManager manager;
        manager.findPlugins();
        const auto all = manager.allMetaData();
        // These four hosts serve their scripts but are not plug-ins in their own right: they are
        // neither listed nor created by name, and asking for one gives the same error as an
        // unknown name.
        for (const char *host : {"PythonDRS", "PythonImporter", "PythonQAQC", "PythonUI"}) {
            const QString name = QLatin1String(host);
            QVERIFY2(!all.contains(name), host);
            QCOMPARE(thrownMessage([&] { delete manager.createInstance(name); }),
                     QStringLiteral("Couldn't find a plugin by name: ") + name);
        }
        // The exporter host is the exception. It is registered under its own name and can be
        // created without a script, in which case its pythonPath is empty.
        QVERIFY(all.contains(QStringLiteral("PythonExporter")));
        std::unique_ptr<AbstractExporter> exporter(manager.createExporter(QStringLiteral("PythonExporter")));
        QVERIFY(exporter);
        QVERIFY(exporter->property("pythonPath").toString().isEmpty());

        // Each host's scripts are filed with the host's library.
        const QString importerHost = QDir(tree::pluginFolder()).absoluteFilePath(QStringLiteral("importer_python.so"));
        QCOMPARE(manager.importerMetaData().value(QStringLiteral("PyImport")).libraryPath, importerHost);
        QVERIFY(manager.exporterMetaData().contains(QStringLiteral("PyExport")));
        QVERIFY(manager.qaqcMetaData().contains(QStringLiteral("PyCheck")));
        QVERIFY(manager.uiMetaData().contains(QStringLiteral("PyPanel")));
        QVERIFY(manager.drsMetaData().contains(QStringLiteral("Ratio")));
    }

    void switchedOffHosts()
    {
        // Both names have to be switched off before findPlugins. The effect depends on the host:
        // scripts of the scheme host are filed all the same, while those of the QA/QC host
        // disappear from the full registry as well as from their kind map.
        tree::switchOff(QStringLiteral("PythonDRS"));
        tree::switchOff(QStringLiteral("PythonQAQC"));
        PluginManager manager;
        manager.findPlugins();
        QVERIFY(manager.drsMetaData().contains(QStringLiteral("Ratio")));
        QVERIFY(!manager.allMetaData().contains(QStringLiteral("PyCheck")));
        QVERIFY(!manager.qaqcMetaData().contains(QStringLiteral("PyCheck")));
    }

    void pythonScheme()
    {
        PluginManager manager;
        manager.findPlugins();
        // The registry's record is the reference for the metadata held by the created object.
        const PluginMetaData registered = manager.metaData(QStringLiteral("Ratio"));
        std::unique_ptr<DataReductionScheme> scheme(manager.createDRS(QStringLiteral("Ratio")));
        QVERIFY(scheme);
        QCOMPARE(scheme->metaObject()->className(), "PythonDRSHost");
        // One host class serves every scheme script, so the object has to be told which script and
        // name it stands for. The same name must be found in the properties and in drsName.
        QCOMPARE(scheme->property("pythonPath").toString(), script("drs", "ratio.py"));
        QCOMPARE(scheme->property("DRSName").toString(), QStringLiteral("Ratio"));
        QCOMPARE(scheme->property("task_title").toString(), QStringLiteral("Ratio"));
        QCOMPARE(scheme->drsName(), QStringLiteral("Ratio"));
        auto *plugin = qobject_cast<PluginInterface *>(scheme.get());
        QVERIFY(plugin);
        // Unlike a compiled plug-in, a script's object carries the registry's record, including
        // the library path of its host.
        const PluginMetaData held = plugin->metaData();
        QCOMPARE(held.name, registered.name);
        QCOMPARE(held.description, QStringLiteral("U/Pb"));
        QCOMPARE(held.contact, registered.contact);
        QCOMPARE(held.libraryPath, QDir(tree::pluginFolder()).absoluteFilePath(QStringLiteral("DRS_python.so")));
        QCOMPARE(held.pythonPath, registered.pythonPath);
        QCOMPARE(held.valid, registered.valid);
        QCOMPARE(held.type, MireloPlugin::DRS);

        // A compiled scheme keeps the metadata and name its constructor gave it.
        std::unique_ptr<DataReductionScheme> compiled(manager.createDRS(QStringLiteral("TreeScheme")));
        QVERIFY(compiled);
        QVERIFY(qobject_cast<PluginInterface *>(compiled.get())->metaData().libraryPath.isEmpty());
        // Setting an undeclared property on a QObject would create a dynamic one, so an invalid
        // value shows that the manager did not set pythonPath on a compiled scheme.
        QVERIFY(!compiled->property("pythonPath").isValid());
    }
};

MIRELO_TEST(TestPythonPlugins)
#include "tst_pythonplugins.moc"
