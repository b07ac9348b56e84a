/*
 * Drives the presets dialog through its buttons and checks three things: the list it shows, the
 * values left in QSettings, and the JSON file it exports or imports. Stored presets are put in
 * place first, then the manager is pointed at the group. A Script must be alive before a button
 * that opens modal windows is clicked, because the click returns only after they are answered;
 * what it noted is then compared. The settings group is emptied before each test, while the
 * temporary folder is shared by them all.
 */
#include "testregistry.h"
#include "widgetkit.h"

#include "widgets/presetsmanager.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using widgetkit::ModalAnswer;

namespace {

// The helpers and the dialog under test must use the same group, otherwise stored() would look
// past what the dialog wrote.
const QString Group = QStringLiteral("TestPresets");

// One modal window as the test saw it.
struct Seen
{
    // The meaning of the fields depends on the kind of window: for a file dialog, text holds the
    // name filters; for an input box, informative holds the text it offered. Only message boxes
    // fill labels.
    QString title;
    QString text;
    QString informative;
    QStringList labels;
};

// Answers modal windows in turn: a file dialog gets the next path, an input box the next name, a
// message box the next button; every one is noted.
class Script
{
public:
    // The lambda is mutable and owns copies of the three lists, from which it takes answers as
    // windows appear. Paths and names must hold one entry for each window of their kind, since
    // takeFirst() needs a non-empty list; when the buttons run out, Ok is pressed. As the lambda
    // holds this, a Script has to stay where it was built.
    Script(QStringList paths, QStringList names, QList<int> buttons)
        : m_answer([this, paths, names, buttons](QWidget *modal) mutable {
              if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                  QStringList labels;
                  for (QAbstractButton *button : box->buttons())
                      labels << button->text();
                  seen << Seen{box->windowTitle(), box->text(), box->informativeText(), labels};
                  const auto button =
                      QMessageBox::StandardButton(buttons.isEmpty() ? QMessageBox::Ok : buttons.takeFirst());
                  // The scripted button must be one the box has, as button() returns null for
                  // others.
                  box->button(button)->click();
              } else if (auto *input = qobject_cast<QInputDialog *>(modal)) {
                  // Noted before the new name is filled in, so the entry keeps the text the dialog
                  // offered.
                  seen << Seen{input->windowTitle(), input->labelText(), input->textValue(), {}};
                  input->setTextValue(names.takeFirst());
                  input->accept();
              } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
                  seen << Seen{dialog->windowTitle(), dialog->nameFilters().join(QLatin1Char(';')), QString(), {}};
                  dialog->selectFile(paths.takeFirst());
                  // QFileDialog declares accept() protected; through the QDialog base it can be
                  // called, and being virtual it still runs the file dialog's version.
                  static_cast<QDialog *>(dialog)->accept();
              }
          })
    {
    }
    // Declared before m_answer, so the list exists before the handler can run and outlives it on
    // destruction.
    QList<Seen> seen;

private:
    ModalAnswer m_answer;
};

QStringList listed(PresetsManager &manager)
{
    QStringList names;
    auto *list = manager.findChild<QListWidget *>(QStringLiteral("listWidget"));
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

// Replaces the selection with the named entries; names not in the list are ignored. The last match
// in list order also becomes the current entry, which is what renaming works on.
void select(PresetsManager &manager, const QStringList &names)
{
    auto *list = manager.findChild<QListWidget *>(QStringLiteral("listWidget"));
    list->clearSelection();
    for (int i = 0; i < list->count(); ++i)
        if (names.contains(list->item(i)->text())) {
            list->item(i)->setSelected(true);
            // The Select flag moves the current entry without dropping the items selected so far,
            // as the default would do.
            list->setCurrentItem(list->item(i), QItemSelectionModel::Select);
        }
}

QVariant stored(const QString &name)
{
    return QSettings().value(Group + QLatin1Char('/') + name);
}

// Replaces the whole group, so store({}) empties it and nothing remains from an earlier test or
// data row.
void store(const QVariantMap &presets)
{
    QSettings settings;
    settings.remove(Group);
    settings.beginGroup(Group);
    for (auto it = presets.cbegin(); it != presets.cend(); ++it)
        settings.setValue(it.key(), it.value());
}

// The file is closed when the function returns, so the bytes are on disk before the dialog reads
// them. A failed open marks the test as failed but returns only from here, not from the caller.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Finds the button by its object name, which must match one in the dialog.
void click(PresetsManager &manager, const char *button)
{
    manager.findChild<QPushButton *>(QLatin1String(button))->click();
}

} // namespace

// The presets dialog on one settings group, and the presets file it writes and reads.
class TestPresetsManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        store({});
        QVERIFY(m_folder.isValid());
    }

    void exportThenImportIntoAnEmptyGroup()
    {
        store({{"Alpha", QVariantMap{{"x", 1}, {"on", true}}}, {"Beta", 2.5}, {"Gamma", "not exported"}});
        PresetsManager manager;
        manager.setPresetsGroup(Group);
        QCOMPARE(listed(manager), (QStringList{"Alpha", "Beta", "Gamma"}));
        select(manager, {"Beta", "Alpha"});
        const QString path = m_folder.filePath(QStringLiteral("two"));
        {
            // The path has no suffix, so the file read back below shows that .json was appended.
            Script script({path}, {}, {});
            click(manager, "exportButton");
            QCOMPARE(script.seen.size(), 1);
            QCOMPARE(script.seen.first().title, QStringLiteral("Save File"));
            QCOMPARE(script.seen.first().text, QStringLiteral("JSON (*.json)"));
        }
        QFile file(path + QStringLiteral(".json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.endsWith("\n"));
        // The content is indented by four spaces with keys in name order, hence "on" before "x"
        // and a comma after true.
        QVERIFY(bytes.contains("\n    \"Alpha\": {\n        \"on\": true,"));
        QVERIFY(bytes.indexOf("\"Alpha\"") < bytes.indexOf("\"Beta\""));
        QVERIFY(!bytes.contains("Gamma"));

        // Emptying the settings does not touch the open dialog; setting the group again makes it
        // reload, now with nothing listed.
        store({});
        manager.setPresetsGroup(Group);
        {
            Script script({file.fileName()}, {}, {});
            click(manager, "importButton");
        }
        QCOMPARE(listed(manager), (QStringList{"Alpha", "Beta"}));
        // JSON has a single number type, so numbers come back as double, even the x that was
        // stored as the integer 1. The boolean keeps its type.
        QCOMPARE(stored(QStringLiteral("Beta")).userType(), int(QMetaType::Double));
        QCOMPARE(stored(QStringLiteral("Beta")).toDouble(), 2.5);
        const QVariantMap alpha = stored(QStringLiteral("Alpha")).toMap();
        QCOMPARE(alpha.value(QStringLiteral("x")).userType(), int(QMetaType::Double));
        QCOMPARE(alpha.value(QStringLiteral("on")), QVariant(true));
    }

    void suffixIsAddedOnlyWhenMissing()
    {
        store({{"A", 1}});
        PresetsManager manager;
        manager.setPresetsGroup(Group);
        select(manager, {"A"});
        {
            // The upper-case suffix counts as present, so the name is used as it is.
            Script script({m_folder.filePath(QStringLiteral("x.JSON"))}, {}, {});
            click(manager, "exportButton");
        }
        QVERIFY(QFile::exists(m_folder.filePath(QStringLiteral("x.JSON"))));
        QVERIFY(!QFile::exists(m_folder.filePath(QStringLiteral("x.JSON.json"))));
    }

    void failedExportIsReported()
    {
        store({{"A", 1}});
        PresetsManager manager;
        manager.setPresetsGroup(Group);
        select(manager, {"A"});
        // The folder "missing" does not exist, so opening the file for writing fails. Two windows
        // are expected: the file dialog, then the message naming the path.
        const QString path = m_folder.filePath(QStringLiteral("missing/p.json"));
        Script script({path}, {}, {});
        click(manager, "exportButton");
        QCOMPARE(script.seen.size(), 2);
        QCOMPARE(script.seen.at(1).title, QStringLiteral("Export Presets"));
        QCOMPARE(script.seen.at(1).text, QStringLiteral("Could not write %1.").arg(path));
        QVERIFY(!QFile::exists(path));
    }

    void nothingSelected_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("delete") << QByteArray("deleteButton") << QStringLiteral("Delete Presets")
                                << QStringLiteral("Please select one or more presets to delete.");
        QTest::newRow("export") << QByteArray("exportButton") << QStringLiteral("Export Presets")
                                << QStringLiteral("Please select one or more presets to export.");
    }

    void nothingSelected()
    {
        QFETCH(QByteArray, button);
        QFETCH(QString, title);
        QFETCH(QString, text);
        store({{"A", 1}});
        PresetsManager manager;
        manager.setPresetsGroup(Group);
        // With no paths scripted, the only window allowed is the message: neither a file dialog
        // nor a question may come first.
        Script script({}, {}, {});
        click(manager, button.constData());
        QCOMPARE(script.seen.size(), 1);
        QCOMPARE(script.seen.first().title, title);
        QCOMPARE(script.seen.first().text, text);
        QCOMPARE(listed(manager), QStringList{"A"});
    }

    void filesWithoutPresets_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("empty array") << QByteArray("[]");
        // Numbers, strings and nested arrays are passed over, and an empty object adds no entry,
        // so nothing is left to import.
        QTest::newRow("array of non-objects") << QByteArray("[1, \"a\", [], {}]");
        QTest::newRow("not JSON") << QByteArray("presets: none");
    }

    void filesWithoutPresets()
    {
        QFETCH(QByteArray, content);
        store({{"A", 1}});
        const QString path = m_folder.filePath(QStringLiteral("none.json"));
        writeFile(path, content);
        PresetsManager manager;
        manager.setPresetsGroup(Group);
        Script script({path}, {}, {});
        click(manager, "importButton");
        // The file dialog comes first, then the message; the preset already stored must remain
        // listed.
        QCOMPARE(script.seen.size(), 2);
        QCOMPARE(script.seen.at(1).title, QStringLiteral("Import Presets"));
        QCOMPARE(script.seen.at(1).text, QStringLiteral("The file does not contain any presets."));
        QCOMPARE(listed(manager), QStringList{"A"});
    }

    void arrayOfObjectsIsOnePreset()
    {
        const QString path = m_folder.filePath(QStringLiteral("array.json"));
        // An array carries no preset name, so one is asked for. Its objects are joined into one
        // map: the 5 is skipped, the later b of 3 replaces the 1, and the second object
        // contributes a but not z.
        writeFile(path, R"([{"b": 1}, {"a": 2, "z": 9}, 5, {"b": 3}])");
        PresetsManager manager;
        manager.setPresetsGroup(Group);
        Script script({path}, {QStringLiteral("Joined")}, {});
        click(manager, "importButton");
        QCOMPARE(script.seen.size(), 2);
        QCOMPARE(script.seen.at(1).text, QStringLiteral("Enter a name for the preset"));
        QCOMPARE(listed(manager), QStringList{"Joined"});
        QCOMPARE(stored(QStringLiteral("Joined")).toMap(), (QVariantMap{{"a", 2.0}, {"b", 3.0}}));
    }

    // The answers are pressed in turn, asked is the number of clash questions, and values runs
    // parallel to names. Names are in list order, with the stored B and D first and the imported
    // ones after them.
    void clashes_data()
    {
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<int>("asked");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QVariantList>("values");
        // Stored B and D; the file brings A (new), B, C (new), D, E (new) in name order.
        QTest::newRow("skip all") << QList<int>{QMessageBox::NoToAll} << 1 << QStringList{"B", "D", "A", "C", "E"}
                                  << QVariantList{0, 0, 1, 3, 5};
        QTest::newRow("replace all") << QList<int>{QMessageBox::YesToAll} << 1 << QStringList{"B", "D", "A", "C", "E"}
                                     << QVariantList{2, 4, 1, 3, 5};
        // Each clash gets its own answer here: B is replaced by 2, D keeps its 0.
        QTest::newRow("replace, skip") << QList<int>{QMessageBox::Yes, QMessageBox::No} << 2
                                       << QStringList{"B", "D", "A", "C", "E"} << QVariantList{2, 0, 1, 3, 5};
        // Cancelling at B stops the import but does not undo it: A was stored already, while C and
        // E never arrive.
        QTest::newRow("cancel") << QList<int>{QMessageBox::Cancel} << 1 << QStringList{"B", "D", "A"}
                                << QVariantList{0, 0, 1};
    }

    void clashes()
    {
        QFETCH(QList<int>, answers);
        QFETCH(int, asked);
        QFETCH(QStringList, names);
        QFETCH(QVariantList, values);
        store({{"B", 0}, {"D", 0}});
        const QString path = m_folder.filePath(QStringLiteral("clash.json"));
        // The keys are written in reverse, yet the first question must be about B, since a JSON
        // object is read back in name order.
        writeFile(path, R"({"E": 5, "D": 4, "C": 3, "B": 2, "A": 1})");
        PresetsManager manager;
        manager.setPresetsGroup(Group);
        Script script({path}, {}, answers);
        click(manager, "importButton");
        // The file dialog accounts for the 1, the clash questions for the rest.
        QCOMPARE(script.seen.size(), 1 + asked);
        QCOMPARE(script.seen.at(1).title, QStringLiteral("Import presets"));
        QCOMPARE(script.seen.at(1).text, QStringLiteral("A preset named 'B' already exists"));
        for (const char *label : {"Replace", "Replace all", "Skip", "Skip all"})
            QVERIFY2(script.seen.at(1).labels.contains(QLatin1String(label)), label);
        QCOMPARE(script.seen.at(1).labels.size(), 5);
        QCOMPARE(listed(manager), names);
        // Compared as doubles because the kept values were stored as integers and the imported
        // ones came from JSON.
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(stored(names.at(i)).toDouble(), values.at(i).toDouble());
        if (names.size() < 5)
            QVERIFY(!stored(QStringLiteral("C")).isValid());
    }

    void renameAndDelete()
    {
        store({{"A", 1}, {"B", 2}, {"C", 3}});
        PresetsManager manager;
        manager.setPresetsGroup(Group);
        // No Script is alive here, so a window opened by this call would have no one to answer it.
        manager.renamePreset(); // no current entry: nothing
        select(manager, {"A"});
        {
            // The new name is taken already. A's value of 1 replaces the 2 under B, and A
            // disappears, so three presets become two.
            Script script({}, {QStringLiteral("B")}, {});
            click(manager, "renameButton");
            QCOMPARE(script.seen.first().text, QStringLiteral("Enter a new name for the preset"));
            QCOMPARE(script.seen.first().informative, QStringLiteral("A"));
        }
        QCOMPARE(listed(manager), (QStringList{"B", "C"}));
        QCOMPARE(stored(QStringLiteral("B")).toInt(), 1);
        QVERIFY(!stored(QStringLiteral("A")).isValid());

        select(manager, {"B", "C"});
        // Deleting works on the whole selection and is expected to go through without a question,
        // as nothing is scripted to answer one.
        click(manager, "deleteButton");
        QVERIFY(listed(manager).isEmpty());
        QVERIFY(!stored(QStringLiteral("B")).isValid());
        QVERIFY(!stored(QStringLiteral("C")).isValid());
    }

    // QSettings treats / as the separator between groups, so a preset called a/b would end up as
    // key b in a subgroup a. Such names are refused both on renaming and on import.
    void namesWithSlashesAreRefused()
    {
        QVERIFY(PresetsManager::isValidPresetName(QStringLiteral("Pb (ppm)+x")));
        QVERIFY(!PresetsManager::isValidPresetName(QStringLiteral("a/b")));
        QVERIFY(!PresetsManager::isValidPresetName(QStringLiteral("a\\b")));

        store({{"A", 1}});
        PresetsManager manager;
        manager.setPresetsGroup(Group);
        manager.setWindowTitle(QStringLiteral("Filter presets"));
        select(manager, {"A"});
        {
            Script script({}, {QStringLiteral("a/b")}, {});
            click(manager, "renameButton");
            // The input box is followed by the refusal, which carries the dialog's own window
            // title; the preset keeps its name and value.
            QCOMPARE(script.seen.size(), 2);
            QCOMPARE(script.seen.at(1).title, QStringLiteral("Filter presets"));
            QCOMPARE(script.seen.at(1).text, QStringLiteral("Preset names cannot contain / or \\."));
        }
        QCOMPARE(listed(manager), QStringList{"A"});
        QCOMPARE(stored(QStringLiteral("A")).toInt(), 1);

        const QString path = m_folder.filePath(QStringLiteral("slash.json"));
        // One bad name does not stop the import: a/b is refused, c is stored, and the message must
        // mention the 1.
        writeFile(path, R"({"a/b": 1, "c": 2})");
        {
            Script script({path}, {}, {});
            click(manager, "importButton");
            QCOMPARE(script.seen.size(), 2);
            QCOMPARE(script.seen.at(1).text, QStringLiteral("Preset names cannot contain / or \\."));
            QVERIFY(script.seen.at(1).informative.contains(QLatin1Char('1')));
        }
        QCOMPARE(listed(manager), (QStringList{"A", "c"}));
        QCOMPARE(QSettings().value(Group + QStringLiteral("/c")).toDouble(), 2.0);
        QVERIFY(!QSettings().contains(Group + QStringLiteral("/a/b")));
    }

    void reopensAtItsGeometry()
    {
        QRect saved;
        {
            auto *manager = new PresetsManager;
            // The first dialog deletes itself on closing, so it is created on the heap and its
            // geometry is copied before the button is clicked.
            manager->setAttribute(Qt::WA_DeleteOnClose);
            manager->setPresetsGroup(Group);
            manager->show();
            QVERIFY(QTest::qWaitForWindowExposed(manager));
            manager->setGeometry(120, 140, 420, 460);
            QTRY_COMPARE(manager->geometry().size(), QSize(420, 460));
            saved = manager->geometry();
            click(*manager, "closeButton");
        }
        // The first dialog has to be gone before the second is built, so that the second can get
        // its size only from what was saved.
        widgetkit::flushDeletes();
        PresetsManager again;
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        // Only the size is compared, since a window manager may choose another position. No group
        // was set on this dialog, so the size must not depend on one.
        QCOMPARE(again.geometry().size(), saved.size());
    }

private:
    // Files stay here from one test to the next, so the tests use different file names; the folder
    // is removed together with the test object.
    QTemporaryDir m_folder;
};

MIRELO_TEST(TestPresetsManager)
#include "tst_presetsmanager.moc"
