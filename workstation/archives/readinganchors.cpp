#include "workstation/archives/readinganchors.h"

#include "protocol/damagerules.h"
#include "protocol/dumpbytes.h"
#include "protocol/sectiondamage.h"
#include "workstation/archives/decodingsession.h"
#include "workstation/archives/dumpheaderfacts.h"
#include "workstation/archives/recordrow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace archives {

namespace {

constexpr size_t kV1Slot = 4, kV3Slot = 6;

} // namespace

Integrators HeaderIntegrators(const DecodingSession &session, int system, std::array<uint32_t, 8> &bits)
{
    Integrators values{};
    for (size_t slot = 0; slot < values.size(); ++slot) {
        bits[slot] = protocol::le::getU32(session.state.DumpHeader.data() + 80 + 4 * (11 * system + int(slot)));
        float value = 0.0f;
        std::memcpy(&value, &bits[slot], sizeof value);
        values[slot] = double(value);
    }
    // The exchange program and the collector reader put a KM-5's volume total (its
    // totals item 4) into the V3 place of the header, while its records carry the
    // volume as V1 and no V3.
    if (HasKm5Magic(session.state.DumpHeader)) {
        values[kV1Slot] = values[kV3Slot];
        bits[kV1Slot] = bits[kV3Slot];
        values[kV3Slot] = 0.0;
        bits[kV3Slot] = 0;
    }
    return values;
}

ReadingAnchors::ReadingAnchors(const Integrators &header, const std::array<uint32_t, 8> &bits, qint64 readAt)
    : header_(header), bits_(bits), readAt_(readAt)
{
    // An operating time grows by at most an hour an hour.
    mostPerHour_[kTpSlot] = protocol::kDamageRules.operatingHoursPerHour;
}

void ReadingAnchors::add(int kind, AmountRows rows, const Integrators &held, const Integrators &mostPerHour,
                         bool sameAsFiner)
{
    Section s;
    s.kind = kind;
    s.rows = std::move(rows);
    s.held = held;
    s.sameAsFiner = sameAsFiner && !sections_.empty();
    sections_.push_back(std::move(s));
    // The fastest any section of the meter tells (a summer's hours may count little);
    // a section too short to tell sets none.
    for (size_t slot = 0; slot < kTpSlot; ++slot)
        if (std::isfinite(mostPerHour[slot]))
            mostPerHour_[slot] = std::max(mostPerHour_[slot], mostPerHour[slot]);
}

// The reading of the finer section's table at `end`, as it prints: at its newest row,
// less what its rows after `end` print.
Integrators ReadingAnchors::readingAt(const Section &finer, qint64 end)
{
    Integrators reading{};
    for (size_t slot = 0; slot < reading.size(); ++slot)
        reading[slot] = AsARowPrintsIt(finer.anchor[slot] - finer.rows.leftOver[slot], slot);
    for (size_t row = finer.rows.ends.size(); end >= 0 && row-- > 0 && finer.rows.ends[row] > end;)
        for (size_t slot = 0; slot < reading.size(); ++slot)
            reading[slot] = AsARowPrintsIt(reading[slot] - finer.rows.amounts[row][slot], slot);
    return reading;
}

void ReadingAnchors::decide()
{
    const Section *finer = nullptr;
    for (Section &s : sections_) {
        if (!finer) {
            s.anchor = header_;
        } else if (s.sameAsFiner) {
            s.anchor = sections_[size_t(&s - sections_.data()) - 1].anchor;
        } else {
            const Integrators reading = readingAt(*finer, s.rows.newestEnd());
            for (size_t slot = 0; slot < reading.size(); ++slot)
                s.anchor[slot] = reading[slot] + s.rows.leftOver[slot];
        }
        // A section without a row tells nothing of when its amounts were counted.
        if (!finer || !s.rows.ends.empty())
            finer = &s;
    }
    qint64 newest = readAt_;
    for (const Section &s : sections_)
        newest = std::max(newest, s.rows.newestEnd());
    const double hoursRun = newest >= 0 ? protocol::HoursSinceEarliestDate(newest) : 0.0;
    for (size_t slot = 0; slot < header_.size(); ++slot) {
        double lowestStart = std::numeric_limits<double>::infinity();
        for (const Section &s : sections_)
            lowestStart = std::min(lowestStart, s.anchor[slot] - s.held[slot]);
        const double most = mostPerHour_[slot] > 0.0 ? mostPerHour_[slot] : std::numeric_limits<double>::infinity();
        if (protocol::HeaderReadingAnchors(bits_[slot], lowestStart, most, hoursRun))
            continue;
        for (Section &s : sections_)
            s.anchor[slot] = std::numeric_limits<double>::quiet_NaN();
    }
}

Integrators ReadingAnchors::anchor(int kind) const
{
    for (const Section &s : sections_)
        if (s.kind == kind)
            return s.anchor;
    return header_;
}

} // namespace archives
