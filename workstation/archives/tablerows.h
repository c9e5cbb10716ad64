#pragma once
// Rows of a record table that do not come from a record: filler rows for missing
// hours and days, the day's total row; the heat of a row by scheme; the flow
// channels of a heat system from the configuration table.
#include "workstation/archives/archivetablefile.h"
#include "workstation/archives/recordfields.h"
#include "workstation/archives/rowstate.h"
#include "workstation/archives/rowtext.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>

namespace archives {

class DecodingSession;

// Number forms of the table cells: `F_Seven` gives 7 significant digits, else the
// column's format; ',' as the decimal separator.
class CellNumbers {
public:
    CellNumbers(bool F_Seven, const std::array<QString, 24> &columnFormats);
    const NumberForm &form(int col) const { return forms_[size_t(col)]; }

private:
    std::array<NumberForm, 24> forms_;
};

// The FormatFloat form of a pattern of the column formats, or 7 significant digits.
NumberForm ColumnForm(bool F_Seven, const QString &pattern);

// The number forms a record table's rows are shown in, as places among its table's.
struct RowForms {
    RowForms(TypedTable &table, const CellNumbers &numbers);
    std::array<uint8_t, 24> column{};   // each record column's own form
    uint8_t general74;                  // a broken row's readings
    uint8_t decimals1, decimals2, decimals4;
    uint8_t fixed74, fixed81, fixed82, fixed84;
    uint8_t fixed12x4, fixed12x5;       // SA-94 readings
    // a - b as the cells of the forms at those places print a and b: a row's t1-t2 never
    // contradicts its own t1 and t2.
    double shownDifference(uint8_t formA, double a, uint8_t formB, double b) const
    {
        return table->formAt(formA).shownValue(a) - table->formAt(formB).shownValue(b);
    }
    const TypedTable *table;
};

// The writer of one record table's rows, over the current record.
class TableRows {
public:
    TableRows(DecodingSession &session, RowState &row, ArchiveTableWriter &writer,
              const RecordBuffer &record, const CellNumbers &numbers);
    ~TableRows();

    // The forms the table's rows are shown in.
    const RowForms &forms() const { return forms_; }

    // Where the record at RowState::walk.recordTime (hour byte `hour`) stands in the walk:
    // the rows of a gap, of the hours before the table's first record or after a
    // resync written first. Row: it gets its row; Repeat: the same hour again, the
    // record is dropped; Resync: dropped inside a resync.
    enum class Placement { Row, Repeat, Resync };
    Placement PlaceRecord(int hour);

    // Compares the previous and the current record times, writes the rows between
    // them; 0 no gap, 1 rows written, 2 the same hour again.
    int FillRecordGap();
    // Filler rows: mode 0 one per hour label first..end-1 of `date`; mode 1 one per
    // index first..end-1, dated `date` + index days.
    void WriteHourRows(const QDate &date, int first, int end, int mode);
    // The day's total row of an hourly table, then the sums start again.
    void AddItogRec(const QDate &date);
    // The same for SA-94 tables: fixed notation with 12 digits for the sums.
    void AddItogRecSa94(const QDate &date);
    // The same for the second branch's hourly tables: fixed notation, 7 digits.
    void AddDayItogRec(const QDate &date);
    // The second branch's daily row of the day's hours ("24:00", sums and running
    // values); a day without operating or fault time becomes one filler row.
    void AddDailyRec(const QDate &date);

    // The record the walk is at, where it lies: a walk that does not copy its records
    // points the rows at each one before placing it.
    void setRecord(const RecordBuffer &record) { record_ = &record; }

    // The hourly section still holds records (total rows follow hour 24).
    void setHourlyRecordsLeft(qint64 count) { hourlyLeft_ = count; }

    // The day's means so far: t1 and t2 weighted by their masses, the others per row.
    struct DayMeans {
        double t1 = 0, t2 = 0;
    };
    DayMeans dayMeans() const;
    double perRow(int col) const;

private:
    // A record time's date and its row's hour label (1..24).
    struct DateAndLabel {
        QDate date;
        int label = 0;
    };
    static DateAndLabel dateAndLabel(const QDateTime &t);
    int fillRecordGap(const DateAndLabel &previous, const DateAndLabel &current);
    struct TotalForm;
    enum class TotalKind { Hourly, Sa94, SecondBranch };
    const TotalForm &totalForm(TotalKind kind);
    void fillerIntegrator(TypedCell &cell, int col) const;
    void writeTotalRow(const QDate &date, const TotalForm &form);
    void resetDaySums();
    // A day of hourly records: the hours none of them tells go to its power-off time.
    void addHoursWithoutRecords();
    // The daily row's cells of Q to V2'-V1' from the day's sums.
    void dailyAmountCells(TypedCell *cell) const;
    void noMeansNoneHeld(TypedCell *cell) const;
    // The marks of the day's time counters (П, Ф, Т, Р, О).
    unsigned dayMarks() const;
    void endRow() { writer_.endRow(); }

    DecodingSession &session_;
    RowState &row_;
    ArchiveTableWriter &writer_;
    const RecordBuffer *record_;
    const CellNumbers &numbers_;
    RowForms forms_;
    qint64 hourlyLeft_ = 0;
    std::array<std::unique_ptr<TotalForm>, 3> totalForms_;   // by TotalKind
    DateAndLabel previous_;          // of the last record PlaceRecord placed
    bool previousPlaced_ = false;
};

// One record table written: opened with its header, the row's scheme facts set, the
// gauge shown, `prepare` run, then `walk` for every record oldest first (it may lower
// `count`), the last day's totals of an hourly table, the table closed.
void WriteRecordTable(DecodingSession &session, ArchiveTableWriter &writer, RowState &row,
                      const RecordBuffer &record, const CellNumbers &numbers, qint64 &count,
                      std::pair<int, int> flowChannels, const std::function<void()> &prepare,
                      const std::function<void(qint64 r, TableRows &rows)> &walk);

// The part of WriteRecordTable after the header: `prepare`, `walk` for every record
// oldest first, the last day's totals of an hourly table, the table closed.
void WalkRecordTable(DecodingSession &session, ArchiveTableWriter &writer, RowState &row,
                     const RecordBuffer &record, const CellNumbers &numbers, qint64 &count,
                     const std::function<void()> &prepare,
                     const std::function<void(qint64 r, TableRows &rows)> &walk);

// Heat of the row: the meter's own heat increment when above 0.001, else from the
// masses and enthalpies by scheme code; never negative.
float HeatByScheme(int8_t schemeCode, const RowState &row);

// The flow channels G1 and G2 of heat system s as the configuration table lists them
// after "Конфигурация тепловых систем"; -1 when not found.
std::pair<int, int> WriteSystemConfig(const QStringList &configLines, int system);

// The time of a record's interval end: its date, hour byte - 1 and minute; false for
// hour byte 0, a time or a date that does not exist (such a record is skipped).
bool RecordDateTime(const RecordBuffer &buf, QDateTime &out);
// Whether RecordDateTime gives a record a time: hour byte 1..24, minute byte below 60.
inline bool RecordHasTime(const RecordBuffer &buf)
{
    return RecordHasTime(buf.data());
}
// The date RecordDateTime gives a record with a time, from its day, month and year
// bytes: 1 January 2000 for a date that does not exist.
QDate RecordDate(uint8_t day, uint8_t month, uint8_t year);

} // namespace archives
