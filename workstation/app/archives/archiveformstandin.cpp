/*
 * Builds an archive window and a period dialog from plain Qt widgets and lets callers drive them
 * by component name. The archive window's constructor gives its edits, radio buttons, labels, row
 * panels and combo boxes numbered names and enters them in a name table; later calls look a name
 * up there and do nothing when it is missing. Report texts go another way: the row count is set
 * first, the cells are written silently into a table model, and gridLoaded makes the view read
 * them all. The checked radio buttons are turned into a heat system and a table index only when
 * SelectReportDataSet runs.
 */
#include "workstation/app/archives/archiveformstandin.h"

#include "platform/clock.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QAbstractTableModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

// The report grid's cells: a year of hourly rows is some 300 000 texts, kept as plain
// strings and shown once the load is over.
class ReportGridModel : public QAbstractTableModel {
public:
    // The column count is fixed for the model's life; only the number of rows changes, through
    // resize.
    ReportGridModel(int columns, QObject *parent) : QAbstractTableModel(parent), columns_(columns) {}
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : columns_; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return cell(index.column(), index.row());
    }
    QString cell(int column, int row) const
    {
        // The one range check for reading: data and the window's gridCell both come through here,
        // so a position beyond the grid gives an empty text instead of an invalid vector access.
        if (row < 0 || row >= int(rows_.size()) || column < 0 || column >= columns_)
            return QString();
        return rows_[size_t(row)][size_t(column)];
    }
    void resize(int rows)
    {
        // The row count may change only between the begin and end of a reset, otherwise the view
        // would go on using indexes of rows that are gone.
        beginResetModel();
        // A negative count becomes 0. Rows that remain keep their texts and only new ones start
        // blank: going from 3 rows to 5 keeps rows 0 to 2 and adds two rows of columns_ empty
        // strings.
        rows_.resize(size_t(std::max(rows, 0)), std::vector<QString>(size_t(columns_)));
        endResetModel();
    }
    // Stores the text without telling the view, so filling thousands of cells costs no repaint;
    // shown has to follow. Positions outside the size given to resize are dropped.
    void setCell(int column, int row, const QString &text)
    {
        if (row >= 0 && row < int(rows_.size()) && column >= 0 && column < columns_)
            rows_[size_t(row)][size_t(column)] = text;
    }
    void shown()
    {
        // A reset that changes nothing itself: it makes the view read every cell again, one signal
        // for a whole load in place of one for each cell.
        beginResetModel();
        endResetModel();
    }

private:
    int columns_;
    std::vector<std::vector<QString>> rows_;
};

namespace {

// The least time between two runs of pending messages, in milliseconds.
constexpr int kPumpEveryMs = 50;

QLineEdit *readOnlyEdit(const QString &name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    return e;
}

} // namespace

TForm2::TForm2(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form2"));
    resize(900, 600);
    // Enters a widget in the name table under its object name, so the name must be set before this
    // call. The table only points at widgets; their Qt parents own them.
    const auto keep = [this](QWidget *w) {
        components_.insert(w->objectName(), w);
        return w;
    };
    const auto edit = [&](int n, QWidget *parent) {
        return static_cast<QLineEdit *>(keep(readOnlyEdit(QStringLiteral("Edit%1").arg(n), parent)));
    };
    const auto radio = [&](int n, const QString &caption, QWidget *parent) {
        auto *r = new QRadioButton(caption, parent);
        r->setObjectName(QStringLiteral("RadioButton%1").arg(n));
        keep(r);
        return r;
    };

    auto *meter = new QGroupBox(QStringLiteral("Счетчик"), this);
    auto *meterForm = new QFormLayout(meter);
    meterForm->addRow(QStringLiteral("Счетчик:"), edit(14, meter));
    // Edit15 gets no row in the form and stays hidden, but it is in the name table, so its text
    // can still be set and read.
    QLineEdit *model = edit(15, meter);
    model->hide();
    meterForm->addRow(QStringLiteral("Версия ПО:"), edit(16, meter));
    meterForm->addRow(QStringLiteral("Считан:"), edit(17, meter));

    auto *kinds = new QGroupBox(QStringLiteral("Тип отчета"), this);
    auto *kindGrid = new QGridLayout(kinds);
    // Each entry gives a radio button number, its caption and the numbers of the three edits
    // beside it. {12, "Месячный", 3, 1, 2} makes RadioButton12 followed by Edit3, Edit1 and Edit2
    // in grid columns 1 to 3.
    const struct {
        int radio;
        const char *caption;
        int count, first, last;
    } rows[] = {{1, "Часовой", 11, 5, 6},   {2, "Суточный", 12, 7, 8},   {12, "Месячный", 3, 1, 2},
                {13, "Годовой", 27, 4, 26}, {3, "События", 13, 9, 10}};
    int r = 0;
    for (const auto &row : rows) {
        kindGrid->addWidget(radio(row.radio, QString::fromUtf8(row.caption), kinds), r, 0);
        kindGrid->addWidget(edit(row.count, kinds), r, 1);
        kindGrid->addWidget(edit(row.first, kinds), r, 2);
        kindGrid->addWidget(edit(row.last, kinds), r, 3);
        ++r;
    }
    // The five kinds share one parent, so Qt keeps just one of them checked. Starting with the
    // hourly one agrees with the initial table index 0.
    static_cast<QRadioButton *>(component(QStringLiteral("RadioButton1")))->setChecked(true);

    auto *systems = new QGroupBox(QStringLiteral("Тепловая система"), this);
    auto *systemRows = new QVBoxLayout(systems);
    // The names of a row run in step from different bases: s = 3 makes Panel11, Edit21,
    // RadioButton7 and StaticText4. ShowHeatSystems and SelectReportDataSet repeat these bases, so
    // they must change together.
    for (int s = 0; s < 8; ++s) {
        auto *panel = new QWidget(systems);
        panel->setObjectName(QStringLiteral("Panel%1").arg(8 + s));
        keep(panel);
        auto *line = new QHBoxLayout(panel);
        line->setContentsMargins(0, 0, 0, 0);
        QLineEdit *scheme = edit(18 + s, panel);
        scheme->setMaximumWidth(90);
        line->addWidget(scheme);
        QRadioButton *button = radio(4 + s, QString(), panel);
        button->setChecked(s == 0);
        line->addWidget(button);
        auto *name = new QLabel(panel);
        name->setObjectName(QStringLiteral("StaticText%1").arg(1 + s));
        keep(name);
        line->addWidget(name, 1);
        systemRows->addWidget(panel);
    }

    auto *config = new QGroupBox(QStringLiteral("Конфигурация ИБ и ТС"), this);
    // The memo, the grid and the gauge are kept as members and not in the name table; the by-name
    // calls do not reach them, only their own methods do.
    memo_ = new QPlainTextEdit(config);
    memo_->setObjectName(QStringLiteral("Memo1"));
    memo_->setReadOnly(true);
    (new QVBoxLayout(config))->addWidget(memo_);

    auto *period = new QHBoxLayout;
    // Only boxes 1, 2 and 4 exist. For another number combo gives null, and the combo methods then
    // do nothing or answer 0 or an empty text.
    for (int box : {1, 2, 4}) {
        auto *c = new QComboBox(this);
        c->setObjectName(QStringLiteral("ComboBox%1").arg(box));
        keep(c);
        period->addWidget(c);
    }
    gridModel_ = new ReportGridModel(gridColumnCount(), this);
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("StringGrid1"));
    grid_->setModel(gridModel_);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->setVisible(false);
    // With both headers hidden, column headings can appear only as ordinary cells of the grid.
    grid_->horizontalHeader()->setVisible(false);
    gauge_ = new QProgressBar(this);
    gauge_->setObjectName(QStringLiteral("CGauge1"));

    auto *top = new QGridLayout;
    top->addWidget(meter, 0, 0);
    top->addWidget(kinds, 1, 0);
    top->addWidget(systems, 0, 1, 2, 1);
    top->addWidget(config, 0, 2, 2, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(period);
    layout->addWidget(grid_, 1);
    layout->addWidget(gauge_);
    // elapsed has no defined value on a timer that was never started, so it starts here, before
    // processPendingEvents can ask it.
    sincePump_.start();
}

QWidget *TForm2::component(const QString &name) const
{
    // An unknown name gives null, and the cast in each caller passes null on, which is what makes
    // such calls harmless.
    return components_.value(name);
}

QComboBox *TForm2::combo(int box) const
{
    return qobject_cast<QComboBox *>(component(QStringLiteral("ComboBox%1").arg(box)));
}

void TForm2::setCaption(const QString &caption)
{
    setWindowTitle(caption);
}

void TForm2::setText(const QString &name, const QString &text)
{
    QWidget *w = component(name);
    // The widget's real class decides how the text is set. A name that belongs to another kind,
    // such as a row panel or a combo box, is ignored.
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setText(text);
    else if (auto *r = qobject_cast<QRadioButton *>(w))
        r->setText(text);
    else if (auto *l = qobject_cast<QLabel *>(w))
        l->setText(text);
}

QString TForm2::text(const QString &name) const
{
    QWidget *w = component(name);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *r = qobject_cast<QRadioButton *>(w))
        return r->text();
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    return QString();
}

void TForm2::setVisible(const QString &name, bool visible)
{
    if (QWidget *w = component(name))
        w->setVisible(visible);
}

void TForm2::setChecked(const QString &name, bool checked)
{
    if (auto *r = qobject_cast<QRadioButton *>(component(name)))
        r->setChecked(checked);
}

void TForm2::placeAtPanelEnd(const QString &name, const QString &panel)
{
    // The row's layout keeps the name at the panel's end.
    (void)name;
    (void)panel;
}

void TForm2::setMemoLines(const QStringList &lines)
{
    memo_->setPlainText(lines.join(QLatin1Char('\n')));
}

void TForm2::setReportIdentity(const QString &configFile, const QString &modelText, const QString &number)
{
    configFile_ = configFile;
    modelText_ = modelText;
    number_ = number;
}

void TForm2::clearChangeFlags() {}

void TForm2::ShowHeatSystems(bool keepSelection)
{
    (void)keepSelection;
    // Hides a row only when its scheme edit reads exactly "Нет"; an empty edit leaves the row
    // visible. The scheme texts must therefore be written before this is called. For s = 0 the
    // pair is Edit18 and Panel8.
    for (int s = 0; s < 8; ++s)
        setVisible(QStringLiteral("Panel%1").arg(8 + s), text(QStringLiteral("Edit%1").arg(18 + s)) != QStringLiteral("Нет"));
}

void TForm2::SelectReportDataSet()
{
    // Falls back to the first heat system when no row's button is checked.
    heatSystem_ = 0;
    for (int s = 0; s < 8; ++s)
        if (auto *r = qobject_cast<QRadioButton *>(component(QStringLiteral("RadioButton%1").arg(4 + s)));
            r && r->isChecked())
            heatSystem_ = s;
    const auto checked = [this](int n) {
        auto *r = qobject_cast<QRadioButton *>(component(QStringLiteral("RadioButton%1").arg(n)));
        return r && r->isChecked();
    };
    // Four kinds with eight heat systems each fill indexes 0 to 31, and the events table follows
    // at 32 whatever the system. Monthly (RadioButton12) with heat system 3 gives 2 * 8 + 3 = 19;
    // hourly is the remaining case and counts from 0.
    if (checked(3))
        tableIndex_ = 32;
    else
        tableIndex_ = (checked(2) ? 1 : checked(12) ? 2 : checked(13) ? 3 : 0) * 8 + heatSystem_;
}

void TForm2::showModal()
{
    // Returns only after the window has been closed.
    exec();
}

void TForm2::setGridRowCount(int rows)
{
    gridModel_->resize(rows);
}

void TForm2::setGridCell(int column, int row, const QString &text)
{
    gridModel_->setCell(column, row, text);
}

void TForm2::gridLoaded()
{
    gridModel_->shown();
}

QString TForm2::gridCell(int column, int row) const
{
    return gridModel_->cell(column, row);
}

int TForm2::gridRowCount() const
{
    return gridModel_->rowCount();
}

int TForm2::comboCount(int box) const
{
    return combo(box) ? combo(box)->count() : 0;
}

QString TForm2::comboText(int box) const
{
    return combo(box) ? combo(box)->currentText() : QString();
}

void TForm2::clearCombo(int box)
{
    if (combo(box))
        combo(box)->clear();
}

void TForm2::addComboItem(int box, const QString &item)
{
    if (combo(box))
        combo(box)->addItem(item);
}

void TForm2::insertComboItem(int box, int index, const QString &item)
{
    if (combo(box))
        combo(box)->insertItem(index, item);
}

QString TForm2::comboItem(int box, int index) const
{
    return combo(box) ? combo(box)->itemText(index) : QString();
}

void TForm2::setComboIndex(int box, int index)
{
    if (combo(box))
        combo(box)->setCurrentIndex(index);
}

void TForm2::setGauge(int minimum, int maximum, int position)
{
    // The range goes first, because QProgressBar ignores a value outside its current range. A
    // minimum and maximum both 0 turn the bar into a busy indicator.
    gauge_->setRange(minimum, maximum);
    gauge_->setValue(position);
}

void TForm2::setGaugePosition(int position)
{
    gauge_->setValue(position);
}

// A long table keeps the window responsive; the pending messages run a few times a
// second, not after every one of thousands of lines.
void TForm2::processPendingEvents()
{
    // Shared by all windows of this class: a handler run by processEvents may come back here, and
    // the flag turns that nested call away.
    static bool pumping = false;
    if (pumping || sincePump_.elapsed() < kPumpEveryMs)
        return;
    pumping = true;
    // Clicks and keys stay queued until the normal event loop runs again, so the user cannot start
    // another action in the middle of a load.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    pumping = false;
    // Restarted after the messages have run, so the pause is counted from their end and a slow
    // batch is not followed at once by the next.
    sincePump_.restart();
}

// ---- the period window ----

TForm18::TForm18(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form18"));
    setWindowTitle(QStringLiteral("Период"));
    auto *form = new QFormLayout;
    const auto dateRow = [&](const char *name, const QString &caption) {
        auto *edit = readOnlyEdit(QString::fromLatin1(name), this);
        auto *pick = new QToolButton(this);
        pick->setText(QStringLiteral("..."));
        // The edit pointer is captured by value, because the click comes long after dateRow has
        // returned.
        connect(pick, &QToolButton::clicked, this, [this, edit] {
            QDialog calendar(this);
            auto *c = new QCalendarWidget(&calendar);
            (new QVBoxLayout(&calendar))->addWidget(c);
            // A double click or Enter on a day accepts the calendar. Closing it in another way
            // leaves the earlier date in the edit.
            connect(c, &QCalendarWidget::activated, &calendar, &QDialog::accept);
            if (calendar.exec() == QDialog::Accepted)
                edit->setText(c->selectedDate().toString(QStringLiteral("dd.MM.yy")));
        });
        auto *line = new QHBoxLayout;
        line->addWidget(edit);
        line->addWidget(pick);
        form->addRow(caption, line);
        return edit;
    };
    edit1_ = dateRow("Edit1", QStringLiteral("с"));
    edit2_ = dateRow("Edit2", QStringLiteral("по"));
    // Both ends start as today in the same form the calendar writes, with a two-digit year: 5
    // March 2024 is 05.03.24. The edits are read-only, so no other form can be typed in.
    const QString today = currentClock().now().date().toString(QStringLiteral("dd.MM.yy"));
    edit1_->setText(today);
    edit2_->setText(today);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("Button1"));
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("Button2"));
    // OK ends the dialog with 1 and Cancel with 2, while Esc gives Qt's 0. A caller has to compare
    // with 1; a test for non-zero would take Cancel for consent.
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

QString TForm18::fromText() const
{
    return edit1_->text();
}

QString TForm18::toText() const
{
    return edit2_->text();
}
