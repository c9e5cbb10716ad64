#pragma once
// How KM-5 answers become parts of a .km5 dump: the header fields of the version and
// clock answers and of the totals, the 512-byte record made of a record answer, the
// 8-byte event made of an event answer, and the ring and date rules of the sections.
#include "exchange/common/archiveorder.h"
#include "protocol/dumprecords.h"

#include <QByteArray>
#include <QtGlobal>

namespace exchange::km5 {

// Header bytes 0-23 from the version answer: magic, the meter's number bytes, the six
// characters from answer byte 5, and the length of header and configuration.
void setHeaderFromVersion(protocol::DumpHeader &header, const quint8 *answer);
// Header bytes 24-29 (clock), 6 (scheme digit) and 12-15 (scheme codes) from a clock
// answer (KM5_CLOCK, or KM5_TOTALS item 0).
void setHeaderFromClock(protocol::DumpHeader &header, const quint8 *answer);

// Position among heat system 1's header totals of the float at answer byte 5 of
// KM5_TOTALS item 1-5 and 7 (item 7's float at byte 13 goes one place further).
int totalsPosition(int item);
void setHeaderTotals(protocol::DumpHeader &header, int item, const quint8 *answer);

// The dump record of a 72-byte KM5_ARCHIVE_RECORD answer: the 155 bytes of the KM-5
// layout (which depends on the record's scheme number) and 357 zero bytes.
QByteArray dumpRecordFromAnswer(const quint8 *answer);
// The dump event of a 32-byte KM5_EVENT_RECORD answer.
QByteArray dumpEventFromAnswer(const quint8 *answer);

// A section's ring as its header answer describes it.
struct SectionRing {
    bool hasRecords = false;
    bool wrapped = false;
    int lastIndex = 0;     // highest record index
    int newestIndex = 0;   // index of the newest record

    static SectionRing fromHeaderAnswer(const quint8 *answer);
    // Records in the ring: LastIndex + 1 when wrapped, else NewestIndex + 1; 0 when empty.
    int count() const;
    // Ring index of the i-th newest record.
    int indexOf(int i) const { return ringIndexOf(newestIndex, lastIndex, quint32(i)); }
};

// Day, month, two-digit year and hour of a record, for the append search.
struct RecordHour {
    int day = 0, month = 0, year = 0, hour = 0;
    // Later by year, then month, then day, then hour.
    bool laterThan(const RecordHour &o) const;
};
// The date and hour of a dump record's first bytes (plain numbers).
RecordHour hourOfDumpRecord(const QByteArray &record);

} // namespace exchange::km5
