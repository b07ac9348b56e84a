/*
 * Imports the small session into a shown main window, clicks the process button, waits for the run
 * to end and saves one picture of the result. The reference material folder, the U-Pb switch and
 * the trace element settings are written before the window is built, so the run finds them in
 * place. The test skips itself where the exports are absent, and it stops with a failure if the
 * run leaves no Sr88_ppm output, so the picture is only taken of a run that made concentrations.
 */
#include "screenshots.h"
#include "smallsession.h"
#include "testpaths.h"
#include "testregistry.h"
#include "windowkit.h"

#include "base/style.h"
#include "browser/browsersettings.h"
#include "browser/datatreeview.h"
#include "browser/filterswidget.h"
#include "plugins/pluginmanager.h"
#include "refmat/referencematerialmanager.h"
#include "schemes/dataprocessor.h"
#include "traceelementsnext.h"
#include "window/windowsettings.h"

#include <QTemporaryDir>

using namespace windowkit;

// The session window after a reduction run of a small real session.
class RunScreenshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        freshStart();
        loadStyle();
        Plugins().findPlugins();
    }

    void afterRun()
    {
        if (!smallSessionAvailable())
            QSKIP("The folder of real exports is not there.");
        // Declared before the window so that it is destroyed after it: the folder is deleted with
        // this local, and the path stored in the settings below points into it.
        QTemporaryDir materials;
        QVERIFY(QFile::copy(testPath(MIRELO_SOURCE_DIR "/resources/reference_materials/G_NIST610.json"),
                            materials.filePath(QStringLiteral("G_NIST610.json"))));
        QSettings *settings = Settings::instance();
        settings->setValue(QStringLiteral("Paths/ReferenceMaterialPath"), materials.path());
        Session().RMs()->changeRMFolder(materials.path());
        Settings::setUPbEnabled(settings, false);
        settings->setValue(QStringLiteral("TraceElements/defaultRM"), QStringLiteral("G_NIST610"));
        TraceElementsNext *scheme = DataProcessor::instance()->traceElements();
        scheme->setSetting(QStringLiteral("DefaultRefMat"), QStringLiteral("G_NIST610"));
        scheme->setSetting(QStringLiteral("IndexChannel"), QStringLiteral("TotalBeam"));

        PlenarWindow window;
        window.setProperty("CloseWithoutSaving", true);
        window.resize(1255, 711);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        try {
            loadSmallSession();
            Session().data()->calculateTotalBeam();
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        settle();
        child<QToolButton>(&window, "processButton")->click();
        // The run may go on after the click returns. The macro keeps processing events while it
        // polls, for at most 120000 ms, which is two minutes.
        QTRY_VERIFY_WITH_TIMEOUT(!window.runInProgress(), 120000);
        settle();
        QVERIFY2(Session().data()->timeSeriesExists(QStringLiteral("Sr88_ppm"), TimeSeriesData::tsOutput),
                 "the run made no concentrations");

        window.findChild<DataTreeView *>()->expandAll();
        // The concentrations beside the selection names, as the Filter menu shows the outputs alone.
        FiltersState outputs;
        outputs.channelTypes = TimeSeriesData::tsOutput;
        outputs.showMetadata = false;
        // Emitted on the widget from outside, which Qt allows as signals are public, so the filter
        // applies without a menu being opened.
        emit window.findChild<FiltersWidget *>()->filtersChanged(outputs);
        settle();
        MIRELO_SCREENSHOT(&window, QStringLiteral("after-run.png"));
    }
};

MIRELO_TEST(RunScreenshots)
#include "shots_run.moc"
