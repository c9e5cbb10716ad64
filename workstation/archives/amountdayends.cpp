// The made day ends of tables of amounts (KM-5, ВИС.Т): a day's record less its hours.
#include "workstation/archives/dayendrecords.h"
#include "workstation/archives/dayendparts.h"
#include "protocol/damagerules.h"
#include "workstation/archives/amountrecords.h"
#include "workstation/archives/decodingsession.h"
#include "workstation/archives/recordlayout.h"
#include "workstation/archives/recordrow.h"
#include "workstation/archives/recordtables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace archives {

using namespace dayendparts;

namespace {

// The value of a running field of amounts, rounded as its cells print it (`decimals`;
// below 0: as the record holds it).
bool printedAmount(const RecordBuffer &record, int offset, int decimals, double &value)
{
    if (IsInvalidFloat(record, offset))
        return false;
    const double v = double(DecodeRecordFloat(record, offset));
    if (!std::isfinite(v) || v < 0.0)
        return false;
    value = decimals < 0 ? v : RoundTo(v, decimals);
    return true;
}

// Per heat system, the fields of amounts a day end of amounts holds and the decimals
// they print with: the amounts and the operating time, the time counters.
std::vector<std::pair<int, int>> amountFields(int system)
{
    std::vector<std::pair<int, int>> fields;
    for (size_t slot = 0; slot < CountingColumns.size(); ++slot)
        fields.push_back({fieldOffset(CountingColumns[slot], system), slot == kTpSlot ? 2 : 4});
    for (int i = 1; i < int(CounterOffsets.size()); ++i)
        fields.push_back({counterOffset(i, system), 2});
    return fields;
}

// A day end whose day's operating time its hours hold whole ran none of its hour: an
// operating time of 0 is no value a record can hold, so it shows none, and the hour its
// other counters leave is without power, as its day's row balances it ("П"); the day's
// hourly balance then holds its 24 hours (it counted 23 against the daily row's 24).
void withoutOperatingTime(RecordBuffer &e, int system, double rowHours)
{
    const int tp = fieldOffset(CountingColumns[kTpSlot], system);
    if (IsInvalidFloat(e, tp) || DecodeRecordFloat(e, tp) != 0.0f)
        return;
    putAbsent(e, tp);
    float others = 0.0f;
    for (int i = 1; i < int(CounterOffsets.size()); ++i)
        if (!IsInvalidFloat(e, counterOffset(i, system)))
            others += DecodeRecordFloat(e, counterOffset(i, system));
    const int tu = counterOffset(0, system);
    const float own = IsInvalidFloat(e, tu) ? 0.0f : DecodeRecordFloat(e, tu);
    const float v = std::max(own, float(RoundTo(std::max(0.0, rowHours - double(others)), 2)));
    std::memcpy(e.data() + tu, &v, sizeof v);
}

} // namespace

RecordBuffer AmountsLessTheirParts(const RecordBuffer &whole, const std::vector<const RecordBuffer *> &parts,
                                   const std::vector<int> &systems, bool asPrinted, double rowHours)
{
    RecordBuffer e = whole;
    std::vector<std::pair<int, int>> fields{{counterOffset(0, 0), 2}};
    for (const int s : systems) {
        for (int col = tablecolumn::FirstMean; col <= tablecolumn::LastMean; ++col)
            if (RecordFieldOffsets[size_t(col)] != NotInRecord && col != tablecolumn::TAtm)
                putAbsent(e, fieldOffset(col, s));
        for (int col : {tablecolumn::M1MinusM2, tablecolumn::M2MinusM1})
            putAbsent(e, fieldOffset(col, s));
        const std::vector<std::pair<int, int>> own = amountFields(s);
        fields.insert(fields.end(), own.begin(), own.end());
    }
    if (RecordFieldOffsets[tablecolumn::TAtm] != NotInRecord)
        putAbsent(e, fieldOffset(tablecolumn::TAtm, 0));
    for (auto [offset, decimals] : fields) {
        if (!asPrinted)
            decimals = -1;
        double rest = 0.0, part = 0.0;
        bool known = printedAmount(whole, offset, decimals, rest);
        // The whole's float rounds its own figure: a rest within its step is none.
        const double room = asPrinted ? 0.0 : double(std::nextafter(float(rest), INFINITY) - float(rest));
        for (const RecordBuffer *p : parts) {
            known = known && printedAmount(*p, offset, decimals, part);
            rest -= part;
        }
        if (asPrinted)
            rest = RoundTo(rest, decimals);
        if (!known || rest < -room) {
            putAbsent(e, offset);
            continue;
        }
        putValue(e, offset, std::max(0.0, rest));
    }
    for (const int s : systems)
        withoutOperatingTime(e, s, rowHours);
    return e;
}

namespace {

// The day end's record of amounts: the daily record `day` whose amounts each hold the
// day's less its `hours` present (as they print).
RecordBuffer amountDayEnd(const RecordBuffer &day, const std::vector<const RecordBuffer *> &hours,
                          const std::vector<int> &systems)
{
    return AmountsLessTheirParts(day, hours, systems, true, 1.0);
}

} // namespace

protocol::SectionDamage AmountSectionDates(SectionRecords &section, int kind, qint64 latestTime)
{
    protocol::SectionDamageRules rules;
    rules.kind = protocol::CountingKind::IntervalAmounts;
    rules.interval = protocol::SectionInterval(kind);
    rules.latestTime = latestTime;
    return protocol::DecideSectionDamage(section.all(), section.count(), RecordSize, rules);
}

namespace {

// The rows of the first day (to `end`, its 23:00) in the walk's order, each a record
// holding the amounts and operating time the row prints: a record whose date is spoilt,
// or another of an hour that has its row (a clock set back by minutes), gives them to
// the next row with a value of that field, which counts at most the hours since the row
// before it.
std::vector<RecordBuffer> firstDayRows(SectionRecords &hourly, const protocol::SectionDamage &dates, qint64 end,
                                       const std::vector<int> &systems)
{
    const qint64 n = dates.count();
    std::vector<RecordBuffer> out;
    std::vector<std::array<float, kTpSlot + 1>> carried(systems.size());
    qint64 previousRowEnd = -1;
    for (qint64 k = 0; k < n; ++k) {
        const qint64 r = dates.storedOldestFirst() ? k : n - 1 - k;
        RecordBuffer record = hourly.at(r);
        const qint64 t = dates.time(r), rowEnd = t < 0 ? t : t - t % kHourMsecs;
        if (!dates.dateDamaged(r) && rowEnd > end)
            break;
        const bool carries = dates.dateDamaged(r) || rowEnd == previousRowEnd;
        const float limit = previousRowEnd < 0 ? -1.0f : CarriedHoursLimit(0, record.data(), rowEnd, previousRowEnd);
        for (size_t i = 0; i < systems.size(); ++i) {
            for (size_t slot = 0; slot <= kTpSlot; ++slot) {
                const int at = fieldOffset(CountingColumns[slot], systems[i]);
                if (IsInvalidFloat(record, at))
                    continue;
                float own = DecodeRecordFloat(record, at);
                if (slot == kTpSlot)
                    own = std::clamp(own, 0.0f, 1.0f);
                float &before = carried[i][slot];
                if (carries)
                    before += own;
                else
                    putValue(record, at, slot == kTpSlot ? AmountRowOperatingTime(own, std::exchange(before, 0.0f), limit)
                                                         : own + std::exchange(before, 0.0f));
            }
        }
        if (carries)
            continue;
        previousRowEnd = rowEnd;
        out.push_back(record);
    }
    return out;
}

} // namespace

std::optional<AmountDayStart> AmountDayStartRecord(DecodingSession &session, SectionRecords &hourly,
                                                   const std::vector<int> &systems, qint64 latestTime)
{
    const protocol::SectionDamage hourlyDates = AmountSectionDates(hourly, 0, latestTime);
    const std::vector<qint64> &chain = hourlyDates.chronological();
    const qint64 first = chain.empty() ? -1 : hourlyDates.time(chain.front());
    if (first <= 0 || first % kDayMsecs == 0)
        return std::nullopt;
    const qint64 dayStart = first - first % kDayMsecs, end = dayStart + 23 * kHourMsecs;
    SectionRecords daily(session, session.state.DumpSectionOffsets[1], session.recordsInFile(1));
    if (!daily.all())
        return std::nullopt;
    const protocol::SectionDamage dailyDates =
        decide(daily, dailyRules({}, protocol::CountingKind::IntervalAmounts, latestTime));
    const qint64 d = dailyRecordAt(dailyDates, end);
    if (d < 0)
        return std::nullopt;
    const std::vector<RecordBuffer> printed = firstDayRows(hourly, hourlyDates, end, systems);
    std::vector<const RecordBuffer *> hours;
    for (const RecordBuffer &h : printed)
        hours.push_back(&h);
    AmountDayStart start;
    start.record = amountDayEnd(daily.at(d), hours, systems);
    start.before = dayStart - kHourMsecs;
    return start;
}

std::vector<std::pair<qint64, RecordBuffer>> AmountDayEndRecords(DecodingSession &session, SectionRecords &hourly,
                                                                 const std::vector<int> &systems, qint64 latestTime,
                                                                 const AmountDayStart *start,
                                                                 std::vector<bool> *replacing)
{
    const protocol::SectionDamage hourlyDates = AmountSectionDates(hourly, 0, latestTime);
    const std::vector<GapEnd> ends = dayEndsInGaps(hourlyDates);
    SectionRecords daily(session, session.state.DumpSectionOffsets[1], session.recordsInFile(1));
    if (ends.empty() || !daily.all())
        return {};
    const protocol::SectionDamage dailyDates =
        decide(daily, dailyRules({}, protocol::CountingKind::IntervalAmounts, latestTime));
    std::vector<std::pair<qint64, RecordBuffer>> out;
    for (const GapEnd &end : ends) {
        const qint64 d = dailyRecordAt(dailyDates, end.time);
        if (d < 0)
            continue;
        std::vector<const RecordBuffer *> hours;
        // The first day's hours before its first record are its first row's, the daily
        // record less what its rows print: the day end holds what they leave.
        const bool firstDay = start && start->before + 24 * kHourMsecs == end.time;
        const std::vector<RecordBuffer> rows =
            firstDay ? firstDayRows(hourly, hourlyDates, end.time, systems) : std::vector<RecordBuffer>();
        for (const RecordBuffer &row : rows)
            hours.push_back(&row);
        if (firstDay)
            hours.push_back(&start->record);
        else
            for (const qint64 r : hoursOfDay(hourlyDates, end.time))
                hours.push_back(&hourly.at(r));
        const RecordBuffer made = amountDayEnd(daily.at(d), hours, systems);
        // A gap whose every hour has its record (their dates spoilt): the day's 24:00 is
        // the one at its hour's place.
        const qint64 older = hourlyDates.time(end.older), newer = hourlyDates.time(end.newer);
        const qint64 between = std::llabs(end.older - end.newer) - 1;
        if (replacing && newer - older == (between + 1) * kHourMsecs) {
            const qint64 hoursOn = (end.time - older) / kHourMsecs;
            out.push_back({end.older + (end.newer > end.older ? hoursOn : -hoursOn), made});
            replacing->push_back(true);
            continue;
        }
        // Stored newest first, a later day end of one gap lies nearer the front.
        const qint64 place = std::max(end.older, end.newer);
        const auto before = end.older > end.newer
            ? std::find_if(out.begin(), out.end(), [place](const auto &p) { return p.first == place; })
            : out.end();
        if (replacing)
            replacing->insert(replacing->begin() + (before - out.begin()), false);
        out.insert(before, {place, made});
    }
    return out;
}

} // namespace archives
