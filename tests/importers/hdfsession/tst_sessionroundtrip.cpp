/*
 * Fills the one global session with every kind of record the tests compare, saves it to an HDF
 * file, and checks what comes back after a load or what the file itself holds. The steps depend on
 * order: buildSession() fills the session, snapshot() copies its state, saveAndWait() writes it,
 * newSession() empties it, and only then does loadAndWait() prove that the data came from the
 * file. Saving and loading run until ioInProgress() turns false, on the calling thread or on
 * workers as the settings say. Application properties carry values to and from the plug-ins under
 * test.
 */
#include "plugins/uiplugin.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "selections/selection.h"
#include "sessionfixture.h"
#include "testregistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using ColumnPtr = DataManager::ColumnPtr;
using ChannelPtr = DataManager::ChannelPtr;

// Holds characters outside Latin-1, so the text survives only if it is written and read as Unicode
// throughout.
const QString s_notes = QStringLiteral("Zirkonkörner, Ti 5 µg/g — 测试 ✓");
// Two laser-log records and one sample share this name, which is what ties the sample to both
// records after the load.
const QString s_logFile = QStringLiteral("/logs/laser_2024.csv");

// What the test session holds, for comparison after the load.
struct Snapshot
{
    QJsonObject store;
    // Maps a channel name to its values first and its times second.
    QMap<QString, QPair<QVector<double>, QVector<double>>> columns;
    QStringList names;
    QVariantMap drs;
    QVariantMap view;
    QList<QVariant> qaqc;
    QUuid uuid;
    int baseline = 0;
    int normal = 0;
    QJsonObject material;
    QStringList log;
};

// A null column gives an empty vector, so a missing column shows up as a difference in the
// comparison and not as a crash.
QVector<double> values(const ColumnPtr &column)
{
    return column ? QVector<double>(column->begin(), column->end()) : QVector<double>();
}

// The values go into a new column, but the time is passed on as the pointer it came in. Channels
// given the same pointer can therefore share one index time, which roundTrip() later checks by
// identity.
void registerChannel(DataManager *data, const QString &name, TimeSeriesData::TimeSeriesType type, ColumnPtr time,
                     const arma::vec &values, const QVariantMap &properties = QVariantMap())
{
    auto channel = ChannelPtr::create(name, type, time, ColumnPtr::create(values));
    // Property names pass through Latin-1 on their way to setProperty(), so the keys must stay
    // within that range.
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        channel->setProperty(it.key().toLatin1().constData(), it.value());
    data->registerTimeSeries(type, channel, true);
}

void buildSession()
{
    // Entries left from earlier work would otherwise be saved with the session and become part of
    // the block compared later.
    MiLog().clear();
    DataManager *data = Session().data();
    // 100 points over 49.5 s make 99 steps of 0.5 s.
    const arma::vec index = arma::linspace(1.7e9, 1.7e9 + 49.5, 100);
    auto indexTime = ColumnPtr::create(index);

    auto ms = QSharedPointer<ImportedMassSpecFile>::create();
    ms->setFilePath(QDir(QStringLiteral("/data/run1.csv")));
    ms->setNumberOfDataPoints(100);
    ms->setListOfIsotopes({QStringLiteral("U238"), QStringLiteral("Pb206")});
    data->appendFileToFileList(ms);
    // The two records differ only in their offset. With the same path in both, a restore that
    // hands the sample to just the first match would fail.
    for (double offset : {0.25, 1.5}) {
        auto log = QSharedPointer<ImportedLaserLogFile>::create();
        log->setFilePath(QDir(s_logFile));
        log->setTimeOffset(offset);
        data->appendFileToFileList(log);
    }
    auto logSample = QSharedPointer<LaserLogSample>::create();
    logSample->setSourceFileName(s_logFile);
    logSample->setSourceFileDir(QDir(s_logFile));
    logSample->setSpotShape(QStringLiteral("Circle"));
    logSample->setSpotWidth(25);
    data->appendLogSampleToLogSampleList(logSample);

    data->setIndexTime(indexTime);
    // Inputs on their own time, a derived channel on the index time, an output with "/".
    registerChannel(data, QStringLiteral("U238"), TimeSeriesData::tsInput, ColumnPtr::create(index + 0.1),
                    arma::linspace(10, 1000, 100), {{QStringLiteral("Mass"), 238.05}});
    // Dividing by 3 gives mostly values without an exact decimal form, so a loss of precision on
    // the way through the file shows in the exact comparison.
    registerChannel(data, QStringLiteral("Pb206"), TimeSeriesData::tsInput, ColumnPtr::create(index + 0.2),
                    arma::linspace(5, 50, 100) / 3.0, {{QStringLiteral("Units"), QStringLiteral("CPS")}});
    registerChannel(data, QStringLiteral("U238_CPS"), TimeSeriesData::tsIntermediate, indexTime,
                    arma::linspace(1, 2, 100) * M_PI);
    registerChannel(data, QStringLiteral("Pb206/U238"), TimeSeriesData::tsOutput, indexTime,
                    arma::linspace(0.05, 0.07, 100), {{QStringLiteral("DRS"), QStringLiteral("SessionTreeScheme")}});
    data->calculateTotalBeam();

    const struct
    {
        const char *name;
        SelectionGroup::SelectionGroupType type;
        double start;
    } groups[] = {{"Baseline_1", SelectionGroup::sgBaseline, 1.7e9},
                  {"G_TEST", SelectionGroup::sgReferenceMaterial, 1.7e9 + 10},
                  {"Zircons", SelectionGroup::sgSample, 1.7e9 + 20}};
    // Each group gets one selection of 4 s and one of 3 s with a gap of 1 s between them. The last
    // one ends 28 s after the start, well inside the 49.5 s of the index time.
    for (const auto &g : groups) {
        auto group = data->createSelectionGroup(QLatin1String(g.name), g.type);
        group->addSelection(QSharedPointer<Selection>::create(group, g.start, g.start + 4, false));
        group->addSelection(QSharedPointer<Selection>::create(group, g.start + 5, g.start + 8, false));
    }

    data->setBaselineStatsMethod(TimeSeriesData::smMedianMADNoOutlierRejection);
    data->setNormalStatsMethod(TimeSeriesData::smGeoMean2SDOutlierRejection);
    SessionManager &session = Session();
    session.setDRSSettings(QStringLiteral("SessionTreeScheme"), {{QStringLiteral("Mass"), 238}});
    // No scheme of this name is there to take the settings back. The load has to log that and
    // still restore the settings map unchanged.
    session.setDRSSettings(QStringLiteral("NoSuchScheme"), {{QStringLiteral("Mode"), QStringLiteral("fast")}});
    session.setTimeSeriesState({{QStringLiteral("zoom"), 2.5}, {QStringLiteral("channels"), QStringList{"U238"}}});
    session.setQAQCState({QVariantMap{{QStringLiteral("module"), QStringLiteral("Spline fit")}}});
    session.setNotes(s_notes);
    session.setUuid(QUuid::createUuid());

    // The name is also that of the reference material group above. The material is handed to the
    // manager as a raw pointer and not deleted here.
    auto *material = new ReferenceMaterial;
    material->setProperty(QStringLiteral("Name"), QStringLiteral("G_TEST"));
    material->addResult(QStringLiteral("Pb206"), 12.5, 0.25);
    session.RMs()->addReferenceMaterial(material);

    MiLog().warning(QStringLiteral("first entry"));
    MiLog().error(QStringLiteral("second entry with ümlaut"));
    // The value 42 is what the panel stores on saving. The other two properties are cleared so
    // that whatever they hold later was put there by the load.
    qApp->setProperty("panelState", 42);
    qApp->setProperty("panelRestored", QVariant());
    qApp->setProperty("associatedResultsRegistered", 0);
}

// Columns are copied by value, because the snapshot taken before the save must outlive the
// newSession() that empties the store.
Snapshot snapshot()
{
    Snapshot shot;
    DataManager *data = Session().data();
    shot.store = data->write();
    for (const ChannelPtr &channel : data->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes, QVariantMap())) {
        // The file has no dataset for this channel, as writtenLayout() checks, so roundTrip()
        // tests it on its own and not against the saved values.
        if (channel->name() == QLatin1String("TotalBeam"))
            continue;
        shot.names << channel->name();
        shot.columns.insert(channel->name(), {values(channel->data()), values(channel->time())});
    }
    shot.drs = Session().drsSettingsMap();
    shot.view = Session().timeSeriesState();
    shot.qaqc = Session().qaqcState();
    shot.uuid = Session().uuid();
    shot.baseline = int(data->baselineStatsMethod());
    shot.normal = int(data->normalStatsMethod());
    // After a load the material is missing from the manager and this stays empty. The comparison
    // then uses the material sent with the signal instead.
    if (Session().RMs()->referenceMaterialNames().contains(QStringLiteral("G_TEST")))
        Session().RMs()->referenceMaterial(QStringLiteral("G_TEST"))->write(shot.material);
    shot.log = session::logTexts();
    return shot;
}

// The result tells only that the work ended within the wait, not that it succeeded, so callers
// look at the file or the session afterwards.
bool saveAndWait(const QString &path)
{
    // Changes still queued from building the session would count as made during the save.
    QCoreApplication::processEvents();
    Session().saveSession(path);
    return session::waitFor([] { return !Session().ioInProgress(); });
}

bool loadAndWait(const QString &path)
{
    Session().loadSession(path);
    return session::waitFor([] { return !Session().ioInProgress(); });
}

} // namespace

class TestSessionRoundTrip : public QObject
{
    Q_OBJECT

private:
    // Not a slot, so the test framework does not run it by itself. The two slots below call it
    // once for each threading mode, and cleanup() sets both settings back to false.
    void roundTrip(bool threaded)
    {
        QSettings().setValue(QStringLiteral("Multithreading/Importers"), threaded);
        QSettings().setValue(QStringLiteral("Multithreading/Exporters"), threaded);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("round trip.mi4"));
        Session().newSession();
        buildSession();
        const Snapshot before = snapshot();

        QVERIFY(saveAndWait(path));
        QVERIFY(QFile::exists(path));
        QVERIFY(!Session().sessionModified());
        Session().newSession();
        // Changed after the save, so that the 42 expected in panelRestored can only come from the
        // file.
        qApp->setProperty("panelState", 0);
        // With an empty store here, each channel found after the load must have been restored.
        QCOMPARE(Session().data()->timeSeriesCount(TimeSeriesData::AllTimeSeriesTypes), 0);

        QVariantMap incoming;
        QStringList differing;
        // Connected before the load starts, since the signal is sent while the load runs.
        connect(&Session(), &SessionManager::differentRMDataImported, this,
                [&](const QVariantMap &m, const QStringList &names) {
                    incoming = m;
                    differing = names;
                });
        QVERIFY(loadAndWait(path));
        disconnect(&Session(), &SessionManager::differentRMDataImported, this, nullptr);
        const Snapshot after = snapshot();
        DataManager *data = Session().data();

        for (const char *key : {"Selection Groups", "Files", "Samples", "Laser Log Samples"})
            QCOMPARE(after.store.value(QLatin1String(key)), before.store.value(QLatin1String(key)));
        // Compares the order as well as the names. It also shows that the "|" written for "/" in
        // the file is turned back on reading.
        QCOMPARE(after.names, before.names);
        for (const QString &name : before.names) {
            QCOMPARE(after.columns.value(name).first, before.columns.value(name).first);
            QCOMPARE(after.columns.value(name).second, before.columns.value(name).second);
        }
        QCOMPARE(data->timeSeries(QStringLiteral("U238"), TimeSeriesData::tsInput)->property("Mass").toDouble(),
                 238.05);
        QCOMPARE(data->timeSeries(QStringLiteral("Pb206/U238"), TimeSeriesData::tsOutput)->property("DRS"),
                 QVariant(QStringLiteral("SessionTreeScheme")));

        // Channels on the index time hold the data manager's very column; the others their own.
        const ColumnPtr index = data->indexTime();
        QVERIFY(index);
        // Compares the pointers. An equal copy of the index time would fail here.
        QCOMPARE(data->timeSeries(QStringLiteral("U238_CPS"), TimeSeriesData::tsIntermediate)->time(), index);
        QCOMPARE(data->timeSeries(QStringLiteral("Pb206/U238"), TimeSeriesData::tsOutput)->time(), index);
        QVERIFY(data->timeSeries(QStringLiteral("U238"), TimeSeriesData::tsInput)->time() != index);
        const ChannelPtr beam = data->timeSeries(QStringLiteral("TotalBeam"), TimeSeriesData::tsInput);
        QVERIFY(beam);
        QCOMPARE(beam->data()->n_elem, index->n_elem);
        QVERIFY(arma::accu(*beam->data()) > 0);

        QCOMPARE(after.drs, before.drs);
        QCOMPARE(after.view, before.view);
        QCOMPARE(after.qaqc, before.qaqc);
        QCOMPARE(after.uuid, before.uuid);
        QCOMPARE(after.baseline, before.baseline);
        QCOMPARE(after.normal, before.normal);
        QCOMPARE(Session().notes(), s_notes);
        // The new session lacks the material, so the session manager reports it as different.
        QCOMPARE(differing, QStringList{QStringLiteral("G_TEST")});
        // Compared as text: numbers come back through variants as doubles.
        QCOMPARE(QJsonDocument(QJsonObject::fromVariantMap(incoming.value(QStringLiteral("G_TEST")).toMap()))
                     .toJson(QJsonDocument::Compact),
                 QJsonDocument(before.material).toJson(QJsonDocument::Compact));
        // The saved entries come back as one block in order, after what the load logged before them.
        QVERIFY(!before.log.isEmpty());
        // Tries each start at which the saved block still fits: with 2 saved entries and 5 after
        // the load, the starts 0 to 3. The check before the loop matters because an empty block
        // would match at once.
        bool block = false;
        for (int at = 0; at + before.log.size() <= after.log.size() && !block; ++at)
            block = after.log.mid(at, before.log.size()) == before.log;
        QVERIFY(block);
        QVERIFY(after.log.contains(QStringLiteral("Could not re-establish associated results for NoSuchScheme")));
        // Of the two schemes with settings, only one is there to register its results, hence 1.
        QCOMPARE(qApp->property("associatedResultsRegistered").toInt(), 1);
        QCOMPARE(qApp->property("panelRestored").toInt(), 42);

        // The laser-log sample went to both records of its file name.
        const auto logs = data->importedLaserLogFiles();
        QCOMPARE(logs.size(), 2);
        for (const auto &log : logs) {
            QCOMPARE(log->samples().size(), 1);
            // Both records must hold the very sample object of the store, not a copy each.
            QCOMPARE(log->samples().first(), data->laserLogSamples().first());
        }
        // Records live on the application thread whichever thread restored them.
        for (const auto &group : data->selectionGroups())
            QCOMPARE(group->thread(), qApp->thread());
        for (const auto &file : data->importedFilesList())
            QCOMPARE(file->thread(), qApp->thread());
        QCOMPARE(data->laserLogSamples().first()->thread(), qApp->thread());

        QVERIFY(!Session().sessionModified());
        QCOMPARE(Session().sessionFileName(), path);
    }

private Q_SLOTS:
    void initTestCase() { session::findPlugins(); }
    // Runs after each test, also a failed one. The tests that call buildSession() without
    // newSession() rely on the empty session left here.
    void cleanup()
    {
        QSettings().setValue(QStringLiteral("Multithreading/Importers"), false);
        QSettings().setValue(QStringLiteral("Multithreading/Exporters"), false);
        Session().newSession();
    }

    void roundTripOnCallingThread() { roundTrip(false); }
    void roundTripOnWorkers() { roundTrip(true); }

    void progressOfACompleteRestore()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.mi4"));
        buildSession();
        QVERIFY(saveAndWait(path));
        Session().newSession();
        const session::Report report = session::load(path);
        QCOMPARE(report.tasks, QStringList{QStringLiteral("HDF Session Importer")});
        // The exact sequence is compared, so a step that is added, dropped, repeated or moved in
        // the importer needs a change here too.
        const QList<double> expected{0, 1, 10, 15, 20, 25, 30, 45, 55, 65, 70, 72, 73, 75, 93, 95, 100};
        QCOMPARE(report.progress, expected);
        QCOMPARE(report.messages.first(), QStringLiteral("Clearing old data..."));
        QCOMPARE(report.messages.last(), QStringLiteral("Session Import Complete"));
        QVERIFY(report.errors.isEmpty());
        QCOMPARE(report.finished, 1);
    }

    // The file itself, read with the h5 layer: types, names, "_time" only off the index time, order.
    void writtenLayout()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.mi4"));
        buildSession();
        DataManager *data = Session().data();
        // Nine more groups after the three of buildSession() make twelve. Past ten, members named
        // by a plain number and listed as text would come as 0, 1, 10, 11, 2, which the order
        // check below would catch.
        for (int i = 0; i < 9; ++i)
            data->createSelectionGroup(QStringLiteral("Extra %1").arg(i), SelectionGroup::sgSample);
        QCOMPARE(data->selectionGroups().size(), 12);
        QStringList groupNames;
        for (const auto &group : data->selectionGroups())
            groupNames << group->name();
        QVERIFY(saveAndWait(path));

        h5::File file(path, h5::File::ReadOnly);
        const h5::Group root = file.root();
        const h5::Attribute version = root.getAttribute(QStringLiteral("FileFormatVersion"));
        QCOMPARE(version.storedType(), h5::StoredType::Int32);
        // No dimensions means a scalar, not an array of one element.
        QVERIFY(version.dimensions().empty());
        QCOMPARE(version.readInt(), 1);
        for (const char *name : {"Uuid", "StatsMethods", "Messages", "DRS Settings", "TimeSeries State", "QAQC State",
                                 "Notes", "RM Data"}) {
            const h5::Attribute text = root.getAttribute(QLatin1String(name));
            QCOMPARE(text.storedType(), h5::StoredType::VarUtf8String);
            QVERIFY2(text.dimensions().empty(), name);
        }
        QCOMPARE(root.getAttribute(QStringLiteral("Notes")).readString(), s_notes);
        QCOMPARE(root.getAttribute(QStringLiteral("Uuid")).readString(), Session().uuid().toString());

        const h5::Group inputs = root.getGroup(QStringLiteral("Inputs"));
        QCOMPARE(inputs.getAttribute(QStringLiteral("Names")).readString(), QStringLiteral("U238;Pb206"));
        QVERIFY(!inputs.exist(QStringLiteral("TotalBeam")));
        // This channel has its own time, so a second dataset holds it and UsesIndexTime is 0.
        QVERIFY(inputs.exist(QStringLiteral("U238_time")));
        QCOMPARE(inputs.getDataSet(QStringLiteral("U238")).getAttribute(QStringLiteral("UsesIndexTime")).readInt(), 0);
        const h5::Group outputs = root.getGroup(QStringLiteral("Outputs"));
        // HDF5 reads "/" in a name as a step into a group, so the channel "Pb206/U238" is stored
        // with "|" in its place.
        QCOMPARE(outputs.getAttribute(QStringLiteral("Names")).readString(), QStringLiteral("Pb206|U238"));
        // The list holds nothing else, so no time dataset was written for a channel on the index
        // time.
        QCOMPARE(outputs.listObjectNames(), QStringList{QStringLiteral("Pb206|U238")});
        QCOMPARE(
            outputs.getDataSet(QStringLiteral("Pb206|U238")).getAttribute(QStringLiteral("UsesIndexTime")).readInt(),
            1);
        // The shared time is stored once, with one value for each of the 100 points.
        QCOMPARE(root.getGroup(QStringLiteral("Special")).getDataSet(QStringLiteral("IndexTime")).dimensions(),
                 std::vector<std::uint64_t>{100});

        const h5::Group groups = root.getGroup(QStringLiteral("SelectionGroups"));
        QStringList stored;
        for (const QString &member : groups.listObjectNames()) {
            const h5::DataSet set = groups.getDataSet(member);
            QCOMPARE(set.storedType(), h5::StoredType::VarUtf8String);
            stored
                << QJsonDocument::fromJson(set.readString().toUtf8()).object().value(QStringLiteral("Name")).toString();
        }
        QCOMPARE(stored, groupNames);
        QCOMPARE(root.getGroup(QStringLiteral("UIPlugins")).listObjectNames(),
                 QStringList{QStringLiteral("SessionTreePanel")});
    }

    // An interface plug-in that stores nothing leaves no group behind.
    void refusedPluginStateLeavesNoGroup()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.mi4"));
        buildSession();
        qApp->setProperty("panelRefuses", true);
        const bool saved = saveAndWait(path);
        // Reset before the result is checked, because a failing QVERIFY returns at once and would
        // leave the panel refusing in later tests.
        qApp->setProperty("panelRefuses", QVariant());
        QVERIFY(saved);
        h5::File file(path, h5::File::ReadOnly);
        // The parent group is still written; only the member for the plug-in is absent.
        QCOMPARE(file.getGroup(QStringLiteral("UIPlugins")).memberCount(), std::uint64_t(0));
    }
};

MIRELO_TEST(TestSessionRoundTrip)
#include "tst_sessionroundtrip.moc"
