/*
 * Checks a freshly built PlenarWindow from outside: widgets are looked up by object name or type,
 * and data is changed through the session's DataManager, to which the window reacts. Each test
 * builds its own window after init(), so whatever is stored or created before that line is the
 * state the window starts from. Changes made on the GUI thread are compared at once, while those
 * from a worker thread or the watched folder need the event loop to run first.
 */
#include "messagecapture.h"
#include "testregistry.h"
#include "windowkit.h"

#include "imaging/colorgradientcombobox.h"
#include "imaging/gradientpresets.h"
#include "imaging/imagecarousel.h"
#include "imaging/imagemanager.h"
#include "imaging/imagingthumbnailsview.h"
#include "import/importhelper.h"
#include "plugins/pluginmanager.h"
#include "records/importedmassspecfile.h"
#include "widgets/channelscombobox.h"
#include "widgets/channelsmenu.h"
#include "window/imaginghint.h"

#include <QComboBox>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <thread>

using namespace windowkit;

namespace {

// An item that carries data or an icon adds a marker after its name, so a comparison with bare
// names fails: "Zircons" with an icon gives two entries instead of one.
QStringList groupList(QWidget *window)
{
    auto *box = child<QComboBox>(window, "imagingGroupComboBox");
    QStringList names;
    for (int i = 0; i < box->count(); ++i) {
        names << box->itemText(i);
        if (!box->itemData(i).isNull() || !box->itemIcon(i).isNull())
            names << QStringLiteral("(data or icon)");
    }
    return names;
}

// A run is a captured line that begins with the method's signature, so the count depends on how
// messages are formatted. The open bracket keeps longer names such as smartImportFinished from
// being counted.
int smartImportRuns(const MessageCapture &capture)
{
    int runs = 0;
    for (const QString &line : capture.lines())
        runs += line.startsWith(QLatin1String("void ImportHelper::smartImport("));
    return runs;
}

} // namespace

// The imaging tab's set-up on the window's real image manager, and the live-data folder watcher.
class TestWindowImaging : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { freshStart(); }
    void cleanup() { closeTopLevels(); }

    void views()
    {
        PlenarWindow window;
        auto *thumbnails = window.findChild<ImagingThumbnailsView *>();
        QVERIFY(thumbnails);
        QCOMPARE(thumbnails->parentWidget(), child<QWidget>(&window, "imageTab"));
        // Positions are taken relative to the settings frame, so widgets placed above it do not
        // disturb the checks.
        auto *layout = child<QVBoxLayout>(&window, "verticalLayout_3");
        // The settings, the hint of what imaging needs, then the thumbnails.
        const int settings = layout->indexOf(child<QWidget>(&window, "imageSettingsFrame"));
        QVERIFY(qobject_cast<ImagingHint *>(layout->itemAt(settings + 1)->widget()));
        QCOMPARE(layout->indexOf(thumbnails), settings + 2);
        auto *carousel = window.findChild<ImageCarousel *>();
        QCOMPARE(carousel->parentWidget(), thumbnails);
        QVERIFY(carousel->isHidden());
        QCOMPARE(window.imageManager()->imageCount(), 0);
        QVERIFY(!child<QToolButton>(&window, "fillGapsButton")->isChecked());
        QVERIFY(!child<ChannelsComboBox>(&window, "imageChannelsComboBox")->menu()->isExclusive());
    }

    // This slot hides the helper of the same name inside the class, hence the leading :: on the
    // calls.
    void groupList()
    {
        DataManager *data = Session().data();
        data->createSelectionGroup(QStringLiteral("Before"), SelectionGroup::sgSample);
        PlenarWindow window;
        // A group that existed before the window is not in the box; the entries come from groups
        // created while the window lives.
        QVERIFY(::groupList(&window).isEmpty());

        data->createSelectionGroup(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
        data->createSelectionGroup(QStringLiteral("G_NIST610"), SelectionGroup::sgReferenceMaterial);
        data->createSelectionGroup(QStringLiteral("Zircons"), SelectionGroup::sgSample);
        const auto lower = data->createSelectionGroup(QStringLiteral("zircons"), SelectionGroup::sgSample);
        QCOMPARE(::groupList(&window), (QStringList{"G_NIST610", "Zircons", "zircons"}));

        // "Zircons" has to survive the removal of "zircons", so entries are matched with regard to
        // case. The other two groups were never listed, and removing them must leave the box
        // alone.
        data->removeSelectionGroup(lower);
        data->removeSelectionGroup(data->selectionGroup(QStringLiteral("Baseline")));
        data->removeSelectionGroup(data->selectionGroup(QStringLiteral("Before")));
        QCOMPARE(::groupList(&window), (QStringList{"G_NIST610", "Zircons"}));

        std::thread worker(
            [data] { data->createSelectionGroup(QStringLiteral("From a worker"), SelectionGroup::sgSample); });
        // After the join the group exists, yet the box still lacks it: a change from another
        // thread reaches the widget when settle() runs the events.
        worker.join();
        QCOMPARE(::groupList(&window), (QStringList{"G_NIST610", "Zircons"}));
        settle();
        QCOMPARE(::groupList(&window), (QStringList{"G_NIST610", "Zircons", "From a worker"}));
    }

    void defaultGradient_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("preset");
        QTest::newRow("none stored") << QString() << GradientPresets::gpDavos;
        QTest::newRow("hot") << QStringLiteral("gpHot") << int(QCPColorGradient::gpHot);
    }

    void defaultGradient()
    {
        QFETCH(QString, stored);
        QFETCH(int, preset);
        // Written before the window is constructed, since nothing later tells the window of the
        // setting. The row with an empty string writes nothing and so tests the default.
        if (!stored.isEmpty())
            Settings::instance()->setValue(QStringLiteral("DefaultImageGradient"), stored);
        PlenarWindow window;
        const QMap<double, QColor> stops = GradientPresets::gradientPreset(preset).colorStops();
        QCOMPARE(child<ColorGradientComboBox>(&window, "gradientComboBox")->gradient().colorStops(), stops);
        // The manager's template: what every later image starts with.
        QCOMPARE(window.imageManager()->gradient(QSharedPointer<MireloImage>()).colorStops(), stops);
    }

    void folderWatcher()
    {
        const QString source = QStringLiteral(MIRELO_SHARED_DATA_DIR "/agilent/latools-test/STD-1.csv");
        if (!QFile::exists(source))
            QSKIP("The folder of real exports is not there.");
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath("first") && QDir(root.path()).mkpath("second"));
        PlenarWindow window;
        QVERIFY(Plugins().names().contains(QStringLiteral("AgilentImporter")));
        // The second path has to replace the first, not join it.
        window.setFileWatcherPath(root.filePath("first"));
        window.setFileWatcherPath(root.filePath("second"));
        QCOMPARE(window.fileWatcher()->directories(), QStringList{root.filePath("second")});

        MessageCapture capture;
        QSignalSpy changed(window.fileWatcher(), &QFileSystemWatcher::directoryChanged);
        QSignalSpy finished(ImportHelper::instance(), &ImportHelper::smartImportFinished);
        // Starts at -1 so that a report that never came differs from one that came before any
        // import, which leaves 0.
        int runsWhenReported = -1;
        connect(window.fileWatcher(), &QFileSystemWatcher::directoryChanged, this,
                [&] { runsWhenReported = smartImportRuns(capture); });
        // Moved in whole, so the folder changes once.
        QVERIFY(QFile::copy(source, root.filePath("STD-1.csv")));
        // The copy above lands in the root, which is not watched; copying straight into "second"
        // could report the file's creation and its writing separately.
        QVERIFY(QFile::rename(root.filePath("STD-1.csv"), root.filePath("second/STD-1.csv")));
        QVERIFY(QTest::qWaitFor([&] { return finished.count() == 1; }, 60000));
        // Leaves time for a second report or import to turn up, so that the counts of 1 below mean
        // exactly one.
        QTest::qWait(100);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toString(), root.filePath("second"));
        QCOMPARE(runsWhenReported, 0);
        QCOMPARE(smartImportRuns(capture), 1);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(Session().data()->importedMassSpecFiles().size(), 1);
        QCOMPARE(QFileInfo(Session().data()->importedMassSpecFiles().first()->fileName()).fileName(),
                 QStringLiteral("STD-1.csv"));
    }
};

MIRELO_TEST(TestWindowImaging)
#include "tst_windowimaging.moc"
