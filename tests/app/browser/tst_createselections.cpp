/*
 * Creates selections from sample records through the dialog and checks the resulting groups,
 * times, messages and undo steps. init() fills the session with three data samples and two
 * laser-log samples, and keeps a DataModel under a model tester that aborts on a broken model
 * signal. Most tests set controls found by object name and then call create(), which selects table
 * rows, presses the button and returns the text of the message box. Where the DataModel's rows are
 * checked, settle() runs first.
 */
#include "browserkit.h"
#include "testregistry.h"

#include "browser/browsersettings.h"
#include "browser/createselectionsdialog.h"
#include "browser/samplesmetadatamodel.h"
#include "records/importedmassspecfile.h"
#include "records/laserlogsample.h"
#include "records/mirelosamplemetadata.h"
#include "refmat/referencematerialmanager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using namespace browserkit;

// The create-selections dialog and its sample table.
class TestCreateSelections : public QObject
{
    Q_OBJECT

    std::unique_ptr<DataModel> m_model;
    // Watches m_model, so it is built after the model and must be destroyed before it, as
    // cleanup() does.
    std::unique_ptr<QAbstractItemModelTester> m_tester;

    // Selects the table rows whose names are given and presses "Create"; returns the message shown.
    QString create(CreateSelectionsDialog *dialog, const QStringList &names)
    {
        // This is the filtered table as the user sees it: a name hidden by the filter or the type
        // buttons is passed over without an error. Names must match exactly, including case.
        auto *table = dialog->findChild<QTableView *>("tableView");
        // One dialog may create several times, so rows left selected from the last call are
        // dropped first.
        table->clearSelection();
        for (int r = 0; r < table->model()->rowCount(); ++r)
            if (names.contains(table->model()->index(r, 0).data().toString()))
                table->selectionModel()->select(table->model()->index(r, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Declared before the answer object, whose callback writes to it by reference.
        QString text;
        ModalAnswer answer([&text](QWidget *m) {
            text = qobject_cast<QMessageBox *>(m)->text();
            qobject_cast<QMessageBox *>(m)->accept();
        });
        dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        // The message may come after click() has returned. The loop waits up to 200 times 10 ms,
        // about 2 seconds; if no box appears, the text stays empty and the caller's comparison
        // fails.
        for (int i = 0; i < 200 && answer.answered() == 0; ++i)
            QTest::qWait(10);
        return text;
    }

private slots:
    void init()
    {
        resetSession();
        Settings::instance()->clear();
        m_model = std::make_unique<DataModel>();
        m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get(),
                                                              QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The spans do not overlap, so a time points to one sample. One name is in capitals for
        // the filter test.
        DataManager *data = Session().data();
        data->appendSampleToSampleList(QSharedPointer<MireloSampleMetaData>::create("ab1", 100, 160, QDir()));
        data->appendSampleToSampleList(QSharedPointer<MireloSampleMetaData>::create("AB2", 200, 260, QDir()));
        data->appendSampleToSampleList(QSharedPointer<MireloSampleMetaData>::create("ab3", 300, 360, QDir()));
        data->appendLogSampleToLogSampleList(QSharedPointer<LaserLogSample>::create("log1", 50, 80, QDir()));
        data->appendLogSampleToLogSampleList(QSharedPointer<LaserLogSample>::create("log2", 400, 430, QDir()));
    }
    void cleanup()
    {
        m_tester.reset();
        m_model.reset();
        resetSession();
    }

    void samplesTableAndToggles()
    {
        SamplesMetadataModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QCOMPARE(model.rowCount(), 5);
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("ab1"));
        // Data samples come before log samples in the bare model, so log1 follows the three data
        // samples at row 3.
        QCOMPARE(model.index(3, 0).data().toString(), QStringLiteral("log1"));
        // Column 3 is the duration: 160 - 100 = 60.
        QCOMPARE(model.index(0, 3).data().toDouble(), 60.0);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Start"));
        model.setSampleTypes(SamplesMetadataModel::Log);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.sampleAt(0)->sampleName(), QStringLiteral("log1"));
        // With neither type chosen the table is empty, and sampleAt() must return null for a row
        // that does not exist.
        model.setSampleTypes(0);
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(!model.sampleAt(0));

        CreateSelectionsDialog dialog;
        auto *table = dialog.findChild<QTableView *>("tableView");
        QCOMPARE(table->model()->rowCount(), 5);
        // In the dialog log1, which has the earliest start, is at the top, while the bare model
        // had it at row 3.
        QCOMPARE(table->model()->index(0, 0).data().toString(), QStringLiteral("log1"));
        // Both buttons start switched on. Turning data off leaves the 2 log samples, and turning
        // logs off as well leaves none.
        dialog.findChild<QToolButton *>("dataButton")->click();
        QCOMPARE(table->model()->rowCount(), 2);
        dialog.findChild<QToolButton *>("logsButton")->click();
        QCOMPARE(table->model()->rowCount(), 0);
        // Both types are switched on again, so the filter works on all five samples: "ab" finds
        // ab1 and ab3, "AB" finds AB2.
        dialog.findChild<QToolButton *>("dataButton")->click();
        dialog.findChild<QToolButton *>("logsButton")->click();
        // The filter is case-sensitive.
        dialog.findChild<QLineEdit *>("filterLineEdit")->setText("ab");
        QCOMPARE(table->model()->rowCount(), 2);
        dialog.findChild<QLineEdit *>("filterLineEdit")->setText("AB");
        QCOMPARE(table->model()->rowCount(), 1);
    }

    // Each opening starts from the defaults; "Keep these choices" brings the last ones back.
    void choicesKeptOnlyWhenAsked()
    {
        // The order matters: the round without keeping runs while nothing is stored, so the next
        // dialog must show a crop of 0 and empty boxes. After the second round it must show 5 and
        // ticked boxes.
        for (const bool keep : {false, true}) {
            {
                CreateSelectionsDialog dialog;
                dialog.findChild<QComboBox *>("groupComboBox")->setEditText(keep ? "Kept" : "Once");
                dialog.findChild<QDoubleSpinBox *>("startCropSpinBox")->setValue(5);
                dialog.findChild<QCheckBox *>("baselineCheckBox")->setChecked(true);
                dialog.findChild<QCheckBox *>("keepCheckBox")->setChecked(keep);
                create(&dialog, {"ab1"});
                // Within one opening the choices stay.
                QCOMPARE(dialog.findChild<QDoubleSpinBox *>("startCropSpinBox")->value(), 5.0);
            }
            // The first dialog is gone by now, so whatever this one shows has been stored outside
            // it.
            CreateSelectionsDialog next;
            QCOMPARE(next.findChild<QDoubleSpinBox *>("startCropSpinBox")->value(), keep ? 5.0 : 0.0);
            QCOMPARE(next.findChild<QCheckBox *>("baselineCheckBox")->isChecked(), keep);
            QCOMPARE(next.findChild<QCheckBox *>("keepCheckBox")->isChecked(), keep);
        }
    }

    void cropsDurationTypesAndOneUndo()
    {
        CreateSelectionsDialog dialog;
        dialog.show();
        auto *destination = dialog.findChild<QComboBox *>("groupComboBox");
        destination->setEditText("New");
        dialog.findChild<QDoubleSpinBox *>("startCropSpinBox")->setValue(5);
        dialog.findChild<QDoubleSpinBox *>("endCropSpinBox")->setValue(10);
        dialog.findChild<QCheckBox *>("baselineCheckBox")->setChecked(true);
        QCOMPARE(create(&dialog, {"ab1", "AB2", "ab3", "log1"}), QStringLiteral("Created 4 selections in group New"));
        const GroupPtr group = Session().data()->selectionGroup("New");
        QCOMPARE(group->type(), SelectionGroup::sgBaseline);
        QCOMPARE(group->count(), 4);
        // log1 comes first, as in the table, so ab1 is at index 1: 100 + 5 = 105 and 160 - 10 =
        // 150.
        QCOMPARE(group->selections().at(1)->startTimestamp(), 105.0);
        QCOMPARE(group->selections().at(1)->endTimestamp(), 150.0);
        // Four selections make a single entry on the stack, so one undo removes them together.
        QCOMPARE(undoStack()->count(), 1);
        QCOMPARE(undoStack()->text(0), QStringLiteral("Create selections"));
        settle();
        // The group's node has one row more than the group has selections.
        QCOMPARE(m_model->rowCount(rowOf(m_model.get(), group)), 5);
        // The list holds shared pointers, so the check after redo asks for the same objects in the
        // same order, not for equal copies.
        const QList<SelectionPtr> made = group->selections();
        undoStack()->undo();
        QCOMPARE(group->count(), 0);
        undoStack()->redo();
        QCOMPARE(group->selections(), made);
        settle();

        destination->setEditText("Short");
        dialog.findChild<QCheckBox *>("baselineCheckBox")->setChecked(false);
        // The crops of 5 and 10 are still set. A duration above 0 counts from the cropped start,
        // 105 + 20 = 125, and the end crop plays no part.
        dialog.findChild<QDoubleSpinBox *>("durationSpinBox")->setValue(20);
        create(&dialog, {"ab1"});
        const GroupPtr shorter = Session().data()->selectionGroup("Short");
        QCOMPARE(shorter->type(), SelectionGroup::sgSample);
        QCOMPARE(shorter->selections().first()->startTimestamp(), 105.0);
        QCOMPARE(shorter->selections().first()->endTimestamp(), 125.0);

        // The names come from the reference material manager, so this part runs only if it has
        // any. A group named after a material gets that type even though the baseline box is
        // ticked.
        const QStringList materials = Session().RMs()->referenceMaterialNames();
        if (!materials.isEmpty()) {
            destination->setEditText(materials.first());
            dialog.findChild<QCheckBox *>("baselineCheckBox")->setChecked(true);
            create(&dialog, {"ab1"});
            QCOMPARE(Session().data()->selectionGroup(materials.first())->type(), SelectionGroup::sgReferenceMaterial);
        }
    }

    // Replacing is part of the undoable action: an undo brings the old selections back.
    void replaceIsUndone()
    {
        const GroupPtr group = addGroup("G", SelectionGroup::sgSample, {{1, 2}, {3, 4}});
        const SelectionPtr linked = group->selections().at(1);
        group->selections().at(0)->link(linked);
        // Taken after linking, so the comparison after undo covers the group exactly as it was
        // when the dialog replaced its contents.
        const QList<SelectionPtr> old = group->selections();
        settle();
        CreateSelectionsDialog dialog;
        dialog.show();
        dialog.findChild<QComboBox *>("groupComboBox")->setCurrentText("G");
        dialog.findChild<QCheckBox *>("replaceCheckBox")->setChecked(true);
        create(&dialog, {"ab1"});
        QCOMPARE(group->count(), 1);
        undoStack()->undo();
        QCOMPARE(group->selections(), old);
        // Returning the objects is not enough: the link between them must be restored too.
        QVERIFY(linked->hasLinks());
        settle();
        QCOMPARE(m_model->rowCount(rowOf(m_model.get(), group)), old.size());
    }

    // With data files in the session a selection is clipped to the file it overlaps most, and the form
    // names the clipped ones; without any (the cases above) nothing is clipped.
    void selectionsAreClippedToTheirFile_data()
    {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<double>("startCrop");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("endCrop");
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("end");
        QTest::addColumn<QString>("note");
        // %1 takes the sample's name. Each row selects one sample, so the count in the text is
        // fixed at 1 of 1.
        const QString clipped = QStringLiteral("1 of 1 selections reached past their data file and were clipped to "
                                               "it: %1.");
        // ab1's file runs 100 s to 160 s, AB2's 200 s to 230 s (its sample record says 260 s).
        QTest::newRow("inside") << "ab1" << 5.0 << 10.0 << 0.0 << 105.0 << 115.0 << QString();
        // 100 + 55 = 155, and 10 s more asks for 165; the file ends at 160.
        QTest::newRow("duration past the end") << "ab1" << 55.0 << 10.0 << 0.0 << 155.0 << 160.0 << clipped.arg("ab1");
        // A negative crop widens the selection: the start asked for is 96, before the file begins
        // at 100. With a duration of 0 the end comes from the sample record.
        QTest::newRow("negative start crop") << "ab1" << -4.0 << 0.0 << 0.0 << 100.0 << 160.0 << clipped.arg("ab1");
        // 160 - (-3) = 163, again past the end at 160.
        QTest::newRow("negative end crop") << "ab1" << 0.0 << 0.0 << -3.0 << 100.0 << 160.0 << clipped.arg("ab1");
        QTest::newRow("record longer than its file")
            << "AB2" << 0.0 << 0.0 << 0.0 << 200.0 << 230.0 << clipped.arg("AB2");
        // A laser-log sample takes the file it overlaps most.
        QTest::newRow("log sample") << "log2" << 0.0 << 0.0 << 0.0 << 400.0 << 420.0 << clipped.arg("log2");
        // No file under it at all: left as asked.
        QTest::newRow("no file") << "log1" << 0.0 << 0.0 << 0.0 << 50.0 << 80.0 << QString();
        // Crops that leave nothing: no selection, said so.
        QTest::newRow("crops past each other")
            << "ab1" << 40.0 << 0.0 << 30.0 << -1.0 << -1.0
            << "1 samples left no time between the crops and made no selection: ab1.";
        // The start of 235 is inside the sample record but past the file's end at 230, so nothing
        // remains. In the row above the crops cross by themselves, 140 against 130.
        QTest::newRow("start crop past the file") << "AB2" << 35.0 << 0.0 << 0.0 << -1.0 << -1.0
                                                  << "1 samples left no time between the crops and made no "
                                                     "selection: AB2.";
    }

    void selectionsAreClippedToTheirFile()
    {
        QFETCH(QString, sample);
        QFETCH(double, startCrop);
        QFETCH(double, duration);
        QFETCH(double, endCrop);
        QFETCH(double, start);
        QFETCH(double, end);
        QFETCH(QString, note);
        DataManager *data = Session().data();
        // The files are added here and not in init(), because the other tests count on unclipped
        // times. The third one overlaps log2 by 20 s, from 400 to 420, and none lies under log1 at
        // 50 to 80.
        for (const auto &span : {qMakePair(100.0, 160.0), qMakePair(200.0, 230.0), qMakePair(390.0, 420.0)})
            data->appendFileToFileList(QSharedPointer<ImportedMassSpecFile>::create(
                span.first, span.second, QDir(), QDateTime::currentDateTime(), 10, QStringList{"Ca43"}));
        CreateSelectionsDialog dialog;
        dialog.show();
        auto *label = dialog.findChild<QLabel *>("noteLabel");
        QVERIFY(label);
        // A note from an earlier creation goes with the next one.
        label->setText("earlier note");
        dialog.findChild<QComboBox *>("groupComboBox")->setEditText("Clipped");
        dialog.findChild<QDoubleSpinBox *>("startCropSpinBox")->setValue(startCrop);
        dialog.findChild<QDoubleSpinBox *>("durationSpinBox")->setValue(duration);
        dialog.findChild<QDoubleSpinBox *>("endCropSpinBox")->setValue(endCrop);
        // A start of -1 in the table marks a row that makes no selection; the real starts there
        // are 50 or later.
        const bool none = start < 0;
        QCOMPARE(create(&dialog, {sample}), QStringLiteral("Created %1 selections in group Clipped").arg(none ? 0 : 1));
        // The group exists even when no selection was made. value(0) then gives a null pointer,
        // where first() on an empty list would not be allowed.
        const SelectionPtr made = data->selectionGroup("Clipped")->selections().value(0);
        QCOMPARE(!made, none);
        if (made) {
            QCOMPARE(made->startTimestamp(), start);
            QCOMPARE(made->endTimestamp(), end);
        }
        // An exact comparison: for rows without a note the label must be empty, so the earlier
        // text has to be cleared and not just left alone.
        QCOMPARE(label->text(), note);
    }

    void emptyDestinationWarns()
    {
        CreateSelectionsDialog dialog;
        dialog.show();
        dialog.findChild<QComboBox *>("groupComboBox")->setEditText("");
        // Counted before the attempt, since a refused creation must leave neither a new group nor
        // an entry on the undo stack.
        const int groups = Session().data()->selectionGroups().size();
        QCOMPARE(create(&dialog, {"ab1"}), QStringLiteral("Please enter a destination group."));
        QCOMPARE(Session().data()->selectionGroups().size(), groups);
        QCOMPARE(undoStack()->count(), 0);
    }

    void geometryIsRemembered()
    {
        {
            CreateSelectionsDialog first;
            first.show();
            first.setGeometry(40, 50, 640, 700);
            // The dialog is left without creating anything, and its size must be kept all the
            // same.
            first.reject();
        }
        // This dialog is not shown, so the stored size has to be applied during construction.
        CreateSelectionsDialog second;
        QCOMPARE(second.size(), QSize(640, 700));
    }
};

MIRELO_TEST(TestCreateSelections)
#include "tst_createselections.moc"
