#pragma once
// The archive reading window ("Чтение архива", ReadingWindow) as the meter search and the
// collector dialogue fill it: its list, caption, tag and the states of its actions.
// The window on screen shows this model; the logic never touches a widget.
#include <QString>
#include <algorithm>
#include <array>
#include <vector>

namespace ws {

struct ReadingWindowModel {
    static constexpr int Columns = 8;   // 0 progress mark, 1 "R", 2 number, 3 type, 4 street, 5 house, 6 state, 7 hidden
    using Row = std::array<QString, Columns>;

    QString caption = QStringLiteral("Чтение архива");
    int tag = 0;                          // 0x8000 for collector reads
    std::vector<Row> rows = std::vector<Row>(2);   // row 0 the headings
    std::array<bool, Columns> columnHidden{};
    std::array<int, Columns> columnWidth{-1, -1, -1, -1, -1, -1, -1, -1};   // -1: as it is
    bool readEnabled = true;
    bool pauseEnabled = true;
    bool pauseChecked = false;
    bool stopEnabled = true;
    bool deleteEnabled = true;
    bool collectorButtonsVisible = false;  // ToolButton11, ToolButton12

    int rowCount() const { return int(rows.size()); }
    void setRowCount(int count);
    // NextMarkedReadRow: the first row after `row` whose column 1 is "R"; `row` when none.
    int NextMarkedReadRow(int row) const;
    // A data row's "R" set or cleared.
    void toggleMark(int row);
    // ToggleAllMarks: every data row marked, or every mark cleared when all are marked.
    void ToggleAllMarks();
    // Headings of columns 2-6 as a search or a collector list shows them.
    void setListHeadings();
};

} // namespace ws
