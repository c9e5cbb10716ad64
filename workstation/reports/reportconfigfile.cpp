/*
 * Loads the configuration as a list of lines, finds and removes sections in that list, and writes
 * it back whole. Callers change the list between loadConfigLines and saveConfigLines; a position
 * found earlier shifts once removeSection erases lines before it. A section has no end mark: it
 * runs to the next key line or the end of the list.
 */
#include "workstation/reports/reportconfigfile.h"

#include "platform/replacingfile.h"
#include "platform/codepage.h"

#include <QFile>

namespace reports {

const QString kSectionMark = QStringLiteral("$$$ТС№");
const QString kReferenceKey = QStringLiteral("$$$ТС№S");

bool loadConfigLines(const QString &path, QStringList &lines)
{
    lines.clear();
    QFile f(path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    lines = codepage::cp1251Lines(f.readAll());
    return true;
}

bool saveConfigLines(const QString &path, const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += codepage::toCp1251(line) + "\r\n";
    return platform::writeFileReplacing(path, bytes);
}

QString tableSectionKey(int index, int layout)
{
    return kSectionMark + QString::number(index) + QStringLiteral(" # ") + QString::number(layout);
}

bool isSectionKey(const QString &line)
{
    return line.startsWith(kSectionMark);
}

int findTableSection(const QStringList &lines, int index)
{
    const QString key = kSectionMark + QString::number(index);
    for (int i = 0; i < lines.size(); ++i) {
        // Eight characters hold the mark's six and two more: "$$$ТС№1 # 2" is cut to "$$$ТС№1 "
        // and trimmed to match index 1, while "$$$ТС№12 # 2" keeps its 12.
        QString head = lines[i].left(8);
        while (head.endsWith(QLatin1Char(' ')))
            head.chop(1);
        if (head == key)
            return i;
    }
    return -1;
}

int findReferenceSection(const QStringList &lines)
{
    return int(lines.indexOf(kReferenceKey));
}

bool sectionLayout(const QString &keyLine, int &layout)
{
    const int hash = keyLine.indexOf(QLatin1Char('#'));
    if (hash < 0) {
        layout = 0;
        return true;
    }
    // Skips the "#" and the blank after it, so "# 2" leaves "2"; with no digit there toInt fails
    // and layout becomes 0.
    const QString rest = keyLine.mid(hash + 2);
    int digits = 0;
    while (digits < rest.size() && rest[digits].isDigit())
        ++digits;
    bool ok = false;
    layout = rest.left(digits).toInt(&ok);
    return ok;
}

void removeSection(QStringList &lines, int at)
{
    if (at < 0 || at >= lines.size())
        return;
    int end = at + 1;
    while (end < lines.size() && !isSectionKey(lines[end]))
        ++end;
    lines.erase(lines.begin() + at, lines.begin() + end);
}

} // namespace reports
