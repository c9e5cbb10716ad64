#pragma once
// Catalogue rows that the workstation puts into every database it opens, and the
// device types a new database starts with.
#include <QString>
#include <array>

namespace dispatcherdb {

// One row of the scheme catalogue ("КодыСхем").
struct SchemeSeedRow {
    QString code;          // КодСхемы (schemecodes.h); the seeded codes begin with a Cyrillic letter
    int digital;           // Цифровое
    const char *name;      // Название
    int flows;             // число расходов
    int temperatures;      // число температур
    int pressures;         // число давлений
    bool heatCounted;      // счет тепла
    const char *formula;   // Формула
};

// The four schemes added at start-up when their code is missing, in this order.
extern const std::array<SchemeSeedRow, 4> SchemeSeedRows;

// Device types added at start-up with the codes DeviceTypeFirstSeedCode + index;
// the archive functions compare device types with these names.
extern const std::array<const char *, 3> DeviceTypeNames;
constexpr int DeviceTypeFirstSeedCode = 4;

// The polled meter families; a new database gets them as device types 1, 2 and 3,
// so that its objects can be polled at all.
extern const std::array<const char *, 3> FamilyNames;

} // namespace dispatcherdb
