/*
 * Checks how an importer is picked for a file name and what happens when none fits. The plug-ins
 * are loaded once before the other slots, since the choice is made among those found. The paths
 * are never created here, so the choice rests on the name alone.
 */
#include "import/importerchoice.h"
#include "import/importhelper.h"
#include "plugins/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "session/sessionmanager.h"
#include "store/datamanager.h"
#include "testregistry.h"

#include <QtTest>

#include <memory>

// Two plug-ins of the test tree read ".csv" files.
class TestImporterChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Plugins().findPlugins(); }

    void lastAcceptingNameWins()
    {
        const auto names = Plugins().importerMetaData().keys();
        // Both plug-ins must be present, or the check below would pass without there having been a
        // choice.
        QVERIFY(names.contains(QStringLiteral("TreeCsvImporter")));
        QVERIFY(names.contains(QStringLiteral("TreeTextImporter")));
        // The unique_ptr takes ownership of the returned importer; a null result means that none
        // accepts the name.
        std::unique_ptr<AbstractImporter> chosen(chooseImporter(QStringLiteral("/data/run.csv")));
        QVERIFY(chosen);
        QCOMPARE(QString::fromLatin1(chosen->metaObject()->className()), QStringLiteral("TreeTextImporter"));
        std::unique_ptr<AbstractImporter> none(chooseImporter(QStringLiteral("/data/run.xyz")));
        QVERIFY(!none);
    }

    void noImporterLeavesTheStoreAlone()
    {
        DataManager &store = *Session().data();
        // Emptying the store first makes the two closing checks show that the failed import added
        // nothing.
        store.reset();
        try {
            ImportHelper::importFile(QStringLiteral("/data/run.xyz"));
            QFAIL("no exception");
        } catch (const std::runtime_error &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("No importer found for file"));
        }
        QVERIFY(store.importedMassSpecFiles().isEmpty());
        QVERIFY(store.timeSeriesList(TimeSeriesData::tsInput, QVariantMap()).isEmpty());
    }
};

MIRELO_TEST(TestImporterChoice)
#include "tst_importerchoice.moc"
