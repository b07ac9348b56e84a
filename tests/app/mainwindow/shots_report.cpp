/*
 * Runs the data reduction in a real session window and takes pictures of what the user is told:
 * while it runs, after it finished, after it failed, and in the QA/QC window opened on one group.
 * The runs work in the background, so a test clicks Process, waits until runInProgress() is false,
 * settles, and only then looks at the results. Sessions come from real exports or from a simulated
 * zircon set, and tests whose data is absent are skipped. Settings, session and the scheme are
 * shared by the tests, so init starts each one afresh.
 */
#include "realdatasession.h"
#include "screenshots.h"
#include "testpaths.h"
#include "testregistry.h"
#include "windowkit.h"

#include "base/style.h"
#include "browser/browsersettings.h"
#include "browser/datatreeview.h"
#include "browser/filterswidget.h"
#include "qaqc/qaqcmodulewidget.h"
#include "qaqc/qaqcwidget.h"
#include "schemes/dataprocessor.h"
#include "schemes/runoutcomes.h"
#include "traceelementsnext.h"
#include "window/aboutdialog.h"
#include "window/runbanner.h"
#include "window/runstatus.h"
#include "window/windowsettings.h"

#include "../modalanswer.h"
#include "import/importhelper.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QScrollBar>
#include <QSemaphore>
#include <QTabWidget>
#include <QTextEdit>
#include <QThreadPool>
#include <QToolButton>

#include <atomic>

using namespace windowkit;

namespace {

// The real trace-elements session: its exports, groups and selections, G_NIST610 as primary.
bool loadRealSession(terealdata::RealSession &real)
{
    // False means that data which is there could not be loaded or imported; callers test for
    // absent data first and skip. Materials are set up before the import, and selections are made
    // after it, when there are times to place them on. U-Pb is switched off, which the concordia
    // picture of runningAndFinished relies on.
    if (!real.load())
        return false;
    real.useMaterials();
    if (!real.importAll().isEmpty())
        return false;
    real.makeSelections();
    TraceElementsNext *scheme = DataProcessor::instance()->traceElements();
    scheme->setSetting(QStringLiteral("DefaultRefMat"), QStringLiteral("G_NIST610"));
    scheme->setSetting(QStringLiteral("IndexChannel"), QStringLiteral("TotalBeam"));
    Settings::setTraceElementsEnabled(Settings::instance(), true);
    Settings::setUPbEnabled(Settings::instance(), false);
    return true;
}

// Raises the filter widget's signal directly: the window filters as if the user had chosen, while
// the widget's own controls stay as they were.
void showOutputsOnly(PlenarWindow &window)
{
    window.findChild<DataTreeView *>()->expandAll();
    FiltersState outputs;
    outputs.channelTypes = TimeSeriesData::tsOutput;
    outputs.showMetadata = false;
    emit window.findChild<FiltersWidget *>()->filtersChanged(outputs);
    settle();
}

} // namespace

// What the session window says of a run: its progress, its failure, the reference-material rows
// after it, the QA/QC window with and without results, and Help ▸ About.
class ReportScreenshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        freshStart();
        loadStyle();
        Plugins().findPlugins();
    }
    void init()
    {
        freshStart();
        // Otherwise the outcome of the run in the test before could still be on show.
        RunOutcomes::clear();
    }
    void cleanup()
    {
        // A test that failed half way may leave its run working, so the pool gets up to 300 s to
        // finish before the windows are closed.
        QThreadPool::globalInstance()->waitForDone(300000);
        closeTopLevels();
    }

    void runningAndFinished()
    {
        terealdata::RealSession real;
        if (!real.available())
            QSKIP(qPrintable(real.missing()));
        QVERIFY(loadRealSession(real));
        PlenarWindow window;
        window.setProperty("CloseWithoutSaving", true);
        window.resize(1255, 711);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Held at a channel half way, so the status bar shows the step and its progress.
        TraceElementsNext *scheme = DataProcessor::instance()->traceElements();
        // Starts with no permits, so the first tryAcquire blocks until release() or its time
        // limit.
        QSemaphore release;
        std::atomic<bool> held{false};
        // The connection is direct, so the lambda runs in, and blocks, the thread that sends the
        // message. That is the run's thread; this one stays free to paint the window and take the
        // shot.
        auto hold = connect(
            scheme, &DataReductionScheme::message, scheme,
            [&](const QString &text) {
                // exchange returns the old value, so only the first Sr88 message stops the run and
                // later ones pass. The limit of 60 s keeps the run from being held for good.
                if (text == QLatin1String("Sr88") && !held.exchange(true))
                    release.tryAcquire(1, 60000);
            },
            Qt::DirectConnection);
        child<QToolButton>(&window, "processButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(held.load(), 120000);
        // Time for the status bar to receive the step and paint it.
        QTest::qWait(300);
        MIRELO_SCREENSHOT(&window, QStringLiteral("1-running.png"));
        release.release();
        // The lambda refers to release and held, and scheme lives longer than both, so the
        // connection has to go before they do.
        disconnect(hold);
        QTRY_VERIFY_WITH_TIMEOUT(!window.runInProgress(), 300000);
        settle();
        // The end of runInProgress() says nothing of success; this text does.
        QVERIFY(window.findChild<RunStatus *>()->text().startsWith("Finished in"));
        showOutputsOnly(window);
        MIRELO_SCREENSHOT(&window, QStringLiteral("3-rm-rows.png"));

        // The QA/QC window of the secondary glass, checked against its accepted values.
        const auto glass = Session().data()->selectionGroup(QStringLiteral("G_NIST612"));
        QAQCWidget qaqc(glass);
        qaqc.resize(1000, 760);
        qaqc.show();
        QVERIFY(QTest::qWaitForWindowExposed(&qaqc));
        qaqc.secondaryPanel()->runButton()->click();
        settle();
        MIRELO_SCREENSHOT(&qaqc, QStringLiteral("4-qaqc-results.png"));
        // U-Pb was off in this run, so the panel is pictured as it looks without such results.
        qaqc.tabs()->setCurrentWidget(qaqc.concordiaPanel());
        qaqc.concordiaPanel()->runButton()->click();
        settle();
        MIRELO_SCREENSHOT(&qaqc, QStringLiteral("6-qaqc-concordia-no-upb.png"));
    }

    void failedRun()
    {
        terealdata::RealSession real;
        if (!real.available())
            QSKIP(qPrintable(real.missing()));
        QVERIFY(loadRealSession(real));
        // Takes the reference material away in both places, each input channel's own and the
        // scheme's default. It has to follow loadRealSession, which sets the default to G_NIST610.
        for (const auto &channel : Session().data()->timeSeriesList(TimeSeriesData::tsInput, QVariantMap()))
            channel->setProperty("External standard", QString());
        DataProcessor::instance()->traceElements()->setSetting(QStringLiteral("DefaultRefMat"), QString());
        PlenarWindow window;
        window.setProperty("CloseWithoutSaving", true);
        window.resize(1255, 711);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        child<QToolButton>(&window, "processButton")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.runInProgress(), 300000);
        settle();
        // Asks whether the banner is shown within the window, whatever the state of the window
        // itself.
        QVERIFY(window.findChild<RunBanner *>()->isVisibleTo(&window));
        window.findChild<DataTreeView *>()->expandAll();
        MIRELO_SCREENSHOT(&window, QStringLiteral("2-failed.png"));

        const auto glass = Session().data()->selectionGroup(QStringLiteral("G_NIST612"));
        QAQCWidget qaqc(glass);
        qaqc.resize(1000, 760);
        qaqc.show();
        QVERIFY(QTest::qWaitForWindowExposed(&qaqc));
        // Evaluated after the failed run, so the panel has to report that there are no results.
        qaqc.secondaryPanel()->runButton()->click();
        settle();
        MIRELO_SCREENSHOT(&qaqc, QStringLiteral("5-qaqc-no-results.png"));
    }

    // The simulated zircon session as a new user makes it: every file imported, groups named after the
    // materials as the files are ("91500", "Temora2"), both schemes ticked; Process offers the materials.
    void zirconSession()
    {
        const QString folder = QStringLiteral(MIRELO_SHARED_DATA_DIR "/simulated/zircon-upb/");
        // Opening this list doubles as the test of whether the data set is there.
        QFile truthFile(folder + QStringLiteral("truth.json"));
        if (!truthFile.open(QIODevice::ReadOnly))
            QSKIP("The simulated zircon session is not there.");
        const QJsonArray files = QJsonDocument::fromJson(truthFile.readAll()).object().value("files").toArray();
        // A folder with just these five materials, so that what Process offers does not depend on
        // what else the source folder holds. It is deleted along with this object, which therefore
        // has to last through the run.
        QTemporaryDir materials;
        for (const char *name : {"G_NIST610", "Z_91500", "Z_Temora2", "Z_Plesovice", "Z_GJ1"})
            QVERIFY(QFile::copy(testPath(MIRELO_SOURCE_DIR "/resources/reference_materials/%1.json").arg(name),
                                materials.filePath(QStringLiteral("%1.json").arg(name))));
        QSettings *settings = Settings::instance();
        settings->setValue(QStringLiteral("Paths/ReferenceMaterialPath"), materials.path());
        // The setting alone is not relied on: the material list already in memory is pointed at
        // the new folder too.
        Session().RMs()->changeRMFolder(materials.path());
        settings->setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
        Settings::setTraceElementsEnabled(settings, true);
        Settings::setUPbEnabled(settings, true);
        for (const QJsonValue &entry : files)
            ImportHelper::importFile(folder + entry.toObject().value("file").toString());
        DataManager *data = Session().data();
        // Follows the imports because it works on the channels they bring in.
        data->calculateTotalBeam();
        QHash<QString, QSharedPointer<SelectionGroup>> groups;
        // Makes a group the first time its name is asked for and returns the same one afterwards,
        // so all files share one Baseline. The type counts only on that first call.
        const auto groupOf = [&](const QString &name, SelectionGroup::SelectionGroupType type) {
            if (!groups.contains(name))
                groups.insert(name, data->createSelectionGroup(name, type));
            return groups.value(name);
        };
        for (const QJsonValue &value : files) {
            const QJsonObject entry = value.toObject();
            QDateTime acquired = QDateTime::fromString(entry.value("acquired").toString(), Qt::ISODate);
            // A time without a zone is read as local time. This keeps the clock reading and
            // declares it UTC, so 12:00 stays 12:00; otherwise start would be off by the machine's
            // offset and the selections would miss the data.
            acquired.setTimeSpec(Qt::UTC);
            const double start = acquired.toMSecsSinceEpoch() / 1000.0;
            const QJsonArray blank = entry.value("blank_s").toArray();
            const QJsonArray ablation = entry.value("ablation_s").toArray();
            const auto baseline = groupOf(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
            // Blank and ablation times count in seconds from the start of their file, and 2 s are
            // cut at each end. With start = 1000 and a blank from 0 to 20 the selection runs from
            // 1002 to 1018; a span of 4 s or less would leave nothing.
            baseline->addSelection(QSharedPointer<Selection>::create(baseline, start + blank.at(0).toDouble() + 2,
                                                                     start + blank.at(1).toDouble() - 2, false));
            QString material = entry.value("material").toString();
            // Names beginning with "Z-" or "unknown" are gathered in one group, while others, such
            // as "91500", keep a group of their own.
            if (material.startsWith(QLatin1String("Z-")) || material.startsWith(QLatin1String("unknown")))
                material = QStringLiteral("Unknowns");
            const auto group = groupOf(material, SelectionGroup::sgSample);
            auto selection = QSharedPointer<Selection>::create(group, start + ablation.at(0).toDouble() + 2,
                                                               start + ablation.at(1).toDouble() - 2, false);
            // The part before the first dot: "a.b.csv" gives "a".
            selection->setName(entry.value("file").toString().section(QLatin1Char('.'), 0, 0));
            group->addSelection(selection);
        }
        settle();

        PlenarWindow window;
        window.setProperty("CloseWithoutSaving", true);
        window.resize(1255, 711);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList offers;
        {
            // Lives in this block only, so it is in place before the click and gone after the run.
            // Each box's text is kept for the log, and a box without a Yes button is accepted, so
            // that none is left waiting.
            appkit::ModalAnswer yes([&offers](QWidget *modal) {
                if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                    offers << box->text();
                    box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes)->click() : box->accept();
                }
            });
            child<QToolButton>(&window, "processButton")->click();
            QTRY_VERIFY_WITH_TIMEOUT(!window.runInProgress(), 300000);
            settle();
        }
        // These lines are for the reader of the log and check nothing.
        qInfo().noquote() << "offers:" << offers.join(" | ");
        qInfo().noquote() << "status:" << window.findChild<RunStatus *>()->text();
        qInfo().noquote() << "banner:" << window.findChild<RunBanner *>()->text();
        qInfo().noquote() << "groups:" << data->selectionGroupNames().join(", ");
        window.findChild<DataTreeView *>()->expandAll();
        MIRELO_SCREENSHOT(&window, QStringLiteral("9-zircon-after-run.png"));
        // The U-Pb columns: whole names in the header.
        {
            auto *tree = window.findChild<DataTreeView *>();
            QAbstractItemModel *rows = tree->model();
            // Finds the column by its header text, as its position depends on the channels
            // present. scrollTo only brings it into view; setting the scroll bar to the section's
            // position moves it to the left edge, as far as the range allows. Without such a
            // column the picture is taken unscrolled.
            for (int column = 0; column < rows->columnCount(); ++column) {
                if (rows->headerData(column, Qt::Horizontal).toString() == QLatin1String("Final Pb206/U238")) {
                    tree->scrollTo(rows->index(0, column));
                    tree->horizontalScrollBar()->setValue(tree->header()->sectionPosition(column));
                    break;
                }
            }
            settle();
            MIRELO_SCREENSHOT(&window, QStringLiteral("9b-zircon-upb-columns.png"));
        }

        // The groups were named as in the file list, so Z_91500 need not exist; the first group
        // then stands in, and there must be at least one.
        const auto primary = data->selectionGroupNames().contains(QStringLiteral("Z_91500"))
                                 ? data->selectionGroup(QStringLiteral("Z_91500"))
                                 : data->selectionGroups().first();
        QAQCWidget qaqc(primary);
        qaqc.resize(1000, 760);
        qaqc.show();
        QVERIFY(QTest::qWaitForWindowExposed(&qaqc));
        // Unlike in runningAndFinished, U-Pb was enabled before this run.
        qaqc.tabs()->setCurrentWidget(qaqc.concordiaPanel());
        qaqc.concordiaPanel()->runButton()->click();
        settle();
        qInfo().noquote() << "concordia:" << qaqc.concordiaPanel()->view()->toPlainText();
        MIRELO_SCREENSHOT(&qaqc, QStringLiteral("10-zircon-qaqc-concordia.png"));
    }

    void about()
    {
        // Never executed as a modal dialog, so nothing has to close it.
        AboutDialog dialog;
        MIRELO_SCREENSHOT(&dialog, QStringLiteral("7-about.png"));
    }

    void imagingWithoutLaserLog()
    {
        PlenarWindow window;
        window.setProperty("CloseWithoutSaving", true);
        window.resize(1255, 711);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // No laser log is loaded in this test, so the Imaging tab shows what it has to say without
        // one.
        child<QTabWidget>(&window, "tabWidget")->setCurrentIndex(1);
        settle();
        MIRELO_SCREENSHOT(&window, QStringLiteral("8-imaging-needs-log.png"));
    }
};

MIRELO_TEST(ReportScreenshots)
#include "shots_report.moc"
