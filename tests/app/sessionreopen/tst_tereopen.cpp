#include "plugins/abstractexporter.h"
#include "plugins/abstractimporter.h"
#include "realdatasession.h"
#include "reopenkit.h"
#include "testregistry.h"

#include <QRegularExpression>
#include <QScopedPointer>
#include <QtTest>

using namespace terealdata;

// The trace-elements session of the real exports: saved, reopened in a new session and processed again.
class TestTraceElementsReopen : public QObject
{
    Q_OBJECT

    RealSession m_real;
    QTemporaryDir m_dir;

    // Runs the holder's scheme with the settings it holds, on a worker as the session window does.
    static bool runAsHeld()
    {
        const bool finished = terealdata::runOnWorker(DataProcessor::instance()->traceElements());
        QCoreApplication::processEvents();
        return finished;
    }

    static QString withoutMessages(QString dump)
    {
        static const QRegularExpression messages(QStringLiteral("ATTRIBUTE \"Messages\" \\{.*?\\n   \\}\\n"),
                                                 QRegularExpression::DotMatchesEverythingOption);
        return dump.remove(messages);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!m_real.available())
            QSKIP(qPrintable(m_real.missing()));
        // A record keeps the path it was imported from and an opened one its absolute form: the same
        // when the path is already canonical, as a file dialog's is.
        m_real.folder = QDir(m_real.folder).canonicalPath();
        QVERIFY(m_real.load());
        m_real.useMaterials();
        Plugins().findPlugins();
        const QScopedPointer<AbstractExporter> writer(Plugins().sessionExporter());
        const QScopedPointer<AbstractImporter> reader(Plugins().sessionImporter());
        QVERIFY(writer && reader);
    }

    void savedReopenedAndProcessedAgain()
    {
        const QString problem = m_real.importAll();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_real.makeSelections();
        QVERIFY(m_real.runScheme(true, true));
        DataProcessor *holder = DataProcessor::instance();
        holder->traceElements()->setSetting(QStringLiteral("exceptions"),
                                            QVariantMap{{QStringLiteral("Mn55"), QStringLiteral("G_NIST612")}});
        holder->uPbGeochronology()->setSetting(QStringLiteral("MaskCutoff"), 2500);
        holder->secondaryCheck()->setSetting(QStringLiteral("RefMat"), QStringLiteral("G_NIST612"));
        holder->secondaryCheck()->setSetting(QStringLiteral("Default Accuracy Alarm Value"), 21.5);
        holder->secondaryCheck()->setEnabled(true);
        holder->concordiaAge()->setSetting(QStringLiteral("Conf"), 0.99);
        QVERIFY(runAsHeld());
        const reopen::Snapshot before = reopen::snapshot();
        const QMap<QString, QString> settings = reopen::heldSettings();
        QVERIFY(settings.value(QStringLiteral("Trace Elements Next")).contains(QStringLiteral("G_NIST612")));

        const QString first = m_dir.filePath(QStringLiteral("te.mi4"));
        QVERIFY(reopen::save(first));
        // The file's id and its content are the session's, not a new one's.
        const QUuid id = Session().uuid();
        DataModel tree;
        QVERIFY(reopen::reopen(first));
        QCOMPARE(Session().uuid(), id);

        // Every scheme and QA/QC setting is back; the tree marks the primary material.
        const QString changed = reopen::settingsDifference(settings);
        QVERIFY2(changed.isEmpty(), qPrintable(changed));
        const QString marks = reopen::primaryMarkProblem(
            tree, QStringLiteral("G_NIST610"), QStringLiteral("(TE Primary RM)"), QStringLiteral("G_NIST612"));
        QVERIFY2(marks.isEmpty(), qPrintable(marks));

        // The results as they were read back, then processed again with what was restored: the same.
        QString diff = reopen::difference(before, reopen::snapshot());
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("as read: ") + diff));
        QVERIFY(runAsHeld());
        diff = reopen::difference(before, reopen::snapshot());
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("processed again: ") + diff));

        // Saved again without a change: the same objects and attributes for an independent reader.
        QVERIFY(reopen::reopen(first));
        const QString second = m_dir.filePath(QStringLiteral("te-again.mi4"));
        QVERIFY(reopen::save(second));
        QString error;
        const QString a = reopen::dump(first, &error);
        QVERIFY2(!a.isEmpty(), qPrintable(error));
        const QString b = reopen::dump(second, &error);
        QVERIFY2(!b.isEmpty(), qPrintable(error));
        QVERIFY(a.contains(QStringLiteral("ATTRIBUTE \"Messages\"")));
        const QString plainA = withoutMessages(a);
        const QString plainB = withoutMessages(b);
        if (plainA != plainB) {
            const QStringList la = plainA.split(QLatin1Char('\n'));
            const QStringList lb = plainB.split(QLatin1Char('\n'));
            int i = 0;
            while (i < la.size() && i < lb.size() && la.at(i) == lb.at(i))
                ++i;
            QFAIL(qPrintable(QStringLiteral("line %1: %2 | %3").arg(i).arg(la.value(i), lb.value(i))));
        }
    }
};

MIRELO_TEST(TestTraceElementsReopen)
#include "tst_tereopen.moc"
