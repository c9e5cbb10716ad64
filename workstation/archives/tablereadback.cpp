#include "workstation/archives/tablereadback.h"

#include "platform/codepage.h"
#include "platform/prompter.h"
#include "platform/workprogress.h"
#include "workstation/archives/typedrows.h"
#include "workstation/archives/tablecolumns.h"
#include "workstation/core/workstationstate.h"

#include <QFile>
#include <QSet>
#include <algorithm>

namespace ws {

namespace {

constexpr int kFirstRow = 8;          // lines 0-7: six header lines, an empty line, the column line
// Indexes 0 to 31 are record tables, eight to a kind; the events table follows them.
constexpr int kEventsIndex = 32;
constexpr int kNoScheme = 63;
constexpr int kFixedGridRows = 3;     // headings, captions, shown flags

// The text two characters after the first `mark` of `line` (the blank after it is
// skipped); false when the line has no such mark.
bool textBehind(const QString &line, QChar mark, QString &out)
{
    const int at = line.indexOf(mark);
    if (at < 0)
        return false;
    // With "# 12" the mark is at 0 and mid(2) gives "12". A mark that ends the line still counts
    // as found, with an empty text.
    out = line.mid(at + 2);
    return true;
}

// The leading ";"-terminated fields of a line; a text without a final ";" is no field.
QStringList leadingFields(const QString &line, int most)
{
    QStringList out;
    int from = 0;
    while (out.size() < most) {
        const int end = line.indexOf(QLatin1Char(';'), from);
        // For "a;b;c" and most = 3 the result is "a" and "b": "c" has no closing semicolon, so
        // callers must check the size before indexing.
        if (end < 0)
            break;
        out << line.mid(from, end - from);
        from = end + 1;
    }
    return out;
}

// An integer as the runtime converts it: blanks before it allowed, nothing after it.
bool toInteger(const QString &text, int &value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    // trimmed() strips both ends, so the trailing blank has to be looked for in the original text:
    // " 12" passes and "12 " fails. On failure value may already be overwritten, so callers go by
    // the result.
    return ok && !text.endsWith(QLatin1Char(' '));
}

// The kind whose date edits a table's dates go to, -1 for none.
int dateKindOf(int index)
{
    if (index < 0 || index > kEventsIndex)
        return -1;
    // Index 7 gives kind 0, index 8 gives kind 1 and index 31 gives kind 3.
    return index == kEventsIndex ? 4 : index / 8;
}

// Without a semicolon indexOf gives -1 and left(-1) returns the whole line, so GetBegEndDate tests
// for the semicolon before calling.
QString beforeSemicolon(const QString &line)
{
    return line.left(line.indexOf(QLatin1Char(';')));
}

// The number before the first blank of an event-code entry.
int leadingNumber(const QString &entry)
{
    return entry.left(entry.indexOf(QLatin1Char(' '))).toInt();
}

} // namespace

bool loadTableLines(const QString &path, QStringList &lines)
{
    // Cleared before anything can fail, so a caller that gets false is not left with the lines of
    // an earlier table.
    lines.clear();
    if (path.isEmpty())
        return true;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    lines = codepage::cp1251Lines(f.readAll());
    return true;
}

// Holds a reference, so the state must outlive this object. Paths and settings are looked up at
// each call, and later changes to them take effect.
ArchiveTableReadBack::ArchiveTableReadBack(const WorkstationState &state) : state_(state) {}

QString ArchiveTableReadBack::pathOf(int index) const
{
    // An index out of range yields an empty path, which loadTableLines treats as a table without
    // lines, not as an error.
    if (index < 0 || index >= kArchiveTableCount)
        return QString();
    return (ownPaths_ ? *ownPaths_ : state_.tables.ArchiveTablePaths)[size_t(index)];
}

bool ArchiveTableReadBack::load(int index, QStringList &lines) const
{
    return loadTableLines(pathOf(index), lines);
}

bool ArchiveTableReadBack::showLines(int index, QStringList &lines, std::optional<archives::TableCells> &values) const
{
    // Without typed rows or without a path the file decides, and values stays as the caller passed
    // it. GetStructDat relies on that: an empty values tells it to parse the cells itself.
    const std::shared_ptr<const archives::TypedTable> typed = rows_.table(index);
    if (!typed || pathOf(index).isEmpty())
        return load(index, lines);
    archives::TakenTable taken = archives::TakeTypedTable(*typed);
    lines = QStringList();
    // Eight empty lines take the header's place, so the first typed row lands at index kFirstRow
    // just as in a file.
    for (int i = 0; i < kFirstRow; ++i)
        lines << QString();
    lines << taken.lines;
    values = std::move(taken.cells);
    return true;
}

// An engaged but empty date means there are no rows or the file failed to load; a disengaged one
// means the row exists but has no semicolon. The kind is set before loading, so it is valid in
// both cases. With a single row, first and last come from the same line.
TableDates ArchiveTableReadBack::GetBegEndDate(int index) const
{
    TableDates dates;
    dates.kind = dateKindOf(index);
    QStringList lines;
    if (!load(index, lines)) {
        prompter().message(kApplicationTitle, QStringLiteral("Error: GetBegEndDate()"));
        dates.first = dates.last = QString();
        return dates;
    }
    if (lines.size() <= kFirstRow) {
        dates.first = dates.last = QString();
        return dates;
    }
    if (lines[kFirstRow].contains(QLatin1Char(';')))
        dates.first = beforeSemicolon(lines[kFirstRow]);
    if (lines.last().contains(QLatin1Char(';')))
        dates.last = beforeSemicolon(lines.last());
    return dates;
}

int ArchiveTableReadBack::GetTableSchemeCode(int index) const
{
    // The scheme stands in the header's fifth line: the rows are not read.
    QStringList lines;
    QFile f(pathOf(index));
    if (!pathOf(index).isEmpty() && !f.open(QIODevice::ReadOnly))
        return kNoScheme;
    // With an empty path the file was not opened, so isOpen() ends the loop at once and the result
    // is kNoScheme.
    while (lines.size() < 5 && f.isOpen() && !f.atEnd()) {
        QString line = codepage::fromCp1251(f.readLine());
        // readLine keeps the line ending. The newline goes first because a carriage return stands
        // before it and would otherwise not be at the end.
        if (line.endsWith(QLatin1Char('\n')))
            line.chop(1);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        lines << line;
    }
    QString behind;
    int code = 0;
    if (lines.size() <= 4 || !textBehind(lines[4], QLatin1Char('#'), behind)
        || !toInteger(behind, code))
        return kNoScheme;
    // Just the low byte is kept: 260 comes back as 4.
    return code & 0xFF;
}

bool TableLinesCurrent(const QStringList &lines, const QString &programVersionText, bool F_Seven)
{
    QString version;
    if (lines.size() <= 3 || !textBehind(lines[3], QLatin1Char('#'), version) || version != programVersionText)
        return false;
    // A settings line without "#" leaves this at 0, so such a table is current only while F_Seven
    // is off. A "#" followed by something that is no integer makes the table outdated.
    int seven = 0;
    QString behind;
    if (textBehind(lines[2], QLatin1Char('#'), behind) && !toInteger(behind, seven))
        return false;
    return seven == (F_Seven ? 1 : 0);
}

QString TableLinesReadingDate(const QStringList &lines)
{
    QString date;
    // The split is at the first colon, so colons within the time survive: "x: 12:30" gives
    // "12:30".
    if (lines.size() <= 5 || !textBehind(lines[5], QLatin1Char(':'), date))
        return QString();
    return date;
}

bool ArchiveTableReadBack::IsTableCurrent(int index) const
{
    QStringList lines;
    return load(index, lines) && TableLinesCurrent(lines, state_.ProgramVersionText, state_.settings.form.F_Seven);
}

QString ArchiveTableReadBack::TableReadingDate(int index) const
{
    QStringList lines;
    return load(index, lines) ? TableLinesReadingDate(lines) : QString();
}

int ArchiveTableReadBack::TableRecordCount(int index) const
{
    QStringList lines;
    return load(index, lines) ? TableLinesRecordCount(lines, index == kEventsIndex) : 0;
}

int TableLinesRecordCount(const QStringList &lines, bool eventsTable)
{
    int count = int(lines.size()) - kFirstRow;
    if (eventsTable && lines.size() > kFirstRow) {
        // The third field is the event's running number, so the last row's number is the count.
        // The number of rows is used when that field is missing or is no integer.
        const QStringList fields = leadingFields(lines.last(), 3);
        int running = 0;
        if (fields.size() == 3 && toInteger(fields[2], running))
            return running;
        return count;
    }
    // Starts from all rows and subtracts. With 12 lines there are 4 rows; one total row and one
    // whose third field starts with " ----/" leave 2. The total row is tested first because a
    // third field without "/" ends the scan, and the rows after that point stay counted.
    for (int i = kFirstRow; i < lines.size(); ++i) {
        const QStringList fields = leadingFields(lines[i], 3);
        // A total row is no record, whatever its sums look like (the day totals of
        // an hourly table carry no reading mark).
        if (fields.value(1) == QStringLiteral("Итого")) {
            --count;
            continue;
        }
        if (fields.size() < 3 || !fields[2].contains(QLatin1Char('/')))
            break;
        if (fields[2].section(QLatin1Char('/'), 0, 0) == QLatin1String(" ----"))
            --count;
    }
    return count;
}

namespace {

// What a table's lines tell besides their cells: its dates in their order (each once a
// run) and, of an event table, the entries of the event box ("code object").
struct LineNotes {
    QStringList dates;
    QString previousDate;
    // Tells the first row apart from a repeat: an empty date there would equal the initial
    // previousDate and be dropped.
    bool haveDate = false;
    QSet<QString> eventFilter;
};

// A line's first `fieldCount` ";"-ended fields into grid row `gridRow` (empty cells past
// its last field), and onto *rowFields where given.
void putLine(ArchiveTableTarget &target, int gridRow, const QString &line, int fieldCount, bool events,
             LineNotes &notes, QStringList *rowFields)
{
    int from = 0;
    // Once no semicolon is left, the remaining cells are written empty to clear old text. They are
    // not added to rowFields, so a short line gives a short list.
    bool exhausted = false;
    QString eventCode;
    for (int j = 0; j < fieldCount; ++j) {
        const int end = exhausted ? -1 : line.indexOf(QLatin1Char(';'), from);
        if (end < 0) {
            exhausted = true;
            target.setGridCell(Cell{gridRow, j}, QString());
            continue;
        }
        const QString field = line.mid(from, end - from);
        from = end + 1;
        // Date is column 0 in both record and event tables, so one test serves both.
        if (j == archives::tablecolumn::Date && (!notes.haveDate || field != notes.previousDate)) {
            notes.dates << field;
            notes.previousDate = field;
            notes.haveDate = true;
        }
        if (events && j == archives::eventcolumn::Code)
            eventCode = field + QLatin1Char(' ');
        // The code column comes before the object column, so eventCode is already set here. Codes
        // 122 and 98 get one entry whatever the object; other codes get one per object, and the
        // set drops repeats.
        if (events && j == archives::eventcolumn::Object)
            notes.eventFilter.insert(eventCode == QLatin1String("122 ") || eventCode == QLatin1String("98 ")
                                         ? eventCode
                                         : eventCode + field);
        target.setGridCell(Cell{gridRow, j}, field);
        if (rowFields)
            *rowFields << field;
    }
}

// The event box: the entries with a code, by their codes' numbers.
void fillEventCodes(ArchiveTableTarget &target, const QSet<QString> &eventFilter)
{
    QStringList sorted(eventFilter.begin(), eventFilter.end());
    // Text order fixes the sequence within one code, and the insertion below then orders by
    // number. "10 a", "9 a", "9 b" end as "9 a", "9 b", "10 a": the <= places an equal number
    // after those already there.
    std::sort(sorted.begin(), sorted.end());
    int filled = 0;
    for (const QString &entry : sorted) {
        if (!entry.contains(QLatin1Char(' ')))
            continue;
        const int number = leadingNumber(entry);
        int at = 0;
        while (at < filled && leadingNumber(target.boxItem(TableBox::EventCodes, at)) <= number)
            ++at;
        target.insertBoxItem(TableBox::EventCodes, at, entry);
        ++filled;
    }
}

} // namespace

void ArchiveTableReadBack::GetStructDat(ArchiveTableTarget &target, int index, WorkProgress &progress, bool quiet) const
{
    const bool events = index == kEventsIndex;
    // The selections are read before the boxes are cleared. A null string marks a box that had no
    // items, which select() below takes as nothing to restore.
    const QString keptFrom = target.boxCount(TableBox::PeriodFrom) > 0 ? target.boxText(TableBox::PeriodFrom) : QString();
    const QString keptTo = target.boxCount(TableBox::PeriodTo) > 0 ? target.boxText(TableBox::PeriodTo) : QString();
    target.clearBox(TableBox::PeriodFrom);
    target.clearBox(TableBox::PeriodTo);
    if (events)
        target.clearBox(TableBox::EventCodes);
    // Shrinking to the fixed rows first means a failed load leaves an empty grid, not the previous
    // table. That path returns without calling gridLoaded().
    target.setGridRowCount(kFixedGridRows);

    QStringList lines;
    std::optional<archives::TableCells> values;
    if (!showLines(index, lines, values)) {
        progress.start(0, 0);
        if (!quiet)
            prompter().message(kApplicationTitle, QStringLiteral("Error function GetStructDat()"));
        return;
    }
    const int lineCount = int(lines.size());
    const int maxEvents = state_.settings.arhiv.MaxCntErr;
    int first = kFirstRow;
    if (events && lineCount > maxEvents + kFirstRow)
        first = lineCount - maxEvents;
    progress.start(std::max(lineCount, first), first);
    // The lower bound matters for a file shorter than its header: 3 lines would give 3 - 8 + 3 =
    // -2 rows.
    target.setGridRowCount(std::max(kFixedGridRows, lineCount - first + kFixedGridRows));

    const int fieldCount = events ? archives::eventcolumn::Count : target.gridColumnCount();
    const bool recordTable = index >= 0 && index < kEventsIndex;
    // The cells' values: the typed rows', else the file's read as the decoder's rows.
    const bool readValues = recordTable && !values;
    std::vector<QStringList> fields;
    LineNotes notes;
    for (int i = first; i < lineCount; ++i) {
        progress.setPosition(i);
        progress.breathe();
        QStringList rowFields;
        putLine(target, i - first + kFixedGridRows, lines[i], fieldCount, events, notes,
                readValues ? &rowFields : nullptr);
        if (readValues)
            fields.push_back(std::move(rowFields));
    }
    const QStringList &dates = notes.dates;
    // After this a record table has values from one source or the other, so the dereference below
    // holds. Other indexes skip it.
    if (readValues)
        values = archives::ReadTableCells(fields, fieldCount);
    if (recordTable) {
        for (int r = 0; r < values->rowCount(); ++r)
            for (int j = 0; j < fieldCount; ++j)
                target.setGridValue(Cell{r + kFixedGridRows, j}, values->at(r, j));
    }
    // Tables of kinds 1 to 3 get one more row with an empty date: 10 data rows fill grid rows 3 to
    // 12, and row 13 is added.
    if (index >= 8 && index < kEventsIndex) {
        const int rows = std::max(kFixedGridRows, lineCount - first + kFixedGridRows);
        target.setGridRowCount(rows + 1);
        target.setGridCell(Cell{rows, archives::tablecolumn::Date}, QString());
    }
    for (const QString &date : dates) {
        target.addBoxItem(TableBox::PeriodFrom, date);
        target.addBoxItem(TableBox::PeriodTo, date);
    }
    // Both boxes were filled from dates in order, so a position in dates is also the box index. A
    // kept date that is gone falls back to the last one; with no dates the index is -1.
    const auto select = [&](TableBox box, const QString &kept) {
        const int at = dates.indexOf(kept);
        target.setBoxIndex(box, !kept.isNull() && at >= 0 ? at : int(dates.size()) - 1);
    };
    select(TableBox::PeriodFrom, keptFrom);
    select(TableBox::PeriodTo, keptTo);
    if (events)
        fillEventCodes(target, notes.eventFilter);
    progress.setPosition(first);
    target.gridLoaded();
}

// ---- look-ups over the meter list ----

namespace {

// The pointer refers into the caller's vector and holds only while that vector is unchanged.
const MeterState *findHeatSystem(const std::vector<MeterState> &meters, int number, int heatSystem,
                                 const QString &type)
{
    for (const MeterState &m : meters)
        if (m.Number == number && m.Nk.toInt() == heatSystem && m.DeviceTypeName == type)
            return &m;
    return nullptr;
}

} // namespace

QString FindSystemName(const std::vector<MeterState> &meters, int number, int heatSystem, const QString &type)
{
    const MeterState *m = findHeatSystem(meters, number, heatSystem, type);
    // An empty result can mean no match or an entry whose Comment is empty; callers cannot tell
    // them apart.
    return m ? m->Comment : QString();
}

QString FindMeterComment(const std::vector<MeterState> &meters, int number, const QString &type)
{
    for (const MeterState &m : meters)
        if (m.Number == number && m.DeviceTypeName == type)
            return m.Subscriber;
    return QString();
}

} // namespace ws
