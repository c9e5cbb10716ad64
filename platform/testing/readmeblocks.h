#pragma once
// The shell commands the README gives in one of its sections, read from the README
// itself when a test runs, so that the test runs what a reader types.
#include <QFile>
#include <QString>
#include <QStringList>

// The fenced "```sh" blocks of the section headed exactly `heading` (e.g. "## A real
// site"), in order, each without its fences; the section ends at the next heading of
// the same or a higher level. Empty when the README or the heading is missing.
inline QStringList readmeShellBlocks(const QString &readmePath, const QString &heading)
{
    QFile f(readmePath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    const int level = int(heading.indexOf(QLatin1Char(' ')));
    const auto endsSection = [level](const QString &line) {
        if (!line.startsWith(QLatin1Char('#')))
            return false;
        const int hashes = int(line.indexOf(QLatin1Char(' ')));
        return hashes > 0 && hashes <= level && line.left(hashes) == QString(hashes, QLatin1Char('#'));
    };
    QStringList blocks;
    bool inSection = false, inBlock = false, inOtherBlock = false;
    QStringList block;
    for (const QString &line : lines) {
        if (!inSection) {
            inSection = line == heading;
            continue;
        }
        if (inBlock) {
            if (line == QLatin1String("```")) {
                blocks << block.join(QLatin1Char('\n'));
                block.clear();
                inBlock = false;
            } else {
                block << line;
            }
            continue;
        }
        if (inOtherBlock) {
            inOtherBlock = line != QLatin1String("```");
            continue;
        }
        if (line == QLatin1String("```sh"))
            inBlock = true;
        else if (line.startsWith(QLatin1String("```")))
            inOtherBlock = true;
        else if (endsSection(line))
            break;
    }
    return blocks;
}
