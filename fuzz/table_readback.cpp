// Decoded archive tables read back by the archive processing window: any bytes as the
// chosen table (the first byte also picks which of the tables it is), through every
// question the window asks of a table: the first and last dates, scheme code, whether
// it is current, reading time, record count, and the report grid filled from it.
#include "fuzzsupport.h"
#include "platform/prompter.h"
#include "platform/workprogress.h"
#include "workstation/archives/tablereadback.h"
#include "workstation/archives/tests/fakearchiveform.h"
#include "workstation/core/globaltables.h"
#include "workstation/core/workstationstate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static ScriptedPrompter prompts;   // a table it cannot use is said in a message box
    static ws::WorkstationState state{QStringLiteral("/opt/Veltrano"), QStringLiteral("/opt/Veltrano/veltrano.INI")};
    setPrompter(&prompts);
    prompts.asked.clear();

    const int index = size > 0 ? data[0] % ws::kArchiveTableCount : 0;
    state.tables.ArchiveTablePaths = {};
    state.tables.ArchiveTablePaths[size_t(index)] = fuzz::writeInput(QStringLiteral("table.txt"), data, size);
    const ws::ArchiveTableReadBack readBack(state);
    FakeTableTarget form;
    WorkProgress progress;
    readBack.GetBegEndDate(index);
    readBack.GetTableSchemeCode(index);
    readBack.IsTableCurrent(index);
    readBack.TableReadingDate(index);
    readBack.TableRecordCount(index);
    readBack.GetStructDat(form, index, progress);
    return 0;
}
