#pragma once
// Rules of a Dravel archive reading that need no link: where the k-th newest record
// of a ring lies, how many records a section (or a date range of it) holds, the
// order of an event block, which events are valid, which record or event is the
// newer, and when a progress percent goes out.
#include "exchange/common/archiveorder.h"
#include "protocol/dumprecords.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace exchange::dravel {

// One section's ring as its header answer (or a resume state) describes it.
struct SectionRing {
    uint32_t count = 0;        // C: records to read
    uint16_t newestIndex = 0;  // N
    uint16_t lastIndex = 0;    // L: highest index of the ring

    // Ring index of the k-th newest record (k = 0 the newest).
    int indexOf(uint32_t k) const { return ringIndexOf(newestIndex, lastIndex, k); }
};

// Answer bits of the section header (command 14, answer byte 5).
constexpr uint8_t SectionHasRecords = 0x20;
constexpr uint8_t SectionRingFull = 0x80;

// Section header answer: flags byte, N, L. A full ring holds L records, else N + 1.
SectionRing ringFromHeader(uint8_t flags, uint16_t newestIndex, uint16_t lastIndex);

// Records from the from-date index f up to the to-date index t of a ring with
// highest index L, wrapping past L when f > t.
uint32_t dateRangeCount(int toIndex, int fromIndex, int lastIndex);

// Answers of the date search (command 18, answer byte 5).
enum DateSearchAnswer : uint8_t { DateFound = 0, DateNothingRecorded = 5, DateArchiveFault = 255 };

// The record's stamp is later than the old file's newest record of the section,
// comparing year, month, day and hour in that order as signed bytes.
bool IsNewerRecord(const uint8_t *record, const uint8_t *oldNewest);

// Reverses the order of the eight 8-byte entries of a block answer (in place).
void ReverseEventBlock(uint8_t *entries);

// Day 1-31, month 1-12, hour 0-23, minute 0-59, second 0-59; the year is not tested.
bool isValidEvent(const uint8_t *event);

// Which of two events is the older: exchange::isOlderEvent.

// "часового", "суточного", "месячного", "годового" for sections 0-3.
QString sectionAdjective(int section);

// The reading's progress gauge and the percent posted to the workstation. The range
// starts at 0..3; a range of 0 is not applied. One last-posted value serves the whole
// reading and starts at 0, so a percent goes out only when it changes.
class ArchiveProgress {
public:
    void setRange(uint32_t maximum);
    uint32_t maximum() const { return maximum_; }
    // The percent of position k; true (with *percent) when it differs from the last one
    // posted, which it then becomes.
    bool advance(uint32_t k, int *percent);

private:
    uint32_t maximum_ = 3;
    PostedPercent posted_;
};

} // namespace exchange::dravel
