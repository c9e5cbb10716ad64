/*
 * Holds a working copy of the report's column order while the operator edits it. fill must come
 * first, as unfilled rows all hold column 0; moves and renames then touch only the copy until
 * storeInto writes it back. Decimals bypass the copy and are read from and written to the shared
 * tables through the row's column number.
 */
#include "workstation/core/reportcolumnorder.h"

#include "workstation/core/globaltables.h"
#include "workstation/core/workstationsettings.h"

#include <utility>

namespace ws {

namespace {

bool hasDecimals(int column)
{
    return column != 0 && column != 1 && column != 23;
}

int validColumn(int column, int fallback)
{
    return column >= 0 && column < ReportColumnOrder::kRows ? column : fallback;
}

} // namespace

void ReportColumnOrder::fill(const ReportSection &report, const GlobalTables &tables)
{
    for (int r = 0; r < kRows; ++r) {
        // A stored column outside 0..23 is replaced by the row's own number: 30 at position 5
        // gives column 5.
        const int c = validColumn(report.OrderCol[size_t(r)], r);
        rows_[size_t(r)] = {c, tables.ArchiveColumnNames[size_t(c)], report.FieldNam[size_t(c)]};
    }
}

QString ReportColumnOrder::decimalsText(int r, const GlobalTables &tables) const
{
    // The row is not checked here, so r must be within 0..23.
    const int c = rows_[size_t(r)].column;
    return hasDecimals(c) ? QString::number(tables.ColumnDecimals[size_t(c)]) : QString();
}

bool ReportColumnOrder::offersDecimals(int r) const
{
    return r >= 0 && r < kRows && hasDecimals(rows_[size_t(r)].column);
}

int ReportColumnOrder::moveUp(int current)
{
    // The top row, or a row outside the grid, stays where it is.
    if (current <= 0 || current >= kRows)
        return current;
    std::swap(rows_[size_t(current)], rows_[size_t(current - 1)]);
    return current - 1;
}

int ReportColumnOrder::moveDown(int current)
{
    if (current < 0 || current >= kRows - 1)
        return current;
    std::swap(rows_[size_t(current)], rows_[size_t(current + 1)]);
    return current + 1;
}

void ReportColumnOrder::restoreDefaultOrder(const ReportSection &report, const GlobalTables &tables)
{
    // Names are reread from the report section, so names typed but not yet stored are dropped;
    // decimals are left as they are.
    for (int r = 0; r < kRows; ++r)
        rows_[size_t(r)] = {r, tables.ArchiveColumnNames[size_t(r)], report.FieldNam[size_t(r)]};
}

QStringList ReportColumnOrder::nameChoices() const
{
    QStringList names;
    for (const Row &row : rows_) {
        if (!row.userName.isEmpty() && !names.contains(row.userName))
            names << row.userName;
    }
    return names;
}

void ReportColumnOrder::setUserName(int r, const QString &name)
{
    if (r >= 0 && r < kRows)
        rows_[size_t(r)].userName = name;
}

void ReportColumnOrder::setDecimals(int r, int decimals, GlobalTables &tables) const
{
    // Rows without decimals and values outside 0..7 are ignored, leaving the table unchanged.
    if (!offersDecimals(r) || decimals < 0 || decimals > 7)
        return;
    tables.ColumnDecimals[size_t(rows_[size_t(r)].column)] = decimals;
}

void ReportColumnOrder::storeInto(ReportSection &report) const
{
    for (int r = 0; r < kRows; ++r) {
        const Row &row = rows_[size_t(r)];
        report.OrderCol[size_t(r)] = row.column;
        // The order is indexed by position but the names by column: column 7 at position 2 sets
        // OrderCol[2] to 7 and FieldNam[7] to its name.
        report.FieldNam[size_t(row.column)] = row.userName;
    }
}

} // namespace ws
