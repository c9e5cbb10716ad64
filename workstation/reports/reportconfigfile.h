#pragma once
// The per-meter report configuration file (.vlx): code page 1251, one entry a line
// ended by CR LF, a sequence of sections each opened by a key line beginning
// "$$$ТС№": "$$$ТС№" + table index + " # " + layout for a table's report settings,
// "$$$ТС№S" for the reference workbook's parameters.
#include <QString>
#include <QStringList>

namespace reports {

extern const QString kSectionMark;         // "$$$ТС№"
extern const QString kReferenceKey;        // "$$$ТС№S"
constexpr int kCurrentLayout = 2;

// The file's lines; an absent file gives none. False when it exists but cannot be read.
bool loadConfigLines(const QString &path, QStringList &lines);
// Writes the lines through a temporary file renamed over the old one, so a failed
// write leaves the old file whole. False when it could not be written.
bool saveConfigLines(const QString &path, const QStringList &lines);

// "$$$ТС№" + index + " # " + layout.
QString tableSectionKey(int index, int layout = kCurrentLayout);
// The first line whose first 8 characters, trailing blanks removed, equal
// "$$$ТС№" + index (table 1 does not find table 12); -1 when none.
int findTableSection(const QStringList &lines, int index);
// The first line equal to "$$$ТС№S"; -1 when none.
int findReferenceSection(const QStringList &lines);
// The layout number of a key line: the integer two characters after its first "#",
// 0 without "#"; false when no integer stands there.
bool sectionLayout(const QString &keyLine, int &layout);
// Removes the key line at `at` and the lines after it up to the next key line.
void removeSection(QStringList &lines, int at);
bool isSectionKey(const QString &line);

} // namespace reports
