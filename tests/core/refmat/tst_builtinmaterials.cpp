/*
 * Checks the nine built-in material files from three sides: their JSON content, the copy compiled
 * into the program's resources, and their loading through ReferenceMaterialManager. The name lists
 * at the top drive the content and loading tests, so a new material has to be entered there and in
 * the file count. Zircon values are compared with a published CSV table, and their isotope ratios
 * are also recomputed from the age by the decay equation. The read helpers report no errors
 * themselves; they return empty data, which the content test then rejects.
 */
#include "log/log.h"
#include "refmat/referencematerial.h"
#include "refmat/referencematerialmanager.h"
#include "results/result.h"
#include "tabular/csvdocument.h"
#include "testpaths.h"
#include "testregistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// Both lists are in alphabetical order, glasses before zircons. loadThroughTheManager compares the
// manager's names with the joined lists, order included.
const QStringList s_glasses{"G_BCR2G", "G_BHVO2G", "G_GSD1G", "G_NIST610", "G_NIST612"};
const QStringList s_zircons{"Z_91500", "Z_GJ1", "Z_Plesovice", "Z_Temora2"};
// Kept sorted, because QJsonObject::keys() returns its keys sorted and materials() compares the
// two lists as they stand. One property too many or too few fails the test.
const QStringList s_properties{"Data Source", "Description", "File Path", "Matrix", "Name", "Notes", "URL"};

QString builtInPath(const QString &name)
{
    return testPath(MIRELO_REFERENCE_MATERIALS "/") + name + QStringLiteral(".json");
}

// A file that cannot be opened and one that is not valid JSON both give an empty object, so the
// caller has a single case to check.
QJsonObject readMaterial(const QString &name)
{
    QFile file(builtInPath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        return QJsonObject();
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The results of a material file by name; a name given twice keeps the last.
QMap<QString, QJsonObject> resultsByName(const QJsonObject &material)
{
    QMap<QString, QJsonObject> results;
    for (const QJsonValue &v : material.value("Results").toArray()) {
        results.insert(v.toObject().value("Name").toString(), v.toObject());
    }
    return results;
}

struct CsvRow
{
    QString quantity;
    double value;
    // Two sigma, or 0 where the table leaves the cell empty.
    double uncertainty;
    QString unit;
    QString source;
};

// The rows of the published zircon table for one material.
QList<CsvRow> zirconRows(const QString &material)
{
    const CsvDocument table(QStringLiteral(MIRELO_SHARED_DATA_DIR "/reference/zircon_reference_values.csv"));
    const QStringList labels = table.columnNames();
    // Columns are found by label, so their order in the table does not matter. A label that is
    // absent gives -1.
    const auto column = [&labels](const char *label) { return labels.indexOf(QLatin1String(label)); };
    QList<CsvRow> rows;
    for (int i = 0; i < table.rowCount(); ++i) {
        if (table.cell(i, column("material")) != material) {
            continue;
        }
        // An empty cell means that no uncertainty was given. It becomes 0 without a number
        // conversion, and the material file must then hold 0 as well.
        const QString uncertainty = table.cell(i, column("uncertainty_2s"));
        rows.append({table.cell(i, column("quantity")), CsvDocument::toDouble(table.cell(i, column("value"))),
                     uncertainty.isEmpty() ? 0.0 : CsvDocument::toDouble(uncertainty), table.cell(i, column("unit")),
                     table.cell(i, column("source"))});
    }
    return rows;
}

// U-Pb ratios of a concordant age: decay constants of Jaffey et al. (1971), 238U/235U = 137.818.
double ratioAtAge(const QString &ratio, double ageMa)
{
    const double lambda238 = 1.55125e-10;
    const double lambda235 = 9.8485e-10;
    const double years = ageMa * 1e6;
    // expm1 gives exp(x) - 1 without losing digits when x is small. At 1065 Ma, x is about 0.1652
    // here and the ratio about 0.1796; for 235U, x is about 1.0489 and the ratio about 1.854.
    const double pb206u238 = std::expm1(lambda238 * years);
    const double pb207u235 = std::expm1(lambda235 * years);
    if (ratio == "206Pb/238U") {
        return pb206u238;
    }
    if (ratio == "207Pb/235U") {
        return pb207u235;
    }
    // Reached for 207Pb/206Pb, and for any other name, so callers must pass one of the three
    // ratios. Dividing the two ratios leaves a factor of 238U/235U, which the last division
    // removes: at 1065 Ma, 1.854 / 0.1796 / 137.818 is about 0.0749.
    return pb207u235 / pb206u238 / 137.818;
}

} // namespace

class TestBuiltInMaterials : public QObject
{
    Q_OBJECT

private slots:
    void materials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("matrix");
        for (const QString &name : s_glasses) {
            QTest::newRow(qPrintable(name)) << name << "Glass";
        }
        for (const QString &name : s_zircons) {
            QTest::newRow(qPrintable(name)) << name << "Zircon";
        }
    }

    void materials()
    {
        QFETCH(QString, name);
        QFETCH(QString, matrix);
        const QJsonObject material = readMaterial(name);
        // Stops here with the full path if the file was missing or unreadable; otherwise the
        // failure would show up as a puzzling list of absent properties.
        QVERIFY2(!material.isEmpty(), qPrintable(builtInPath(name)));

        const QJsonObject properties = material.value("Properties").toObject();
        QCOMPARE(properties.keys(), s_properties);
        QCOMPARE(properties.value("Name").toString(), name);
        QCOMPARE(properties.value("Matrix").toString(), matrix);
        // These two must have text. File Path, Notes and URL need only be present and may be
        // empty.
        QVERIFY(!properties.value("Data Source").toString().isEmpty());
        QVERIFY(!properties.value("Description").toString().isEmpty());

        const QJsonArray results = material.value("Results").toArray();
        const QMap<QString, QJsonObject> byName = resultsByName(material);
        // The map merges results of the same name, so equal sizes prove that no name occurs twice
        // in the file.
        QCOMPARE(byName.size(), results.size());
        for (const QJsonObject &r : byName) {
            QVERIFY(r.value("Value").isDouble() && r.value("Uncertainty").isDouble());
            QVERIFY(std::isfinite(r.value("Value").toDouble()));
            const QString units = r.value("Units").toString();
            QVERIFY2(QStringList({"ppm", "ratio", "Ma", "wtpc_oxide"}).contains(units), qPrintable(units));
        }

        if (matrix == "Glass") {
            // Glasses are not compared with a table; their number of results must lie between 10
            // and 78, both included, and the test row ends here.
            QVERIFY2(results.size() >= 10 && results.size() <= 78, qPrintable(QString::number(results.size())));
            return;
        }

        // A zircon holds exactly the published quantities, with their values, 2s, units and source.
        const QString sample = name.mid(2);
        // A skip ends this row, so the ratio checks further down are left out too. The checks
        // above have already run by then.
        if (!QFileInfo::exists(QStringLiteral(MIRELO_SHARED_DATA_DIR "/reference/zircon_reference_values.csv")))
            QSKIP("the published zircon table is not beside this checkout");
        const QList<CsvRow> rows = zirconRows(sample);
        QVERIFY(!rows.isEmpty());
        // Equal counts, together with the lookup of each row below, make the two sets of names the
        // same, as long as the table lists a quantity once per material.
        QCOMPARE(byName.size(), rows.size());
        for (const CsvRow &row : rows) {
            QVERIFY2(byName.contains(row.quantity), qPrintable(row.quantity));
            const QJsonObject r = byName.value(row.quantity);
            QCOMPARE(r.value("Value").toDouble(), row.value);
            QCOMPARE(r.value("Uncertainty").toDouble(), row.uncertainty);
            QCOMPARE(r.value("Units").toString(), row.unit);
            // The material has one source for the whole file, so its table rows must agree on it.
            QCOMPARE(properties.value("Data Source").toString(), row.source);
        }
        QVERIFY(byName.contains("Age"));
        QCOMPARE(byName.value("Age").value("Units").toString(), QString("Ma"));
        if (name == "Z_91500") {
            QVERIFY(std::abs(byName.value("Age").value("Value").toDouble() - 1065) < 0.5);
            for (const char *element : {"U", "Th", "Pb"}) {
                QCOMPARE(byName.value(element).value("Units").toString(), QString("ppm"));
            }
        }
        QVERIFY(!byName.contains("208Pb/232Th"));

        // Each ratio agrees with the age it stands for: its own published age where the table gives one
        // (GJ-1 is about 1.3 % discordant), otherwise "Age".
        for (const QString ratio : {"206Pb/238U", "207Pb/235U", "207Pb/206Pb"}) {
            QVERIFY2(byName.contains(ratio), qPrintable(ratio));
            const QString ownAge = ratio + " age";
            // For "206Pb/238U" the name looked up is "206Pb/238U age".
            const double age = byName.value(byName.contains(ownAge) ? ownAge : "Age").value("Value").toDouble();
            const double expected = ratioAtAge(ratio, age);
            const double stored = byName.value(ratio).value("Value").toDouble();
            // The tolerance is 1 % of the expected ratio: for an expected 0.1796, stored values
            // from about 0.1778 to 0.1814 pass.
            QVERIFY2(std::abs(stored / expected - 1) < 0.01,
                     qPrintable(QString("%1: %2 against %3 at %4 Ma").arg(ratio).arg(stored).arg(expected).arg(age)));
            QCOMPARE(byName.value(ratio).value("Units").toString(), QString("ratio"));
        }
    }

    // The resource file lists exactly the committed materials, byte for byte.
    void resourceListsTheNine()
    {
        const QStringList files = QDir(testPath(MIRELO_REFERENCE_MATERIALS)).entryList({"*.json"}, QDir::Files, QDir::Name);
        // Without this count, a wrong folder path and an empty resource would give two empty
        // lists, which compare equal.
        QCOMPARE(files.size(), 9);
        QCOMPARE(QDir(":/reference_materials").entryList({"*.json"}, QDir::Files, QDir::Name), files);
        for (const QString &file : files) {
            QFile builtIn(":/reference_materials/" + file);
            QFile committed(testPath(MIRELO_REFERENCE_MATERIALS "/") + file);
            QVERIFY(builtIn.open(QIODevice::ReadOnly) && committed.open(QIODevice::ReadOnly));
            // Bytes are compared, not parsed JSON, so a resource built from an older copy of a
            // file fails even if just its spacing differs.
            QCOMPARE(builtIn.readAll(), committed.readAll());
        }
    }

    void loadThroughTheManager()
    {
        // The manager gets a folder of its own that holds nothing but the nine copies, so the
        // exact list of names can be tested.
        QTemporaryDir dir;
        for (const QString &name : s_glasses + s_zircons) {
            QVERIFY(QFile::copy(builtInPath(name), dir.filePath(name + ".json")));
        }
        {
            // The path has to be stored before the manager is built, as nothing later tells it
            // where to look. The inner block ends the QSettings object, which writes the value
            // out.
            QSettings settings;
            settings.setValue("Paths/ReferenceMaterialPath", dir.path());
        }
        // Log entries from earlier tests lie below this index and are left out; the loop looks at
        // what was logged while the manager was built.
        const unsigned long before = MiLog().messageCount();
        ReferenceMaterialManager manager;
        for (unsigned long i = before; i < MiLog().messageCount(); ++i) {
            const auto entry = MiLog().entryAt(i);
            QVERIFY2(entry->type() != LogEntry::leWarning && entry->type() != LogEntry::leError &&
                         entry->type() != LogEntry::leCriticalError,
                     qPrintable(entry->message()));
        }
        QCOMPARE(manager.referenceMaterialNames(), s_glasses + s_zircons);
        for (const QString &name : s_glasses + s_zircons) {
            ReferenceMaterial *rm = manager.referenceMaterial(name);
            // The file is read again independently, so a result dropped or merged on loading shows
            // up as a difference in count.
            QCOMPARE(rm->results()->size(), readMaterial(name).value("Results").toArray().size());
            for (const Result *r : *rm->results()) {
                // Unit text that the program does not know loads as unknown instead of failing, so
                // it has to be looked for here.
                QVERIFY2(r->units() != Result::unknown, qPrintable(name + ": " + r->name()));
            }
        }
        QCOMPARE(manager.referenceMaterial("Z_91500")->resultCopy("Age").units(), Result::Ma);

        // The temporary folder is deleted when dir goes out of scope; a key left behind would send
        // later users of the setting to a folder that is gone.
        QSettings().remove("Paths/ReferenceMaterialPath");
    }
};

MIRELO_TEST(TestBuiltInMaterials)

#include "tst_builtinmaterials.moc"
