/*
 * Appends current readings to one text file per heat system and turns such a file back into a
 * table. LogInstantValues picks the records, derives each path and appends a line, with the head
 * in front when the file is new. readInstantValues relies on the same layout: three caption lines,
 * a blank one, the column names, then readings. A change to the head or to the line format
 * therefore has to be made on both sides, and files already written keep the old layout.
 */
#include "workstation/core/instantvalues.h"

#include "platform/codepage.h"
#include "platform/numformat.h"
#include "platform/replacingfile.h"
#include "workstation/core/alarms.h"
#include "workstation/core/safepath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ws {

const char *const NoDataText = "Нет данных для отображения.";

namespace {

// The order must match the order in which instantValuesLine adds its values: date, time, then 21
// readings. The closing ';' matters, because the reader drops the cell after it.
const QString kColumnLine = QStringLiteral("Дата;Время;Q;M1;M2;M3;W;P1;P2;P3;P4;t1;t2;t3;t4;G1;G2;G3;G4;Gm1;Gm2;Gm3;Gm4;");
constexpr int kHeadLines = 4;          // lines above the column line
constexpr int kCaptionPartLimit = 255;

QString general7(float value)
{
    return numfmt::floatToStrF(double(value), numfmt::FloatFormat::General, 7, 0);
}

bool appendTo(const QString &path, const MeterState &record, const QString &line, QString *reason)
{
    QByteArray bytes;
    // Head and first reading go out in a single append, so a new file is not begun with a separate
    // write of the head.
    if (!QFileInfo::exists(path))
        bytes = codepage::toCp1251(instantValuesHead(record));
    bytes += codepage::toCp1251(line);
    // A full disk leaves no half line that the viewer would misread.
    return platform::appendToFile(path, bytes, reason);
}

// Lines as the string-list loader reads them: CR, LF and CR LF end a line, a last
// line terminator makes no extra line.
QStringList splitLines(const QString &text)
{
    QString t = text;
    // CR LF is replaced first; otherwise its CR would become a line end of its own and produce an
    // extra empty line.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = t.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

// The path depends on type name, number and channel, so a change in one of them starts another
// file.
InstantValuesPath instantValuesPath(const QString &monFolder, const MeterState &r)
{
    const QString number = QString::number(r.Number);
    InstantValuesPath p;
    p.folder = QDir(monFolder).filePath(safePathComponent(r.DeviceTypeName + number));
    p.file = QDir(p.folder).filePath(safePathComponent(number + QLatin1Char('_') + r.Nk + QStringLiteral("_Мгновенные.txt")));
    return p;
}

QString instantValuesHead(const MeterState &r)
{
    return QStringLiteral("* Счетчик: ") + QString::number(r.Number) + QStringLiteral(" # ") + r.Street
         + QLatin1Char(' ') + r.House + QLatin1Char('\n') + QStringLiteral("* Канал: ") + r.Nk + QLatin1Char('\n')
         + QStringLiteral("* Схема: ") + r.SchemeCode + QStringLiteral(" - ") + r.SystemTypeName + QLatin1Char('\n')
         + QLatin1Char('\n') + kColumnLine + QLatin1Char('\n');
}

QString instantValuesLine(const MeterState &r, const QDateTime &now)
{
    QString line = numfmt::formatDate(now.date()) + QLatin1Char(';')
                 + numfmt::formatDateTime(QStringLiteral("hh:nn:ss"), now) + QLatin1Char(';');
    const auto add = [&line](float v) { line += general7(v) + QLatin1Char(';'); };
    add(r.Q);
    for (int k = 0; k < 3; ++k)
        add(r.M[size_t(k)]);
    add(r.W);
    // The order of the four groups is that of the column names, P, t, G, Gm.
    for (const auto *values : {&r.P, &r.t, &r.G, &r.Gm})
        for (float v : *values)
            add(v);
    return line + QLatin1Char('\n');
}

int LogInstantValues(const QString &monFolder, const std::vector<MeterState> &records, const QDateTime &now,
                     QStringList *problems)
{
    // The Mon folder itself is not created here; without it nothing is logged and no problem is
    // reported.
    if (monFolder.isEmpty() || !QFileInfo(monFolder).isDir())
        return 0;
    int written = 0;
    for (const MeterState &r : records) {
        // A record whose values have not been read yet is skipped too, so its unread fields are
        // not logged as readings.
        if (r.SwitchedOff || r.StateText == StateWords::NoLink || !r.ValuesRead)
            continue;
        const InstantValuesPath p = instantValuesPath(monFolder, r);
        if (!QFileInfo(p.folder).isDir() && !QDir().mkpath(p.folder)) {
            if (problems)
                *problems << platform::cannotCreateFolderText(p.folder);
            continue;
        }
        QString reason;
        if (appendTo(p.file, r, instantValuesLine(r, now), &reason)) {
            ++written;
        } else if (problems) {
            *problems << platform::fileWriteFailedText(p.file, reason);
        }
    }
    return written;
}

InstantValuesTable readInstantValues(const QString &path)
{
    InstantValuesTable table;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        table.error = QString::fromUtf8(NoDataText);
        return table;
    }
    const QStringList lines = splitLines(codepage::fromCp1251(file.readAll()));
    // The smallest file shown has 6 lines: 4 above the column names, the names and one reading.
    // With 5 lines the answer is the no-data text.
    if (lines.size() < kHeadLines + 2) {
        table.error = QString::fromUtf8(NoDataText);
        return table;
    }
    QStringList parts;
    // Drops the leading '*' but keeps the space after it: "* Канал: 1" becomes " Канал: 1".
    for (int i = 0; i < 3; ++i)
        parts << lines[i].mid(1, kCaptionPartLimit);
    table.caption = QStringLiteral("Мгновенные значения - [") + parts.join(QLatin1Char(',')) + QStringLiteral(" ]");
    for (int i = kHeadLines; i < lines.size(); ++i) {
        QStringList cells = lines[i].split(QLatin1Char(';'));
        // "a;b;" splits into "a", "b" and an empty text. Even an empty line splits into one cell,
        // so there is always one to remove.
        cells.removeLast();   // the text after the last ';'
        table.rows << cells;
    }
    return table;
}

} // namespace ws
