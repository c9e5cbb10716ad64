/*
 * Turns raw KM-5 answers into parts of a dump by copying fields from fixed answer offsets to fixed
 * places in a header, record or event. Clock, record and event answers share one stamp conversion,
 * so their date bytes must stand at the same offsets. The functions that take an answer get a bare
 * pointer without a length, so the caller must pass an answer of full size. The ring and hour
 * helpers work out how many records a section holds and which of two records is later.
 */
#include "exchange/km5/km5dump.h"

#include "exchange/common/answerfields.h"
#include "exchange/km5/km5commands.h"

#include <cstring>

namespace exchange::km5 {

namespace {

constexpr int VersionTextAt = 5;
constexpr int VersionTextSize = 6;
// Answer bytes of a stamp in BCD: day, month, year, then hour, minute, second.
constexpr int StampBytes[6] = {6, 7, 8, 10, 11, 12};
constexpr int SchemeNumberByte = 9;
constexpr int Km5RecordSize = 155;

void stampFromAnswer(const quint8 *answer, quint8 *out)
{
    // A BCD byte 0x23 becomes 23. Answer byte 9 lies between the date and the time and is left
    // out.
    for (int k = 0; k < 6; ++k)
        out[k] = quint8(bcdValue(answer[StampBytes[k]]));
}

} // namespace

void setHeaderFromVersion(protocol::DumpHeader &header, const quint8 *answer)
{
    header.setMagic(protocol::Km5Magic);
    header.subType = 0;
    for (int k = 0; k < 4; ++k)
        header.numberBcd[size_t(k)] = answer[k];
    header.setVersionText(QByteArray(reinterpret_cast<const char *>(answer + VersionTextAt), VersionTextSize));
    header.configLength = protocol::Km5DataOffset;
}

void setHeaderFromClock(protocol::DumpHeader &header, const quint8 *answer)
{
    quint8 stamp[6];
    stampFromAnswer(answer, stamp);
    header.clock = protocol::DumpStamp::read(stamp);
    const int scheme = answer[SchemeNumberByte];
    // The answer counts schemes from 0, the model is a digit character one higher: 0 gives '1', 5
    // gives '6'.
    header.model = quint8('0' + scheme + 1);
    header.schemeCodes = {km5SchemeCode(scheme), protocol::AbsentSchemeCode,
                          protocol::AbsentSchemeCode, protocol::AbsentSchemeCode};
}

int totalsPosition(int item)
{
    switch (item) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    case 4: return 6;
    case 5: return 7;
    case 7: return 8;
    default: return -1;
    }
}

void setHeaderTotals(protocol::DumpHeader &header, int item, const quint8 *answer)
{
    const int at = totalsPosition(item);
    // An item without a place, such as 6, leaves the header untouched.
    if (at < 0)
        return;
    header.totals[0][size_t(at)] = answerFloat(answer, 5);
    if (item == 7)
        header.totals[0][size_t(at + 1)] = answerFloat(answer, 13);
}

QByteArray dumpRecordFromAnswer(const quint8 *a)
{
    QByteArray out(protocol::DumpRecord::Size, '\0');
    quint8 *r = reinterpret_cast<quint8 *>(out.data());
    const int s = a[SchemeNumberByte] + 1;
    // `to` is included: copy(6, 13, 16) moves four bytes to 6-9. Places that no copy reaches keep
    // their zero fill.
    auto copy = [&](int at, int from, int to) { std::memcpy(r + at, a + from, size_t(to - from + 1)); };
    stampFromAnswer(a, r);
    copy(6, 13, 16);
    copy(36, 41, 48);
    copy(s == 6 ? 44 : 48, 53, 56);
    if (s >= 2 && s <= 5)
        copy(52, 57, 60);
    copy(57, 61, 64);
    copy(65, 65, 68);
    copy(97, 29, 36);
    if (s >= 3 && s <= 5)
        copy(105, 37, 40);
    else if (s == 6)
        copy(105, 25, 28);
    copy(109, 17, 24);
    if (s >= 3 && s <= 4)
        copy(117, 25, 28);
    // For s == 6 bytes 25-28 have taken place 105, so bytes 37-40, which s 3-5 put there, go to
    // 121.
    if (s == 6)
        copy(121, 37, 40);
    static_assert(Km5RecordSize <= protocol::DumpRecord::Size, "a KM-5 record fits a dump record");
    return out;
}

QByteArray dumpEventFromAnswer(const quint8 *a)
{
    QByteArray out(protocol::EventRecord::Size, '\0');
    quint8 *e = reinterpret_cast<quint8 *>(out.data());
    stampFromAnswer(a, e);
    e[6] = a[9];
    e[7] = a[5];
    return out;
}

SectionRing SectionRing::fromHeaderAnswer(const quint8 *a)
{
    SectionRing ring;
    ring.hasRecords = (a[8] & 0x40) != 0;
    ring.wrapped = (a[8] & 0x80) != 0;
    ring.lastIndex = a[9] | (a[10] << 8);
    ring.newestIndex = a[11] | (a[12] << 8);
    return ring;
}

int SectionRing::count() const
{
    if (!hasRecords)
        return 0;
    // With lastIndex 99 and newestIndex 9 the ring holds 100 records when wrapped, otherwise 10
    // (indices 0-9).
    return wrapped ? lastIndex + 1 : newestIndex + 1;
}

bool RecordHour::laterThan(const RecordHour &o) const
{
    if (year != o.year)
        return year > o.year;
    if (month != o.month)
        return month > o.month;
    if (day != o.day)
        return day > o.day;
    return hour > o.hour;
}

RecordHour hourOfDumpRecord(const QByteArray &record)
{
    RecordHour h;
    // A record too short for a date yields all zeros, which is later than no other hour.
    if (record.size() < 4)
        return h;
    h.day = quint8(record.at(0));
    h.month = quint8(record.at(1));
    h.year = quint8(record.at(2));
    h.hour = quint8(record.at(3));
    return h;
}

} // namespace exchange::km5
