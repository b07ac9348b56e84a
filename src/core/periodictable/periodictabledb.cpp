#include "periodictable/periodictabledb.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QVariant>

#include <cmath>
#include <limits>
#include <utility>

namespace {

const int s_isotopeType = qRegisterMetaType<Isotope>("Isotope");
const int s_isotopeListType = qRegisterMetaType<QList<Isotope>>();
const int s_doubleListType = qRegisterMetaType<QList<double>>();

const QString s_connectionName = QStringLiteral("PeriodicTable");

// Only one load at a time may hold the named connection.
QMutex &loadMutex()
{
    static QMutex mutex;
    return mutex;
}

double number(const QSqlRecord &record, const char *column)
{
    return record.value(QLatin1String(column)).toDouble();
}

unsigned int whole(const QSqlRecord &record, const char *column)
{
    return record.value(QLatin1String(column)).toUInt();
}

QString text(const QSqlRecord &record, const char *column)
{
    return record.value(QLatin1String(column)).toString();
}

// A reference composition or temperature: NaN when empty or not a number.
double optional(const QSqlRecord &record, const char *column, double scale)
{
    const QVariant v = record.value(QLatin1String(column));
    if (v.isNull() || (v.type() == QVariant::String && v.toString().trimmed().isEmpty())) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    bool ok = false;
    const double x = v.toDouble(&ok);
    return ok ? x / scale : std::numeric_limits<double>::quiet_NaN();
}

Element elementFromRecord(const QSqlRecord &r)
{
    Element e;
    e.symbol = text(r, "symbol");
    e.name = text(r, "name");
    e.atomicNumber = whole(r, "atomic_number");
    e.block = text(r, "block");
    e.group = whole(r, "group_id");
    e.period = whole(r, "period");
    e.series = whole(r, "series_id");
    e.atomicRadius = number(r, "atomic_radius");
    e.atomicWeight = number(r, "atomic_weight");
    e.boilingPoint = number(r, "boiling_point");
    e.meltingPoint = number(r, "melting_point");
    e.density = number(r, "density");
    e.electronAffinity = number(r, "electron_affinity");
    e.geochemicalClass = text(r, "geochemical_class");
    e.goldschmidtClass = text(r, "goldschmidt_class");
    e.MUQ = optional(r, "MUQ", 1000.0);
    e.MORB = optional(r, "MORB", 1000.0);
    e.CI = optional(r, "CI", 1000.0);
    e.Tcond_Lodders = optional(r, "Tcond_Lodders", 1.0);
    e.Tcond_Wood = optional(r, "Tcond_Wood", 1.0);
    return e;
}

struct OxideForm
{
    int cations;
    int oxygens;
};

const QHash<QString, OxideForm> &defaultOxides()
{
    static const QHash<QString, OxideForm> table = [] {
        QHash<QString, OxideForm> t;
        const auto add = [&t](const char *symbols, OxideForm form) {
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

} // namespace

PeriodicTableDB::PeriodicTableDB()
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("elements.db"));
    if (!dir.isValid() || !QFile::copy(QStringLiteral(":/elements.db"), copy)) {
        qDebug() << "Couldn't copy elements.db. Problem with temporary dir or resources?";
        return;
    }
    // The resource copy is read-only; SQLite needs nothing more to read it.
    load(copy);
}

PeriodicTableDB PeriodicTableDB::fromDatabase(const QString &databasePath)
{
    PeriodicTableDB table{Empty{}};
    table.load(databasePath);
    return table;
}

void PeriodicTableDB::load(const QString &databasePath)
{
    QMutexLocker locker(&loadMutex());
    {
        // A connection of an earlier load may belong to another thread: register it anew here.
        if (QSqlDatabase::contains(s_connectionName)) {
            QSqlDatabase::removeDatabase(s_connectionName);
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), s_connectionName);
        db.setDatabaseName(databasePath);
        // Never create a database where none is.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!QFile::exists(databasePath) || !db.open()) {
            qDebug() << "Couldn't open elements.db. Problem with resources?";
            return;
        }

        {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT * from elements"))) {
                while (query.next()) {
                    Element e = elementFromRecord(query.record());
                    m_elements[e.symbol] = e;
                }
            }
        }

        // One pass over each table; an element's rows keep the table's order.
        QHash<unsigned int, QList<Isotope>> isotopes;
        {
            QSqlQuery query(db);
            query.setForwardOnly(true);
            if (query.exec(QStringLiteral("SELECT * from isotopes"))) {
                while (query.next()) {
                    const QSqlRecord r = query.record();
                    if (r.isNull(QStringLiteral("atomic_number")))
                        continue;
                    isotopes[whole(r, "atomic_number")].append(
                        Isotope{number(r, "mass"), whole(r, "mass_number"), number(r, "abundance")});
                }
            }
        }
        QHash<unsigned int, QMap<int, double>> energies;
        {
            QSqlQuery query(db);
            query.setForwardOnly(true);
            if (query.exec(QStringLiteral("SELECT * from ionizationenergies"))) {
                while (query.next()) {
                    const QSqlRecord r = query.record();
                    if (r.isNull(QStringLiteral("atomic_number")))
                        continue;
                    energies[whole(r, "atomic_number")][r.value(QStringLiteral("degree")).toInt()] =
                        number(r, "energy");
                }
            }
        }
        for (auto it = m_elements.begin(); it != m_elements.end(); ++it) {
            Element &e = it.value();
            e.isotopes = isotopes.value(e.atomicNumber);
            e.ionizationEnergies = energies.value(e.atomicNumber).values();
        }
        db.close();
    }
}

QStringList PeriodicTableDB::elementsForMassNumber(unsigned int massNumber) const
{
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

double PeriodicTableDB::oxideFactor(const QString &formula) const
{
    static const QRegularExpression pattern(QStringLiteral("([A-Z][a-z]?)(\\d*)O(\\d*)"));

    QString symbol;
    double m = 1.0;
    double o = 1.0;
    if (formula.size() == 1 || (formula.size() == 2 && formula.at(1) != QLatin1Char('O'))) {
        symbol = formula;
        const auto &oxides = defaultOxides();
        const auto found = oxides.constFind(symbol);
        m = found != oxides.cend() ? found->cations : 0;
        o = found != oxides.cend() ? found->oxygens : 0;
    } else {
        const QRegularExpressionMatch match = pattern.match(formula);
        if (match.hasMatch()) {
            symbol = match.captured(1);
            const int cations = match.captured(2).toInt();
            const int oxygens = match.captured(3).toInt();
            m = cations == 0 ? 1 : cations;
            o = oxygens == 0 ? 1 : oxygens;
        }
    }

    const auto weight = [this](const QString &s) {
        const auto it = m_elements.constFind(s);
        return it == m_elements.cend() ? 0.0 : it->atomicWeight;
    };
    const double wM = weight(symbol);
    const double wO = weight(QStringLiteral("O"));
    return (o * wO + m * wM) / (m * wM);
}

const PeriodicTableDB &PeriodicTable()
{
    static const PeriodicTableDB table;
    return table;
}
