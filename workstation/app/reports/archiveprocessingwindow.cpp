/*
 * Builds the archive processing dialog and keeps its widgets in step with the report workspace it
 * inherits from. User actions on the widgets call operations such as setKind or selectBoxItem, and
 * changes come back through Host, whose callbacks run syncControl, syncBox and syncGrid to copy
 * the workspace's records into the widgets. Widgets are found by id: controls in components_,
 * drop-downs in combos_, grids in views_ and models_, so they must be built before the host is
 * attached. The constructor attaches charts, statements, host and progress breather last, and the
 * destructor detaches them first. Every way of closing the dialog meets in done(), where the state
 * is saved.
 */
#include "workstation/app/reports/archiveprocessingwindow.h"
#include "platform/programlauncher.h"
#include "platform/widgets/filedialogs.h"
#include "workstation/archives/convertarchivedump.h"

#include "workstation/app/reports/perioddialogwindows.h"
#include "workstation/app/reports/processingcharts.h"
#include "workstation/app/reports/processingstatements.h"
#include "workstation/app/reports/reportgridmodel.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using reports::BoxId;
using reports::Control;
using reports::ControlId;
using reports::GridId;
using reports::ReportKind;
namespace control = reports::control;

namespace {

constexpr int kPumpEveryMs = 50;
// Also the distance below the grid's top edge at which placeColumnChooser puts the column
// drop-down, so it opens just under the first row.
constexpr int kRowHeight = 20;

// The documented object names of the controls the report logic reads or changes.
QString kindRadioName(ReportKind kind)
{
    // The numbers do not follow from the kind's numeric value, so each name is spelled out; a
    // value outside the five kinds falls through to an empty name.
    switch (kind) {
    case ReportKind::Hourly:
        return QStringLiteral("RadioButton1");
    case ReportKind::Daily:
        return QStringLiteral("RadioButton2");
    case ReportKind::Monthly:
        return QStringLiteral("RadioButton12");
    case ReportKind::Yearly:
        return QStringLiteral("RadioButton13");
    case ReportKind::Events:
        return QStringLiteral("RadioButton3");
    }
    return QString();
}

// A kind's first date, last date and record count edits.
struct KindEdits {
    // Each number is the N of an "EditN" object name, not an index or a value.
    int first, last, count;
};
// The rows stand in the numeric order of ReportKind, and the kind indexes them unchecked, so it
// must lie within 0 to 4. Reordering the enum means reordering this table: index 2, for example,
// gives Edit1, Edit2 and Edit3.
KindEdits kindEdits(ReportKind kind)
{
    static const KindEdits edits[] = {{5, 6, 11}, {7, 8, 12}, {1, 2, 3}, {4, 26, 27}, {9, 10, 13}};
    return edits[int(kind)];
}

// Roles that occur once are looked up in a table built on the first call; roles repeated per kind
// or per heat system compute the name from id.index. A role in neither group gets an empty name.
QString documentedName(ControlId id)
{
    static const QHash<Control, QString> single = {
        {Control::Window, QStringLiteral("Form2")},
        {Control::Configuration, QStringLiteral("Memo1")},
        {Control::MeterType, QStringLiteral("Edit14")},
        {Control::Model, QStringLiteral("Edit15")},
        {Control::ModelLabel, QStringLiteral("Label7")},
        {Control::SoftwareVersion, QStringLiteral("Edit16")},
        {Control::ReadDate, QStringLiteral("Edit17")},
        {Control::ServiceCode, QStringLiteral("MaskEdit1")},
        {Control::ToolBar, QStringLiteral("ToolBar2")},
        {Control::SettingsButton, QStringLiteral("ToolButton1")},
        {Control::StandardStatementButton, QStringLiteral("ToolButton2")},
        {Control::ChartButton, QStringLiteral("ToolButton3")},
        {Control::LoadDumpButton, QStringLiteral("ToolButton5")},
        {Control::ReferenceButton, QStringLiteral("ToolButton6")},
        {Control::SupplierStatementButton, QStringLiteral("tbtLoren")},
        {Control::FullTableButton, QStringLiteral("btFullTable")},
        {Control::HeaderOnlyButton, QStringLiteral("Button2")},
        {Control::KindGroup, QStringLiteral("GroupBox1")},
        {Control::HeatSystemGroup, QStringLiteral("GroupBox2")},
        {Control::PeriodGroup, QStringLiteral("GroupBox3")},
        {Control::ReportGridGroup, QStringLiteral("GroupBox4")},
        {Control::HeaderGridGroup, QStringLiteral("GroupBox5")},
        {Control::EventKindGroup, QStringLiteral("GroupBox8")},
    };
    const auto edit = [](int number) { return QStringLiteral("Edit%1").arg(number); };
    switch (id.role) {
    case Control::KindRadio:
        return kindRadioName(ReportKind(id.index));
    case Control::KindFirstDate:
        return edit(kindEdits(ReportKind(id.index)).first);
    case Control::KindLastDate:
        return edit(kindEdits(ReportKind(id.index)).last);
    case Control::KindRecordCount:
        return edit(kindEdits(ReportKind(id.index)).count);
    case Control::HeatSystemPanel:
        // Heat system names count up from a base: index 2 gives Panel10, Edit20, RadioButton6 and
        // StaticText3. Index 7 is the last that fits, since index 8 would produce RadioButton12
        // and Edit26, which the report kinds already use.
        return QStringLiteral("Panel%1").arg(8 + id.index);
    case Control::HeatSystemScheme:
        return edit(18 + id.index);
    case Control::HeatSystemRadio:
        return QStringLiteral("RadioButton%1").arg(4 + id.index);
    case Control::HeatSystemName:
        return QStringLiteral("StaticText%1").arg(1 + id.index);
    default:
        return single.value(id.role);
    }
}

// The enum's number goes straight into the object name, and the same number minus one is the slot
// in views_ and models_, so renumbering GridId changes both.
QString gridName(GridId grid) { return QStringLiteral("StringGrid%1").arg(int(grid)); }
QString boxName(BoxId box) { return QStringLiteral("ComboBox%1").arg(int(box)); }

QLineEdit *readOnlyEdit(QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    // Read-only rather than disabled, so the text can still be selected and copied.
    e->setReadOnly(true);
    e->setBackgroundRole(QPalette::Button);
    return e;
}

QLabel *label(const QString &name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

} // namespace

// The workspace's window side: mirrors changes, pumps, shows the calendar and dialogs.
class ArchiveProcessingWindow::Host : public reports::ReportWindowHost {
public:
    // The clock must run before breathe() first reads it; the first pump therefore comes at least
    // 50 ms after the window is constructed.
    explicit Host(ArchiveProcessingWindow &form) : f(form) { sincePump.start(); }
    void controlChanged(ControlId id) override { f.syncControl(id); }
    void gridChanged(GridId id) override { f.syncGrid(id); }
    void boxChanged(BoxId id) override { f.syncBox(id); }
    // Hides the report grid during work only if the settings panel is open. Turning busy off
    // always clears the hidden flag, which shows nothing while the enclosing notebook is hidden.
    void setBusy(bool on) override { f.gridView(GridId::Report)->setHidden(on && f.settingsPanelOpen()); }
    // The breath of a long load or build: window messages (never user input) run at
    // most every 50 ms, so the window stays drawn without spending its time repainting.
    void breathe()
    {
        // An event handled inside processEvents may itself report progress and arrive here again;
        // the flag stops that nested call from pumping a second time.
        if (pumping || sincePump.elapsed() < kPumpEveryMs)
            return;
        pumping = true;
        // Clicks and keys stay queued until the normal event loop runs, so the user cannot start
        // another operation in the middle of this one. Paint and timer events are still delivered.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        pumping = false;
        // Restarted after the pump, so the 50 ms are counted from its end and slow repainting
        // cannot take up all the working time.
        sincePump.restart();
    }
    bool windowVisible() const override { return f.isVisible(); }
    void showModal() override { f.exec(); }
    // reject() leads to done(), so closing from the workspace saves the state just as a user's
    // close does.
    void closeWindow() override { f.reject(); }
    std::optional<QDate> pickDate(BoxId box, const QDate &first, const QDate &last, const QDate &date) override
    {
        QComboBox *c = f.comboBox(box);
        // The calendar is a window of its own and is moved in screen coordinates, hence the
        // mapping of the box's lower left corner.
        f.calendar_->move(c->mapToGlobal(QPoint(0, c->height())));
        f.calendar_->setRange(first, last);
        f.calendar_->setDate(date);
        if (f.calendar_->exec() != QDialog::Accepted)
            return std::nullopt;
        return f.calendar_->date();
    }
    // Rejecting ends the exec() running in pickDate, which then returns no date, as if the user
    // had cancelled.
    void closeCalendar() override
    {
        if (f.calendar_->isVisible())
            f.calendar_->reject();
    }
    QString chooseDumpFile(const QString &folder) override
    {
        // A chooser set on the window takes the place of the file dialog, and its answer is
        // returned unchanged.
        if (f.chooseDump_)
            return f.chooseDump_(folder);
        return filedialogs::openFileName(&f, QStringLiteral("Загрузить архив"), folder,
                                         QStringLiteral("Архивы (*.dvz *.km5 *.tem *.DVZ *.KM5 *.TEM)"));
    }
    int reloadArchive(const QString &path, const QString &number, const QString &model, bool collector) override
    {
        // With no reloader set, the caller gets the same code as for a dump that cannot be opened.
        return f.reloader_ ? f.reloader_(path, number, model, collector) : archives::DecodeCannotOpen;
    }
    bool openDocument(const QString &path) override
    {
        return launcher::showDocument(path);
    }
    void placeColumnChooser(int x) override
    {
        QComboBox *chooser = f.comboBox(BoxId::ColumnChooser);
        QTableView *grid = f.gridView(GridId::Report);
        const int width = std::max(chooser->sizeHint().width(), 120);
        // Keeps the chooser inside the grid's right edge, and at 0 if the grid is narrower than
        // the chooser. With a grid 800 wide and a chooser 120 wide, x = 750 becomes 680.
        const int left = std::max(0, std::min(x, grid->width() - width));
        chooser->setGeometry(grid->x() + left, grid->y() + kRowHeight, width, chooser->sizeHint().height());
        // The chooser is a sibling of the grid that belongs to no layout, so it shares the grid's
        // coordinates and has to be raised to lie over it.
        chooser->raise();
    }

    // The window owns this host through host_, so the reference holds for the host's whole life.
    ArchiveProcessingWindow &f;
    QElapsedTimer sincePump;
    bool pumping = false;
};

// The host is created first but only stores the reference; it starts receiving changes at setHost,
// when every widget exists.
ArchiveProcessingWindow::ArchiveProcessingWindow(ws::WorkstationState &state, reports::ReportSchemes &schemes, QWidget *parent)
    : QDialog(parent), reports::ReportWorkspace(state, schemes), host_(std::make_unique<Host>(*this))
{
    setObjectName(documentedName(control::kWindow));
    setWindowTitle(QStringLiteral("Обработка архива"));
    calendar_ = new CalendarDialog(this);
    auto *tools = buildToolBar();
    leftPanel_ = new QWidget(this);
    leftPanel_->setObjectName(QStringLiteral("Panel1"));
    auto *left = new QVBoxLayout(leftPanel_);
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(buildMeterPanel());
    left->addWidget(buildKinds());
    left->addWidget(buildHeatSystems());
    left->addWidget(buildPeriod());
    auto *gauge = new QProgressBar(leftPanel_);
    gauge->setObjectName(QStringLiteral("CGauge1"));
    left->addWidget(gauge);
    // Creates notebook1_ and notebook2_, which the layouts below take, so it has to run before
    // them.
    buildSettingsPanel();

    auto *middle = new QHBoxLayout;
    middle->addWidget(leftPanel_, 0, Qt::AlignTop);
    middle->addWidget(notebook1_, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tools);
    layout->addLayout(middle);
    layout->addWidget(notebook2_, 1);
    charts_ = std::make_unique<ProcessingCharts>(*this, this);
    setCharts(charts_.get());
    statements_ = std::make_unique<ProcessingStatements>(state, this);
    setStatements(statements_.get());
    // From here on changes reach the sync methods. syncGrid uses its model without a null check,
    // so all grids must be built by now.
    setHost(host_.get());
    progress().setBreather([this] { host_->breathe(); });
    // Whatever the workspace held before the host was attached has not been mirrored yet, so
    // everything is copied once.
    syncAll();
}

ArchiveProcessingWindow::~ArchiveProcessingWindow()
{
    // The charts, statements and host are members and are destroyed before the ReportWorkspace
    // base, so the base must let go of its pointers first. The breather captures this and is
    // cleared for the same reason.
    setCharts(nullptr);
    setStatements(nullptr);
    setHost(nullptr);
    progress().setBreather(nullptr);
}

// Gives the widget its documented name and registers it, which makes it part of syncAll. It
// returns the same widget so that the call can be nested in an addWidget.
QWidget *ArchiveProcessingWindow::keep(ControlId id, QWidget *w)
{
    w->setObjectName(documentedName(id));
    components_.insert(id, w);
    return w;
}

QWidget *ArchiveProcessingWindow::buildToolBar()
{
    auto *bar = new QWidget(this);
    keep(control::kToolBar, bar);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    const auto button = [&](ControlId id, const QString &hint, QStyle::StandardPixmap icon) {
        auto *b = new QToolButton(bar);
        keep(id, b);
        b->setToolTip(hint);
        b->setIcon(style()->standardIcon(icon));
        b->setFixedSize(34, 35);
        row->addWidget(b);
        return b;
    };
    QToolButton *settings = button(control::kSettingsButton, QStringLiteral("Настройка параметров"),
                                   QStyle::SP_FileDialogDetailedView);
    settings->setCheckable(true);
    // toggled also fires when the button is checked from code, so the panel follows the button
    // either way.
    connect(settings, &QToolButton::toggled, this, [this](bool down) { showSettingsPanel(down); });
    QComboBox *pages = buildBox(BoxId::SettingsPage, bar);
    row->addWidget(pages);
    // activated comes from user choices alone, not from setCurrentIndex, so syncBox can move the
    // index without triggering the handler. The other drop-downs rely on this too.
    connect(pages, qOverload<int>(&QComboBox::activated), this, [this](int i) { showSettingsPage(i); });
    connect(button(control::kLoadDumpButton, QStringLiteral("Загрузить архив..."), QStyle::SP_DialogOpenButton),
            &QToolButton::clicked, this, [this] { loadAnotherDump(); });
    connect(button(control::kStandardStatementButton, QStringLiteral("Отчет"), QStyle::SP_FileIcon),
            &QToolButton::clicked, this, [this] { makeStandardStatement(); });
    connect(button(control::kSupplierStatementButton, QStringLiteral("Отчет ЛОРЭН"), QStyle::SP_FileDialogContentsView),
            &QToolButton::clicked, this, [this] { makeSupplierStatement(); });
    connect(button(control::kReferenceButton, QStringLiteral("Справка ЛОРЭН"), QStyle::SP_FileDialogInfoView),
            &QToolButton::clicked, this, [this] { makeReferenceWorkbook(); });
    connect(button(control::kChartButton, QStringLiteral("График"), QStyle::SP_DesktopIcon), &QToolButton::clicked,
            this, [this] { showChartOrEvents(); });
    row->addStretch(1);
    return bar;
}

QWidget *ArchiveProcessingWindow::buildMeterPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel4"));
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    const struct {
        QString label;
        const char *caption;
        ControlId edit;
    } rows[] = {{QStringLiteral("Label6"), "Счетчик:", control::kMeterType},
                {documentedName(control::kModelLabel), "Модель:", control::kModel},
                {QStringLiteral("Label8"), "Версия ПО:", control::kSoftwareVersion},
                {QStringLiteral("Label9"), "Считан:", control::kReadDate}};
    int r = 0;
    for (const auto &row : rows) {
        QLabel *l = label(row.label, QString::fromUtf8(row.caption), panel);
        grid->addWidget(l, r, 0);
        grid->addWidget(keep(row.edit, readOnlyEdit(panel)), r, 1);
        // This caption has a control record, unlike the other three: after registration
        // syncControl sets its text, visibility and enabled state, so the caption from the table
        // lasts only until the first sync.
        if (row.edit == control::kModel)
            keep(control::kModelLabel, l);   // shown with the model
        ++r;
    }
    return panel;
}

QWidget *ArchiveProcessingWindow::buildKinds()
{
    auto *box = new QGroupBox(QStringLiteral("Тип отчета"), this);
    keep(control::kKindGroup, box);
    auto *grid = new QGridLayout(box);
    grid->addWidget(new QLabel(QStringLiteral("Дата начала:"), box), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Дата окончания:"), box), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Кол-во записей:"), box), 0, 3);
    // Each kind's radio, first date, last date and record count.
    int r = 1;
    for (ReportKind kind : reports::kAllKinds) {
        auto *radio = new QRadioButton(box);
        keep(control::kindRadio(kind), radio);
        // Qt refuses to uncheck the checked button of an auto-exclusive group, which would defeat
        // syncControl; with this off, the records alone decide which radio is checked.
        radio->setAutoExclusive(false);
        // clicked is not emitted by setChecked, so mirroring a record does not start a load. The
        // kind is set first because loadReportKind takes no argument.
        connect(radio, &QRadioButton::clicked, this, [this, kind] {
            setKind(kind);
            loadReportKind();
        });
        grid->addWidget(radio, r, 0);
        grid->addWidget(keep(control::kindFirstDate(kind), readOnlyEdit(box)), r, 1);
        grid->addWidget(keep(control::kindLastDate(kind), readOnlyEdit(box)), r, 2);
        grid->addWidget(keep(control::kindRecordCount(kind), readOnlyEdit(box)), r, 3);
        ++r;
    }
    return box;
}

QWidget *ArchiveProcessingWindow::buildHeatSystems()
{
    auto *box = new QGroupBox(QStringLiteral("Тепловая система"), this);
    keep(control::kHeatSystemGroup, box);
    auto *rows = new QVBoxLayout(box);
    for (int s = 0; s < reports::kHeatSystemRows; ++s) {
        // The row's three controls sit in one panel, so hiding the panel through its record
        // removes the whole heat system row.
        auto *panel = new QWidget(box);
        keep(control::heatSystemPanel(s), panel);
        auto *line = new QHBoxLayout(panel);
        line->setContentsMargins(0, 0, 0, 0);
        QLineEdit *scheme = readOnlyEdit(panel);
        scheme->setMaximumWidth(90);
        line->addWidget(keep(control::heatSystemScheme(s), scheme));
        auto *radio = new QRadioButton(panel);
        keep(control::heatSystemRadio(s), radio);
        // Each radio has a parent of its own, so Qt would not make the rows exclusive among
        // themselves anyway; the checked state comes from the records.
        radio->setAutoExclusive(false);
        connect(radio, &QRadioButton::clicked, this, [this, s] { selectHeatSystem(s); });
        line->addWidget(radio);
        line->addWidget(keep(control::heatSystemName(s), new QLabel(panel)), 1);
        rows->addWidget(panel);
    }
    return box;
}

QWidget *ArchiveProcessingWindow::buildPeriod()
{
    auto *box = new QGroupBox(QStringLiteral("Отчетный период"), this);
    keep(control::kPeriodGroup, box);
    auto *row = new QHBoxLayout(box);
    const struct {
        BoxId box;
        const char *label, *caption, *button;
    } ends[] = {{BoxId::PeriodFrom, "Label4", "с:", "SpeedButton1"}, {BoxId::PeriodTo, "Label5", "по:", "SpeedButton2"}};
    for (const auto &end : ends) {
        row->addWidget(label(QString::fromLatin1(end.label), QString::fromUtf8(end.caption), box));
        QComboBox *dates = buildBox(end.box, box);
        row->addWidget(dates, 1);
        // The box id is copied into the lambda, because end refers to a local array that is gone
        // when the signal fires.
        connect(dates, qOverload<int>(&QComboBox::activated), this, [this, id = end.box](int i) { selectBoxItem(id, i); });
        auto *pick = new QToolButton(box);
        pick->setObjectName(QString::fromLatin1(end.button));
        pick->setText(QStringLiteral("..."));
        connect(pick, &QToolButton::clicked, this, [this, id = end.box] { pickPeriodDate(id); });
        row->addWidget(pick);
    }
    auto *full = new QToolButton(box);
    keep(control::kFullTableButton, full);
    connect(full, &QToolButton::clicked, this, [this] { expandDataRows(); });
    auto *headerOnly = new QToolButton(box);
    keep(control::kHeaderOnlyButton, headerOnly);
    headerOnly->setText(QStringLiteral("btNewOtchet"));
    connect(headerOnly, &QToolButton::clicked, this, [this] { makeHeaderOnlyStatement(); });
    row->addWidget(full);
    row->addWidget(headerOnly);
    return box;
}

QComboBox *ArchiveProcessingWindow::buildBox(BoxId id, QWidget *parent)
{
    // Box ids start at 1 and slots at 0. The caller connects the signals and adds the box to a
    // layout where it needs one.
    QComboBox *&box = combos_[size_t(int(id) - 1)];
    box = new QComboBox(parent);
    box->setObjectName(boxName(id));
    return box;
}

QTableView *ArchiveProcessingWindow::buildGrid(GridId id, QWidget *parent)
{
    auto *view = new QTableView(parent);
    view->setObjectName(gridName(id));
    ReportGridModel *&model = models_[size_t(int(id) - 1)];
    model = new ReportGridModel(grid(id), id, view);
    view->setModel(model);
    // Cells are never edited in the view; presses go through eventFilter to gridPress instead.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->horizontalHeader()->setVisible(false);
    view->verticalHeader()->setVisible(false);
    view->verticalHeader()->setDefaultSectionSize(kRowHeight);
    view->horizontalHeader()->setDefaultSectionSize(id == GridId::Report ? 30 : 155);
    if (id != GridId::Report)
        view->setColumnWidth(0, 22);
    // Mouse events of a table view arrive at its viewport, so the filter has to sit there and not
    // on the view.
    view->viewport()->installEventFilter(this);
    views_[size_t(int(id) - 1)] = view;
    return view;
}

// The two notebooks are switched by one index, so their pages must pair up: 0 is header and footer
// with the report table, 1 chart with events, 2 reference with a blank page, 3 a blank page with
// the configuration. A page added to one needs a partner in the other at the same index.
void ArchiveProcessingWindow::buildSettingsPanel()
{
    const auto group = [&](const QString &name, const QString &title, QWidget *parent) {
        auto *g = new QGroupBox(title, parent);
        g->setObjectName(name);
        new QVBoxLayout(g);
        return g;
    };
    const auto keptGroup = [&](ControlId id, const QString &title, QWidget *parent) {
        // The cast holds because keep returns the very pointer it was given, which group created
        // as a QGroupBox.
        return static_cast<QGroupBox *>(keep(id, group(documentedName(id), title, parent)));
    };
    // Each page holds its group in a page of its own: the groups' shown state follows
    // the controls' records, the pages' shown state follows the notebook alone.
    const auto addPage = [](QStackedWidget *notebook, QWidget *content) {
        auto *page = new QWidget(notebook);
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        content->setParent(page);
        layout->addWidget(content);
        notebook->addWidget(page);
    };
    notebook1_ = new QStackedWidget(this);
    notebook1_->setObjectName(QStringLiteral("Notebook1"));
    auto *page = new QWidget(notebook1_);
    auto *column = new QVBoxLayout(page);
    QGroupBox *header = keptGroup(control::kHeaderGridGroup, QStringLiteral("Верхний колонтитул (отчет)"), page);
    header->layout()->addWidget(buildGrid(GridId::Header, header));
    QGroupBox *footer = group(QStringLiteral("GroupBox6"), QStringLiteral("Нижний колонтитул (отчет)"), page);
    footer->layout()->addWidget(buildGrid(GridId::Footer, footer));
    column->addWidget(header, 2);
    column->addWidget(footer, 1);
    notebook1_->addWidget(page);
    QGroupBox *chart = group(QStringLiteral("GroupBox7"), QStringLiteral("Параметры графика"), notebook1_);
    chart->layout()->addWidget(buildGrid(GridId::Chart, chart));
    addPage(notebook1_, chart);
    QGroupBox *reference = group(QStringLiteral("GroupBox9"), QStringLiteral("Параметры справки"), notebook1_);
    reference->layout()->addWidget(buildGrid(GridId::Reference, reference));
    addPage(notebook1_, reference);
    notebook1_->addWidget(new QWidget(notebook1_));

    notebook2_ = new QStackedWidget(this);
    notebook2_->setObjectName(QStringLiteral("Notebook2"));
    QGroupBox *table = keptGroup(control::kReportGridGroup, QStringLiteral("Параметры таблицы (отчет)"), notebook2_);
    QTableView *report = buildGrid(GridId::Report, table);
    table->layout()->addWidget(report);
    // These columns are hidden rather than left out, so the indexes of the visible ones stay the
    // same.
    for (int c = reports::tablecolumn::ReadCount; c < reports::tablecolumn::Count; ++c)
        report->setColumnHidden(c, true);
    // The chooser is deliberately given no place in the layout; placeColumnChooser positions it
    // and syncBox shows or hides it.
    connect(buildBox(BoxId::ColumnChooser, table), qOverload<int>(&QComboBox::activated), this,
            [this](int i) { chooseColumnCaption(i); });
    addPage(notebook2_, table);
    auto *events = new QWidget(notebook2_);
    auto *eventsRow = new QHBoxLayout(events);
    QGroupBox *codes = keptGroup(control::kEventKindGroup, QStringLiteral("События"), events);
    for (BoxId id : {BoxId::EventKinds, BoxId::ChartBands}) {
        QComboBox *list = buildBox(id, codes);
        codes->layout()->addWidget(list);
        connect(list, qOverload<int>(&QComboBox::activated), this, [this, id](int i) { selectBoxItem(id, i); });
    }
    auto *mask = new QLineEdit(events);
    keep(control::kServiceCode, mask);
    mask->setEchoMode(QLineEdit::Password);
    mask->setFrame(false);
    // textEdited fires for typing but not for setText, so a value mirrored from the record is not
    // written back to it.
    connect(mask, &QLineEdit::textEdited, this, [this](const QString &t) { setControlText(control::kServiceCode, t); });
    eventsRow->addWidget(codes);
    eventsRow->addWidget(mask);
    notebook2_->addWidget(events);
    notebook2_->addWidget(new QWidget(notebook2_));
    QGroupBox *config = group(QStringLiteral("GroupBox10"), QStringLiteral("Конфигурация ИБ и ТС"), notebook2_);
    auto *memo = new QPlainTextEdit(config);
    keep(control::kConfiguration, memo);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setFont(QFont(QStringLiteral("Courier")));
    config->layout()->addWidget(memo);
    addPage(notebook2_, config);
    // Both start hidden to match the unchecked settings button; showSettingsPanel shows them
    // together.
    notebook1_->hide();
    notebook2_->hide();
}

// Copies one control's record into its widget. The window's title comes from caption() instead,
// and an id with no widget is ignored.
void ArchiveProcessingWindow::syncControl(ControlId id)
{
    if (id == control::kWindow) {
        setWindowTitle(caption());
        return;
    }
    QWidget *w = widgetOf(id);
    if (!w)
        return;
    const reports::ControlState &st = controls().get(id);
    if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
        memo->setPlainText(memoLines().join(QLatin1Char('\n')));
    else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        // setText moves the cursor to the end, so unchanged text is left alone; otherwise an echo
        // of the user's own typing would disturb the cursor.
        if (edit->text() != st.text)
            edit->setText(st.text);
    } else if (auto *radio = qobject_cast<QRadioButton *>(w)) {
        radio->setText(st.text);
        radio->setChecked(st.checked);
    } else if (auto *l = qobject_cast<QLabel *>(w))
        l->setText(st.text);
    // Runs for every registered widget; group boxes, panels and tool buttons take nothing else
    // from their record.
    w->setHidden(!st.visible);
    w->setEnabled(st.enabled);
}

void ArchiveProcessingWindow::syncBox(BoxId id)
{
    QComboBox *c = comboBox(id);
    if (!c)
        return;
    const reports::DropDownBox &b = box(id);
    const QSignalBlocker quiet(c);
    QStringList shown;
    for (int i = 0; i < c->count(); ++i)
        shown << c->itemText(i);
    // The list is refilled only when its items differ, so a mere change of index does not rebuild
    // a long list.
    if (shown != b.items) {
        c->clear();
        c->addItems(b.items);
    }
    // Has to follow the refill, since filling an empty combo box selects its first item. An index
    // of -1 leaves no selection.
    c->setCurrentIndex(b.index);
    // For the other boxes the visible flag has no effect here; they appear and disappear with the
    // widgets around them.
    if (id == BoxId::SettingsPage || id == BoxId::ColumnChooser)
        c->setVisible(b.visible);
}

void ArchiveProcessingWindow::syncGrid(GridId id)
{
    models_[size_t(int(id) - 1)]->refresh();
}

void ArchiveProcessingWindow::syncAll()
{
    for (ControlId id : components_.keys())
        syncControl(id);
    for (BoxId id : reports::kAllBoxes)
        syncBox(id);
    for (GridId id : reports::kAllGrids)
        syncGrid(id);
}

void ArchiveProcessingWindow::showSettingsPanel(bool open)
{
    setSettingsPanelOpen(open);
    notebook1_->setVisible(open);
    notebook2_->setVisible(open);
    box(BoxId::SettingsPage).visible = open;
    syncBox(BoxId::SettingsPage);
    if (open) {
        // Shares the table's width among 24 columns, taking at least 960 pixels as the total: a
        // group 1200 wide gives 1200 / 24 - 2 = 48 per column, and one 500 wide gives 960 / 24 - 2
        // = 38.
        const int width = std::max(widgetOf(control::kReportGridGroup)->width(), 24 * 40) / 24 - 2;
        for (int c = 0; c < 24; ++c)
            gridView(GridId::Report)->setColumnWidth(c, width);
    }
    adjustSize();
}

void ArchiveProcessingWindow::showSettingsPage(int page)
{
    // The record is written without a syncBox, because the call comes from the drop-down itself,
    // which already shows the chosen page.
    box(BoxId::SettingsPage).index = page;
    notebook1_->setCurrentIndex(page);
    notebook2_->setCurrentIndex(page);
}

bool ArchiveProcessingWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Qt sends the second press of a quick pair as a double click, so both types count as presses
    // and no click is lost.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        for (GridId id : reports::kAllGrids) {
            QTableView *view = gridView(id);
            if (!view || watched != view->viewport())
                continue;
            auto *mouse = static_cast<QMouseEvent *>(event);
            const QModelIndex at = view->indexAt(mouse->position().toPoint());
            if (at.isValid())
                gridPress(id, Cell{at.row(), at.column()}, mouse->button() == Qt::RightButton, mouse->position().toPoint().x());
            // The press is consumed even outside the cells, so the view itself never selects or
            // reacts to it.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ArchiveProcessingWindow::showEvent(QShowEvent *event)
{
    noteWindowShown();
    move(0, 0);
    QDialog::showEvent(event);
    // Placed after the move, so the frame geometry passed on is that of the window's new position.
    charts_->place(frameGeometry(), settingsPanelOpen(), widgetOf(control::kHeaderGridGroup)->width(),
                   widgetOf(control::kReportGridGroup)->height());
}

void ArchiveProcessingWindow::done(int result)
{
    if (!closing_) {
        // Set before saving, so another close request raised during the save does not save again.
        closing_ = true;
        saveOnClose();
    }
    QDialog::done(result);
}

void ArchiveProcessingWindow::closeEvent(QCloseEvent *event)
{
    // QDialog's handler calls reject() on a visible dialog, so the title bar's close button also
    // reaches done() and its save.
    QDialog::closeEvent(event);
}
