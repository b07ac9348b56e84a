/*
 * Takes three pictures from one continuous run: a simulated raster is written to a temporary
 * folder, imported through the import window, shown as maps in the main window and finally
 * exported. The steps depend on each other, because the import fills the session from which the
 * Imaging tab takes its group and channels, and the export uses the manager of that window. The
 * first picture is taken in a callback that rasterrun::importRun calls after synchronising and
 * before importing. Each later stage waits for background work to end before it goes on.
 */
#include "rasterrun.h"
#include "screenshots.h"
#include "testpaths.h"
#include "testregistry.h"

#include "base/iconfont.h"
#include "base/mpapplication.h"
#include "base/style.h"
#include "imagingexportwidget.h"
#include "imagingthumbnailsview.h"
#include "widgets/channelscombobox.h"
#include "window/plenarwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

namespace shots_rastermaps {

// The names are used twice, to select entries in the channel chooser and to fetch the series from
// the session, and the length is the number of maps waited for.
const QStringList elements{"Zr90", "Hf178", "Y89", "P31", "Fe57", "Sr88", "Ba137"};

} // namespace shots_rastermaps

using namespace shots_rastermaps;

// The simulated raster run for the user guide: the import window's synchronisation, the Imaging tab
// with the sample's maps, and one map as the export writes it.
class RasterMapsScreenshots : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The session and the stored window settings outlive a single test, so both are reset here;
    // otherwise earlier contents could show up in the pictures.
    void initTestCase()
    {
        loadStyle();
        QVERIFY(Awesome()->initFontAwesome());
        Plugins().findPlugins();
        wfx::clearWindowSettings();
        wfx::useAgilentDates();
        Session().newSession();
        wfx::setMaterials({});
    }

    void run()
    {
        QTemporaryDir dir;
        // A fixed seed is passed so that the simulator is called the same way each time. An empty
        // text means success.
        const QString failure = rasterrun::simulate(dir.path(), {"--seed", "11"});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));

        PlenarWindow window;
        window.resize(1500, 950);
        // The callback has no return value, so this flag carries its result out: it stays false if
        // the import window is never exposed, and the check after the import then fails.
        bool shot = false;
        const rasterrun::Imported imported = rasterrun::importRun(dir.filePath("run"), [&shot](ImportWidget *w) {
            w->resize(1400, 900);
            // Two lines of the log over the data, the offset the synchronisation found applied.
            wfx::selectRows(wfx::child<QTableView>(w, "dataFilesTable"), {0});
            // importRun cleared both selections before synchronising, so that everything was
            // included. Selecting rows only now changes what is displayed and not the offsets
            // already found.
            wfx::selectRows(wfx::child<QTableView>(w, "logSamplesTable"), {2, 3});
            w->show();
            if (!QTest::qWaitForWindowExposed(w))
                return;
            QTest::qWait(300);
            // The macro is wrapped in a lambda of its own, so a return inside it would end only
            // this inner call and not the whole callback.
            [&]() { MIRELO_SCREENSHOT(w, QStringLiteral("synchronisation.png")); }();
            shot = true;
        });
        QVERIFY2(imported.failure.isEmpty(), qPrintable(imported.failure));
        QVERIFY(shot);

        child<QTabWidget>(&window, "tabWidget")->setCurrentIndex(1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *groups = child<QComboBox>(&window, "imagingGroupComboBox");
        groups->setCurrentIndex(groups->findText(QStringLiteral("Map")));
        // QComboBox emits textActivated only when a user picks an entry, not on setCurrentIndex,
        // so the signal is sent by hand.
        emit groups->textActivated(QStringLiteral("Map"));
        QList<QSharedPointer<TimeSeriesData>> channels;
        for (const QString &name : elements)
            channels << Session().data()->timeSeries(name, TimeSeriesData::tsInput);
        auto *chooser = child<ChannelsComboBox>(&window, "imageChannelsComboBox");
        chooser->selectChannels(elements);
        // The channel objects go along in the order of elements, matching the names just selected.
        emit chooser->channelsChanged(channels);
        ImageManager *manager = window.imageManager();
        auto *view = window.findChild<ImagingThumbnailsView *>();
        // Both conditions are needed: the count shows that the seven images exist, and the
        // overview must have finished drawing them.
        QVERIFY(
            QTest::qWaitFor([&] { return manager->imageCount() == elements.size() && !view->isProcessing(); }, 60000));
        QTest::qWait(300);
        MIRELO_SCREENSHOT(&window, QStringLiteral("maps-panel.png"));

        // One map through the export form, with its scale bar.
        QTemporaryDir out;
        const auto image = manager->imageByName(QStringLiteral("Hf178"));
        QVERIFY(image);
        // The list limits the change to this one image; the other maps keep their scale bars as
        // they are.
        manager->setScalebarPosition(MireloImaging::ScaleBarPosition::BottomRight, {image});
        manager->setScalebarLength(100.0, {image});
        ImagingExportWidget form(manager, view);
        ImagingExportDialogs dialogs = ImagingExportDialogs::real();
        // These replacements keep the unattended run from stopping at a message box or opening a
        // folder: warnings go to the test output, and the Excel question is answered with yes.
        dialogs.warn = [](QWidget *, const QString &title, const QString &text) { qWarning() << title << text; };
        dialogs.openFolder = [](const QString &) {};
        dialogs.confirmExcel = [](bool *dontShow) {
            *dontShow = true;
            return true;
        };
        form.setDialogs(dialogs);
        form.findChild<QLineEdit *>(QStringLiteral("exportPathLineEdit"))->setText(out.path());
        form.findChild<QComboBox *>(QStringLiteral("formatComboBox"))
            ->setCurrentIndex(int(MireloImaging::ImageExportFormat::PNG));
        form.findChild<QCheckBox *>(QStringLiteral("exportIndividualsCheckBox"))->setChecked(true);
        // The spy exists before the click, because the run may finish inside it. In that case
        // count() is already 1 and wait, which needs a further signal, must not be called.
        QSignalSpy finished(&form, &ImagingExportWidget::runFinished);
        form.findChild<QPushButton *>(QStringLiteral("exportButton"))->click();
        QVERIFY(finished.count() == 1 || finished.wait(60000));
        // The file name is the group's name, a space and the image's name.
        const QString exported = out.filePath(QStringLiteral("Map Hf178.png"));
        QVERIFY2(QFileInfo::exists(exported), qPrintable(QDir(out.path()).entryList().join(", ")));
        const QString target = testPath(MIRELO_SCREENSHOT_DIR "/exported-map.png");
        QVERIFY(QDir().mkpath(testPath(MIRELO_SCREENSHOT_DIR)));
        QFile::remove(target);
        // The copy is made while out still exists; the temporary folder and its files are deleted
        // when the slot returns.
        QVERIFY(QFile::copy(exported, target));
        QVERIFY(!isBlank(QImage(target)));
        window.setProperty("CloseWithoutSaving", true);
    }

private:
    // A missing widget ends the program with its name in the message, so callers use the result
    // without testing for null.
    template <typename T> static T *child(QObject *parent, const char *name)
    {
        T *found = parent->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no child %s", name);
        return found;
    }
};

MIRELO_TEST(RasterMapsScreenshots)
#include "shots_rastermaps.moc"
