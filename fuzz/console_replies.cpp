// The remote console's replies from the device: the full display, a single line and
// the limits block. Whatever comes, the display stays inside its two lines of 24
// characters, and the limits touch only their own parameter places.
#include "console/core/displayreply.h"
#include "fuzzsupport.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray reply = fuzz::bytesOf(data, size);
    const console::DisplayLines d = console::decodeDisplayReply(reply);
    const int n = console::DisplayLineLength;
    fuzz::require(d.line1.size() <= n && d.line2.size() <= n);
    fuzz::require(d.cursor >= 0 && d.cursor < n && d.fieldStart >= 0 && d.fieldStart < n);
    fuzz::require(d.fieldLength >= 0 && d.fieldStart + d.fieldLength <= n);
    fuzz::require(d.secondLine == 0 || d.secondLine == 1);

    fuzz::require(console::decodeLineReply(reply).size() == n);

    console::ParamValues values;
    values.fill(NAN);
    console::decodeLimitsBlock(reply, values);
    for (size_t k = 0; k < values.size(); ++k) {
        const bool own = k == 15 || k == 29 || k == 18 || k == 32 || k == 22 || k == 36;
        fuzz::require(own || std::isnan(values[k]));
    }
    return 0;
}
