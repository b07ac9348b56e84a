/*
 * Takes the import window from an empty page to a finished session and pictures each page on the
 * way. The test finds the ablations in copies of real exports, writes a laser log for them that
 * runs behind by a known lag, and drops the folder on the window. It then synchronises, sets
 * destinations, previews baselines and imports, comparing each stage with figures worked out here.
 * checkSession looks at the result twice: after the import, and after saving and loading it. The
 * steps form one long test because each page depends on the one before.
 */
#include "screenshots.h"
#include "testpaths.h"
#include "testregistry.h"
#include "windowfixture.h"

#include "base/iconfont.h"
#include "base/mpapplication.h"
#include "base/style.h"
#include "channels/timeseriesdata.h"
#include "import/groupsmodel.h"
#include "import/importcustomplot.h"
#include "import/importsettings.h"
#include "plugins/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "records/importedmassspecfile.h"
#include "records/laserlogsample.h"
#include "schemes/dataprocessor.h"
#include "selections/selectiongroup.h"
#include "store/datamanager.h"
#include "traceelementsnext.h"

#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <cmath>

namespace {

const QString s_agilent = QStringLiteral(MIRELO_SHARED_DATA_DIR "/agilent/latools-test");
// An ablation: the total counts above this for at least s_shortest seconds.
const double s_threshold = 1e5;
const double s_shortest = 5.0;
// The laser log's clock reads this far behind the data's.
const double s_lag = 200.25;

// One laser shot on the data's clock, in seconds since the epoch. The log is written from these
// times less the lag, and the imported samples are compared with them again at the end.
struct Ablation
{
    QString name;
    double start;
    double end;
};

// The ablations of one export, on the data clock.
QList<Ablation> ablations(const QString &path, const QString &sampleName)
{
    const DataFilesModel::DataFile file = DataFilesModel::loadDataFile(path, false);
    // The caller owns the importer that comes with the loaded file. The time and signal arrays are
    // still used after it is deleted.
    delete file.importer;
    QList<Ablation> found;
    const arma::vec &t = *file.time;
    const arma::vec &total = *file.data.value("TotalBeam");
    arma::uword i = 0;
    while (i < t.n_elem) {
        if (total[i] <= s_threshold) {
            ++i;
            continue;
        }
        // Extends the run to the last point above the threshold. A run that reaches the end of the
        // data is closed there and still counts if it is long enough.
        arma::uword j = i;
        while (j + 1 < t.n_elem && total[j + 1] > s_threshold)
            ++j;
        // Length is taken from the first to the last high point, so a run of exactly 5 s is kept
        // and one of 4.9 s is dropped.
        if (t[j] - t[i] >= s_shortest)
            found << Ablation{sampleName, t[i], t[j]};
        // Goes on after the run even when it was too short, so its points are not looked at again.
        i = j + 1;
    }
    return found;
}

// The laser log of the ablations: Part of the controller's header, one sample each.
QByteArray laserLog(const QList<Ablation> &shots)
{
    QByteArray text = wfx::kLogHeader + "\n";
    int sequence = 1;
    const auto row = [&text](double at, int sequence, const QString &name, const char *state) {
        // Moves the time to the log's clock and rounds to whole milliseconds, since a plain cast
        // would cut off a fraction left by the floating-point product. A shot at 1000.5 is written
        // at 800.25 s, which is 800250 ms.
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(std::llround((at - s_lag) * 1000.0)));
        text += when.toString(QStringLiteral("yyyy-MM-dd H:mm:ss.zzz")).toUtf8() + ',' + QByteArray::number(sequence) +
                ",1,3," + name.toUtf8() + ",10,20,0,0,5," + state + ",10,Spot,35\n";
    };
    for (const Ablation &shot : shots) {
        // Each change of state is written as two rows 1 ms apart, which makes it a sharp step. A
        // shot from 1000 to 1030 gives Off at 799.749, On at 799.750, On at 829.749 and Off at
        // 829.750.
        row(shot.start - 0.001, sequence, shot.name, "Off");
        row(shot.start, sequence, shot.name, "On");
        row(shot.end - 0.001, sequence, shot.name, "On");
        row(shot.end, sequence, shot.name, "Off");
        // The four rows of a shot share one number and the next shot gets a new one, so shots with
        // the same name, such as the two of NIST610, stay apart.
        ++sequence;
    }
    return text;
}

// How many samples get a baseline under the preview's rule (default settings), worked out here
// from the samples as placed on the data clock and the data files' times.
int expectedBaselines(const QList<LogSample> &samples, const std::vector<double> &times)
{
    // All four are in seconds. The function also needs the data times sorted and not empty, and
    // the samples in order of time, because each gap is measured from the sample before.
    const double washin = 2, washout = 10, shortest = 2, longest = 30;
    double previousEnd = times.front();
    int count = 0;
    for (const LogSample &s : samples) {
        // The washout is added to the first data time as well, so the first sample needs the same
        // gap as the later ones.
        double from = previousEnd + washout;
        // The offset brings the sample from the log's clock to the data's, on which the times were
        // recorded.
        const double to = s.start + s.offset - washin;
        // Set before the length check, so a sample that gets no baseline still bounds the gap of
        // the next one.
        previousEnd = s.end + s.offset;
        // With the previous end at 100, a sample starting at 125 leaves 110 to 123, which is 13 s
        // and enough. One starting at 113 leaves 110 to 111, which is too short.
        if (to - from < shortest)
            continue;
        // In a long gap only the 30 s nearest the sample are used.
        from = std::max(from, to - longest);
        // Both searches give the first data time not before the limit, so b - a is the number of
        // points from the start of the gap up to its end. A gap that falls between two data files
        // holds no points and is not counted.
        const auto a = std::lower_bound(times.begin(), times.end(), from) - times.begin();
        auto b = std::lower_bound(times.begin(), times.end(), to) - times.begin();
        // When the gap's end lies past the last data time the search gives the size, which is not
        // a valid index, so it is held to the last one.
        b = std::min<long>(b, long(times.size()) - 1);
        if (b - a >= 1)
            ++count;
    }
    return count;
}

} // namespace

// The whole import of the real exports, driven as a user would, with a picture of every page.
class ImportWindowScreenshots : public QObject
{
    Q_OBJECT

    QTemporaryDir m_materials;

private Q_SLOTS:
    void initTestCase()
    {
        if (!QFileInfo::exists(s_agilent))
            QSKIP("The folder of real exports is not there.");
        loadStyle();
        QVERIFY(Awesome()->initFontAwesome());
        Plugins().findPlugins();
        wfx::clearWindowSettings();
        wfx::useAgilentDates();
        Session().newSession();
        wfx::setMaterials({});
        // The two committed materials as the reference-material folder.
        for (const char *name : {"G_NIST610.json", "G_NIST612.json"})
            QVERIFY(QFile::copy(testPath(MIRELO_MATERIALS_DIR "/") + QString::fromLatin1(name),
                                m_materials.filePath(QString::fromLatin1(name))));
        Session().RMs()->changeRMFolder(m_materials.path());
        QStringList names = Session().RMs()->referenceMaterialNames();
        // Sorted so that the comparison does not depend on the order in which the folder was read.
        names.sort();
        QCOMPARE(names, QStringList({"G_NIST610", "G_NIST612"}));
    }

    void wholeImport()
    {
        QTemporaryDir folder;
        QList<Ablation> shots;
        const QStringList standards{"NIST610", "NIST612", "NIST614"};
        double firstTime = std::numeric_limits<double>::infinity();
        for (const QString &name : QDir(s_agilent).entryList({"*.csv"}, QDir::Files, QDir::Name)) {
            // The log has to lie in the same folder tree as the data for a single drop to bring
            // both, so the exports are copied and the shared folder stays as it is.
            const QString copy = folder.filePath(name);
            QVERIFY(QFile::copy(QDir(s_agilent).filePath(name), copy));
            QFile file(copy);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The first line of an export is a path with backslashes. Turned into slashes,
            // QFileInfo can take its last part, and baseName cuts at the first dot: D:\run\A1.d
            // gives A1.
            const QString sample =
                QFileInfo(QString::fromLatin1(file.readLine()).trimmed().replace('\\', '/')).baseName();
            QList<Ablation> found = ablations(copy, sample);
            const DataFilesModel::DataFile data = DataFilesModel::loadDataFile(copy, false);
            firstTime = std::min(firstTime, data.time->front());
            delete data.importer;
            // The first, second and third ablation of a standard file become NIST610, NIST612 and
            // NIST614. The two standard files thus give two shots of each, the counts checked
            // later.
            if (name.startsWith("STD"))
                for (int i = 0; i < found.size(); ++i)
                    found[i].name = standards.value(i);
            shots << found;
        }
        // Files were read in order of name. The log's numbering and the comparison by index in
        // checkSession both need the shots in order of time.
        std::sort(shots.begin(), shots.end(), [](const Ablation &a, const Ablation &b) { return a.start < b.start; });
        QCOMPARE(shots.size(), 18);
        wfx::writeFile(QDir(folder.path()).filePath("laser/LaserLog.csv"), laserLog(shots));

        // The window deletes itself on closing and the QPointer then turns null, which is how the
        // end of the import is noticed below. The pointer must not be used after that.
        QPointer<ImportWidget> w = new ImportWidget;
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->resize(1150, 750);
        MIRELO_SCREENSHOT(w, QStringLiteral("page0.png"));

        // Drop the folder on the first page.
        QSignalSpy data(wfx::dataModel(w), &DataFilesModel::dataProcessed);
        QSignalSpy logs(wfx::logModel(w), &LogSamplesModel::logsProcessed);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(folder.path())});
        QWidget *target = wfx::child<QWidget>(w, "label_9");
        // The events are handed straight to the label, so no real mouse is needed. The enter event
        // goes first, as in a real drag, and the mime data must outlive both events.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        // Data and log are reported by separate models, so both have to be finished before the
        // rows are counted.
        QTRY_VERIFY_WITH_TIMEOUT(data.count() > 0 && logs.count() > 0, 30000);
        QCOMPARE(wfx::dataModel(w)->rowCount(), 5);
        QCOMPARE(wfx::logModel(w)->rowCount(), 18);

        // Selection, Local from its offsets, and Selection again for the import; by correlation on
        // the total beam. Local correlates each sample's own window, raw intensities as they are,
        // so a sample whose window also holds part of a neighbour's ablation may follow the
        // brighter neighbour: only isolated samples are held to the lag there.
        wfx::child<QComboBox>(w, "syncMethodComboBox")->setCurrentIndex(0);
        wfx::child<QComboBox>(w, "syncChannelComboBox")->setCurrentText("TotalBeam");
        QString errors;
        bool offsetsWithin = true;
        for (int mode : {int(Settings::Selection), int(Settings::Local), int(Settings::Selection)}) {
            Settings::setImportSyncDataMode(Settings::instance(), mode);
            wfx::child<QToolButton>(w, "syncButton")->click();
            QTRY_VERIFY_WITH_TIMEOUT(!w->synchronising(), 60000);
            const QList<LogSample> samples = wfx::logModel(w)->samples();
            errors += mode == Settings::Local ? QStringLiteral("Local: ") : QStringLiteral("Selection: ");
            for (const LogSample &s : samples) {
                // The log was written s_lag early, so the right offset is s_lag itself: a shot at
                // 1000 stands at 799.75 in the log and needs +200.25. What is left is the error of
                // the synchronisation.
                const double error = s.offset - s_lag;
                errors += QString::number(error, 'f', 3) + ' ';
                // The window is the sample widened by half its length on both sides. For a sample
                // from 100 to 130 it is 85 to 145, so a neighbour starting at 140 means it is not
                // isolated.
                const double half = (s.end - s.start) * 0.5;
                const bool isolated = std::none_of(shots.begin(), shots.end(), [&](const Ablation &shot) {
                    // Recognises the sample's own shot by its start. The tolerance of 1 ms is
                    // there because the log keeps whole milliseconds.
                    const bool self = std::abs(shot.start - s_lag - s.start) < 1e-3;
                    return !self && shot.end - s_lag > s.start - half && shot.start - s_lag < s.end + half;
                });
                if (mode == Settings::Selection || isolated)
                    offsetsWithin = offsetsWithin && std::abs(error) < 1.0;
            }
        }
        // Checked at the end, so that every page is still shown and pictured.
        qInfo().noquote() << "Offset errors (s):" << errors;
        MIRELO_SCREENSHOT(w, QStringLiteral("page1.png"));

        // Destinations: proposed from the materials, NIST614 by hand.
        wfx::child<QPushButton>(w, "continueButton")->click();
        QVERIFY2(Session().RMs()->referenceMaterialNames().size() == 2,
                 qPrintable(Session().RMs()->referenceMaterialNames().join(',')));
        wfx::child<QToolButton>(w, "autoButton")->click();
        auto *selections = wfx::child<QTableView>(w, "selectionsTable");
        // Leaves just the rows picked in the loop selected, so the destination set below goes to
        // NIST614 alone.
        selections->clearSelection();
        for (int r = 0; r < selections->model()->rowCount(); ++r) {
            const LogSample s =
                selections->model()->index(r, 0).data(LogSamplesModel::LogSampleRole).value<LogSample>();
            // The Rows flag widens the selection to the full row, and selectedRows counts only
            // rows that are fully selected.
            if (s.name == "NIST614")
                selections->selectionModel()->select(selections->model()->index(r, 0),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        QCOMPARE(selections->selectionModel()->selectedRows().size(), 2);
        // Has to be arranged before the click, because the dialog blocks the click's call until
        // someone answers it.
        wfx::answerNextModal(w, [](QWidget *modal) {
            auto *dialog = qobject_cast<QInputDialog *>(modal);
            dialog->setTextValue("NIST614");
            dialog->accept();
        });
        wfx::child<QToolButton>(w, "destSetButton")->click();
        auto *groups = wfx::child<GroupsModel>(w, "groupsModel");
        // Holds the count and the type of each group by name. The four counts checked add up to
        // the 18 samples: 12 + 2 + 2 + 2.
        QHash<QString, QPair<int, int>> byName;
        for (const auto &g : groups->groups())
            byName.insert(g.name, qMakePair(int(g.count), g.type));
        QCOMPARE(byName.value("A1").first, 12);
        QCOMPARE(byName.value("NIST614").first, 2);
        QCOMPARE(byName.value("G_NIST610"), qMakePair(2, int(GroupsModel::PrimaryTraceElements)));
        QCOMPARE(byName.value("G_NIST612"), qMakePair(2, int(GroupsModel::QAQC)));
        MIRELO_SCREENSHOT(w, QStringLiteral("page2.png"));

        // Baselines: the preview's counts against the test's own.
        wfx::child<QPushButton>(w, "continueButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w->previewing(), 30000);
        std::vector<double> times;
        // The times of the five files are joined and then sorted, since the binary searches in
        // expectedBaselines need one ascending list.
        for (const auto &file : wfx::dataModel(w)->dataFiles())
            times.insert(times.end(), file.time->begin(), file.time->end());
        std::sort(times.begin(), times.end());
        const QString label = wfx::child<QLabel>(w, "baselinesFeedbackLabel")->text();
        QVERIFY2(label.startsWith(
                     QStringLiteral("%1 of 18 samples").arg(expectedBaselines(wfx::logModel(w)->samples(), times))),
                 qPrintable(label));
        MIRELO_SCREENSHOT(w, QStringLiteral("page3.png"));
        auto *channel = wfx::child<QComboBox>(w, "baselinesChannelComboBox");
        channel->setCurrentText("All channels");
        w->updateBaselinesPlot();
        QTRY_VERIFY_WITH_TIMEOUT(!w->previewing(), 60000);
        // The intensity range stays the single channel's; the user rescales it with the plot's button.
        QTest::mouseClick(wfx::child<ImportCustomPlot>(w, "baselinesPlot")->rescaleIntensityButton(), Qt::LeftButton);
        MIRELO_SCREENSHOT(w, QStringLiteral("preview-all-channels.png"));

        // This last click starts the import. The window closes itself when it is done, so the wait
        // is for the pointer to become null.
        wfx::child<QPushButton>(w, "continueButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.isNull(), 60000);
        checkSession(shots);

        // Saved and opened again, the session holds the same.
        QTemporaryDir saved;
        const QString path = saved.filePath("run.mi4");
        Session().saveSession(path);
        QVERIFY(QFileInfo::exists(path));
        // Empties the session first, so the second check can be met only by what the file brought
        // back.
        Session().newSession();
        QSignalSpy opened(&Session(), &SessionManager::finishedSessionImport);
        Session().loadSession(path);
        QVERIFY(opened.count() > 0 || opened.wait(60000));
        checkSession(shots);
        QVERIFY2(offsetsWithin, qPrintable("Offset errors (s): " + errors));
    }

private:
    // Compares the session with the shots, which must be in order of time. A failed check returns
    // from this method alone, and wholeImport goes on to its next step.
    void checkSession(const QList<Ablation> &shots)
    {
        DataManager *store = Session().data();
        QList<double> starts;
        for (const auto &file : store->importedFilesList())
            if (file.dynamicCast<ImportedMassSpecFile>())
                starts << file->startTimestamp();
        QCOMPARE(starts.size(), 5);
        QVERIFY(std::is_sorted(starts.begin(), starts.end()));
        const auto samples = store->laserLogSamples();
        QCOMPARE(samples.size(), 18);
        // Pairs samples and shots by index. A sample left on the log's clock would be about 200 s
        // off, so the limit of 1 s shows that the offset was applied.
        for (int i = 0; i < samples.size(); ++i)
            QVERIFY(std::abs(samples[i]->startTimestamp() - shots[i].start) < 1.0);
        const QList<QPair<QString, int>> counts{{"G_NIST610", 2}, {"G_NIST612", 2}, {"NIST614", 2}, {"A1", 12}};
        for (const auto &pair : counts)
            QCOMPARE(store->selectionGroup(pair.first)->selections().size(), pair.second);
        QCOMPARE(store->selectionGroup("Baselines")->splineType(), Interpolator::Spline_AutoSmooth);
        // The session's copy of the scheme's settings: what a saved session keeps and a load restores.
        const QString scheme = DataProcessor::instance()->traceElements()->drsName();
        QCOMPARE(Session().drsSettings(scheme).value("DefaultRefMat").toString(), QStringLiteral("G_NIST610"));
        // TotalBeam is a sum and not an element, so it is left out; the other input channels must
        // name the primary standard chosen on the destinations page.
        for (const auto &c : store->timeSeriesList(TimeSeriesData::tsInput, QVariantMap()))
            if (c->name() != "TotalBeam")
                QCOMPARE(c->property("External standard").toString(), QStringLiteral("G_NIST610"));
    }
};

MIRELO_TEST(ImportWindowScreenshots)
#include "screenshots.moc"
