#pragma once
// What the calendar (CalendarDialog) and the period dialog (PeriodDialog) decide: when
// a double click on the calendar closes it, the period the dialog offers at program
// start, and the date its calendar buttons start from.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <utility>

namespace reports {

// A double click closes the calendar with its date unless the shown month changed
// since the click before it (a double click on a month arrow).
class CalendarClicks {
public:
    // The calendar turned to another month.
    void monthShown() { ++monthInfo_; }
    // A single click on a day.
    void dayClicked()
    {
        sameMonth_ = monthInfo_ == lastClick_;
        lastClick_ = monthInfo_;
    }
    // True when a double click now closes the calendar.
    bool doubleClickCloses() const { return monthInfo_ == lastClick_; }
    bool sameMonth() const { return sameMonth_; }

private:
    int monthInfo_ = 0;
    int lastClick_ = 0;
    bool sameMonth_ = false;
};

// The period offered at start from the current time and [Arhiv] Day: the whole
// previous month for day 0 or 1, else from a month ago to a month after that.
std::pair<QDate, QDate> periodDialogDefaults(const QDateTime &now, int day);
// The calendar's starting date for an edit: its date when it holds one, else the
// first (`first`) or last day of the previous month.
QDate periodEditStartDate(const QString &editText, bool first, const QDateTime &now);
// A period date as the dialog shows it: "dd.mm.yy".
QString periodDateText(const QDate &date);

} // namespace reports
