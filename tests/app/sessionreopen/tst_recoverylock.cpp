#include "testregistry.h"
#include "window/recoverylock.h"
#include "window/recoverystore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

// The lock beside a recovery copy: held by one open at a time, removed only by its holder, and taken
// away with a copy only when nobody holds it.
class TestRecoveryLock : public QObject
{
    Q_OBJECT

    static bool writeFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
    }

private Q_SLOTS:
    void heldAndRemovedByItsHolder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.lock"));
        RecoveryLock first(path);
        QVERIFY(!first.removeFile());
        QVERIFY(first.tryLock());
        QVERIFY(QFile::exists(path));
        RecoveryLock second(path);
        QVERIFY(!second.tryLock());

        QVERIFY(first.removeFile());
        QVERIFY(!first.isLocked());
        QVERIFY(!QFile::exists(path));
        // The next owner makes the file anew and holds it alone.
        QVERIFY(second.tryLock());
        QVERIFY(QFile::exists(path));
        QVERIFY(!first.tryLock());
        second.unlock();
        QVERIFY(QFile::exists(path));
        QVERIFY(first.tryLock());
    }

    // A crashed owner's lock file goes with its copy, by Discard or when the copy is set aside; a lock
    // still held stays.
    void copyTakesAFreeLockAlong_data()
    {
        QTest::addColumn<bool>("setAside");
        QTest::addColumn<bool>("held");
        QTest::newRow("discarded") << false << false;
        QTest::newRow("set aside") << true << false;
        QTest::newRow("discarded, held") << false << true;
    }

    void copyTakesAFreeLockAlong()
    {
        QFETCH(bool, setAside);
        QFETCH(bool, held);
        QTemporaryDir dir;
        const RecoveryStore store(dir.path());
        const QUuid id = QUuid::createUuid();
        QVERIFY(writeFile(store.sessionPath(id)));
        QVERIFY(store.writeRecord(id, QDateTime::currentDateTimeUtc(), QString(), nullptr));
        QVERIFY(writeFile(store.lockPath(id)));
        const QList<RecoveryCopy> copies = store.orphans();
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies.first().lockPath, store.lockPath(id));

        RecoveryLock owner(store.lockPath(id));
        if (held)
            QVERIFY(owner.tryLock());
        if (setAside)
            store.setAside(copies.first());
        else
            RecoveryStore::discard(copies.first());
        QVERIFY(!QFile::exists(store.sessionPath(id)));
        QCOMPARE(QFile::exists(store.lockPath(id)), held);
    }
};

MIRELO_TEST(TestRecoveryLock)
#include "tst_recoverylock.moc"
