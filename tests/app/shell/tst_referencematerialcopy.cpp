/*
 * Runs copyReferenceMaterials() on temporary or default folders and checks the files it leaves and
 * the messages it logs. MessageCapture is created just before the call under test, so earlier
 * set-up copies are not counted. A file whose digest matches the built-in one is skipped; one that
 * differs is announced as copied yet keeps the user's text. The last tests check fileHash(), the
 * digest behind that comparison, on its own.
 */
#include "messagecapture.h"
#include "testregistry.h"

#include "base/shellsettings.h"
#include "preferences/plenarpreferences.h"
#include "shell/referencematerialcopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Kept in text order, because the sorted folder listing is compared with it directly.
const QStringList s_builtIn{"G_BCR2G.json", "G_BHVO2G.json", "G_GSD1G.json",     "G_NIST610.json", "G_NIST612.json",
                            "Z_91500.json", "Z_GJ1.json",    "Z_Plesovice.json", "Z_Temora2.json"};

// A file that cannot be opened reads as empty. Without QIODevice::Text the carriage returns come
// through, which the line-end test needs.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the old content; false if the file cannot be opened or not all bytes were accepted.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Must match the logged text exactly, as whole messages are counted with it.
QString skipped(const QString &name)
{
    return QStringLiteral("Skipping copy of \"%1\" because it already exists and has the same hash").arg(name);
}

QString copying(const QString &name)
{
    return QStringLiteral("Copying file \"%1\"").arg(name);
}

// The owner's bits: the current user's bits say what this user may do, and root may do everything.
const QFile::Permissions s_readWrite = QFile::ReadOwner | QFile::WriteOwner;

} // namespace

// The start-up copy of the built-in reference materials and the file digest it compares by.
class TestReferenceMaterialCopy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Removes a folder stored by an earlier row, so each one starts without a configured path.
    void init() { Settings::instance()->clear(); }

    void firstStartMakesTheFolder_data()
    {
        QTest::addColumn<bool>("customFolder");
        QTest::newRow("default folder") << false;
        QTest::newRow("missing nested folder") << true;
    }

    void firstStartMakesTheFolder()
    {
        QFETCH(bool, customFolder);
        QTemporaryDir root;
        QString folder =
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/ReferenceMaterials");
        if (customFolder) {
            // None of the three levels exists yet, so the whole path has to be created.
            folder = root.filePath(QStringLiteral("a/b/c"));
            Settings::setReferenceMaterialPath(Settings::instance(), folder);
        } else {
            // The default folder lies outside the temporary one and can survive an earlier run.
            // removeRecursively() also returns true if there was nothing to remove.
            QVERIFY(QDir(folder).removeRecursively());
        }
        QVERIFY(!QFileInfo::exists(folder));

        MessageCapture capture;
        copyReferenceMaterials();

        // The default folder, too, ends up in the settings, although nothing was stored before the
        // call.
        QCOMPARE(Settings::instance()->value(QStringLiteral("Paths/ReferenceMaterialPath")).toString(), folder);
        QDir dir(folder);
        QVERIFY(dir.exists());
        QStringList copied = dir.entryList(QDir::Files);
        copied.sort();
        QCOMPARE(copied, s_builtIn);
        for (const QString &name : s_builtIn) {
            QCOMPARE(capture.count(copying(name)), 1);
            // Compares each copy byte for byte with its original in the Qt resources.
            QVERIFY2(readAll(dir.filePath(name)) == readAll(QStringLiteral(":/reference_materials/") + name),
                     qPrintable(name));
            // Resource files are read-only and QFile::copy() passes their permissions on, so the
            // copies have to be made writable afterwards.
            QCOMPARE(QFile::permissions(dir.filePath(name)) & s_readWrite, s_readWrite);
        }
        QVERIFY(!capture.containsText(QStringLiteral("Skipping copy of")));
    }

    void secondStartSkipsEveryFile()
    {
        QTemporaryDir root;
        Settings::setReferenceMaterialPath(Settings::instance(), root.path());
        // The first start fills the folder; its messages come before the capture and do not count.
        copyReferenceMaterials();

        MessageCapture capture;
        copyReferenceMaterials();
        for (const QString &name : s_builtIn)
            QCOMPARE(capture.count(skipped(name)), 1);
        QVERIFY(!capture.containsText(QStringLiteral("Copying file")));
    }

    void lineEndsDoNotCount()
    {
        QTemporaryDir root;
        Settings::setReferenceMaterialPath(Settings::instance(), root.path());
        copyReferenceMaterials();
        const QString path = root.filePath(QStringLiteral("G_NIST610.json"));
        QByteArray crlf = readAll(path);
        // The replacement below relies on this: an existing CRLF would turn into two carriage
        // returns and a line feed.
        QVERIFY(!crlf.contains('\r'));
        crlf.replace("\n", "\r\n");
        QVERIFY(writeAll(path, crlf));

        MessageCapture capture;
        copyReferenceMaterials();
        QCOMPARE(capture.count(skipped(QStringLiteral("G_NIST610.json"))), 1);
        QCOMPARE(capture.count(copying(QStringLiteral("G_NIST610.json"))), 0);
        // Being skipped also means the file keeps its CRLF line ends instead of being rewritten.
        QCOMPARE(readAll(path), crlf);
    }

    // A built-in file the user changed is announced, fails to copy and stays as it is, read-write;
    // a file of another name is never touched.
    void userFilesStay()
    {
        QTemporaryDir root;
        Settings::setReferenceMaterialPath(Settings::instance(), root.path());
        copyReferenceMaterials();
        const QString changed = root.filePath(QStringLiteral("Z_GJ1.json"));
        const QByteArray userText = "{\"Properties\": {\"Name\": \"Z_GJ1\", \"Notes\": \"my own values\"}}\n";
        QVERIFY(writeAll(changed, userText));
        // Set after writing, since a read-only file could not be opened for writing. It lets the
        // check below show that write permission is restored even though the copy fails.
        QVERIFY(QFile::setPermissions(changed, QFile::ReadOwner | QFile::ReadUser));
        const QString foreign = root.filePath(QStringLiteral("G_MyGlass.json"));
        QVERIFY(writeAll(foreign, "{\"Properties\": {\"Name\": \"G_MyGlass\"}}\n"));
        QVERIFY(QFile::setPermissions(foreign, QFile::ReadOwner));
        // Read after the last change made by the test, so any later difference comes from the
        // copy.
        const QDateTime foreignTime = QFileInfo(foreign).lastModified();

        MessageCapture capture;
        copyReferenceMaterials();
        // The message comes before the attempt. QFile::copy() does not overwrite an existing file,
        // so the user's text survives.
        QCOMPARE(capture.count(copying(QStringLiteral("Z_GJ1.json"))), 1);
        QCOMPARE(readAll(changed), userText);
        QCOMPARE(QFile::permissions(changed) & s_readWrite, s_readWrite);
        QVERIFY(!capture.containsText(QStringLiteral("G_MyGlass")));
        // The foreign file stays read-only: permissions are restored for the built-in names, not
        // for the whole folder.
        QCOMPARE(QFile::permissions(foreign) & s_readWrite, QFile::Permissions(QFile::ReadOwner));
        QCOMPARE(QFileInfo(foreign).lastModified(), foreignTime);
        // One message for each of the nine built-in files, which leaves no room for a separate one
        // about the failed copy.
        QCOMPARE(capture.lines().size(), 9);
    }

    void fileHash_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("hash");
        QTest::newRow("CRLF as LF") << QByteArray("a\r\nb\r\n") << QByteArray("dd8c6a395b5dd36c56d23275028f526c");
        QTest::newRow("LF") << QByteArray("a\nb\n") << QByteArray("dd8c6a395b5dd36c56d23275028f526c");
        // Carriage returns are dropped wherever they stand, not only before a line feed, so this
        // content also reduces to "a\nb\n" and shares the digest of the two rows above.
        QTest::newRow("lone carriage returns")
            << QByteArray("\ra\n\rb\n\r") << QByteArray("dd8c6a395b5dd36c56d23275028f526c");
        // An empty file has a digest of its own, unlike an unreadable one, which yields an empty
        // array.
        QTest::newRow("empty file") << QByteArray() << QByteArray("d41d8cd98f00b204e9800998ecf8427e");
    }

    void fileHash()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, hash);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("file.json"));
        QVERIFY(writeAll(path, content));
        QCOMPARE(::fileHash(path), hash);
    }

    void unreadableFileHasNoHash()
    {
        QTemporaryDir folder;
        QCOMPARE(::fileHash(folder.filePath(QStringLiteral("missing.json"))), QByteArray());
        // A folder exists but cannot be read as a file, so it gives the same empty result as a
        // missing path.
        QCOMPARE(::fileHash(folder.path()), QByteArray());
    }
};

MIRELO_TEST(TestReferenceMaterialCopy)
#include "tst_referencematerialcopy.moc"
