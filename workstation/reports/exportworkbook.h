#pragma once
// The workbook the Excel export and the reference workbook fill: sheets of text cells
// (column and row from 1) with hidden rows, kept in memory and written as .xlsx at the
// end. The cell operations are those of the spreadsheet automation they replace.
#include "platform/cell.h"

#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <vector>

namespace reports {

// How a sheet prints, as a statement's page does: the width of each column, the cells
// printed (from A1), and the rows every printed page repeats at its top.
struct SheetPrintData {
    std::vector<int> ColumnPixels;          // columns 1.. in pixels
    int LastRow = 0, LastColumn = 0;        // the print area A1 to here; 0 none
    int RepeatFirst = 0, RepeatLast = 0;    // rows repeated on every page; 0 none
};

// How a cell looks beyond its text, as the statement's page draws its label: the sides
// of its frame, bold, centred or kept at the left (a number beside its caption),
// wrapped within its width (a heading of two lines), its font smaller than the
// sheet's, and how many columns it stands over (merged with the cells right of it; a
// range that would cover another cell's text is not merged).
struct ExcelCellLook {
    enum Side : quint8 { Left = 1, Top = 2, Right = 4, Bottom = 8 };
    quint8 Borders = 0;
    bool Bold = false;
    bool Centred = false;
    bool LeftAligned = false;
    bool Wrapped = false;
    double FontScale = 1;
    int Columns = 1;
    bool operator==(const ExcelCellLook &o) const
    {
        return Borders == o.Borders && Bold == o.Bold && Centred == o.Centred && LeftAligned == o.LeftAligned
            && Wrapped == o.Wrapped && FontScale == o.FontScale && Columns == o.Columns;
    }
};

struct ExcelSheetData {
    QString Name;
    QMap<QPair<int, int>, QString> Cells;   // (row, column) -> text
    QSet<QPair<int, int>> NumberCells;      // cells written as numbers (their text is one)
    QSet<int> HiddenRows;
    SheetPrintData Print;
    QSet<QPair<int, int>> DateCells;        // cells written as dates (their text is "dd.mm.yy")
    QMap<QPair<int, int>, ExcelCellLook> Looks;   // a cell with a look and no text is written blank
    QMap<int, double> RowHeights;           // rows higher than the book's line, in points
};

// How every sheet of a statement's workbook prints: upright A4 one page wide, the
// statement's margins, its font and line height. Without it the reader's defaults hold.
struct WorkbookPrintData {
    bool Set = false;
    double LeftMargin = 10, TopMargin = 10, RightMargin = 10, BottomMargin = 5;   // millimetres
    QString FontName;                       // empty: the reader's
    int FontSize = 0;                       // points
    double RowHeight = 0;                   // points; 0 the reader's
};

class ExcelBook {
public:
    // A new workbook of `sheets` sheets named "Лист1".. (at least one).
    explicit ExcelBook(int sheets = 1);

    int sheetCount() const { return int(sheets_.size()); }
    // WorkSheets(n), n from 1; a new sheet is added when the book has fewer.
    ExcelSheetData &sheet(int n);
    const ExcelSheetData &sheet(int n) const { return sheets_[size_t(n - 1)]; }
    // The sheet the cell operations act on (ExcelSheet).
    void select(int n) { current_ = n; }
    ExcelSheetData &current() { return sheet(current_); }

    void toExcelCell(Cell at, const QString &text);
    // A cell whose text is a number as a statement prints it ("-12,340"): written as
    // that number, with a number format of as many decimals, so that it shows the same
    // text (the decimal separator is the reader's) and can be calculated with.
    void toExcelNumberCell(Cell at, const QString &text);
    // A cell whose text is a date "dd.mm.yy": written as that date, shown "dd.mm.yy".
    // Any other text stays text.
    void toExcelDateCell(Cell at, const QString &text);
    // Gives the cell a look; the plain look changes nothing.
    void setExcelCellLook(Cell at, const ExcelCellLook &look);
    QString fromExcelCell(Cell at) const;
    void hideExcelRows(int first, int last);

    WorkbookPrintData Print;

    // Writes every sheet as .xlsx through the one writer (platform/replacingfile.h): the
    // file is replaced whole or stays as it was. False with `error` set (Russian, with
    // the reason) on failure.
    bool saveXlsx(const QString &path, QString *error = nullptr) const;

private:
    std::vector<ExcelSheetData> sheets_;
    int current_ = 1;
};

// Whether `text` is a number as a statement prints it: an optional "-", digits, and
// optionally a decimal comma with digits. Dates, times, " ----" and marks are not.
bool isStatementNumber(const QString &text);
// Whether `text` is such a number followed by the sign of a balance line (" = ", " + "),
// as the time and heat balances print their terms; `number` and `sign` are its parts.
bool isStatementTerm(const QString &text, QString *number = nullptr, QString *sign = nullptr);

// A sheet name the workbook format accepts: []:*?/\ become '_', at most 31 characters.
QString workbookSheetName(const QString &name);
// `name` with `extension` (".xlsx", ".docx") appended unless it already ends so, in any case.
QString withOfficeExtension(const QString &name, const QString &extension);

} // namespace reports
