/*
 * Appends one text line per signalling row to a report file chosen by the meter number in that
 * row. Writing first ensures the folder, then derives the path, then encodes and appends the line.
 * The result separates a folder failure, which carries a text, from other failures, which only
 * leave `written` false.
 */
#include "workstation/core/alarmreport.h"

#include "platform/codepage.h"
#include "platform/numformat.h"
#include "platform/replacingfile.h"

#include <QDir>
#include <QFile>

namespace ws {


QString alarmReportLine(const QDateTime &when, const SignallingCells &row)
{
    return numfmt::formatDateTime(QStringLiteral("dd.mm.yy hh:nn:ss"), when) + QStringLiteral("   ВУ № ") + row[2]
           + QStringLiteral("   ИБ № ") + row[3] + QStringLiteral("   ") + row[0] + QLatin1Char(' ') + row[1]
           + QStringLiteral("   ") + row[4] + QLatin1Char(' ') + row[5] + QStringLiteral("\r\n");
}

QString alarmReportPath(const QString &programDir, const QString &meterText)
{
    // Column 2 holds the meter number as the database gives it; only digits (and a
    // sign) may become part of a file name.
    bool ok = false;
    // Parsing to a number and printing it back normalises the name: " 0042 " gives Signal/42.txt,
    // and text holding a slash or dots fails to parse.
    const qint64 number = meterText.trimmed().toLongLong(&ok);
    if (!ok)
        return QString();
    return QDir(programDir).filePath(QStringLiteral("Signal/%1.txt").arg(number));
}

AlarmReportResult writeAlarmReport(const QString &programDir, const SignallingCells &row, const QDateTime &when)
{
    AlarmReportResult result;
    const QString folder = QDir(programDir).filePath(QStringLiteral("Signal"));
    // mkpath also succeeds when the folder already exists, so repeated reports pass here.
    if (!QDir().mkpath(folder)) {
        result.folderError = platform::cannotCreateFolderText(folder);
        return result;
    }
    const QString path = alarmReportPath(programDir, row[2]);
    // Without a usable meter number nothing is written and folderError stays empty, so the caller
    // sees no folder failure.
    if (path.isEmpty())
        return result;
    // A full disk leaves no half line in the report.
    result.written = platform::appendToFile(path, codepage::toCp1251(alarmReportLine(when, row)));
    return result;
}

const QString NoSignallingRowsText = QStringLiteral("Список сигнализации пуст: нет ВУ с отчетом о сигнализации");

QString noAlarmReportText(const QString &meterText)
{
    return QStringLiteral("Файл отчета о сигнализации ВУ ") + meterText + QStringLiteral(" не найден");
}

} // namespace ws
