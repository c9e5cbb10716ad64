/*
 * Turns header fields, ring indexes and record bytes into counts, comparisons and progress
 * percents. The free functions keep no state, and one of them rewrites its caller's buffer. Only
 * the progress gauge remembers anything between calls: its range and the last percent.
 */
#include "exchange/dravel/archiverules.h"

#include <algorithm>

namespace exchange::dravel {

SectionRing ringFromHeader(uint8_t flags, uint16_t newestIndex, uint16_t lastIndex)
{
    SectionRing ring;
    ring.newestIndex = newestIndex;
    ring.lastIndex = lastIndex;
    ring.count = (flags & SectionRingFull) ? uint32_t(lastIndex) : uint32_t(newestIndex) + 1;
    return ring;
}

uint32_t dateRangeCount(int toIndex, int fromIndex, int lastIndex)
{
    if (fromIndex <= toIndex)
        return uint32_t(toIndex - fromIndex + 1);
    // Wrapped range: f to L gives L - f + 1 records and 0 to t gives t + 1. With t = 2, f = 8, L =
    // 9 that is 5.
    return uint32_t(toIndex + lastIndex + 2 - fromIndex);
}

bool IsNewerRecord(const uint8_t *record, const uint8_t *oldNewest)
{
    // Stamp bytes: 0 day, 1 month, 2 year, 3 hour.
    static constexpr int order[] = {2, 1, 0, 3};
    for (int at : order) {
        const int a = int8_t(record[at]);
        const int b = int8_t(oldNewest[at]);
        if (a != b)
            return a > b;
    }
    // Equal stamps count as not newer.
    return false;
}

void ReverseEventBlock(uint8_t *entries)
{
    // Needs 64 writable bytes at `entries`.
    constexpr int Size = protocol::EventRecord::Size;
    for (int i = 0, j = 7; i < j; ++i, --j)
        std::swap_ranges(entries + i * Size, entries + (i + 1) * Size, entries + j * Size);
}

bool isValidEvent(const uint8_t *e)
{
    return e[0] >= 1 && e[0] <= 31 && e[1] >= 1 && e[1] <= 12 && e[3] <= 23 && e[4] <= 59
        && e[5] <= 59;
}

QString sectionAdjective(int section)
{
    switch (section) {
    case protocol::HourlySection: return QStringLiteral("часового");
    case protocol::DailySection: return QStringLiteral("суточного");
    case protocol::MonthlySection: return QStringLiteral("месячного");
    case protocol::YearlySection: return QStringLiteral("годового");
    default: return QString();
    }
}

void ArchiveProgress::setRange(uint32_t maximum)
{
    // Keeps the divisor in advance() nonzero.
    if (maximum != 0)
        maximum_ = maximum;
}

bool ArchiveProgress::advance(uint32_t k, int *percent)
{
    // Widened to 64 bits because 100 * k overflows 32 bits once k passes 42949672.
    const int p = int(uint64_t(100) * k / maximum_);
    if (!posted_.changesTo(p))
        return false;
    *percent = p;
    return true;
}

} // namespace exchange::dravel
