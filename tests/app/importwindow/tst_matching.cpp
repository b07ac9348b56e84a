/*
 * Checks how sample names become destination group names, first on a bare DestinationMatcher fed
 * from a table, then through the window's own matching command. In the table part one matcher sees
 * a row's names in turn, so an earlier name can become the destination of a later one. In the
 * window part the destinations are read back from the log model, whose signals are counted to see
 * how the change was announced.
 */
#include "import/destinationmatcher.h"
#include "import/importsettings.h"
#include "testregistry.h"
#include "windowfixture.h"

#include <QSignalSpy>
#include <QtTest>

// Sample names matched to reference materials and to each other.
class TestMatching : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { wfx::clearWindowSettings(); }
    void cleanupTestCase() { wfx::setMaterials({}); }

    void destinations_data()
    {
        QTest::addColumn<QStringList>("materials");
        QTest::addColumn<bool>("removeSuffixes");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("destinations");
        // ABCXY shares three of five characters with ABCDE, 3/5 = 0.6, and a match needs more than
        // the cutoff, so it keeps its own name; ABCDX shares four, 0.8, and takes the material.
        QTest::newRow("similarity exactly at the cutoff is no match")
            << QStringList{"ABCDE"} << true << QStringList{"ABCXY", "ABCDX"} << QStringList{"ABCXY", "ABCDE"};
        QTest::newRow("suffixes removed")
            << QStringList{} << true << QStringList{"Zircon_A_1", "Zircon_A_2", "Zircon_A_3"}
            << QStringList{"Zircon_A", "Zircon_A", "Zircon_A"};
        // With no materials and nothing stripped, the first name becomes the group that the two
        // similar names after it join.
        QTest::newRow("suffixes kept") << QStringList{} << false
                                       << QStringList{"Zircon_A_1", "Zircon_A_2", "Zircon_A_3"}
                                       << QStringList{"Zircon_A_1", "Zircon_A_1", "Zircon_A_1"};
        QTest::newRow("blanks ignored, the material's spelling kept")
            << QStringList{"NIST610"} << true << QStringList{"NIST 610"} << QStringList{"NIST610"};
        QTest::newRow("first of equally similar materials")
            << QStringList{"ABCD1", "ABCD2"} << true << QStringList{"ABCDX"} << QStringList{"ABCD1"};
        // Only the last suffix goes, so A_1_2 becomes A_1; Spot3 has no separator before its digit
        // and stays whole.
        QTest::newRow("suffix forms") << QStringList{} << true << QStringList{"NIST610_1", "91500-r2", "A_1_2", "Spot3"}
                                      << QStringList{"NIST610", "91500", "A_1", "Spot3"};
    }

    void destinations()
    {
        QFETCH(QStringList, materials);
        QFETCH(bool, removeSuffixes);
        QFETCH(QStringList, names);
        QFETCH(QStringList, destinations);
        DestinationMatcher matcher(materials, 0.6, removeSuffixes);
        QStringList got;
        for (const QString &name : names)
            got << matcher.destination(name);
        QCOMPARE(got, destinations);
    }

    // The window's run: every row in model order, hand-made destinations overwritten, one reset.
    void windowMatchesEveryRow()
    {
        wfx::setMaterials({{"G_NIST610", 10, false}});
        Settings::setNameMatchingRemoveSuffixes(Settings::instance(), true);
        ImportWidget w;
        wfx::logModel(&w)->appendLogFile(
            wfx::logFile({wfx::sample("G_NIST610_1", 0, 10, "hand"), wfx::sample("Zr_1", 20, 30),
                          wfx::sample("Zr_2", 40, 50), wfx::sample("G_NIST610_2", 60, 70, "", 0, true)}));
        // The spies are made after the samples are appended, so they count only what
        // matchDestinations() emits.
        QSignalSpy resets(wfx::logModel(&w), &QAbstractItemModel::modelReset);
        QSignalSpy changes(wfx::logModel(&w), &QAbstractItemModel::dataChanged);
        w.matchDestinations();
        QCOMPARE(resets.count(), 1);
        QCOMPARE(changes.count(), 0);
        QStringList got;
        for (const LogSample &s : wfx::logModel(&w)->samples())
            got << s.destination;
        QCOMPARE(got, QStringList({"G_NIST610", "Zr", "Zr", "G_NIST610"}));
    }
};

MIRELO_TEST(TestMatching)
#include "tst_matching.moc"
