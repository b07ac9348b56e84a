#pragma once

#include "mirelocore.h"
#include "periodictable/element.h"

#include <QMap>
#include <QString>
#include <QStringList>

class SqliteDatabase;

// The chemical elements with their isotopes and ionization energies, from the SQLite database
// compiled in as ":/elements.db" (its tables as the build read them) or from a database file.
class MIRELO_CORE_EXPORT PeriodicTableDB
{
public:
    // The compiled-in database.
    PeriodicTableDB();
    PeriodicTableDB(const PeriodicTableDB &other) = default;
    PeriodicTableDB(PeriodicTableDB &&other) noexcept = default;
    PeriodicTableDB &operator=(const PeriodicTableDB &other) = default;
    PeriodicTableDB &operator=(PeriodicTableDB &&other) noexcept = default;
    ~PeriodicTableDB() = default;

    // A table read from the SQLite file at databasePath (empty when it cannot be opened).
    static PeriodicTableDB fromDatabase(const QString &databasePath);

    // Symbols of the elements with an isotope of that mass number, most abundant first.
    QStringList elementsForMassNumber(unsigned int massNumber) const;

    // Mass ratio of oxide to element for a formula ("Fe2O3") or a bare symbol ("Fe": its usual oxide).
    double oxideFactor(const QString &formula) const;

    const QMap<QString, Element> &elements() const { return m_elements; }

private:
    struct Empty
    {
    };
    explicit PeriodicTableDB(Empty) {}
    void load(const SqliteDatabase &db);

    QMap<QString, Element> m_elements;
};

// The process-wide periodic table, loaded on the first call.
MIRELO_CORE_EXPORT const PeriodicTableDB &PeriodicTable();
