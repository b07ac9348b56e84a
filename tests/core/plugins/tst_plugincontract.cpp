/*
 * Pins down what plug-ins and their host may rely on from each other: the defaults and copies of
 * the metadata, its passage through QVariant, the casts to the plug-in interface, the methods
 * visible through the meta-objects, and the choice of the plug-in folder. Cases that need a real
 * plug-in run findPlugins on a manager of their own, then create objects by name and own them. The
 * table-driven cases compare against literal lists, so a renamed, added or reordered signal or
 * slot shows up as a failure.
 */
#include "plugins/abstractimporter.h"
#include "plugins/mireloplugin.h"
#include "plugins/pluginmanager.h"
#include "testregistry.h"
#include "treefixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using MireloPlugin::PluginInterface;
using MireloPlugin::PluginMetaData;

class TestPluginContract : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { tree::resetSettings(); }

    void defaultMetaData()
    {
        const PluginMetaData metaData;
        // isNull is stricter than isEmpty: a field set to "" would fail here.
        for (const QString *text :
             {&metaData.name, &metaData.description, &metaData.version, &metaData.authors, &metaData.contact,
              &metaData.references, &metaData.libraryPath, &metaData.pythonPath})
            QVERIFY(text->isNull());
        QCOMPARE(metaData.valid, true);
        QCOMPARE(metaData.disabled, false);
        QCOMPARE(metaData.spareFlag, true);
    }

    void copyCarriesAllFields()
    {
        // Flags opposite to the defaults, so a copy that dropped one would show it.
        const PluginMetaData source(MireloPlugin::QAQC, "n", "d", "v", "a", "c", "r", "/lib.so", "/x.py", false, true,
                                    false);
        // Built first and assigned afterwards, so that the assignment operator runs and not the
        // copy constructor.
        PluginMetaData assigned;
        assigned = source;
        PluginMetaData temporary(source);
        // The source of the move is not read again; only the new object has to hold the values.
        const PluginMetaData moved(std::move(temporary));
        const PluginMetaData copied(source);
        for (const PluginMetaData &copy : {copied, assigned, moved}) {
            QCOMPARE(copy.type, MireloPlugin::QAQC);
            // The values are all different and compared in order, so two swapped fields fail just
            // as a lost one does.
            QCOMPARE(QStringList({copy.name, copy.description, copy.version, copy.authors, copy.contact,
                                  copy.references, copy.libraryPath, copy.pythonPath}),
                     QStringList({"n", "d", "v", "a", "c", "r", "/lib.so", "/x.py"}));
            QCOMPARE(copy.valid, false);
            QCOMPARE(copy.disabled, true);
            QCOMPARE(copy.spareFlag, false);
        }
    }

    void metaDataTravelsInVariant()
    {
        QCOMPARE(QMetaType::typeName(qMetaTypeId<PluginMetaData>()), "MireloPlugin::PluginMetaData");
        // Lookup by name finds only registered types. The qMetaTypeId call above has registered
        // this one by now.
        QVERIFY(QMetaType::type("MireloPlugin::PluginMetaData") != QMetaType::UnknownType);
        PluginMetaData metaData;
        metaData.name = QStringLiteral("Carried");
        metaData.type = MireloPlugin::UI;
        const QVariant variant = QVariant::fromValue(metaData);
        QCOMPARE(variant.typeName(), "MireloPlugin::PluginMetaData");
        QCOMPARE(variant.value<PluginMetaData>().name, QStringLiteral("Carried"));
        QCOMPARE(variant.value<PluginMetaData>().type, MireloPlugin::UI);
    }

    void oneManagerPerProcess()
    {
        PluginManager &manager = Plugins();
        QCOMPARE(&Plugins(), &manager);
        // A parent would delete the shared manager along with itself.
        QVERIFY(!manager.parent());
    }

    void typePrintsItsKey()
    {
        QString text;
        // The temporary QDebug ends with this statement, so its output is complete in text on the
        // next line.
        QDebug(&text) << MireloPlugin::Exporter;
        QVERIFY2(text.contains(QStringLiteral("Exporter")), qPrintable(text));
    }

    void metaDataChangeStaysOnItsObject()
    {
        PluginManager manager;
        manager.findPlugins();
        // The caller owns what createInstance returns. Being declared after the manager, these
        // pointers are destroyed before it.
        std::unique_ptr<QObject> first(manager.createInstance(QStringLiteral("TreeScheme")));
        std::unique_ptr<QObject> second(manager.createInstance(QStringLiteral("TreeScheme")));
        auto *a = qobject_cast<PluginInterface *>(first.get());
        auto *b = qobject_cast<PluginInterface *>(second.get());
        QVERIFY(a && b);
        // metaData() gives write access to the object's own record. The checks that follow show
        // that neither the second instance nor the manager's entry shares it.
        a->metaData().version = QStringLiteral("changed");
        QCOMPARE(a->metaData().version, QStringLiteral("changed"));
        QCOMPARE(b->metaData().version, QStringLiteral("1.0"));
        QCOMPARE(manager.metaData(QStringLiteral("TreeScheme")).version, QStringLiteral("1.0"));
        // Copies the second object's record over the first, which takes the version from "changed"
        // back to "1.0".
        a->setMetaData(b->metaData());
        QCOMPARE(a->metaData().version, QStringLiteral("1.0"));
    }

    void interfaceCast()
    {
        PluginManager manager;
        manager.findPlugins();
        std::unique_ptr<QObject> object(manager.createInstance(QStringLiteral("TreeCsvImporter")));
        QVERIFY(object);
        // QObject and PluginInterface are unrelated bases of the plug-in class, so this cast has
        // to cross over through the complete object.
        auto *plugin = dynamic_cast<PluginInterface *>(object.get());
        QVERIFY(plugin);
        // The interface part lies elsewhere in the object than its QObject part.
        QVERIFY(static_cast<void *>(plugin) != static_cast<void *>(object.get()));
        // qt_metacast returns a bare void pointer, so it must already point at the interface part;
        // a caller casting the QObject address instead would use the wrong memory. The class name
        // and the interface id must lead to the same place.
        QCOMPARE(object->qt_metacast("PluginInterface"), static_cast<void *>(plugin));
        QCOMPARE(object->qt_metacast(MireloPluginInterface_iid), static_cast<void *>(plugin));
        QCOMPARE(qobject_cast<PluginInterface *>(object.get()), plugin);

        // Counter-check: an object without the interface gives null for both names and for the
        // cast.
        QObject plain;
        QVERIFY(!plain.qt_metacast("PluginInterface"));
        QVERIFY(!plain.qt_metacast(MireloPluginInterface_iid));
        QVERIFY(!qobject_cast<PluginInterface *>(&plain));
    }

    // Methods in index order with their parameter names, as scripts and queued calls see them.
    void metaObjectSurface_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QStringList>("methods");
        // An entry is the signature, a blank and the parameter names joined by commas.
        // "progress(int) " ends in a blank because its parameter has no name. The order matters:
        // moc numbers signals before slots.
        QTest::newRow("PluginManager")
            << "PluginManager"
            << QStringList{"pluginsChanged()",
                           "progress(int) ",
                           "findPlugins()",
                           "findPythonPlugins(QString,QString,MireloPlugin::Type) hostPath,searchPath,ptype",
                           "sessionImporter()",
                           "sessionExporter()"};
        // A slot with a default argument appears twice, as importData(bool) and then importData().
        // Calls by name without the argument depend on the second.
        QTest::newRow("AbstractImporter")
            << "AbstractImporter"
            << QStringList{"task(QString) title",
                           "progress(double) progress",
                           "message(QString) message",
                           "finished()",
                           "timeSeriesData(QString,QString,QVariantMap,arma::vec,arma::vec) "
                           "typeString,name,properties,data,time",
                           "timeSeriesData(QString,QString,QVariantMap,arma::vec) typeString,name,properties,data",
                           "sessionDRSSettings(QVariantMap) ",
                           "sampleNames(QStringList) names",
                           "channelNames(QStringList) names",
                           "sizeInBytes(size_t) size",
                           "importError(QString) error",
                           "importWarning(QString) warning",
                           "startTime(QDateTime) time",
                           "endTime(QDateTime) time",
                           "duration(double) duration",
                           "data(QHash<QString,QSharedPointer<arma::vec> >) data",
                           "time(QSharedPointer<arma::vec>) time",
                           "dwellTimes(QHash<QString,double>) dwellTimes",
                           "masses(QHash<QString,QPair<QString,QString> >) masses",
                           "logSamples(QList<LogSample>) samples",
                           "importData(bool) addToSession",
                           "importData()",
                           "importDataAsync(bool) addToSession",
                           "importDataAsync()"};
    }

    void metaObjectSurface()
    {
        QFETCH(QString, className);
        const QMetaObject *metaObject = className == QLatin1String("PluginManager")
                                            ? &PluginManager::staticMetaObject
                                            : &AbstractImporter::staticMetaObject;
        QFETCH(QStringList, methods);
        QStringList actual;
        // methodOffset skips the methods inherited from QObject, which would differ with the Qt
        // version.
        for (int i = metaObject->methodOffset(); i < metaObject->methodCount(); ++i) {
            const QMetaMethod method = metaObject->method(i);
            QString text = QString::fromLatin1(method.methodSignature());
            if (method.parameterCount() > 0)
                text += QLatin1Char(' ') + QString::fromLatin1(method.parameterNames().join(','));
            actual << text;
        }
        QCOMPARE(actual, methods);
        if (metaObject == &AbstractImporter::staticMetaObject) {
            // indexOfProperty gives -1 for an unknown name, and property(-1) is invalid, so a
            // missing property fails at isValid.
            const QMetaProperty fileName = metaObject->property(metaObject->indexOfProperty("fileName"));
            QVERIFY(fileName.isValid() && fileName.isWritable() && !fileName.hasNotifySignal());
        }
    }

    void folderClimb_data()
    {
        // The paths are relative to a temporary root: where the search starts, which folders
        // exist, and which one must be returned.
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("expected");
        // The search leaves "tests" for a/release, then leaves "release" for a, and there enters
        // "plugins".
        QTest::newRow("release/tests climbs twice into plugins")
            << "a/release/tests" << QStringList{"a/release/tests", "a/plugins"} << "a/plugins";
        QTest::newRow("Release is climbed")
            << "a/Release/tests" << QStringList{"a/Release/tests", "a/plugins"} << "a/plugins";
        QTest::newRow("RELEASE is climbed") << "a/RELEASE" << QStringList{"a/RELEASE", "a/plugins"} << "a/plugins";
        QTest::newRow("debug is climbed")
            << "a/Debug/tests" << QStringList{"a/Debug/tests", "a/plugins"} << "a/plugins";
        // Both "plugins" folders exist, so the result tells the cases apart: "tests" must match
        // exactly, while release and debug match in any case.
        QTest::newRow("Tests is not climbed")
            << "a/Tests" << QStringList{"a/Tests/plugins", "a/plugins"} << "a/Tests/plugins";
        QTest::newRow("tests only") << "a/b/tests" << QStringList{"a/b/tests", "a/b/plugins"} << "a/b/plugins";
        // From a/tests/release/tests it climbs to a/tests/release and on to a/tests, then stops,
        // although that folder is called "tests" again. The extra a/plugins would catch one climb
        // too many.
        QTest::newRow("release inside tests is not climbed twice")
            << "a/tests/release/tests" << QStringList{"a/tests/release/tests", "a/tests/plugins", "a/plugins"}
            << "a/tests/plugins";
        QTest::newRow("program folder itself") << "a/bin" << QStringList{"a/bin/plugins"} << "a/bin/plugins";
        // With no "plugins" folder to enter, the result is the folder where climbing ended, here
        // a, and not an empty path.
        QTest::newRow("without plugins the folder reached")
            << "a/release/tests" << QStringList{"a/release/tests"} << "a";
    }

    void folderClimb()
    {
        QFETCH(QString, start);
        QFETCH(QStringList, folders);
        QFETCH(QString, expected);
        // Each row gets a fresh root, so folders made for one row cannot influence the next.
        QTemporaryDir root;
        QVERIFY(root.isValid());
        for (const QString &folder : folders)
            QVERIFY(QDir(root.path()).mkpath(folder));
        QCOMPARE(PluginManager::pluginFolder(root.filePath(start)), QDir(root.filePath(expected)).absolutePath());
    }
};

MIRELO_TEST(TestPluginContract)
#include "tst_plugincontract.moc"
