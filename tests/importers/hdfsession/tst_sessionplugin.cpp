/*
 * Tests the session importer and exporter as plugins, reached through their abstract base classes,
 * meta-objects and the PluginInterface cast. One part pins the names, method signatures and
 * metadata of the plugins, and another runs the importer's format probe on small files that differ
 * in name, root content and version type. The last test holds a restore halfway in one thread and
 * starts a probe in a second, to show that the probe waits. initTestCase() has to find the plugins
 * before any of this works.
 */
#include "plugins/importerprobe.h"
#include "plugins/pluginmanager.h"
#include "sessionfixture.h"
#include "testregistry.h"

#include <QLibrary>
#include <QPluginLoader>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <thread>

class TestSessionPlugin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { session::findPlugins(); }

    // The concrete class is not included here, so its identity is checked as text through the
    // meta-object and by qt_metacast().
    void identityAndCasts()
    {
        QScopedPointer<AbstractImporter> reader(Plugins().sessionImporter());
        QVERIFY(reader);
        const QMetaObject *meta = reader->metaObject();
        QCOMPARE(QString::fromLatin1(meta->className()), QStringLiteral("HDFSessionImporter"));
        QCOMPARE(QString::fromLatin1(meta->superClass()->className()), QStringLiteral("AbstractImporter"));
        QCOMPARE(reader->fileExtensions(), QStringLiteral(".h5;.mi4"));
        QCOMPARE(reader->machineName(), QString());
        QCOMPARE(reader->property("task_title").toString(), QStringLiteral("Session Importer"));

        // Own methods in index order: the signal, the slot, the invokable probe.
        QStringList own;
        // Starts at methodOffset() to leave out inherited methods. A default argument on
        // importData would add an entry "importData()" to the list and break the comparison.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
            own << QString::fromLatin1(meta->method(i).methodSignature());
        QCOMPARE(own, QStringList({"sessionDRSSettings(QVariantMap)", "importData(bool)", "correctFormat()"}));
        QCOMPARE(meta->method(meta->indexOfMethod("importData(bool)")).parameterNames().value(0),
                 QByteArray("addToSession"));
        // Equal numbers mean that the class declares no properties of its own, so task_title comes
        // from a base class or was set dynamically.
        QCOMPARE(meta->propertyCount(), meta->propertyOffset());

        QCOMPARE(reader->qt_metacast("HDFSessionImporter"), static_cast<void *>(reader.data()));
        // qt_metacast() returns a void pointer already adjusted to the interface part of the
        // object, which is what makes the static_cast valid. Casting the importer's own address
        // this way would be wrong if that part lies at another offset.
        auto *plugin = static_cast<MireloPlugin::PluginInterface *>(reader->qt_metacast("PluginInterface"));
        QVERIFY(plugin);
        // The interface must be found by its class name and by its interface identifier, with the
        // same address.
        QCOMPARE(static_cast<void *>(plugin), reader->qt_metacast(MireloPluginInterface_iid));
        QCOMPARE(reader->qt_metacast("AbstractImporter"), static_cast<void *>(reader.data()));
        QVERIFY(!reader->qt_metacast("Unrelated"));

        const MireloPlugin::PluginMetaData data = plugin->metaData();
        QCOMPARE(data.type, MireloPlugin::Importer);
        QCOMPARE(data.name, QStringLiteral("HDFSessionImporter"));
        QCOMPARE(data.description, QStringLiteral("Imports data in hdf format"));
        QCOMPARE(data.version, QStringLiteral("1.0"));
        QCOMPARE(data.references, QStringLiteral("None"));
        QVERIFY(data.libraryPath.isEmpty() && data.pythonPath.isEmpty());
        QVERIFY(data.valid && !data.disabled && data.spareFlag);

        // The scoped pointer deletes the new object, which must be a further importer and not the
        // existing one handed out again.
        QScopedPointer<QObject> another(plugin->newInstance());
        QVERIFY(qobject_cast<AbstractImporter *>(another.data()));
        QVERIFY(another.data() != reader.data());
    }

    // The cast used for the importer also reaches the exporter's metadata, whose name has to equal
    // the class name.
    void writerIsFoundByName()
    {
        QScopedPointer<AbstractExporter> writer(Plugins().sessionExporter());
        QVERIFY(writer);
        QCOMPARE(QString::fromLatin1(writer->metaObject()->className()), QStringLiteral("HDFSessionExporter"));
        auto *plugin = static_cast<MireloPlugin::PluginInterface *>(writer->qt_metacast("PluginInterface"));
        QVERIFY(plugin);
        QCOMPARE(plugin->metaData().type, MireloPlugin::Exporter);
        QCOMPARE(plugin->metaData().name, QStringLiteral("HDFSessionExporter"));
    }

    // The content text selects what correctFormat() writes into the file. debugLine tells whether
    // the probe has to log a line: it does when the version is absent or the file cannot be
    // opened, but not for a mere mismatch.
    void correctFormat_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("debugLine");

        QTest::newRow("valid .h5") << "s.h5"
                                   << "int32 1" << true << false;
        QTest::newRow("valid .mi4") << "s.mi4"
                                    << "int32 1" << true << false;
        // The ending of the name is enough; no dot is needed before "mi4".
        QTest::newRow("mi4 without dot") << "smi4"
                                         << "int32 1" << true << false;
        // The content is valid, so the name alone causes the refusal: the ending is compared with
        // regard to case.
        QTest::newRow("upper-case .H5 not opened") << "s.H5"
                                                   << "int32 1" << false << false;
        QTest::newRow("other suffix not opened") << "s.csv"
                                                 << "int32 1" << false << false;
        // The right version is not sufficient; the root group must not be empty.
        QTest::newRow("empty root with version 1") << "s.h5"
                                                   << "empty root" << false << false;
        // Refused although the value is 1, while the text "1" and the double 1.0 below are
        // accepted: the stored type matters as well as the value.
        QTest::newRow("64-bit integer 1") << "s.h5"
                                          << "int64 1" << false << false;
        QTest::newRow("32-bit integer 2") << "s.h5"
                                          << "int32 2" << false << false;
        QTest::newRow("UTF-8 text 1") << "s.h5"
                                      << "text 1" << true << false;
        QTest::newRow("UTF-8 text x") << "s.h5"
                                      << "text x" << false << false;
        QTest::newRow("double 1") << "s.h5"
                                  << "double 1" << true << false;
        // Cut to an integer this would be 1 and pass; it has to be refused.
        QTest::newRow("float 1.5") << "s.h5"
                                   << "float 1.5" << false << false;
        QTest::newRow("no version") << "s.h5"
                                    << "none" << false << true;
        QTest::newRow("not HDF5") << "s.mi4"
                                  << "not hdf5" << false << true;
        QTest::newRow("missing file") << "absent.h5"
                                      << "missing" << false << true;
    }

    void correctFormat()
    {
        QFETCH(QString, name);
        QFETCH(QString, content);
        QFETCH(bool, accepted);
        QFETCH(bool, debugLine);

        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (content == QLatin1String("not hdf5")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("this is not a session\n");
        } else if (content != QLatin1String("missing")) {
            // File and root group live in this block, so their handles are destroyed before the
            // importer probes the path.
            h5::File file(path, h5::File::Truncate);
            h5::Group root = file.root();
            if (content != QLatin1String("empty root"))
                root.createGroup(QStringLiteral("Inputs"));
            // The argument type selects the HDF5 type that is written, hence the explicit casts.
            // The content "none" matches no branch and leaves the attribute out.
            if (content == QLatin1String("int32 1") || content == QLatin1String("empty root"))
                root.writeAttribute(QStringLiteral("FileFormatVersion"), std::int32_t(1));
            else if (content == QLatin1String("int32 2"))
                root.writeAttribute(QStringLiteral("FileFormatVersion"), std::int32_t(2));
            else if (content == QLatin1String("int64 1"))
                root.writeAttribute(QStringLiteral("FileFormatVersion"), std::int64_t(1));
            else if (content == QLatin1String("text 1"))
                root.writeAttribute(QStringLiteral("FileFormatVersion"), QStringLiteral("1"));
            else if (content == QLatin1String("text x"))
                root.writeAttribute(QStringLiteral("FileFormatVersion"), QStringLiteral("x"));
            else if (content == QLatin1String("double 1"))
                root.writeAttribute(QStringLiteral("FileFormatVersion"), 1.0);
            else if (content == QLatin1String("float 1.5"))
                root.writeAttribute(QStringLiteral("FileFormatVersion"), 1.5f);
        }

        QScopedPointer<AbstractImporter> reader(Plugins().sessionImporter());
        reader->setFileName(path);
        session::MessageCapture capture;
        QCOMPARE(reader->correctFormat(), accepted);
        // What the reader accepts passes the probe it declares for mirelo-reduce.
        if (accepted) {
            // The probe is built from the JSON embedded in the plugin library, which can be read
            // without loading it. The check runs one way: a refused file may still pass this
            // probe.
            const QString library =
                Plugins().importerMetaData().value(QStringLiteral("HDFSessionImporter")).libraryPath;
            const ImporterProbe probe = ImporterProbe::fromMetaData(QPluginLoader(library).metaData());
            QVERIFY(probe.valid() && probe.mayReadFile(path));
        }
        // Counts just the lines with the importer's own prefix, so other output does not matter,
        // but a message logged twice does.
        int lines = 0;
        for (const QString &line : capture.lines())
            lines += line.startsWith(QLatin1String("HDFSessionImporter: ")) ? 1 : 0;
        QCOMPARE(lines, debugLine ? 1 : 0);
    }

    // A probe started while a restore runs waits for it: both take the HDF5 lock.
    void probeWaitsForRestore()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.mi4"));
        session::writeMinimalSession(path);
        // Resolves two exported functions of the panel plugin, which let the test stop a restore
        // in the middle and see that it has stopped.
        QLibrary panel(session::pluginPath(QStringLiteral("panel_SessionTreePanel")));
        auto hold = reinterpret_cast<void (*)(bool)>(panel.resolve("sessionTreePanelHold"));
        auto holding = reinterpret_cast<bool (*)()>(panel.resolve("sessionTreePanelHolding"));
        QVERIFY(hold && holding);

        hold(true);
        QFuture<session::Report> restore = QtConcurrent::run([path] { return session::load(path); });
        // The probe must not start before the restore is known to be inside the panel; otherwise
        // it could run first and the test would prove nothing.
        QVERIFY(session::waitFor([holding] { return holding(); }));

        // Atomic because a pool thread sets it while this thread reads it.
        std::atomic<bool> probed{false};
        QFuture<bool> probe = QtConcurrent::run([&] {
            QScopedPointer<AbstractImporter> reader(Plugins().sessionImporter());
            reader->setFileName(path);
            const bool result = reader->correctFormat();
            probed = true;
            return result;
        });
        // Gives a probe that does not wait enough time to finish and be noticed. A slow start
        // cannot make the check fail, since the flag is set only after correctFormat() returns.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        QVERIFY(!probed);
        // Has to come before the two waits: the restore cannot end while it is held, and the probe
        // waits for the restore.
        hold(false);
        restore.waitForFinished();
        probe.waitForFinished();
        // Having waited, the probe still gives its normal answer for a valid file.
        QVERIFY(probe.result());
        QCOMPARE(restore.result().messages.last(), QStringLiteral("Session Import Complete"));
        // No init() resets the session in this class, so the restored one is dropped here.
        Session().newSession();
    }
};

MIRELO_TEST(TestSessionPlugin)
#include "tst_sessionplugin.moc"
