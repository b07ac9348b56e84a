/*
 * Compiles the written tables into an unnamed namespace and picks one by its exact, case-sensitive
 * name; another name gets an empty table.
 */
#include "periodictable/snapshottable.h"

#include <cstring>
#include <limits>

namespace {

#include "elementssnapshot.inc"

} // namespace

const SnapshotTable &snapshotTable(const char *name)
{
    static const SnapshotTable none = {nullptr, 0, nullptr, 0};
    if (std::strcmp(name, "elements") == 0)
        return kSnapshotTable0;
    if (std::strcmp(name, "isotopes") == 0)
        return kSnapshotTable1;
    if (std::strcmp(name, "ionizationenergies") == 0)
        return kSnapshotTable2;
    return none;
}
