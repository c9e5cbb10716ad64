// Record tables of SA-94 dumps: heat system 1 only, each section in its stored order;
// hourly tables close each day with a total row. The section's damage is decided over
// all its records before the walk (docs/damaged-records.md): a record whose date is
// damaged makes no row, a damaged reading shows the last good one.
#include "protocol/damagerules.h"
#include "protocol/sectiondamage.h"
#include "workstation/archives/amountrecords.h"
#include "workstation/archives/damageshare.h"
#include "workstation/archives/dayendrecords.h"
#include "workstation/archives/decodingsession.h"
#include "workstation/archives/dumpheaderfacts.h"
#include "workstation/archives/recordtables.h"
#include "workstation/archives/restartcarries.h"
#include "workstation/archives/sa94dump.h"
#include "workstation/archives/sa94rows.h"
#include "workstation/archives/tablecolumns.h"
#include "workstation/archives/tablerows.h"

#include <QDateTime>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace archives {

namespace {

// A table's row's operating time as it prints, at the end of its record's interval.
struct RowHours {
    qint64 time;
    double hours;
};
using TableHours = std::vector<RowHours>;

// The hours the rows of a finer table, of section `kind`, count in (from, to], where
// they span it (a row within its interval after `from`, a tenth's room for a long month
// or a clock set off, and one at or after `to`); below 0 where they do not.
double hoursWithin(const TableHours &finer, int kind, qint64 from, qint64 to)
{
    const qint64 step = protocol::SectionInterval(kind) + protocol::SectionInterval(kind) / 10;
    double hours = 0;
    bool first = false, last = false;
    for (const RowHours &row : finer) {
        first = first || (row.time > from && row.time <= from + step);
        last = last || row.time >= to;
        if (row.time > from && row.time <= to)
            hours += row.hours;
    }
    return first && last ? hours : -1.0;
}

constexpr uint8_t kNoTablesFrom = 63;
constexpr float kHeatFactorWithoutConfig = 1.163f;
constexpr int kOperatingTimeAt = 65;

// The records of section k that lie whole in the file before the next section (0 for
// one past its end).
qint64 storedRecords(ArchiveDecodeState &st, int k)
{
    qint64 &count = st.DumpSectionCounts[k];
    count = SectionRecordsHeld({st.DumpSectionOffsets, st.DumpSectionCounts}, k, st.DumpFileSize);
    return count;
}

// What the walk over the records carries from one record to the next.
struct Sa94Walk {
    RowState row;
    RecordBuffer buf{};      // what the day's totals are written over (no field of it read)
    qint64 skipped = 0;      // records without a time
    bool anyRow = false;
    std::array<uint8_t, 3> rowDay{};   // the date bytes of the last row
    // Hourly: the time of the last row's record, and the hours its day's rows cover.
    qint64 lastTime = -1;
    double dayHours = 0;
    qint64 lastIndex = -1;   // the last row's record's place in the section
    // Daily and coarser: the end of the last row, to the hour.
    qint64 lastRowEnd = -1;
    // Daily: the hours the rows so far counted beyond the hours they stand for (a row
    // holding a later day's readings, its date spoilt into another's), less those they
    // fell short of (a row without a good operating time hands its hours on).
    double hoursAhead = 0;

    // The date of the last row, worked out only when a total row needs it.
    QDate rowDate() const { return RecordDate(rowDay[0], rowDay[1], rowDay[2]); }
};

class Sa94Table {
public:
    // `finer`: the rows of the table of the section finer than this one; `own` gets
    // this one's.
    Sa94Table(DecodingSession &session, int kind, bool withConfig, qint64 stored, const TableHours &finer,
              TableHours &own)
        : session_(session), numbers_(false, session.context.tables.ColumnFormats),
          offset_(session.state.DumpSectionOffsets[kind]), stored_(stored), finer_(finer), own_(own)
    {
        settings_.kind = kind;
        settings_.withConfig = withConfig;
        settings_.heatFactor = withConfig ? 1.0f : kHeatFactorWithoutConfig;
    }

    void write();

private:
    void decideDamage(SectionRecords &section);
    void findRestartHours();
    bool hoursSawARestart(SectionRecords &section, protocol::SectionDamageRules &rules) const;
    void findDayEnds(SectionRecords &section, qint64 latestTime);
    void findMadeDays(SectionRecords &section, qint64 latestTime);
    void writeDayEnds(Sa94Walk &walk, TableRows &rows, qint64 before);
    void walkRecord(Sa94Walk &walk, TableRows &rows, qint64 i, const RecordBuffer &record, double standsFor = 1.0);
    static float hourLeft(Sa94Walk &walk, const RecordBuffer &record, double standsFor);
    float powerOffAdded(Sa94Walk &walk, qint64 i, const RecordBuffer &record);
    void fromTheDailyRecords(RowState &row, SectionRecords &section);
    void startFromTheDayBefore(RowState &row, SectionRecords &section, const Sa94Table &daily, SectionRecords &days);
    void findPowerOff(SectionRecords &section, const Sa94Table &daily, SectionRecords &days);

    DecodingSession &session_;
    CellNumbers numbers_;
    Sa94RowSettings settings_;
    ArchiveTableWriter writer_;
    const qint64 offset_;
    const qint64 stored_;
    const TableHours &finer_;
    TableHours &own_;
    protocol::SectionDamage damage_;
    protocol::SectionDamage hourDamage_;
    RestartCarries carries_;   // restarts a finer section saw inside a row
    std::map<qint64, double> restartHours_;   // by record: the hours of an operating time restarting in its row
    std::vector<DayEndRecord> dayEnds_;   // days' ends without a record: hourly from the daily ones, daily from the hours or months
    // Hourly, by day (its 0:00): the hours without power its daily record counts beyond
    // its hours' own, those no row took yet and those taken.
    struct PowerOff {
        double left = 0.0;
        double taken = 0.0;
    };
    std::map<qint64, PowerOff> powerOff_;
    size_t nextDayEnd_ = 0;
};

// The rules of the damage decision of the SA-94 section `settings.kind`.
protocol::SectionDamageRules sa94Rules(const Sa94RowSettings &settings, qint64 latestTime)
{
    protocol::SectionDamageRules rules;
    rules.oldestFirstOtherwise = true;
    rules.interval = protocol::SectionInterval(settings.kind);
    rules.latestTime = latestTime;
    for (int offset : Sa94DamageOffsets(settings))
        rules.columns.push_back({offset});
    // An operating time reading grows by at most an hour an hour.
    if (settings.kind != 0)
        rules.columns.back().maxPerHour = protocol::kDamageRules.operatingHoursPerHour;
    // A daily record's, by at most the hours of its days.
    if (settings.kind == 1)
        rules.columns.back().maxPerDay = protocol::kDamageRules.operatingHoursPerDay;
    return rules;
}

// Which dates and readings of the section are damaged, over all its records at once.
// The operating time of hourly records is the hour's own, no reading.
void Sa94Table::decideDamage(SectionRecords &section)
{
    const uint8_t *records = section.all();
    if (!records)
        return;
    // A record dated after the dump was read is damaged (the meter's clock in the header).
    protocol::SectionDamageRules rules = sa94Rules(settings_, protocol::LatestRecordTime(session_.state.DumpHeader.data()));
    damage_ = protocol::DecideSectionDamage(records, stored_, RecordSize, rules);
    // The operating time is a reading in the daily records too, not in the hourly ones
    // (each hour's own): a month's newest may start again where its days saw it.
    const size_t finerReadings = settings_.kind >= 2 ? size_t(Sa94OperatingTimeColumn) + 1 : size_t(Sa94ReadingColumns);
    const bool finerSaw = TakeFinerRestarts(session_, damage_, settings_.kind, finerReadings, rules);
    if (hoursSawARestart(section, rules) || finerSaw)
        damage_ = protocol::DecideSectionDamage(records, stored_, RecordSize, rules);
    if (damage_.count() != stored_)
        return;
    NoteSectionDamage(session_.state, settings_.kind, damage_);
    settings_.damage = &damage_;
    if (!damage_.undamaged()) {
        CarryInputs in = Sa94CarryInputs(settings_);
        in.latestTime = rules.latestTime;
        carries_ = FindRestartCarries(session_, damage_, in);
        findRestartHours();
    }
    if (settings_.kind == 0) {
        protocol::SectionDamageRules hours;
        hours.kind = protocol::CountingKind::IntervalAmounts;
        hours.interval = rules.interval;
        // An hour's operating time is at most the hour, with a tenth's room for a clock
        // set a little off: more is no hour's (a running count, a spike).
        hours.columns.push_back({kOperatingTimeAt, protocol::kDamageRules.operatingHoursPerHour});
        hours.datesOf = &damage_;
        hourDamage_ = protocol::DecideSectionDamage(records, stored_, RecordSize, hours);
        settings_.hourDamage = &hourDamage_;
        findDayEnds(section, rules.latestTime);
    }
}

// The 24:00 records of days the hourly chain passes without one, made of the daily
// records, so the day's growth and hours up to its end stay in its day.
void Sa94Table::findDayEnds(SectionRecords &section, qint64 latestTime)
{
    DayEndLayout layout;
    Sa94DayEndFields(settings_, layout);
    layout.hoursOperatingTimes = &hourDamage_;
    layout.mostHoursAnHour = protocol::kDamageRules.operatingHoursPerHour;
    Sa94RowSettings days = settings_;
    days.kind = 1;
    layout.dailyRules = sa94Rules(days, latestTime);
    dayEnds_ = HourlyDayEndRecords(session_, section, damage_, layout).gaps;
}

// The rows of days the daily chain lacks, made of their hour's or month's record, so a
// spoilt day's growth and hours stay in its day.
void Sa94Table::findMadeDays(SectionRecords &section, qint64 latestTime)
{
    DayEndLayout layout;
    Sa94DayEndFields(settings_, layout);
    layout.mostHoursAnHour = protocol::kDamageRules.operatingHoursPerHour;
    Sa94RowSettings other = settings_;
    other.kind = 0;
    layout.hourlyRules = sa94Rules(other, latestTime);
    other.kind = 2;
    layout.monthlyRules = sa94Rules(other, latestTime);
    dayEnds_ = DailyMadeRecords(session_, section, damage_, layout);
}

// The rows of the day ends before the time `before`; the day's means stay those of its
// hours (a made row has none of its own).
void Sa94Table::writeDayEnds(Sa94Walk &walk, TableRows &rows, qint64 before)
{
    for (; nextDayEnd_ < dayEnds_.size() && dayEnds_[nextDayEnd_].time < before; ++nextDayEnd_) {
        // A row made in place of a record is written where the walk meets it.
        if (dayEnds_[nextDayEnd_].replaces >= 0)
            continue;
        const int meanRows = walk.row.day.rowCount, workedRows = walk.row.day.workedMeans.rows;
        walkRecord(walk, rows, -1, dayEnds_[nextDayEnd_].record, dayEnds_[nextDayEnd_].hours);
        walk.row.day.rowCount = meanRows;
        walk.row.day.workedMeans.rows = workedRows;
    }
}

// An operating time that started again inside a row: an hourly record holds its own
// hour's, so the finer table's rows tell the row's hours whatever the count, where they
// span its interval since the last good reading (docs/damaged-records.md).
void Sa94Table::findRestartHours()
{
    if (settings_.kind == 0 || finer_.empty())
        return;
    qint64 lastGood = -1;
    for (qint64 r : damage_.chronological()) {
        const bool restart = damage_.restartsAt(Sa94OperatingTimeColumn, r);
        if (restart && lastGood >= 0) {
            const double hours = hoursWithin(finer_, settings_.kind - 1, lastGood, damage_.time(r));
            if (hours >= 0.0)
                restartHours_[r] = hours;
        }
        if (restart || !damage_.readingDamaged(Sa94OperatingTimeColumn, r))
            lastGood = damage_.time(r);
    }
}

// A daily operating time's newest reading below the last good one, yet within the
// hours the hourly rows count since it (an hour's bound's room): the meter started its
// count again inside the row, which no later daily record tells but the hours do.
// Gives the operating time's column that finer restart; false where none.
bool Sa94Table::hoursSawARestart(SectionRecords &section, protocol::SectionDamageRules &rules) const
{
    const std::vector<qint64> &inTime = damage_.chronological();
    const int tp = Sa94OperatingTimeColumn;
    if (settings_.kind != 1 || inTime.size() < 2 || finer_.empty() || !damage_.readingDamaged(tp, inTime.back())
        || IsInvalidFloat(section.at(inTime.back()), kOperatingTimeAt))
        return false;
    const double newest = DecodeRecordFloat(section.at(inTime.back()), kOperatingTimeAt);
    for (auto r = inTime.rbegin() + 1; r != inTime.rend(); ++r) {
        if (damage_.readingDamaged(tp, *r) && !damage_.restartsAt(tp, *r))
            continue;
        const double before = DecodeRecordFloat(section.at(*r), kOperatingTimeAt);
        const double hours = hoursWithin(finer_, 0, damage_.time(*r), damage_.time(inTime.back()));
        if (newest < 0.0 || newest >= before || newest > hours * protocol::kDamageRules.operatingHoursPerHour)
            return false;
        rules.columns[size_t(tp)].finerRestarts.push_back(damage_.time(inTime.back()));
        return true;
    }
    return false;
}

void Sa94Table::write()
{
    const int kind = settings_.kind;
    OpenRecordTable(session_, writer_, kind, 0);
    Sa94Walk walk;
    walk.row.resetForTable(0, kind);
    walk.row.table.schemeCode = session_.state.schemeCode(0);
    walk.row.table.schemeFlowCount = session_.context.schemes.LastSchemeFlowCount();
    session_.progressShow(stored_);
    SectionRecords section(session_, offset_, stored_);
    decideDamage(section);
    if (kind == 1 && settings_.damage)
        findMadeDays(section, protocol::LatestRecordTime(session_.state.DumpHeader.data()));
    // A row per record and day end made, and a total row a day in the hourly table.
    const qint64 made = qint64(dayEnds_.size());
    writer_.rows().expectRows(stored_ + made + (kind == 0 ? (stored_ + made) / 24 + 2 : 1));
    if (kind == 0 && settings_.damage)
        fromTheDailyRecords(walk.row, section);
    TableRows rows(session_, walk.row, writer_, walk.buf, numbers_);
    if (settings_.damage) {
        // The records with good dates, oldest first: the stored order of a healthy
        // section, whichever way a copy of it was stored.
        for (qint64 i : damage_.chronological()) {
            session_.progressAdvance();
            writeDayEnds(walk, rows, damage_.time(i));
            // A day whose every integrator is spoilt: its row is made of its hour or its month.
            if (nextDayEnd_ < dayEnds_.size() && dayEnds_[nextDayEnd_].replaces == i) {
                const DayEndRecord &made = dayEnds_[nextDayEnd_++];
                walkRecord(walk, rows, -1, made.record, made.hours);
                continue;
            }
            walkRecord(walk, rows, i, section.at(i));
        }
        walk.skipped += stored_ - qint64(damage_.chronological().size());
    } else {
        for (qint64 i = 0; i < stored_; ++i) {
            session_.progressAdvance();
            walkRecord(walk, rows, i, section.at(i));
        }
    }
    walk.row.walk.rowDate = walk.rowDate();
    if (kind == 0 && walk.anyRow && !walk.row.day.totalsWritten)
        rows.AddItogRecSa94(walk.rowDate());
    session_.state.DumpSectionCounts[kind] = stored_ - walk.skipped;
    session_.closeTable(writer_);
    session_.progressHide();
}

// The date of a record's day, at its 0:00.
qint64 dayOf(const RecordBuffer &record)
{
    return CalendarMsecs(2000 + record[2], record[1], record[0], 0, 0, 0);
}

// What the hourly table takes of the daily records, as judged in the daily section.
void Sa94Table::fromTheDailyRecords(RowState &row, SectionRecords &section)
{
    TableHours noFiner, unused;
    Sa94Table daily(session_, 1, settings_.withConfig, session_.recordsInFile(1), noFiner, unused);
    SectionRecords days(session_, session_.state.DumpSectionOffsets[1], daily.stored_);
    daily.decideDamage(days);
    if (!daily.settings_.damage)
        return;
    startFromTheDayBefore(row, section, daily, days);
    findPowerOff(section, daily, days);
}

// The hours without power each day's daily record counts, less its hours' own: the
// meter writes no hourly record unpowered, so the rows after hours without a record
// take them (docs/damaged-records.md, "Hours a row stands for").
void Sa94Table::findPowerOff(SectionRecords &section, const Sa94Table &daily, SectionRecords &days)
{
    constexpr double dayHours = 24.0;
    double hours = 0.0;
    for (const qint64 d : daily.damage_.chronological())
        if (Sa94PowerOffHours(days.at(d), dayHours, hours))
            powerOff_[dayOf(days.at(d))].left = hours;
    for (const qint64 h : damage_.chronological()) {
        const auto day = powerOff_.find(dayOf(section.at(h)));
        if (day != powerOff_.end() && Sa94PowerOffHours(section.at(h), dayHours, hours))
            day->second.left = std::max(0.0, day->second.left - hours);
    }
}

// The hourly table's first day counts from the daily record of the day before it (its
// 24:00 the day's 0:00): the day totals its daily row.
void Sa94Table::startFromTheDayBefore(RowState &row, SectionRecords &section, const Sa94Table &daily,
                                      SectionRecords &days)
{
    constexpr qint64 hourMs = 3600000, dayMs = 24 * hourMs;
    const std::vector<qint64> &hours = damage_.chronological();
    if (hours.empty() || damage_.time(hours.front()) < 0)
        return;
    const qint64 first = damage_.time(hours.front());
    const qint64 dayBefore = first - first % dayMs - hourMs;
    // The first day's hourly records, copied: a section's record may be read anew.
    std::vector<std::pair<qint64, RecordBuffer>> ofFirstDay;
    for (size_t k = 0; k < hours.size() && damage_.time(hours[k]) <= dayBefore + dayMs; ++k)
        ofFirstDay.emplace_back(hours[k], section.at(hours[k]));
    std::vector<Sa94RecordAt> firstDay;
    for (const auto &[h, record] : ofFirstDay)
        firstDay.push_back({record, damage_, h});
    for (qint64 d : daily.damage_.chronological())
        if (daily.damage_.time(d) == dayBefore)
            Sa94StartReadings(row, {days.at(d), daily.damage_, d}, firstDay, settings_);
}

// A day's row after whole days without a row of their own (dates spoilt) counts their
// growth and hours too: it stands for their hours as well, so the hours its record
// cannot tell show as faults ("Ф") and the balance holds. Only whole days: a row the
// day before that ends early (its time spoilt) stands for its own day's part.
double daysWithoutARow(qint64 previousRowEnd, qint64 end)
{
    constexpr qint64 hourMs = 3600000;
    if (previousRowEnd < 0 || end <= previousRowEnd)
        return 0.0;
    const auto dayOf = [](qint64 rowEnd) { return QDateTime::fromMSecsSinceEpoch(rowEnd + hourMs - 1, Qt::UTC).date(); };
    return double(std::max<qint64>(0, dayOf(previousRowEnd).daysTo(dayOf(end)) - 1));
}

// The row of `record` (`i` its place in the section, -1 for a day end made of the daily
// record, standing for the `standsFor` hours since the row before); in the hourly table,
// before the first row of a new day, the total of the day before.
void Sa94Table::walkRecord(Sa94Walk &walk, TableRows &rows, qint64 i, const RecordBuffer &record, double standsFor)
{
    RowState &row = walk.row;
    // Hour 0 marks an empty record; 25 and above, or minute 60 and above, no time; a
    // date that does not exist, or one off the section's chain of dates, is damaged.
    if (!RecordHasTime(record) || (settings_.damage && i >= 0 && settings_.damage->dateDamaged(i))) {
        ++walk.skipped;
        return;
    }
    // A day closes after its last record by date, not at hour 24: a clock set back at
    // midnight dates one more record hour 24 of the day (a day whose hour 24 is damaged
    // or missing closes all the same).
    if (settings_.kind == 0 && walk.anyRow && !row.day.totalsWritten
        && (record[0] != walk.rowDay[0] || record[1] != walk.rowDay[1] || record[2] != walk.rowDay[2])) {
        row.walk.rowDate = walk.rowDate();
        rows.AddItogRecSa94(row.walk.rowDate);
    }
    if (settings_.kind == 0) {
        settings_.hourLeft = hourLeft(walk, record, standsFor);
        settings_.powerOffAdded = powerOffAdded(walk, i, record);
    } else {
        // A month's row stands for the month's hours (a month not over yet, or one after
        // the row before it ended, for fewer).
        const qint64 end = RecordEndMsecs(record.data()) - qint64(record[4]) * 60000;
        settings_.periodHours = RecordRowHours(settings_.kind, end, walk.lastRowEnd);
        // Days without a row stand in the next row, less what earlier rows counted ahead.
        if (settings_.kind == 1)
            settings_.periodHours +=
                float(std::max(0.0, daysWithoutARow(walk.lastRowEnd, end) * 24.0 - std::max(0.0, walk.hoursAhead)));
        walk.lastRowEnd = end;
    }
    settings_.record = i;
    const auto carried = restartHours_.find(i);
    settings_.restartHours = carried == restartHours_.end() ? -1.0 : carried->second;
    row.damage.decided = i >= 0 ? settings_.damage : nullptr;
    row.damage.undamaged = i < 0 || (settings_.damage && damage_.undamaged());
    row.damage.recordIndex = i;
    row.damage.carries = carries_.empty() || i < 0 ? nullptr : &carries_;
    row.damage.newCountColumns = 0;
    TypedCell *cells = writer_.newRow();
    const float counted = Sa94RecordRow(cells, record, row, rows.forms(), settings_);
    WriteNewCounts(writer_.rows(), cells, row.damage);
    own_.push_back({RecordEndMsecs(record.data()), RoundTo(row.readings.current[tablecolumn::Tp], 2)});
    if (settings_.kind == 1)
        walk.hoursAhead += double(counted) - double(settings_.periodHours);
    writer_.endRow();
    walk.rowDay = {record[0], record[1], record[2]};
    row.day.totalsWritten = false;
    walk.anyRow = true;
}

// What is left of an hourly record's hour for its row (called before the walk takes
// the row's day): the time since the last row's record ended, within the row's day and
// its 24 hours (which a clock set back stretches). A clock set back by minutes makes the
// hour overlap the one before; a gap of missing records makes the row stand for their
// whole hours too, as its running readings count their growth (its operating time
// stays its own hour's, so the rest is a fault). A day end made of the daily record
// stands for all the hours since the row before (`standsFor`).
float Sa94Table::hourLeft(Sa94Walk &walk, const RecordBuffer &record, double standsFor)
{
    constexpr qint64 hourMs = 3600000;
    const qint64 time = RecordEndMsecs(record.data());
    // A record's time is its hour less one: the day's hours start at the day before's 24:00.
    const qint64 dayStart = dayOf(record) - hourMs;
    double hours = 1.0;
    if (standsFor > 1.0)
        hours = standsFor;
    else if (walk.lastTime >= 0 && time > walk.lastTime && time > dayStart) {
        // Part of an hour, or whole hours: a gap's odd part is a clock set back.
        const double since = double(time - std::max(walk.lastTime, dayStart)) / hourMs;
        hours = since < 1.0 ? since : std::floor(since + 1e-9);
    }
    walk.lastTime = time;
    if (!walk.anyRow || record[0] != walk.rowDay[0] || record[1] != walk.rowDay[1] || record[2] != walk.rowDay[2])
        walk.dayHours = 0;
    hours = std::max(0.0, std::min(hours, 24.0 - walk.dayHours));
    walk.dayHours += hours;
    return float(hours);
}

// The hours without power the row of `record` (`i` its place, -1 for a day end made of
// the daily record) holds beyond its record's own: of the whole hours it stands for
// before its own, those no stored record covers (a record with a spoilt date between
// may be any of them), as far as its day's daily record counts such hours; the rest
// stays a fault. A made day end holds the day's own: less those taken before it.
float Sa94Table::powerOffAdded(Sa94Walk &walk, qint64 i, const RecordBuffer &record)
{
    const qint64 spoilt = i >= 0 && walk.lastIndex >= 0 ? std::abs(i - walk.lastIndex) - 1 : 0;
    if (i >= 0)
        walk.lastIndex = i;
    const auto day = powerOff_.find(dayOf(record));
    if (day == powerOff_.end())
        return 0.0f;
    PowerOff &off = day->second;
    if (i < 0) {
        const double taken = off.taken;
        off.taken += off.left;
        off.left = 0.0;
        return -float(taken);
    }
    const double withoutRecord = std::floor(double(settings_.hourLeft) + 1e-6) - 1.0 - double(spoilt);
    const double hours = std::clamp(withoutRecord, 0.0, off.left);
    off.left -= hours;
    off.taken += hours;
    return float(hours);
}

} // namespace

void WriteSa94ArchiveTables(DecodingSession &session, bool withConfig)
{
    ArchiveDecodeState &st = session.state;
    std::array<qint64, ArchiveKinds> stored{};
    for (int kind = 0; kind < ArchiveKinds; ++kind)
        stored[size_t(kind)] = storedRecords(st, kind);
    if (st.DumpHeader[12] >= kNoTablesFrom)
        return;
    TableHours finer, own;   // the rows' hours of the table before, and of this one
    for (int kind = 0; kind < ArchiveKinds; ++kind) {
        Sa94Table(session, kind, withConfig, stored[size_t(kind)], finer, own).write();
        finer = std::move(own);
        own.clear();
    }
}

} // namespace archives
