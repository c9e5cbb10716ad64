/*
 * Keeps the meter table as rows of text cells, with the headings in row 0 and meters from row 1
 * on. Each public method locks mutex_ for its own duration, so single calls may come from
 * different threads, but a sequence of calls is not one atomic step. Marks are plain text in the
 * ColMark column, and nextMarkedRow() walks them for the runs.
 */
#include "collector_reader/core/metertable.h"

namespace collector {

CollectorMeterTable::CollectorMeterTable()
{
    reset();
}

void CollectorMeterTable::reset()
{
    QMutexLocker lock(&mutex_);
    Row header;
    header[ColNumber] = QStringLiteral("№ Счетчика");
    header[ColType] = QStringLiteral("Тип");
    header[ColDate] = QStringLiteral("Дата/Время");
    header[ColState] = QStringLiteral("Состояние");
    header[ColSector] = QStringLiteral("Сектор");
    // The headings are followed by one blank row, ready to be filled; removeLastRow() never goes
    // below these two.
    rows_ = {header, Row()};
    firstRowHidden_ = false;
}

// Takes no lock itself: the caller must already hold mutex_, which is not recursive.
bool CollectorMeterTable::valid(Cell at) const
{
    return at.row >= 0 && at.row < rows_.size() && at.column >= 0 && at.column < MeterColumnCount;
}

int CollectorMeterTable::rowCount() const
{
    QMutexLocker lock(&mutex_);
    return rows_.size();
}

QString CollectorMeterTable::cell(Cell at) const
{
    QMutexLocker lock(&mutex_);
    return valid(at) ? rows_[at.row][at.column] : QString();
}

void CollectorMeterTable::setCell(Cell at, const QString &text)
{
    QMutexLocker lock(&mutex_);
    if (valid(at))
        rows_[at.row][at.column] = text;
}

void CollectorMeterTable::addRow()
{
    QMutexLocker lock(&mutex_);
    rows_.append(Row());
}

void CollectorMeterTable::removeLastRow()
{
    QMutexLocker lock(&mutex_);
    if (rows_.size() > 2)
        rows_.removeLast();
}

QVector<CollectorMeterTable::Row> CollectorMeterTable::rows() const
{
    QMutexLocker lock(&mutex_);
    return rows_;
}

void CollectorMeterTable::setFirstRowHidden(bool hidden)
{
    QMutexLocker lock(&mutex_);
    firstRowHidden_ = hidden;
}

bool CollectorMeterTable::firstRowHidden() const
{
    QMutexLocker lock(&mutex_);
    return firstRowHidden_;
}

// Searches strictly after row and returns row itself when nothing is found. Callers detect the end
// by a result that is not higher than what they passed.
int CollectorMeterTable::nextMarkedRow(int row) const
{
    QMutexLocker lock(&mutex_);
    for (int r = row + 1; r < rows_.size(); ++r) {
        if (rows_[r][ColMark] == QLatin1String(MarkText))
            return r;
    }
    return row;
}

void CollectorMeterTable::toggleMark(int row)
{
    QMutexLocker lock(&mutex_);
    if (row < 1 || row >= rows_.size())
        return;
    QString &mark = rows_[row][ColMark];
    mark = mark == QLatin1String(MarkText) ? QString() : QStringLiteral("R");
}

void CollectorMeterTable::toggleAllMarks()
{
    QMutexLocker lock(&mutex_);
    // One unmarked row is enough to mark them all; only a fully marked table is cleared.
    bool anyUnmarked = false;
    for (int r = 1; r < rows_.size(); ++r)
        anyUnmarked = anyUnmarked || rows_[r][ColMark] != QLatin1String(MarkText);
    for (int r = 1; r < rows_.size(); ++r)
        rows_[r][ColMark] = anyUnmarked ? QStringLiteral("R") : QString();
}

bool CollectorMeterTable::isDuplicateMeterRow(int row) const
{
    QMutexLocker lock(&mutex_);
    if (row < 1 || row >= rows_.size())
        return false;
    const Row &r = rows_[row];
    for (int earlier = 1; earlier < row; ++earlier) {
        const Row &e = rows_[earlier];
        // The sector is left out of the comparison, so the same archive header found in two
        // sectors counts as a repeat. Only earlier rows are checked, which lets the first one
        // stay.
        if (e[ColNumber] == r[ColNumber] && e[ColType] == r[ColType] && e[ColDate] == r[ColDate])
            return true;
    }
    return false;
}

} // namespace collector
