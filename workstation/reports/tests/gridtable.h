#pragma once
// A report grid written by the test: rows of ";"-separated cells; rows 0..2 are the
// headings, captions and flags, data rows follow.
#include "workstation/reports/gridcells.h"

#include <QStringList>
#include <ostream>
#include <vector>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

class GridTable : public reports::GridCells {
public:
    GridTable()
    {
        for (int i = 0; i < 3; ++i)
            rows_.push_back(QStringList());
    }
    GridTable &row(const QString &cells)
    {
        rows_.push_back(cells.split(QLatin1Char(';')));
        return *this;
    }
    int rowCount() const override { return int(rows_.size()); }
    QString cell(int column, int row) const override
    {
        if (row < 0 || row >= rowCount() || column < 0 || column >= rows_[size_t(row)].size())
            return QString();
        return rows_[size_t(row)][column];
    }

private:
    std::vector<QStringList> rows_;
};
