/*
 * Loads the periodic table and answers mass number and oxide questions from memory. The same
 * template code reads the compiled-in snapshot and a SQLite file; only the function that opens a
 * table differs. Elements are read first, then isotopes and ionization energies are grouped by
 * atomic number and attached. After loading, the queries only read the finished map.
 */
#include "periodictable/periodictabledb.h"

#include "periodictable/snapshotquery.h"
#include "periodictable/snapshottable.h"
#include "periodictable/sqlitedatabase.h"
#include "periodictable/sqlitequery.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QVariant>

#include <cmath>
#include <limits>
#include <utility>

namespace {

// These constants exist for their initialisers, which register the types with Qt during static
// initialisation, before any table is built by a later call.
const int s_isotopeType = qRegisterMetaType<Isotope>("Isotope");
const int s_isotopeListType = qRegisterMetaType<QList<Isotope>>();
const int s_doubleListType = qRegisterMetaType<QList<double>>();

// A reference composition or temperature: NaN when empty or not a number.
double optional(const QVariant &v, double scale)
{
    // Blank text is treated like a null: both mean that no value is known, which must stay
    // distinct from a real 0.
    if (v.isNull() || (v.type() == QVariant::String && v.toString().trimmed().isEmpty())) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    bool ok = false;
    const double x = v.toDouble(&ok);
    // With scale 1000, a stored 2500 becomes 2.5.
    return ok ? x / scale : std::numeric_limits<double>::quiet_NaN();
}

// The columns of the elements table, looked up once.
struct ElementColumns
{
    // A template so that either query class fits; it needs only column(). Looking the names up
    // here spares a search by name for each row.
    template <typename Query>
    explicit ElementColumns(const Query &q)
        : symbol(q.column("symbol")), name(q.column("name")), atomicNumber(q.column("atomic_number")),
          block(q.column("block")), group(q.column("group_id")), period(q.column("period")),
          series(q.column("series_id")), atomicRadius(q.column("atomic_radius")),
          atomicWeight(q.column("atomic_weight")), boilingPoint(q.column("boiling_point")),
          meltingPoint(q.column("melting_point")), density(q.column("density")),
          electronAffinity(q.column("electron_affinity")), geochemicalClass(q.column("geochemical_class")),
          goldschmidtClass(q.column("goldschmidt_class")), MUQ(q.column("MUQ")), MORB(q.column("MORB")),
          CI(q.column("CI")), Tcond_Lodders(q.column("Tcond_Lodders")), Tcond_Wood(q.column("Tcond_Wood"))
    {
    }

    int symbol, name, atomicNumber, block, group, period, series, atomicRadius, atomicWeight, boilingPoint,
        meltingPoint, density, electronAffinity, geochemicalClass, goldschmidtClass, MUQ, MORB, CI, Tcond_Lodders,
        Tcond_Wood;
};

template <typename Query> Element elementFromRow(const Query &q, const ElementColumns &c)
{
    // These conversions give 0 or an empty string for a value that is null or cannot be converted,
    // unlike optional(), which gives NaN.
    const auto number = [&q](int column) { return q.value(column).toDouble(); };
    const auto whole = [&q](int column) { return q.value(column).toUInt(); };
    const auto text = [&q](int column) { return q.value(column).toString(); };
    Element e;
    e.symbol = text(c.symbol);
    e.name = text(c.name);
    e.atomicNumber = whole(c.atomicNumber);
    e.block = text(c.block);
    e.group = whole(c.group);
    e.period = whole(c.period);
    e.series = whole(c.series);
    e.atomicRadius = number(c.atomicRadius);
    e.atomicWeight = number(c.atomicWeight);
    e.boilingPoint = number(c.boilingPoint);
    e.meltingPoint = number(c.meltingPoint);
    e.density = number(c.density);
    e.electronAffinity = number(c.electronAffinity);
    e.geochemicalClass = text(c.geochemicalClass);
    e.goldschmidtClass = text(c.goldschmidtClass);
    e.MUQ = optional(q.value(c.MUQ), 1000.0);
    e.MORB = optional(q.value(c.MORB), 1000.0);
    e.CI = optional(q.value(c.CI), 1000.0);
    e.Tcond_Lodders = optional(q.value(c.Tcond_Lodders), 1.0);
    e.Tcond_Wood = optional(q.value(c.Tcond_Wood), 1.0);
    return e;
}

// Number of metal and oxygen atoms in one formula unit; Al2O3 is {2, 3}.
struct OxideForm
{
    int cations;
    int oxygens;
};

const QHash<QString, OxideForm> &defaultOxides()
{
    // Built on the first call and shared afterwards; C++ guarantees that concurrent first calls
    // build it once.
    static const QHash<QString, OxideForm> table = [] {
        QHash<QString, OxideForm> t;
        const auto add = [&t](const char *symbols, OxideForm form) {
            // Splits at every single blank, so the lists need exactly one blank between symbols.
            for (const QString &s : QString::fromLatin1(symbols).split(QLatin1Char(' '))) {
                t.insert(s, form);
            }
        };
        add("Ag Au Cs K Li Na Rb", {2, 1});
        add("Ba Be Ca Cd Co Cu Fe Hg Ir Mg Mn Ni Os Pb Pd Pt Re Rh Ru Sr Zn", {1, 1});
        add("C Ge Hf Si Sn Th Ti U Zr", {1, 2});
        add("Al As B Ce Cr Dy Er Eu Ga Gd Ho In La Lu Nd Pr Sc Sm Tb Tl Tm Y Yb", {2, 3});
        add("Mo S Se Te W", {1, 3});
        add("Bi N Nb P Sb Ta V", {2, 5});
        return t;
    }();
    return table;
}

// The three tables, each from a query that open(table) gives; the same for the database and for the
// build's snapshot of it.
template <typename Open> QMap<QString, Element> readTables(Open open)
{
    // The inner blocks end each query before the next table is opened.
    QMap<QString, Element> elements;
    {
        auto query = open("elements");
        const ElementColumns columns(query);
        while (query.next()) {
            Element e = elementFromRow(query, columns);
            // Keyed by symbol, so a later row with the same symbol replaces the earlier one.
            elements[e.symbol] = e;
        }
    }

    // One pass over each table; an element's rows keep the table's order.
    QHash<unsigned int, QList<Isotope>> isotopes;
    {
        auto query = open("isotopes");
        const int atomicNumber = query.column("atomic_number");
        const int mass = query.column("mass");
        const int massNumber = query.column("mass_number");
        const int abundance = query.column("abundance");
        while (query.next()) {
            // A null number would convert to 0 and collect unrelated rows under atomic number 0.
            if (query.isNull(atomicNumber))
                continue;
            isotopes[query.value(atomicNumber).toUInt()].append(Isotope{
                query.value(mass).toDouble(), query.value(massNumber).toUInt(), query.value(abundance).toDouble()});
        }
    }
    QHash<unsigned int, QMap<int, double>> energies;
    {
        auto query = open("ionizationenergies");
        const int atomicNumber = query.column("atomic_number");
        const int degree = query.column("degree");
        const int energy = query.column("energy");
        while (query.next()) {
            if (query.isNull(atomicNumber))
                continue;
            // The inner map sorts by degree whatever the row order; a repeated degree keeps its
            // last energy.
            energies[query.value(atomicNumber).toUInt()][query.value(degree).toInt()] = query.value(energy).toDouble();
        }
    }
    for (auto it = elements.begin(); it != elements.end(); ++it) {
        Element &e = it.value();
        // value() returns an empty list for an element without rows and, unlike operator[], adds
        // nothing to the hash.
        e.isotopes = isotopes.value(e.atomicNumber);
        e.ionizationEnergies = energies.value(e.atomicNumber).values();
    }
    return elements;
}

} // namespace

PeriodicTableDB::PeriodicTableDB()
{
    // The compiled-in database as the build read it: no database is opened at run time.
    m_elements = readTables([](const char *table) { return SnapshotQuery(snapshotTable(table)); });
}

PeriodicTableDB PeriodicTableDB::fromDatabase(const QString &databasePath)
{
    // The Empty constructor skips the compiled-in data, so a failed open yields an empty table
    // rather than the built-in one under the wrong name.
    PeriodicTableDB table{Empty{}};
    // Never create a database where none is.
    if (QFile::exists(databasePath))
        table.load(SqliteDatabase(databasePath));
    else
        qDebug() << "Couldn't open elements.db. Problem with resources?";
    return table;
}

void PeriodicTableDB::load(const SqliteDatabase &db)
{
    if (!db.isOpen()) {
        qDebug() << "Couldn't open elements.db. Problem with resources?";
        return;
    }
    // Queries live only inside readTables, so db outlives them all. The map is assigned once,
    // after all three tables are read.
    m_elements = readTables([&db](const char *table) {
        // The table names are the fixed literals in readTables, so no outside text enters the SQL.
        // The joined string is a temporary that lasts until the query has been constructed.
        return SqliteQuery(db, (QByteArrayLiteral("SELECT * from ") + table).constData());
    });
}

QStringList PeriodicTableDB::elementsForMassNumber(unsigned int massNumber) const
{
    // The map sorts by abundance as its key, lowest first. For mass number 40 with abundances K
    // 0.0001, Ca 0.969 and Ar 0.996, it holds K, Ca, Ar, and the reversal below gives Ar, Ca, K.
    // Without a match the list is empty.
    QMap<double, QString> byAbundance;
    for (auto it = m_elements.cbegin(); it != m_elements.cend(); ++it) {
        for (const Isotope &isotope : it.value().isotopes) {
            if (isotope.massNumber == massNumber) {
                byAbundance[isotope.abundance] = it.key();
            }
        }
    }
    QStringList symbols = byAbundance.values();
    std::reverse(symbols.begin(), symbols.end());
    return symbols;
}

// Divides the mass of the oxide's formula unit by the mass of its metal atoms. With weights Fe
// 55.845 and O 15.999, "Fe2O3" gives (3 * 15.999 + 2 * 55.845) / (2 * 55.845), about 1.430, while
// bare "Fe" is taken as FeO and gives about 1.286.
double PeriodicTableDB::oxideFactor(const QString &formula) const
{
    static const QRegularExpression pattern(QStringLiteral("([A-Z][a-z]?)(\\d*)O(\\d*)"));

    QString symbol;
    double m = 1.0;
    double o = 1.0;
    // Case decides between symbol and formula: "Co" is cobalt, but "CO" ends in a capital O and
    // goes to the pattern as carbon with oxygen.
    if (formula.size() == 1 || (formula.size() == 2 && formula.at(1) != QLatin1Char('O'))) {
        symbol = formula;
        const auto &oxides = defaultOxides();
        const auto found = oxides.constFind(symbol);
        // A bare symbol without a default oxide leaves both counts at 0, so the final division is
        // 0/0 and the result NaN.
        m = found != oxides.cend() ? found->cations : 0;
        o = found != oxides.cend() ? found->oxygens : 0;
    } else {
        const QRegularExpressionMatch match = pattern.match(formula);
        if (match.hasMatch()) {
            symbol = match.captured(1);
            const int cations = match.captured(2).toInt();
            const int oxygens = match.captured(3).toInt();
            // A missing count is captured as an empty string and converts to 0, which means one
            // atom: "MgO" gives m = 1 and o = 1.
            m = cations == 0 ? 1 : cations;
            o = oxygens == 0 ? 1 : oxygens;
        }
    }

    const auto weight = [this](const QString &s) {
        const auto it = m_elements.constFind(s);
        // Uses constFind so that an unknown symbol weighs 0 without being added to the table.
        return it == m_elements.cend() ? 0.0 : it->atomicWeight;
    };
    const double wM = weight(symbol);
    const double wO = weight(QStringLiteral("O"));
    return (o * wO + m * wM) / (m * wM);
}

const PeriodicTableDB &PeriodicTable()
{
    // Initialisation of a local static is thread-safe. Callers share this one const object, so its
    // reference stays valid until static objects are destroyed at exit.
    static const PeriodicTableDB table;
    return table;
}
