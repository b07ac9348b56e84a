/*
 * Runs plug-in discovery with the test program's "plugins" folder empty. Even then findPlugins
 * emits pluginsChanged once, and it rebuilds the interface objects from the metadata already
 * registered, so an entry added by hand beforehand yields an object. The second case needs
 * panel_TreePanel.so from the neighbouring plugintree folder and stops early without it.
 */
#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"
#include "testregistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using MireloPlugin::PluginMetaData;

// Discovery where the "plugins" folder is empty.
class TestEmptyTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyPluginsFolder()
    {
        const QString folder = PluginManager::pluginFolder(QCoreApplication::applicationDirPath());
        QCOMPARE(QDir(folder).dirName(), QStringLiteral("plugins"));
        // A stray file here would make the zero counts below fail for the wrong reason, so the
        // precondition is checked first.
        QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());

        PluginManager manager;
        QSignalSpy progress(&manager, &PluginManager::progress);
        QSignalSpy changed(&manager, &PluginManager::pluginsChanged);
        manager.findPlugins();
        QCOMPARE(progress.count(), 0);
        QCOMPARE(changed.count(), 1);
        QVERIFY(manager.allMetaData().isEmpty());
        QVERIFY(manager.uiPluginInstances().isEmpty());
    }

    // The interface plug-in objects are remade from what the registry holds, also when
    // discovery finds no file.
    void remadeFromTheRegistry()
    {
        const QString panel = QDir(QCoreApplication::applicationDirPath())
                                  .absoluteFilePath(QStringLiteral("../../plugintree/plugins/panel_TreePanel.so"));
        QVERIFY(QFile::exists(panel));
        PluginManager manager;
        manager.registerPythonPlugin(
            PluginMetaData(MireloPlugin::UI, "TreePanel", "", "", "", "", "", panel, "", true, false, true));
        QSignalSpy changed(&manager, &PluginManager::pluginsChanged);
        manager.findPlugins();
        QCOMPARE(changed.count(), 1);
        // QPointer turns null once its object is destroyed, which is how the second findPlugins is
        // seen to delete the old panel.
        QPointer<UIPlugin> first = manager.uiPluginInstances().value(QStringLiteral("TreePanel"));
        QVERIFY(first);
        manager.findPlugins();
        QVERIFY(first.isNull());
        QVERIFY(manager.uiPluginInstances().value(QStringLiteral("TreePanel")));
    }
};

MIRELO_TEST(TestEmptyTree)
#include "tst_emptytree.moc"
