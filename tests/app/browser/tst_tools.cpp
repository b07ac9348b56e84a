/*
 * Runs the selection tools on small groups and channels and checks the effect on selections,
 * properties, the undo stack and stored settings. Several tools open a modal dialog, so a test
 * first creates a ModalAnswer with a callback and then calls the tool; the callback fills in and
 * closes the dialog, and the checks follow once the tool has returned. Each ModalAnswer lives in
 * its own block, so it is gone before the next one is made. Session and settings are shared by the
 * whole process and are reset around the tests.
 */
#include "browserkit.h"
#include "testregistry.h"

#include "browser/browsersettings.h"
#include "browser/selectiontools.h"
#include "channels/timeseriesdata.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "results/result.h"
#include "schemes/dataprocessor.h"
#include "traceelementsnext.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace browserkit;

namespace {

// Neither lookup is checked, so the dialog must contain a QDialogButtonBox that has the requested
// button.
void clickButton(QWidget *modal, QDialogButtonBox::StandardButton which)
{
    modal->findChild<QDialogButtonBox *>()->button(which)->click();
}

// Types text into the dialog's line edit and presses Ok; a dialog that stays open is then cancelled.
std::function<void(QWidget *)> typeAndOk(const QString &text, int *stayedOpen)
{
    // The lambda runs after typeAndOk has returned, so it holds its own copy of the text; the
    // counter is held by pointer and must outlive the ModalAnswer.
    return [text, stayedOpen](QWidget *modal) {
        modal->findChild<QLineEdit *>()->setText(text);
        clickButton(modal, QDialogButtonBox::Ok);
        // A dialog still visible after Ok has refused the text. Cancelling it lets the waiting
        // tool call return, and the counter records the refusal.
        if (modal->isVisible()) {
            ++*stayedOpen;
            clickButton(modal, QDialogButtonBox::Cancel);
        }
    };
}

} // namespace

// The selection tools of the tree's menu.
class TestSelectionTools : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Runs before every test function. Clearing the settings keeps one test's sync options or
        // dialog geometry from deciding the outcome of another.
        resetSession();
        Settings::instance()->clear();
    }
    void cleanup() { resetSession(); }

    // A given selection is shifted alone, while an empty one shifts the whole group. With 2, the
    // range 100-130 becomes 102-132 and the second selection stays at 200; then -2 on the group
    // brings the first back to 100 and the second's end from 210 to 208.
    void nudge()
    {
        const GroupPtr group = addGroup("G", SelectionGroup::sgSample, {{100, 130}, {200, 210}});
        QWidget view;
        int stayed = 0;
        {
            ModalAnswer answer(typeAndOk("2", &stayed));
            nudgeSelections(&view, group->selections().first(), group);
        }
        QCOMPARE(group->selections().at(0)->startTimestamp(), 102.0);
        QCOMPARE(group->selections().at(0)->endTimestamp(), 132.0);
        QCOMPARE(group->selections().at(1)->startTimestamp(), 200.0);
        {
            ModalAnswer answer(typeAndOk("-2", &stayed));
            nudgeSelections(&view, {}, group);
        }
        QCOMPARE(group->selections().at(0)->startTimestamp(), 100.0);
        QCOMPARE(group->selections().at(1)->endTimestamp(), 208.0);
        // Text that is no number and empty text are both refused: the dialog stays open twice,
        // which gives the count of 2, and no timestamp moves.
        for (const QString &text : {QStringLiteral("abc"), QString()}) {
            ModalAnswer answer(typeAndOk(text, &stayed));
            nudgeSelections(&view, {}, group);
        }
        QCOMPARE(stayed, 2);
        QCOMPARE(group->selections().at(0)->startTimestamp(), 100.0);
    }

    void syncWindowAndLaserLog()
    {
        // A total beam with a plateau from 103 to 133 s; the selection 100-130 s moves onto it.
        addChannel("TotalBeam", TimeSeriesData::tsIntermediate, -1, 0, 300,
                   [](double t) { return t >= 103 && t <= 133 ? 5000.0 : 10.0; });
        const GroupPtr group = addGroup("G", SelectionGroup::sgSample, {{100, 130}, {250, 260}});
        const SelectionPtr s = group->selections().first();
        // The expected shift is 3 s, with 1 s of tolerance at either end. The second selection
        // must keep its start, since only the one passed in is synchronised.
        syncSamples(s, {});
        QVERIFY(std::fabs(s->startTimestamp() - 103) <= 1.0);
        QVERIFY(std::fabs(s->endTimestamp() - 133) <= 1.0);
        QCOMPARE(group->selections().at(1)->startTimestamp(), 250.0);

        // Repeats the sync with the start favoured and a cutoff of 1000, which lies between the 10
        // outside the plateau and the 5000 on it. The range is put back to 100-130 first because
        // the earlier sync has already moved it.
        Settings::setSampleSyncFavorStart(Settings::instance(), true);
        Settings::setSampleSyncCutoff(Settings::instance(), 1000);
        s->setStartTimestamp(100);
        s->setEndTimestamp(130);
        syncSamples(s, {});
        QVERIFY(std::fabs(s->startTimestamp() - 103) <= 1.0);
    }

    // Cancel must leave the undo stack empty. Ok with a selection removes that one and leaves 1 of
    // 2; Ok with an empty selection removes the group itself. The two confirmed deletions make two
    // undo entries.
    void deleteAsksFirst()
    {
        const GroupPtr group = addGroup("G", SelectionGroup::sgSample, {{10, 20}, {30, 40}});
        {
            ModalAnswer cancel(
                [](QWidget *m) { qobject_cast<QMessageBox *>(m)->button(QMessageBox::Cancel)->click(); });
            deleteSelections(group->selections().first(), group);
        }
        QCOMPARE(undoStack()->count(), 0);
        {
            ModalAnswer ok([](QWidget *m) { qobject_cast<QMessageBox *>(m)->button(QMessageBox::Ok)->click(); });
            deleteSelections(group->selections().first(), group);
        }
        QCOMPARE(group->count(), 1);
        {
            ModalAnswer ok([](QWidget *m) { qobject_cast<QMessageBox *>(m)->button(QMessageBox::Ok)->click(); });
            deleteSelections({}, group);
        }
        QVERIFY(!Session().data()->selectionGroups().contains(group));
        QCOMPARE(undoStack()->count(), 2);
    }

    void groupMoveIsOneUndoEntry()
    {
        const GroupPtr from = addGroup("From", SelectionGroup::sgSample, {{10, 20}, {30, 40}, {50, 60}});
        const GroupPtr to = addGroup("To", SelectionGroup::sgSample);
        // Kept from before the move, so that the comparison after undo also covers the order of
        // the three selections.
        const QList<SelectionPtr> originals = from->selections();
        QWidget view;
        {
            ModalAnswer choose([](QWidget *m) {
                auto *dialog = qobject_cast<QInputDialog *>(m);
                QCOMPARE(dialog->windowTitle(), QStringLiteral("Move selections"));
                QCOMPARE(dialog->labelText(), QStringLiteral("Move selections to group"));
                // The dialog starts with the source group's name, so the target has to be chosen
                // explicitly.
                QCOMPARE(dialog->textValue(), QStringLiteral("From"));
                dialog->setTextValue("To");
                dialog->accept();
            });
            moveOrCopySelections({}, from, &view, true);
        }
        QCOMPARE(undoStack()->count(), 1);
        QCOMPARE(undoStack()->text(0), QStringLiteral("Move selections to group"));
        QCOMPARE(to->count(), 3);
        QCOMPARE(from->count(), 0);
        undoStack()->undo();
        QCOMPARE(from->selections(), originals);
        QCOMPARE(to->count(), 0);
    }

    void primaries()
    {
        const GroupPtr group = addGroup("G", SelectionGroup::sgReferenceMaterial);
        const ChannelPtr a = addChannel("Ca43", TimeSeriesData::tsInput);
        const ChannelPtr b = addChannel("Sr88", TimeSeriesData::tsInput);
        // An existing standard must be overwritten, not just a missing one filled in.
        b->setProperty("External standard", "Old");
        // The spy starts after the setup and so counts only what the call emits: one signal,
        // although two channels change.
        QSignalSpy calibration(&Session(), &SessionManager::calibrationModified);
        useAsTraceElementsPrimary(group);
        QCOMPARE(calibration.count(), 1);
        QCOMPARE(a->property("External standard").toString(), QStringLiteral("G"));
        QCOMPARE(b->property("External standard").toString(), QStringLiteral("G"));
        QCOMPARE(DataProcessor::instance()->traceElements()->setting("DefaultRefMat").toString(), QStringLiteral("G"));
    }

    void internalStandard()
    {
        const GroupPtr group = addGroup("S", SelectionGroup::sgSample, {{10, 20}, {30, 40}});
        addChannel("Ca43", TimeSeriesData::tsInput, 43);
        addChannel("Si29", TimeSeriesData::tsInput, 29);
        QWidget view;
        QSignalSpy calibration(&Session(), &SessionManager::calibrationModified);
        int stayed = 0;
        {
            // A value that is no number stores nothing and keeps the dialog open.
            ModalAnswer answer([&stayed](QWidget *m) {
                QCOMPARE(m->windowTitle(), QStringLiteral("Internal standard for group"));
                // The boxes are told apart by position alone: index 0 takes the element and index
                // 1 the units.
                const auto boxes = m->findChildren<QComboBox *>();
                QCOMPARE(boxes.at(1)->currentText(), QStringLiteral("wtpc"));
                QVERIFY(m->findChild<QLineEdit *>()->text().isEmpty());
                m->findChild<QLineEdit *>()->setText("abc");
                clickButton(m, QDialogButtonBox::Ok);
                if (m->isVisible())
                    ++stayed;
                boxes.at(0)->setCurrentText("Ca43");
                boxes.at(1)->setCurrentText("ppm");
                m->findChild<QLineEdit *>()->setText("12.5");
                clickButton(m, QDialogButtonBox::Ok);
            });
            // With no selection passed, the values go to every selection of the group, which the
            // loop below checks.
            setInternalStandard(&view, group, {});
        }
        QCOMPARE(stayed, 1);
        QCOMPARE(calibration.count(), 1);
        for (const SelectionPtr &s : group->selections()) {
            QCOMPARE(s->property("Internal element").toString(), QStringLiteral("Ca43"));
            QCOMPARE(s->property("Internal units").value<Result::Units>(), Result::ppm);
            QCOMPARE(s->property("Internal value").toDouble(), 12.5);
        }
        // The settings were cleared in init, so a geometry found here was stored during this test.
        QVERIFY(!Settings::InternalStandardGeometry(Settings::instance()).isEmpty());
    }
};

// Q_OBJECT in a .cpp file needs the moc output included at the end of that same file.
MIRELO_TEST(TestSelectionTools)
#include "tst_tools.moc"
