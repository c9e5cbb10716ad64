/*
 * Offers a reporting period as two date texts, each changed through a shared month calendar. The
 * period dialog opens with defaults worked out from the current time and the stored day; a date
 * button seeds the calendar from its edit, runs it modally and writes the chosen date back as
 * text. Each accepted choice also refreshes the stored day from the start date. The calendar
 * reports page turns and clicks to a small tracker, which decides whether a double click may close
 * it.
 */
#include "workstation/app/reports/perioddialogwindows.h"

#include "platform/clock.h"
#include "platform/numformat.h"
#include "workstation/core/workstationsettings.h"

#include <QCalendarWidget>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

CalendarDialog::CalendarDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form8"));
    setWindowTitle(QStringLiteral("Отчетный период"));
    // With only the title hint given, the title bar has no close button, so the user leaves by a
    // button, a double click or Esc.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    calendar_ = new QCalendarWidget(this);
    calendar_->setObjectName(QStringLiteral("MonthCalendar1"));
    // The tracker has to hear of page turns and clicks as they come, since doubleClickCloses() is
    // asked only at the activation that follows them.
    connect(calendar_, &QCalendarWidget::currentPageChanged, this, [this] { clicks_.monthShown(); });
    connect(calendar_, &QCalendarWidget::clicked, this, [this] { clicks_.dayClicked(); });
    connect(calendar_, &QCalendarWidget::activated, this, [this] { closeOnDayDoubleClick(); });
    auto *ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("Button1"));
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("Button2"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(calendar_);
    layout->addLayout(buttons);
}

// Sets the limits only when both dates are valid; otherwise the earlier range stays.
void CalendarDialog::setRange(const QDate &first, const QDate &last)
{
    if (first.isValid() && last.isValid())
        calendar_->setDateRange(first, last);
}

// An invalid date is ignored and the earlier selection stays.
void CalendarDialog::setDate(const QDate &date)
{
    if (date.isValid())
        calendar_->setSelectedDate(date);
}

QDate CalendarDialog::date() const
{
    return calendar_->selectedDate();
}

// A double click on a day of the month shown closes with that day; one that turned
// the month (the arrows) does nothing more.
void CalendarDialog::closeOnDayDoubleClick()
{
    if (clicks_.doubleClickCloses())
        accept();
}

PeriodDialog::PeriodDialog(ws::ArhivSection &arhiv, QWidget *parent) : QDialog(parent), arhiv_(arhiv)
{
    setObjectName(QStringLiteral("Form18"));
    setWindowTitle(QStringLiteral("Отчетный период"));
    calendar_ = new CalendarDialog(this);
    group_ = new QGroupBox(QStringLiteral("Отчетный период"), this);
    group_->setObjectName(QStringLiteral("GroupBox4"));
    auto *grid = new QGridLayout(group_);
    // Builds the row of date n and returns its edit. For n = 2 that gives Edit2, SpeedButton2 and
    // Label8 in grid row 1. The click handler takes n by value, because it runs long after this
    // helper has returned.
    const auto dateRow = [&](int n, const QString &caption) {
        auto *edit = new QLineEdit(group_);
        edit->setObjectName(QStringLiteral("Edit%1").arg(n));
        // The user cannot type here, so the text changes through the calendar button and keeps the
        // form periodDateText() gives it.
        edit->setReadOnly(true);
        edit->setBackgroundRole(QPalette::Button);
        auto *pick = new QToolButton(group_);
        pick->setObjectName(QStringLiteral("SpeedButton%1").arg(n));
        pick->setText(QStringLiteral("..."));
        connect(pick, &QToolButton::clicked, this, [this, n] { pickDate(n); });
        auto *l = new QLabel(caption, group_);
        l->setObjectName(QStringLiteral("Label%1").arg(6 + n));
        grid->addWidget(l, n - 1, 0);
        grid->addWidget(edit, n - 1, 1);
        grid->addWidget(pick, n - 1, 2);
        return edit;
    };
    fromEdit_ = dateRow(1, QStringLiteral("с "));
    toEdit_ = dateRow(2, QStringLiteral("по"));
    const auto [from, to] = reports::periodDialogDefaults(currentClock().now(), arhiv_.Day);
    fromEdit_->setText(reports::periodDateText(from));
    toEdit_->setText(reports::periodDateText(to));
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Button1"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("Button2"));
    // The result codes are 1 for OK, equal to QDialog::Accepted, and 2 for Cancel. Esc gives 0, so
    // a caller should test for 1 and not for a non-zero result.
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group_);
    layout->addLayout(buttons);
}

QString PeriodDialog::fromText() const
{
    return fromEdit_->text();
}

QString PeriodDialog::toText() const
{
    return toEdit_->text();
}

void PeriodDialog::pickDate(int button)
{
    QLineEdit *edit = button == 2 ? toEdit_ : fromEdit_;
    // The calendar opens just under the group box, its left edge set from the edit of the date
    // being picked, in screen coordinates because it is a window of its own.
    calendar_->move(edit->mapToGlobal(QPoint(-28, 0)).x(), group_->mapToGlobal(QPoint(0, group_->height())).y());
    calendar_->setDate(reports::periodEditStartDate(edit->text(), button != 2, currentClock().now()));
    // A cancelled calendar leaves both the edit and the stored day as they were.
    if (calendar_->exec() != QDialog::Accepted)
        return;
    edit->setText(reports::periodDateText(calendar_->date()));
    QDateTime start;
    // The start date is read whichever button was used: with 5 March as the start, picking an end
    // date stores day 5 again. Text that does not parse leaves the stored day alone.
    if (numfmt::parseDateTime(fromEdit_->text(), start))
        arhiv_.Day = start.date().day();
}
