/*
 * Checks what the session window tells the user about a run and about reference materials. Group
 * names are matched to materials through the Process button, the context menu and the Create
 * dialog. Runs are started from the Process button and followed in the status bar, the banner, the
 * stored run outcomes and the tree. init() switches both schemes off and loads a fixed set of
 * materials, so a test enables just what it needs, and cleanup() undoes this once the workers are
 * done. Modal dialogs are answered by helpers that have to be in place before the action that
 * opens them.
 */
#include "../modalanswer.h"
#include "dialogdriver.h"
#include "realdatasession.h"
#include "testregistry.h"
#include "windowkit.h"

#include "base/buildinfo.h"
#include "browser/browserkit.h"
#include "browser/browsersettings.h"
#include "browser/datatreeview.h"
#include "browser/referencematerialchoice.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "schemes/dataprocessor.h"
#include "schemes/runoutcomes.h"
#include "traceelementsnext.h"
#include "window/aboutdialog.h"
#include "window/imaginghint.h"
#include "window/runbanner.h"
#include "window/runstatus.h"
#include "window/windowsettings.h"

#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QThreadPool>

using namespace windowkit;
using browserkit::addChannel;
using browserkit::addGroup;

namespace {

// Both the list the names are matched against and the materials loaded for each test.
// contextMenuChoice() also takes the number of menu entries from its size.
const QStringList kMaterials{"G_NIST610", "G_NIST612", "G_BCR2G", "Z_91500", "Z_Temora2", "Z_Plesovice"};

// Materials of those names (no values) in the session's manager.
void loadMaterials()
{
    for (const QString &name : kMaterials) {
        // A material that is already there is kept, so a second one of the same name is not added.
        if (Session().RMs()->referenceMaterialNames().contains(name))
            continue;
        auto *material = new ReferenceMaterial();
        material->setProperty(QStringLiteral("Name"), name);
        Session().RMs()->addReferenceMaterial(material);
    }
}

// Removes by name, so a material that loadMaterials() found already present goes too. Names that
// are not there are passed over.
void dropMaterials()
{
    for (const QString &name : kMaterials)
        if (Session().RMs()->referenceMaterialNames().contains(name))
            Session().RMs()->removeReferenceMaterial(name);
}

QToolButton *processButton(QWidget *window)
{
    return child<QToolButton>(window, "processButton");
}

// Waits up to 300000 ms, which is five minutes, while events are handled. With no run in progress
// it returns at once. settle() also follows a timeout, and false then tells the caller that the
// run has not ended.
bool waitForRun(PlenarWindow &window)
{
    const bool ended = QTest::qWaitFor([&window] { return !window.runInProgress(); }, 300000);
    settle();
    return ended;
}

// Compares the name of the group behind the row and not the row's text, since the text carries
// additions such as " - 1 selections". An invalid index means no group has that name.
QModelIndex groupRow(QWidget *window, const QString &name)
{
    DataProxyModel *rows = proxy(window);
    for (int row = 0; row < rows->rowCount(); ++row) {
        const QModelIndex index = rows->index(row, 0);
        const auto group = index.data(DataModel::GroupRole).value<QSharedPointer<SelectionGroup>>();
        if (group && group->name() == name)
            return index;
    }
    return QModelIndex();
}

// Intermediate and output channels together, which leaves the input channels out.
QStringList derivedChannels()
{
    return Session().data()->channelList(TimeSeriesData::tsIntermediate | TimeSeriesData::tsOutput, QString());
}

// Matches the start of the text only, because an entry can carry a reason behind its name, as in
// "U-Pb Geochronology (needs channels of mass 206, 238)". Gives null when no entry fits.
QAction *processEntry(PlenarWindow &window, const QString &start)
{
    for (QAction *action : processButton(&window)->menu()->actions())
        if (action->text().startsWith(start))
            return action;
    return nullptr;
}

// Sends the signal that comes before the menu is shown, which is when its entries are brought up
// to date, without opening a popup that would wait for input.
void openProcessMenu(PlenarWindow &window)
{
    emit processButton(&window)->menu()->aboutToShow();
}

} // namespace

// What the session window says of a run and of the materials: the material offered for a group name,
// chosen from menus and the group dialog; progress, end and failure of a run; which schemes run.
class TestWindowReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Earlier outcomes are cleared here because RunOutcomes is reached through static calls and
    // does not end with a window.
    void init()
    {
        freshStart();
        RunOutcomes::clear();
        Settings::setTraceElementsEnabled(Settings::instance(), false);
        Settings::setUPbEnabled(Settings::instance(), false);
        loadMaterials();
    }
    // The order matters: worker threads may still be using the session, so they are waited for
    // before the windows close and the materials go.
    void cleanup()
    {
        QThreadPool::globalInstance()->waitForDone(300000);
        closeTopLevels();
        dropMaterials();
    }

    // An empty second column means that no material may be offered.
    void nameMatches_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("material");
        QTest::newRow("without the prefix") << "NIST610"
                                            << "G_NIST610";
        QTest::newRow("lower case with a space") << "nist 610"
                                                 << "G_NIST610";
        QTest::newRow("zircon by number") << "91500"
                                          << "Z_91500";
        QTest::newRow("zircon by name") << "Temora2"
                                        << "Z_Temora2";
        QTest::newRow("zircon, spaced and lower case") << "temora 2"
                                                       << "Z_Temora2";
        QTest::newRow("with a hyphen") << "BCR-2G"
                                       << "G_BCR2G";
        QTest::newRow("prefix in lower case") << "g_nist612"
                                              << "G_NIST612";
        QTest::newRow("the material's own name") << "G_NIST610"
                                                 << "G_NIST610";
        QTest::newRow("a part of a name") << "NIST61"
                                          << "";
        QTest::newRow("a sample") << "Sample-1"
                                  << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    // The rows ask for a match that ignores case, spaces, hyphens and the prefix before the
    // underscore, but takes the name as a whole: "nist 610" gives G_NIST610, while "NIST61" gives
    // nothing although it begins the same way.
    void nameMatches()
    {
        QFETCH(QString, name);
        QFETCH(QString, material);
        QCOMPARE(ReferenceMaterialChoice::matchFor(name, kMaterials), material);
    }

    // "NIST610" is offered G_NIST610 when Process is pressed; accepted, the group is a G_NIST610 group
    // and the tree shows it; declined, it is not asked again.
    void offeredAtProcess_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("declined") << false;
    }

    void offeredAtProcess()
    {
        QFETCH(bool, accept);
        PlenarWindow window;
        // The group starts as a sample group, so accepting has to change its type as well as its
        // name.
        const auto group = addGroup(QStringLiteral("NIST610"), SelectionGroup::sgSample, {{10, 20}});
        settle();
        QStringList asked;
        {
            // Has to exist before the click on Process, since the question comes up during that
            // click or the run after it. The inner block ends it before the second helper is made.
            appkit::ModalAnswer answer([&](QWidget *modal) {
                auto *box = qobject_cast<QMessageBox *>(modal);
                if (!box)
                    return;
                // The text is noted before the button is clicked, as the click closes the box.
                asked << box->text();
                box->button(accept ? QMessageBox::Yes : QMessageBox::No)->click();
            });
            processButton(&window)->click();
            QVERIFY(waitForRun(window));
        }
        // Exactly one question, for the one group whose name matches a material.
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.at(0).contains("'NIST610' matches the reference material G_NIST610"), qPrintable(asked.at(0)));
        if (accept) {
            QCOMPARE(group->name(), QStringLiteral("G_NIST610"));
            QCOMPARE(group->type(), SelectionGroup::sgReferenceMaterial);
            QCOMPARE(group->property(ReferenceMaterialChoice::propertyName()).toString(), QStringLiteral("G_NIST610"));
            // The tree has to show the new name, which settle() in waitForRun() gave it time to
            // do.
            const QModelIndex row = groupRow(&window, QStringLiteral("G_NIST610"));
            QVERIFY(row.isValid());
            QCOMPARE(row.data(Qt::DisplayRole).toString(), QStringLiteral("G_NIST610 - 1 selections"));
            QCOMPARE(row.data(Qt::ToolTipRole).toString(), QStringLiteral("Reference material G_NIST610"));
            // Saved with the group's properties.
            QJsonObject json;
            group->write(json);
            QCOMPARE(json.value("Properties").toObject().value("Reference material").toString(),
                     QStringLiteral("G_NIST610"));
        } else {
            QCOMPARE(group->name(), QStringLiteral("NIST610"));
            QCOMPARE(group->type(), SelectionGroup::sgSample);
            // Here the title of whichever modal window appears is noted, not just of a message
            // box. A count that stays at 1 therefore means that the second run asked nothing at
            // all. A message box is still closed, so a repeated question fails the test and does
            // not block it.
            appkit::ModalAnswer again([&](QWidget *modal) {
                asked << modal->windowTitle();
                if (auto *box = qobject_cast<QMessageBox *>(modal))
                    box->reject();
            });
            processButton(&window)->click();
            QVERIFY(waitForRun(window));
            QCOMPARE(asked.size(), 1);
        }
    }

    // The group's context menu lists the loaded materials, the match first; a chosen material is
    // refused when another group has its name.
    void contextMenuChoice()
    {
        PlenarWindow window;
        const auto group = addGroup(QStringLiteral("temora 2"), SelectionGroup::sgReferenceMaterial, {{10, 20}});
        // Takes the name G_NIST612, so that choosing this material for the other group meets a
        // conflict.
        addGroup(QStringLiteral("G_NIST612"), SelectionGroup::sgReferenceMaterial);
        settle();
        const QModelIndex unchosen = groupRow(&window, QStringLiteral("temora 2"));
        QCOMPARE(unchosen.data().toString(), QStringLiteral("temora 2 (no reference material chosen) - 1 selections"));

        // Builds the context menu the way the tree does and copies the texts out, because the
        // actions end with the local menu.
        const auto entries = [&window](const QString &name) {
            QMenu menu;
            window.findChild<DataTreeView *>()->buildContextMenu(&menu, groupRow(&window, name));
            QMenu *choice = menu.findChild<QMenu *>(QStringLiteral("referenceMaterialMenu"));
            QStringList texts;
            for (QAction *action : choice->actions())
                texts << action->text();
            return texts;
        };
        const QStringList texts = entries(QStringLiteral("temora 2"));
        QCOMPARE(texts.value(0), QStringLiteral("Z_Temora2 (matches the group's name)"));
        // As many entries as materials: the match is moved to the front and not listed a second
        // time.
        QCOMPARE(texts.size(), kMaterials.size());

        QString refused;
        {
            // The refusal is a message box that opens while the action is triggered, so the helper
            // has to be alive around the loop.
            appkit::ModalAnswer answer([&](QWidget *modal) {
                if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                    refused = box->text();
                    box->accept();
                }
            });
            QMenu menu;
            ReferenceMaterialChoice::fillMenu(&menu, group, &window);
            for (QAction *action : menu.actions())
                if (action->data().toString() == QLatin1String("G_NIST612"))
                    action->trigger();
        }
        QVERIFY2(refused.contains("Another group is already named 'G_NIST612'"), qPrintable(refused));
        // After a refusal the group keeps the name it had.
        QCOMPARE(group->name(), QStringLiteral("temora 2"));

        // A fresh menu for the accepted case. Its first entry is the match, Z_Temora2, whose name
        // no other group has.
        QMenu menu;
        ReferenceMaterialChoice::fillMenu(&menu, group, &window);
        menu.actions().at(0)->trigger();
        settle();
        QCOMPARE(group->name(), QStringLiteral("Z_Temora2"));
        // With the material chosen, the remark "(no reference material chosen)" is gone from the
        // row.
        QCOMPARE(groupRow(&window, QStringLiteral("Z_Temora2")).data().toString(),
                 QStringLiteral("Z_Temora2 - 1 selections"));
    }

    // The Create dialog: a typed name that stands for a material offers it; OK makes the group of
    // the material's name.
    void groupDialogOffersTheMaterial()
    {
        // The dialog is worked from a callback that is set up before the menu entry is triggered,
        // since the dialog then waits for input. What has to be checked afterwards is carried out
        // in a string.
        PlenarWindow window;
        QString hint;
        DialogDriver driver(
            [&hint](QDialog *dialog) {
                auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("groupNameEdit"));
                // Typed key by key, so the dialog reacts to the edits as it does for a user.
                QTest::keyClicks(name, QStringLiteral("nist 610"));
                auto *material = dialog->findChild<QComboBox *>(QStringLiteral("materialBox"));
                // A check macro here would end only the callback and leave the dialog open, so a
                // missing offer is reported as a warning and the dialog is still finished.
                if (material->currentData().toString() != QLatin1String("G_NIST610"))
                    qWarning("the material was not offered");
                // Read before OK, while the label is sure to exist.
                hint = dialog->findChild<QLabel *>(QStringLiteral("materialHint"))->text();
                DialogDriver::ok(dialog);
            },
            {});
        menuEntry(child<QToolButton>(&window, "createButton"), "Group")->trigger();
        QCOMPARE(hint, QStringLiteral("The group will be named G_NIST610, after its material."));
        // The typed text was only a way to find the material and must not become a group name.
        QVERIFY(!Session().data()->selectionGroupNames().contains("nist 610"));
        const auto group = Session().data()->selectionGroup(QStringLiteral("G_NIST610"));
        QCOMPARE(group->type(), SelectionGroup::sgReferenceMaterial);
        QCOMPARE(group->property(ReferenceMaterialChoice::propertyName()).toString(), QStringLiteral("G_NIST610"));
    }

    // A scheme whose input channels are missing is unticked, disabled and says why; the stored choice
    // stays for when the channels come.
    void schemeWithoutInputs()
    {
        // Switched on in the settings before the window is built, so an unticked entry can come
        // only from the missing channels.
        Settings::setUPbEnabled(Settings::instance(), true);
        PlenarWindow window;
        // Mass 207 is present and 206 and 238 are not. The entry has to name just the missing two.
        addChannel(QStringLiteral("Cu65"), TimeSeriesData::tsInput, 65);
        addChannel(QStringLiteral("Pb207"), TimeSeriesData::tsInput, 207);
        openProcessMenu(window);
        QAction *uPb = processEntry(window, QStringLiteral("U-Pb Geochronology"));
        QVERIFY(uPb);
        QVERIFY(!uPb->isChecked());
        QVERIFY(!uPb->isEnabled());
        QCOMPARE(uPb->text(), QStringLiteral("U-Pb Geochronology (needs channels of mass 206, 238)"));
        // The tick is off in the menu, but the setting is still on. It is what brings the tick
        // back below.
        QVERIFY(Settings::UPbEnabled(Settings::instance()));

        // Process can still be pressed with no scheme able to run. It ends at once with a message,
        // and the scheme is recorded as skipped, not as failed.
        processButton(&window)->click();
        QVERIFY(waitForRun(window));
        QCOMPARE(window.findChild<RunStatus *>()->text(),
                 QStringLiteral("No scheme chosen: tick one in the Process menu"));
        QCOMPARE(RunOutcomes::last(QStringLiteral("U-Pb Geochronology")).state, RunOutcomes::State::Skipped);

        addChannel(QStringLiteral("Pb206"), TimeSeriesData::tsInput, 206);
        addChannel(QStringLiteral("U238"), TimeSeriesData::tsInput, 238);
        openProcessMenu(window);
        // The same action is looked at again: the menu updates its entries in place, and the
        // reason disappears from the text.
        QVERIFY(uPb->isEnabled());
        QVERIFY(uPb->isChecked());
        QCOMPARE(uPb->text(), QStringLiteral("U-Pb Geochronology"));
    }

    // Without the switch, an edit of the calibration only marks the run stale.
    void noAutomaticRunByDefault()
    {
        // Removing the key makes the next read fall back on the default, whatever was stored
        // before.
        Settings::instance()->remove(QStringLiteral("AutoRunDataReduction"));
        QVERIFY(!Settings::AutoRunDataReduction(Settings::instance()));
        PlenarWindow window;
        // An output channel stands for the result of an earlier run. The edit below must leave it
        // in place and start no run.
        addChannel(QStringLiteral("Out"), TimeSeriesData::tsOutput);
        emit Session().calibrationModified();
        settle();
        QVERIFY(Session().data()->timeSeriesExists(QStringLiteral("Out"), TimeSeriesData::tsOutput));
        QVERIFY(!window.runInProgress());
    }

    // A trace-elements run with no external standard fails after its counts channels were made: the
    // message stays in the banner, the status bar says so, and no derived channel is left.
    void failedRunLeavesNoFinalValue()
    {
        terealdata::RealSession real;
        // The test needs real data files. Where they are not available it is skipped with the
        // reason and does not fail.
        if (!real.available())
            QSKIP(qPrintable(real.missing()));
        QVERIFY(real.load());
        real.useMaterials();
        QVERIFY2(real.importAll().isEmpty(), "import");
        real.makeSelections();
        // The standard is taken from the channels and from the default of the scheme as well, so
        // the run finds none by either way.
        for (const auto &channel : Session().data()->timeSeriesList(TimeSeriesData::tsInput, QVariantMap()))
            channel->setProperty("External standard", QString());
        TraceElementsNext *scheme = DataProcessor::instance()->traceElements();
        scheme->setSetting(QStringLiteral("DefaultRefMat"), QString());
        scheme->setSetting(QStringLiteral("IndexChannel"), QStringLiteral("TotalBeam"));
        Settings::setTraceElementsEnabled(Settings::instance(), true);

        PlenarWindow window;
        window.setProperty("CloseWithoutSaving", true);
        // The counts channels appear before the failure.
        QStringList made;
        // With this object as context, the names arrive in the test's own thread even when a
        // worker creates the channels, so the list is not written from two threads.
        auto seen = connect(Session().data(), &DataManager::channelCreated, this,
                            [&made](const QString &name) { made << name; });
        processButton(&window)->click();
        QVERIFY(waitForRun(window));
        // The list is a local variable captured by reference, so the connection is ended before
        // the test goes on.
        disconnect(seen);

        auto *banner = window.findChild<RunBanner *>();
        // The window is never shown here, so isVisible() would be false in any case. isVisibleTo()
        // asks whether the banner would be seen if the window were.
        QVERIFY(banner->isVisibleTo(&window));
        QCOMPARE(banner->text(), QStringLiteral("Trace Elements failed: At least 1 channel does not have an "
                                                "external reference material set."));
        QVERIFY(window.findChild<RunStatus *>()->text().startsWith("Failed after"));
        // Shows that the run got as far as making channels. Without this, the empty list of
        // derived channels next could also mean that nothing had been made.
        QVERIFY2(made.contains("Sr88_CPS"), qPrintable(made.join(", ")));
        QCOMPARE(derivedChannels(), QStringList());
        // The tree must not keep a column for a channel that has been removed.
        for (int column = 0; column < proxy(&window)->columnCount(); ++column) {
            const QString header = proxy(&window)->headerData(column, Qt::Horizontal).toString();
            QVERIFY2(!header.endsWith("_ppm") && !header.endsWith("_CPS"), qPrintable(header));
        }
        QCOMPARE(RunOutcomes::last(scheme->drsName()).state, RunOutcomes::State::Failed);

        // Stays until dismissed.
        settle();
        // Handling events again must not hide the message. Only the button in the banner does.
        QVERIFY(banner->isVisibleTo(&window));
        banner->findChild<QPushButton *>(QStringLiteral("runBannerDismiss"))->click();
        QVERIFY(!banner->isVisibleTo(&window));
    }

    // A run that ends well: the status bar follows the scheme's steps, then "Finished in … s"; the
    // reference-material rows show what the run measured, never "0 ± 0". Also when the window gets
    // to the run's reports only after the run has ended, as on a fast run.
    void finishedRunReports_data()
    {
        QTest::addColumn<bool>("windowBusy");
        QTest::newRow("window free") << false;
        QTest::newRow("window busy until the run ended") << true;
    }

    // Runs the trace-elements scheme on real data in the same way for both rows. They differ in
    // whether the window's thread is free to handle reports while the run works.
    void finishedRunReports()
    {
        QFETCH(bool, windowBusy);
        terealdata::RealSession real;
        if (!real.available())
            QSKIP(qPrintable(real.missing()));
        // The window first: its tree follows the groups as they are made.
        PlenarWindow window;
        window.setProperty("CloseWithoutSaving", true);
        QVERIFY(real.load());
        real.useMaterials();
        QVERIFY2(real.importAll().isEmpty(), "import");
        real.makeSelections();
        TraceElementsNext *scheme = DataProcessor::instance()->traceElements();
        // Unlike in the failing run, the channels have a default standard here.
        scheme->setSetting(QStringLiteral("DefaultRefMat"), QStringLiteral("G_NIST610"));
        scheme->setSetting(QStringLiteral("IndexChannel"), QStringLiteral("TotalBeam"));
        Settings::setTraceElementsEnabled(Settings::instance(), true);
        settle();

        auto *status = window.findChild<RunStatus *>();
        QStringList steps;
        // Right after the status bar has followed the report, as the user sees it.
        auto follow = connect(&Session(), &SessionManager::taskChanged, this, [&] {
            // Notes each text once and only while the status is running, so the closing "Finished
            // in" line does not get among the steps.
            if (status->isRunning() && !steps.contains(status->text()))
                steps << status->text();
        });
        processButton(&window)->click();
        // Checked before events are handled: the status has to change with the click itself.
        QVERIFY(status->isRunning());
        // Sleeping 1500 ms in the window's own thread stops its event handling, so reports from
        // the run pile up and are dealt with afterwards, as on a run that ends quickly.
        if (windowBusy)
            QThread::msleep(1500);
        QVERIFY(waitForRun(window));
        disconnect(follow);
        // The scheme's steps as they were shown, also on a run that ends before the window gets to them.
        QVERIFY2(!steps.isEmpty(), qPrintable(steps.join(" | ")));
        // A text that does not start with the scheme's name would be a report of something else
        // shown as a step.
        for (const QString &step : qAsConst(steps))
            QVERIFY2(step.startsWith("Trace Elements: "), qPrintable(step));
        QVERIFY(!status->isRunning());
        // The time has exactly one decimal, for example "Finished in 3.2 s".
        QVERIFY2(QRegularExpression("^Finished in \\d+\\.\\d s$").match(status->text()).hasMatch(),
                 qPrintable(status->text()));
        // A run that ends well leaves no banner behind.
        QVERIFY(!window.findChild<RunBanner *>()->isVisibleTo(&window));
        QVERIFY(!derivedChannels().isEmpty());

        // The glasses' rows: every ppm cell is a value, none reads "0 ± 0".
        int cells = 0;
        for (const QString &name : {QStringLiteral("G_NIST610"), QStringLiteral("G_NIST612")}) {
            // The row is waited for, as the tree may still be taking in the results. The index is
            // then fetched anew.
            QTRY_VERIFY(groupRow(&window, name).isValid());
            const QModelIndex group = groupRow(&window, name);
            for (int column = 0; column < proxy(&window)->columnCount(); ++column) {
                if (!proxy(&window)->headerData(column, Qt::Horizontal).toString().endsWith("_ppm"))
                    continue;
                for (int row = 0; row < proxy(&window)->rowCount(group); ++row) {
                    const QModelIndex cell = proxy(&window)->index(row, column, group);
                    // Rows without a selection behind them hold no measurement and are passed
                    // over.
                    if (!cell.data(DataModel::SelectionRole).value<QSharedPointer<Selection>>())
                        continue;
                    const QString text = cell.data().toString();
                    // Measured, beside the accepted value and the recovery.
                    QVERIFY2(!text.startsWith("0 ± 0") && !text.startsWith("–") && text.contains(" (accepted ") &&
                                 text.endsWith(" %)"),
                             qPrintable(name + ": " + text));
                    ++cells;
                }
            }
        }
        // Without a cell the loops would pass unchecked, so at least one has to have been read.
        QVERIFY(cells > 0);
    }

    // Opens the dialog from the menu action and reads its text as plain text, so formatting does
    // not matter.
    void aboutShowsVersionAndLicences()
    {
        PlenarWindow window;
        child<QAction>(&window, "actionAbout")->trigger();
        settle();
        // The active window can be null or some other window, depending on the platform. The cast
        // then gives null, and the dialog is looked for among the window's children.
        auto *about = qobject_cast<AboutDialog *>(QApplication::activeWindow() ? QApplication::activeWindow()
                                                                               : window.findChild<AboutDialog *>());
        if (!about)
            about = window.findChild<AboutDialog *>();
        QVERIFY(about);
        QVERIFY(about->isVisible());
        const QString text = about->findChild<QTextBrowser *>()->toPlainText();
        // Compared with the build information itself, so the test holds for each new version.
        QVERIFY(text.contains(QString::fromUtf8(BuildInfo::version)));
        QVERIFY(text.contains(QString::fromUtf8(BuildInfo::date)));
        for (const char *expected : {"Qt", "LGPL-3.0", "QCustomPlot", "GPL-3.0", "Armadillo", "Apache-2.0", "Boost",
                                     "BSL-1.0", "HDF5", "SIL OFL 1.1"})
            QVERIFY2(text.contains(QLatin1String(expected)), expected);
    }

    // Without a laser log the Imaging tab says that maps need one.
    void imagingSaysWhatItNeeds()
    {
        PlenarWindow window;
        // The hint is looked at after its tab has been made the current one.
        child<QTabWidget>(&window, "tabWidget")->setCurrentIndex(1);
        settle();
        auto *hint = window.findChild<ImagingHint *>();
        QVERIFY(hint);
        // isHidden() tells whether the hint itself was hidden. isVisible() would be false here for
        // another reason: the window is not shown.
        QVERIFY(!hint->isHidden());
        QVERIFY(hint->text().startsWith("Maps need a laser log"));
    }
};

// As in the other test class, the moc output follows the class because the class is declared in a
// .cpp.
MIRELO_TEST(TestWindowReport)
#include "tst_windowreport.moc"
