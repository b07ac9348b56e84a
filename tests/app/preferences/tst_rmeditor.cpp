/*
 * Drives the reference material editor through its child widgets, found by object name, and checks
 * the outcome in the lists, the shown material, the dialogs and the folder on disk. Each test
 * creates a MaterialFolder and then an RMEditor, in that order, since the editor's list is
 * expected to be filled from the start. Selecting a row puts that material into the fields and the
 * results table, and later clicks and edits act on it. Answers to dialogs are queued in a Modals
 * object before the click or save that opens them, and its "seen" list then tells which dialogs
 * came up. Edits stay in memory until saveReferenceMaterials() is called, so tests on files
 * compare the folder around that call.
 */
#include "prefsfixture.h"
#include "testpaths.h"
#include "testregistry.h"

#include "preferences/rmeditor.h"
#include "preferences/rmmodel.h"
#include "preferences/rmsmodel.h"
#include "refmat/referencematerial.h"
#include "results/result.h"

#include <QComboBox>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QToolButton>

using namespace prefskit;

namespace {

// Reads through the view's own model, so the result holds the rows that pass the current filter,
// in shown order. With an empty filter it is the full list.
QStringList shownNames(RMEditor &editor)
{
    auto *view = editor.findChild<QListView *>(QStringLiteral("listView"));
    QStringList names;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        names << view->model()->index(row, 0).data().toString();
    return names;
}

// setText() emits textChanged and not textEdited, so the editor has to react to the former for a
// filter set here to take effect.
void setFilter(RMEditor &editor, const QString &text)
{
    editor.findChild<QLineEdit *>(QStringLiteral("filterRMLineEdit"))->setText(text);
}

// Selects the shown row with that name.
void selectNamed(RMEditor &editor, const QString &name)
{
    auto *view = editor.findChild<QListView *>(QStringLiteral("listView"));
    const int row = shownNames(editor).indexOf(name);
    // A name that is not shown, for example one hidden by the filter, gives row -1 and fails here,
    // before the selection is touched.
    QVERIFY2(row >= 0, qPrintable(name));
    // This changes the selection but not the view's current index. The two can differ, so what the
    // tests expect rests on the selection.
    view->selectionModel()->select(view->model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
}

// click() runs the connected slots before it returns, including a modal dialog, so the answers
// must be queued before this call. A disabled button ignores it.
void click(RMEditor &editor, const char *button)
{
    editor.findChild<QToolButton *>(QString::fromLatin1(button))->click();
}

QLineEdit *field(RMEditor &editor, const char *name)
{
    return editor.findChild<QLineEdit *>(QString::fromLatin1(name));
}

// Content that is not valid JSON gives an empty object, so later lookups yield undefined values
// instead of stopping the test.
QJsonObject fileObject(const QString &path)
{
    return QJsonDocument::fromJson(readAll(path)).object();
}

// Returns the material name stored inside the JSON, which can differ from the name of the file. A
// missing key gives an empty string.
QString fileName(const QString &path)
{
    return fileObject(path).value(QStringLiteral("Properties")).toObject().value(QStringLiteral("Name")).toString();
}

// The material's result names in list order.
QStringList resultOrder(const QSharedPointer<ReferenceMaterial> &rm)
{
    QStringList names;
    for (const Result *result : *rm->results())
        names << result->name();
    return names;
}

// Returns the model attached to the view, so row numbers count the rows left by the result filter
// and are not positions in the material's own list.
QAbstractItemModel *resultsTable(RMEditor &editor)
{
    return editor.findChild<QTableView *>(QStringLiteral("tableView"))->model();
}

// The bytes of every entry of a folder, to show that nothing changed.
QMap<QString, QByteArray> snapshot(const MaterialFolder &folder)
{
    // The map is keyed by entry name, so comparing two snapshots catches added, deleted and
    // renamed entries as well as changed bytes.
    QMap<QString, QByteArray> bytes;
    for (const QString &entry : folder.entries())
        bytes.insert(entry, readAll(folder.file(entry)));
    return bytes;
}

// Found by type, not by object name. Its rm() is the material being shown, and is null when there
// is none.
RMModel *tableModel(RMEditor &editor)
{
    return editor.findChild<RMModel *>();
}

} // namespace

// Qt Test runs the private slots as tests, except init(), which it calls before each test function
// and data row, and those ending in "_data", which supply rows to the slot of the same name.
// Helpers therefore stay outside the class.
class RMEditorTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { startClean(); }

    void listsTheNineAndRefusesTakenNames()
    {
        MaterialFolder folder;
        RMEditor editor;
        QCOMPARE(shownNames(editor), QStringList({"G_BCR2G", "G_BHVO2G", "G_GSD1G", "G_NIST610", "G_NIST612", "Z_91500",
                                                  "Z_GJ1", "Z_Plesovice", "Z_Temora2"}));
        {
            // The typed name differs from G_NIST610 in letter case alone and is still refused, so
            // material names are compared without regard to case. The second answer closes the
            // message box that follows.
            Modals modals({typeName(QStringLiteral("g_nist610")), press(QMessageBox::Ok)});
            click(editor, "addButton");
            QCOMPARE(modals.seen.size(), 2);
            QCOMPARE(modals.seen[0].title, QStringLiteral("New Reference Material"));
            QCOMPARE(modals.seen[1].title, QStringLiteral("Duplicate Name"));
            QCOMPARE(modals.seen[1].text, QStringLiteral("A reference material with that name already exists."));
        }
        QCOMPARE(shownNames(editor).size(), 9);
        {
            // G_NIST is the start of two listed names yet is accepted, because the duplicate check
            // compares whole names.
            Modals modals({typeName(QStringLiteral("G_NIST"))});
            click(editor, "addButton");
        }
        // A new material goes to the end of the list, not into alphabetical order, and is not
        // selected by being added.
        QCOMPARE(shownNames(editor).last(), QStringLiteral("G_NIST"));
        QVERIFY(
            editor.findChild<QListView *>(QStringLiteral("listView"))->selectionModel()->selectedIndexes().isEmpty());

        // The filter is a case-sensitive regular expression over the names.
        const QList<QPair<QString, QStringList>> filters = {{"NIST", {"G_NIST610", "G_NIST612", "G_NIST"}},
                                                            {"nist", {}},
                                                            {"^Z_", {"Z_91500", "Z_GJ1", "Z_Plesovice", "Z_Temora2"}},
                                                            {"^G_N", {"G_NIST610", "G_NIST612", "G_NIST"}}};
        for (const auto &filter : filters) {
            // Each text replaces the previous filter, so the expected rows are counted from the
            // whole list of ten, not from the last result.
            setFilter(editor, filter.first);
            QCOMPARE(shownNames(editor), filter.second);
        }
        setFilter(editor, QString());
        QCOMPARE(shownNames(editor).size(), 10);
    }

    void removeAndCopyActOnTheSelectedMaterialUnderAFilter()
    {
        MaterialFolder folder;
        RMEditor editor;
        setFilter(editor, QStringLiteral("NIST"));
        // Under this filter G_NIST612 is row 1, but in the full list it is row 4 and row 1 is
        // G_BHVO2G. A shown row used without mapping it back to the full list would copy or remove
        // the wrong material.
        selectNamed(editor, QStringLiteral("G_NIST612"));
        {
            Modals modals({typeName(QStringLiteral("Copy612"))});
            click(editor, "copyButton");
        }
        // Copy612 does not match NIST and stays hidden here. Selecting the source again keeps the
        // removal independent of what copying does to the selection.
        selectNamed(editor, QStringLiteral("G_NIST612"));
        click(editor, "removeButton");
        setFilter(editor, QString());
        // Nine materials, less G_NIST612 and plus the copy, make nine again, with the copy at the
        // end.
        QCOMPARE(shownNames(editor), QStringList({"G_BCR2G", "G_BHVO2G", "G_GSD1G", "G_NIST610", "Z_91500", "Z_GJ1",
                                                  "Z_Plesovice", "Z_Temora2", "Copy612"}));
        // Nothing selected: nothing removed or copied.
        editor.findChild<QListView *>(QStringLiteral("listView"))->clearSelection();
        click(editor, "removeButton");
        // No dialog answer is queued, so copying without a selection has to stop before it asks
        // for a name.
        click(editor, "copyButton");
        QCOMPARE(shownNames(editor).size(), 9);
    }

    void aCopyIsSavedAsANewFileAndTheWatcherReloads()
    {
        MaterialFolder folder;
        RMEditor editor;
        selectNamed(editor, QStringLiteral("Z_91500"));
        // The shared pointer keeps the source material available for comparison after the editor
        // has moved on to show the copy.
        const QSharedPointer<ReferenceMaterial> source = tableModel(editor)->rm();
        {
            Modals modals({typeName(QStringLiteral("Z_copy"))});
            click(editor, "copyButton");
        }
        selectNamed(editor, QStringLiteral("Z_copy"));
        const QSharedPointer<ReferenceMaterial> copy = tableModel(editor)->rm();
        QCOMPARE(copy->name(), QStringLiteral("Z_copy"));
        QCOMPARE(copy->resultNames(), source->resultNames());
        QVERIFY(!copy->resultNames().isEmpty());
        for (const char *key : {"Matrix", "Description", "Data Source"})
            QCOMPARE(copy->property(QString::fromLatin1(key)), source->property(QString::fromLatin1(key)));
        QCOMPARE(field(editor, "nameLineEdit")->text(), QStringLiteral("Z_copy"));

        QVERIFY(editor.saveReferenceMaterials());
        const QJsonObject saved = fileObject(folder.file("Z_copy.json"));
        // isNull() is true for a JSON null and false for an absent key, so the saved file must
        // contain "File Path" with a null value. Leaving the key out would fail this check.
        QVERIFY(saved.value(QStringLiteral("Properties")).toObject().value(QStringLiteral("File Path")).isNull());
        QVERIFY(QFile::exists(folder.file("Z_91500.json")));
        QCOMPARE(fileName(folder.file("Z_91500.json")), QStringLiteral("Z_91500"));
        // The manager sees the new file and the list reloads from it.
        auto *list = editor.findChild<RMsModel *>();
        // The reload is triggered by a file system notification that needs the event loop, so the
        // check is retried while events are processed.
        QTRY_VERIFY(list->paths().contains(folder.file("Z_copy.json")));
        // Nine materials and the copy give ten. A reload that added to the old list instead of
        // replacing it would show more.
        QCOMPARE(shownNames(editor).size(), 10);
    }

    void saveWritesTheListAndDeletesRemovedOrRenamedFiles()
    {
        MaterialFolder folder({"G_BCR2G.json", "G_BHVO2G.json", "G_GSD1G.json"});
        RMEditor editor;
        selectNamed(editor, QStringLiteral("G_BHVO2G"));
        click(editor, "removeButton");
        QVERIFY(editor.saveReferenceMaterials());
        QCOMPARE(folder.entries(), QStringList({"G_BCR2G.json", "G_GSD1G.json"}));

        // A rename in letter case only keeps its file; another name moves it; separators become "_".
        auto *list = editor.findChild<RMsModel *>();
        // Waits for the reload that follows the first save. Selecting earlier could pick rows that
        // the reload is about to replace.
        QTRY_COMPARE(list->paths().size(), 2);
        selectNamed(editor, QStringLiteral("G_BCR2G"));
        field(editor, "nameLineEdit")->setText(QStringLiteral("g_bcr2g"));
        selectNamed(editor, QStringLiteral("G_GSD1G"));
        // Both separators are replaced in the file name, so GSD/1\G is stored as GSD_1_G.json,
        // while the name inside the file keeps them.
        field(editor, "nameLineEdit")->setText(QStringLiteral("GSD/1\\G"));
        QVERIFY(editor.saveReferenceMaterials());
        // GSD_1_G.json is expected first because "S" (0x53) has a lower character code than "_"
        // (0x5F). The old G_GSD1G.json must be gone.
        QCOMPARE(folder.entries(), QStringList({"GSD_1_G.json", "G_BCR2G.json"}));
        // The file keeps its upper-case name although the material inside is now g_bcr2g. On a
        // file system that ignores case both spellings are one file, so deleting the "old" one
        // would lose the material.
        QCOMPARE(fileName(folder.file("G_BCR2G.json")), QStringLiteral("g_bcr2g"));
        QCOMPARE(fileName(folder.file("GSD_1_G.json")), QStringLiteral("GSD/1\\G"));
    }

    void saveWithoutFolderAsksAndACancelChangesNothing()
    {
        MaterialFolder folder({"G_BCR2G.json"});
        RMEditor editor;
        // The path is changed after the editor was built, so the save itself must notice that the
        // folder does not exist. The materials in the list are still those loaded from the real
        // folder.
        Settings::setValue(Settings::instance(), QStringLiteral("Paths/ReferenceMaterialPath"),
                           folder.path() + QStringLiteral("/missing"));
        const auto before = snapshot(folder);
        Modals modals({cancel()});
        QVERIFY(!editor.saveReferenceMaterials());
        QCOMPARE(modals.seen.size(), 1);
        QCOMPARE(modals.seen[0].title, QStringLiteral("Select Reference Material Directory"));
        QCOMPARE(snapshot(folder), before);
    }

    // A material whose file lies outside the folder (a session's) keeps that file, written or removed.
    void saveNeverDeletesFilesOutsideTheFolder_data()
    {
        QTest::addColumn<bool>("removed");
        QTest::newRow("written") << false;
        QTest::newRow("removed") << true;
    }

    void saveNeverDeletesFilesOutsideTheFolder()
    {
        QFETCH(bool, removed);
        MaterialFolder folder({"G_BCR2G.json"});
        QTemporaryDir outside;
        const QString outsideFile = outside.filePath(QStringLiteral("Session_RM.json"));
        // The content does not matter here. The file has to exist so that a wrong deletion can be
        // seen.
        QVERIFY(writeFile(outsideFile, "{}"));
        auto *sessionRM = new ReferenceMaterial;
        sessionRM->setProperty(QStringLiteral("Name"), QStringLiteral("Session_RM"));
        sessionRM->setProperty(QStringLiteral("File Path"), outsideFile);
        // Added after the folder is set up and before the editor is built, so the material is
        // already in the list when the editor opens.
        Session().RMs()->addReferenceMaterial(sessionRM);

        RMEditor editor;
        QVERIFY(shownNames(editor).contains(QStringLiteral("Session_RM")));
        if (removed) {
            selectNamed(editor, QStringLiteral("Session_RM"));
            click(editor, "removeButton");
        }
        QVERIFY(editor.saveReferenceMaterials());
        QVERIFY(QFile::exists(outsideFile));
        // A kept material is also written into the folder under its own name, and a removed one is
        // not. In both cases the outside file stays, as checked above.
        QCOMPARE(QFile::exists(folder.file("Session_RM.json")), !removed);
    }

    void collidingOrEmptyNamesWriteNothing_data()
    {
        QTest::addColumn<QString>("material");
        QTest::addColumn<QString>("rename");
        QTest::addColumn<QString>("message");
        // Without regard to case, g_gsd1g.json and G_GSD1G.json are the same file. In the next row
        // the backslash turns into "_", which gives G_GSD1G as well.
        QTest::newRow("same file") << "G_BCR2G"
                                   << "g_gsd1g"
                                   << "Reference materials g_gsd1g and G_GSD1G would share one file.";
        QTest::newRow("separator") << "G_BCR2G"
                                   << "G\\GSD1G"
                                   << "Reference materials G\\GSD1G and G_GSD1G would share one file.";
        QTest::newRow("empty") << "G_GSD1G"
                               << ""
                               << "A reference material has no name.";
    }

    void collidingOrEmptyNamesWriteNothing()
    {
        QFETCH(QString, material);
        QFETCH(QString, rename);
        QFETCH(QString, message);
        MaterialFolder folder({"G_BCR2G.json", "G_GSD1G.json", "Z_GJ1.json"});
        RMEditor editor;
        selectNamed(editor, QStringLiteral("Z_GJ1"));
        // This leaves a deletion pending. If the save deleted files before checking the names,
        // Z_GJ1.json would be missing from the second snapshot.
        click(editor, "removeButton");
        selectNamed(editor, material);
        field(editor, "nameLineEdit")->setText(rename);
        const auto before = snapshot(folder);
        Modals modals({press(QMessageBox::Ok)});
        QVERIFY(!editor.saveReferenceMaterials());
        QCOMPARE(modals.seen.size(), 1);
        QCOMPARE(modals.seen[0].title, QStringLiteral("Error"));
        QCOMPARE(modals.seen[0].text, message);
        QCOMPARE(snapshot(folder), before);
    }

    // A folder where the second file should go stops the save before anything is written or deleted.
    void aFileThatCannotBeWrittenLeavesTheFolderAsItWas()
    {
        MaterialFolder folder({"G_BCR2G.json", "G_BHVO2G.json", "G_GSD1G.json"});
        RMEditor editor;
        selectNamed(editor, QStringLiteral("G_BHVO2G"));
        field(editor, "nameLineEdit")->setText(QStringLiteral("Blocked"));
        selectNamed(editor, QStringLiteral("G_GSD1G"));
        // The pending removal shows whether deletions wait for the writes: G_GSD1G.json must still
        // be there after the failed save.
        click(editor, "removeButton");
        // A directory of that name makes opening Blocked.json for writing fail. It is created
        // before the snapshot, so it belongs to the expected state.
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("Blocked.json")));
        const auto before = snapshot(folder);
        Modals modals({press(QMessageBox::Ok)});
        QVERIFY(!editor.saveReferenceMaterials());
        QCOMPARE(modals.seen.size(), 1);
        QCOMPARE(modals.seen[0].title, QStringLiteral("Error"));
        QCOMPARE(modals.seen[0].text,
                 QStringLiteral("Could not open %1 for writing.").arg(folder.file("Blocked.json")));
        QCOMPARE(snapshot(folder), before);
    }

    // The fields write into the material they show, wherever a filter moved the list's current row.
    void metadataEditsGoToTheShownMaterial()
    {
        MaterialFolder folder;
        RMEditor editor;
        selectNamed(editor, QStringLiteral("G_NIST610"));
        QVERIFY(editor.findChild<QGroupBox *>(QStringLiteral("groupBox"))->isEnabled());
        // This hides the selected G_NIST610. The edits below must still reach it, and not one of
        // the Z_ materials that are now shown.
        setFilter(editor, QStringLiteral("^Z_"));
        field(editor, "nameLineEdit")->setText(QStringLiteral("Renamed"));
        field(editor, "descriptionLineEdit")->setText(QStringLiteral("A glass"));
        editor.findChild<QComboBox *>(QStringLiteral("matrixComboBox"))->setCurrentText(QStringLiteral("Glassy"));
        setFilter(editor, QString());
        // Renamed stands in row 3, where G_NIST610 was: a rename neither moves the material nor
        // touches its neighbours.
        QCOMPARE(shownNames(editor), QStringList({"G_BCR2G", "G_BHVO2G", "G_GSD1G", "Renamed", "G_NIST612", "Z_91500",
                                                  "Z_GJ1", "Z_Plesovice", "Z_Temora2"}));
        const QSharedPointer<ReferenceMaterial> shown = tableModel(editor)->rm();
        QCOMPARE(shown->property(QStringLiteral("Description")).toString(), QStringLiteral("A glass"));
        QCOMPARE(shown->property(QStringLiteral("Matrix")).toString(), QStringLiteral("Glassy"));
        selectNamed(editor, QStringLiteral("Z_91500"));
        // Showing another material refills the combo box. Zircon here proves that the edited
        // Glassy was not carried over into the newly selected one.
        QCOMPARE(tableModel(editor)->rm()->property(QStringLiteral("Matrix")).toString(), QStringLiteral("Zircon"));
    }

    void aReloadEmptiesAndDisablesTheFields()
    {
        MaterialFolder folder;
        RMEditor editor;
        auto *group = editor.findChild<QGroupBox *>(QStringLiteral("groupBox"));
        QVERIFY(!group->isEnabled());
        selectNamed(editor, QStringLiteral("Z_GJ1"));
        QVERIFY(group->isEnabled());
        QVERIFY(resultsTable(editor)->rowCount() > 0);
        // Reloads through the session's manager, not the editor, so the editor has to follow the
        // manager's change and let go of the material it was showing.
        Session().RMs()->loadReferenceMaterials();
        QVERIFY(!group->isEnabled());
        QVERIFY(field(editor, "nameLineEdit")->text().isEmpty());
        QCOMPARE(resultsTable(editor)->rowCount(), 0);
        QVERIFY(tableModel(editor)->rm().isNull());
        // Typing now stores nothing anywhere.
        field(editor, "nameLineEdit")->setText(QStringLiteral("Lost"));
        QVERIFY(!shownNames(editor).contains(QStringLiteral("Lost")));
    }

    void resultsAreAddedEditedAndRemoved()
    {
        MaterialFolder folder({"G_BCR2G.json"});
        RMEditor editor;
        selectNamed(editor, QStringLiteral("G_BCR2G"));
        const QSharedPointer<ReferenceMaterial> rm = tableModel(editor)->rm();
        const QString existing = rm->results()->first()->name();
        {
            // The exact name of an existing result is refused. The lower-case form used further
            // down is accepted, so result names are compared by case, unlike material names.
            Modals modals({typeName(existing), press(QMessageBox::Ok)});
            click(editor, "addResultButton");
            QCOMPARE(modals.seen.size(), 2);
            QCOMPARE(modals.seen[0].title, QStringLiteral("New Result"));
            QCOMPARE(modals.seen[1].title, QStringLiteral("Duplicate Result"));
            QCOMPARE(modals.seen[1].text, QStringLiteral("A result with that name already exists."));
        }
        const int count = rm->results()->size();
        {
            Modals modals({typeName(existing.toLower())});
            click(editor, "addResultButton");
        }
        QCOMPARE(rm->results()->size(), count + 1);
        QAbstractItemModel *table = resultsTable(editor);
        // The new result is expected in the last row, with 1 in columns 1 and 2 and ppm as its
        // units.
        const int last = table->rowCount() - 1;
        QCOMPARE(table->index(last, 0).data().toString(), existing.toLower());
        QCOMPARE(table->index(last, 1).data().toDouble(), 1.0);
        QCOMPARE(table->index(last, 2).data().toDouble(), 1.0);
        QCOMPARE(table->index(last, 3).data().toString(), QStringLiteral("ppm"));

        // The text is converted to the matching Result::Units value, here 7, and reading the cell
        // gives the text back. setData() uses the edit role by default, and the display role is
        // refused below.
        QVERIFY(table->setData(table->index(last, 3), QStringLiteral("ka")));
        QCOMPARE(int(rm->results()->last()->units()), 7);
        QCOMPARE(table->index(last, 3).data().toString(), QStringLiteral("ka"));
        QVERIFY(!table->setData(table->index(last, 3), QStringLiteral("ka"), Qt::DisplayRole));

        // Under a filter the selected row goes, and no other.
        const QStringList before = resultOrder(rm);
        editor.findChild<QLineEdit *>(QStringLiteral("filterResultLineEdit"))->setText(QStringLiteral("^[A-C]"));
        auto *view = editor.findChild<QTableView *>(QStringLiteral("tableView"));
        QVERIFY(table->rowCount() >= 2);
        const QString second = table->index(1, 0).data().toString();
        // Selects a cell in column 2, not the name in column 0, so the removal has to go by the
        // row of the selection.
        view->selectionModel()->select(table->index(1, 2), QItemSelectionModel::ClearAndSelect);
        click(editor, "removeResultButton");
        QStringList expected = before;
        // The name read from the filtered row is looked up in the full order taken earlier. Row 1
        // under the filter need not be row 1 of the material's list.
        expected.removeAt(before.indexOf(second));
        QCOMPARE(resultOrder(rm), expected);
    }

    void resultsImport_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("csv") << "results.csv";
        // The extension is matched without regard to case, so results.CSV must be read as CSV too.
        QTest::newRow("capitals") << "results.CSV";
    }

    // The imported results replace those of the same name and come last, in file order.
    void resultsImport()
    {
        QFETCH(QString, fileName);
        MaterialFolder folder({"G_BCR2G.json"});
        QTemporaryDir dir;
        const QString csv = dir.filePath(fileName);
        QVERIFY(writeFile(csv, "Name,Value,Uncertainty,Units\nNew1,5,0.5,ppb\nSr,7,0.7,ppm\n"));
        RMEditor editor;
        selectNamed(editor, QStringLiteral("G_BCR2G"));
        const QSharedPointer<ReferenceMaterial> rm = tableModel(editor)->rm();
        QVERIFY(rm->hasResult(QStringLiteral("Sr")));
        QStringList expected = resultOrder(rm);
        // Sr is already in the material and New1 is not. A list such as A, Sr, B would become A,
        // B, New1, Sr: the old Sr leaves its place and the new one comes last.
        expected.removeAll(QStringLiteral("Sr"));
        expected << QStringLiteral("New1") << QStringLiteral("Sr");
        {
            Modals modals({chooseFile(csv)});
            click(editor, "importResultsButton");
            QCOMPARE(modals.seen.size(), 1);
            QCOMPARE(modals.seen[0].title, QStringLiteral("Import Results"));
        }
        QCOMPARE(resultOrder(rm), expected);
        QCOMPARE(rm->results()->last()->value(), 7.0);
        // The table must follow the import without the material being selected again.
        QCOMPARE(resultsTable(editor)->rowCount(), expected.size());
    }

    void excelOfThreeColumnsGivesUnknownUnits()
    {
        MaterialFolder folder({"G_BCR2G.json"});
        RMEditor editor;
        selectNamed(editor, QStringLiteral("G_BCR2G"));
        const QSharedPointer<ReferenceMaterial> rm = tableModel(editor)->rm();
        const int before = rm->results()->size();
        {
            Modals modals({chooseFile(testPath(MIRELO_TEST_DATA_DIR "/refmat/shared-strings.xlsx"))});
            click(editor, "importResultsButton");
        }
        QVERIFY(rm->results()->size() > before);
        QCOMPARE(rm->results()->last()->name(), QStringLiteral("Ba"));
        // Results read without units get Result::unknown, not the ppm that a result added by hand
        // starts with.
        QCOMPARE(rm->results()->last()->units(), Result::unknown);
    }

    // A refused CSV file is reported; the material keeps its results.
    void aFailedImportIsReportedAndChangesNothing()
    {
        MaterialFolder folder({"G_BCR2G.json"});
        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("bad.csv"));
        // The first data row has three fields under four headings, and the second has "abc" where
        // a number belongs. Neither New1 nor a changed list may come out of it.
        QVERIFY(writeFile(csv, "Name,Value,Uncertainty,Units\nNew1,5,0.5\nSr,abc,0.7,ppm\n"));
        RMEditor editor;
        selectNamed(editor, QStringLiteral("G_BCR2G"));
        const QSharedPointer<ReferenceMaterial> rm = tableModel(editor)->rm();
        const QStringList before = rm->resultNames();
        // Two dialogs are expected in this order: the file chooser, then the message box that
        // reports the failure.
        Modals modals({chooseFile(csv), press(QMessageBox::Ok)});
        click(editor, "importResultsButton");
        QCOMPARE(modals.seen.size(), 2);
        QCOMPARE(modals.seen[1].kind, QStringLiteral("box"));
        QCOMPARE(modals.seen[1].title, QStringLiteral("Import Results"));
        QVERIFY(!modals.seen[1].text.isEmpty());
        QCOMPARE(rm->resultNames(), before);
    }
};

MIRELO_TEST(RMEditorTest)

#include "tst_rmeditor.moc"
