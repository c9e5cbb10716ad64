// The control-mask file beside the database (<database>.cfg), which the workstation
// reads at start: any bytes as the file. The masks go to the object list's rows whatever
// the file says, and what was read writes back and reads again the same.
#include "fuzzsupport.h"
#include "workstation/core/controlmask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::writeInput(QStringLiteral("veltrano.cfg"), data, size);
    const ws::ControlMaskFile::Contents contents = ws::ControlMaskFile::load(path);
    fuzz::require(contents.entries.size() <= size / 8);
    std::vector<int> keys;
    for (const auto &e : contents.entries)
        keys.push_back(e.key);
    const ws::ControlMaskArray masks = ws::ControlMaskFile::masksFor(contents, keys);
    fuzz::require(masks.size() == keys.size());
    for (int rows : {0, 1, 3})
        fuzz::require(ws::ControlMaskFile::masksFor(contents, std::vector<int>(size_t(rows), 7)).size() == size_t(rows));

    fuzz::require(ws::ControlMaskFile::write(path, masks).isEmpty());
    const ws::ControlMaskArray again = ws::ControlMaskFile::read(path, keys);
    fuzz::require(again.size() == masks.size());
    for (size_t i = 0; i < masks.size(); ++i)
        fuzz::require(again[i].key == masks[i].key && again[i].mask == masks[i].mask);
    return 0;
}
