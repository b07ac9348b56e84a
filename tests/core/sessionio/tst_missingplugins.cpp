/*
 * Checks how loading and saving fail when no session plug-in is known. Each test starts from a
 * session with a file name, makes one request, lets it settle, and then compares the recorded
 * events, the busy state and the file name with what stood before.
 */
#include "thrownmessage.h"
#include "sessioniofixture.h"
#include "testregistry.h"

#include <QDebug>
#include <QtTest>

#include <stdexcept>

using namespace sessionio;

namespace {

// Collects the debug output for the life of the object.
class DebugCapture
{
public:
    // A Qt message handler is a plain function pointer without an object, so the lines live in a
    // static list. It outlasts the object and must be emptied here, or an earlier capture would
    // show through.
    DebugCapture() { s_lines().clear(), m_previous = qInstallMessageHandler(&DebugCapture::handle); }
    ~DebugCapture() { qInstallMessageHandler(m_previous); }
    QStringList lines() const { return s_lines(); }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text) { s_lines() << text; }
    static QStringList &s_lines()
    {
        static QStringList lines;
        return lines;
    }
    QtMessageHandler m_previous = nullptr;
};

} // namespace

// A plug-in manager that found no session plug-ins.
class TestMissingSessionPlugins : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(Plugins().names().isEmpty()); }

    void init()
    {
        // Runs before each test. The file name set below is the marker that a failed request must
        // leave alone.
        QSettings().clear();
        Session().newSession();
        QVERIFY(settle());
        Session().setSessionFileName(QStringLiteral("/d/before.mi4"));
    }

    void withoutTheReader()
    {
        Recorder recorder;
        QCOMPARE(thrownMessage([] { Session().loadSession(QStringLiteral("/d/s.mi4")); }),
                 QStringLiteral("Couldn't find a plugin by name: HDFSessionImporter"));
        QVERIFY(settle());
        // The import is announced before the plug-in lookup throws, so a begin event stands
        // without an end event.
        QCOMPARE(recorder.events(), QStringList(QStringLiteral("beginSessionImport")));
        QVERIFY(!Session().ioInProgress());
        QCOMPARE(Session().sessionFileName(), QStringLiteral("/d/before.mi4"));
    }

    void withoutTheLegacyImporter()
    {
        Recorder recorder;
        DebugCapture capture;
        // With a .pxp file the missing importer is reported as debug output, not as an exception.
        Session().loadSession(QStringLiteral("/d/old.pxp"));
        QVERIFY(settle());
        QVERIFY(capture.lines().contains(
            QStringLiteral("Attemped to load mirelo 3 session but couldn't get the mirelo 3 importer!")));
        QCOMPARE(recorder.events(), QStringList(QStringLiteral("beginSessionImport")));
        QVERIFY(!Session().ioInProgress());
        QCOMPARE(Session().sessionFileName(), QStringLiteral("/d/before.mi4"));
    }

    void withoutTheWriter()
    {
        Recorder recorder;
        QCOMPARE(thrownMessage([] { Session().saveSession(QStringLiteral("/d/new.mi4")); }),
                 QStringLiteral("Couldn't find a plugin by name: HDFSessionExporter"));
        QVERIFY(settle());
        // Unlike a load, the failed save announces nothing.
        QVERIFY(recorder.events().isEmpty());
        QVERIFY(!Session().ioInProgress());
        QCOMPARE(Session().sessionFileName(), QStringLiteral("/d/before.mi4"));
    }
};

MIRELO_TEST(TestMissingSessionPlugins)
#include "tst_missingplugins.moc"
