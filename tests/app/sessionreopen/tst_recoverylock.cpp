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

    static bool writeFile(const QString &path, const QByteArray &bytes = "x")
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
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
        QVERIFY(first.nameHolder());
        QCOMPARE(first.holderMachine(), RecoveryLock::thisMachine());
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
        QVERIFY(writeFile(store.lockPath(id), QByteArray()));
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

    // A free lock another machine named may be held there unseen (a home folder shared between
    // machines): its copy is offered only once it is a day old. One of this machine, or unnamed, is.
    void anotherMachinesCopyWaitsADay_data()
    {
        QTest::addColumn<QByteArray>("holder");
        QTest::addColumn<int>("ageHours");
        QTest::addColumn<bool>("offered");
        QTest::newRow("another machine, recent") << QByteArray("lab-pc-2 4242\n") << 2 << false;
        QTest::newRow("another machine, a day old") << QByteArray("lab-pc-2 4242\n") << 25 << true;
        QTest::newRow("this machine") << RecoveryLock::thisMachine().toUtf8() + " 4242\n" << 0 << true;
        QTest::newRow("unnamed") << QByteArray() << 0 << true;
    }

    void anotherMachinesCopyWaitsADay()
    {
        QFETCH(QByteArray, holder);
        QFETCH(int, ageHours);
        QFETCH(bool, offered);
        QTemporaryDir dir;
        const RecoveryStore store(dir.path());
        const QUuid id = QUuid::createUuid();
        QVERIFY(writeFile(store.sessionPath(id)));
        QVERIFY(store.writeRecord(id, QDateTime::currentDateTimeUtc().addSecs(-3600 * ageHours), QString(), nullptr));
        QVERIFY(writeFile(store.lockPath(id), holder));
        QCOMPARE(store.orphans().size(), offered ? 1 : 0);
    }

    // The lock of a session that ended before its first copy is removed at the next start, unless it
    // is held, another machine named it within a day, or a copy stands beside it.
    void strayLockRemovedWhenFree_data()
    {
        QTest::addColumn<QByteArray>("holder");
        QTest::addColumn<int>("ageHours");
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("withCopy");
        QTest::addColumn<bool>("removed");
        QTest::newRow("free") << RecoveryLock::thisMachine().toUtf8() + " 4242\n" << 0 << false << false << true;
        QTest::newRow("held") << QByteArray() << 0 << true << false << false;
        QTest::newRow("another machine, recent") << QByteArray("lab-pc-2 4242\n") << 2 << false << false << false;
        QTest::newRow("another machine, a day old") << QByteArray("lab-pc-2 4242\n") << 25 << false << false << true;
        QTest::newRow("beside a copy") << QByteArray() << 0 << false << true << false;
    }

    void strayLockRemovedWhenFree()
    {
        QFETCH(QByteArray, holder);
        QFETCH(int, ageHours);
        QFETCH(bool, held);
        QFETCH(bool, withCopy);
        QFETCH(bool, removed);
        QTemporaryDir dir;
        const RecoveryStore store(dir.path());
        const QUuid id = QUuid::createUuid();
        const QString path = store.lockPath(id);
        QVERIFY(writeFile(path, holder));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600 * ageHours),
                                 QFileDevice::FileModificationTime));
        file.close();
        if (withCopy)
            QVERIFY(writeFile(store.sessionPath(id)));
        RecoveryLock owner(path);
        if (held)
            QVERIFY(owner.tryLock());

        store.removeStrayLocks();
        QCOMPARE(QFile::exists(path), !removed);
    }
};

MIRELO_TEST(TestRecoveryLock)
#include "tst_recoverylock.moc"
