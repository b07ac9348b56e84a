/*
 * Checks how ImportHelper turns the shots of a laser log, or the sample metadata of a data file,
 * into selections and groups in the session's store. A test sets up a session with
 * sessionWithSignal(), imports its shots as a log file through log(), calls the helper and reads
 * the outcome back by group name. Shots, crops and expected spans are in seconds after base(). The
 * session, the helper and the settings are shared by the tests, so init() restores materials and
 * settings before each one.
 */
#include "thrownmessage.h"
#include "import/importhelper.h"
#include "messagecapture.h"
#include "plugins/pluginmanager.h"
#include "importfixture.h"
#include "records/laserlogsample.h"
#include "records/mirelosamplemetadata.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "selections/selection.h"
#include "selections/selectiongroup.h"
#include "testregistry.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

using namespace ifx;

namespace {

using Span = QPair<double, double>;

// Swaps the session's whole list of reference materials for the given names. The new ones carry a
// name and nothing else, which is what shots are matched against here.
void setMaterials(const QStringList &names)
{
    ReferenceMaterialManager *rms = Session().RMs();
    for (const QString &name : rms->referenceMaterialNames())
        rms->removeReferenceMaterial(name);
    for (const QString &name : names) {
        auto *rm = new ReferenceMaterial();
        rm->setProperty(QStringLiteral("Name"), name);
        rms->addReferenceMaterial(rm);
    }
}

// Each selection's span in seconds after base(), in the group's order.
QList<Span> spans(const QSharedPointer<SelectionGroup> &group)
{
    QList<Span> result;
    if (!group)
        return result;
    // Rounding to whole milliseconds removes what floating-point subtraction leaves behind:
    // 105.0000002 becomes 105 and compares equal to a literal 105.
    for (const auto &s : group->selections())
        result << Span(std::round((s->startTimestamp() - base()) * 1000.0) / 1000.0,
                       std::round((s->endTimestamp() - base()) * 1000.0) / 1000.0);
    // Sorted by start and then by end, so expected lists are written in time order, however the
    // group holds its selections.
    std::sort(result.begin(), result.end());
    return result;
}

QStringList names(const QSharedPointer<SelectionGroup> &group)
{
    QStringList result;
    for (const auto &s : group->selections())
        result << s->name();
    return result;
}

// Gives the first sample of that name, or null when there is none. The tests use the result
// unchecked, so the name has to be one of the log's shots.
QSharedPointer<LaserLogSample> sampleNamed(const QSharedPointer<ImportedLaserLogFile> &log, const QString &name)
{
    for (const auto &s : log->samples())
        if (s->sampleName() == name)
            return s;
    return {};
}

} // namespace

class TestAutoSelections : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    ImportHelper *helper() { return ImportHelper::instance(); }

    // Imports into the store that is current at the call, so sessionWithSignal() comes first. The
    // tests share m_dir and therefore use different file names. A refused log ends the run through
    // qFatal, which is why callers do not test for null.
    QSharedPointer<ImportedLaserLogFile> log(const QString &name, const QList<Shot> &shots)
    {
        const auto record = Session().data()->importLaserLog(writeFile(m_dir.filePath(name), logText(shots)));
        if (!record)
            qFatal("laser log %s refused", qPrintable(name));
        return record;
    }
    QSharedPointer<SelectionGroup> group(const QString &name) { return Session().data()->selectionGroup(name); }

private Q_SLOTS:
    // Qt Test runs this before each test function. Removing the key also drops the settings below
    // it, so the expected spans rest on the helper's defaults and not on what the machine has
    // stored.
    void init()
    {
        setMaterials({QStringLiteral("NIST610"), QStringLiteral("StdA")});
        QSettings().remove(QStringLiteral("AutoSelections"));
    }

    void destinations()
    {
        DataManager &store = sessionWithSignal({});
        store.createSelectionGroup(QStringLiteral("Baselines"), SelectionGroup::sgBaseline);
        const auto record = log(QStringLiteral("dest.csv"), {{"NIST 610", 20, 40},
                                                             {"Zircon", 60, 80},
                                                             {"Any", 100, 160},
                                                             {"Late", 400, 420},
                                                             {"Cropped", 170, 180}});
        // Any runs from 100 to 160; crops of 5 and 3 leave the 105 to 157 expected below. Cropped
        // lasts 10 seconds and would lose 6 + 5 = 11, so it gets a group but no selection.
        sampleNamed(record, "Any")->setProperty("Destination", QStringLiteral("Baselines"));
        sampleNamed(record, "Any")->setProperty("StartCrop", 5.0);
        sampleNamed(record, "Any")->setProperty("EndCrop", 3.0);
        sampleNamed(record, "Cropped")->setProperty("StartCrop", 6.0);
        sampleNamed(record, "Cropped")->setProperty("EndCrop", 5.0);
        helper()->createAutomaticSelections(record, false, false);

        QCOMPARE(group("NIST610")->type(), SelectionGroup::sgReferenceMaterial);
        // The space in the shot's name does not prevent the match: the group is named after the
        // material, while the selection keeps the shot's own spelling.
        QCOMPARE(names(group("NIST610")), QStringList{"NIST 610"});
        QCOMPARE(group("Zircon")->type(), SelectionGroup::sgSample);
        QCOMPARE(group("Baselines")->type(), SelectionGroup::sgBaseline);
        QCOMPARE(spans(group("Baselines")), QList<Span>{Span(105, 157)});
        QVERIFY(group("Late")->selections().isEmpty()); // out of bounds: no selection
        QVERIFY(group("Cropped")->selections().isEmpty());         // no time left after cropping
        const auto id = group("Zircon")->selections().first()->property(QStringLiteral("ImportId")).toString();
        QCOMPARE(id, record->fileName() + QStringLiteral("||Zircon||1"));
    }

    // The expected baselines end 2 seconds before a shot and start 30 seconds before it, but no
    // sooner than 10 seconds after the previous shot's end and not before the data begins. For C
    // at 180, with B ending at 130, the start is the later of 150 and 140, the end 178. For B at
    // 112, with A ending at 100, both fall on 110 and nothing is left.
    void baselines()
    {
        sessionWithSignal({});
        const auto record =
            log(QStringLiteral("gaps.csv"), {{"Early", -50, -40}, {"A", 40, 100}, {"B", 112, 130}, {"C", 180, 200}});
        helper()->createAutomaticSelections(record, true, false);
        // The out-of-bounds first sample gets no selection, the baseline after it is still made;
        // A to B is 0 ms long; B to C 150-178.
        QVERIFY(group("Early")->selections().isEmpty());
        QCOMPARE(spans(group("Baselines")), (QList<Span>{{10, 38}, {150, 178}}));

        sessionWithSignal({});
        helper()->createAutomaticSelections(log(QStringLiteral("early.csv"), {{"A", 20, 30}}), true, false);
        QCOMPARE(spans(group("Baselines")), QList<Span>{Span(0, 18)});
    }

    void repeatedCallsUpdate()
    {
        sessionWithSignal({});
        const auto record = log(QStringLiteral("again.csv"), {{"A", 40, 60}, {"B", 100, 120}});
        helper()->createAutomaticSelections(record, true, false);
        helper()->createAutomaticSelections(record, true, false);
        QCOMPARE(group("A")->selections().size(), 1);
        QCOMPARE(spans(group("Baselines")), (QList<Span>{{10, 38}, {70, 98}}));

        // B's baseline has to follow its shot: 110 - 30 = 80 and 110 - 2 = 108. The earlier 70 to
        // 98 must be gone, not kept beside the new one.
        sampleNamed(record, "B")->setStartTimestamp(base() + 110);
        helper()->createAutomaticSelections(record, true, false);
        QCOMPARE(spans(group("Baselines")), (QList<Span>{{10, 38}, {80, 108}}));
        QCOMPARE(group("B")->selections().size(), 1);
    }

    void emptyLog()
    {
        sessionWithSignal({});
        QSharedPointer<ImportedLaserLogFile> empty(new ImportedLaserLogFile());
        helper()->createAutomaticSelections(empty, true, true);
        // No empty baseline group: the trace-elements run would take it and fail.
        QVERIFY(!Session().data()->haveBaselineGroup());
    }

    // Replacing removes only what this log made before.
    void replaceKeepsOtherLogs()
    {
        DataManager &store = sessionWithSignal({});
        const auto first = log(QStringLiteral("first.csv"), {{"Zircon", 40, 60}, {"Zircon", 100, 120}});
        const auto second = log(QStringLiteral("second.csv"), {{"Zircon", 160, 180}, {"Zircon", 220, 240}});
        helper()->createAutomaticSelections(first, true, true);
        const auto handMade = QSharedPointer<Selection>::create(group("Zircon"), base() + 250, base() + 260, false);
        group("Zircon")->addSelection(handMade);
        const auto handBaseline =
            QSharedPointer<Selection>::create(store.firstBaselineGroup(), base() + 270, base() + 275, false);
        store.firstBaselineGroup()->addSelection(handBaseline);

        helper()->createAutomaticSelections(second, true, true);
        QCOMPARE(spans(group("Zircon")), (QList<Span>{{40, 60}, {100, 120}, {160, 180}, {220, 240}, {250, 260}}));
        QCOMPARE(spans(group("Baselines")),
                 (QList<Span>{{10, 38}, {70, 98}, {130, 158}, {190, 218}, {270, 275}}));

        // The shift by one second tells replaced selections from kept ones: 40 to 60 has to become
        // 41 to 61, while the second log's 160 to 180 stays.
        for (const auto &sample : first->samples()) {
            sample->setStartTimestamp(sample->startTimestamp() + 1);
            sample->setEndTimestamp(sample->endTimestamp() + 1);
        }
        helper()->createAutomaticSelections(first, true, true);
        QCOMPARE(spans(group("Zircon")), (QList<Span>{{41, 61}, {101, 121}, {160, 180}, {220, 240}, {250, 260}}));
    }

    void selectionsMadeOnAWorkerLiveInTheSessionThread()
    {
        sessionWithSignal({});
        const auto record = log(QStringLiteral("worker.csv"), {{"A", 40, 60}, {"B", 100, 120}});
        // A QObject belongs to the thread that creates it unless it is moved, so selections made
        // on a pool thread need an explicit move. The wait keeps record alive for the lambda's
        // reference, but it also blocks this thread: the helper has to finish without help from
        // this thread's event loop.
        QtConcurrent::run([&] { helper()->createAutomaticSelections(record, true, false); }).waitForFinished();
        for (const QString &name : {QStringLiteral("A"), QStringLiteral("Baselines")})
            for (const auto &s : group(name)->selections())
                QCOMPARE(s->thread(), Session().thread());
    }

    void errorsReachTheCaller()
    {
        DataManager &store = sessionWithSignal({});
        const auto record = log(QStringLiteral("errors.csv"), {{"A", 40, 60}});
        // The store never holds a null index time (a reset leaves an empty one, and a null one is
        // refused when set), so the index-time error cannot arise here.
        // No data at all: every sample lies outside the (empty) index time.
        store.reset();
        helper()->createAutomaticSelections(record, true, false);
        QVERIFY(group(QStringLiteral("A"))->selections().isEmpty());
        QVERIFY(group(QStringLiteral("Baselines"))->selections().isEmpty());

        sessionWithSignal({});
        // A sample group now holds the name, so there is no baseline group to use and none can be
        // created under that name. The store's exception has to pass through the helper unchanged.
        Session().data()->createSelectionGroup(QStringLiteral("Baselines"), SelectionGroup::sgSample);
        QCOMPARE(thrownMessage([&] { helper()->createAutomaticSelections(record, true, false); }),
                 QStringLiteral("[DataManager::createSelectionGroup] a group named Baselines already exists"));
    }

    void fromSampleMetaData()
    {
        DataManager &store = sessionWithSignal({});
        // The first three names differ only in the separator before the number and all lead to the
        // material StdA; Quartz matches no material. Each record has its own file path, so each
        // call handles one record.
        const QStringList samples = {"StdA_12", "StdA-12", "StdA/12", "Quartz"};
        for (int i = 0; i < samples.size(); ++i) {
            const QString file = QStringLiteral("/data/f%1.csv").arg(i);
            store.appendSampleToSampleList(QSharedPointer<MireloSampleMetaData>::create(
                samples.at(i), base() + 10 * i, base() + 10 * i + 5, QDir(file)));
            helper()->createSelectionsFromSampleMetaData(file);
        }
        QCOMPARE(group("StdA")->type(), SelectionGroup::sgReferenceMaterial);
        QCOMPARE(names(group("StdA")), (QStringList{"StdA_12", "StdA-12", "StdA/12"}));
        QCOMPARE(group("Ungrouped")->type(), SelectionGroup::sgSample);
        QCOMPARE(names(group("Ungrouped")), QStringList{"Quartz"});

        // Several records of one file: one selection, from the first.
        store.appendSampleToSampleList(QSharedPointer<MireloSampleMetaData>::create(
            QStringLiteral("StdA_1"), base() + 100, base() + 110, QDir(QStringLiteral("/data/g.csv"))));
        store.appendSampleToSampleList(QSharedPointer<MireloSampleMetaData>::create(
            QStringLiteral("StdA_2"), base() + 120, base() + 130, QDir(QStringLiteral("/data/g.csv"))));
        helper()->createSelectionsFromSampleMetaData(QStringLiteral("/data/g.csv"));
        QCOMPARE(names(group("StdA")).count(QStringLiteral("StdA_1")), 1);
        QVERIFY(!names(group("StdA")).contains(QStringLiteral("StdA_2")));
    }

    // A data file written while the laser runs: its sample is found by a "LiveFile" written with backslashes.
    void liveFileMatchesWithBackslashes()
    {
        const QString real = QStringLiteral(MIRELO_SHARED_DATA_DIR "/agilent/latools-test/STD-1.csv");
        if (!QFileInfo::exists(real))
            QSKIP("The folder of real exports is not there.");
        Plugins().findPlugins();
        QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
        DataManager &store = sessionWithSignal({});
        const QString path = m_dir.filePath(QStringLiteral("live/StdA_3.csv"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QVERIFY(QFile::copy(real, path));
        const auto record = log(QStringLiteral("live.csv"), {{"StdA_3", 40, 60}, {"Other", 100, 120}});
        QString windows = path;
        windows.replace(QLatin1Char('/'), QLatin1Char('\\'));
        sampleNamed(record, "StdA_3")->setProperty("LiveFile", windows);
        // The import goes on after importLiveFile() returns, so its closing message is what the
        // test waits for. The capture has to exist before the call, or that message could be
        // missed.
        MessageCapture capture;
        helper()->importLiveFile(path);
        QTRY_VERIFY_WITH_TIMEOUT(capture.containsText(QStringLiteral("DONE!")), 10000);
        QCOMPARE(names(group("StdA")), QStringList{"StdA_3"});
        QVERIFY(!store.selectionGroupNames().contains(QStringLiteral("Other")));
        QSettings().remove(QStringLiteral("agilentDateFormat"));
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included below, after
// the class.
MIRELO_TEST(TestAutoSelections)
#include "tst_autoselections.moc"
