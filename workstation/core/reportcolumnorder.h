#pragma once
// The column order grid of the report page "Отчет (табл.)": 24 report positions, each
// showing the report column it holds, that column's built-in name, the operator's
// name for it and its decimals. Order and names are stored on OK; decimals at once.
//
// Each row's decimals stay with the column the row holds (the rest of the system
// reads ColumnDecimals by column number), so moving a row moves its decimals and a
// picked value changes the entry of the row's column.
#include <QString>
#include <QStringList>
#include <array>

namespace ws {

struct ReportSection;
struct GlobalTables;

class ReportColumnOrder {
public:
    static constexpr int kRows = 24;
    struct Row {
        int column = 0;       // report column shown at this position
        QString name;         // ArchiveColumnNames[column]
        QString userName;     // [Report] FieldNam_<column>
    };

    void fill(const ReportSection &report, const GlobalTables &tables);

    const Row &row(int r) const { return rows_[size_t(r)]; }
    // Column 3: the decimals of the row's column; empty for date, time and column 23.
    QString decimalsText(int r, const GlobalTables &tables) const;
    bool offersDecimals(int r) const;

    // SpeedButton13/14: the row trades places with its neighbour; returns the new
    // current row.
    int moveUp(int current);
    int moveDown(int current);
    // Button5 "Восстановить": default order, names as the main window holds them now.
    void restoreDefaultOrder(const ReportSection &report, const GlobalTables &tables);

    // Names offered by the name list: the distinct non-empty names in row order.
    QStringList nameChoices() const;
    void setUserName(int r, const QString &name);
    // cbAccuracyClick: into ColumnDecimals at once (0..7).
    void setDecimals(int r, int decimals, GlobalTables &tables) const;

    // OK: OrderCol_<r> := column of row r, FieldNam_<column> := its name.
    void storeInto(ReportSection &report) const;

private:
    std::array<Row, kRows> rows_{};
};

} // namespace ws
