/*
 * Tests how a UI plugin keeps track of the objects recorded with appendObject and destroys them in
 * uninstallUIHooks. Helper objects write their names into a list when they die, so the tests can
 * check the order and that nothing is deleted twice. The last test covers the base class's state
 * methods.
 */
#include "h5/h5file.h"
#include "plugins/uiplugin.h"
#include "testregistry.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Adds nothing of its own, so the tests see the behaviour of UIPlugin itself.
class Panel : public UIPlugin
{
    Q_OBJECT
};

// Records the names of destroyed objects in order.
QObject *named(const QString &name, QStringList &deaths, QObject *parent = nullptr)
{
    auto *object = new QObject(parent);
    object->setObjectName(name);
    // The list is held by reference and must outlive the object; the name is copied.
    QObject::connect(object, &QObject::destroyed, [&deaths, name] { deaths << name; });
    return object;
}

} // namespace

class TestUIPlugin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newestFirst()
    {
        QStringList deaths;
        Panel plugin;
        plugin.appendObject(named("A", deaths));
        plugin.appendObject(named("B", deaths));
        plugin.uninstallUIHooks();
        QCOMPARE(deaths, (QStringList{"B", "A"}));
        QVERIFY(plugin.objects().isEmpty());
        // A second call finds an empty list and deletes nothing more.
        plugin.uninstallUIHooks();
        QCOMPARE(deaths.size(), 2);
    }

    void deletedElsewhere()
    {
        QStringList deaths;
        Panel plugin;
        QObject *a = named("A", deaths);
        QObject *b = named("B", deaths);
        plugin.appendObject(a);
        plugin.appendObject(b);
        // Deleting a recorded object elsewhere has to remove its entry, or uninstalling would
        // delete it again.
        delete a;
        QCOMPARE(plugin.objects(), QList<QObject *>{b});
        plugin.uninstallUIHooks();
        QCOMPARE(deaths, (QStringList{"A", "B"}));
    }

    void recordedTwiceAndNull()
    {
        QStringList deaths;
        Panel plugin;
        QObject *a = named("A", deaths);
        plugin.appendObject(a);
        plugin.appendObject(nullptr);
        plugin.appendObject(a);
        // Nulls and duplicates are recorded as they come; uninstallUIHooks has to cope with them.
        QCOMPARE(plugin.objects().size(), 3);
        plugin.uninstallUIHooks();
        QCOMPARE(deaths, QStringList{"A"});
        QVERIFY(plugin.objects().isEmpty());
    }

    void childRecordedBeforeParent()
    {
        QStringList deaths;
        Panel plugin;
        QObject *other = named("other", deaths);
        QObject *parent = named("parent", deaths);
        QObject *child = named("child", deaths, parent);
        plugin.appendObject(other);
        plugin.appendObject(child);
        plugin.appendObject(parent);
        plugin.uninstallUIHooks();
        // Going backwards, parent is deleted first and takes child with it, so child's own entry
        // must be skipped. QObject emits destroyed before it deletes its children, hence parent
        // comes before child.
        QCOMPARE(deaths, (QStringList{"parent", "child", "other"}));
    }

    void pluginDestroyedFirst()
    {
        QStringList deaths;
        QPointer<QObject> kept = named("kept", deaths);
        {
            Panel plugin;
            plugin.appendObject(kept);
        }
        // Destroying the plugin without uninstalling leaves recorded objects alive, and their
        // owner must delete them.
        QVERIFY(kept);
        delete kept.data();
        QCOMPARE(deaths, QStringList{"kept"});
    }

    void baseStoresAndRestoresNothing()
    {
        QTemporaryDir folder;
        h5::File file(folder.filePath(QStringLiteral("state.h5")), h5::File::Truncate);
        h5::Group group = file.createGroup(QStringLiteral("UIPlugins"));
        Panel plugin;
        QVERIFY(!plugin.storeState(group));
        QVERIFY(!plugin.restoreState(group));
        QVERIFY(group.listObjectNames().isEmpty());
        QCOMPARE(file.root().listObjectNames(), QStringList{"UIPlugins"});
        // A missing group throws instead of being created.
        QVERIFY_EXCEPTION_THROWN(file.getGroup(QStringLiteral("missing")), h5::Exception);
    }
};

MIRELO_TEST(TestUIPlugin)
#include "tst_uiplugin.moc"
