/*
 * Edits the reading list's rows and marks, relying on row 0 being the headings.
 */
#include "workstation/core/readingwindowmodel.h"

namespace ws {

void ReadingWindowModel::setRowCount(int count)
{
    // At least the heading row remains, because setListHeadings and ToggleAllMarks access it
    // unconditionally.
    rows.resize(size_t(std::max(count, 1)));
}

int ReadingWindowModel::NextMarkedReadRow(int row) const
{
    // Starting at 1 or later skips the headings. A caller recognises the end by getting its own
    // row back.
    for (int r = std::max(row + 1, 1); r < rowCount(); ++r)
        if (rows[size_t(r)][1] == QLatin1String("R"))
            return r;
    return row;
}

void ReadingWindowModel::toggleMark(int row)
{
    if (row < 1 || row >= rowCount())
        return;
    QString &mark = rows[size_t(row)][1];
    mark = mark == QLatin1String("R") ? QString() : QStringLiteral("R");
}

void ReadingWindowModel::ToggleAllMarks()
{
    // With no data rows this is true, and the loop below changes nothing.
    const bool allMarked = std::all_of(rows.begin() + 1, rows.end(),
                                       [](const Row &r) { return r[1] == QLatin1String("R"); });
    for (size_t r = 1; r < rows.size(); ++r)
        rows[r][1] = allMarked ? QString() : QStringLiteral("R");
}

void ReadingWindowModel::setListHeadings()
{
    Row &h = rows[0];
    h[2] = QStringLiteral("№ Счетчика");
    h[3] = QStringLiteral("Тип");
    h[4] = QStringLiteral("Улица");
    h[5] = QStringLiteral("Дом");
    h[6] = QStringLiteral("Состояние");
}

} // namespace ws
