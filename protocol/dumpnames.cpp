/*
 * Builds the names of a meter's dump and of the files that go with it, as text only, without
 * touching the disk. A dump name comes from the meter number and the kind's extension; the
 * companion names are derived from that name, and dumpPath puts a folder before it.
 */
#include "protocol/dumpnames.h"

namespace protocol {

namespace {

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The name up to its last '.', or the whole name when it has none.
QString withoutExtension(const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString extensionOf(const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

} // namespace

QString dumpExtension(DumpKind kind)
{
    return kind == DumpKind::Km5 ? QStringLiteral(".km5") : QStringLiteral(".dvz");
}

// Day, month, then the year's last two digits: 5 March 2024 gives "050324", so these names do not
// sort by date.
QString DateRangeText(const DumpDate &date)
{
    return twoDigits(date.day) + twoDigits(date.month) + twoDigits(date.year % 100);
}

QString dumpFileName(uint32_t meterNumber, DumpKind kind)
{
    return QString::number(meterNumber) + dumpExtension(kind);
}

QString dateRangeDumpFileName(uint32_t meterNumber, const DumpDate &from, const DumpDate &to,
                              DumpKind kind)
{
    return QString::number(meterNumber) + QLatin1Char('_') + DateRangeText(from)
        + QLatin1Char('_') + DateRangeText(to) + dumpExtension(kind);
}

QString backupFileName(const QString &dumpName)
{
    return withoutExtension(dumpName) + QStringLiteral(".bak");
}

// Added after the extension, so "12.km5" and "12.dvz" keep separate part files.
QString partFileName(const QString &dumpName)
{
    return dumpName + QStringLiteral(".part");
}

QString resumeStateFileName(const QString &dumpName)
{
    return dumpName + QStringLiteral(".dat");
}

QString usedResumeStateFileName(const QString &dumpName)
{
    return dumpName + QStringLiteral(".~dat");
}

// The date goes before the extension: "12.km5" becomes "12_050324.km5"; an invalid time gives
// "12_000000.km5".
QString datedCopyFileName(const QString &dumpName, const QDateTime &lastWrite)
{
    const QDate d = lastWrite.date();
    const DumpDate date{d.day(), d.month(), d.year()};
    return withoutExtension(dumpName) + QLatin1Char('_') + DateRangeText(date)
        + extensionOf(dumpName);
}

QString dumpPath(const QString &folder, const QString &name)
{
    // Adding a slash to an empty folder would make the path start at the root.
    if (folder.isEmpty())
        return name;
    QString path = folder;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + name;
}

} // namespace protocol
