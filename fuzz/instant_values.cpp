// A meter's instantaneous-values file (Mon/<type><number>/..._Мгновенные.txt) as its
// viewer reads it: any bytes as the file. The caption keeps its three head parts short
// and every row is a list of cells.
#include "fuzzsupport.h"
#include "workstation/core/instantvalues.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::writeInput(QStringLiteral("500_1_Мгновенные.txt"), data, size);
    const ws::InstantValuesTable table = ws::readInstantValues(path);
    fuzz::require(table.error.isEmpty() || table.rows.isEmpty());
    fuzz::require(table.caption.size() <= 3 * 255 + 64);
    return 0;
}
