#include "workstation/core/readingwindowmodel.h"

namespace ws {

void ReadingWindowModel::setRowCount(int count)
{
    rows.resize(size_t(std::max(count, 1)));
}

int ReadingWindowModel::NextMarkedReadRow(int row) const
{
    for (int r = std::max(row + 1, 1); r < rowCount(); ++r)
        if (rows[size_t(r)][1] == QLatin1String("R"))
            return r;
    return row;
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
