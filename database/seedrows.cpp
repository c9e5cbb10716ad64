/*
 * Holds the constant rows that the start-up seeding inserts and the catalogue text lists.
 */
#include "database/seedrows.h"

#include "database/schemecodes.h"

namespace dispatcherdb {

const std::array<SchemeSeedRow, 4> SchemeSeedRows = {{
    {schemecode::M3zv, 23, "Закрытая трехпоточная", 3, 3, 3, true, "Q=M1*(h1-h2), M2, Mп"},
    {schemecode::M2zv, 24, "Закрытая двухпоточная", 2, 2, 2, true, "Q=M1*(h1-h2)"},
    {schemecode::M3vp, 25, "Закрытая трехпоточная", 3, 3, 3, true, "Q=M1*(h1-h2)+Mп*(h2-hx)"},
    {schemecode::M1z, 16, "Закрытая однопоточная", 1, 2, 2, true, "Q=M1*(h1-h2)"},
}};

// The position sets the code: "SA-94" at index 1 gets 4 + 1 = 5, so reordering changes the codes
// new rows ask for.
const std::array<const char *, 3> DeviceTypeNames = {"Верилон-ВК", "SA-94", "ВИС.Т"};

const std::array<const char *, 3> FamilyNames = {"Дравел", "КМ-5", "ТЭМ-106"};

} // namespace dispatcherdb
