/*
 * Checks async::cgroupCoreQuota, which gets the root of a control group tree and the text naming
 * the process's own groups, and answers in whole cores, with 0 for no limit. Each row gives the
 * files to write, that text and the expected cores; the test lays the files out in a temporary
 * directory and asks there. The rows cover the unified layout, with quota and period together in
 * cpu.max, and the per-controller layout, which keeps them in two files.
 */
#include "async/cgroupcorequota.h"
#include "testregistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// A control group's CPU quota read from a tree of files laid out as the kernel's.
class TestCgroupCoreQuota : public QObject
{
    Q_OBJECT

    using Files = QList<QPair<QString, QByteArray>>;

    static void lay(const QString &root, const Files &files)
    {
        for (const auto &file : files) {
            // cleanPath resolves the ".." in the text, so "../outside/cpu.max" lands in a
            // directory next to the mount.
            const QString path = QDir::cleanPath(root + QLatin1Char('/') + file.first);
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(file.second);
        }
    }

private Q_SLOTS:
    void quotaOfTheGroup_data()
    {
        QTest::addColumn<Files>("files");
        QTest::addColumn<QByteArray>("self");
        QTest::addColumn<int>("cores");
        const QByteArray job = "0::/batch/job7\n";
        QTest::newRow("unified, none") << Files{{"batch/job7/cpu.max", "max 100000\n"}} << job << 0;
        QTest::newRow("unified, two") << Files{{"batch/job7/cpu.max", "200000 100000\n"}} << job << 2;
        // 150000 / 100000 is 1.5 cores, which has to become 2 and not 1.
        QTest::newRow("unified, part of a core rounds up")
            << Files{{"batch/job7/cpu.max", "150000 100000\n"}} << job << 2;
        // The group allows 4 cores and its parent 1; the smallest limit on the way up counts.
        QTest::newRow("unified, the parent is tighter")
            << Files{{"batch/cpu.max", "100000 100000\n"}, {"batch/job7/cpu.max", "400000 100000\n"}} << job << 1;
        // The directory batch/job7 does not exist under this root, so the limit of 3 has to come
        // from the root's own file.
        QTest::newRow("unified, the group itself is not mounted here")
            << Files{{"cpu.max", "300000 100000\n"}} << job << 3;
        QTest::newRow("unified, nonsense") << Files{{"batch/job7/cpu.max", "lots\n"}} << job << 0;
        // The file outside would give 1 core, so the expected 0 shows that the ".." in the group's
        // path was not followed.
        QTest::newRow("unified, no way out of the mount")
            << Files{{"cpu.max", "max 100000\n"}, {"../outside/cpu.max", "100000 100000\n"}}
            << QByteArray("0::/../outside\n") << 0;
        // The memory line comes first and all lines share one path, so the controller names must
        // decide which directory is read.
        const QByteArray old = "12:memory:/docker/abc\n4:cpu,cpuacct:/docker/abc\n1:name=systemd:/docker/abc\n";
        QTest::newRow("per controller, four")
            << Files{{"cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "400000\n"},
                     {"cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n"}}
            << old << 4;
        // A quota of -1 is the kernel's way to write "no limit" in this layout.
        QTest::newRow("per controller, none")
            << Files{{"cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "-1\n"},
                     {"cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n"}}
            << old << 0;
        QTest::newRow("per controller, a memory limit is no CPU quota")
            << Files{{"memory/docker/abc/cpu.cfs_quota_us", "100000\n"},
                     {"memory/docker/abc/cpu.cfs_period_us", "100000\n"}}
            << old << 0;
        QTest::newRow("no file") << Files{} << job << 0;
        // The root has a limit of 1 core, but without a line for the process's own group it is not
        // applied.
        QTest::newRow("empty self") << Files{{"cpu.max", "100000 100000\n"}} << QByteArray() << 0;
    }

    void quotaOfTheGroup()
    {
        QFETCH(Files, files);
        QFETCH(QByteArray, self);
        QFETCH(int, cores);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // The mount one level down, so that a file can lie beside it.
        const QString mount = root.filePath(QStringLiteral("cgroup"));
        lay(mount, files);
        QCOMPARE(async::cgroupCoreQuota(mount, self), cores);
    }
};

MIRELO_TEST(TestCgroupCoreQuota)
#include "tst_cgroupcorequota.moc"
