/*
 * Plays the archive side of a simulated heat meter: it answers request frames for EEPROM bytes,
 * the clock, ring headers, records, events, date searches and extra totals, and works out the dump
 * file a reader should make from the same data. Record contents are not stored but computed from
 * the section and the record's sequence number, taken from a season if one is set, else from a
 * daily story, else from seeded filler bytes. A ring turns an index into a sequence number.
 * answer() and the setters take the mutex; the helpers they call run under it without locking. Set
 * the clock before the rings, since a ring's first record time is worked out from the clock of
 * that moment.
 */
#include "simulators/dravelarchive.h"

#include "simulators/dravel.h"

#include "protocol/dumpbytes.h"
#include "protocol/requestframe.h"

#include <QMutexLocker>
#include <QStringList>
#include <cstring>

namespace sim {

using namespace protocol;

namespace {

// Sent as the first payload byte (answer byte 5) in place of data. Record parts must therefore not
// begin with this value, which seasonRecord(), integratorPart() and averagePart() see to.
constexpr uint8_t NoSuchRecord = 0xFE;
constexpr uint8_t CommonSelector = 0;
// Record selectors are one of these two bits joined with the heat system in the low two bits: 10
// is 8 | 2, the integrators of system 2, and 5 is 4 | 1, the averages of system 1.
constexpr uint8_t IntegratorBit = 8;
constexpr uint8_t AverageBit = 4;
constexpr uint8_t EventBlockSelector = 255;
constexpr int EventsPerBlock = 8;
constexpr int ExtraTotalsFirst = 6;

// Stamp bytes of a time: day, month, two-digit year, hour, minute, second.
DumpStamp stampOfTime(const QDateTime &t)
{
    DumpStamp s;
    s.day = uint8_t(t.date().day());
    s.month = uint8_t(t.date().month());
    s.year = uint8_t(t.date().year() % 100);
    s.hour = uint8_t(t.time().hour());
    s.minute = uint8_t(t.time().minute());
    s.second = uint8_t(t.time().second());
    return s;
}

// `steps` records later (earlier when negative) in the section's rhythm; events also
// drift by a few seconds so no two share a stamp.
QDateTime stepped(int section, const QDateTime &t, int64_t steps, int eventStepMinutes)
{
    // The drift is added for non-negative steps, so going back to find a first time has none,
    // while going forward from it does. With 10 events the newest is step 9 and lands 9 % 7 = 2
    // seconds after newestTime(), still well before the clock.
    switch (section) {
    case HourlySection: return t.addSecs(3600 * steps);
    case DailySection: return t.addDays(steps);
    case MonthlySection: return t.addMonths(int(steps));
    case YearlySection: return t.addYears(int(steps));
    default: return t.addSecs(60 * eventStepMinutes * steps + (steps >= 0 ? steps % 7 : 0));
    }
}

// Dates compared as year, month, day.
int dateKey(uint8_t day, uint8_t month, uint8_t year)
{
    // 15.03.24 gives 240315, so plain integer order is date order. The year is the two-digit one
    // and the hour plays no part.
    return year * 10000 + month * 100 + day;
}

// --- The metering story ---
// Each day the same: in the hour ending at 3:00 the power is off (Tp stands, the
// power-off time Tu grows by 1 h); in the hour ending at 15:00 the meter works half an
// hour and fails for the other half (the failure time Te grows by 0.5 h); every other
// hour it works the whole hour. Heat system s (factor f = s + 1) counts per hour of
// operation Q 0.25 f, M1 2 f, M2 1.5 f, V1 2 f, V2 1.5 f, M1'-M2' 0.5 f, M2'-M1' 0;
// M3, V3, t4 and P3 are absent. Means: t1 60 + H, t2 40 + H / 2 for the hour ending
// at H:00, the day's means 72.5 and 46.25 in the other sections; t3 5, P1 6, P2 4.5,
// tатм -5.
struct StoryCounters {
    float tp = 0, tu = 0, te = 0;
};

float storyOperatingHours(int hourEnd)
{
    // Over a day this adds up to 22 whole hours and one half, the 22.5 that storyCounters() uses
    // for full days; change the two together.
    return hourEnd == 3 ? 0.0f : hourEnd == 15 ? 0.5f : 1.0f;
}

// The counters after `hours` hours of the story.
StoryCounters storyCounters(int64_t hours)
{
    StoryCounters c;
    if (hours <= 0)
        return c;
    // Full days are taken in one step and the remaining hours one by one. For 39 hours: one day
    // gives Tp 22.5, Tu 1, Te 0.5; hours 1 to 15 add 13.5, 1 and 0.5. The result is 36, 2 and 1,
    // which again add up to 39.
    const int64_t days = hours / 24;
    c.tp = float(22.5 * double(days));
    c.tu = float(days);
    c.te = float(0.5 * double(days));
    for (int h = 1; h <= int(hours % 24); ++h) {
        c.tp += storyOperatingHours(h);
        c.tu += h == 3 ? 1.0f : 0.0f;
        c.te += h == 15 ? 0.5f : 0.0f;
    }
    return c;
}

// As a float these bits are a NaN, so an absent value cannot be taken for a measured number such
// as 0.
constexpr uint32_t AbsentValue = 0xFFFFFFFFu;

void putAbsent(uint8_t *p)
{
    le::putU32(p, AbsentValue);
}

} // namespace

// --- DravelRing -------------------------------------------------------------------------

uint32_t DravelRing::count() const
{
    if (total == 0)
        return 0;
    // A full ring counts one record fewer than it has slots: with lastIndex 744 it has 745 slots
    // and counts 744. Searches and the expected dump walk this count, so they leave out the oldest
    // slot, though sequenceAt() still resolves it.
    return full() ? uint32_t(lastIndex) : uint32_t(newestIndex()) + 1;
}

int64_t DravelRing::sequenceAt(int index) const
{
    // Worked in 32 bits because lastIndex 65535 means 65536 slots, which would wrap to 0 in 16.
    const uint32_t slots = uint32_t(lastIndex) + 1;
    if (index < 0 || uint32_t(index) >= slots || total == 0)
        return -1;
    const uint32_t newest = newestIndex();
    // The distance back from the newest slot, wrapping past index 0; adding slots first keeps the
    // unsigned difference from going below zero. With newest index 2, lastIndex 4 and total 8,
    // index 4 lies (2 + 5 - 4) % 5 = 3 back and holds sequence 8 - 1 - 3 = 4. A distance of total
    // or more means the slot has not been written yet.
    const uint32_t back = (newest + slots - uint32_t(index)) % slots;
    if (back >= total)
        return -1;
    return int64_t(total - 1 - back);
}

int DravelRing::indexOfNewest(uint32_t k) const
{
    const int n = newestIndex();
    // The inverse walk of sequenceAt(): k records before the newest, continuing from lastIndex
    // after index 0. With newest index 2 and lastIndex 4, k = 3 gives 4 - 3 + 2 + 1 = 4. Keep k
    // below the number of slots, or the walk comes round to slots already visited.
    return uint32_t(n) >= k ? n - int(k) : int(lastIndex) - int(k) + n + 1;
}

// --- DravelArchive ----------------------------------------------------------------------

DravelArchive::DravelArchive(uint32_t seed)
    : seed_(seed), clock_(QDate(2024, 3, 15), QTime(12, 30, 0))
{
}

void DravelArchive::setClock(const QDateTime &now)
{
    QMutexLocker lock(&mutex_);
    // A season is rebuilt to end at the new clock. Without one, the rings' first times stay as
    // they are, so records of a ring set earlier keep their dates.
    clock_ = now;
    if (seasonStart_.isValid())
        applySeason();
}

QDateTime DravelArchive::clock() const
{
    QMutexLocker lock(&mutex_);
    return clock_;
}

QDateTime DravelArchive::newestTime(int section) const
{
    // Takes no lock, because setRing() calls it with the mutex held. At 12:30 on 15.03.24 the
    // newest hourly record is 12:00, the daily one 0:00 that day, the monthly one 01.03.24, the
    // yearly one 01.01.24, and the newest event 12:25.
    const QDate d = clock_.date();
    switch (section) {
    case HourlySection: return QDateTime(d, QTime(clock_.time().hour(), 0));
    case DailySection: return QDateTime(d, QTime(0, 0));
    case MonthlySection: return QDateTime(QDate(d.year(), d.month(), 1), QTime(0, 0));
    case YearlySection: return QDateTime(QDate(d.year(), 1, 1), QTime(0, 0));
    default: return clock_.addSecs(-300);
    }
}

void DravelArchive::setRing(int section, uint32_t total, uint16_t lastIndex)
{
    QMutexLocker lock(&mutex_);
    if (section < 0 || section >= SectionCount)
        return;
    // The time of sequence 0 is fixed here by stepping back total - 1 records from the newest:
    // three hourly records at 12:30 start at 10:00. Later records then count forward from it, so
    // addRecords() can grow the ring without changing the stamps of those already there. An empty
    // ring puts its first record at the newest time.
    rings_[size_t(section)] = {total, lastIndex};
    firstTime_[size_t(section)] =
        stepped(section, newestTime(section), total == 0 ? 0 : 1 - int64_t(total), eventStepMinutes_);
    // With a season the total given here is replaced by the season's own count; just the slots are
    // kept.
    if (season_)
        applySeason();
}

DravelRing DravelArchive::ring(int section) const
{
    QMutexLocker lock(&mutex_);
    // The section is not checked here; it must be below SectionCount.
    return rings_[size_t(section)];
}

void DravelArchive::addRecords(int section, uint32_t n)
{
    QMutexLocker lock(&mutex_);
    // The ring turns by itself, as the newest index and the sequence numbers come from the total.
    // The clock is not moved, so added records can be stamped later than it.
    if (section >= 0 && section < SectionCount)
        rings_[size_t(section)].total += n;
}

void DravelArchive::setInvalidEventEvery(int every)
{
    QMutexLocker lock(&mutex_);
    invalidEventEvery_ = every;
}

void DravelArchive::setEventStepMinutes(int minutes)
{
    QMutexLocker lock(&mutex_);
    eventStepMinutes_ = minutes > 0 ? minutes : 1;
    const uint32_t total = rings_[EventSection].total;
    // The first event's time depends on the step, so it is worked out again; otherwise the newest
    // event would move away from five minutes before the clock.
    firstTime_[EventSection] =
        stepped(EventSection, newestTime(EventSection), total == 0 ? 0 : 1 - int64_t(total), eventStepMinutes_);
}

void DravelArchive::setMissing(int section, uint32_t sequence)
{
    QMutexLocker lock(&mutex_);
    // The mark is on a sequence number, not a ring index, so it stays with its record when the
    // ring moves on.
    if (section >= 0 && section < SectionCount)
        missing_[size_t(section)].insert(sequence);
}

void DravelArchive::setSearchFault(bool on)
{
    QMutexLocker lock(&mutex_);
    searchFault_ = on;
}

void DravelArchive::setStory(const QDate &start)
{
    QMutexLocker lock(&mutex_);
    // Gives the records a story in place of filler bytes; an invalid date ends it. A season, if
    // set, is used before the story.
    storyStart_ = start;
}

void DravelArchive::setSeason(const QDate &first)
{
    QMutexLocker lock(&mutex_);
    seasonStart_ = first;
    applySeason();
}

// The season up to the clock; every ring's count is the season's, its slots are kept.
void DravelArchive::applySeason()
{
    // Call with the mutex held. An invalid first day drops the season but leaves the ring totals
    // as the season set them.
    if (!seasonStart_.isValid()) {
        season_.reset();
        return;
    }
    season_ = std::make_shared<const MeteringStory>(seasonStart_, clock_, seed_);
    static constexpr std::array<uint32_t, SectionCount> defaultSlots = {745, 400, 48, 10, 512};
    for (int s = 0; s < SectionCount; ++s) {
        DravelRing &r = rings_[size_t(s)];
        // A lastIndex of 0 counts as "not set" and takes the default slots, which are listed in
        // section order.
        const uint32_t slots = r.lastIndex > 0 ? uint32_t(r.lastIndex) + 1 : defaultSlots[size_t(s)];
        r.lastIndex = uint16_t(slots - 1);
        // Totals are overwritten on each run, so records added by addRecords() are lost when the
        // clock, a ring or the season is set again. Call addRecords() after those.
        r.total = uint32_t(s == EventSection ? season_->events().size() : season_->periods(s).size());
    }
}

void DravelArchive::setIntervalTimes(bool on)
{
    QMutexLocker lock(&mutex_);
    intervalTimes_ = on;
}

void DravelArchive::setExtraTotal(int system, int selector, float value, float second)
{
    QMutexLocker lock(&mutex_);
    // Selectors start at 6 here, so selector 6 is entry 0. Values outside the table are dropped
    // without a sign.
    const int j = selector - ExtraTotalsFirst;
    if (system < 0 || system >= HeatSystemCount || j < 0 || j >= ExtraTotals)
        return;
    extra_[size_t(system)][size_t(j)] = {value, second};
}

int DravelArchive::speedIndex() const
{
    QMutexLocker lock(&mutex_);
    return speedIndex_;
}

int DravelArchive::speedRequests() const
{
    QMutexLocker lock(&mutex_);
    return speedRequests_;
}

bool DravelArchive::configure(const QString &key, const QString &value, bool *known, QString *why)
{
    // The position of a name in this list is used as the section number, so the order must match
    // the section constants.
    static const QStringList sections = {QStringLiteral("hourly"), QStringLiteral("daily"),
                                         QStringLiteral("monthly"), QStringLiteral("yearly"),
                                         QStringLiteral("events")};
    *known = true;
    // The result tells three cases apart: true for a key that was applied, false with known set
    // for a key whose value was refused, and false with known cleared for a key that does not
    // belong here.
    const int section = int(sections.indexOf(key));
    if (section >= 0) {
        // "TOTAL/SLOTS": records recorded so far, and the ring's slots (L + 1).
        const QStringList parts = value.split(QLatin1Char('/'));
        bool okTotal = false, okSlots = false;
        // value() gives an empty string for a part that is not there, so "1000" without a slash
        // fails in toUInt() and does not read past the list.
        const uint total = parts.value(0).trimmed().toUInt(&okTotal);
        const uint slots = parts.value(1).trimmed().toUInt(&okSlots);
        if (parts.size() != 2 || !okTotal || !okSlots || slots < 1 || slots > 65536) {
            *why = QStringLiteral("expected TOTAL/SLOTS, slots 1 ... 65536");
            return false;
        }
        // "1000/745" becomes total 1000 and lastIndex 744. The limit of 65536 slots is what lets
        // slots - 1 fit in 16 bits.
        setRing(section, total, uint16_t(slots - 1));
        return true;
    }
    if (key == QLatin1String("clock")) {
        const QDateTime t = QDateTime::fromString(value.trimmed(), QStringLiteral("dd.MM.yy hh:mm:ss"));
        if (!t.isValid()) {
            *why = QStringLiteral("expected dd.MM.yy hh:mm:ss");
            return false;
        }
        // Two-digit years are 2000 + yy.
        setClock(QDateTime(QDate(2000 + t.date().year() % 100, t.date().month(), t.date().day()), t.time()));
        return true;
    }
    if (key == QLatin1String("story") || key == QLatin1String("season")) {
        const QDate d = QDate::fromString(value.trimmed(), QStringLiteral("dd.MM.yy"));
        if (!d.isValid()) {
            *why = QStringLiteral("expected dd.MM.yy");
            return false;
        }
        const QDate day(2000 + d.year() % 100, d.month(), d.day());
        if (key == QLatin1String("story"))
            setStory(day);
        else
            setSeason(day);
        return true;
    }
    bool ok = false;
    const int number = value.trimmed().toInt(&ok);
    if (key == QLatin1String("eventstep") && ok && number > 0) {
        setEventStepMinutes(number);
        return true;
    }
    if (key == QLatin1String("badevents") && ok && number >= 0) {
        setInvalidEventEvery(number);
        return true;
    }
    if (key == QLatin1String("searchfault")) {
        // Values other than "yes" and "1" switch the fault off; none is refused.
        const QString v = value.trimmed().toLower();
        setSearchFault(v == QLatin1String("yes") || v == QLatin1String("1"));
        return true;
    }
    *known = key == QLatin1String("eventstep") || key == QLatin1String("badevents");
    return false;
}

// --- What the meter holds ---------------------------------------------------------------

uint8_t DravelArchive::fill(uint32_t a, uint32_t b, uint32_t c, int i) const
{
    // A fixed mix of the seed and the four keys: the same arguments give the same byte on every
    // call, so an answer sent over the line and the expected dump agree without storing anything.
    // The multiplications are meant to wrap in 32 bits. Changing a constant changes all filler
    // contents.
    uint32_t x = seed_ * 0x9E3779B1u ^ (a + 1) * 0x85EBCA77u ^ (b + 1) * 0xC2B2AE3Du ^ (c + 1) * 0x27D4EB2Fu
        ^ uint32_t(i + 1) * 0x165667B1u;
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    x *= 0x297A2D39u;
    x ^= x >> 15;
    return uint8_t(x);
}

// Not locked: answer() reads it under the lock; the configuration is set before the
// meter runs, like the seed.
QByteArray DravelArchive::eepromBytes(int offset, int length) const
{
    QByteArray bytes(length, '\0');
    for (int i = 0; i < length; ++i) {
        const int at = offset + i;
        // Bytes past the configuration are filler keyed by their absolute offset, so reading the
        // EEPROM in small pieces gives the same bytes as reading it at once. The key 99 stands
        // where records pass their section number and keeps the two apart.
        bytes[i] = at >= 0 && at < configuration_.size() ? configuration_[at] : char(fill(99, 0, 0, at));
    }
    return bytes;
}

bool DravelArchive::hasSeason() const
{
    QMutexLocker lock(&mutex_);
    return season_ != nullptr;
}

void DravelArchive::setConfiguration(const QByteArray &bytes)
{
    QMutexLocker lock(&mutex_);
    configuration_ = bytes;
}

QDateTime DravelArchive::recordedAt(int section, uint32_t sequence) const
{
    // For a ring that was never set, the newest time serves as the time of sequence 0.
    QDateTime first = firstTime_[size_t(section)];
    if (!first.isValid())
        first = newestTime(section);
    return stepped(section, first, sequence, eventStepMinutes_);
}

DumpStamp DravelArchive::stampOf(int section, uint32_t sequence) const
{
    // Takes no lock, since answer() reaches it with the mutex held; the same holds for record(),
    // event(), missing() and extraTotal(). expectedDravelDump() calls them without the lock, so
    // the archive must not be changed while it runs.
    if (season_) {
        if (section == EventSection)
            return stampOfTime(season_->events().value(int(sequence)).at);
        int day = 0, month = 0, year = 0, hour = 0;
        season_->stampOf(season_->periods(section).value(int(sequence)), &day, &month, &year, &hour);
        DumpStamp s;
        s.day = uint8_t(day);
        s.month = uint8_t(month);
        s.year = uint8_t(year % 100);
        s.hour = uint8_t(hour);
        return s;
    }
    const QDateTime t = recordedAt(section, sequence);
    if (!storyStart_.isValid() || section == EventSection)
        return stampOfTime(t);
    // A story's record is stamped with the last hour it covers, 1 ... 24.
    DumpStamp s = stampOfTime(t.addSecs(-3600));
    s.hour = uint8_t(s.hour + 1);
    s.minute = 0;
    s.second = 0;
    return s;
}

DumpRecord DravelArchive::storyRecord(int section, uint32_t sequence) const
{
    const QDateTime t = recordedAt(section, sequence);
    const QDateTime start(storyStart_, QTime(0, 0));
    // Hours from the start of the story to the end of the record. Records from before the start
    // get a negative number, for which storyCounters() gives zeros.
    const StoryCounters c = storyCounters(start.secsTo(t) / 3600);
    // An SA-94's record holds its own period's Tu, and hourly its own hour's Tp.
    const StoryCounters before = intervalTimes_
        ? storyCounters(start.secsTo(stepped(section, t, -1, eventStepMinutes_)) / 3600)
        : StoryCounters();
    const DumpStamp stamp = stampOf(section, sequence);
    const bool hourly = section == HourlySection;
    // For the hour ending at 15:00 this gives 0.5 with interval times on. The masses, volumes and
    // heat below still use c.tp, the running total, in both modes.
    const float tp = intervalTimes_ && hourly ? c.tp - before.tp : c.tp;
    std::array<uint8_t, DumpRecord::Size> b{};
    stamp.write(b.data());
    le::putFloat(&b[6], -5.0f);
    le::putFloat(&b[24], c.tu - before.tu);
    for (int s = 0; s < HeatSystemCount; ++s) {
        // p is set back by CommonSize, so the offsets in the table are those of heat system 0
        // counted from the start of the whole record, and the same table serves each system.
        uint8_t *p = b.data() + DumpRecord::systemOffset(s) - DumpRecord::CommonSize;
        const float f = float(s + 1);
        // After one full day Tp is 22.5, so heat system 1 (f = 2) has Q at offset 57 of 0.25 * 2 *
        // 22.5 = 11.25. The values are written bytewise into the record, as offsets such as 57 are
        // not aligned for a float.
        const std::pair<int, float> values[] = {
            {36, 2.0f * f * c.tp},  {40, 1.5f * f * c.tp}, {48, 2.0f * f * c.tp}, {52, 1.5f * f * c.tp},
            {57, 0.25f * f * c.tp}, {65, tp},              {69, c.te},            {85, 0.5f * f * c.tp},
            {97, hourly ? 60.0f + stamp.hour : 72.5f}, {101, hourly ? 40.0f + stamp.hour / 2.0f : 46.25f},
            {105, 5.0f},            {109, 6.0f},           {113, 4.5f}};
        for (const auto &v : values)
            le::putFloat(p + v.first, v.second);
        for (int absent : {44, 61, 117, 121})
            putAbsent(p + absent);
    }
    return DumpRecord::read(b.data());
}


// A season's record: the readings after its last hour (Tu the meter's own hours
// without power), the means of its hours with power; M3, V3, P3 and t4 are absent.
// Hours of flow above its limit count as Tgu, not as operating time, so that a period's
// Tp and time counters add up to its hours, as the statements' time balance reads them.
DumpRecord DravelArchive::seasonRecord(int section, uint32_t sequence) const
{
    const MeteringStory::Period period = season_->periods(section).value(int(sequence));
    // An SA-94 keeps the times of the record's own period (hours before the season count
    // none): Tu, Tgu halved (an SA-94 counts the field twice), and an hour's Tp.
    const bool own = intervalTimes_;
    const bool ownTp = own && section == HourlySection;
    // Readings at the start of the period, or zeros when running totals are wanted, so the
    // subtractions below need no second case.
    const auto before = [this, own, &period](int system) {
        return own ? season_->readingsAfter(system, period.firstHour) : MeteringStory::Readings();
    };
    std::array<uint8_t, DumpRecord::Size> b{};
    stampOf(section, sequence).write(b.data());
    le::putFloat(&b[6], season_->means(0, period).tOut);
    // The common part has one power-off time for the whole meter, taken from system 0, as is the
    // outdoor temperature.
    le::putFloat(&b[24], float(season_->readingsAfter(0, period.endHour).tu - before(0).tu));
    for (int s = 0; s < HeatSystemCount; ++s) {
        uint8_t *p = b.data() + DumpRecord::systemOffset(s) - DumpRecord::CommonSize;
        // Heat systems beyond those the season tells repeat its systems from the first.
        const int storySystem = s % MeteringStory::Systems;
        const MeteringStory::Readings r = season_->readingsAfter(storySystem, period.endHour);
        const MeteringStory::Readings o = before(storySystem);
        const MeteringStory::Means m = season_->means(storySystem, period);
        // With Tp going from 100 to 101 and flow-high hours from 10 to 10.5, an hourly record with
        // own times gets Tp 90.5 - 90 = 0.5 and Tgu 0.5 / 2 = 0.25. The differences are taken in
        // double and narrowed to float on writing, so small steps of large counters are kept.
        const double tp = r.tp - r.flowHigh - (ownTp ? o.tp - o.flowHigh : 0.0);
        const double tgu = own ? (r.flowHigh - o.flowHigh) / 2 : r.flowHigh;
        const std::pair<int, double> values[] = {
            {36, r.m1}, {40, r.m2}, {48, r.v1}, {52, r.v2}, {57, r.q}, {65, tp}, {69, r.te},
            {73, 0.0}, {77, tgu}, {81, 0.0}, {85, r.leak}, {89, 0.0},
            {97, m.t1}, {101, m.t2}, {105, m.t3}, {109, m.p1}, {113, m.p2}};
        for (const auto &v : values)
            le::putFloat(p + v.first, float(v.second));
        for (int absent : {44, 61, 117, 121})
            putAbsent(p + absent);
        // Answer byte 5 = 0xFE means "no such part": a meter never begins a part with it.
        // A reading whose first byte would be 0xFE is one step of its last bit lower.
        for (int part : {0, protocol::DumpSystemBlock::IntegratorSize})
            if (p[36 + part] == NoSuchRecord)
                p[36 + part] = NoSuchRecord - 1;
    }
    return DumpRecord::read(b.data());
}

DumpRecord DravelArchive::record(int section, uint32_t sequence) const
{
    // The order decides which source wins. integratorPart() and averagePart() call back into this
    // method for a season or a story, which ends here because both return before the parts are
    // asked for; keep these checks above the filler code.
    if (season_)
        return seasonRecord(section, sequence);
    if (storyStart_.isValid())
        return storyRecord(section, sequence);
    DumpRecord rec;
    rec.setStamp(stampOf(section, sequence));
    // Filler starts after the six stamp bytes, which hold the record's real date.
    for (int i = 6; i < DumpRecord::CommonSize; ++i)
        rec.common[size_t(i)] = fill(uint32_t(section), sequence, 0, i);
    for (int s = 0; s < HeatSystemCount; ++s) {
        const QByteArray in = integratorPart(section, sequence, s);
        const QByteArray av = averagePart(section, sequence, s);
        // The parts must have exactly the size of the arrays they are copied into; both come from
        // the DumpSystemBlock sizes.
        std::memcpy(rec.systems[size_t(s)].integrators.data(), in.constData(), size_t(in.size()));
        std::memcpy(rec.systems[size_t(s)].averages.data(), av.constData(), size_t(av.size()));
    }
    return rec;
}

QByteArray DravelArchive::integratorPart(int section, uint32_t sequence, int system) const
{
    if (season_ || storyStart_.isValid()) {
        const DumpRecord rec = record(section, sequence);
        const auto &part = rec.systems[size_t(system)].integrators;
        return QByteArray(reinterpret_cast<const char *>(part.data()), int(part.size()));
    }
    QByteArray bytes(DumpSystemBlock::IntegratorSize, '\0');
    // The keys 10 + system here, 20 + system for averages and 0 for the common part give each part
    // of a record its own filler.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(fill(uint32_t(section), sequence, uint32_t(10 + system), i));
    // The remainder turns 0xFE into 0 and 0xFF into 1 and leaves lower values alone.
    bytes[0] = char(uint8_t(bytes[0]) % NoSuchRecord);   // never the "no such part" mark
    return bytes;
}

QByteArray DravelArchive::averagePart(int section, uint32_t sequence, int system) const
{
    if (season_ || storyStart_.isValid()) {
        const DumpRecord rec = record(section, sequence);
        const auto &part = rec.systems[size_t(system)].averages;
        return QByteArray(reinterpret_cast<const char *>(part.data()), int(part.size()));
    }
    QByteArray bytes(DumpSystemBlock::AverageSize, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(fill(uint32_t(section), sequence, uint32_t(20 + system), i));
    bytes[0] = char(uint8_t(bytes[0]) % NoSuchRecord);
    return bytes;
}

EventRecord DravelArchive::event(uint32_t sequence) const
{
    EventRecord e;
    e.stamp = stampOf(EventSection, sequence);
    if (season_) {
        const MeteringStory::Event happened = season_->events().value(int(sequence));
        e.channel = happened.channel;
        e.code = happened.code;
        return e;
    }
    // With every = 5, sequences 4, 9, 14 and so on get day 0, which no calendar date has. The
    // expected dump leaves out an event, or a whole block, judged by such a stamp. A season's
    // events are returned above and are not touched.
    if (invalidEventEvery_ > 0 && sequence % uint32_t(invalidEventEvery_) == uint32_t(invalidEventEvery_) - 1)
        e.stamp.day = 0;
    e.channel = uint8_t(sequence % 5);
    // Sequence 3 gives 3 * 7 % 40 = 21, and being odd it gets the top bit as well: 0x15 | 0x80 =
    // 0x95.
    e.code = uint8_t((sequence * 7) % 40) | ((sequence & 1) ? 0x80 : 0);
    return e;
}

bool DravelArchive::missing(int section, uint32_t sequence) const
{
    return missing_[size_t(section)].contains(sequence);
}

float DravelArchive::extraTotal(int system, int selector) const
{
    const auto &pair = extra_[size_t(system)][size_t(selector - ExtraTotalsFirst)];
    // Selector 6 is the sum of its two floats, added in double and then narrowed; for higher
    // selectors the second float is not used. The selector must be 6 or more and within the table.
    return selector == ExtraTotalsFirst ? float(double(pair[0]) + double(pair[1])) : pair[0];
}

// --- Answers ----------------------------------------------------------------------------

QByteArray DravelArchive::frame(uint32_t number, uint8_t command, int length, const QByteArray &payload) const
{
    // Of `length` bytes, four are the number, one the command and two the check bytes, which
    // leaves length - 7 for the payload. A longer payload is cut and a shorter one leaves zeros,
    // so the frame keeps its length either way.
    QByteArray body(length - 2, '\0');
    uint8_t bcd[4];
    encodeBcdNumber(number, bcd);
    for (int k = 0; k < 4; ++k)
        body[k] = char(bcd[k]);
    body[4] = char(command);
    body.replace(5, qMin(int(payload.size()), length - 7), payload.left(length - 7));
    return withCheckBytes(body);
}

QByteArray DravelArchive::answer(const QByteArray &request, uint32_t number)
{
    // An empty result means no answer at all, here and in the helpers below.
    if (request.size() != RequestFrameSize)
        return QByteArray();
    // Held until the answer is built, so a setter on another thread cannot change the ring between
    // finding a record and reading it. The helpers must not lock it again.
    QMutexLocker lock(&mutex_);
    const auto *b = reinterpret_cast<const uint8_t *>(request.constData());
    switch (b[4]) {
    case CMD_READ_EEPROM:
        // Request byte 5 is the number of bytes wanted, capped to what fits in the long answer,
        // and bytes 6 and 7 are the offset, low byte first.
        return frame(number, CMD_READ_EEPROM, DravelLongAnswer,
                     eepromBytes(b[6] | (b[7] << 8), qMin(int(b[5]), DravelLongAnswer - 7)));
    case CMD_CONTROL:
        return controlAnswer(number, request);
    case CMD_ARHIV_HEADER:
        return b[5] < SectionCount ? headerAnswer(number, b[5]) : QByteArray();
    case CMD_ARHIV_RECORD:
        if (b[5] == EventSection)
            return eventAnswer(number, request);
        return b[5] < EventSection ? recordAnswer(number, request) : QByteArray();
    case CMD_ARHIV_SEARCH:
        return b[5] < EventSection ? searchAnswer(number, request) : QByteArray();
    case CMD_READ_BLOCK:
        return extraTotalAnswer(number, request);
    default:
        return QByteArray();
    }
}

QByteArray DravelArchive::controlAnswer(uint32_t number, const QByteArray &request)
{
    const auto *b = reinterpret_cast<const uint8_t *>(request.constData());
    if (b[5] == 3) {
        QByteArray payload(7, '\0');
        // The stamp begins at payload byte 1, that is answer byte 6; answer byte 5 stays 0.
        stampOfTime(clock_).write(reinterpret_cast<uint8_t *>(payload.data()) + 1);
        return frame(number, CMD_CONTROL, DravelShortAnswer, payload);
    }
    if (b[5] == 17) {
        // Repeats are counted too, so speedRequests() tells how often the speed was asked for and
        // speedIndex() what was asked last.
        ++speedRequests_;
        speedIndex_ = b[6];
        return frame(number, CMD_CONTROL, DravelShortAnswer, QByteArray());
    }
    return QByteArray();
}

QByteArray DravelArchive::headerAnswer(uint32_t number, int section) const
{
    const DravelRing &r = rings_[size_t(section)];
    QByteArray payload(5, '\0');
    auto *p = reinterpret_cast<uint8_t *>(payload.data());
    // Bit 0x20 says there are records and 0x80 that the ring is full; an empty ring is told by the
    // missing 0x20, not by its index.
    p[0] = uint8_t((r.total > 0 ? 0x20 : 0) | (r.full() ? 0x80 : 0));
    le::putU16(p + 1, r.newestIndex());
    le::putU16(p + 3, r.lastIndex);
    return frame(number, CMD_ARHIV_HEADER, DravelShortAnswer, payload);
}

QByteArray DravelArchive::recordAnswer(uint32_t number, const QByteArray &request) const
{
    const auto *b = reinterpret_cast<const uint8_t *>(request.constData());
    const int section = b[5];
    const int64_t seq = rings_[size_t(section)].sequenceAt(b[6] | (b[7] << 8));
    const uint8_t selector = b[8];
    const int system = selector & 3;
    // Comparing the whole selector refuses mixed or stray bits: 12 holds both part bits and 1
    // holds none, and neither gets an answer.
    const bool known = selector == CommonSelector || selector == (IntegratorBit | system)
        || selector == (AverageBit | system);
    if (!known)
        return QByteArray();
    // An unwritten slot, an index past the ring and a record marked missing look the same to the
    // reader: an answer that carries the mark.
    if (seq < 0 || missing(section, uint32_t(seq)))
        return frame(number, CMD_ARHIV_RECORD, DravelLongAnswer, QByteArray(1, char(NoSuchRecord)));
    QByteArray payload;
    if (selector == CommonSelector) {
        const DumpRecord rec = record(section, uint32_t(seq));
        payload = QByteArray(reinterpret_cast<const char *>(rec.common.data()), DumpRecord::CommonSize);
    } else if (selector & IntegratorBit) {
        payload = integratorPart(section, uint32_t(seq), system);
    } else {
        payload = averagePart(section, uint32_t(seq), system);
    }
    return frame(number, CMD_ARHIV_RECORD, DravelLongAnswer, payload);
}

QByteArray DravelArchive::eventAnswer(uint32_t number, const QByteArray &request) const
{
    const auto *b = reinterpret_cast<const uint8_t *>(request.constData());
    const DravelRing &r = rings_[EventSection];
    const int index = b[6] | (b[7] << 8);
    // Request byte 8 picks the form: 0 for one event in a short answer, 255 for eight in a long
    // one, and silence for the rest. The missing marks are not consulted for events.
    if (b[8] == 0) {
        const int64_t seq = r.sequenceAt(index);
        if (seq < 0)
            return frame(number, CMD_ARHIV_RECORD, DravelShortAnswer, QByteArray(1, char(NoSuchRecord)));
        return frame(number, CMD_ARHIV_RECORD, DravelShortAnswer, event(uint32_t(seq)).toBytes());
    }
    if (b[8] != EventBlockSelector)
        return QByteArray();
    QByteArray payload;
    for (int i = 0; i < EventsPerBlock; ++i) {
        // Indexes run upwards without wrapping, so a block reaching past lastIndex or into
        // unwritten slots is refused whole, even if its first events exist.
        const int64_t seq = r.sequenceAt(index + i);
        if (seq < 0)
            return frame(number, CMD_ARHIV_RECORD, DravelLongAnswer, QByteArray(1, char(NoSuchRecord)));
        payload += event(uint32_t(seq)).toBytes();
    }
    return frame(number, CMD_ARHIV_RECORD, DravelLongAnswer, payload);
}

// The newest record dated on or before the date; the oldest when all are later.
QByteArray DravelArchive::searchAnswer(uint32_t number, const QByteArray &request) const
{
    const auto *b = reinterpret_cast<const uint8_t *>(request.constData());
    QByteArray payload(3, '\0');
    auto *p = reinterpret_cast<uint8_t *>(payload.data());
    const DravelRing &r = rings_[size_t(b[5])];
    if (searchFault_) {
        // The first payload byte is the result: 255 for the set fault, 5 for an empty ring, and 0
        // with the found index in the next two bytes.
        p[0] = 255;
    } else if (r.count() == 0) {
        p[0] = 5;
    } else {
        const int wanted = dateKey(b[6], b[7], b[8]);
        uint32_t k = 0;
        // Walks from the newest record back and stops at the first one not later than the date.
        // For 14.03.24 (240314) the hourly records of the 15th are passed over and the last one
        // stamped the 14th is found. The bound k + 1 < count ends the walk on the oldest record,
        // which is then given even if it is later than the date.
        for (; k + 1 < r.count(); ++k) {
            const DumpStamp s = stampOf(b[5], uint32_t(r.sequenceAt(r.indexOfNewest(k))));
            if (dateKey(s.day, s.month, s.year) <= wanted)
                break;
        }
        le::putU16(p + 1, uint16_t(r.indexOfNewest(k)));
    }
    return frame(number, CMD_ARHIV_SEARCH, DravelShortAnswer, payload);
}

QByteArray DravelArchive::extraTotalAnswer(uint32_t number, const QByteArray &request) const
{
    const auto *b = reinterpret_cast<const uint8_t *>(request.constData());
    const int j = b[7] - ExtraTotalsFirst;
    if (b[5] != 0 || b[6] >= HeatSystemCount || j < 0 || j >= ExtraTotals)
        return QByteArray();
    const auto &pair = extra_[size_t(b[6])][size_t(j)];
    QByteArray payload(8, '\0');
    auto *p = reinterpret_cast<uint8_t *>(payload.data());
    // Payload byte 3 is answer byte 8, and the second float below lands at answer byte 12, the
    // places the meter's own integrators use.
    le::putFloat(p + 3, pair[0]);
    if (j == 0) {
        // Selector 6 needs 11 payload bytes for its second float. resize() may move the buffer, so
        // the pointer is taken again and p must not be used after it.
        payload.resize(11);
        le::putFloat(reinterpret_cast<uint8_t *>(payload.data()) + 7, pair[1]);
        return frame(number, CMD_READ_BLOCK, DravelMediumAnswer, payload);
    }
    return frame(number, CMD_READ_BLOCK, DravelShortAnswer, payload);
}

// --- The expected dump ------------------------------------------------------------------

namespace {

// An answer float as the reader takes it: all exponent bits set gives -1.0.
float answerFloat(uint32_t bits)
{
    // All exponent bits set means infinity or NaN. The sign and the other bits do not matter.
    if ((bits & 0x7F800000u) == 0x7F800000u)
        return -1.0f;
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

constexpr int TotalSelectorsOfMeter = 6;   // selectors 0..5 are the meter's integrators

} // namespace

QByteArray expectedDravelDump(const DravelMeter &meter, const DravelArchive &archive,
                              const ExpectedDumpOptions &options)
{
    DumpHeader h;
    h.setMagic(DravelMagic);
    h.model = uint8_t(meter.model());
    encodeBcdNumber(meter.number(), h.numberBcd.data());
    h.setVersionText(meter.version());
    h.configLength = DravelDataOffset;
    const QDateTime now = archive.clock();
    h.clock = stampOfTime(now);
    const QByteArray v = meter.version();
    // The digits are read around the dot at index 2: "06.54" gives 0 + 600 + 50 + 4 = 654, the
    // first version whose Flash date goes into the header. A text shorter than five characters
    // counts as 0 and gets none.
    const int versionNumber = v.size() >= 5
        ? 1000 * (v[0] - '0') + 100 * (v[1] - '0') + 10 * (v[3] - '0') + (v[4] - '0')
        : 0;
    if (versionNumber >= 654) {
        const auto f = meter.flashDate();
        h.flashDate = PackedDate::fromDate(f[0], f[1], f[2]);
    }
    // All scheme codes are entered before the header is first asked which heat systems are
    // present.
    for (int s = 0; s < HeatSystemCount; ++s) {
        const DravelHeatSystem ts = meter.heatSystem(s);
        h.schemeCodes[size_t(s)] = ts.schemeCode;
    }
    for (int s = 0; s < HeatSystemCount; ++s) {
        if (!h.heatSystemPresent(s))
            continue;
        const DravelHeatSystem ts = meter.heatSystem(s);
        for (int j = 0; j < TotalsPerSystem; ++j) {
            float value;
            // The meter's array also has an entry 6, but that one belongs to selector 21, so
            // selectors from 6 on come from the archive.
            if (j < TotalSelectorsOfMeter) {
                // Each half goes through answerFloat() before adding, so halves of 10 and infinity
                // give 10 - 1 = 9, not -1.
                value = float(double(answerFloat(ts.integrators[size_t(j)][0]))
                              + double(answerFloat(ts.integrators[size_t(j)][1])));
            } else {
                value = archive.extraTotal(s, j);
            }
            h.totals[size_t(s)][size_t(j)] = value;
        }
    }

    // Room for the header, which is written over it at the end: section offsets and counts are
    // known once the sections have been appended.
    QByteArray file(DumpHeaderSize, '\0');
    file += archive.eepromBytes(0, DumpEepromSize);
    // Two flow limits, minimum and maximum, for three groups of every heat system, present or not,
    // so this part has the same length in each dump.
    for (int s = 0; s < HeatSystemCount; ++s) {
        const DravelHeatSystem ts = meter.heatSystem(s);
        for (int g = 0; g < 3; ++g) {
            uint8_t limits[8];
            le::putFloat(limits, ts.limits[size_t(g)].G[0]);
            le::putFloat(limits + 4, ts.limits[size_t(g)].G[1]);
            file.append(reinterpret_cast<const char *>(limits), 8);
        }
    }

    for (int a = 0; a < EventSection; ++a) {
        const DravelRing ring = archive.ring(a);
        const uint32_t count = (a == HourlySection && !options.hourly) ? 0 : ring.count();
        // The offset is entered even when nothing follows, so a section that is switched off or
        // empty still points to its place in the file.
        h.sections[size_t(a)].offset = uint32_t(file.size());
        uint32_t written = 0;
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t seq = uint32_t(ring.sequenceAt(ring.indexOfNewest(k)));
            // Missing records leave no gap: they are skipped and the header gets the number
            // written, not the ring's count.
            if (archive.missing(a, seq))
                continue;
            DumpRecord rec = archive.record(a, seq);
            for (int s = 0; s < HeatSystemCount; ++s) {
                // A heat system the header does not show as present gets an empty block, though
                // the archive would answer with data for it.
                if (!h.heatSystemPresent(s))
                    rec.systems[size_t(s)] = DumpSystemBlock();
            }
            file += rec.toBytes();
            ++written;
        }
        h.sections[size_t(a)].count = written;
    }

    // Events newest first; the reader takes aligned blocks of eight (ring indexes
    // 8m .. 8m + 7) whole and judges a block by its newest event.
    const DravelRing ring = archive.ring(EventSection);
    const uint32_t count = options.events ? ring.count() : 0;
    h.sections[EventSection].offset = uint32_t(file.size());
    uint32_t written = 0;
    for (uint32_t k = 0; k < count;) {
        const int n = ring.indexOfNewest(k);
        // With 12 events in a ring not yet full, indexes 11, 10, 9 and 8 are taken singly, and 7
        // is the top of an aligned block, so 7 to 0 go together. The second condition keeps a
        // block from running past the oldest counted event.
        const uint32_t take = (n % 8 == 7 && count - k >= 8) ? 8 : 1;
        const EventRecord first = archive.event(uint32_t(ring.sequenceAt(n)));
        const uint8_t *stamp = nullptr;
        QByteArray firstBytes = first.toBytes();
        // Points into firstBytes, which has to live as long as stamp is used.
        stamp = reinterpret_cast<const uint8_t *>(firstBytes.constData());
        // Bytes are day, month, year, hour, minute, second; the year is not checked. In a block
        // just the newest event is judged: if it is bad all eight are dropped, while a bad stamp
        // further down is written as it is.
        const bool valid = stamp[0] >= 1 && stamp[0] <= 31 && stamp[1] >= 1 && stamp[1] <= 12
            && stamp[3] <= 23 && stamp[4] <= 59 && stamp[5] <= 59;
        if (valid) {
            for (uint32_t i = 0; i < take; ++i)
                file += archive.event(uint32_t(ring.sequenceAt(n - int(i)))).toBytes();
            written += take;
        }
        // Moves on for refused events as well; otherwise the loop would stay on the first bad
        // stamp.
        k += take;
    }
    h.sections[EventSection].count = written;

    const QByteArray header = h.toBytes();
    // The header must be exactly DumpHeaderSize bytes long, or the offsets recorded above would no
    // longer fit the file.
    file.replace(0, DumpHeaderSize, header);
    return file;
}

} // namespace sim
