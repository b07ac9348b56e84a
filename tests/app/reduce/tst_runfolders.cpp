#include "reduce/outputstage.h"
#include "reduce/runfolders.h"
#include "testregistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/time.h>
#include <unistd.h>

// Folders of runs that were killed are removed by the next run; those of live runs, and anything that
// is not such a folder, stay.
class TestRunFolders : public QObject
{
    Q_OBJECT

    static bool touch(const QString &path, const QByteArray &bytes = "x")
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    // A folder with a file in a subfolder, and an empty lock file when asked.
    static bool makeRun(const QDir &parent, const QString &name, bool lockFile)
    {
        QDir run(parent.filePath(name));
        return parent.mkpath(name + QStringLiteral("/sub")) && touch(run.filePath(QStringLiteral("sub/a.json"))) &&
               (!lockFile || touch(run.filePath(QString::fromLatin1(RunFolders::lockName)), QByteArray()));
    }

    static bool age(const QString &path, int seconds)
    {
        struct timeval times[2] {};
        ::gettimeofday(&times[0], nullptr);
        times[0].tv_sec -= seconds;
        times[1] = times[0];
        return ::utimes(QFile::encodeName(path).constData(), times) == 0;
    }

private Q_SLOTS:
    void sweepRemovesOnlyWhatNobodyHolds()
    {
        QTemporaryDir root;
        const QDir parent(root.filePath(QStringLiteral("base")));
        QVERIFY(QDir().mkpath(parent.path()));
        // Held by this process, held by another open (as a live run would), free, and without a lock
        // file: recent, and two hours old.
        QVERIFY(makeRun(parent, QStringLiteral("run-mine01"), false));
        QVERIFY(RunFolders::claim(parent.filePath(QStringLiteral("run-mine01"))));
        QVERIFY(makeRun(parent, QStringLiteral("run-live01"), true));
        const int other = ::open(QFile::encodeName(parent.filePath(QStringLiteral("run-live01/.run.lock"))).constData(),
                                 O_RDWR | O_CLOEXEC);
        QVERIFY(other >= 0 && ::flock(other, LOCK_EX | LOCK_NB) == 0);
        QVERIFY(makeRun(parent, QStringLiteral("run-dead01"), true));
        QVERIFY(makeRun(parent, QStringLiteral("run-young1"), false));
        QVERIFY(makeRun(parent, QStringLiteral("run-old001"), false));
        QVERIFY(age(parent.filePath(QStringLiteral("run-old001")), 7200));
        // Not of the kind: another name, another length, a file, and a link to a free run elsewhere.
        QVERIFY(makeRun(parent, QStringLiteral("keep-dead01"), true));
        QVERIFY(makeRun(parent, QStringLiteral("run-dead0123"), true));
        QVERIFY(touch(parent.filePath(QStringLiteral("run-file01"))));
        QVERIFY(makeRun(QDir(root.path()), QStringLiteral("elsewhere"), true));
        QVERIFY(QFile::link(root.filePath(QStringLiteral("elsewhere")), parent.filePath(QStringLiteral("run-link01"))));

        QCOMPARE(RunFolders::sweep(parent.path(), QStringLiteral("run-")), 2);
        const QStringList left = parent.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        QCOMPARE(left, (QStringList{"keep-dead01", "run-dead0123", "run-file01", "run-link01", "run-live01",
                                    "run-mine01", "run-young1"}));
        QVERIFY(QFile::exists(root.filePath(QStringLiteral("elsewhere/sub/a.json"))));

        // Given up, each goes with the next sweep.
        ::close(other);
        RunFolders::release(parent.filePath(QStringLiteral("run-mine01")));
        QCOMPARE(RunFolders::sweep(parent.path(), QStringLiteral("run-")), 2);
        QVERIFY(!parent.exists(QStringLiteral("run-live01")) && !parent.exists(QStringLiteral("run-mine01")));
    }

    // A free lock may be another machine's on a shared file system: its folder is left for a day; a lock
    // of this machine, or one without a name, is free as it looks.
    void anotherMachinesFolderWaitsADay_data()
    {
        QTest::addColumn<QByteArray>("holder");
        QTest::addColumn<int>("ageHours");
        QTest::addColumn<bool>("removed");
        char name[256] = {};
        QVERIFY(::gethostname(name, sizeof(name) - 1) == 0);
        const QByteArray here(name);
        QTest::newRow("another machine, recent") << QByteArray("node-17.cluster 4242\n") << 2 << false;
        QTest::newRow("another machine, a day old") << QByteArray("node-17.cluster 4242\n") << 25 << true;
        QTest::newRow("this machine, recent") << here + " 4242\n" << 0 << true;
        QTest::newRow("no name") << QByteArray() << 0 << true;
    }

    void anotherMachinesFolderWaitsADay()
    {
        QFETCH(QByteArray, holder);
        QFETCH(int, ageHours);
        QFETCH(bool, removed);
        QTemporaryDir root;
        const QDir parent(root.path());
        QVERIFY(makeRun(parent, QStringLiteral("run-held01"), false));
        QVERIFY(touch(parent.filePath(QStringLiteral("run-held01/.run.lock")), holder));
        QVERIFY(age(parent.filePath(QStringLiteral("run-held01")), ageHours * 3600));
        QCOMPARE(RunFolders::sweep(parent.path(), QStringLiteral("run-")), removed ? 1 : 0);
        QCOMPARE(parent.exists(QStringLiteral("run-held01")), !removed);
    }

    // A claimed folder's lock names this machine and process.
    void claimNamesItsHolder()
    {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("run-named1"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(RunFolders::claim(folder));
        QFile lock(QDir(folder).filePath(QStringLiteral(".run.lock")));
        QVERIFY(lock.open(QIODevice::ReadOnly));
        char name[256] = {};
        QVERIFY(::gethostname(name, sizeof(name) - 1) == 0);
        QCOMPARE(lock.readAll(), QByteArray(name) + ' ' + QByteArray::number(qint64(::getpid())) + '\n');
        RunFolders::release(folder);
    }

    // Staged outputs: a killed run's stage goes when the next one stages beside it; the stage's lock
    // file is not put in place with the outputs, nor left behind.
    void stageSweepsAndPlacesOnlyOutputs()
    {
        QTemporaryDir root;
        const QDir out(root.path());
        QVERIFY(makeRun(out, QStringLiteral(".mirelo-reduce-killed"), true));
        const QString target = out.filePath(QStringLiteral("t.csv"));
        {
            OutputStage stage;
            QString error;
            QVERIFY2(stage.add(target, error), qPrintable(error));
            QVERIFY(!out.exists(QStringLiteral(".mirelo-reduce-killed")));
            QVERIFY(touch(stage.stagedPath(target)));
            QStringList placed;
            QVERIFY2(stage.commit(placed, error), qPrintable(error));
            QCOMPARE(placed, QStringList{target});
        }
        QCOMPARE(out.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"t.csv"});
    }
};

MIRELO_TEST(TestRunFolders)
#include "tst_runfolders.moc"
