/*
 * Checks two things about a freshly loaded library: that the element database is built in as a
 * resource identical to the source file, and that a session's citations start with the system
 * reference and hold no duplicates.
 */
#include "session/sessionmanager.h"
#include "testpaths.h"
#include "testregistry.h"

#include <QFile>
#include <QFileInfo>
#include <QResource>
#include <QtTest>

// Nothing of the library is called before the first test: the resource must be there from load.
class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void databaseIsRegisteredAtLoad()
    {
        const QResource resource(QStringLiteral(":/elements.db"));
        QVERIFY(resource.isValid());
        // Stored uncompressed, the resource's size can be compared directly with that of the file
        // on disk.
        QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);

        const qint64 committed = QFileInfo(testPath(MIRELO_ELEMENTS_DB)).size();
        QVERIFY(committed > 0);
        QCOMPARE(resource.size(), committed);

        QFile file(QStringLiteral(":/elements.db"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.size(), committed);
        QFile source(testPath(MIRELO_ELEMENTS_DB));
        QVERIFY(source.open(QIODevice::ReadOnly));
        // Equal sizes do not prove equal contents, so the bytes are compared too.
        QVERIFY(file.readAll() == source.readAll());
    }

    void citationsAreASet()
    {
        // A local session, so citations gathered elsewhere do not count. Reference 0 is present
        // from the start; adding it again, or adding another one twice, must not enlarge the set.
        SessionManager session;
        const QString system = SessionManager::references.value(SessionManager::Reference(0));
        QCOMPARE(session.thingsToCite(), QSet<QString>{system});

        const QString imaging = SessionManager::references.value(SessionManager::Reference(3));
        session.appendCitation(imaging);
        session.appendCitation(imaging);
        session.appendCitation(system);
        QCOMPARE(session.thingsToCite(), (QSet<QString>{system, imaging}));
    }
};

MIRELO_TEST(TestStartup)
#include "tst_startup.moc"
