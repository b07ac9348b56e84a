/*
 * Imports a real export through ImportHelper into the session's store and checks the channels and
 * total beam that result, then checks that ImportHelper has one instance across threads. The
 * plug-ins have to be found first, and the date format is stored before the import so that the
 * file's start can be read.
 */
#include "channels/timeseriesdata.h"
#include "import/importhelper.h"
#include "importfixture.h"
#include "plugins/pluginmanager.h"
#include "testregistry.h"

#include <QSettings>
#include <QtConcurrent>
#include <QtTest>

class TestImportService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Plugins().findPlugins(); }

    void importsARealFile()
    {
        const QString path = QStringLiteral(MIRELO_SHARED_DATA_DIR "/agilent/latools-test/STD-1.csv");
        if (!QFileInfo::exists(path))
            QSKIP("The folder of real exports is not there.");
        DataManager &store = *Session().data();
        store.reset();
        QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
        ImportHelper::importFile(path);
        auto channels = store.timeSeriesList(TimeSeriesData::tsInput, QVariantMap());
        // The total beam is listed among the input channels, so it is taken out of this local list
        // before the nine others are counted.
        const auto beamChannel = std::find_if(channels.begin(), channels.end(),
                                              [](const auto &c) { return c->name() == QStringLiteral("TotalBeam"); });
        QVERIFY(beamChannel != channels.end());
        channels.erase(beamChannel);
        QCOMPARE(channels.size(), 9);
        for (const auto &channel : channels) {
            QVERIFY(channel->time()->n_elem > 100);
            QCOMPARE(channel->timeMin(), channel->time()->min());
            QCOMPARE(channel->dataMax(), channel->data()->max());
        }
        const auto beam = store.totalBeam();
        QVERIFY(beam && beam->n_elem == store.indexTime()->n_elem);
        QSettings().remove(QStringLiteral("agilentDateFormat"));
    }

    void oneInstance()
    {
        // The two threads may ask at the same time, and both must still receive the same pointer.
        const QFuture<ImportHelper *> other = QtConcurrent::run([] { return ImportHelper::instance(); });
        QCOMPARE(ImportHelper::instance(), other.result());
    }
};

MIRELO_TEST(TestImportService)
#include "tst_importservice.moc"
