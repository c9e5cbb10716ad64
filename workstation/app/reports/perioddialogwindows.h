#pragma once
// CalendarDialog, the calendar "Отчетный период" (a month calendar with "Ok" and "Отмена"; a
// double click on a day closes it with that day), and PeriodDialog, the period dialog with
// a "с" and a "по" date, each with a calendar button, created once at program start.
#include "workstation/reports/perioddialogs.h"

#include <QDialog>

class QCalendarWidget;
class QGroupBox;
class QLineEdit;

namespace ws {
struct ArhivSection;
}

class CalendarDialog : public QDialog {
    Q_OBJECT
public:
    explicit CalendarDialog(QWidget *parent = nullptr);
    void setRange(const QDate &first, const QDate &last);
    void setDate(const QDate &date);
    QDate date() const;
    QCalendarWidget *calendar() const { return calendar_; }

    void closeOnDayDoubleClick();

private:
    QCalendarWidget *calendar_ = nullptr;
    reports::CalendarClicks clicks_;
};

class PeriodDialog : public QDialog {
    Q_OBJECT
public:
    // The dates offered come from the current time and `arhiv.Day`, which the
    // calendar buttons update.
    PeriodDialog(ws::ArhivSection &arhiv, QWidget *parent = nullptr);
    QString fromText() const;
    QString toText() const;
    CalendarDialog *calendar() const { return calendar_; }

    // The calendar of date `button` (1 "с", 2 "по"); the date chosen goes to its edit.
    void pickDate(int button);

private:
    ws::ArhivSection &arhiv_;
    QGroupBox *group_ = nullptr;
    QLineEdit *fromEdit_ = nullptr;
    QLineEdit *toEdit_ = nullptr;
    CalendarDialog *calendar_ = nullptr;
};
