#include "workstation/reports/referenceworkbook.h"

#include "platform/numformat.h"
#include "platform/prompter.h"
#include "platform/replacingfile.h"
#include "workstation/archives/tablecolumns.h"
#include "workstation/core/safepath.h"
#include "workstation/core/workstationstate.h"
#include "workstation/reports/referenceworkbookfile.h"
#include "workstation/reports/reportgridcolumns.h"
#include "workstation/reports/reportworkspace.h"
#include "workstation/reports/periodfigures.h"
#include "workstation/reports/tablevalues.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <array>

namespace reports {

namespace {

constexpr int kRunningNumber = 9;     // {ПП}
constexpr int kVolumeUnit = 6;        // {м.куб.}
constexpr int kMassUnit = 7;          // {тонн}
constexpr int kStartDate = 2, kEndDate = 3;
namespace col = archives::tablecolumn;
constexpr int kHeatColumn = col::Q;
constexpr int kDailyTable = 8;        // daily table of heat system 0
constexpr int kConsumerRow = 1, kAddressRow = 3;   // reference parameters {НП} and {АС}
const QString kValue = QStringLiteral("{знач}");

void say(const QString &text)
{
    prompter().message(ws::kApplicationTitle, text, Prompter::Information);
}

QString braceless(const QString &placeholder)
{
    return placeholder.mid(1, placeholder.size() - 2);
}

QString dateText(const QString &boxText)
{
    QDateTime t;
    return numfmt::parseDateTime(boxText, t) ? t.date().toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// What one scan of the sheet keeps between cells.
struct FillState {
    int startColumn = 0, endColumn = 0;   // t and u: columns of {НРП} and {ОРП}
    int running = 0;                      // n
    int unitsPassed = 0;                  // c
    std::vector<int> unitColumns;         // report-table column of each unit cell: V1 or M1
    std::array<bool, kHeatSystemRows> used{};
    bool endedEarly = false;
    int noteColumn = 1;                   // the first column right of every template cell
};

class BlockWriter {
public:
    BlockWriter(ReportWorkspace &w, ExcelBook &book) : w_(w), g_(w.grid(GridId::Report)), book_(book) {}

    // unitColumn: the first channel's column (V1 or M1); the second's follows it.
    void write(int row, int unitColumn, int t, int u)
    {
        const QString p1 = periodValue(unitColumn, true);
        checked(Cell{row, t}, startValue(kHeatColumn));
        checked(Cell{row, u}, endValue(kHeatColumn));
        checked(Cell{row, u + 2}, periodValue(kHeatColumn, false));
        checked(Cell{row + 1, t}, startValue(unitColumn));
        checked(Cell{row + 1, u}, endValue(unitColumn));
        checked(Cell{row + 1, u + 2}, p1);
        if (book_.fromExcelCell(Cell{row + 1, t + 1}) != kValue || book_.fromExcelCell(Cell{row + 1, u + 1}) != kValue)
            return;
        secondChannel_ = true;
        book_.toExcelNumberCell(Cell{row + 1, t + 1}, startValue(unitColumn + 1));
        book_.toExcelNumberCell(Cell{row + 1, u + 1}, endValue(unitColumn + 1));
        const float difference = float(total(unitColumn)) - float(total(unitColumn + 1));
        const bool periodCellEmpty = book_.fromExcelCell(Cell{row + 1, u + 2}).isEmpty();
        book_.toExcelNumberCell(Cell{row + 1, u + 2},
                                periodCellEmpty ? QString() : numfmt::formatFloat(QStringLiteral("0.00"), difference));
    }

    // Where a count of the block's columns starts again in the period: what its start
    // and end cells cannot tell (their difference is not its consumption).
    QStringList restarts(int unitColumn) const
    {
        QStringList notes;
        for (const ReadingsBlock &block : figures().readings)
            for (const CountChange &change : block.changes)
                for (int column : {kHeatColumn, unitColumn, unitColumn + 1}) {
                    const size_t i = size_t(CountIndex(column));
                    if (column == unitColumn + 1 && !secondChannel_)
                        continue;
                    if (!change.startsAgain[i])
                        continue;
                    notes << QStringLiteral("%1: счет начат заново, на %2 было %3, на %4 стало %5")
                                 .arg(w_.settingsColumnName(column), InstantText(dateText(change.endDate), change.endTime),
                                      change.oldEnd[i].text(), InstantText(dateText(change.startDate), change.startTime),
                                      change.newStart[i].text());
                }
        return notes;
    }

private:
    // The period's figures, as the statement prints them.
    const PeriodFigures &figures() const { return w_.results().Figures; }
    const ReadingsBlock *block() const { return figures().readings.empty() ? nullptr : &figures().readings.front(); }
    QString startValue(int column) const
    {
        return block() ? block()->start[size_t(CountIndex(column))].text() : QString();
    }
    QString endValue(int column) const { return block() ? block()->end[size_t(CountIndex(column))].text() : QString(); }
    // The table's "Итого" of `column`, as it is printed.
    double total(int column) const
    {
        const CellValue v = CellValueAt(g_, Cell{g_.rowCount() - 1, column});
        return v.isNumber() ? v.amount : 0.0;
    }
    QString periodValue(int column, bool channel) const
    {
        const QString text = g_.cell(Cell{g_.rowCount() - 1, column}).section(QLatin1Char('/'), 0, 0).trimmed();
        return channel && text.isEmpty() ? QStringLiteral("0") : text;
    }
    // A value goes only where the template asks for one; anything else there is emptied.
    void checked(Cell at, const QString &value)
    {
        book_.toExcelNumberCell(at, book_.fromExcelCell(at) == kValue ? value : QString());
    }

    ReportWorkspace &w_;
    const ReportGrid &g_;
    ExcelBook &book_;
    bool secondChannel_ = false;   // the block has the second channel's readings
};

QString heatSystemCaption(const ReportWorkspace &w, int l)
{
    return w.isHeatSystemShown(l) ? w.heatSystemCaption(l) : QString();
}

// A heat-system block for the code text `code` at (column, row).
void fillBlock(ReportWorkspace &w, ExcelBook &book, FillState &s, const QString &code, int row)
{
    int l = 0;
    while (l < kHeatSystemRows && !(heatSystemCaption(w, l) == code && !s.used[size_t(l)]))
        ++l;
    if (l == kHeatSystemRows) {
        book.hideExcelRows(row, row + 1);
        --s.running;
        return;
    }
    s.used[size_t(l)] = true;
    w.readTable(kDailyTable + l);
    w.GetBegEndInd();
    if (w.period().end < w.period().begin) {
        say(QStringLiteral("Конечная дата должна превосходить начальную дату."));
        s.endedEarly = true;
        return;
    }
    // Without both ends of the period, or before any {НРП}/{ОРП} cell, the block stays
    // as the template's value cells leave it (emptied).
    if (w.period().begin < kFirstDataRow || w.period().end < kFirstDataRow || s.startColumn < 1 || s.endColumn < 1)
        return;
    w.writeTotals();
    const size_t unit = size_t(s.unitsPassed);
    const int unitColumn = unit < s.unitColumns.size() ? s.unitColumns[unit] : col::V1;
    BlockWriter writer(w, book);
    writer.write(row, unitColumn, s.startColumn, s.endColumn);
    // Beside the block, where a count started again in the period.
    if (const QStringList notes = writer.restarts(unitColumn); !notes.isEmpty())
        book.toExcelCell(Cell{row, s.noteColumn}, notes.join(QStringLiteral("; ")));
}

// The captions of the heat systems shown that no block of the template took.
QStringList unusedHeatSystems(const ReportWorkspace &w, const FillState &s)
{
    QStringList names;
    for (int l = 0; l < kHeatSystemRows; ++l)
        if (w.isHeatSystemShown(l) && !s.used[size_t(l)])
            names << (w.heatSystemCaption(l).isEmpty() ? QString::number(l + 1) : w.heatSystemCaption(l));
    return names;
}

// Says which heat systems of the dump the template has no block for; true when not one
// of them has: such a workbook would hold no numbers.
bool sayUnmatched(const ReportWorkspace &w, const QStringList &unmatched)
{
    if (unmatched.isEmpty())
        return false;
    int shown = 0;
    for (int l = 0; l < kHeatSystemRows; ++l)
        shown += w.isHeatSystemShown(l) ? 1 : 0;
    const bool none = int(unmatched.size()) == shown;
    const QString names = unmatched.join(QStringLiteral(", "));
    prompter().message(ws::kApplicationTitle,
                       none ? QStringLiteral("В шаблоне справки нет блоков для тепловых систем архива (%1). "
                                             "Справка не сохранена.").arg(names)
                            : QStringLiteral("В шаблоне справки нет блоков для тепловых систем архива: %1. "
                                             "В справку они не вошли.").arg(names),
                       Prompter::Warning);
    return none;
}

// A month named in a cell ("{месяц}", with the "{год}" and " г." after it) replaced by
// the period's own dates.
QString titledBySpan(QString f, const QString &spanTitle)
{
    const QString month = QStringLiteral("{месяц}"), year = QStringLiteral("{год}"), suffix = QStringLiteral(" г.");
    const int at = int(f.indexOf(month));
    if (at < 0)
        return f;
    int end = at + int(month.size());
    const int yearAt = int(f.indexOf(year, end));
    if (yearAt >= 0 && f.mid(end, yearAt - end).trimmed().isEmpty()) {
        end = yearAt + int(year.size());
        if (f.mid(end, suffix.size()) == suffix)
            end += int(suffix.size());
    }
    return f.left(at) + spanTitle + f.mid(end);
}

void replaceInCell(ReportWorkspace &w, ExcelBook &book, const ReferencePlaceholders &p, FillState &s, int column,
                   int row)
{
    QString f = book.fromExcelCell(Cell{row, column});
    if (f.isEmpty())
        return;
    const QString before = f;
    if (!p.spanTitle.isEmpty())
        f = titledBySpan(f, p.spanTitle);
    bool runningNumber = false;
    for (int k = 0; k < p.texts.size() && !s.endedEarly; ++k) {
        const QString &placeholder = p.texts[k];
        const int at = placeholder.isEmpty() ? -1 : int(f.indexOf(placeholder));
        if (at < 0)
            continue;
        if (k == kRunningNumber) {
            f = QString::number(++s.running);
            runningNumber = true;
        } else if (k == kVolumeUnit || k == kMassUnit) {
            ++s.unitsPassed;
            f = braceless(placeholder);
        } else if (k >= p.firstCode) {
            f = braceless(placeholder);
            fillBlock(w, book, s, f, row);
        } else {
            f = f.left(at) + p.values[k] + f.mid(at + placeholder.size(), 255);
            if (k == kStartDate)
                s.startColumn = column;
            if (k == kEndDate)
                s.endColumn = column;
        }
    }
    // A value a block has written (a number) is left as it is when no placeholder is in it.
    if (runningNumber)
        book.toExcelNumberCell(Cell{row, column}, f);
    else if (f != before)
        book.toExcelCell(Cell{row, column}, f);
}

} // namespace

QStringList systemCodesOf(const QString &connectionName)
{
    QStringList codes;
    if (!QSqlDatabase::contains(connectionName))
        return codes;
    QSqlQuery q(QSqlDatabase::database(connectionName, false));
    if (!q.exec(QStringLiteral("SELECT \"Кодсистемы\" FROM \"КодыСистем\" ORDER BY rowid")))
        return codes;
    while (q.next())
        codes << q.value(0).toString();
    return codes;
}

QString referenceMonthName(int month)
{
    static const char *const names[12] = {"ЯНВАРЬ", "ФЕВРАЛЬ", "МАРТ",     "АПРЕЛЬ",  "МАЙ",    "ИЮНЬ",
                                          "ИЮЛЬ",   "АВГУСТ",  "СЕНТЯБРЬ", "ОКТЯБРЬ", "НОЯБРЬ", "ДЕКАБРЬ"};
    return month >= 1 && month <= 12 ? QString::fromUtf8(names[month - 1]) : QString();
}

ReferencePlaceholders referencePlaceholders(const ReportWorkspace &w, const QStringList &systemCodes)
{
    ReferencePlaceholders p;
    QDateTime start;
    // A daily period whose first row also counts days before its own starts earlier.
    const QString from = w.periodStartText();
    numfmt::parseDateTime(from, start);
    p.texts = QStringList{"{месяц}", "{год}", "{НРП}", "{ОРП}", "{счетчик}", "{номер}", "{м.куб.}", "{тонн}",
                          "{знач}",  "{ПП}",  "{НП}",  "{Д№}",  "{АС}",      "{АО}",    "{Ц№}"};
    for (int i = 1; i <= 10; ++i)
        p.texts << QStringLiteral("{СТР%1}").arg(i);
    // A period other than a month's days to its last is named by its dates, as its
    // statement names it: over the turn of a month, or part of one month.
    QDateTime end;
    numfmt::parseDateTime(w.periodToText(), end);
    if (start.isValid() && end.isValid() && !PeriodNamedByItsMonth(start.date(), end.date()))
        p.spanTitle = QStringLiteral("период с ") + dateText(from) + QStringLiteral(" по ")
                      + dateText(w.periodToText());
    p.values = QStringList{referenceMonthName(start.date().month()),
                           start.isValid() ? QString::number(start.date().year()) : QString(),
                           // The readings are named by the instants they were taken at.
                           dateText(w.startReadingsText()),
                           dateText(w.endReadingsText()),
                           w.meterTypeText(),
                           w.meterNumberText(),
                           QString(), QString(), QString(), QString()};
    const ReportGrid &reference = w.grid(GridId::Reference);
    for (int row = 1; row <= 15; ++row) {
        const bool on = row < reference.rowCount() && reference.cell(Cell{row, settingcolumn::Flag}) == QStringLiteral("1");
        const QString text = on ? reference.cell(Cell{row, settingcolumn::Value}) : QString();
        // The consumer and building address the settings leave empty are the meter's in the database.
        p.values << (on && text.isEmpty() && row == kConsumerRow   ? w.meterSubscriber()
                     : on && text.isEmpty() && row == kAddressRow ? w.meterAddress()
                                                                  : text);
    }
    p.firstCode = int(p.texts.size());
    for (const QString &code : systemCodes) {
        p.texts << QLatin1Char('{') + code + QLatin1Char('}');
        p.values << QString();
    }
    p.texts << QStringLiteral("{НЕТ}");
    p.values << QString();
    return p;
}

bool FillReferenceWorkbook(ReportWorkspace &w, ExcelBook &book, const ReferencePlaceholders &p, int columnsBound,
                           int rowsBound, QStringList *unmatched)
{
    const int remembered = w.tableIndex();
    FillState s;
    for (int q = 1; q < rowsBound; ++q)
        for (int r = 1; r < columnsBound; ++r) {
            const QString f = book.fromExcelCell(Cell{q, r});
            if (!f.isEmpty())
                s.noteColumn = std::max(s.noteColumn, r + 1);
            if (f.contains(p.texts[kVolumeUnit]))
                s.unitColumns.push_back(col::V1);
            if (f.contains(p.texts[kMassUnit]))
                s.unitColumns.push_back(col::M1);
        }
    for (int q = 1; q < rowsBound && !s.endedEarly; ++q)
        for (int r = 1; r < columnsBound && !s.endedEarly; ++r)
            replaceInCell(w, book, p, s, r, q);
    w.readTable(remembered);
    if (unmatched)
        *unmatched = unusedHeatSystems(w, s);
    return !s.endedEarly;
}

QString referenceTemplatePath(const QString &programDir)
{
    return QDir(programDir).filePath(QStringLiteral("Program/Spravka.xlsx"));
}

QString ReferenceWorkbookRun(ReportWorkspace &w, const QStringList &systemCodes,
                             const std::function<void(const QString &)> &openFile, const QString &resultPath,
                             const QString &templatePath)
{
    w.GetBegEndInd();
    if (w.period().begin == -1 || w.period().end == -1) {
        say(QStringLiteral("Нет данных для отображения."));
        return QString();
    }
    if (w.period().end < w.period().begin) {
        say(QStringLiteral("Конечная дата должна превосходить начальную дату."));
        return QString();
    }
    const QDir program(w.state().programDir);
    ReferenceTemplate workbook;
    QString error;
    if (!workbook.open(templatePath.isEmpty() ? referenceTemplatePath(w.state().programDir) : templatePath, &error)) {
        prompter().message(QStringLiteral("Ошибка"), QStringLiteral("Ошибка открытия книги Microsoft Excel!"),
                           Prompter::Critical);
        return QString();
    }
    w.setControlEnabled(control::kToolBar, false);
    const ReferencePlaceholders p = referencePlaceholders(w, systemCodes);
    const QString title = w.meterTypeText() + w.meterNumberText() + p.values[0] + p.values[1];
    ExcelBook &book = workbook.book();
    book.select(1);
    book.current().Name = workbookSheetName(title);
    QStringList unmatched;
    const bool complete = FillReferenceWorkbook(w, book, p, 15, 106, &unmatched);
    w.setControlEnabled(control::kToolBar, true);
    // A fill that ended early is not a reference sheet, nor one without any heat
    // system's numbers: nothing is saved.
    if (!complete || sayUnmatched(w, unmatched))
        return QString();
    if (resultPath.isEmpty() && !program.mkpath(QStringLiteral("Report"))) {
        say(platform::cannotCreateFolderText(program.filePath(QStringLiteral("Report"))));
        return QString();
    }
    const QString result =
        !resultPath.isEmpty()
            ? resultPath
            : program.filePath(QStringLiteral("Report/") + ws::safePathComponent(title + QStringLiteral(".xlsx")));
    if (!workbook.save(result, &error)) {
        prompter().message(ws::kApplicationTitle, QStringLiteral("Не удалось записать книгу:\n") + error,
                           Prompter::Critical);
        return QString();
    }
    if (openFile)
        openFile(result);
    return result;
}

} // namespace reports
