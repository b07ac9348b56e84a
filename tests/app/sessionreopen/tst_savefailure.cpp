/*
 * Saves the small session in a child process, first without limits and then under a condition that
 * makes the write fail, and compares the target file before and after. The child reports through
 * its last output line: SAVED, or FAILED with the reason. Each data row gives the extra arguments
 * for the child, whether the folder is made read-only, and the system's words to expect. The last
 * test saves inside this process instead, into a deleted folder, and reads the message box that
 * appears under the window.
 */
#include "childprocess.h"
#include "session/sessionioevents.h"
#include "smallreal.h"
#include "testpaths.h"
#include "testregistry.h"
#include "window/plenarwindow.h"

#include <QMessageBox>
#include <QtTest>

#include <unistd.h>

// A save that fails keeps the file that was there, byte for byte, and says why.
class TestSaveFailure : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The child's last line after saving the small session to target.
    static QString childSave(const QString &target, const QStringList &extra)
    {
        const ChildProcess::Outcome outcome = ChildProcess::run(
            testPath(MIRELO_REOPEN_CHILD), QStringList{QStringLiteral("save"), target} + extra, 120000);
        // After a hang or a crash the output may be cut short, so it is not used. The text
        // returned here matches neither SAVED nor the FAILED prefix, so the caller's check fails
        // and prints it.
        if (!outcome.inTime || outcome.crashed)
            return QStringLiteral("child did not end (%1)").arg(outcome.exitCode);
        // Trimmed first, because a closing newline would otherwise make the last element empty.
        // split gives at least one element, so last() is valid even when the child printed
        // nothing.
        const QStringList lines = QString::fromLocal8Bit(outcome.output).trimmed().split(QLatin1Char('\n'));
        return lines.last();
    }

    static QByteArray bytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!smallreal::available())
            QSKIP("the real exports are not beside this checkout");
        // Reachable by the unprivileged child.
        QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFile::ExeOther | QFile::ReadOther |
                                                QFile::ExeGroup | QFile::ReadGroup);
    }

    void oldFileKeptAndReasonGiven_data()
    {
        QTest::addColumn<QStringList>("limits");
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::addColumn<QString>("reason");
        // As root, a read-only folder stops only another user: the child saves as "nobody".
        QTest::newRow("read-only folder")
            << QStringList{QStringLiteral("--nobody")} << true << QStringLiteral("Permission denied");
        // The folder stays writable here. The limit only bites because the test insists that the
        // saved file is larger than 200000 bytes.
        QTest::newRow("full file system") << QStringList{QStringLiteral("--fsize"), QStringLiteral("200000")} << false
                                          << QStringLiteral("File too large");
    }

    void oldFileKeptAndReasonGiven()
    {
        QFETCH(QStringList, limits);
        QFETCH(bool, readOnlyFolder);
        QFETCH(QString, reason);
        const QString folder =
            m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        QVERIFY(QDir().mkpath(folder));
        const QString target = QDir(folder).filePath(QStringLiteral("session.mi4"));
        QCOMPARE(childSave(target, {}), QStringLiteral("SAVED"));
        const QByteArray before = bytes(target);
        QVERIFY(before.size() > 200000);
        if (readOnlyFolder)
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        // With the file itself open to others, only the folder's mode can refuse the child. A save
        // that wrote into the old file in place would get through and be caught by the byte
        // comparison.
        QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOther);

        const QString line = childSave(target, limits);
        // Done before the checks, since a failing check returns at once and the temporary
        // directory could then not be emptied by an ordinary user.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY2(line.startsWith(QLatin1String("FAILED Error: Couldn't save session: ") + target), qPrintable(line));
        QVERIFY2(line.contains(reason), qPrintable(line));
        QVERIFY(bytes(target) == before);
        // Nothing half-written is left beside it.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("session.mi4")});
        // An independent reader still reads the old file.
        QProcess h5ls;
        h5ls.start(QStringLiteral("h5ls"), {target});
        // This is also false when h5ls cannot be started, so a machine without the tool fails the
        // test.
        QVERIFY(h5ls.waitForFinished(60000));
        QCOMPARE(h5ls.exitCode(), 0);
        QVERIFY(h5ls.readAllStandardOutput().contains("SelectionGroups"));
    }

    // The folder went away: the window says so and why, without waiting for an answer.
    void removedFolderShownInTheWindow()
    {
        PlenarWindow window;
        const QString problem = smallreal::build();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QString folder = m_dir.filePath(QStringLiteral("gone"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QDir(folder).removeRecursively());
        QSignalSpy failed(Session().events(), &SessionIoEvents::saveFailed);
        Session().saveSession(QDir(folder).filePath(QStringLiteral("s.mi4")));
        QTRY_COMPARE(failed.count(), 1);
        QVERIFY(Session().sessionModified());
        QMessageBox *box = nullptr;
        // The search is repeated until the box exists, and the assignment keeps the pointer for
        // the checks below.
        QTRY_VERIFY((box = window.findChild<QMessageBox *>(QStringLiteral("saveFailedBox"))) != nullptr);
        QVERIFY2(box->text().contains(QStringLiteral("No such file or directory")), qPrintable(box->text()));
        QVERIFY(box->text().contains(QStringLiteral("has not been changed")));
        box->close();
    }
};

MIRELO_TEST(TestSaveFailure)
#include "tst_savefailure.moc"
