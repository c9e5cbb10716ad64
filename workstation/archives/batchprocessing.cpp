/*
 * Works out a batch's default period, words its log lines, and walks a folder running each dump
 * through the convert step and, when printing, the print step. The caller's callbacks do the work,
 * while counts and cancellation live in the shared BatchState. A dump that fails is counted and
 * logged, and the walk goes on.
 */
#include "workstation/archives/batchprocessing.h"

#include <QDir>
#include <QFileInfo>
#include <exception>

namespace ws {

QDate MonthEdgeDate(bool first, const QDate &date)
{
    return QDate(date.year(), date.month(), first ? 1 : date.daysInMonth());
}

std::pair<QDate, QDate> DefaultBatchPeriod(const QDate &today, int day)
{
    QDate p = today.addMonths(-1);
    if (day == 0 || day == 1)
        return {MonthEdgeDate(true, p), MonthEdgeDate(false, p)};
    // For 20 May and day 10, the period is 10 April to 9 May. Day 25 is beyond 20 April, so it
    // moves back to 25 March to 24 April.
    if (day >= p.day())
        p = p.addMonths(-1);
    // Clipping keeps the date valid: on 10 April 2023 with day 31, the start becomes 28 February
    // and the end 27 March.
    const QDate start(p.year(), p.month(), std::min(day, p.daysInMonth()));
    return {start, start.addMonths(1).addDays(-1)};
}

QString BatchStartLine(const QDateTime &now)
{
    return QStringLiteral("===== Пакетная обработка ") + now.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))
        + QStringLiteral(" =====");
}

QString BatchSummaryText(const BatchState &s)
{
    return QStringLiteral("Обработано файлов: ") + QString::number(s.filesProcessed)
        + QStringLiteral("       Ошибок: ") + QString::number(s.errors);
}

QString BatchSummaryLine(const BatchState &s)
{
    return QStringLiteral("===== ") + BatchSummaryText(s) + QStringLiteral(" =====");
}

BatchWalk::BatchWalk(BatchState &state, BatchSteps steps, bool subfolders)
    : state_(state), steps_(std::move(steps)), subfolders_(subfolders)
{
}

void BatchWalk::ConvertDumpFolder(const QString &folder, const QString &target)
{
    walk(folder, [&](const QString &path) { convertOne(path, target); });
}

void BatchWalk::PrintDumpFolder(const QString &folder, const QString &tempFolder)
{
    walk(folder, [&](const QString &path) { printOne(path, tempFolder); });
}

// Entries in the file system's order; a folder reached through a link is not
// entered (a link to a parent would never end).
void BatchWalk::walk(const QString &folder, const std::function<void(const QString &)> &each)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        // Breathing comes before the check so that a cancel arriving during it stops the walk
        // before the next dump. After a nested return, the outer loop makes the same check and
        // ends too.
        state_.progress.breathe();
        if (state_.progress.cancelled())
            return;
        if (entry.isDir()) {
            if (subfolders_ && !entry.isSymLink())
                walk(entry.filePath(), each);
            continue;
        }
        if (entry.suffix().toLower() != QLatin1String("dvz"))
            continue;
        const QString path = QDir::toNativeSeparators(entry.filePath());
        if (steps_.current)
            steps_.current(path);
        // Counted before the work, so the total includes failures: 10 processed with 2 errors
        // means 8 succeeded.
        ++state_.filesProcessed;
        // A standard exception costs one dump, not the batch; it has no result code, so no reason
        // is logged.
        try {
            each(path);
        } catch (const std::exception &) {
            failed(path, 0, false);
        }
    }
}

void BatchWalk::convertOne(const QString &path, const QString &target)
{
    const int r = steps_.convert(path, target);
    if (r == 0)
        steps_.log(path + QStringLiteral(" Ok"));
    else
        failed(path, r, false);
}

void BatchWalk::printOne(const QString &path, const QString &tempFolder)
{
    // One code serves both steps: printing runs only after a successful decode, and whichever step
    // fails supplies the logged reason.
    int r = steps_.convert(path, tempFolder);
    if (r == 0)
        r = steps_.print();
    if (r == 0)
        steps_.log(path + QStringLiteral(" Ok"));
    else
        failed(path, r, true);
}

void BatchWalk::failed(const QString &path, int result, bool withReason)
{
    ++state_.errors;
    steps_.log(path + QStringLiteral(" Error"));
    if (withReason)
        steps_.log(resultText(result));
}

QString BatchWalk::resultText(int result) const
{
    // The range is tested before the cast, since a negative code would become a huge index. Codes
    // -1 and 9 both read as entry 1.
    return steps_.resultTexts[size_t(result >= 0 && result < int(steps_.resultTexts.size()) ? result : 1)];
}

} // namespace ws
