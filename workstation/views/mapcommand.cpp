/*
 * Reads two small text forms and picks a start step. The list parser takes the bytes in order,
 * first the count, then that many names, then the values, and sets ok only at the very end. A
 * refused list may already hold names, so callers must test ok first.
 */
#include "workstation/views/mapcommand.h"

#include "platform/codepage.h"
#include "workstation/views/vectormap.h"

#include <QRegularExpression>
#include <algorithm>

namespace views {

MapCommand parseMapCommand(const QString &command)
{
    // The blank before the slash marks a switch: "C:/maps/a.map /d" splits into the path and "d",
    // while "C:/maps/d" stays whole.
    static const QRegularExpression withSwitches(QStringLiteral("^(.*) /([A-Za-z]+)\\s*$"));
    MapCommand result;
    result.path = command.trimmed();
    if (const QRegularExpressionMatch m = withSwitches.match(result.path); m.hasMatch()) {
        result.path = m.captured(1).trimmed();
        result.switches = m.captured(2);
    }
    return result;
}

namespace {

// One line ended by CR LF from `pos`; false when there is none.
bool takeLine(const QByteArray &bytes, int &pos, QByteArray &line)
{
    const int end = int(bytes.indexOf("\r\n", pos));
    if (end < 0)
        return false;
    line = bytes.mid(pos, end - pos);
    pos = end + 2;
    return true;
}

bool allDigits(const QByteArray &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

RasterMapList parseRasterMapList(const QByteArray &bytes)
{
    RasterMapList list;
    int pos = 0;
    QByteArray line;
    if (!takeLine(bytes, pos, line) || !allDigits(line) || line.size() > 4)
        return list;
    const int count = line.toInt();
    if (count < 1)
        return list;
    for (int i = 0; i < count; ++i) {
        if (!takeLine(bytes, pos, line) || line.isEmpty())
            return list;
        list.names << codepage::fromCp1251(line);
    }
    const QList<QByteArray> values = bytes.mid(pos).split(' ');
    if (values.size() != count)
        return list;
    for (const QByteArray &v : values) {
        bool ok = false;
        const int value = v.toInt(&ok);
        // The digit test refuses what toInt lets through, such as a leading plus; the range keeps
        // the cast to qint16 exact.
        if (!ok || !allDigits(v.startsWith('-') ? v.mid(1) : v) || value < -32768 || value > 32767
            || !usableZoomValue(value))
            return list;
        list.zoomValues.push_back(qint16(value));
    }
    list.ok = true;
    return list;
}

// steps must be at least 1, as std::clamp needs ordered bounds. With 3 steps and flagMap set, a
// saved 7 gives 2 and a saved -1 gives 0.
int startZoomIndex(int steps, bool flagMap, int savedScale)
{
    if (!flagMap)
        return steps - 1;
    return std::clamp(savedScale, 0, steps - 1);
}

} // namespace views
