#pragma once
// The event archive as the event table and the event chart read it: the note of an
// event, its short title and group tag in the chart, the codes a dispatcher sees, the
// chart's group items an event ticks, and the event a click on the chart points at.
// Event rows are the report grid's rows: 0 date, 1 time, 3 "Н"/"К", 4 code, 5 name,
// 6 object type, 7 object number or event parameter.
#include "workstation/reports/gridcells.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace reports {

// The codes shown without the service access code.
extern const std::array<int, 11> EventFilterCodes;
// "часового", "суточного", "месячного", "годового".
extern const std::array<const char *, 4> ArchiveKindGenitive;

// The note of column 8; empty when the code or the parameter is not a number.
QString EventDescription(const QString &code, const QString &object);
// The chart title of an event: code, name and a short suffix.
QString EventShortText(const QString &code, const QString &name, const QString &object);
// Low byte: object group item (5 + head, 13 + heat system, else 0); high byte:
// parameter group item (1 for code 13, 2 for 14, 3 for 118, 4 for 117, else 0).
int EventSeriesTag(const QString &code, const QString &type, const QString &object);

bool IsFilteredEventCode(const QString &code);

// The items of the event chart's group list: "Общ,", "t1", "t2", "P1", "P2",
// "ИБ0".."ИБ7", "ТС0".."ТС3".
QStringList EventGroupItemTexts();
constexpr int kEventGroupItems = 17;
// The group items a row ticks: its object and parameter groups, or item 0 when it
// has neither.
std::vector<int> EventGroupItems(const QString &code, const QString &type, const QString &object);

// What filling the event table decides: per grid row whether it is shown (rows 1
// and 2 never, event rows from 3 by the filter unless all are shown) and its note,
// and the state of the chart's group items (all ticked; enabled when a shown row of
// the period first..last belongs to the group).
struct EventTableContent {
    std::vector<bool> shown;
    QStringList notes;
    std::vector<bool> groupTicked, groupEnabled;
};
EventTableContent FillEventTableContent(const GridCells &grid, bool showAll, int first, int last);

// The background of an event table cell: silver for a hidden row, aqua for the row
// picked in the chart, 0xDFDFDF outside the period, white otherwise.
QColor EventCellBackground(bool hidden, bool highlighted, bool inPeriod);

// The event a chart point stands for: the title's text before the first blank is the
// code, the rest up to before the first "(" the name; the point's time gives date and
// time. The first row from row 1 that matches (rows given as column texts), else -1.
struct EventRowKey {
    QString date, time, code, name;
};
EventRowKey EventKeyOfPoint(const QString &seriesTitle, double msecsSinceEpoch);
int FindEventRow(const GridCells &grid, const EventRowKey &key);

} // namespace reports
