/*
 * Drives the export, import and restore buttons of the preferences window and checks the files,
 * settings and log lines that result. Each test starts from cleared settings, sets up a material
 * folder, and starts its log capture and Modals before the click, since the click runs the whole
 * operation. An import meets two modal windows in turn, the file dialog and then the check list,
 * so its Modals gets two actions. The last test calls the copy function directly, without a
 * window.
 */
#include "prefswindow.h"
#include "testregistry.h"

#include "preferences/copyfilesreplacing.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QToolButton>

using namespace prefskit;

namespace {

// Answers the import's check list: notes its rows, clicks the named buttons in turn.
Modals::Action checklist(QStringList *rows, const QStringList &clicks)
{
    // The action runs later, during the click, so rows must outlive the Modals. The texts are
    // noted before the buttons are clicked, because a click may close the list.
    return [rows, clicks](QWidget *modal) {
        auto *list = modal->findChild<QListWidget *>(QStringLiteral("entriesList"));
        for (int row = 0; row < list->count(); ++row)
            *rows << list->item(row)->text();
        for (const QString &name : clicks)
            modal->findChild<QToolButton *>(name)->click();
    };
}

// Unchecks every row but those named, then imports.
Modals::Action importOnly(const QStringList &keep)
{
    return [keep](QWidget *modal) {
        auto *list = modal->findChild<QListWidget *>(QStringLiteral("entriesList"));
        // The whole row text must match: keeping "Stats" leaves a row "StatsPlotVisible"
        // unchecked.
        for (int row = 0; row < list->count(); ++row)
            list->item(row)->setCheckState(keep.contains(list->item(row)->text()) ? Qt::Checked : Qt::Unchecked);
        modal->findChild<QToolButton *>(QStringLiteral("importSelectedButton"))->click();
    };
}

void click(const PlenarPreferences &prefs, const char *button)
{
    child<QToolButton>(prefs, button)->click();
}

QStringList keysInFileOrder(const QByteArray &json)
{
    QStringList keys;
    // The parsed QJsonObject sorts its keys, so the order in the file has to be read from the
    // text. Only lines indented by exactly four spaces match, which is the top level of Qt's
    // indented JSON; members of nested objects stand deeper and are passed over.
    const QRegularExpression member(QStringLiteral("^    \"([^\"]+)\":"), QRegularExpression::MultilineOption);
    auto it = member.globalMatch(QString::fromUtf8(json));
    while (it.hasNext())
        keys << it.next().captured(1);
    return keys;
}

} // namespace

// Export and import of all preferences, and the restore of the built-in material files.
class PreferencesFileTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { startClean(); }

    void exportNamesTheFileAndLeavesOutSkippedKeys_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        QTest::newRow("bare") << "prefs"
                              << "prefs.json";
        // The suffix is compared with its case, so "prefs.JSON" does not count as having one and
        // gets ".json" added.
        QTest::newRow("capitals") << "prefs.JSON"
                                  << "prefs.JSON.json";
        QTest::newRow("json") << "prefs.json"
                              << "prefs.json";
    }

    void exportNamesTheFileAndLeavesOutSkippedKeys()
    {
        QFETCH(QString, name);
        QFETCH(QString, written);
        MaterialFolder folder;
        QSettings settings;
        settings.setValue(QStringLiteral("Multithreading/DRS"), true);
        settings.setValue(QStringLiteral("FirstRunDone"), true);
        // In no "Path" group, yet left out, because the export goes by how the key begins. The
        // loop over the written keys below checks this.
        settings.setValue(QStringLiteral("Pathology"), 1);
        settings.setValue(QStringLiteral("KR2Url"), QStringLiteral("http://host:9"));
        settings.setValue(QStringLiteral("Stats/NormalDefault"), 4);
        settings.setValue(QStringLiteral("AutoSelections/MaxTime"), 12.5);
        settings.setValue(QStringLiteral("myexport"), QStringLiteral("kept: the prefix must lead"));
        // Built after the settings are stored, so the window starts with these values in place.
        PlenarPreferences prefs;
        QTemporaryDir dir;
        appkit::LoggerCapture capture(Logger());
        Modals modals({chooseFile(dir.filePath(name))});
        click(prefs, "exportPrefsButton");
        QCOMPARE(modals.seen.size(), 1);
        QCOMPARE(modals.seen[0].title, QStringLiteral("Export preferences"));
        const QString path = dir.filePath(written);
        const QByteArray json = readAll(path);
        const QVariantMap values = QJsonDocument::fromJson(json).object().toVariantMap();
        QCOMPARE(values.value(QStringLiteral("KR2Url")).toString(), QStringLiteral("http://host:9"));
        QCOMPARE(values.value(QStringLiteral("Stats/NormalDefault")).toInt(), 4);
        QCOMPARE(values.value(QStringLiteral("AutoSelections/MaxTime")).toDouble(), 12.5);
        QVERIFY(values.contains(QStringLiteral("myexport")));
        for (const QString &key : values.keys())
            QVERIFY2(!key.startsWith(QLatin1String("Path")) && !key.startsWith(QLatin1String("Multithreading")) &&
                         !key.startsWith(QLatin1String("FirstRun")),
                     qPrintable(key));
        QStringList sorted = keysInFileOrder(json);
        // Guards the order check: if the pattern missed a key, the rest could still be in order
        // and pass.
        QCOMPARE(sorted.size(), values.size());
        const QStringList inFile = sorted;
        // A case-sensitive sort, so capitals come first: "Stats/NormalDefault" stands before
        // "myexport".
        sorted.sort();
        QCOMPARE(inFile, sorted);
        QVERIFY(logged(capture, spdlog::level::info).contains(QStringLiteral("Exported preferences to file ") + path));
    }

    // The commit decides what is logged: a file that cannot be written is a warning.
    void aFailedExportIsAWarning()
    {
        MaterialFolder folder;
        PlenarPreferences prefs;
        QTemporaryDir dir;
        // The folder "missing" is never created, so no file can be written at this path.
        const QString path = dir.filePath(QStringLiteral("missing/prefs.json"));
        appkit::LoggerCapture capture(Logger());
        Modals modals({chooseFile(path)});
        click(prefs, "exportPrefsButton");
        QVERIFY(!QFile::exists(path));
        // Compares the whole list, so a second warning would fail the test as well.
        QCOMPARE(logged(capture, spdlog::level::warn),
                 QStringList({QStringLiteral("Could not save preferences to file ") + path}));
        QVERIFY(logged(capture, spdlog::level::info).isEmpty());
    }

    void aRoundTripWritesEveryKeyBack()
    {
        MaterialFolder folder;
        QSettings settings;
        settings.setValue(QStringLiteral("KR2Url"), QStringLiteral("http://host:9"));
        settings.setValue(QStringLiteral("TraceElements/autorun"), false);
        settings.setValue(QStringLiteral("AutoSelections/MaxTime"), 12.5);
        settings.setValue(QStringLiteral("RecentSessions"), QStringList({"a;b", "c;d"}));
        PlenarPreferences prefs;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("all.json"));
        {
            // The scope ends this Modals before the import begins. Left alive with its actions
            // used up, it would reject the import's dialogs.
            Modals modals({chooseFile(path)});
            click(prefs, "exportPrefsButton");
        }
        const QVariantMap inFile = QJsonDocument::fromJson(readAll(path)).object().toVariantMap();
        // Keeps the loop below from passing on an empty or nearly empty file.
        QVERIFY(inFile.size() >= 4);
        // With the store emptied, the values found afterwards must have come from the file.
        settings.clear();
        QStringList rows;
        Modals modals({chooseFile(path), checklist(&rows, {"importSelectedButton"})});
        click(prefs, "importPrefsButton");
        QCOMPARE(modals.seen.size(), 2);
        QCOMPARE(modals.seen[0].title, QStringLiteral("Import preferences"));
        // Compared as JSON values because the types may differ after the trip: a QStringList and a
        // QVariantList with the same strings both become the same array.
        for (auto it = inFile.cbegin(); it != inFile.cend(); ++it)
            QVERIFY2(QJsonValue::fromVariant(settings.value(it.key())) == QJsonValue::fromVariant(it.value()),
                     qPrintable(it.key()));
        QCOMPARE(settings.value(QStringLiteral("KR2Url")).toString(), QStringLiteral("http://host:9"));
        QCOMPARE(settings.value(QStringLiteral("AutoSelections/MaxTime")).toDouble(), 12.5);
    }

    void theCheckListOffersEachGroupOnce()
    {
        MaterialFolder folder;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("some.json"));
        QVERIFY(writeFile(
            path,
            "{\"Stats/NormalDefault\": 3, \"Stats/BaselineDefault\": 4, \"KR2Url\": \"http://h:1\", \"alpha\": 1}"));
        PlenarPreferences prefs;
        QStringList rows;
        appkit::LoggerCapture capture(Logger());
        // Unchecks all rows and still imports, which separates what is offered from what is
        // written.
        Modals modals({chooseFile(path), checklist(&rows, {"selectNoneButton", "importSelectedButton"})});
        click(prefs, "importPrefsButton");
        // Four keys make three rows: the two "Stats/" keys share the row "Stats", while a key
        // without a slash is a row of its own. "alpha" comes before "KR2Url", which a
        // case-sensitive sort would turn round.
        QCOMPARE(rows, QStringList({"alpha", "KR2Url", "Stats"}));
        QVERIFY(!QSettings().contains(QStringLiteral("Stats/NormalDefault")));
        QVERIFY(!QSettings().contains(QStringLiteral("KR2Url")));
        // The import is logged even though no row was checked.
        QCOMPARE(logged(capture, spdlog::level::info),
                 QStringList({QStringLiteral("Imported preferences from file ") + path}));
    }

    // A key is written when its own row is checked, not a row its name merely begins with; keys the
    // export never writes are never imported.
    void importWritesOnlyCheckedRowsAndNoSkippedKeys()
    {
        MaterialFolder folder;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("some.json"));
        // Two keys, "StatsPlotVisible" and "TraceElementsEnabled", begin like a checked group but
        // do not belong to it. Two more, under "Paths" and "Multithreading", are of the kind the
        // export leaves out.
        QVERIFY(writeFile(path, "{\"Stats/NormalDefault\": 3, \"StatsPlotVisible\": false, \"TraceElements/mask\": "
                                "true, \"TraceElementsEnabled\": true, \"Paths/ReferenceMaterialPath\": "
                                "\"/elsewhere\", \"Multithreading/DRS\": true}"));
        PlenarPreferences prefs;
        MessageCapture debug;
        // Names the skipped groups as well, so that leaving their rows unchecked cannot be the
        // reason they are not imported.
        Modals modals({chooseFile(path), importOnly({"Stats", "TraceElements", "Paths", "Multithreading"})});
        click(prefs, "importPrefsButton");
        QSettings settings;
        QCOMPARE(settings.value(QStringLiteral("Stats/NormalDefault")).toInt(), 3);
        QCOMPARE(settings.value(QStringLiteral("TraceElements/mask")).toBool(), true);
        QVERIFY(!settings.contains(QStringLiteral("StatsPlotVisible")));
        QVERIFY(!settings.contains(QStringLiteral("TraceElementsEnabled")));
        // Still the folder that MaterialFolder set, not "/elsewhere" from the file.
        QCOMPARE(settings.value(QStringLiteral("Paths/ReferenceMaterialPath")).toString(), folder.path());
        QVERIFY(!settings.contains(QStringLiteral("Multithreading/DRS")));
        // Each skipped key is named in a message, so it is not dropped silently.
        QVERIFY(debug.containsText(QStringLiteral("Paths/ReferenceMaterialPath")));
        QVERIFY(debug.containsText(QStringLiteral("Multithreading/DRS")));
    }

    void filesWithoutAnObjectOfferNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        // None of the three contents parses to a JSON object: the first has no text, the second is
        // a valid array, the third ends before its value.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("array") << QByteArray("[\"KR2Url\", 1]");
        QTest::newRow("broken") << QByteArray("{\"KR2Url\": ");
    }

    void filesWithoutAnObjectOfferNothing()
    {
        QFETCH(QByteArray, content);
        MaterialFolder folder;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("odd.json"));
        QVERIFY(writeFile(path, content));
        PlenarPreferences prefs;
        QStringList rows;
        appkit::LoggerCapture capture(Logger());
        Modals modals({chooseFile(path), checklist(&rows, {"closeButton"})});
        click(prefs, "importPrefsButton");
        // The check list opens even with nothing to offer, so the second action is needed here
        // too.
        QCOMPARE(modals.seen.size(), 2);
        QVERIFY(rows.isEmpty());
        // Closed: nothing logged.
        QVERIFY(logged(capture, spdlog::level::info).isEmpty());
    }

    void restorePutsTheBuiltInFilesBack()
    {
        MaterialFolder folder;
        // Three cases at once: a built-in file that was changed, one that is gone, and a file of
        // the user's own that the restore must leave alone.
        QVERIFY(writeFile(folder.file("G_NIST610.json"), "{\"edited\": true}"));
        QVERIFY(QFile::remove(folder.file("Z_GJ1.json")));
        QVERIFY(writeFile(folder.file("Mine.json"), "{\"mine\": true}"));
        PlenarPreferences prefs;
        appkit::LoggerCapture capture(Logger());
        click(prefs, "restoreRMButton");
        // For a file owned by the current user, Qt reports the owner's rights under both the Owner
        // and the User flags, so both are expected. No group or other rights may be set.
        const auto permissions =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
        for (const QString &name : builtInFiles()) {
            QCOMPARE(readAll(folder.file(name)), readAll(QStringLiteral(":/reference_materials/") + name));
            QCOMPARE(QFile::permissions(folder.file(name)), permissions);
        }
        QCOMPARE(readAll(folder.file("Mine.json")), QByteArray("{\"mine\": true}"));
        const QStringList lines = logged(capture, spdlog::level::info);
        // One line for each built-in file, the untouched ones included. They come in name order,
        // so G_BCR2G.json is first.
        QCOMPARE(lines.size(), 9);
        QCOMPARE(lines.first(),
                 QStringLiteral("Copied :/reference_materials/G_BCR2G.json to %1").arg(folder.file("G_BCR2G.json")));
    }

    void restoreIntoAMissingFolderCreatesNothing()
    {
        MaterialFolder folder;
        const QString missing = folder.path() + QStringLiteral("/missing");
        // Written straight to the settings, before the window is built, so the restore aims at a
        // folder that does not exist.
        QSettings().setValue(QStringLiteral("Paths/ReferenceMaterialPath"), missing);
        PlenarPreferences prefs;
        appkit::LoggerCapture capture(Logger());
        click(prefs, "restoreRMButton");
        QVERIFY(!QFileInfo::exists(missing));
        const QStringList lines = logged(capture, spdlog::level::info);
        // One failed copy does not stop the others: each of the nine files is tried and reported.
        QCOMPARE(lines.size(), 9);
        for (const QString &line : lines)
            QVERIFY2(line.startsWith(QLatin1String("There was a problem copying :/reference_materials/")),
                     qPrintable(line));
    }

    // The old file is replaced only by a whole new one: a source that cannot be read leaves it as it was.
    void aFailedCopyKeepsTheOldFile()
    {
        QTemporaryDir source;
        QTemporaryDir target;
        QVERIFY(writeFile(source.filePath(QStringLiteral("A.json")), "new"));
        // On Linux this file can be opened, but reading it from its start fails. The copy of
        // B.json therefore breaks after the source is open, which a missing source would not test.
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), source.filePath(QStringLiteral("B.json"))));
        QVERIFY(writeFile(target.filePath(QStringLiteral("A.json")), "old"));
        QVERIFY(writeFile(target.filePath(QStringLiteral("B.json")), "old"));
        appkit::LoggerCapture capture(Logger());
        copyFilesReplacing(source.path(), target.path(), {QStringLiteral("*.json")});
        QCOMPARE(readAll(target.filePath(QStringLiteral("A.json"))), QByteArray("new"));
        QCOMPARE(readAll(target.filePath(QStringLiteral("B.json"))), QByteArray("old"));
        // Hidden files are listed too, so a temporary file left by the failed copy would show.
        QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"A.json", "B.json"}));
        QCOMPARE(logged(capture, spdlog::level::info).size(), 2);
        // A.json is copied first and B.json second, so the problem is the last of the two lines.
        // Both are logged at info level.
        QVERIFY(logged(capture, spdlog::level::info).last().startsWith(QLatin1String("There was a problem copying")));
    }
};

MIRELO_TEST(PreferencesFileTest)

#include "tst_preferencesfile.moc"
