/*
 * Damages a minimal session file in a chosen way, loads it, and checks whether the restore
 * tolerates the damage or fails as a whole. Data rows carry an Edit closure; the test writes a
 * fresh file into a temporary directory, applies the edit to its path and then loads it, reading
 * the outcome from a session::Report and from the data behind Session(). That session and the
 * dynamic properties of qApp are shared by the tests, so init() resets them before a row runs. The
 * later tests go through the session manager and the exporter and compare bytes on disk, to show
 * that a failure leaves the file alone.
 */
#include "sessionfixture.h"
#include "testregistry.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

using Edit = std::function<void(const QString &path)>;

// Edits of the minimal session through our own layer.
Edit onRoot(const std::function<void(h5::Group &)> &change)
{
    // Captures change by value: the test table keeps the Edit until its row runs, when the
    // temporary lambda passed in is long gone.
    return [change](const QString &path) {
        // The handles are locals, destroyed in reverse order (root, then file) before the edit
        // returns, so the test loads the path after they are gone.
        h5::File file(path, h5::File::ReadWrite);
        h5::Group root = file.root();
        change(root);
    };
}

Edit onInputs(const std::function<void(h5::Group &)> &change)
{
    // Builds on onRoot(), which opens the file; the inner closure again holds its own copy of
    // change.
    return onRoot([change](h5::Group &root) {
        h5::Group inputs = root.getGroup(QStringLiteral("Inputs"));
        change(inputs);
    });
}

// Edits that need shapes and types our layer never writes.
Edit raw(const std::function<void(H5::H5File &)> &change)
{
    // Hands the HDF5 C++ library's own file object to change, for scalar, two-dimensional,
    // fixed-length or array data.
    return [change](const QString &path) { session::editFile(path, change); };
}

// Replaces an attribute by a one-dimensional array of UTF-8 strings; three texts give the extent
// {3}.
void writeStringArray(H5::H5Object &object, const std::string &name, const std::vector<const char *> &texts)
{
    // HDF5 does not overwrite an attribute on creation, so an existing one of that name has to go
    // first.
    if (object.attrExists(name))
        object.removeAttr(name);
    // With a variable-length string type the memory layout is an array of char pointers, which is
    // why texts.data() can be written as it is.
    H5::StrType type(H5::PredType::C_S1, H5T_VARIABLE);
    type.setCset(H5T_CSET_UTF8);
    const hsize_t dims[1] = {texts.size()};
    H5::Attribute attribute = object.createAttribute(name, type, H5::DataSpace(1, dims));
    attribute.write(type, texts.data());
}

// Ends with a comma and a space, so that failedLoads() can append the expected reason and compare
// the start of the error.
QString failurePrefix(const QString &path)
{
    return QStringLiteral("Couldn't open session: %1, ").arg(path);
}

// Checks what a failed load has to report. A failed check returns from this helper alone; the
// calling test is marked as failed but goes on with its next statement.
void verifyFailedLoad(const session::Report &report, const QString &path)
{
    // Comes before the first() calls below, which need a non-empty list.
    QCOMPARE(report.errors.size(), 1);
    QVERIFY2(report.errors.first().startsWith(failurePrefix(path)), qPrintable(report.errors.first()));
    QVERIFY(!report.messages.contains(QStringLiteral("Session Import Complete")));
    QCOMPARE(report.messages.last(), QStringLiteral("Couldn't open session. Check messages."));
    // A failed load still brings its progress to 100 and signals its end exactly once.
    QCOMPARE(report.progress.last(), 100.0);
    QCOMPARE(report.finished, 1);
    QVERIFY(session::logTexts().contains(report.errors.first()));
}

// Finds a channel of whatever type by its name in the session, "Pb/206", not by its name in the
// file, "Pb|206": a slash separates path elements in HDF5 and cannot be part of a link name.
DataManager::ChannelPtr channel(const QString &name)
{
    return Session().data()->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
}

} // namespace

// Lets QTest::addColumn and QFETCH carry an Edit through the test table. It has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Edit)

class TestSessionDefects : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { session::findPlugins(); }
    // Qt Test calls this before every row, not just once per test function.
    void init()
    {
        Session().newSession();
        // An invalid QVariant removes a dynamic property, so what one row left on qApp cannot
        // reach the next. The "no panel state" check depends on panelRestored being absent here.
        qApp->setProperty("panelRefuses", QVariant());
        qApp->setProperty("panelRestored", QVariant());
        Session().setProperty("IncomingSessionRMData", QVariant());
    }

    // Each case changes one thing of a minimal valid session; the restore still completes.
    void toleratedDefects_data()
    {
        // An empty debugText skips the search in the captured messages. The check text selects a
        // branch at the end of toleratedDefects() and must match it literally; otherwise just the
        // common checks run.
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("debugText");
        QTest::addColumn<QString>("check");

        // Edits nothing, to show that the unchanged session passes and that a failure in another
        // row comes from its edit.
        QTest::newRow("valid") << Edit([](const QString &) {}) << QString() << "valid";
        // The two missing attributes have different outcomes: the session keeps the uuid it had
        // before the load, while the statistics methods end up as in a fresh DataManager.
        QTest::newRow("no Uuid, no StatsMethods") << onRoot([](h5::Group &root) {
            root.removeAttribute(QStringLiteral("Uuid"));
            root.removeAttribute(QStringLiteral("StatsMethods"));
        }) << "attribute \"Uuid\" not found"
                                                  << "kept uuid and methods";
        // The JSON lacks its baseline entry. The baseline method must then become
        // smMeanNoOutlierRejection and not stay at the one set before the load.
        QTest::newRow("StatsMethods only Normal") << onRoot([](h5::Group &root) {
            root.writeAttribute(QStringLiteral("StatsMethods"),
                                QStringLiteral("{\"Normal\":\"smMedianMADNoOutlierRejection\"}"));
        }) << QString() << "baseline 0";
        QTest::newRow("no UIPlugins") << onRoot([](h5::Group &root) { root.removeMember(QStringLiteral("UIPlugins")); })
                                      << "Couldn't get UIPlugins HDF5 group."
                                      << "no panel state";
        // Leaves the file whole and sets a flag on qApp instead; it works because the edit runs
        // before the load.
        QTest::newRow("panel restores nothing")
            << Edit([](const QString &) { qApp->setProperty("panelRefuses", true); })
            << "... didn't restore anything for SessionTreePanel"
            << "no panel state";
        QTest::newRow("no RM Data") << onRoot([](h5::Group &root) { root.removeAttribute(QStringLiteral("RM Data")); })
                                    << "Couldn't get session RM data"
                                    << "valid";
        // Has no debugText because the message is looked for in the session log, by the "view
        // state log" branch.
        QTest::newRow("no TimeSeries State")
            << onRoot([](h5::Group &root) { root.removeAttribute(QStringLiteral("TimeSeries State")); }) << QString()
            << "view state log";
        // The flag is gone but the data set "Pb|206_time" is still there, so the channel gets its
        // own time. With both gone the load fails, see "own time missing".
        QTest::newRow("no UsesIndexTime, own time") << onInputs([](h5::Group &inputs) {
            inputs.getDataSet(QStringLiteral("Pb|206")).removeAttribute(QStringLiteral("UsesIndexTime"));
        }) << "Warning: Couldn't read whether channel uses index time."
                                                    << "valid";
        QTest::newRow("two-element UsesIndexTime") << raw([](H5::H5File &file) {
            H5::DataSet set = file.openGroup("Inputs").openDataSet("Pb|206");
            set.removeAttr("UsesIndexTime");
            // Both elements say 1, yet the channel must still come back with its own time: an
            // array of two is treated like a missing flag, with the same warning.
            const hsize_t dims[1] = {2};
            const int flags[2] = {1, 1};
            set.createAttribute("UsesIndexTime", H5::PredType::NATIVE_INT32, H5::DataSpace(1, dims))
                .write(H5::PredType::NATIVE_INT32, flags);
        }) << "Warning: Couldn't read whether channel uses index time."
                                                   << "valid";
        // Four entries, but three distinct names. The common checks expect U238 once and three
        // input channels in total.
        QTest::newRow("TotalBeam between, twice listed") << onInputs([](h5::Group &inputs) {
            inputs.writeAttribute(QStringLiteral("Names"), QStringLiteral("U238;TotalBeam;Pb|206;U238"));
        }) << QString() << "valid";
        // A file record of type "Laser" must land among the laser logs. The sample that is not
        // JSON must not stop the load, unlike a file record that does not parse, which fails it.
        QTest::newRow("laser-log file, bad JSON sample") << onRoot([](h5::Group &root) {
            root.getGroup(QStringLiteral("Files"))
                .createDataSet(QStringLiteral("00000000"), QStringLiteral("{\"File Type\":\"Laser\"}"));
            // Sorts after the existing "00000000", so the broken sample is found at index 1.
            root.getGroup(QStringLiteral("Samples"))
                .createDataSet(QStringLiteral("00000001"), QStringLiteral("not json"));
        }) << QString() << "laser log and empty sample";
        // Creates "b" before "a", so that name order and creation order differ; the sample stored
        // under "a" must come out first.
        QTest::newRow("samples in name order") << onRoot([](h5::Group &root) {
            h5::Group samples = root.getGroup(QStringLiteral("Samples"));
            // Removes the sample of the minimal session, which would otherwise be a third entry.
            samples.removeMember(QStringLiteral("00000000"));
            samples.createDataSet(QStringLiteral("b"), QStringLiteral("{\"Sample Name\":\"second\"}"));
            samples.createDataSet(QStringLiteral("a"), QStringLiteral("{\"Sample Name\":\"first\"}"));
        }) << QString() << "two samples";
    }

    void toleratedDefects()
    {
        QFETCH(Edit, edit);
        QFETCH(QString, debugText);
        QFETCH(QString, check);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.mi4"));
        session::writeMinimalSession(path);
        edit(path);
        // Gives the session known values before the load, so that a value read from the file can
        // be told from one that was kept. The random uuid differs from the fixed one in the file.
        const QUuid previous = QUuid::createUuid();
        Session().setUuid(previous);
        Session().data()->setBaselineStatsMethod(TimeSeriesData::smGeoMean3SDOutlierRejection);
        Session().data()->setNormalStatsMethod(TimeSeriesData::smGeoMean3SDOutlierRejection);

        // Has to exist before the load, or the debug lines written during it would be missed.
        session::MessageCapture capture;
        const session::Report report = session::load(path);
        // value(0) yields an empty text for an empty list, where first() is not allowed; the
        // description can be evaluated even when the check passes.
        QVERIFY2(report.errors.isEmpty(), qPrintable(report.errors.value(0)));
        QCOMPARE(report.messages.last(), QStringLiteral("Session Import Complete"));
        QCOMPARE(report.finished, 1);
        if (!debugText.isEmpty())
            QVERIFY2(capture.containsText(debugText), qPrintable(capture.lines().join('\n')));

        DataManager *data = Session().data();
        const auto pb = channel(QStringLiteral("Pb/206"));
        QVERIFY(pb);
        QCOMPARE(pb->time()->n_elem, arma::uword(4));
        QCOMPARE((*pb->time())(0), 100.5); // its own "Pb|206_time"
        QCOMPARE(data->indexTime()->n_elem, arma::uword(4));
        const QStringList inputs = data->channelList(TimeSeriesData::tsInput, QString());
        QCOMPARE(inputs.count(QStringLiteral("U238")), 1);
        // Compares pointers, not values: U238 must share the column of the index time and not hold
        // a copy of it.
        QCOMPARE(channel(QStringLiteral("U238"))->time(), data->indexTime());
        QVERIFY(channel(QStringLiteral("TotalBeam")));
        // U238, Pb/206 and TotalBeam. A second U238 from the row that lists it twice would make
        // four.
        QCOMPARE(data->timeSeriesCount(TimeSeriesData::tsInput), 3);

        if (check == QLatin1String("valid")) {
            QCOMPARE(Session().uuid(), QUuid(QStringLiteral("{6f1c3e4a-1b2c-4d5e-8f90-a1b2c3d4e5f6}")));
            QCOMPARE(int(data->baselineStatsMethod()), 3);
            QCOMPARE(int(data->normalStatsMethod()), 5);
            QCOMPARE(Session().notes(), QStringLiteral("notes"));
            QCOMPARE(channel(QStringLiteral("U238"))->property("Mass").toInt(), 238);
            // An empty "Properties" adds nothing to what every channel carries.
            const TimeSeriesData plain(QStringLiteral("Pb/206"), TimeSeriesData::tsInput, pb->time(), pb->data());
            QCOMPARE(pb->dynamicPropertyNames(), plain.dynamicPropertyNames());
            QCOMPARE(data->selectionGroups().first()->name(), QStringLiteral("Zircons"));
            QVERIFY(session::logTexts().contains(QStringLiteral("restored entry")));
        } else if (check == QLatin1String("kept uuid and methods")) {
            QCOMPARE(Session().uuid(), previous);
            // Supplies the default methods, so the test need not repeat them and follows a change
            // of the defaults.
            const DataManager fresh;
            QCOMPARE(data->baselineStatsMethod(), fresh.baselineStatsMethod());
            QCOMPARE(data->normalStatsMethod(), fresh.normalStatsMethod());
            // The debugText column holds one text per row, so the second message of this row is
            // checked here.
            QVERIFY(capture.containsText(QStringLiteral("attribute \"StatsMethods\" not found")));
        } else if (check == QLatin1String("baseline 0")) {
            QCOMPARE(data->baselineStatsMethod(), TimeSeriesData::smMeanNoOutlierRejection);
            QCOMPARE(data->normalStatsMethod(), TimeSeriesData::smMedianMADNoOutlierRejection);
        } else if (check == QLatin1String("no panel state")) {
            // init() removed the property, so an invalid value means that no panel has set it
            // since.
            QVERIFY(!qApp->property("panelRestored").isValid());
        } else if (check == QLatin1String("view state log")) {
            // Compares just the start of the log entry, since the text after the colon may vary.
            bool found = false;
            for (const QString &text : session::logTexts())
                found = found || text.startsWith(QStringLiteral("Could not restore time series view state: "));
            QVERIFY(found);
        } else if (check == QLatin1String("laser log and empty sample")) {
            QCOMPARE(data->importedLaserLogFiles().size(), 1);
            QCOMPARE(data->importedMassSpecFiles().size(), 0);
            QCOMPARE(data->samplesMetaDataList().size(), 2);
            // Compares the samples through their JSON form: the unreadable one must write the same
            // object as default-constructed metadata, so nothing of "not json" got into it.
            QJsonObject empty, fromBadJson;
            MireloSampleMetaData().write(empty);
            data->samplesMetaDataList().at(1)->write(fromBadJson);
            QCOMPARE(fromBadJson, empty);
        } else if (check == QLatin1String("two samples")) {
            const auto samples = data->samplesMetaDataList();
            QCOMPARE(samples.size(), 2);
            QJsonObject first;
            samples.first()->write(first);
            QVERIFY(QJsonDocument(first).toJson().contains("first"));
        }
        // A defect elsewhere must not keep the restore from reaching the panel, so the remaining
        // rows expect its state as well.
        if (check != QLatin1String("no panel state"))
            QCOMPARE(qApp->property("panelRestored").toInt(), 7);
    }

    // Channel lists that read as empty beside the channels they should name restore no channel:
    // the restore completes, but warns that the file's channels were not restored.
    void emptyChannelListsBesideChannelsWarn()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.mi4"));
        session::writeMinimalSession(path);
        // onInputs() returns an Edit, which is called with the path at once.
        onInputs([](h5::Group &inputs) { inputs.writeAttribute(QStringLiteral("Names"), QString()); })(path);
        const session::Report report = session::load(path);
        QVERIFY2(report.errors.isEmpty(), qPrintable(report.errors.value(0)));
        QStringList restored = Session().data()->channelList(TimeSeriesData::tsInput, QString());
        // TotalBeam can be present without being named in the file, so it does not count as a
        // restored channel here.
        restored.removeAll(QStringLiteral("TotalBeam"));
        QCOMPARE(restored, QStringList());
        // The 2 stands for U238 and Pb|206; the data set "Pb|206_time" belongs to a channel and is
        // not counted as one.
        const QString warning = QStringLiteral("The session file %1 stores 2 channels, but none was restored: its "
                                               "channel lists are empty or damaged.")
                                    .arg(path);
        QCOMPARE(report.warnings, QStringList{warning});
        QVERIFY(session::logTexts().contains(warning));
        QCOMPARE(report.messages.last(), QStringLiteral("Session Import Complete with warnings. Check messages."));
    }

    // Each case ends the restore as a failed load, without a crash.
    void failedLoads_data()
    {
        // An empty reason checks just the common start of the error, for rows whose further text
        // is left open.
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("reason");

        QTest::newRow("not HDF5") << Edit([](const QString &path) {
            QFile file(path);
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            file.write("plain text, not a session\n");
        }) << QString();
        QTest::newRow("no Special") << onRoot([](h5::Group &root) { root.removeMember(QStringLiteral("Special")); })
                                    << QString();
        // Two by two gives four values, as many as the valid index time has, so the number of
        // dimensions is what is wrong and not the amount of data.
        QTest::newRow("2-D IndexTime") << raw([](H5::H5File &file) {
            session::replaceDataSet(file.openGroup("Special"), "IndexTime", {2, 2});
        }) << QString();
        QTest::newRow("text IndexTime") << onRoot([](h5::Group &root) {
            h5::Group special = root.getGroup(QStringLiteral("Special"));
            // The name has to be freed before a data set of another type can take it.
            special.removeMember(QStringLiteral("IndexTime"));
            special.createDataSet(QStringLiteral("IndexTime"), QStringLiteral("100;101;102;103"));
        }) << QString();
        QTest::newRow("2-D channel data") << raw([](H5::H5File &file) {
            session::replaceDataSet(file.openGroup("Inputs"), "U238", {2, 2});
        }) << QString();
        // A scalar data space holds one value but has rank zero, so there is no extent to take a
        // length from.
        QTest::newRow("channel data without dimensions") << raw([](H5::H5File &file) {
            H5::Group inputs = file.openGroup("Inputs");
            inputs.unlink("U238");
            const double value = 1.0;
            inputs.createDataSet("U238", H5::PredType::NATIVE_DOUBLE, H5::DataSpace(H5S_SCALAR))
                .write(&value, H5::PredType::NATIVE_DOUBLE);
        }) << QString();
        // Five times for four values. With the next row, which has three, it shows that the
        // lengths must be equal and that neither side is cut or padded.
        QTest::newRow("_time of n+1") << raw([](H5::H5File &file) {
            session::replaceDataSet(file.openGroup("Inputs"), "Pb|206_time", {5});
        }) << QString();
        QTest::newRow("_time of n-1") << raw([](H5::H5File &file) {
            session::replaceDataSet(file.openGroup("Inputs"), "Pb|206_time", {3});
        }) << QString();
        // The names are valid, but stand in an array where one text joined with semicolons is
        // expected.
        QTest::newRow("3-element Names") << raw([](H5::H5File &file) {
            H5::Group inputs = file.openGroup("Inputs");
            writeStringArray(inputs, "Names", {"U238", "Pb|206", "U238"});
        }) << QString();
        QTest::newRow("fixed-length Notes") << raw([](H5::H5File &file) {
            H5::Group root = file.openGroup("/");
            root.removeAttr("Notes");
            // Five bytes hold "notes" exactly, with no terminating zero. The content is right; the
            // string type alone makes the load fail.
            H5::StrType type(H5::PredType::C_S1, 5);
            root.createAttribute("Notes", type, H5::DataSpace(H5S_SCALAR)).write(type, "notes");
        }) << QString();
        // Split at the semicolons this gives "U238", "Pb|206" and an empty name. A list that is
        // empty as a whole merely causes a warning.
        QTest::newRow("Names ending with ;") << onInputs([](h5::Group &inputs) {
            inputs.writeAttribute(QStringLiteral("Names"), QStringLiteral("U238;Pb|206;"));
        }) << QString();
        // Without the flag and without "Pb|206_time" nothing tells which time the channel has, so
        // the load fails instead of falling back on the index time.
        QTest::newRow("own time missing") << onInputs([](h5::Group &inputs) {
            inputs.removeMember(QStringLiteral("Pb|206_time"));
            inputs.getDataSet(QStringLiteral("Pb|206")).removeAttribute(QStringLiteral("UsesIndexTime"));
        }) << QString();
        // The expected text ends with a colon and a space because the parser's message follows it;
        // the test compares the start only.
        QTest::newRow("file record that does not parse") << onRoot([](h5::Group &root) {
            root.getGroup(QStringLiteral("Files")).createDataSet(QStringLiteral("00000000"), QStringLiteral("{\"x\":"));
        }) << "the file record Files/00000000 does not parse: ";
        // Valid JSON this time, but without the "File Type" key.
        QTest::newRow("file record without a file type") << onRoot([](h5::Group &root) {
            root.getGroup(QStringLiteral("Files"))
                .createDataSet(QStringLiteral("00000000"), QStringLiteral("{\"Path\":\"a.csv\"}"));
        }) << "the file record Files/00000000 has no file type";
    }

    void failedLoads()
    {
        QFETCH(Edit, edit);
        QFETCH(QString, reason);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.mi4"));
        session::writeMinimalSession(path);
        edit(path);
        // Something to be emptied.
        Session().data()->createSelectionGroup(QStringLiteral("Old group"), SelectionGroup::sgSample);

        const session::Report report = session::load(path);
        verifyFailedLoad(report, path);
        if (!reason.isEmpty())
            QVERIFY2(report.errors.first().startsWith(failurePrefix(path) + reason), qPrintable(report.errors.first()));
        // Nothing of the old session, nothing of the damaged one.
        DataManager *data = Session().data();
        QVERIFY(data->selectionGroups().isEmpty());
        QCOMPARE(data->timeSeriesCount(TimeSeriesData::AllTimeSeriesTypes), 0);
        QVERIFY(data->importedFilesList().isEmpty());
        QVERIFY(data->samplesMetaDataList().isEmpty());
        QVERIFY(data->laserLogSamples().isEmpty());
        // An emptied session still has an index-time column, one with no elements, and not a null
        // pointer.
        QCOMPARE(data->indexTime()->n_elem, arma::uword(0));
    }

    // Through the session manager: the failed load leaves no file name, so Save writes nothing.
    void failedLoadLeavesSessionUnsaved_data()
    {
        // The first file cannot be opened as HDF5 at all; the second opens and fails after parts
        // of it were read, so those parts have to be cleared again.
        QTest::addColumn<bool>("hdf5");
        QTest::newRow("not HDF5") << false;
        QTest::newRow("no Special") << true;
    }

    void failedLoadLeavesSessionUnsaved()
    {
        QFETCH(bool, hdf5);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.mi4"));
        if (hdf5) {
            session::writeMinimalSession(path);
            onRoot([](h5::Group &root) { root.removeMember(QStringLiteral("Special")); })(path);
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("plain text\n");
        }
        QFile original(path);
        QVERIFY(original.open(QIODevice::ReadOnly));
        // Keeps the content from before the load, to compare it after the save. The file is closed
        // again so that this handle is not open during the load.
        const QByteArray bytes = original.readAll();
        original.close();

        QStringList names;
        connect(&Session(), &SessionManager::sessionFileNameChanged, this,
                [&names](const QString &name) { names << name; });
        Session().loadSession(path);
        // loadSession() may return before the work is done, so the results are read once no input
        // or output is in progress.
        QVERIFY(session::waitFor([] { return !Session().ioInProgress(); }));
        // The lambda refers to the local list names, while the session outlives this function.
        // Without the disconnect, a later name change would write to a destroyed list.
        disconnect(&Session(), &SessionManager::sessionFileNameChanged, this, nullptr);
        // "Unsaved" is just the name announced by the signal; sessionFileName() itself is empty.
        QCOMPARE(names.last(), QStringLiteral("Unsaved"));
        QVERIFY(Session().sessionFileName().isEmpty());
        // What came before the index time does not stay.
        QVERIFY(Session().data()->selectionGroups().isEmpty());
        QVERIFY(Session().data()->samplesMetaDataList().isEmpty());

        // Had the failed load left its path behind, this save could overwrite the file. The equal
        // bytes and the single directory entry, hidden files included, show that nothing was
        // written.
        Session().saveSession(QString());
        QVERIFY(session::waitFor([] { return !Session().ioInProgress(); }));
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(original.readAll(), bytes);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    // A failed save leaves the old file as it was, reports once and keeps the session modified.
    void failedSaves_data()
    {
        // One save fails because its target folder does not exist, the other because two data sets
        // would get the same name in an existing file.
        QTest::addColumn<bool>("missingFolder");
        QTest::newRow("missing folder") << true;
        QTest::newRow("colliding datasets") << false;
    }

    void failedSaves()
    {
        QFETCH(bool, missingFolder);
        QTemporaryDir dir;
        const QString path =
            missingFolder ? dir.filePath(QStringLiteral("absent/s.mi4")) : dir.filePath(QStringLiteral("s.mi4"));
        QByteArray bytes;
        if (!missingFolder) {
            session::writeMinimalSession(path);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            bytes = file.readAll();
        }
        DataManager *data = Session().data();
        // A separate column with the same values as the index time, so the channels have a time of
        // their own.
        auto time = DataManager::ColumnPtr::create(arma::vec{1.0, 2.0, 3.0});
        data->setIndexTime(DataManager::ColumnPtr::create(arma::vec{1.0, 2.0, 3.0}));
        // The own time of a channel is stored under its name plus "_time", as in "Pb|206_time".
        // For Mg24 that is "Mg24_time", which is also the name of the second channel.
        for (const char *name : {"Mg24", "Mg24_time"})
            data->registerTimeSeries(TimeSeriesData::tsInput,
                                     DataManager::ChannelPtr::create(QLatin1String(name), TimeSeriesData::tsInput, time,
                                                                     DataManager::ColumnPtr::create(*time)),
                                     true);
        // Set here so that the last check can tell whether a failed save cleared it.
        Session().setSessionModified(true);

        QScopedPointer<AbstractExporter> writer(Plugins().sessionExporter());
        int finished = 0;
        connect(writer.data(), &AbstractExporter::finished, this, [&finished] { ++finished; });
        writer->setFileName(path);
        writer->exportDataAsync();
        // Nothing waits in between: the signal must have arrived, exactly once, by the time
        // exportDataAsync() returns.
        QCOMPARE(finished, 1);
        QVERIFY(writer->failed());
        bool logged = false;
        for (const QString &text : session::logTexts())
            logged = logged || text.contains(QStringLiteral("Couldn't save session: %1, ").arg(path));
        QVERIFY(logged);
        if (missingFolder) {
            // The failed save must not create the missing folder either.
            QVERIFY(!QFileInfo::exists(QFileInfo(path).path()));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), bytes);
            // Hidden files count too, so a temporary file left beside the session would show up
            // here.
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        }

        // Through the session manager the session stays modified.
        if (!missingFolder) {
            // Runs into the same name collision, this time through the session manager, which must
            // not take the failed save for a finished one.
            Session().saveSession(path);
            QVERIFY(session::waitFor([] { return !Session().ioInProgress(); }));
            QVERIFY(Session().sessionModified());
        }
    }
};

// The class has Q_OBJECT and is defined in a source file, so the generated moc code has to be
// included below it.
MIRELO_TEST(TestSessionDefects)
#include "tst_sessiondefects.moc"
