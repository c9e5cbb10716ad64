/*
 * Answers the request frames of a simulated meter and works out the dump that a reading of it
 * should give. answer() picks the reply by command. Archive records are not stored but computed
 * from a ring's counters, the clock and, when set, a season or a story. expectedDump() converts
 * those same record answers, so replies and dump agree. A record has a running number, seq, and
 * lies in slot seq modulo the ring's capacity. Setters, getters and expectedDump() take the mutex;
 * answer() and the helpers it calls do not.
 */
#include "simulators/km5.h"

#include "protocol/km5frame.h"
#include "protocol/requestframe.h"

#include <QStringList>
#include <cmath>
#include <cstring>

namespace sim {

namespace {

using namespace protocol::km5;

// Compared with what versionNumberOf() gives: "02.09" is 209 and leaves the clock command without
// an answer.
constexpr int ClockCommandVersion = 210;

// Header bits of a section answer (byte 8).
constexpr uint8_t HasRecords = 0x40;
constexpr uint8_t RingWrapped = 0x80;
constexpr uint8_t SearchFound = 0x40;

// Scheme number -> numeric scheme code of the header; 63 = no scheme.
constexpr uint8_t NoScheme = 63;
// Indexed by scheme_ from 0; a scheme of 6 or more has no entry, and expectedDump() writes
// NoScheme for it.
constexpr std::array<uint8_t, 6> SchemeCodes = {32, 18, 63, 33, 63, 63};

// The dump is a 256-byte header, 640 bytes of memory and then the sections, so the data start at
// 256 + 640 = 896. A change to one of these three has to be carried into the others.
constexpr int DumpHeaderBytes = 256;
constexpr int DumpDataStart = 896;
constexpr int ConfigBytes = 640;
constexpr int RecordBytes = 512;
constexpr int EventBytes = 8;

uint8_t bcd(int value)
{
    return uint8_t(((value / 10) % 10) << 4 | (value % 10));
}

int fromBcd(uint8_t b)
{
    return (b >> 4) * 10 + (b & 0x0F);
}

void putFloat(QByteArray &bytes, int at, float value)
{
    // Shifting the bits out, lowest byte first, gives the same order on any host: 1.0f is
    // 0x3F800000 and is stored as 00 00 80 3F.
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int k = 0; k < 4; ++k)
        bytes[at + k] = char(uint8_t(bits >> (8 * k)));
}

void putU16(QByteArray &bytes, int at, int value)
{
    bytes[at] = char(uint8_t(value));
    bytes[at + 1] = char(uint8_t(value >> 8));
}

void putU32(QByteArray &bytes, int at, uint32_t value)
{
    for (int k = 0; k < 4; ++k)
        bytes[at + k] = char(uint8_t(value >> (8 * k)));
}

uint32_t getU32(const QByteArray &bytes, int at)
{
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k)
        v = (v << 8) | uint8_t(bytes.at(at + k));
    return v;
}

uint8_t byteAt(const QByteArray &bytes, int at)
{
    // The cast matters where char is signed: 0xF0 has to read as 240, not as -16, in the sums and
    // shifts that use it.
    return uint8_t(bytes.at(at));
}

// Stamp fields in BCD: date at `dateAt` (day, month, year), time at `timeAt`.
void putStamp(QByteArray &bytes, int dateAt, int timeAt, const QDateTime &t)
{
    bytes[dateAt] = char(bcd(t.date().day()));
    bytes[dateAt + 1] = char(bcd(t.date().month()));
    bytes[dateAt + 2] = char(bcd(t.date().year() % 100));
    bytes[timeAt] = char(bcd(t.time().hour()));
    bytes[timeAt + 1] = char(bcd(t.time().minute()));
    bytes[timeAt + 2] = char(bcd(t.time().second()));
}

void putStampFields(QByteArray &bytes, int dateAt, int timeAt, const std::array<int, 6> &t)
{
    for (int k = 0; k < 3; ++k) {
        // The six fields are day, month, two-digit year, hour, minute and second. Date and time
        // are placed separately because answers keep another byte between them.
        bytes[dateAt + k] = char(bcd(t[size_t(k)]));
        bytes[timeAt + k] = char(bcd(t[size_t(3 + k)]));
    }
}

// A float as the program stores it: infinity and NaN become -1.
float stored(float value)
{
    return std::isfinite(value) ? value : -1.0f;
}

// Copies answer bytes [from, to] into the dump record at `at`.
void copyRange(QByteArray &record, int at, const QByteArray &a, int from, int to)
{
    for (int k = from; k <= to; ++k)
        record[at + k - from] = a.at(k);
}

// The 512-byte dump record made of a 72-byte record answer.
QByteArray dumpRecordOf(const QByteArray &a)
{
    QByteArray r(RecordBytes, '\0');
    // Byte 9 holds the scheme counted from 0, so s is one more. It decides where some fields go:
    // bytes 53 to 56 land at 44 for s = 6 and at 48 otherwise. What is not copied stays 0.
    const int s = byteAt(a, 9) + 1;
    // Position 9 is skipped because it holds no part of the stamp. The answer is in BCD and the
    // dump in plain numbers: 0x23 is stored as 23.
    const int stampFrom[6] = {6, 7, 8, 10, 11, 12};
    for (int k = 0; k < 6; ++k)
        r[k] = char(fromBcd(byteAt(a, stampFrom[k])));
    copyRange(r, 6, a, 13, 16);
    copyRange(r, 36, a, 41, 48);
    if (s == 6)
        copyRange(r, 44, a, 53, 56);
    else
        copyRange(r, 48, a, 53, 56);
    if (s >= 2 && s <= 5)
        copyRange(r, 52, a, 57, 60);
    copyRange(r, 57, a, 61, 64);
    copyRange(r, 65, a, 65, 68);
    copyRange(r, 97, a, 29, 36);
    if (s >= 3 && s <= 5)
        copyRange(r, 105, a, 37, 40);
    else if (s == 6)
        copyRange(r, 105, a, 25, 28);
    copyRange(r, 109, a, 17, 24);
    if (s >= 3 && s <= 4)
        copyRange(r, 117, a, 25, 28);
    if (s == 6)
        copyRange(r, 121, a, 37, 40);
    return r;
}

// The 8-byte dump event made of a 32-byte event answer.
QByteArray dumpEventOf(const QByteArray &a)
{
    QByteArray e(EventBytes, '\0');
    const int stampFrom[6] = {6, 7, 8, 10, 11, 12};
    for (int k = 0; k < 6; ++k)
        e[k] = char(fromBcd(byteAt(a, stampFrom[k])));
    e[6] = a.at(9);
    e[7] = a.at(5);
    return e;
}

// (year, month, day, hour) of a dump record or event, for "later than".
quint32 hourKey(const QByteArray &stamp)
{
    // The year takes the top byte, then month, day and hour, so comparing keys compares moments:
    // 15.01.24 at 12h gives 0x18010F0C. Minutes do not count. Both sides must hold plain numbers,
    // not one of them BCD.
    return (quint32(byteAt(stamp, 2)) << 24) | (quint32(byteAt(stamp, 1)) << 16)
        | (quint32(byteAt(stamp, 0)) << 8) | byteAt(stamp, 3);
}

bool eventOlder(const QByteArray &e, const QByteArray &than)
{
    // Unlike hourKey() this goes down to the second, since one hour can hold several events. Equal
    // stamps do not count as older.
    const quint32 day = (quint32(byteAt(e, 2)) << 16) | (quint32(byteAt(e, 1)) << 8) | byteAt(e, 0);
    const quint32 thanDay =
        (quint32(byteAt(than, 2)) << 16) | (quint32(byteAt(than, 1)) << 8) | byteAt(than, 0);
    if (day != thanDay)
        return day < thanDay;
    auto seconds = [](const QByteArray &x) {
        return byteAt(x, 3) * 3600 + byteAt(x, 4) * 60 + byteAt(x, 5);
    };
    return seconds(e) < seconds(than);
}

// "02.10" -> 210.
int versionNumberOf(const QByteArray &v)
{
    // A text that is too short counts as version 0. Positions 0, 1, 3 and 4 are read as digits;
    // the separator and a sixth character are not looked at.
    if (v.size() < 5)
        return 0;
    return (v.at(0) - '0') * 1000 + (v.at(1) - '0') * 100 + (v.at(3) - '0') * 10 + (v.at(4) - '0');
}

bool parseFloatList(const QString &text, int count, QList<float> &out)
{
    // Empty pieces are dropped, so "1,,2," counts as two values. After a failure the list may be
    // partly filled, and callers use it just on success.
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.size() != count)
        return false;
    out.clear();
    for (const QString &p : parts) {
        bool ok = false;
        out.append(p.trimmed().toFloat(&ok));
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

Km5Meter::Km5Meter(uint32_t number)
    : SimulatedDevice(number), clock_(QDate(2024, 1, 15), QTime(12, 30, 45))
{
    for (int i = 0; i < InstantCount; ++i)
        instant_[i] = float(i + 1) * 1.25f;
    const int defaults[SectionCount][2] = {{30, 1000}, {10, 100}, {3, 48}, {1, 10}, {6, 100}};
    for (int h = 0; h < SectionCount; ++h) {
        rings_[h].written = defaults[h][0];
        rings_[h].capacity = defaults[h][1];
    }
}

QString Km5Meter::kind() const
{
    return QStringLiteral("km5");
}

void Km5Meter::setVersion(const QByteArray &text)
{
    QMutexLocker lock(&mutex());
    // The dump has six bytes for the version, from 16 up to the next field at 22; a longer text
    // would reach into that field.
    version_ = text.left(6);
}

QByteArray Km5Meter::version() const
{
    QMutexLocker lock(&mutex());
    return version_;
}

int Km5Meter::versionNumber() const
{
    return versionNumberOf(version());
}

void Km5Meter::setFlagsByte(uint8_t value)
{
    QMutexLocker lock(&mutex());
    flags_ = value;
}

void Km5Meter::setScheme(uint8_t scheme)
{
    QMutexLocker lock(&mutex());
    scheme_ = scheme;
}

void Km5Meter::setClock(const QDateTime &clock)
{
    QMutexLocker lock(&mutex());
    clock_ = clock;
    // A season is built from its first day and the clock, so moving the clock has to rebuild its
    // rings and totals.
    applySeason();
}

QDateTime Km5Meter::clock() const
{
    QMutexLocker lock(&mutex());
    return clock_;
}

void Km5Meter::setInstant(int i, float value)
{
    QMutexLocker lock(&mutex());
    if (i >= 0 && i < InstantCount)
        instant_[i] = value;
}

float Km5Meter::instant(int i) const
{
    QMutexLocker lock(&mutex());
    return i >= 0 && i < InstantCount ? instant_[i] : 0.0f;
}

void Km5Meter::setParameter(int code, float value)
{
    QMutexLocker lock(&mutex());
    parameters_.insert(code, value);
}

float Km5Meter::parameter(int code) const
{
    QMutexLocker lock(&mutex());
    // A code that was not set still gives a value of its own: code 10 gives 2.5. answer() repeats
    // this formula, so both must change together.
    return parameters_.value(code, float(code) / 4.0f);
}

void Km5Meter::setTotal(int item, float value)
{
    QMutexLocker lock(&mutex());
    totals_.insert(item, value);
}

float Km5Meter::total(int item) const
{
    QMutexLocker lock(&mutex());
    return totals_.value(item, float(item) * 100.5f);
}

void Km5Meter::setMemory(int address, uint8_t value)
{
    QMutexLocker lock(&mutex());
    memory_.insert(address & 0xFFFF, value);
}

uint8_t Km5Meter::memory(int address) const
{
    QMutexLocker lock(&mutex());
    // Memory that was not set reads as a pattern: address 40 gives 40 * 7 + 3 = 283, cut to 27.
    // answer() and expectedDump() repeat the formula and have to agree with it.
    return memory_.value(address & 0xFFFF, uint8_t(((address & 0xFFFF) * 7 + 3) & 0xFF));
}

void Km5Meter::setRing(int section, int written, int capacity)
{
    QMutexLocker lock(&mutex());
    if (section < 0 || section >= SectionCount)
        return;
    rings_[section].written = qMax(0, written);
    // The capacity is used as a divisor, so it is at least 1. The top is 65536 because slot
    // numbers travel in 16 bits.
    rings_[section].capacity = qBound(1, capacity, 65536);
    rings_[section].newest = QDateTime();
}

int Km5Meter::written(int section) const
{
    QMutexLocker lock(&mutex());
    return rings_[section].written;
}

int Km5Meter::capacity(int section) const
{
    QMutexLocker lock(&mutex());
    return rings_[section].capacity;
}

void Km5Meter::addRecords(int section, int count)
{
    QMutexLocker lock(&mutex());
    Ring &ring = rings_[section];
    // The newest record moves `count` periods on from the old newest one.
    QDateTime t = stampOf(section, ring.written - 1);
    // The old newest stamp has to be fetched before this, because stampOf() counts back from the
    // written count.
    ring.written += count;
    for (int k = 0; k < count; ++k) {
        switch (section) {
        case 0: t = t.addSecs(3600); break;
        case 1: t = t.addDays(1); break;
        case 2: t = t.addMonths(1); break;
        case 3: t = t.addYears(1); break;
        default: t = t.addSecs(37 * 60 + 13); break;
        }
    }
    ring.newest = t;
}

int Km5Meter::newestIndex(int section) const
{
    QMutexLocker lock(&mutex());
    const Ring &ring = rings_[section];
    return ring.written == 0 ? 0 : (ring.written - 1) % ring.capacity;
}

// Stamp of the seq-th record: one period per record back from the newest one, which
// (until records are added) lies just before the clock.
QDateTime Km5Meter::stampOf(int section, int seq) const
{
    const Ring &ring = rings_[section];
    QDateTime newest = ring.newest;
    if (!newest.isValid()) {
        const QDate d = clock_.date();
        switch (section) {
        case 0: newest = QDateTime(d, QTime(clock_.time().hour(), 0)); break;
        case 1: newest = QDateTime(d, QTime(0, 0)); break;
        case 2: newest = QDateTime(QDate(d.year(), d.month(), 1), QTime(0, 0)); break;
        case 3: newest = QDateTime(QDate(d.year(), 1, 1), QTime(0, 0)); break;
        default: newest = clock_.addSecs(-(11 * 60 + 7)); break;
        }
    }
    // This is 0 for the newest record. With the clock at 12:30:45 and no records added, the newest
    // hourly stamp is 12:00, and back = 2 gives 10:00.
    const int back = ring.written - 1 - seq;
    switch (section) {
    case 0: return newest.addSecs(-3600LL * back);
    case 1: return newest.addDays(-back);
    case 2: return newest.addMonths(-back);
    case 3: return newest.addYears(-back);
    default: return newest.addSecs(-qint64(37 * 60 + 13) * back);
    }
}

int Km5Meter::oldestSeq(int section) const
{
    const Ring &ring = rings_[section];
    // Once the ring has gone round, the lower numbers are overwritten: 100 written into 48 slots
    // leave the records 52 to 99.
    return qMax(0, ring.written - ring.capacity);
}

int Km5Meter::seqAtIndex(int section, int index) const
{
    const Ring &ring = rings_[section];
    if (ring.written == 0 || index < 0 || index >= ring.capacity)
        return -1;
    const int newest = (ring.written - 1) % ring.capacity;
    // Steps back from the newest slot; adding the capacity keeps the difference from going
    // negative. With 100 written into 48 slots the newest slot is 3, and slot 10 gives (3 - 10 +
    // 48) % 48 = 41, so record 99 - 41 = 58. Back again, 58 % 48 is 10.
    const int back = (newest - index + ring.capacity) % ring.capacity;
    const int seq = ring.written - 1 - back;
    // A slot not filled yet works out below the oldest number: with 3 written, slot 5 of 48 gives
    // back = 45 and seq = -43, hence -1.
    return seq >= oldestSeq(section) ? seq : -1;
}

QByteArray Km5Meter::head(uint8_t command, int length) const
{
    // Two bytes short of the full length, as finish() adds the check bytes. Bytes 0 to 3 carry the
    // meter number and byte 4 the command; the rest stays 0 until a caller fills it.
    QByteArray body(length - 2, '\0');
    uint8_t n[4];
    protocol::encodeBcdNumber(number(), n);
    for (int k = 0; k < 4; ++k)
        body[k] = char(n[k]);
    body[4] = char(command);
    return body;
}

QByteArray Km5Meter::finish(QByteArray body) const
{
    return protocol::withCheckBytes(body);
}

QByteArray Km5Meter::versionAnswer() const
{
    QByteArray a = head(KM5_VERSION, ShortAnswerLength);
    a.replace(5, version_.size(), version_);
    return finish(a);
}

QByteArray Km5Meter::clockAnswer(uint8_t command, int length) const
{
    QByteArray a = head(command, length);
    putStamp(a, 6, 10, clock_);
    a[9] = char(scheme_);
    return finish(a);
}

QByteArray Km5Meter::totalsAnswer(uint8_t item) const
{
    if (item == 0)
        return clockAnswer(KM5_TOTALS, ShortAnswerLength);
    // Items 6 and 8 cannot be asked for by themselves: 8 travels with 7, and 6 gets no answer.
    if (!(item >= 1 && item <= 5) && item != 7)
        return QByteArray();
    QByteArray a = head(KM5_TOTALS, ShortAnswerLength);
    a[5] = char(item);
    putFloat(a, 5, totals_.value(item, float(item) * 100.5f));
    if (item == 7)
        putFloat(a, 13, totals_.value(8, 8 * 100.5f));
    return finish(a);
}

QByteArray Km5Meter::headerAnswer(int section) const
{
    const Ring &ring = rings_[section];
    QByteArray a = head(KM5_ARCHIVE_HEADER, ShortAnswerLength);
    a[5] = char(section);
    if (ring.written > 0) {
        // A ring that is just full has not wrapped yet: 48 written into 48 slots leave the bit
        // clear, and the 49th record sets it.
        a[8] = char(HasRecords | (ring.written > ring.capacity ? RingWrapped : 0));
        putU16(a, 9, ring.capacity - 1);
        putU16(a, 11, (ring.written - 1) % ring.capacity);
    }
    return finish(a);
}

// Finds the record of the asked date and hour, else the oldest one after it.
QByteArray Km5Meter::searchAnswer(int section, const QByteArray &request) const
{
    const Ring &ring = rings_[section];
    QByteArray asked(4, '\0');
    asked[0] = request.at(6);   // day
    asked[1] = request.at(7);   // month
    asked[2] = request.at(8);   // year
    asked[3] = request.at(9);   // hour
    // The asked date is taken as plain numbers, the form recordStamp() returns, although the stamp
    // in the answer is BCD.
    const quint32 askedKey = hourKey(asked);
    int found = -1;
    // Walks up from the oldest record, so the first match is the earliest one at or after the
    // asked hour. This relies on stamps rising with seq. Without a match byte 5 of the answer
    // stays 0.
    for (int seq = oldestSeq(section); seq < ring.written; ++seq) {
        const std::array<int, 6> t = recordStamp(section, seq);
        QByteArray s(4, '\0');
        for (int k = 0; k < 4; ++k)
            s[k] = char(t[size_t(k)]);
        if (hourKey(s) >= askedKey) {
            found = seq;
            break;
        }
    }
    QByteArray a = head(KM5_ARCHIVE_SEARCH, ShortAnswerLength);
    if (found >= 0) {
        a[5] = char(SearchFound);
        putU16(a, 6, found % ring.capacity);
        putStampFields(a, 9, 13, recordStamp(section, found));
    }
    return finish(a);
}

QByteArray Km5Meter::recordAnswerLocked(int section, int seq) const
{
    const std::array<int, 6> t = recordStamp(section, seq);
    if (section == EventSection) {
        QByteArray a = head(KM5_EVENT_RECORD, ShortAnswerLength);
        // Made-up codes that follow from the number: event 3 gets 0x80 | 4 = 0x84 and event 40
        // gets 0x01. A season replaces this byte and byte 9 below.
        a[5] = char(((seq % 2) ? 0x80 : 0x00) | (seq % 40 + 1));
        putStampFields(a, 6, 10, t);
        a[9] = char(seq % 4);
        if (season_) {
            const MeteringStory::Event e = season_->events().value(seq);
            a[5] = char(e.code);
            a[9] = char(e.channel);
        }
        return finish(a);
    }
    QByteArray a = head(KM5_ARCHIVE_RECORD, LongAnswerLength);
    a[5] = char(section);
    putStampFields(a, 6, 10, t);
    if (season_) {
        putSeasonValues(a, section, seq);
        return finish(a);
    }
    if (hasStory_) {
        a[9] = char(scheme_);
        const float hours[4] = {1.0f, 24.0f, 720.0f, 8760.0f};
        // The section is at most 3 here, as events have returned above. Amounts in a story are per
        // hour and are scaled, so m1 = 2 gives 48 in a daily record, while t1 and p1 go in
        // unscaled. A month counts as 720 hours whatever its length.
        const float n = hours[section];
        const std::pair<int, float> fields[] = {{13, story_.tatm}, {17, story_.p1}, {21, story_.p2},
                                                {29, story_.t1},   {33, story_.t2}, {41, story_.m1 * n},
                                                {45, story_.m2 * n}, {53, story_.v1 * n}, {61, story_.q * n},
                                                {65, n}};
        for (const auto &f : fields)
            putFloat(a, f.first, f.second);
        return finish(a);
    }
    // Every scheme's record layout occurs along a ring.
    a[9] = char(seq % 6);
    // The filler depends on section, number and position, and stops where the check bytes begin:
    // section 1, number 2, byte 13 gives 31 + 14 + 169 = 214.
    for (int j = 13; j < LongAnswerLength - 2; ++j)
        a[j] = char(uint8_t(section * 31 + seq * 7 + j * 13));
    return finish(a);
}

void Km5Meter::setSeason(const QDate &first)
{
    QMutexLocker lock(&mutex());
    seasonStart_ = first;
    applySeason();
}

void Km5Meter::applySeason()
{
    // An invalid first day switches the season off; rings and totals then keep what the last
    // season put there.
    if (!seasonStart_.isValid()) {
        season_.reset();
        return;
    }
    season_ = std::make_shared<const MeteringStory>(seasonStart_, clock_, number());
    static constexpr int capacities[SectionCount] = {745, 400, 48, 10, 512};
    for (int h = 0; h < SectionCount; ++h) {
        // This replaces what setRing() and addRecords() had set. The written count equals the
        // season's own count, so that seq is also the index into its periods or events.
        rings_[h].capacity = capacities[h];
        rings_[h].written = h == EventSection ? int(season_->events().size()) : int(season_->periods(h).size());
        rings_[h].newest = QDateTime();
    }
    // The totals the meter shows at its clock.
    const std::array<float, 5> totals = km5SeasonTotals(*season_, number());
    // Items 1 to 5 are overwritten, while 7 and 8 keep their set or default values.
    for (int item = 1; item <= 5; ++item)
        totals_.insert(item, totals[size_t(item - 1)]);
}

std::array<float, 5> km5SeasonTotals(const MeteringStory &season, uint32_t number)
{
    const MeteringStory::Readings r = season.readingsAfter(0, season.hourCount());
    // Varies the past before the season by meter number, from 1.0 to 1.6: number 10 has 10 % 7 =
    // 3, so the factor is 1.3 and the first total is 6760 + r.q.
    const double before = 1.0 + double(number % 7) / 10.0;
    return {float(5200.0 * before + r.q), float(160000.0 * before + r.m1), float(157600.0 * before + r.m2),
            float(166000.0 * before + r.v1), float(26000.0 * before + r.tp)};
}

std::array<int, 6> Km5Meter::recordStamp(int section, int seq) const
{
    QDateTime t = stampOf(section, seq);
    if (season_ && section == EventSection)
        t = season_->events().value(seq).at;
    if (season_ && section != EventSection) {
        int day = 0, month = 0, year = 0, hour = 0;
        season_->stampOf(season_->periods(section).value(seq), &day, &month, &year, &hour);
        return {day, month, year % 100, hour, 0, 0};
    }
    return {t.date().day(), t.date().month(), t.date().year() % 100, t.time().hour(), t.time().minute(),
            t.time().second()};
}

// A season's record: the amounts of its hours, their means, the meter's own scheme.
void Km5Meter::putSeasonValues(QByteArray &a, int section, int seq) const
{
    const MeteringStory::Period period = season_->periods(section).value(seq);
    // Amounts are differences of two running readings, so a period from hour 24 to endHour 48
    // covers 24 hours. Subtracting in double and narrowing to float afterwards keeps a small
    // amount from being lost against a large reading.
    const MeteringStory::Readings from = season_->readingsAfter(0, period.firstHour);
    const MeteringStory::Readings to = season_->readingsAfter(0, period.endHour);
    const MeteringStory::Means m = season_->means(0, period);
    a[9] = char(scheme_);
    const std::pair<int, double> fields[] = {
        {13, m.tOut}, {17, m.p1}, {21, m.p2}, {29, m.t1}, {33, m.t2}, {37, m.t3},
        {41, to.m1 - from.m1}, {45, to.m2 - from.m2}, {53, to.v1 - from.v1}, {57, to.v2 - from.v2},
        {61, to.q - from.q}, {65, to.tp - from.tp}};
    for (const auto &f : fields)
        putFloat(a, f.first, float(f.second));
}

void Km5Meter::setStory(const Story &story)
{
    QMutexLocker lock(&mutex());
    story_ = story;
    hasStory_ = true;
}

QByteArray Km5Meter::recordAnswer(int section, int seq) const
{
    QMutexLocker lock(&mutex());
    return recordAnswerLocked(section, seq);
}

QByteArray Km5Meter::recordAt(int section, int index) const
{
    const int seq = seqAtIndex(section, index);
    return seq < 0 ? QByteArray() : recordAnswerLocked(section, seq);
}

QByteArray Km5Meter::answer(const QByteArray &request)
{
    // An empty result stands for no answer. It also covers unknown commands, sections out of range
    // and slots without a record below.
    if (request.size() != protocol::RequestFrameSize || !addressedToMe(request))
        return QByteArray();
    const uint8_t p5 = uint8_t(request.at(5));
    // Low byte first. For records and events this is the slot number, for memory the first
    // address.
    const int index = uint8_t(request.at(6)) | (uint8_t(request.at(7)) << 8);
    switch (uint8_t(request.at(4))) {
    case KM5_VERSION:
        return versionAnswer();
    case KM5_FLAGS: {
        QByteArray a = head(KM5_FLAGS, ShortAnswerLength);
        a[9] = char(flags_);
        return finish(a);
    }
    case KM5_INSTANT: {
        QByteArray a = head(KM5_INSTANT, LongAnswerLength);
        for (int i = 0; i < InstantCount; ++i)
            putFloat(a, 5 + 4 * i, instant_[i]);
        return finish(a);
    }
    case KM5_TOTALS:
        return totalsAnswer(p5);
    case KM5_PARAMETER: {
        if (uint8_t(request.at(6)) != 4)
            return QByteArray();
        QByteArray a = head(KM5_PARAMETER, ShortAnswerLength);
        putFloat(a, 5, parameters_.value(p5, float(p5) / 4.0f));
        return finish(a);
    }
    case KM5_CLOCK:
        return versionNumberOf(version_) >= ClockCommandVersion ? clockAnswer(KM5_CLOCK, LongAnswerLength)
                                                                : QByteArray();
    case KM5_MEMORY: {
        const int length = uint8_t(request.at(8));
        if (length != 20)
            return QByteArray();
        QByteArray a = head(KM5_MEMORY, ShortAnswerLength);
        for (int k = 0; k < length; ++k) {
            const int address = (index + k) & 0xFFFF;
            a[9 + k] = char(memory_.value(address, uint8_t((address * 7 + 3) & 0xFF)));
        }
        return finish(a);
    }
    case KM5_ARCHIVE_HEADER:
        return p5 < SectionCount ? headerAnswer(p5) : QByteArray();
    case KM5_ARCHIVE_SEARCH:
        return p5 < EventSection ? searchAnswer(p5, request) : QByteArray();
    case KM5_ARCHIVE_RECORD:
        return p5 < EventSection ? recordAt(p5, index) : QByteArray();
    case KM5_EVENT_RECORD:
        return p5 == EventSection ? recordAt(EventSection, index) : QByteArray();
    default:
        return QByteArray();
    }
}

QByteArray Km5Meter::expectedDump(const DumpOptions &options) const
{
    QMutexLocker lock(&mutex());
    QByteArray header(DumpHeaderBytes, '\0');
    header.replace(0, 6, "KM-5  ");
    header[6] = char(uint8_t('0' + scheme_ + 1));
    uint8_t n[4];
    protocol::encodeBcdNumber(number(), n);
    for (int k = 0; k < 4; ++k)
        header[8 + k] = char(n[k]);
    header[12] = char(scheme_ < SchemeCodes.size() ? SchemeCodes[scheme_] : NoScheme);
    header[13] = header[14] = header[15] = char(NoScheme);
    header.replace(16, version_.size(), version_);
    putU16(header, 22, DumpDataStart);
    header[24] = char(clock_.date().day());
    header[25] = char(clock_.date().month());
    header[26] = char(clock_.date().year() % 100);
    header[27] = char(clock_.time().hour());
    header[28] = char(clock_.time().minute());
    header[29] = char(clock_.time().second());
    // A 0 marks a field written as 0.0; the other entries are item numbers, so the float at 80 + 4
    // * 6 = 104 holds item 4.
    const int totalItems[11] = {1, 2, 3, 0, 0, 0, 4, 5, 7, 8, 0};
    for (int j = 0; j < 11; ++j) {
        const float v = totalItems[j] == 0 ? 0.0f : stored(totals_.value(totalItems[j], totalItems[j] * 100.5f));
        putFloat(header, 80 + 4 * j, v);
    }

    QByteArray body;
    for (int a = 0; a < ConfigBytes; ++a)
        body.append(char(memory_.value(a, uint8_t((a * 7 + 3) & 0xFF))));

    const QByteArray &prev = options.previous;
    auto prevSection = [&](int h, int entrySize) {
        // Without an earlier dump each section starts empty. Otherwise offset and count come from
        // the directory that is also written below, 8 bytes per section from byte 32 on, with the
        // count in entries, not bytes.
        if (prev.size() < DumpHeaderBytes)
            return QByteArray();
        const uint32_t offset = getU32(prev, 32 + 8 * h);
        const uint32_t count = getU32(prev, 36 + 8 * h);
        return prev.mid(int(offset), int(count) * entrySize);
    };

    for (int h = 0; h < SectionCount; ++h) {
        const bool wanted = (h != 0 || options.hourly) && (h != EventSection || options.events);
        const int entrySize = h == EventSection ? EventBytes : RecordBytes;
        const QByteArray old = prevSection(h, entrySize);
        QByteArray fresh;
        int freshCount = 0;
        if (wanted) {
            // Goes from the newest record back, the order the dump keeps, so old.left(6) is the
            // stamp of the newest old entry. If that is 10h and the ring reaches 12h of the same
            // day, the records of 12h and 11h are taken and the loop stops at 10h.
            for (int seq = rings_[h].written - 1; seq >= oldestSeq(h); --seq) {
                const QByteArray a = recordAnswerLocked(h, seq);
                const QByteArray entry = h == EventSection ? dumpEventOf(a) : dumpRecordOf(a);
                // An appending reading takes only the records after the dump's newest one.
                if (h != EventSection && !old.isEmpty() && hourKey(entry) <= hourKey(old.left(6)))
                    break;
                fresh += entry;
                ++freshCount;
            }
        }
        QByteArray kept;
        // Records stop at the newest known one, so the old part follows whole. Events are read in
        // full each time, so old ones that the fresh list covers have to be left out.
        if (h != EventSection || fresh.isEmpty()) {
            kept = old;
        } else {
            // The fresh list ends with its oldest event. Old entries newer than that are skipped
            // as covered, an equal one is dropped as a duplicate, and from the first older one on
            // the rest is kept.
            const QByteArray oldestNew = fresh.right(EventBytes);
            bool ended = false;
            for (int at = 0; at + EventBytes <= old.size(); at += EventBytes) {
                const QByteArray e = old.mid(at, EventBytes);
                if (ended) {
                    kept += e;
                } else if (e == oldestNew) {
                    ended = true;
                } else if (eventOlder(e, oldestNew)) {
                    ended = true;
                    kept += e;
                }
            }
        }
        // The offset has to be taken before the section is appended; for the first section it is
        // 896. An empty section gets an offset too, with a count of 0.
        putU32(header, 32 + 8 * h, uint32_t(DumpHeaderBytes + body.size()));
        putU32(header, 36 + 8 * h, uint32_t(freshCount + kept.size() / entrySize));
        body += fresh;
        body += kept;
    }
    return header + body;
}

bool Km5Meter::configure(const QMap<QString, QString> &settings, QString *error)
{
    static const QStringList sectionKeys = {QStringLiteral("hourly"), QStringLiteral("daily"),
                                            QStringLiteral("monthly"), QStringLiteral("yearly"),
                                            QStringLiteral("events")};
    // QMap runs in key order: "clock" comes before "season", so the season is built with the new
    // clock, and "totals" comes after it, so given totals replace the season's. A bad or unknown
    // entry ends the loop with the earlier ones already applied. The setters lock for themselves,
    // so no lock is held here.
    for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
        const QString &key = it.key();
        const QString value = it.value().trimmed();
        bool ok = false;
        if (key == QLatin1String("version")) {
            // versionNumberOf() needs five characters, and the dump has room for six.
            ok = value.size() >= 5 && value.size() <= 6;
            if (ok)
                setVersion(value.toLatin1());
        } else if (key == QLatin1String("flags") || key == QLatin1String("scheme")) {
            const uint v = value.toUInt(&ok);
            ok = ok && v <= 255;
            if (ok && key == QLatin1String("flags"))
                setFlagsByte(uint8_t(v));
            else if (ok)
                setScheme(uint8_t(v));
        } else if (key == QLatin1String("clock")) {
            const QDateTime t = QDateTime::fromString(value, QStringLiteral("dd.MM.yy HH:mm:ss"));
            ok = t.isValid();
            // Qt reads a two-digit year as 19xx, so "24" comes out as 1924 and gets 100 years
            // added.
            if (ok)
                setClock(t.addYears(t.date().year() < 2000 ? 100 : 0));
        } else if (key == QLatin1String("instant") || key == QLatin1String("totals")) {
            QList<float> values;
            const bool instant = key == QLatin1String("instant");
            ok = parseFloatList(value, instant ? 11 : 7, values);
            const int items[7] = {1, 2, 3, 4, 5, 7, 8};
            for (int i = 0; ok && i < values.size(); ++i) {
                if (instant)
                    setInstant(i, values.at(i));
                else
                    setTotal(items[i], values.at(i));
            }
        } else if (key == QLatin1String("season")) {
            const QDate d = QDate::fromString(value, QStringLiteral("dd.MM.yy"));
            ok = d.isValid();
            if (ok)
                setSeason(QDate(2000 + d.year() % 100, d.month(), d.day()));
        } else if (key == QLatin1String("story")) {
            QList<float> v;
            ok = parseFloatList(value, 9, v);
            if (ok)
                setStory({v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]});
        } else if (key.startsWith(QLatin1String("param."))) {
            bool codeOk = false;
            const uint code = key.mid(6).toUInt(&codeOk);
            const float v = value.toFloat(&ok);
            ok = ok && codeOk && code <= 255;
            if (ok)
                setParameter(int(code), v);
        } else if (sectionKeys.contains(key)) {
            const QStringList parts = value.split(QLatin1Char('/'));
            bool ok1 = false, ok2 = false;
            const int w = parts.value(0).trimmed().toInt(&ok1);
            const int c = parts.value(1).trimmed().toInt(&ok2);
            // The form is written count, slash, capacity, as in "30/1000". Values that setRing()
            // would clamp are refused here.
            ok = parts.size() == 2 && ok1 && ok2 && w >= 0 && c >= 1 && c <= 65536;
            if (ok)
                setRing(int(sectionKeys.indexOf(key)), w, c);
        }
        if (!ok) {
            if (error)
                *error = QStringLiteral("bad setting \"%1 = %2\" for km5").arg(key, it.value());
            return false;
        }
    }
    return true;
}

} // namespace sim
