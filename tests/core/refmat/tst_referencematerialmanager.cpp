/*
 * Exercises ReferenceMaterialManager against real files in temporary folders. A test writes small
 * JSON materials, points the stored folder setting at them and then constructs a manager, which
 * loads them at construction. From there the tests check the listed names, the thrown or logged
 * messages and the number of referenceMaterialsChanged signals. Order matters: the setting has to
 * be in place before the manager exists, and a spy or log position has to be taken before the
 * action it measures. The emission counts are part of the expected behaviour, so a change in how
 * often the manager reloads shows up here.
 */
#include "async/handover.h"
#include "log/log.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "results/result.h"
#include "testpaths.h"
#include "testregistry.h"
#include "thrownmessage.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>

namespace {

// The manager takes its folder from this setting when it is constructed, so call this first. A
// manager that already exists is moved with changeRMFolder instead.
void setFolder(const QString &path)
{
    QSettings settings;
    settings.setValue("Paths/ReferenceMaterialPath", path);
}

// Builds the smallest useful material: two properties and a single Sr result in ppm. Giving
// srValue a different number lets a test tell two versions of the same material apart.
QByteArray material(const QString &name, const QString &matrix, double srValue = 1.0)
{
    QJsonObject sr{{"Name", "Sr"}, {"Value", srValue}, {"Uncertainty", 0.1}, {"Units", "ppm"}};
    QJsonObject json{{"Properties", QJsonObject{{"Name", name}, {"Matrix", matrix}}}, {"Results", QJsonArray{sr}}};
    return QJsonDocument(json).toJson();
}

// Missing parent folders are created, so "sub/c.json" works in a fresh folder. A short or failed
// write aborts the whole run, because later assertions would otherwise fail for a misleading
// reason. The file closes when it leaves scope, so the content is on disk on return.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
}

// Log messages of one type added since the given count.
QStringList logSince(unsigned long from, LogEntry::LogEntryType type)
{
    // Take messageCount() just before the action under test and pass it as from. Entries logged
    // earlier by other tests then stay out of the result.
    QStringList messages;
    for (unsigned long i = from; i < MiLog().messageCount(); ++i) {
        const auto entry = MiLog().entryAt(i);
        if (entry->type() == type) {
            messages << entry->message();
        }
    }
    return messages;
}

} // namespace

// Each private slot runs as a separate test with its own temporary folder. The folder is declared
// before the manager, so the manager is destroyed first and does not outlive the files it loaded.
class TestReferenceMaterialManager : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function. It drops the path left by the previous test,
    // whose temporary folder has already been deleted.
    void init() { setFolder(QString()); }

    void loadsAndOrders()
    {
        QTemporaryDir dir;
        // File names run against the material names (a.json holds B), so the expected order cannot
        // come from the order of the files.
        writeFile(dir.filePath("a.json"), material("B", "Zircon"));
        writeFile(dir.filePath("b.json"), material("A", "Zircon"));
        writeFile(dir.filePath("sub/c.json"), material("Z", "Glass"));
        // A folder whose name ends in .json must not be taken for a material file, yet the file
        // inside it must still be found. That file supplies D, while notes.txt is left out despite
        // its valid content.
        QDir(dir.path()).mkdir("x.json");
        writeFile(dir.filePath("x.json/d.json"), material("D", "apatite"));
        writeFile(dir.filePath("notes.txt"), material("N", "Glass"));
        setFolder(dir.path());

        ReferenceMaterialManager manager;
        // Matrix, then name; lower-case sorts after upper-case.
        QCOMPARE(manager.referenceMaterialNames(), (QStringList{"Z", "A", "B", "D"}));
        QCOMPARE(manager.referenceMaterial("Z")->property("File Path").toString(), dir.filePath("sub/c.json"));
        QCOMPARE(manager.referenceMaterial("A")->result("Sr")->value(), 1.0);

        // An empty filter matches everything. With several entries all of them must match: two
        // materials are Zircon, but none is also named C, so the last query is empty.
        QCOMPARE(manager.referenceMaterials(QVariantMap()), manager.referenceMaterials());
        QCOMPARE(manager.referenceMaterials(QVariantMap{{"Matrix", "Zircon"}}).size(), 2);
        QVERIFY(manager.referenceMaterials(QVariantMap{{"Matrix", "Zircon"}, {"Name", "C"}}).isEmpty());
        QCOMPARE(manager.referenceMaterials_sorted(), manager.referenceMaterials());
    }

    void badFiles()
    {
        QTemporaryDir dir;
        // Two different failures: this one is valid JSON but not an object, while the next is cut
        // after 20 bytes and does not parse. Neither may stop good.json from loading.
        writeFile(dir.filePath("array.json"), "[1, 2]");
        writeFile(dir.filePath("truncated.json"), material("T", "Glass").left(20));
        writeFile(dir.filePath("good.json"), material("G", "Glass"));
        setFolder(dir.path());

        const auto from = MiLog().messageCount();
        ReferenceMaterialManager manager;
        QCOMPARE(manager.referenceMaterialNames(), QStringList{"G"});

        QStringList warnings = logSince(from, LogEntry::leWarning);
        // Sorting removes any dependence on the order in which the files are read. The messages
        // share their beginning up to the file name, so array.json comes before truncated.json.
        warnings.sort();
        QCOMPARE(warnings.size(), 2);
        QCOMPARE(warnings[0], QString("Problem loading reference material file: %1\nInvalid reference material "
                                      "file.\nYou may want to check your reference material path.")
                                  .arg(dir.filePath("array.json")));
        QJsonParseError parse;
        // Parsing the same 20 bytes here yields the parser's own error text, so the expectation
        // does not hard-code Qt's wording.
        QJsonDocument::fromJson(material("T", "Glass").left(20), &parse);
        QCOMPARE(warnings[1], QString("Problem loading reference material file: %1\n%2\nYou may want to check your "
                                      "reference material path.")
                                  .arg(dir.filePath("truncated.json"), parse.errorString()));
    }

    void lookupErrors()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("one.json"), material("Twin", "Glass", 1));
        writeFile(dir.filePath("two.json"), material("Twin", "Glass", 2));
        setFolder(dir.path());
        ReferenceMaterialManager manager;

        // Looking up a single material by name demands exactly one match and throws otherwise. The
        // filter query returns both twins without complaint.
        QCOMPARE(thrownMessage([&] { manager.referenceMaterial("Nope"); }),
                 QString("[ReferenceMaterialManager::referenceMaterial] Nope does not exist as a reference material"));
        QCOMPARE(thrownMessage([&] { manager.referenceMaterial("Twin"); }),
                 QString("[ReferenceMaterialManager::referenceMaterial] found more than one reference material named "
                         "Twin"));
        QCOMPARE(manager.referenceMaterials(QVariantMap{{"Name", "Twin"}}).size(), 2);
        // Removal by name goes through the same lookup, hence the referenceMaterial prefix in the
        // message. An ambiguous name throws, while an unknown one is ignored below without a
        // signal or a change to the list.
        QCOMPARE(thrownMessage([&] { manager.removeReferenceMaterial("Twin"); }),
                 QString("[ReferenceMaterialManager::referenceMaterial] found more than one reference material named "
                         "Twin"));

        QSignalSpy spy(&manager, &ReferenceMaterialManager::referenceMaterialsChanged);
        const auto before = manager.referenceMaterials();
        manager.removeReferenceMaterial("Nope");
        QCOMPARE(manager.referenceMaterials(), before);
        QCOMPARE(spy.count(), 0);
    }

    void emissions()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("a.json"), material("A", "Glass"));
        setFolder(dir.path());
        ReferenceMaterialManager manager;
        QSignalSpy spy(&manager, &ReferenceMaterialManager::referenceMaterialsChanged);
        // Reads the count and resets it, so each check below covers just the calls made since the
        // previous check.
        const auto emitted = [&spy] {
            const int n = spy.count();
            spy.clear();
            return n;
        };

        manager.loadReferenceMaterials();
        QCOMPARE(emitted(), 1);
        // A plain load emits once, while updateRMs emits twice. Listeners therefore have to
        // tolerate repeated notifications for one update.
        manager.updateRMs();
        QCOMPARE(emitted(), 2);

        manager.setWatching(false);
        QCOMPARE(emitted(), 0);
        // With watching off, updateRMs does nothing, and a new file in the folder goes unnoticed.
        // The wait runs the event loop so that a pending file notification would have had time to
        // arrive.
        manager.updateRMs();
        QCOMPARE(emitted(), 0);
        writeFile(dir.filePath("b.json"), material("B", "Glass"));
        QTest::qWait(200);
        QCOMPARE(emitted(), 0);
        QCOMPARE(manager.referenceMaterialNames(), QStringList{"A"});
        // Turning watching back on catches up at once: it reloads with the two emissions of an
        // update, and B appears.
        manager.setWatching(true);
        QCOMPARE(emitted(), 2);
        QCOMPARE(manager.referenceMaterialNames(), (QStringList{"A", "B"}));
        manager.setWatching(false);

        // A blank material is accepted. It is listed last, after B, as the names below show.
        manager.addReferenceMaterial(new ReferenceMaterial());
        QCOMPARE(emitted(), 1);
        QCOMPARE(manager.referenceMaterials().size(), 3);

        // Removal by name changes the list without a signal, unlike adding. The file a.json stays
        // on disk, which is why A returns with the folder change further down.
        manager.removeReferenceMaterial("A");
        QCOMPARE(emitted(), 0);
        QCOMPARE(manager.referenceMaterialNames(), (QStringList{"B", ""}));

        // An empty folder keeps what is loaded and says nothing.
        manager.changeRMFolder(QString());
        QCOMPARE(emitted(), 0);
        QCOMPARE(manager.referenceMaterialNames(), (QStringList{"B", ""}));
        QCOMPARE(QSettings().value("Paths/ReferenceMaterialPath").toString(), QString());

        const auto from = MiLog().messageCount();
        // Unlike the empty path, a real folder replaces the list: A is back from disk and the
        // blank material, which has no file, is gone.
        manager.changeRMFolder(dir.path());
        QCOMPARE(emitted(), 1);
        QCOMPARE(manager.referenceMaterialNames(), (QStringList{"A", "B"}));
        // Only the first two debug messages are compared, so further logging after them does not
        // break the test.
        QCOMPARE(logSince(from, LogEntry::leDebug).mid(0, 2),
                 (QStringList{"Changed RM folder to " + dir.path(), "Found files: a.json, b.json"}));
        QVERIFY(MiLog().entryAt(from)->origin().contains("ReferenceMaterialManager::changeRMFolder"));
    }

    void folderSwitchesAddReloads()
    {
        QTemporaryDir dir;
        QTemporaryDir outside;
        setFolder(dir.path());
        ReferenceMaterialManager manager;
        // Selecting the same folder again is not a no-op. Construction accounts for one reload per
        // notification and these two calls add one each, giving three. The spy is created
        // afterwards so that the emissions of the calls themselves are not counted.
        manager.changeRMFolder(dir.path());
        manager.changeRMFolder(dir.path());
        QSignalSpy spy(&manager, &ReferenceMaterialManager::referenceMaterialsChanged);

        // One notification: a file moved in whole.
        writeFile(outside.filePath("m.json"), material("M", "Glass"));
        QVERIFY(QFile::rename(outside.filePath("m.json"), dir.filePath("m.json")));
        QTRY_COMPARE(spy.count(), 6);
        // The count has just reached six; this extra wait would reveal a seventh emission arriving
        // late.
        QTest::qWait(100);
        QCOMPARE(spy.count(), 6); // three reloads of two emissions
        QCOMPARE(manager.referenceMaterialNames(), QStringList{"M"});
    }

    void import()
    {
        QTemporaryDir dir;
        setFolder(dir.path());
        ReferenceMaterialManager manager;
        // The import saves its JSON into the manager's own folder. With watching on, that new file
        // could trigger a reload and disturb the emission counts.
        manager.setWatching(false);
        QSignalSpy spy(&manager, &ReferenceMaterialManager::referenceMaterialsChanged);

        writeFile(dir.filePath("legacy.txt"), "Standard Name\tL1\nMatrix\tGlass\nCu\tppm\t430\t12\n");
        manager.importReferenceMaterial(dir.filePath("legacy.txt"), dir.filePath("L1.json"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(manager.referenceMaterialNames(), QStringList{"L1"});
        QFile saved(dir.filePath("L1.json"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        ReferenceMaterial back;
        back.read(QJsonDocument::fromJson(saved.readAll()).object());
        // The saved file has to read back as the same material. This lookup must come before the
        // second import, which lists another L1 and makes the name ambiguous.
        QVERIFY(back.equals(*manager.referenceMaterial("L1")));

        // Must be registered before the call that prints it; Qt Test also fails the test if the
        // message does not appear.
        QTest::ignoreMessage(QtWarningMsg, "Couldn't open save file.");
        // The target folder does not exist, so saving fails. The material still joins the list,
        // but no signal is sent: the count stays at one.
        manager.importReferenceMaterial(dir.filePath("legacy.txt"), dir.filePath("missing/folder/L2.json"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(manager.referenceMaterialNames(), (QStringList{"L1", "L1"}));

        // A missing source still produces an output file, with both top-level keys present and
        // empty.
        manager.importReferenceMaterial(dir.filePath("absent.txt"), dir.filePath("empty.json"));
        QFile empty(dir.filePath("empty.json"));
        QVERIFY(empty.open(QIODevice::ReadOnly));
        const QJsonObject json = QJsonDocument::fromJson(empty.readAll()).object();
        QCOMPARE(json, (QJsonObject{{"Properties", QJsonObject()}, {"Results", QJsonArray()}}));
    }

    void handedOutPointersOutliveReloads()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("a.json"), material("A", "Glass", 1.0));
        setFolder(dir.path());
        ReferenceMaterialManager manager;
        // The manager hands out a raw pointer. Reloading, switching folder and removing the
        // material all drop it from the list, but none of them may destroy or overwrite the
        // object.
        ReferenceMaterial *kept = manager.referenceMaterial("A");

        writeFile(dir.filePath("a.json"), material("A", "Glass", 2.0));
        manager.updateRMs();
        manager.changeRMFolder(dir.path());
        manager.removeReferenceMaterial("A");
        // The old object still reads its old values.
        QCOMPARE(kept->name(), QString("A"));
        QCOMPARE(kept->result("Sr")->value(), 1.0);

        manager.loadReferenceMaterials();
        // The address comparison is meaningful because kept is still alive, so a new object cannot
        // have been given the same address.
        QVERIFY(manager.referenceMaterial("A") != kept);
        QCOMPARE(manager.referenceMaterial("A")->result("Sr")->value(), 2.0);
    }

    void lookupsDuringReloads()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("a.json"), material("A", "Glass", 1.0));
        setFolder(dir.path());
        ReferenceMaterialManager manager;
        manager.setWatching(false);

        // Workers look materials up and read them while the owning thread reloads the folder.
        std::atomic<bool> done{false};
        std::atomic<int> wrong{0};
        QVector<QFuture<void>> workers;
        for (int w = 0; w < 3; ++w) {
            // Workers count mismatches instead of asserting, since a failing Qt Test macro would
            // merely return from the lambda. They take the result with resultCopy, by value,
            // rather than holding a pointer to it.
            workers.append(QtConcurrent::run([&] {
                while (!done.load()) {
                    for (ReferenceMaterial *rm : manager.referenceMaterials()) {
                        if (rm->resultCopy("Sr").value() != 1.0 || rm->name() != QLatin1String("A")) {
                            ++wrong;
                        }
                    }
                }
                async::handOver(&done);
            }));
        }
        // No assertion may stand between starting the workers and waiting for them. An early
        // return would destroy the manager and the flags that the workers hold by reference.
        for (int i = 0; i < 100; ++i) {
            manager.loadReferenceMaterials();
        }
        done = true;
        for (auto &w : workers) {
            w.waitForFinished();
        }
        // Each worker calls handOver after its last read; this counterpart runs once all of them
        // have finished and before their counter is checked.
        async::takeOver(&done);
        QCOMPARE(wrong.load(), 0);
    }

    void removeFromDiskOnlyInsideTheFolder()
    {
        QTemporaryDir dir;
        QTemporaryDir outside;
        writeFile(dir.filePath("a.json"), material("A", "Glass"));
        writeFile(dir.filePath("sub/b.json"), material("B", "Glass"));
        writeFile(outside.filePath("x.json"), material("X", "Glass"));
        setFolder(dir.path());
        ReferenceMaterialManager manager;
        manager.setWatching(false);
        QSignalSpy spy(&manager, &ReferenceMaterialManager::referenceMaterialsChanged);

        // A file of the folder, in a sub-folder too, is deleted.
        manager.removeReferenceMaterialFromDisk(manager.referenceMaterial("B"));
        // Deleting from disk emits twice, whereas removal by name emits nothing.
        QCOMPARE(spy.count(), 2);
        QVERIFY(!QFile::exists(dir.filePath("sub/b.json")));
        QCOMPARE(manager.referenceMaterialNames(), QStringList{"A"});

        // A listed material whose "File Path" names a file elsewhere: the file survives.
        const QString outsidePath = outside.filePath("x.json");
        // This path starts with the folder's own path but leaves it: "sub/.." is the folder and
        // the next ".." its parent, where the other temporary folder also lies. Comparing path
        // beginnings as text would wrongly accept it.
        const QString escaping = dir.filePath("sub/../../") + QFileInfo(outside.path()).fileName() + "/x.json";
        for (const QString &path : {outsidePath, escaping}) {
            auto *rm = new ReferenceMaterial();
            rm->setProperties({{"Name", "X"}, {"File Path", path}});
            manager.addReferenceMaterial(rm);
            // Discards the emission caused by adding the material, so the two counted below belong
            // to the removal.
            spy.clear();
            const auto from = MiLog().messageCount();
            manager.removeReferenceMaterialFromDisk(rm);
            // The refusal concerns the file alone. The signals are sent as usual and the material
            // leaves the list, as the final check on names confirms.
            QCOMPARE(spy.count(), 2);
            QVERIFY(QFile::exists(outsidePath));
            QCOMPARE(logSince(from, LogEntry::leWarning),
                     QStringList{
                         QString("Did not delete %1: it is not a file of the reference-material folder.").arg(path)});
        }

        // A material without a file (added by import) deletes nothing either.
        spy.clear();
        auto *imported = new ReferenceMaterial();
        imported->setProperties({{"Name", "I"}});
        manager.addReferenceMaterial(imported);
        manager.removeReferenceMaterialFromDisk(imported);
        // One emission for adding and two for removing. No warning is checked here because there
        // is no path to refuse.
        QCOMPARE(spy.count(), 3);
        QVERIFY(QFile::exists(dir.filePath("a.json")));
        QCOMPARE(manager.referenceMaterialNames(), QStringList{"A"});
    }

    void builtInGlasses()
    {
        QTemporaryDir dir;
        for (const char *name : {"G_NIST610.json", "G_NIST612.json"}) {
            // The shipped files are copied, so the manager works on a folder holding exactly these
            // two and cannot alter the originals.
            QVERIFY(QFile::copy(testPath(MIRELO_REFERENCE_MATERIALS "/") + name, dir.filePath(name)));
        }
        setFolder(dir.path());
        ReferenceMaterialManager manager;
        QCOMPARE(manager.referenceMaterialNames(), (QStringList{"G_NIST610", "G_NIST612"}));

        ReferenceMaterial *nist610 = manager.referenceMaterial("G_NIST610");
        QCOMPARE(nist610->property("Matrix").toString(), QString("Glass"));
        QCOMPARE(nist610->results()->size(), 70);
        QCOMPARE(manager.referenceMaterial("G_NIST612")->results()->size(), 68);

        struct Expected
        {
            const char *material;
            const char *element;
            double value;
            double uncertainty;
        };
        // Spot checks across both files, comparing value, uncertainty and unit, so that an edited
        // number or a changed unit is caught.
        for (const Expected &e : {Expected{"G_NIST610", "Sr", 515.5, 1.0}, Expected{"G_NIST610", "Pb", 426, 1},
                                  Expected{"G_NIST610", "U", 461.5, 1}, Expected{"G_NIST612", "Sr", 78.4, 0.2},
                                  Expected{"G_NIST612", "Th", 37.79, 0.08}}) {
            const Result r = manager.referenceMaterial(e.material)->resultCopy(e.element);
            QCOMPARE(r.value(), e.value);
            QCOMPARE(r.uncertainty(), e.uncertainty);
            QCOMPARE(int(r.units()), int(Result::ppm));
        }

        // Calcium is stored as weight percent of its oxide, so reading it in ppm involves two
        // steps: percent to ppm (11.4 becomes 114000) and oxide to element (times about 0.7147).
        const Result ca = nist610->resultCopy("Ca");
        QCOMPARE(int(ca.units()), int(Result::wtpc_oxide));
        QCOMPARE(ca.value(), 11.4);
        // 11.4 % CaO as calcium: 1e4 * 11.4 * 40.078 / 56.077.
        QVERIFY(std::abs(ca.valueInUnits(Result::ppm) - 81475.33) < 0.01);
        QVERIFY(!nist610->hasResult("C"));
        QVERIFY(!nist610->hasResult("H2O"));
    }
};

MIRELO_TEST(TestReferenceMaterialManager)

#include "tst_referencematerialmanager.moc"
