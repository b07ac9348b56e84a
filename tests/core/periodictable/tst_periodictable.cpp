/*
 * Checks the built-in periodic table and the unit conversions that rest on its oxide factors. The
 * shipped table is held against fixed reference values, against what Qt's SQLite driver reads from
 * a copy of the same database and, bit for bit, against what PeriodicTableDB::fromDatabase makes
 * of such a copy. Small databases written by makeDatabase pin the handling of NULLs, text in
 * number columns, repeated rows and absent tables. PeriodicTable() hands out one shared object, so
 * the first-use class has to run before anything else in its process calls it.
 */
#include "log/log.h"
#include "periodictable/periodictabledb.h"
#include "results/result.h"
#include "testregistry.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <tuple>

namespace {

// Writes a small database of the reader's layout; each statement is run in order.
QString makeDatabase(const QTemporaryDir &dir, const QString &fileName, std::initializer_list<const char *> sql)
{
    // The inner block ends the life of the database handle and the query before removeDatabase
    // runs; Qt warns that a connection is still in use, and its queries stop working, if either
    // outlives the removal.
    const QString path = dir.filePath(fileName);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(path);
        if (!db.open()) {
            // qFatal ends the process. QVERIFY cannot be used here because it leaves with a bare
            // return, which a function returning QString does not allow.
            qFatal("cannot create fixture database");
        }
        QSqlQuery q(db);
        for (const char *statement : sql) {
            if (!q.exec(QString::fromLatin1(statement))) {
                qFatal("fixture statement failed: %s", statement);
            }
        }
        db.close();
    }
    // Frees the connection name, so the next call can add a connection called "fixture" for
    // another file.
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    return path;
}

// Columns apart from the key may be left out of an INSERT and are then NULL, which the fixtures
// use. SQLite's REAL is an affinity and not a check, so a text such as 'n/a' is stored as text.
const char *const elementsTable =
    "CREATE TABLE elements (atomic_number INTEGER PRIMARY KEY, symbol VARCHAR, name VARCHAR, block VARCHAR, "
    "group_id INTEGER, period INTEGER, series_id INTEGER, atomic_radius FLOAT, atomic_weight FLOAT, "
    "boiling_point FLOAT, melting_point FLOAT, density FLOAT, electron_affinity FLOAT, geochemical_class VARCHAR, "
    "goldschmidt_class VARCHAR, MUQ REAL, MORB REAL, CI REAL, Tcond_Lodders REAL, Tcond_Wood REAL)";

} // namespace

// Slots ending in _data supply the rows for the slot of the same name, which Qt Test then runs
// once for each row. The other slots stand alone and share no members.
class TestPeriodicTable : public QObject
{
    Q_OBJECT

private slots:
    void shippedDatabase()
    {
        QFile resource(":/elements.db");
        QVERIFY(resource.open(QIODevice::ReadOnly));
        // An SQLite file opens with a 16-byte header: these 15 characters and a zero byte.
        // Checking it first tells a missing or mangled resource from a fault in the reader.
        QVERIFY(resource.read(16).startsWith("SQLite format 3"));

        const auto &elements = PeriodicTable().elements();
        QCOMPARE(elements.size(), 118);
        // The total over all elements shows a lost or doubled isotope row, which the count of 118
        // elements would not reveal.
        int isotopes = 0;
        for (const Element &e : elements) {
            isotopes += e.isotopes.size();
        }
        QCOMPARE(isotopes, 288);
        // Symbols in code-unit order.
        QCOMPARE(elements.keys().mid(0, 3), (QStringList{"Ac", "Ag", "Al"}));

        // value() returns a default element for an absent symbol, so a missing hydrogen fails in
        // the comparisons below.
        const Element h = elements.value("H");
        QCOMPARE(h.name, QString("Hydrogen"));
        QCOMPARE(h.block, QString("s"));
        QCOMPARE(h.atomicNumber, 1u);
        QCOMPARE(h.group, 1u);
        QCOMPARE(h.period, 1u);
        QCOMPARE(h.series, 1u);
        // QCOMPARE on doubles is relative, with a tolerance of about one part in 10^12, so the
        // literals need not match the stored number to the last bit.
        QCOMPARE(h.atomicWeight, 1.008);
        QCOMPARE(h.isotopes.size(), 2);
        QCOMPARE(h.isotopes[0].massNumber, 1u);
        QCOMPARE(h.isotopes[0].mass, 1.007825032);
        QCOMPARE(h.isotopes[0].abundance, 0.999885);
        QCOMPARE(h.isotopes[1].massNumber, 2u);
        QCOMPARE(h.isotopes[1].mass, 2.014101778);
        QCOMPARE(h.isotopes[1].abundance, 0.000115);
        QCOMPARE(h.ionizationEnergies, QList<double>{13.5984});

        // Keyed by mass number, so the comparison does not depend on the order of the rows. The
        // four abundances add up to 1: 0.014 + 0.241 + 0.221 + 0.524.
        QMap<unsigned int, double> lead;
        for (const Isotope &i : elements.value("Pb").isotopes) {
            lead.insert(i.massNumber, i.abundance);
        }
        QCOMPARE(lead, (QMap<unsigned int, double>{{204, 0.014}, {206, 0.241}, {207, 0.221}, {208, 0.524}}));

        // No reference composition is shipped.
        QVERIFY(std::isnan(elements.value("Li").MUQ));
        // IUPAC groups; none for the f block.
        QCOMPARE(elements.value("O").group, 16u);
        // Lanthanum stands for the f block here: the absent group is expected as 0, while hafnium,
        // the d-block element, has group 4.
        QCOMPARE(elements.value("La").group, 0u);
        QCOMPARE(elements.value("Hf").group, 4u);
        QCOMPARE(elements.value("Og").atomicNumber, 118u);
    }

    // Every cell of the shipped database as a second reader, Qt's SQLite driver, gives it.
    void shippedDatabaseAsQtReadsIt()
    {
        // The SQLite driver opens a path in the file system and cannot read a Qt resource, so the
        // database is copied out first. The temporary directory takes the copy with it when the
        // test ends.
        QTemporaryDir dir;
        const QString copy = dir.filePath("elements.db");
        QVERIFY(QFile::copy(":/elements.db", copy));
        const auto &elements = PeriodicTable().elements();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("second"));
            db.setDatabaseName(copy);
            QVERIFY(db.open());
            // A NULL may appear in the table as NaN or as 0, and this test accepts either;
            // fixtureDatabases pins which column gives which. Other values are compared exactly
            // after dividing by the scale, so a stored 23301 with scale 1000 must be the very
            // double that 23301 / 1000 yields.
            const auto same = [](double ours, const QVariant &theirs, double scale) {
                return theirs.isNull() ? std::isnan(ours) || ours == 0.0 : ours == theirs.toDouble() / scale;
            };
            QSqlQuery q("SELECT * FROM elements", db);
            // Rows are counted because the table is keyed by symbol: two rows with one symbol
            // would collapse into a single element, and the count would then exceed the size of
            // the map.
            int rows = 0;
            while (q.next()) {
                ++rows;
                // Going through the record lets columns be found by name, so their order in SELECT
                // * does not matter.
                const QSqlRecord r = q.record();
                const Element e = elements.value(r.value("symbol").toString());
                QCOMPARE(e.atomicNumber, r.value("atomic_number").toUInt());
                QCOMPARE(e.name, r.value("name").toString());
                QCOMPARE(e.block, r.value("block").toString());
                QCOMPARE(e.geochemicalClass, r.value("geochemical_class").toString());
                QCOMPARE(e.goldschmidtClass, r.value("goldschmidt_class").toString());
                // A NULL reads as 0 through toUInt(), the same value the table uses for an element
                // without a group.
                QCOMPARE(QVector<unsigned>({e.group, e.period, e.series}),
                         QVector<unsigned>({r.value("group_id").toUInt(), r.value("period").toUInt(),
                                            r.value("series_id").toUInt()}));
                // Each entry holds the table's value, its column and the divisor between the two.
                // The three composition columns are stored a thousand times larger than the table
                // gives them; the others are unscaled.
                const std::initializer_list<std::tuple<double, const char *, double>> numbers = {
                    {e.atomicRadius, "atomic_radius", 1},
                    {e.atomicWeight, "atomic_weight", 1},
                    {e.boilingPoint, "boiling_point", 1},
                    {e.meltingPoint, "melting_point", 1},
                    {e.density, "density", 1},
                    {e.electronAffinity, "electron_affinity", 1},
                    {e.MUQ, "MUQ", 1000},
                    {e.MORB, "MORB", 1000},
                    {e.CI, "CI", 1000},
                    {e.Tcond_Lodders, "Tcond_Lodders", 1},
                    {e.Tcond_Wood, "Tcond_Wood", 1}};
                for (const auto &[ours, column, scale] : numbers)
                    QVERIFY2(same(ours, r.value(column), scale), qPrintable(e.symbol + " " + column));
            }
            QCOMPARE(rows, elements.size());
            // The columns are named in the query because they are fetched by position below.
            QSqlQuery isotopes("SELECT atomic_number, mass, mass_number, abundance FROM isotopes", db);
            QMap<unsigned, QList<Isotope>> expected;
            while (isotopes.next())
                expected[isotopes.value(0).toUInt()].append(
                    Isotope{isotopes.value(1).toDouble(), isotopes.value(2).toUInt(), isotopes.value(3).toDouble()});
            for (const Element &e : elements) {
                // An element without isotope rows gets an empty list from value(), which must
                // match an empty list in the table. The lists are compared by position, so both
                // readers have to keep the same row order.
                const QList<Isotope> theirs = expected.value(e.atomicNumber);
                QCOMPARE(e.isotopes.size(), theirs.size());
                for (int i = 0; i < theirs.size(); ++i) {
                    QCOMPARE(e.isotopes[i].mass, theirs[i].mass);
                    QCOMPARE(e.isotopes[i].massNumber, theirs[i].massNumber);
                    QCOMPARE(e.isotopes[i].abundance, theirs[i].abundance);
                }
            }
            // Degrees ascending, the later row of a degree winning.
            QSqlQuery energies("SELECT atomic_number, degree, energy FROM ionizationenergies", db);
            // The inner map does both jobs: assigning to a degree already present replaces its
            // energy, and values() returns the energies by ascending degree.
            QMap<unsigned, QMap<int, double>> expectedEnergies;
            while (energies.next())
                expectedEnergies[energies.value(0).toUInt()][energies.value(1).toInt()] = energies.value(2).toDouble();
            for (const Element &e : elements)
                QCOMPARE(e.ionizationEnergies, expectedEnergies.value(e.atomicNumber).values());
            db.close();
        }
        // The handle and the queries went out of scope with the block above, which removing the
        // connection requires.
        QSqlDatabase::removeDatabase(QStringLiteral("second"));
    }

    // The built-in table, which the build read from the database, is the table read from the database
    // file now, to the last bit of every number.
    void shippedDatabaseAsReadFromItsFile()
    {
        QTemporaryDir dir;
        const QString copy = dir.filePath("elements.db");
        QVERIFY(QFile::copy(":/elements.db", copy));
        const QMap<QString, Element> built = PeriodicTable().elements();
        const QMap<QString, Element> read = PeriodicTableDB::fromDatabase(copy).elements();
        // Equal key lists make the loop below cover both tables, although it walks only the
        // built-in one.
        QCOMPARE(built.keys(), read.keys());
        // Compares representations, because == will not do: NaN differs from itself, so an absent
        // value would fail, while 0.0 and -0.0 count as equal and would hide a difference. memcpy
        // reads the bits without breaking the aliasing rules.
        const auto bits = [](double x) {
            quint64 b;
            std::memcpy(&b, &x, sizeof b);
            return b;
        };
        for (const Element &a : built) {
            const Element b = read.value(a.symbol);
            QCOMPARE(QStringList({a.name, a.block, a.geochemicalClass, a.goldschmidtClass}),
                     QStringList({b.name, b.block, b.geochemicalClass, b.goldschmidtClass}));
            QCOMPARE(QVector<unsigned>({a.atomicNumber, a.group, a.period, a.series}),
                     QVector<unsigned>({b.atomicNumber, b.group, b.period, b.series}));
            // Both vectors must list the fields in the same order. A failure names the symbol and
            // the index, so "Li 6" means lithium's MUQ.
            const QVector<double> numbersA{a.atomicRadius, a.atomicWeight,     a.boilingPoint, a.meltingPoint,
                                           a.density,      a.electronAffinity, a.MUQ,          a.MORB,
                                           a.CI,           a.Tcond_Lodders,    a.Tcond_Wood};
            const QVector<double> numbersB{b.atomicRadius, b.atomicWeight,     b.boilingPoint, b.meltingPoint,
                                           b.density,      b.electronAffinity, b.MUQ,          b.MORB,
                                           b.CI,           b.Tcond_Lodders,    b.Tcond_Wood};
            for (int i = 0; i < numbersA.size(); ++i)
                QVERIFY2(bits(numbersA[i]) == bits(numbersB[i]), qPrintable(a.symbol + " " + QString::number(i)));
            // The sizes are compared first so that indexing the second list in the loop stays
            // within its bounds.
            QCOMPARE(a.ionizationEnergies.size(), b.ionizationEnergies.size());
            for (int i = 0; i < a.ionizationEnergies.size(); ++i)
                QCOMPARE(bits(a.ionizationEnergies[i]), bits(b.ionizationEnergies[i]));
            QCOMPARE(a.isotopes.size(), b.isotopes.size());
            for (int i = 0; i < a.isotopes.size(); ++i) {
                QCOMPARE(bits(a.isotopes[i].mass), bits(b.isotopes[i].mass));
                QCOMPARE(a.isotopes[i].massNumber, b.isotopes[i].massNumber);
                QCOMPARE(bits(a.isotopes[i].abundance), bits(b.isotopes[i].abundance));
            }
        }
    }

    void elementsForMassNumber_data()
    {
        // The symbols are expected in alphabetical order and not by atomic number: for mass 40, Ca
        // (20) comes before K (19). A mass number that no isotope has gives an empty list.
        QTest::addColumn<unsigned int>("massNumber");
        QTest::addColumn<QStringList>("symbols");
        QTest::newRow("204") << 204u << QStringList{"Hg", "Pb"};
        QTest::newRow("40") << 40u << QStringList{"Ar", "Ca", "K"};
        QTest::newRow("137") << 137u << QStringList{"Ba"};
        QTest::newRow("0") << 0u << QStringList{};
        QTest::newRow("400") << 400u << QStringList{};
    }

    void elementsForMassNumber()
    {
        QFETCH(unsigned int, massNumber);
        QFETCH(QStringList, symbols);
        QCOMPARE(PeriodicTable().elementsForMassNumber(massNumber), symbols);
    }

    void oxideFactor_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<double>("factor");
        // NaN marks the rows with no oxide factor, and infinity marks the unknown symbol with
        // oxygen written out.
        const double nan = std::nan("");
        const double inf = std::numeric_limits<double>::infinity();
        // The factor is the weight of the oxide over the weight of its element. With Si at 28.085
        // and O at 15.999, SiO2 gives (28.085 + 2 * 15.999) / 28.085 = 2.139327.
        QTest::newRow("SiO2") << "SiO2" << 2.139327;
        // A bare symbol stands for a preset oxide, so Si must equal SiO2. In the same way Fe is
        // taken as FeO, 71.844 / 55.845 = 1.286489, while Fe2O3 has to be written out.
        QTest::newRow("Si") << "Si" << 2.139327;
        QTest::newRow("Al2O3") << "Al2O3" << 1.889441;
        QTest::newRow("Fe") << "Fe" << 1.286489;
        QTest::newRow("Fe2O3") << "Fe2O3" << 1.429734;
        // These three rows tell letter case apart: C is carbon as CO2, CO is carbon with one
        // oxygen, and Co is cobalt.
        QTest::newRow("C") << "C" << 3.664058;
        QTest::newRow("CO") << "CO" << 2.332029;
        QTest::newRow("Co") << "Co" << 1.271477;
        // The expected number is that of CO3 over its carbon, (12.011 + 3 * 15.999) / 12.011 =
        // 4.996087; calcium does not enter into it.
        QTest::newRow("CaCO3") << "CaCO3" << 4.996087;
        QTest::newRow("O") << "O" << nan;
        QTest::newRow("Ar") << "Ar" << nan;
        QTest::newRow("Xx2O3") << "Xx2O3" << inf;
    }

    void oxideFactor()
    {
        QFETCH(QString, formula);
        QFETCH(double, factor);
        const PeriodicTableDB before = PeriodicTable();
        const double f = PeriodicTable().oxideFactor(formula);
        // NaN and infinity need branches of their own. NaN equals nothing, and infinity divided by
        // infinity is NaN, so the relative test below would fail for a correct result.
        if (std::isnan(factor)) {
            QVERIFY(std::isnan(f));
        } else if (std::isinf(factor)) {
            QCOMPARE(f, factor);
        } else {
            // Seven significant digits as published.
            QVERIFY2(std::abs(f / factor - 1) < 1e-6, qPrintable(QString::number(f, 'g', 10)));
        }
        // Look-ups change nothing.
        QCOMPARE(PeriodicTable().elements().size(), before.elements().size());
        // A look-up by operator[] on a non-const map would insert a default element under the
        // sought symbol. The Xx2O3 row is the one that would leave such a trace.
        QVERIFY(!PeriodicTable().elements().contains("Xx"));
        QCOMPARE(PeriodicTable().elements().value("O").atomicWeight, before.elements().value("O").atomicWeight);
    }

    void unitConversion_data()
    {
        // Units travel as int, a type that QFETCH handles without a metatype declaration, and are
        // cast back in the test.
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("factor");
        const double si = 2.139327;
        const double nan = std::nan("");
        // One ppm is 1e-6 of the whole and a percentage is 100 times the fraction, hence 1e-4.
        // Going on to the oxide multiplies by the element's oxide factor.
        QTest::newRow("ppm to wtpc") << int(Result::ppm) << int(Result::wtpc) << "Si29" << 1e-4;
        QTest::newRow("ppm to oxide") << int(Result::ppm) << int(Result::wtpc_oxide) << "Si29" << 1e-4 * si;
        // One ppt is 1e-12, which is 1e-10 percent, before the factor for silicon is applied.
        QTest::newRow("ppt to oxide") << int(Result::ppt) << int(Result::wtpc_oxide) << "Si29" << 1e-10 * si;
        QTest::newRow("wtpc to oxide") << int(Result::wtpc) << int(Result::wtpc_oxide) << "Si" << si;
        // Leaving the oxide divides by the factor: one percent is 1e4 ppm of oxide, of which 1e4 /
        // 2.139327, about 4674 ppm, is silicon.
        QTest::newRow("oxide to ppm") << int(Result::wtpc_oxide) << int(Result::ppm) << "Si29" << 1e4 / si;
        QTest::newRow("oxide to ratio") << int(Result::wtpc_oxide) << int(Result::ratio) << "Si" << 0.01 / si;
        // A ratio becomes a percentage by a plain 100 with no oxide factor, so the name plays no
        // part and Xx gives the same result. The way back, in the row above, does divide by the
        // factor.
        QTest::newRow("ratio to oxide") << int(Result::ratio) << int(Result::wtpc_oxide) << "Si29" << 100.0;
        QTest::newRow("ratio to oxide, no element") << int(Result::ratio) << int(Result::wtpc_oxide) << "Xx" << 100.0;
        QTest::newRow("ppb to ppt") << int(Result::ppb) << int(Result::ppt) << "U238" << 1e3;
        QTest::newRow("ratio to ppm") << int(Result::ratio) << int(Result::ppm) << "U238" << 1e6;
        // Ages convert among themselves, 1 Ma being 1000 ka. Between an age and a concentration
        // there is no factor, so both directions give NaN.
        QTest::newRow("Ma to ka") << int(Result::Ma) << int(Result::ka) << "Age" << 1000.0;
        QTest::newRow("ka to Ma") << int(Result::ka) << int(Result::Ma) << "Age" << 1e-3;
        QTest::newRow("Ma to ppm") << int(Result::Ma) << int(Result::ppm) << "Age" << nan;
        QTest::newRow("ppm to Ma") << int(Result::ppm) << int(Result::Ma) << "Si29" << nan;
        QTest::newRow("ppm to unknown") << int(Result::ppm) << int(Result::unknown) << "Si29" << nan;
        // Argon has no oxide factor, and its NaN must come through the conversion and not turn
        // into a number.
        QTest::newRow("oxide of argon") << int(Result::ppm) << int(Result::wtpc_oxide) << "Ar40" << nan;
    }

    void unitConversion()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, name);
        QFETCH(double, factor);
        const double f = Result::unitConversionFactor(Result::Units(from), Result::Units(to), name);
        if (std::isnan(factor)) {
            // NaN is tested for first because the relative comparison is false for it on either
            // side.
            QVERIFY(std::isnan(f));
        } else {
            QVERIFY2(std::abs(f / factor - 1) < 1e-6, qPrintable(QString::number(f, 'g', 10)));
        }
    }

    void unknownUnitsAreLogged()
    {
        // A result built from just a value and an uncertainty has no units yet, which is the state
        // under test.
        Result r(5.0, 1.0);
        r.setName("Ca43");
        // Other tests may have logged already, so positions are relative to this count. With 3
        // messages before, the new one has index 3 and the count becomes 4.
        const auto before = MiLog().messageCount();
        QVERIFY(std::isnan(r.valueInUnits(Result::ppm)));
        QCOMPARE(MiLog().messageCount(), before + 1);
        QCOMPARE(MiLog().entryAt(before)->message(),
                 QString("Tried to return the result for Ca43, but the results units are set as \"unknown\", so "
                         "couldn't return a valid value."));
        QCOMPARE(r.unitsAsString(), QString("unknown"));
    }

    void fixtureDatabases()
    {
        QTemporaryDir dir;
        // Lithium has the full set of values, sodium has explicit NULLs and magnesium has text
        // where a number belongs. The isotope and energy rows are deliberately mixed: those of
        // lithium and sodium alternate, some have no atomic number, and one degree comes twice.
        const QString path = makeDatabase(
            dir, "fixture.db",
            {elementsTable,
             "CREATE TABLE isotopes (atomic_number INTEGER, mass FLOAT, mass_number INTEGER, abundance FLOAT)",
             "CREATE TABLE ionizationenergies (atomic_number INTEGER, degree INTEGER, energy FLOAT)",
             "INSERT INTO elements (atomic_number, symbol, name, atomic_weight, MUQ, MORB, CI, Tcond_Lodders, "
             "Tcond_Wood) VALUES (3, 'Li', 'Lithium', 6.94, 23301, 5100, 1500, 1142, 1148)",
             "INSERT INTO elements (atomic_number, symbol, density, MUQ) VALUES (11, 'Na', NULL, NULL)",
             "INSERT INTO elements (atomic_number, symbol, MUQ) VALUES (12, 'Mg', 'n/a')",
             "INSERT INTO isotopes VALUES (3, 7.016, 7, 0.92)", "INSERT INTO isotopes VALUES (11, 22.99, 23, 1.0)",
             "INSERT INTO isotopes VALUES (NULL, 1.0, 1, 1.0)", "INSERT INTO isotopes VALUES (3, 3.0, 3, NULL)",
             "INSERT INTO ionizationenergies VALUES (3, 2, 75.6)",
             "INSERT INTO ionizationenergies VALUES (11, 1, 5.14)", "INSERT INTO ionizationenergies VALUES (3, 1, 5.0)",
             "INSERT INTO ionizationenergies VALUES (NULL, 1, 9.0)",
             "INSERT INTO ionizationenergies VALUES (3, 1, 5.39)"});
        const PeriodicTableDB db = PeriodicTableDB::fromDatabase(path);
        // Sodium was inserted before magnesium; the keys come out sorted by symbol.
        QCOMPARE(db.elements().keys(), (QStringList{"Li", "Mg", "Na"}));

        const Element li = db.elements().value("Li");
        // The three composition values are divided by 1000, 23301 becoming 23.301, while the
        // condensation temperatures stay as stored.
        QCOMPARE(li.MUQ, 23.301);
        QCOMPARE(li.MORB, 5.1);
        QCOMPARE(li.CI, 1.5);
        QCOMPARE(li.Tcond_Lodders, 1142.0);
        QCOMPARE(li.Tcond_Wood, 1148.0);
        // The later energy of a degree wins; degrees ascend.
        QCOMPARE(li.ionizationEnergies, (QList<double>{5.39, 75.6}));
        // An element's isotopes in the table's order, whatever rows lie between; rows without an
        // atomic number belong to no element.
        QCOMPARE(li.isotopes.size(), 2);
        QCOMPARE(li.isotopes[0].massNumber, 7u);
        QCOMPARE(li.isotopes[1].massNumber, 3u);
        // The NULL abundance must be exactly 0, since a relative comparison leaves no tolerance
        // around zero.
        QCOMPARE(li.isotopes[1].abundance, 0.0);
        QCOMPARE(db.elements().value("Na").isotopes.size(), 1);
        QCOMPARE(db.elements().value("Na").isotopes[0].mass, 22.99);
        QCOMPARE(db.elements().value("Na").ionizationEnergies, QList<double>{5.14});
        QVERIFY(db.elements().value("Mg").isotopes.isEmpty());
        QVERIFY(db.elements().value("Mg").ionizationEnergies.isEmpty());

        const Element na = db.elements().value("Na");
        // A NULL means different things by column: an absent composition is NaN, so that it is not
        // mistaken for a measured zero, whereas an absent density is 0 and an absent name is
        // empty.
        QVERIFY(std::isnan(na.MUQ));
        QCOMPARE(na.density, 0.0);
        QVERIFY(na.name.isEmpty());
        // Text that is no number must count as absent too; a plain conversion of 'n/a' would give
        // 0.
        QVERIFY(std::isnan(db.elements().value("Mg").MUQ));

        // Tables that are missing give no rows.
        const QString elementsOnly = makeDatabase(
            dir, "elements-only.db", {elementsTable, "INSERT INTO elements (atomic_number, symbol) VALUES (26, 'Fe')"});
        const PeriodicTableDB bare = PeriodicTableDB::fromDatabase(elementsOnly);
        QCOMPARE(bare.elements().keys(), QStringList{"Fe"});
        QVERIFY(bare.elements().value("Fe").isotopes.isEmpty());
        QVERIFY(bare.elements().value("Fe").ionizationEnergies.isEmpty());

        // A file that opens but has no elements table yields an empty periodic table.
        const PeriodicTableDB noElements =
            PeriodicTableDB::fromDatabase(makeDatabase(dir, "none.db", {"CREATE TABLE x (a INTEGER)"}));
        QVERIFY(noElements.elements().isEmpty());
    }

    void unopenableDatabase()
    {
        // Must precede the call it refers to. It also makes the message a requirement: the test
        // fails if the message does not appear.
        QTest::ignoreMessage(QtDebugMsg, "Couldn't open elements.db. Problem with resources?");
        const PeriodicTableDB db = PeriodicTableDB::fromDatabase("/nonexistent/elements.db");
        QVERIFY(db.elements().isEmpty());
        // An empty table still answers queries, with an empty list and with NaN, so callers need
        // no separate check that loading worked.
        QVERIFY(db.elementsForMassNumber(208).isEmpty());
        QVERIFY(std::isnan(db.oxideFactor("Si")));
        // SQLite's usual open mode creates a missing file, so this confirms that the failed
        // attempt left none behind.
        QVERIFY(!QFile::exists("/nonexistent/elements.db"));
    }

    void valueForms()
    {
        // The members are given in their declared order: mass, mass number, abundance.
        const Isotope pb208{207.9766521, 208, 0.524};
        QCOMPARE(QString(pb208), QString("Isotope(208)"));
        const QVariantMap im = pb208;
        QCOMPARE(im.value("massNumber").toUInt(), 208u);
        QCOMPARE(im.value("abundance").toDouble(), 0.524);

        const Element fe = PeriodicTable().elements().value("Fe");
        QCOMPARE(QString(fe), QString("Element(Fe)"));
        const QVariantMap map = fe;
        // Together with the key list below this fixes the exact set of names. The map sorts by
        // code unit, which puts the names starting with a capital first; a new member of Element
        // has to be added to both.
        QCOMPARE(map.size(), 22);
        QCOMPARE(map.keys(), (QStringList{"CI",
                                          "MORB",
                                          "MUQ",
                                          "Tcond_Lodders",
                                          "Tcond_Wood",
                                          "atomicNumber",
                                          "atomicRadius",
                                          "atomicWeight",
                                          "block",
                                          "boilingPoint",
                                          "density",
                                          "electronAffinity",
                                          "geochemicalClass",
                                          "goldschmidtClass",
                                          "group",
                                          "ionizationEnergies",
                                          "isotopes",
                                          "meltingPoint",
                                          "name",
                                          "period",
                                          "series",
                                          "symbol"}));
        // The stored type is checked as well, because toUInt() would also succeed on a signed
        // integer or a string.
        QCOMPARE(map.value("atomicNumber").userType(), int(QMetaType::UInt));
        QCOMPARE(map.value("atomicWeight").toDouble(), 55.845);
        // The isotopes are stored as one typed list, so they are taken out with that same type.
        const QList<Isotope> isotopes = map.value("isotopes").value<QList<Isotope>>();
        QCOMPARE(isotopes.size(), fe.isotopes.size());
        QCOMPARE(isotopes.first().massNumber, fe.isotopes.first().massNumber);
        QCOMPARE(map.value("ionizationEnergies").value<QList<double>>(), fe.ionizationEnergies);

        // Finding the type by its plain name is what queued connections do when they resolve
        // signal arguments.
        QCOMPARE(QMetaType::type("Isotope"), qMetaTypeId<Isotope>());
        const QVariant v = QVariant::fromValue(pb208);
        QCOMPARE(v.typeName(), "Isotope");
        QCOMPARE(v.value<Isotope>().mass, pb208.mass);

        // A default element still gives all 22 keys, so readers of the map can rely on each being
        // there.
        const QVariantMap empty = Element();
        QCOMPARE(empty.size(), 22);
        QVERIFY(empty.value("isotopes").value<QList<Isotope>>().isEmpty());

        // Copies share the table; a move empties its source.
        PeriodicTableDB copy = PeriodicTable();
        QCOMPARE(copy.elements().size(), 118);
        PeriodicTableDB moved = std::move(copy);
        QCOMPARE(moved.elements().size(), 118);
        // The standard promises only some valid state after a move. This type promises more: the
        // source can still be asked for its elements and has none.
        QVERIFY(copy.elements().isEmpty()); // NOLINT(bugprone-use-after-move)
    }
};

// Runs first in its own process: the table is made by the first call, from several threads at once.
class TestPeriodicTableFirstUse : public QObject
{
    Q_OBJECT

private slots:
    void concurrentFirstCalls()
    {
        QVector<QFuture<const PeriodicTableDB *>> calls;
        for (int i = 0; i < 8; ++i) {
            // Returns the address and not a copy, since the identity of the object is what the
            // test compares.
            calls.append(QtConcurrent::run([] { return &PeriodicTable(); }));
        }
        for (auto &call : calls) {
            // result() waits for its call to finish. Equal addresses show that the racing threads
            // were given one object and not a table each.
            QCOMPARE(call.result(), &PeriodicTable());
        }
        QCOMPARE(PeriodicTable().elements().size(), 118);
        // Looks inside one element too, so a table handed out before its isotopes were filled in
        // would show.
        QCOMPARE(PeriodicTable().elements().value("Si").isotopes.size(), 3);
    }
};

// Listed ahead of the larger class, whose first test already calls PeriodicTable() and would leave
// no first call to race for.
MIRELO_TEST(TestPeriodicTableFirstUse)
MIRELO_TEST(TestPeriodicTable)

#include "tst_periodictable.moc"
