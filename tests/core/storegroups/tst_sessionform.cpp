/*
 * Checks that the state of the shared data store survives being written to a JSON object and read
 * back, and what a read makes of an empty object, bare file records and a repeated group name.
 * Most tests start from buildAndWrite, which resets the store, fills it and returns its JSON; they
 * then read a JSON object into the store and inspect the result. Session().data() is one store for
 * all tests, so each test sets it up anew instead of building on what the previous one left.
 */
#include "storefixture.h"
#include "testregistry.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

using namespace fx;

namespace {

// Data after 2012, so the laser log reads as a current one.
constexpr double kT0 = 1.6e9;

// Hands one block of two channels to the store as an importer does: data, sample, file record.
void loadBlock(DataManager &store, const QString &file, double start, int points)
{
    const QStringList names{"Ca43", "Si29"};
    // One point per second with both ends included: start kT0 + 1000 and 10 points give kT0 + 1000
    // to kT0 + 1009.
    Column time = arma::regspace<Column>(start, start + points - 1);
    Column ca(time.n_elem, arma::fill::ones), si(time.n_elem, arma::fill::value(2.0));
    // The map points at locals of this function, so the pointers are valid only until it returns.
    const QHash<QString, MireloArray *> data{{"Ca43", &ca}, {"Si29", &si}};
    // The time column counts seconds and Qt counts milliseconds. At about 1.6e12 the product no
    // longer fits a 32-bit integer, hence qint64.
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(qint64(start * 1000));
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(qint64(time.back() * 1000));
    // A failed QVERIFY returns from this helper only. The failure is recorded, but the caller goes
    // on with a store that lacks this block's sample and file record.
    QVERIFY(store.addRawDataToInputData(file, names, data, &time, from, to, points, "ICP-1"));
    store.appendSampleToSampleList(
        QSharedPointer<MireloSampleMetaData>::create(file, time.front(), time.back(), QDir(file)));
    auto record = QSharedPointer<ImportedMassSpecFile>::create(time.front(), time.back(), QDir(file),
                                                               QDateTime::currentDateTime(), points, names);
    record->setMachineName("ICP-1");
    store.appendFileToFileList(record);
}

QStringList names(const QList<ChannelPtr> &channels)
{
    QStringList out;
    for (const auto &c : channels)
        out << c->name();
    return out;
}

QStringList groupNames(const DataManager &store)
{
    return store.selectionGroupNames();
}

} // namespace

class TestSessionForm : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Two mass-spectrometer files, two groups and one laser log with one sample.
    QJsonObject buildAndWrite()
    {
        DataManager &store = *Session().data();
        store.reset();
        // The two blocks do not overlap: kT0 + 1000 to 1009 and kT0 + 2000 to 2009. Together they
        // make the 20 index times that roundTrip expects.
        loadBlock(store, m_dir.filePath("a.csv"), kT0 + 1000, 10);
        loadBlock(store, m_dir.filePath("b.csv"), kT0 + 2000, 10);
        store.calculateTotalBeam();
        // The order of creation matters to the tests: Gas must come back first and active, Zircon
        // second.
        auto gas = store.createSelectionGroup("Gas", SelectionGroup::sgBaseline);
        auto zircon = store.createSelectionGroup("Zircon", SelectionGroup::sgSample);
        addSelection(gas, kT0 + 1000, kT0 + 1003, "g1");
        // The two zircon selections lie in different files and are added against time order, the
        // later one first.
        addSelection(zircon, kT0 + 2001, kT0 + 2005, "z1");
        addSelection(zircon, kT0 + 1004, kT0 + 1008, "z0");
        const QString log = m_dir.filePath("log.csv");
        QFile file(log);
        // QVERIFY expands to a plain return and cannot be used in a function that returns a value,
        // so a failed setup ends the program through qFatal.
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the log");
        const QByteArray header = "Timestamp,Sequence Number,3,4,5,6,7,8,9,10,11,12,13,14\n";
        // Builds one log line of 14 fields to match the header; only the timestamp and the
        // eleventh field, the laser state, vary.
        const auto row = [](double at, const char *state) {
            return QDateTime::fromMSecsSinceEpoch(qint64(at * 1000)).toString("yyyy-MM-dd H:mm:ss.zzz").toUtf8() +
                   ",1,1,1,Spot,1,2,0,0,5," + state + ",10,Spot,35\n";
        };
        // The laser goes on at kT0 + 1001 and off at kT0 + 1005. This single on-off span is what
        // yields the one laser sample the tests count.
        file.write(header + row(kT0 + 1000, "Off") + row(kT0 + 1001, "On") + row(kT0 + 1005, "Off"));
        // Closing flushes the rows to disk before the importer opens the file by its path.
        file.close();
        if (!store.importLaserLog(log))
            qFatal("the laser log did not load");
        return store.write();
    }

private Q_SLOTS:
    void roundTrip()
    {
        const QJsonObject json = buildAndWrite();
        DataManager &store = *Session().data();
        // Taken before the reset, so the restored channels are compared with the list the store
        // really had, including any input channel it added itself.
        const QStringList inputs = names(store.timeSeriesList(TimeSeriesData::tsInput, {}));
        QVERIFY(json.contains("Results") && json.contains("Log Entries"));
        QCOMPARE(json.value("Selection Groups").toArray().at(1).toObject().value("Name").toString(),
                 QStringLiteral("Zircon"));

        // With the store emptied first, whatever is found after the read must have come from the
        // JSON.
        store.reset();
        store.read(json);
        QCOMPARE(groupNames(store), (QStringList{"Gas", "Zircon"}));
        QCOMPARE(store.activeSelectionGroup()->name(), QStringLiteral("Gas"));
        QCOMPARE(store.selectionGroup("Zircon")->count(), 2);
        // The back reference of a restored selection has to lead to the group the store itself
        // holds.
        QCOMPARE(store.selectionGroup("Zircon")->selections().first()->group(), store.selectionGroup("Zircon"));
        QCOMPARE(names(store.timeSeriesList(TimeSeriesData::tsInput, {})), inputs);
        QCOMPARE(store.indexTime()->n_elem, arma::uword(20));

        const auto files = store.importedFilesList();
        // Two mass-spectrometer records and then the log, in the order in which they were loaded.
        QCOMPARE(files.size(), 3);
        QCOMPARE(files.at(0)->fileType(), MireloImportedFile::MassSpec);
        QCOMPARE(files.at(0)->machineName(), QStringLiteral("ICP-1"));
        QCOMPARE(files.at(2)->fileType(), MireloImportedFile::LaserLog);
        QCOMPARE(store.samplesMetaDataList().size(), 2);
        QCOMPARE(store.importedMassSpecFiles().size(), 2);
        const auto logs = store.importedLaserLogFiles();
        QCOMPARE(logs.size(), 1);
        QCOMPARE(logs.first()->samples().size(), 1);
        QCOMPARE(store.laserLogSamples().size(), 1);
        QCOMPARE(logs.first()->samples().first(), store.laserLogSamples().first());
    }

    // The typed file lists are filled too, so unloading one restored file keeps the other's channels.
    void unloadAfterRead()
    {
        const QJsonObject json = buildAndWrite();
        DataManager &store = *Session().data();
        store.reset();
        store.read(json);
        // Unloading a.csv must drop its ten points from Ca43 and leave the ten of b.csv, which
        // start at kT0 + 2000.
        store.unloadFileData(m_dir.filePath("a.csv"));
        const ChannelPtr ca = store.timeSeries("Ca43", TimeSeriesData::tsInput);
        QCOMPARE(ca->length(), 10);
        QCOMPARE(ca->time()->front(), kT0 + 2000.0);
    }

    // Reads an empty object into a store that is still full, with no reset in between. Groups and
    // computed channels go, while the three imported file records stay.
    void emptyObjectKeepsRecords()
    {
        buildAndWrite();
        DataManager &store = *Session().data();
        QStringList order;
        // Serves as the context object of the connections. They end when it is destroyed, so the
        // shared store never calls a lambda whose captured list is gone; for that the list has to
        // be declared before it.
        QObject probe;
        connect(&store, &DataManager::logsChanged, &probe, [&] { order << "logs"; });
        connect(&store, &DataManager::dataChanged, &probe, [&] { order << "data"; });
        connect(&store, &DataManager::selectionGroupsChanged, &probe, [&] { order << "groups"; });
        connect(&store, &DataManager::selectionsChanged, &probe, [&] { order << "selections"; });
        store.read(QJsonObject());
        // Only the last four signals are compared, so the read may emit others before them.
        QCOMPARE(order.mid(order.size() - 4), (QStringList{"logs", "data", "groups", "selections"}));
        QVERIFY(store.selectionGroups().isEmpty());
        QVERIFY(store.activeSelectionGroupIsNull());
        QCOMPARE(store.importedFilesList().size(), 3);
        QCOMPARE(store.timeSeriesCount(TimeSeriesData::tsIntermediate | TimeSeriesData::tsOutput), 0);
    }

    void fileKindsAndAttachment()
    {
        DataManager &store = *Session().data();
        store.reset();
        const QString log = m_dir.filePath("x.csv");
        QJsonObject laserSample;
        LaserLogSample("s", 1, 2, QDir(log)).write(laserSample);
        // Replaces whatever path the sample wrote for itself, so that it matches the log records
        // below exactly.
        laserSample.insert("Source File Path", QDir(log).path());
        // The file type is matched with regard to case: "MassSpec" gives a mass-spectrometer
        // record, while "massspec" and a missing type both give a laser log.
        QJsonObject json{
            {"Files",
             QJsonArray{QJsonObject{{"File Type", "MassSpec"}, {"File Path", m_dir.filePath("m.csv")}},
                        QJsonObject{{"File Type", "massspec"}, {"File Path", log}}, QJsonObject{{"File Path", log}}}},
            {"Laser Log Samples", QJsonArray{laserSample}}};
        store.read(json);
        const auto files = store.importedFilesList();
        QCOMPARE(files.size(), 3);
        QCOMPARE(files.at(0)->fileType(), MireloImportedFile::MassSpec);
        QCOMPARE(files.at(1)->fileType(), MireloImportedFile::LaserLog);
        QCOMPARE(files.at(2)->fileType(), MireloImportedFile::LaserLog);
        // Both laser-log records of the sample's path receive it.
        QCOMPARE(store.importedLaserLogFiles().at(0)->samples().size(), 1);
        QCOMPARE(store.importedLaserLogFiles().at(1)->samples().size(), 1);
    }

    void duplicateGroupStopsRead()
    {
        const QJsonObject written = buildAndWrite();
        DataManager &store = *Session().data();
        QJsonArray groups = written.value("Selection Groups").toArray();
        // The JSON now lists Gas, Zircon, Gas, so the read fails at the third group.
        groups.append(groups.at(0));
        QJsonObject json = written;
        json.insert("Selection Groups", groups);
        store.reset();
        QCOMPARE(thrownText([&] { store.read(json); }),
                 QStringLiteral("[DataManager] selection group named Gas already exists"));
        // The groups read before the failure stay in the store. Channels and file records are
        // still absent, which shows that the read had not reached them.
        QCOMPARE(groupNames(store), (QStringList{"Gas", "Zircon"}));
        QCOMPARE(store.timeSeriesCount(TimeSeriesData::tsInput), 0);
        QVERIFY(store.importedFilesList().isEmpty());
    }
};

MIRELO_TEST(TestSessionForm)
#include "tst_sessionform.moc"
