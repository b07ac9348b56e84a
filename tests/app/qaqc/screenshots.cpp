/*
 * Runs a U-Pb reduction on a generated session, then takes pictures of the QA/QC windows, two
 * settings pop-ups and a page of a PDF report. The set-up slot leaves two groups for the rest: the
 * generated session's reference, and a glass group cut from that reference's first spots with
 * invented output channels. The picture slots build their own window on one of these groups, or a
 * panel on the application's shared module, so they need the set-up but not one another. A failed
 * set-up stops the slots that follow.
 */
#include "screenshots.h"
#include "qaqcfixture.h"
#include "testpaths.h"
#include "testregistry.h"
#include "upbfixture.h"

#include "base/style.h"
#include "dataprocessor.h"
#include "qaqc/qaqcconcordiaage.h"
#include "qaqc/qaqcmodulewidget.h"
#include "qaqc/qaqcsecondarycheck.h"
#include "qaqc/qaqcwidget.h"
#include "widgets/overlaymessage.h"

#include <QDialog>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QtConcurrent>
#include <QtTest>

namespace {

// A picture of the screen around the given windows, for pop-ups that are windows of their own.
bool saveScreenArea(const QList<QWidget *> &windows, const QString &name)
{
    // The union starts from a null rectangle, which QRect ignores when uniting, so the area is the
    // bounding box of the frames and does not stretch to the screen's origin.
    QRect area;
    for (QWidget *window : windows)
        area |= window->frameGeometry();
    area.adjust(-8, -8, 8, 8);
    // A screen grab copies what is displayed at that moment, so the windows must already be
    // exposed and painted when this is called.
    const QPixmap picture =
        QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    QDir().mkpath(testPath(MIRELO_SCREENSHOT_DIR));
    const QString path = testPath(MIRELO_SCREENSHOT_DIR "/") + name;
    // The file is read back, so a picture that was written but came out blank fails as well. A
    // save that fails, for instance because the directory could not be made, gives false before
    // the blank check.
    return picture.save(path) && !isBlank(QImage(path));
}

// Finds an open pop-up by scanning the application's top-level widgets, as the click that opens it
// hands back no pointer. The first visible match wins, so one pop-up should be open at a time. The
// result is null when there is none, and the pointer is not the caller's to delete.
QDialog *openPopup()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && (d->windowFlags() & Qt::Popup))
            return d;
    return nullptr;
}

} // namespace

// The QA/QC window after a U-Pb run of a generated session, with trace-element outputs beside it.
class QAQCScreenshots : public QObject
{
    Q_OBJECT

    upbt::Groups m_groups;
    QSharedPointer<SelectionGroup> m_glass;

private Q_SLOTS:
    void initTestCase()
    {
        loadStyle();
        QSettings().setValue(QStringLiteral("DRS/CheckSelectionsBeforeCrunch"), false);
        upbt::Plan plan;
        plan.noise = true;
        m_groups = upbt::buildSession(upbt::generate(plan));
        Session().RMs()->referenceMaterial(upbt::kReference)->addResult(QStringLiteral("Age"), 600.0, 3.0, Result::Ma);
        UPbGeochronology *scheme = DataProcessor::instance()->uPbGeochronology();
        upbt::configure(*scheme);
        scheme->setPTAction(true);
        // The run goes to the thread pool and is waited for, so the slot does not go on before the
        // outputs exist. The hold lives exactly as long as the call to runDRSAsync.
        QtConcurrent::run([scheme] {
            DataProcessor::RunHold hold(scheme);
            scheme->runDRSAsync();
        }).waitForFinished();
        QVERIFY(scheme->finishedSuccessfully());

        // A secondary glass among the same session's outputs: three selections of the reference's spots.
        qaqctest::setMaterial(QStringLiteral("G_NIST612"), {{QStringLiteral("Mg"), 68.0},
                                                            {QStringLiteral("Ca"), 85000.0},
                                                            {QStringLiteral("Mn"), 38.0},
                                                            {QStringLiteral("Sr"), 78.0},
                                                            {QStringLiteral("Ba"), 39.0}});
        // Channel, element, and one value for each of the three spots. The values miss the
        // material by differing amounts: Ba averages 41.67 against 39 (+6.8 %), Mg25 60.57 against
        // 68 (-10.9 %), while Ca matches exactly.
        const QList<std::tuple<QString, QString, std::vector<double>>> outputs{
            {"Mg24_ppm", "Mg", {63.0, 64.5, 63.9}},    {"Mg25_ppm", "Mg", {60.2, 61.0, 60.5}},
            {"Ca43_ppm", "Ca", {85000, 85000, 85000}}, {"Mn55_ppm", "Mn", {38.5, 37.9, 38.8}},
            {"Sr88_ppm", "Sr", {77.0, 78.4, 79.1}},    {"Ba137_ppm", "Ba", {37.0, 41.0, 47.0}}};
        const auto time = Session().data()->indexTime();
        m_glass =
            Session().data()->createSelectionGroup(QStringLiteral("G_NIST612"), SelectionGroup::sgReferenceMaterial);
        // At most three spots, because the value lists above have three entries and are indexed by
        // spot.
        const QList<QSharedPointer<Selection>> spots = m_groups.reference->selections().mid(0, 3);
        for (const auto &spot : spots)
            m_glass->addSelection(
                QSharedPointer<Selection>::create(m_glass, spot->startTimestamp(), spot->endTimestamp(), false));
        for (const auto &o : outputs) {
            // Zero over the whole time axis except inside the spots, where the value is constant,
            // bounds included. An average over a glass selection is therefore exactly the listed
            // number.
            arma::vec values(time->n_elem, arma::fill::zeros);
            for (int j = 0; j < spots.size(); ++j)
                values.elem(arma::find(*time >= spots.at(j)->startTimestamp() && *time <= spots.at(j)->endTimestamp()))
                    .fill(std::get<2>(o)[size_t(j)]);
            auto series = QSharedPointer<TimeSeriesData>::create(std::get<0>(o), TimeSeriesData::tsOutput, time,
                                                                 QSharedPointer<arma::vec>::create(values));
            series->setProperty("Element", std::get<1>(o));
            // The outputs name another glass as their reference, which makes G_NIST612 a secondary
            // material here.
            series->setProperty("Reference Material", QStringLiteral("G_NIST610"));
            Session().data()->registerTimeSeries(TimeSeriesData::tsOutput, series, true);
        }
    }

    void secondaryTab()
    {
        QAQCWidget window(m_glass);
        window.move(40, 40);
        MIRELO_SCREENSHOT(&window, QStringLiteral("secondary-tab.png"));
    }

    void concordiaTab()
    {
        QAQCWidget window(m_groups.reference);
        window.tabs()->setCurrentIndex(1);
        window.move(40, 40);
        MIRELO_SCREENSHOT(&window, QStringLiteral("concordia-tab.png"));
    }

    void downholeTab()
    {
        QAQCWidget window(m_groups.reference);
        // The tab can be hidden, so this is checked before it is chosen and photographed.
        QVERIFY(window.tabs()->isTabVisible(2));
        window.tabs()->setCurrentIndex(2);
        window.move(40, 40);
        MIRELO_SCREENSHOT(&window, QStringLiteral("downhole-tab.png"));
    }

    // Works on the module that the DataProcessor hands out, not on one of its own, so the settings
    // made here outlast the slot.
    void banner()
    {
        QAQCSecondaryCheck *module = DataProcessor::instance()->secondaryCheck();
        module->setSetting(QStringLiteral("RefMat"), QStringLiteral("G_NIST612"));
        module->setSetting(QStringLiteral("Default Accuracy Warning Value"), 5);
        module->setSetting(QStringLiteral("Default Accuracy Alarm Value"), 10);
        QAQCModuleWidget panel(module);
        panel.resize(800, 560);
        panel.move(40, 40);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.runButton()->click();
        MIRELO_SCREENSHOT(&panel, QStringLiteral("banner.png"));
        // Moves the limits off the tight 5 and 10 used for the picture, since the module lives on
        // after the panel is gone.
        module->setSetting(QStringLiteral("Default Accuracy Warning Value"), 15);
        module->setSetting(QStringLiteral("Default Accuracy Alarm Value"), 20);
    }

    void settingsPopups()
    {
        QAQCWidget window(m_glass);
        window.move(40, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        struct Shot
        {
            QAQCModuleWidget *panel;
            int tab;
            const char *name;
        };
        for (const Shot &shot : {Shot{window.secondaryPanel(), 0, "secondary-settings.png"},
                                 Shot{window.concordiaPanel(), 1, "concordia-settings.png"}}) {
            window.tabs()->setCurrentIndex(shot.tab);
            QTest::qWait(100);
            // The click must return while the pop-up is still open, or the search below would not
            // be reached in time.
            shot.panel->settingsButton()->click();
            QDialog *popup = openPopup();
            QVERIFY(popup);
            QVERIFY(QTest::qWaitForWindowExposed(popup));
            // Exposed does not mean fully painted, and the grab takes real screen pixels, hence
            // the extra wait.
            QTest::qWait(300);
            QVERIFY(saveScreenArea({&window, popup}, QString::fromLatin1(shot.name)));
            // Closed before the next round, because openPopup takes the first visible match and
            // could otherwise return this one again.
            popup->close();
            QTest::qWait(100);
        }
    }

    // The first page of the exported PDF report, as a picture.
    void reportPage()
    {
        QAQCWidget window(m_glass);
        // Deleted with its contents at the end of the slot, which is why the finished page is
        // copied out.
        QTemporaryDir dir;
        const QString pdf = window.secondaryPanel()->exportReportTo(QAQCModuleWidget::Pdf, dir.filePath("report"));
        QVERIFY(!pdf.isEmpty());
        QVERIFY(QDir().mkpath(testPath(MIRELO_SCREENSHOT_DIR)));
        QProcess convert;
        // Page 1 alone at 80 dpi. With -singlefile the output gets no page number, so it is called
        // page.png, the name the copy below relies on.
        convert.start(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-f"),
                       QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"),
                       pdf, dir.filePath(QStringLiteral("page"))});
        // False if the program cannot be started or takes longer than a minute. The exit code is
        // not looked at; a missing page.png makes the copy fail instead.
        QVERIFY(convert.waitForFinished(60000));
        const QString target = testPath(MIRELO_SCREENSHOT_DIR "/report-page1.png");
        // QFile::copy does not overwrite, so a picture from an earlier run has to go first. The
        // result is ignored because there may be none.
        QFile::remove(target);
        QVERIFY(QFile::copy(dir.filePath(QStringLiteral("page.png")), target));
        QVERIFY(!isBlank(QImage(target)));
    }
};

MIRELO_TEST(QAQCScreenshots)
#include "screenshots.moc"
