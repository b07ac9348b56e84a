/*
 * Checks how the settings of a QAQCSecondaryCheck are changed and stored: through the form from
 * settingsWidget(), through the table model of per-channel exceptions, and through JSON files. An
 * edit in the form writes the setting and normally runs the module again, which the tests follow
 * by counting finished signals. File tests save, alter and reload settings and read the warnings
 * from the log when that fails. The session is rebuilt before each test, whereas the log and
 * QSettings carry over, so tests take a mark or write a known value first.
 */
#include "qaqcfixture.h"
#include "testregistry.h"

#include "log/log.h"
#include "log/logentry.h"
#include "qaqc/qaqcsecondarycheck.h"
#include "qaqc/qaqcsecondaryexceptionstablemodel.h"
#include "widgets/comboboxdelegate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace qaqctest;

namespace {

// Joins each warning with its origin, so one string can be checked for both the wording and the
// function that logged it.
QStringList warningsSince(unsigned long mark)
{
    QStringList texts;
    for (unsigned long i = mark; i < MiLog().messageCount(); ++i)
        if (MiLog().entryAt(i)->type() == LogEntry::leWarning)
            texts << MiLog().entryAt(i)->message() + QStringLiteral(" @ ") + MiLog().entryAt(i)->origin();
    return texts;
}

// An unreadable file and one that holds no JSON object both give an empty object, so callers check
// for particular members to tell a real result from a failure.
QJsonObject readJson(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(f.readAll()).object();
}

// A failed QVERIFY leaves only this helper, not the test that called it. The file is flushed and
// closed when f goes out of scope, so the caller can read it straight away.
void writeText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// visualRect() gives viewport coordinates, hence the click goes to the viewport and not to the
// table itself. The cell must be laid out and in view for its centre to be hit.
void clickCell(QTableView *table, int row, int column)
{
    const QRect rect = table->visualRect(table->model()->index(row, column));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

} // namespace

class TestSecondarySettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        clearSession();
        setMaterial(QStringLiteral("SRM"), {{QStringLiteral("Mg"), 100.0}});
        // The mean is exactly the accepted 100, and the deviation of about 1.41 makes a variation
        // of about 2.83 %. That is far below the default levels but above the tight exception used
        // in the form test. Ca43 has no accepted value in "SRM".
        addOutput(QStringLiteral("Mg24_ppm"), QStringLiteral("Mg"), {101.0, 99.0});
        addOutput(QStringLiteral("Ca43_ppm"), QStringLiteral("Ca"), {1.0, 1.0});
        addGroup(QStringLiteral("SRM"), 2, SelectionGroup::sgReferenceMaterial);
    }

    void formControls()
    {
        QAQCSecondaryCheck module;
        // The four texts are accuracy warning, accuracy alarm, variation warning and variation
        // alarm, in that order.
        module.setSetting(QStringLiteral("exceptions"),
                          QVariantMap{{QStringLiteral("Mg24_ppm"), QStringList{"1", "2", "0.5", "1"}}});
        // Filling the controls could itself trigger their change signals. The copy of the settings
        // and the two spies show that building the form neither writes a setting nor starts a run.
        const QVariantMap before = module.settings();
        QSignalSpy finished(&module, &QAQCModule::finished);
        QSignalSpy report(&module, &QAQCModule::reportChanged);
        std::unique_ptr<QWidget> form(module.settingsWidget());
        QCOMPARE(module.settings(), before);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(report.count(), 0);

        // "---" is no material: the first one shows, the setting stays.
        auto *materials = form->findChild<QComboBox *>(QStringLiteral("refMatComboBox"));
        QCOMPARE(materials->currentIndex(), 0);
        QCOMPARE(materials->currentText(), Session().RMs()->referenceMaterials().first()->name());
        QCOMPARE(module.settings().value(QStringLiteral("RefMat")).toString(), QStringLiteral("---"));
        QCOMPARE(materials->toolTip(), QStringLiteral("Select the reference material"));

        auto *alarm = form->findChild<QDoubleSpinBox *>(QStringLiteral("Default Accuracy Alarm Value"));
        QCOMPARE(alarm->value(), 20.0);
        QCOMPARE(alarm->maximum(), 99.99);
        // Setting the value in code emits the spin box's change signal just as typing does, so it
        // stands for a user's edit.
        alarm->setValue(33.5);
        QCOMPARE(module.settings().value(QStringLiteral("Default Accuracy Alarm Value")).toDouble(), 33.5);
        QCOMPARE(finished.count(), 1); // the run
        form->findChild<QDoubleSpinBox *>(QStringLiteral("Default Variation Warning Value"))->setValue(12);
        QCOMPARE(module.settings().value(QStringLiteral("Default Variation Warning Value")).toDouble(), 12.0);
        QCOMPARE(finished.count(), 2);
        auto *mask = form->findChild<QCheckBox *>(QStringLiteral("MaskBelowLOD"));
        QVERIFY(mask->isChecked());
        mask->click();
        QCOMPARE(module.settings().value(QStringLiteral("MaskBelowLOD")).toBool(), false);
        QCOMPARE(finished.count(), 3);
        const int srm = materials->findText(QStringLiteral("SRM"));
        QVERIFY(srm >= 0);
        // Emitted by hand because a combo box sends its activated signals for user choices only,
        // not when the index is changed in code.
        emit materials->textActivated(materials->itemText(srm));
        QCOMPARE(module.settings().value(QStringLiteral("RefMat")).toString(), QStringLiteral("SRM"));
        QCOMPARE(module.status(), QAQCModule::SuccessWithAlerts); // Mg24's own variation alarm level of 1 %RSD

        // A PT action writes without running.
        module.setPTAction(true);
        // The count of 4 is made up of the three edits above and the choice of material. This edit
        // must reach the setting without adding a fifth.
        alarm->setValue(44);
        QCOMPARE(module.settings().value(QStringLiteral("Default Accuracy Alarm Value")).toDouble(), 44.0);
        QCOMPARE(finished.count(), 4);
        // A form built while the module is a PT action has no channel drop-down in column 0. The
        // earlier form keeps its own, which offers the session's output channels.
        std::unique_ptr<QWidget> ptForm(module.settingsWidget());
        QVERIFY(!qobject_cast<ComboBoxDelegate *>(
            ptForm->findChild<QTableView *>(QStringLiteral("exceptionsTable"))->itemDelegateForColumn(0)));
        auto *delegate = qobject_cast<ComboBoxDelegate *>(
            form->findChild<QTableView *>(QStringLiteral("exceptionsTable"))->itemDelegateForColumn(0));
        QVERIFY(delegate);
        QCOMPARE(delegate->items(), Session().data()->channelList(TimeSeriesData::tsOutput, QString()));
    }

    void exceptionsTable()
    {
        QAQCSecondaryCheck module;
        std::unique_ptr<QWidget> form(module.settingsWidget());
        // The form has to be shown and laid out before any clicks, since the cell positions come
        // from the visible table.
        form->resize(800, 500);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        auto *table = form->findChild<QTableView *>(QStringLiteral("exceptionsTable"));
        auto *model = qobject_cast<QAQCSecondaryExceptionsTableModel *>(table->model());
        // With no exceptions the model still has one row, the one that adds an entry. It follows
        // the entries, so its index equals their number.
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->columnCount(), 6);
        QVERIFY(!model->index(0, 0).data(Qt::ToolTipRole).isValid());
        QCOMPARE(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Accuracy Warning Level (%)"));
        QCOMPARE(model->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Accuracy Alarm Level(%)"));
        QVERIFY(!model->headerData(5, Qt::Horizontal, Qt::DisplayRole).isValid());

        // A new entry takes the first output channel and the default levels, held as texts.
        const QString first = Session().data()->channelList(TimeSeriesData::tsOutput, QString()).first();
        const QStringList defaults{"15", "20", "25", "30"};
        clickCell(table, 0, 0);
        QCOMPARE(model->exceptions(), (QVariantMap{{first, defaults}}));
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->index(1, 0).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("Add specific alarm and warning values for a particular channel"));
        QVERIFY(model->index(0, 0).data(Qt::FontRole).value<QFont>().bold());
        // Neither the add row nor the remove column can be edited; they react to clicks instead.
        QVERIFY(!(model->flags(model->index(1, 0)) & Qt::ItemIsEditable));
        QVERIFY(!(model->flags(model->index(0, 5)) & Qt::ItemIsEditable));
        QVERIFY(model->flags(model->index(0, 2)) & Qt::ItemIsEditable);
        // The added entry reaches the setting with the next edit; an edit stores the text as typed.
        QVERIFY(!module.settings().value(QStringLiteral("exceptions")).toMap().contains(first));
        // The level is not checked or converted here: "22x" is stored unchanged, and reading it as
        // a number is left to whoever uses it.
        QVERIFY(model->setData(model->index(0, 2), QStringLiteral("22x"), Qt::EditRole));
        QCOMPARE(module.settings().value(QStringLiteral("exceptions")).toMap().value(first).toStringList(),
                 (QStringList{"15", "22x", "25", "30"}));
        // Clicking the add row again resets the entry and adds no row.
        clickCell(table, 1, 0);
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->exceptions().value(first).toStringList(), defaults);

        // Renaming onto another entry replaces it.
        model->setExceptions({{QStringLiteral("A"), QStringList{"1", "2", "3", "4"}},
                              {QStringLiteral("B"), QStringList{"5", "6", "7", "8"}}});
        QVERIFY(model->setData(model->index(0, 0), QStringLiteral("B"), Qt::EditRole));
        QCOMPARE(model->exceptions(), (QVariantMap{{QStringLiteral("B"), QStringList{"1", "2", "3", "4"}}}));
        // One entry is left, so row 1 is the add row and refuses a value. Column 5 and any role
        // but EditRole are refused as well.
        QVERIFY(!model->setData(model->index(1, 1), QStringLiteral("9"), Qt::EditRole));
        QVERIFY(!model->setData(model->index(0, 5), QStringLiteral("9"), Qt::EditRole));
        QVERIFY(!model->setData(model->index(0, 1), QStringLiteral("9"), Qt::DisplayRole));

        // Column 5 removes the entry and writes the setting.
        QSignalSpy finished(&module, &QAQCModule::finished);
        // One click must both remove the entry and write the setting, with a single run as a
        // result.
        clickCell(table, 0, 5);
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(module.settings().value(QStringLiteral("exceptions")).toMap(), QVariantMap());
        QCOMPARE(finished.count(), 1);

        // A short entry from a file shows empty cells.
        model->setExceptions({{QStringLiteral("C"), QStringList{"1"}}});
        QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("1"));
        QCOMPARE(model->index(0, 3).data().toString(), QString());
    }

    // Without output channels there is no first name to take, so the new entry gets a placeholder
    // that the user can overwrite.
    void noOutputChannelName()
    {
        Session().data()->removeTimeSeriesByType(TimeSeriesData::tsOutput);
        QAQCSecondaryExceptionsTableModel model;
        QVERIFY(model.addException(0, QModelIndex()));
        QCOMPARE(model.exceptions().keys(), QStringList{"[Output Channel Name]"});
    }

    void settingsFiles()
    {
        QTemporaryDir dir;
        QAQCSecondaryCheck module;
        // Saving returns the path really written, with ".json" added when it is missing. The test
        // for the ending is case-sensitive, so "levels.JSON" gets a second ending, while
        // "again.json" further down stays as it is.
        QCOMPARE(module.saveSettingsTo(dir.filePath(QStringLiteral("levels"))), dir.filePath("levels.json"));
        QCOMPARE(module.saveSettingsTo(dir.filePath(QStringLiteral("levels.JSON"))), dir.filePath("levels.JSON.json"));
        // What is remembered is the folder, not the file, so the next file dialog can start there.
        QCOMPARE(QSettings().value(QStringLiteral("paths/lastqaqcsettingspath")).toString(), dir.path());
        QFile raw(dir.filePath(QStringLiteral("levels.json")));
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QVERIFY(raw.readAll().contains("\n    \"")); // indented
        const QJsonObject json = readJson(dir.filePath(QStringLiteral("levels.json")));
        QCOMPARE(json.value(QStringLiteral("RefMat")).toString(), QStringLiteral("---"));
        QCOMPARE(json.value(QStringLiteral("Default Accuracy Alarm Value")).toDouble(), 20.0);
        QCOMPARE(json.value(QStringLiteral("Default Accuracy Warning Value")).toDouble(), 15.0);
        QCOMPARE(json.value(QStringLiteral("Default Variation Alarm Value")).toDouble(), 30.0);
        QCOMPARE(json.value(QStringLiteral("Default Variation Warning Value")).toDouble(), 25.0);
        QVERIFY(json.value(QStringLiteral("exceptions")).isObject());
        QVERIFY(json.value(QStringLiteral("exceptions")).toObject().isEmpty());
        // The fallback of false makes a missing member fail the check instead of passing as the
        // default.
        QCOMPARE(json.value(QStringLiteral("MaskBelowLOD")).toBool(false), true);
        // Seven members in all: the material, four levels, the exceptions and the mask. A new
        // setting must be added here too.
        QCOMPARE(json.size(), 7);

        // A file without "MaskBelowLOD" turns it off; members unknown to the module survive.
        QJsonObject other = json;
        // Masking is on by default, so finding it off after loading shows that an absent member is
        // read as false and does not keep the current value.
        other.remove(QStringLiteral("MaskBelowLOD"));
        other.insert(QStringLiteral("Comment"), QStringLiteral("kept"));
        other.insert(QStringLiteral("exceptions"), QJsonObject{{"Mg24_ppm", QJsonArray{"1", "2", "3", "4"}}});
        writeText(dir.filePath(QStringLiteral("other.json")), QJsonDocument(other).toJson());
        QSignalSpy report(&module, &QAQCModule::reportChanged);
        QVERIFY(module.loadSettingsFrom(dir.filePath(QStringLiteral("other.json"))));
        // Only a lower bound is checked, so the test does not depend on how often the report is
        // rebuilt while loading.
        QVERIFY(report.count() >= 1);
        QVERIFY(!module.settings().value(QStringLiteral("MaskBelowLOD")).toBool());
        QCOMPARE(module.settings().value(QStringLiteral("Comment")).toString(), QStringLiteral("kept"));
        // Saving again shows that the unknown member and all four exception levels survive a full
        // round trip, not just the loading.
        QCOMPARE(module.saveSettingsTo(dir.filePath(QStringLiteral("again.json"))), dir.filePath("again.json"));
        const QJsonObject again = readJson(dir.filePath(QStringLiteral("again.json")));
        QCOMPARE(again.value(QStringLiteral("Comment")).toString(), QStringLiteral("kept"));
        QCOMPARE(
            again.value(QStringLiteral("exceptions")).toObject().value(QStringLiteral("Mg24_ppm")).toArray().size(), 4);
    }

    // What is not a JSON object leaves the settings as they are.
    void notAnObject_data()
    {
        // Covers three different ways to fail: valid JSON of the wrong kind, text that does not
        // parse, and a file with no content.
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("array") << QByteArray("[1,2]");
        QTest::newRow("garbage") << QByteArray("levels: 20");
        QTest::newRow("empty") << QByteArray();
    }

    void notAnObject()
    {
        QFETCH(QByteArray, text);
        QTemporaryDir dir;
        writeText(dir.filePath(QStringLiteral("bad.json")), text);
        QAQCSecondaryCheck module;
        const QVariantMap before = module.settings();
        QSignalSpy report(&module, &QAQCModule::reportChanged);
        const unsigned long mark = MiLog().messageCount();
        QVERIFY(!module.loadSettingsFrom(dir.filePath(QStringLiteral("bad.json"))));
        // A rejected file must change nothing: the settings equal the copy taken before, no report
        // is sent, and exactly one warning is logged.
        QCOMPARE(module.settings(), before);
        QCOMPARE(report.count(), 0);
        const QStringList warnings = warningsSince(mark);
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.first().startsWith(QLatin1String("Couldn't load QAQC settings file @ ")));
        QVERIFY(warnings.first().contains(QLatin1String("QAQCSecondaryCheck::loadSettingsFromFile")));
    }

    void fileFailures()
    {
        QTemporaryDir dir;
        QAQCSecondaryCheck module;
        // A made-up folder is stored first, so that a failed save which still updated the
        // remembered path would be noticed.
        QSettings().setValue(QStringLiteral("paths/lastqaqcsettingspath"), QStringLiteral("/nowhere"));
        // A target that is a folder: the commit fails, and nothing claims success.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken.json")));
        unsigned long mark = MiLog().messageCount();
        // An empty return value is how a failed save is told to the caller.
        QVERIFY(module.saveSettingsTo(dir.filePath(QStringLiteral("taken.json"))).isEmpty());
        QStringList warnings = warningsSince(mark);
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.first().startsWith(QLatin1String("Couldn't save QAQC settings file @ ")));
        QVERIFY(warnings.first().contains(QLatin1String("QAQCSecondaryCheck::saveSettingsToFile")));
        QCOMPARE(QSettings().value(QStringLiteral("paths/lastqaqcsettingspath")).toString(),
                 QStringLiteral("/nowhere"));
        // The folder in the way must still be there; the failed save may not have removed or
        // replaced it.
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("taken.json"))).isDir());

        // The mark is taken again so that the warning from the failed save is not counted with the
        // one expected from loading.
        mark = MiLog().messageCount();
        QVERIFY(!module.loadSettingsFrom(dir.filePath(QStringLiteral("absent.json"))));
        warnings = warningsSince(mark);
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.first().startsWith(QLatin1String("Couldn't load QAQC settings file @ ")));
    }
};

MIRELO_TEST(TestSecondarySettings)
#include "tst_secondarysettings.moc"
