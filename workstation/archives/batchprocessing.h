#pragma once
// Batch processing of a folder of dumps: each dump decoded into a target folder, or
// decoded and its statements printed for a period; a log line per dump and the
// counts. The dialog keeps its state in BatchState, which the report printing reads
// (the period and whether the run was cancelled).
#include "platform/workprogress.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <array>
#include <functional>
#include <utility>

namespace ws {

struct BatchState {
    QDate from;                    // "с"
    QDate to;                      // "по"
    // The run's breath between dumps and its cancel ("Отмена").
    WorkProgress progress;
    int filesProcessed = 0;
    int errors = 0;
};

// The first (first = true) or last day of the date's month.
QDate MonthEdgeDate(bool first, const QDate &date);

// The period a batch opens with: from the day `day` of the month before `today`'s
// (one more month back when that day has not come yet) to the day before it a month
// later; for day 0 or 1 the previous calendar month. A day beyond a month's length
// takes that month's last day.
std::pair<QDate, QDate> DefaultBatchPeriod(const QDate &today, int day);

// "===== Пакетная обработка <date time> =====" and the closing summary line.
QString BatchStartLine(const QDateTime &now);
QString BatchSummaryText(const BatchState &state);     // "Обработано файлов: ..."
QString BatchSummaryLine(const BatchState &state);     // the same between "=====" marks

// The steps a walk takes per dump and what it tells.
struct BatchSteps {
    // The decoder's result for a dump decoded into a folder (0: decoded).
    std::function<int(const QString &dump, const QString &outDir)> convert;
    // The statements of the dump just decoded printed for the period (0: printed).
    std::function<int()> print;
    std::function<void(const QString &path)> current;   // the dump being processed
    std::function<void(const QString &line)> log;
    // Texts of result codes 0..6; others read as code 1.
    std::array<QString, 7> resultTexts;
};

class BatchWalk {
public:
    BatchWalk(BatchState &state, BatchSteps steps, bool subfolders);

    // Every ".dvz" (any case) of the folder, and of its subfolders when asked,
    // decoded into `target`.
    void ConvertDumpFolder(const QString &folder, const QString &target);
    // Every dump decoded into `tempFolder` and its statements printed.
    void PrintDumpFolder(const QString &folder, const QString &tempFolder);

private:
    void walk(const QString &folder, const std::function<void(const QString &)> &each);
    void convertOne(const QString &path, const QString &target);
    void printOne(const QString &path, const QString &tempFolder);
    void failed(const QString &path, int result, bool withReason);
    QString resultText(int result) const;

    BatchState &state_;
    BatchSteps steps_;
    bool subfolders_;
};

} // namespace ws
