// Record tables of SA-94 dumps: heat system 1 only, each section in its stored order;
// hourly tables close each day with a total row. The section's damage is decided over
// all its records before the walk (docs/damaged-records.md): a record whose date is
// damaged makes no row, a damaged reading shows the last good one.
#include "protocol/damagerules.h"
#include "protocol/sectiondamage.h"
#include "workstation/archives/amountrecords.h"
#include "workstation/archives/damageshare.h"
#include "workstation/archives/decodingsession.h"
#include "workstation/archives/dumpheaderfacts.h"
#include "workstation/archives/recordtables.h"
#include "workstation/archives/restartcarries.h"
#include "workstation/archives/sa94dump.h"
#include "workstation/archives/sa94rows.h"
#include "workstation/archives/tablerows.h"

#include <QDateTime>
#include <algorithm>
#include <array>

namespace archives {

namespace {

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
    Sa94Table(DecodingSession &session, int kind, bool withConfig, qint64 stored)
        : session_(session), numbers_(false, session.context.tables.ColumnFormats),
          offset_(session.state.DumpSectionOffsets[kind]), stored_(stored)
    {
        settings_.kind = kind;
        settings_.withConfig = withConfig;
        settings_.heatFactor = withConfig ? 1.0f : kHeatFactorWithoutConfig;
    }

    void write();

private:
    void decideDamage(SectionRecords &section);
    void startFromTheDayBefore(RowState &row, SectionRecords &section);
    void walkRecord(Sa94Walk &walk, TableRows &rows, qint64 i, const RecordBuffer &record);
    static float hourLeft(Sa94Walk &walk, const RecordBuffer &record);

    DecodingSession &session_;
    CellNumbers numbers_;
    Sa94RowSettings settings_;
    ArchiveTableWriter writer_;
    const qint64 offset_;
    const qint64 stored_;
    protocol::SectionDamage damage_;
    protocol::SectionDamage hourDamage_;
    RestartCarries carries_;   // restarts a finer section saw inside a row
};

// Which dates and readings of the section are damaged, over all its records at once.
// The operating time of hourly records is the hour's own, no reading.
void Sa94Table::decideDamage(SectionRecords &section)
{
    const uint8_t *records = section.all();
    if (!records)
        return;
    protocol::SectionDamageRules rules;
    rules.oldestFirstOtherwise = true;
    rules.interval = protocol::SectionInterval(settings_.kind);
    // A record dated after the dump was read is damaged (the meter's clock in the header).
    rules.latestTime = protocol::LatestRecordTime(session_.state.DumpHeader.data());
    for (int offset : Sa94DamageOffsets(settings_))
        rules.columns.push_back({offset});
    // An operating time reading grows by at most an hour an hour.
    if (settings_.kind != 0)
        rules.columns.back().maxPerHour = protocol::kDamageRules.operatingHoursPerHour;
    // A daily record's, by at most the hours of its days.
    if (settings_.kind == 1)
        rules.columns.back().maxPerDay = protocol::kDamageRules.operatingHoursPerDay;
    damage_ = protocol::DecideSectionDamage(records, stored_, RecordSize, rules);
    if (TakeFinerRestarts(session_, damage_, settings_.kind, Sa94ReadingColumns, rules))
        damage_ = protocol::DecideSectionDamage(records, stored_, RecordSize, rules);
    if (damage_.count() != stored_)
        return;
    NoteSectionDamage(session_.state, settings_.kind, damage_);
    settings_.damage = &damage_;
    if (!damage_.undamaged()) {
        CarryInputs in = Sa94CarryInputs(settings_);
        in.latestTime = rules.latestTime;
        carries_ = FindRestartCarries(session_, damage_, in);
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
    }
}

void Sa94Table::write()
{
    const int kind = settings_.kind;
    OpenRecordTable(session_, writer_, kind, 0);
    // A row per record, and a total row a day in the hourly table.
    writer_.rows().expectRows(stored_ + (kind == 0 ? stored_ / 24 + 2 : 1));
    Sa94Walk walk;
    walk.row.resetForTable(0, kind);
    walk.row.table.schemeCode = session_.state.schemeCode(0);
    walk.row.table.schemeFlowCount = session_.context.schemes.LastSchemeFlowCount();
    session_.progressShow(stored_);
    SectionRecords section(session_, offset_, stored_);
    decideDamage(section);
    if (kind == 0 && settings_.damage)
        startFromTheDayBefore(walk.row, section);
    TableRows rows(session_, walk.row, writer_, walk.buf, numbers_);
    if (settings_.damage) {
        // The records with good dates, oldest first: the stored order of a healthy
        // section, whichever way a copy of it was stored.
        for (qint64 i : damage_.chronological()) {
            session_.progressAdvance();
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

// The hourly table's first day counts from the daily record of the day before it (its
// 24:00 the day's 0:00), as judged in the daily section: the day totals its daily row.
void Sa94Table::startFromTheDayBefore(RowState &row, SectionRecords &section)
{
    constexpr qint64 hourMs = 3600000, dayMs = 24 * hourMs;
    const std::vector<qint64> &hours = damage_.chronological();
    if (hours.empty() || damage_.time(hours.front()) < 0)
        return;
    const qint64 first = damage_.time(hours.front());
    const qint64 dayBefore = first - first % dayMs - hourMs;
    Sa94Table daily(session_, 1, settings_.withConfig, session_.recordsInFile(1));
    SectionRecords days(session_, session_.state.DumpSectionOffsets[1], daily.stored_);
    daily.decideDamage(days);
    if (!daily.settings_.damage)
        return;
    for (qint64 d : daily.damage_.chronological())
        if (daily.damage_.time(d) == dayBefore)
            Sa94StartReadings(row, {days.at(d), daily.damage_, d}, {section.at(hours.front()), damage_, hours.front()},
                              settings_);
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

// The row of `record`; in the hourly table, before the first row of a new day, the
// total of the day before.
void Sa94Table::walkRecord(Sa94Walk &walk, TableRows &rows, qint64 i, const RecordBuffer &record)
{
    RowState &row = walk.row;
    // Hour 0 marks an empty record; 25 and above, or minute 60 and above, no time; a
    // date that does not exist, or one off the section's chain of dates, is damaged.
    if (!RecordHasTime(record) || (settings_.damage && settings_.damage->dateDamaged(i))) {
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
        settings_.hourLeft = hourLeft(walk, record);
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
    row.damage.decided = settings_.damage;
    row.damage.undamaged = settings_.damage && damage_.undamaged();
    row.damage.recordIndex = i;
    row.damage.carries = carries_.empty() ? nullptr : &carries_;
    row.damage.newCountColumns = 0;
    TypedCell *cells = writer_.newRow();
    const float counted = Sa94RecordRow(cells, record, row, rows.forms(), settings_);
    WriteNewCounts(writer_.rows(), cells, row.damage);
    if (settings_.kind == 1)
        walk.hoursAhead += double(counted) - double(settings_.periodHours);
    writer_.endRow();
    walk.rowDay = {record[0], record[1], record[2]};
    row.day.totalsWritten = false;
    walk.anyRow = true;
}

// What is left of an hourly record's hour for its row (called before the walk takes
// the row's day): the time since the last row's record ended (a clock set back by
// minutes makes its hour overlap the one before), within the 24 hours of the row's day
// (which a clock set back stretches).
float Sa94Table::hourLeft(Sa94Walk &walk, const RecordBuffer &record)
{
    constexpr qint64 hourMs = 3600000;
    const qint64 time = RecordEndMsecs(record.data());
    double hours = time > walk.lastTime && time - walk.lastTime < hourMs && walk.lastTime >= 0
        ? double(time - walk.lastTime) / hourMs
        : 1.0;
    walk.lastTime = time;
    if (!walk.anyRow || record[0] != walk.rowDay[0] || record[1] != walk.rowDay[1] || record[2] != walk.rowDay[2])
        walk.dayHours = 0;
    hours = std::max(0.0, std::min(hours, 24.0 - walk.dayHours));
    walk.dayHours += hours;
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
    for (int kind = 0; kind < ArchiveKinds; ++kind)
        Sa94Table(session, kind, withConfig, stored[size_t(kind)]).write();
}

} // namespace archives
