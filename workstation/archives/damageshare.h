#pragma once
// How much of a section its decision judged damaged: a statement of a table more than
// half of whose records were damaged says so, so that no one bills from it unawares.
#include "protocol/sectiondamage.h"
#include "workstation/archives/decodestate.h"

namespace archives {

// Notes the records of `damage` judged damaged (a date or a reading) for table kind
// `kind` (0 hourly .. 3 yearly), where a heat system's table of that kind lost more.
void NoteSectionDamage(ArchiveDecodeState &state, int kind, const protocol::SectionDamage &damage);

} // namespace archives
