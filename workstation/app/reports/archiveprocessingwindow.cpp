#include "workstation/app/reports/archiveprocessingwindow.h"
#include "platform/programlauncher.h"

#include "workstation/app/reports/perioddialogwindows.h"
#include "workstation/app/reports/processingcharts.h"
#include "workstation/app/reports/processingstatements.h"
#include "workstation/app/reports/reportgridmodel.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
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

namespace {

constexpr int kPumpEveryMs = 50;
constexpr int kRowHeight = 20;

QLineEdit *readOnlyEdit(const QString &name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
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
    explicit Host(ArchiveProcessingWindow &form) : f(form) { sincePump.start(); }
    void controlChanged(const QString &name) override { f.syncControl(name); }
    void gridChanged(int n) override { f.syncGrid(n); }
    void boxChanged(int n) override { f.syncBox(n); }
    void setBusy(bool on) override { f.views_[0]->setHidden(on && f.settingsPanelOpen()); }
    void processPendingEvents() override
    {
        if (pumping || sincePump.elapsed() < kPumpEveryMs)
            return;
        pumping = true;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        pumping = false;
        sincePump.restart();
    }
    bool windowVisible() const override { return f.isVisible(); }
    void showModal() override { f.exec(); }
    void closeWindow() override { f.reject(); }
    std::optional<QDate> pickDate(int box, const QDate &first, const QDate &last, const QDate &date) override
    {
        QComboBox *c = f.comboBox(box);
        f.calendar_->move(c->mapToGlobal(QPoint(0, c->height())));
        f.calendar_->setRange(first, last);
        f.calendar_->setDate(date);
        if (f.calendar_->exec() != QDialog::Accepted)
            return std::nullopt;
        return f.calendar_->date();
    }
    void closeCalendar() override
    {
        if (f.calendar_->isVisible())
            f.calendar_->reject();
    }
    QString chooseDumpFile(const QString &folder) override
    {
        if (f.chooseDump_)
            return f.chooseDump_(folder);
        return QFileDialog::getOpenFileName(&f, QStringLiteral("Загрузить архив"), folder,
                                            QStringLiteral("Архивы (*.dvz *.km5 *.tem *.DVZ *.KM5 *.TEM)"));
    }
    int reloadArchive(const QString &path, const QString &number, const QString &model, bool collector) override
    {
        return f.reloader_ ? f.reloader_(path, number, model, collector) : 5;
    }
    void openDocument(const QString &path) override { launcher::openDocument(path); }
    void placeColumnChooser(int x) override
    {
        QComboBox *chooser = f.comboBox(6);
        QTableView *grid = f.gridView(1);
        const int width = std::max(chooser->sizeHint().width(), 120);
        const int left = std::max(0, std::min(x, grid->width() - width));
        chooser->setGeometry(grid->x() + left, grid->y() + kRowHeight, width, chooser->sizeHint().height());
        chooser->raise();
    }

    ArchiveProcessingWindow &f;
    QElapsedTimer sincePump;
    bool pumping = false;
};

ArchiveProcessingWindow::ArchiveProcessingWindow(ws::WorkstationState &state, reports::ReportSchemes &schemes, QWidget *parent)
    : QDialog(parent), reports::ReportWorkspace(state, schemes), host_(std::make_unique<Host>(*this))
{
    setObjectName(QStringLiteral("Form2"));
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
    keep(gauge);
    left->addWidget(gauge);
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
    setHost(host_.get());
    syncAll();
}

ArchiveProcessingWindow::~ArchiveProcessingWindow()
{
    setCharts(nullptr);
    setStatements(nullptr);
    setHost(nullptr);
}

QWidget *ArchiveProcessingWindow::keep(QWidget *w)
{
    components_.insert(w->objectName(), w);
    return w;
}

QWidget *ArchiveProcessingWindow::buildToolBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("ToolBar2"));
    keep(bar);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    const auto button = [&](const char *name, const QString &hint, QStyle::StandardPixmap icon) {
        auto *b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setIcon(style()->standardIcon(icon));
        b->setFixedSize(34, 35);
        keep(b);
        row->addWidget(b);
        return b;
    };
    QToolButton *settings = button("ToolButton1", QStringLiteral("Настройка параметров"), QStyle::SP_FileDialogDetailedView);
    settings->setCheckable(true);
    connect(settings, &QToolButton::toggled, this, [this](bool down) { ToolButton1Click(down); });
    combos_[2] = new QComboBox(bar);
    combos_[2]->setObjectName(QStringLiteral("ComboBox3"));
    row->addWidget(combos_[2]);
    connect(combos_[2], qOverload<int>(&QComboBox::activated), this, [this](int i) { ComboBox3Change(i); });
    connect(button("ToolButton5", QStringLiteral("Загрузить архив..."), QStyle::SP_DialogOpenButton),
            &QToolButton::clicked, this, [this] { ToolButton5Click(); });
    connect(button("ToolButton2", QStringLiteral("Отчет"), QStyle::SP_FileIcon), &QToolButton::clicked, this,
            [this] { ToolButton2Click(); });
    connect(button("tbtLoren", QStringLiteral("Отчет ЛОРЭН"), QStyle::SP_FileDialogContentsView),
            &QToolButton::clicked, this, [this] { tbtLorenClick(); });
    connect(button("ToolButton6", QStringLiteral("Справка ЛОРЭН"), QStyle::SP_FileDialogInfoView),
            &QToolButton::clicked, this, [this] { ToolButton6Click(); });
    connect(button("ToolButton3", QStringLiteral("График"), QStyle::SP_DesktopIcon), &QToolButton::clicked, this,
            [this] { ToolButton3Click(); });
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
        const char *label, *caption;
        int edit;
    } rows[] = {{"Label6", "Счетчик:", 14}, {"Label7", "Модель:", 15}, {"Label8", "Версия ПО:", 16}, {"Label9", "Считан:", 17}};
    int r = 0;
    for (const auto &row : rows) {
        QLabel *l = label(QString::fromLatin1(row.label), QString::fromUtf8(row.caption), panel);
        grid->addWidget(l, r, 0);
        grid->addWidget(keep(readOnlyEdit(QStringLiteral("Edit%1").arg(row.edit), panel)), r, 1);
        if (row.edit == 15)
            keep(l);
        ++r;
    }
    return panel;
}

QWidget *ArchiveProcessingWindow::buildKinds()
{
    auto *box = new QGroupBox(QStringLiteral("Тип отчета"), this);
    box->setObjectName(QStringLiteral("GroupBox1"));
    keep(box);
    auto *grid = new QGridLayout(box);
    grid->addWidget(new QLabel(QStringLiteral("Дата начала:"), box), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Дата окончания:"), box), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Кол-во записей:"), box), 0, 3);
    const struct {
        int radio, first, last, count;
    } kinds[] = {{1, 5, 6, 11}, {2, 7, 8, 12}, {12, 1, 2, 3}, {13, 4, 26, 27}, {3, 9, 10, 13}};
    int r = 1;
    for (const auto &k : kinds) {
        auto *radio = new QRadioButton(box);
        radio->setObjectName(QStringLiteral("RadioButton%1").arg(k.radio));
        radio->setAutoExclusive(false);
        keep(radio);
        connect(radio, &QRadioButton::clicked, this, [this, name = radio->objectName()] {
            setControlChecked(name, true);
            RadioButton1Click();
        });
        grid->addWidget(radio, r, 0);
        grid->addWidget(keep(readOnlyEdit(QStringLiteral("Edit%1").arg(k.first), box)), r, 1);
        grid->addWidget(keep(readOnlyEdit(QStringLiteral("Edit%1").arg(k.last), box)), r, 2);
        grid->addWidget(keep(readOnlyEdit(QStringLiteral("Edit%1").arg(k.count), box)), r, 3);
        ++r;
    }
    return box;
}

QWidget *ArchiveProcessingWindow::buildHeatSystems()
{
    auto *box = new QGroupBox(QStringLiteral("Тепловая система"), this);
    box->setObjectName(QStringLiteral("GroupBox2"));
    keep(box);
    auto *rows = new QVBoxLayout(box);
    for (int s = 0; s < reports::kHeatSystemRows; ++s) {
        auto *panel = new QWidget(box);
        panel->setObjectName(QStringLiteral("Panel%1").arg(8 + s));
        keep(panel);
        auto *line = new QHBoxLayout(panel);
        line->setContentsMargins(0, 0, 0, 0);
        QLineEdit *scheme = readOnlyEdit(QStringLiteral("Edit%1").arg(18 + s), panel);
        scheme->setMaximumWidth(90);
        line->addWidget(keep(scheme));
        auto *radio = new QRadioButton(panel);
        radio->setObjectName(QStringLiteral("RadioButton%1").arg(4 + s));
        radio->setAutoExclusive(false);
        connect(radio, &QRadioButton::clicked, this, [this, s] { RadioButton4Click(s); });
        line->addWidget(keep(radio));
        line->addWidget(keep(label(QStringLiteral("StaticText%1").arg(1 + s), QString(), panel)), 1);
        rows->addWidget(panel);
    }
    return box;
}

QWidget *ArchiveProcessingWindow::buildPeriod()
{
    auto *box = new QGroupBox(QStringLiteral("Отчетный период"), this);
    box->setObjectName(QStringLiteral("GroupBox3"));
    keep(box);
    auto *row = new QHBoxLayout(box);
    for (int n : {1, 2}) {
        row->addWidget(label(QStringLiteral("Label%1").arg(3 + n), n == 1 ? QStringLiteral("с:") : QStringLiteral("по:"), box));
        combos_[size_t(n - 1)] = new QComboBox(box);
        combos_[size_t(n - 1)]->setObjectName(QStringLiteral("ComboBox%1").arg(n));
        row->addWidget(combos_[size_t(n - 1)], 1);
        connect(combos_[size_t(n - 1)], qOverload<int>(&QComboBox::activated), this,
                [this, n](int i) { setComboIndex(n, i); });
        auto *pick = new QToolButton(box);
        pick->setObjectName(QStringLiteral("SpeedButton%1").arg(n));
        pick->setText(QStringLiteral("..."));
        connect(pick, &QToolButton::clicked, this, [this, n] { SpeedButton1Click(n); });
        row->addWidget(pick);
    }
    auto *full = new QToolButton(box);
    full->setObjectName(QStringLiteral("btFullTable"));
    connect(full, &QToolButton::clicked, this, [this] { btFullTableClick(); });
    auto *headerOnly = new QToolButton(box);
    headerOnly->setObjectName(QStringLiteral("Button2"));
    headerOnly->setText(QStringLiteral("btNewOtchet"));
    connect(headerOnly, &QToolButton::clicked, this, [this] { Button2Click(); });
    row->addWidget(keep(full));
    row->addWidget(keep(headerOnly));
    return box;
}

QTableView *ArchiveProcessingWindow::buildGrid(int n, QWidget *parent)
{
    auto *view = new QTableView(parent);
    view->setObjectName(QStringLiteral("StringGrid%1").arg(n));
    models_[size_t(n - 1)] = new ReportGridModel(grid(n), n, view);
    view->setModel(models_[size_t(n - 1)]);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->horizontalHeader()->setVisible(false);
    view->verticalHeader()->setVisible(false);
    view->verticalHeader()->setDefaultSectionSize(kRowHeight);
    view->horizontalHeader()->setDefaultSectionSize(n == 1 ? 30 : 155);
    if (n != 1)
        view->setColumnWidth(0, 22);
    view->viewport()->installEventFilter(this);
    views_[size_t(n - 1)] = view;
    return view;
}

void ArchiveProcessingWindow::buildSettingsPanel()
{
    const auto group = [&](const char *name, const QString &title, QWidget *parent) {
        auto *g = new QGroupBox(title, parent);
        g->setObjectName(QString::fromLatin1(name));
        keep(g);
        new QVBoxLayout(g);
        return g;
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
    QGroupBox *header = group("GroupBox5", QStringLiteral("Верхний колонтитул (отчет)"), page);
    header->layout()->addWidget(buildGrid(2, header));
    QGroupBox *footer = group("GroupBox6", QStringLiteral("Нижний колонтитул (отчет)"), page);
    footer->layout()->addWidget(buildGrid(3, footer));
    column->addWidget(header, 2);
    column->addWidget(footer, 1);
    notebook1_->addWidget(page);
    QGroupBox *chart = group("GroupBox7", QStringLiteral("Параметры графика"), notebook1_);
    chart->layout()->addWidget(buildGrid(4, chart));
    addPage(notebook1_, chart);
    QGroupBox *reference = group("GroupBox9", QStringLiteral("Параметры справки"), notebook1_);
    reference->layout()->addWidget(buildGrid(5, reference));
    addPage(notebook1_, reference);
    notebook1_->addWidget(new QWidget(notebook1_));

    notebook2_ = new QStackedWidget(this);
    notebook2_->setObjectName(QStringLiteral("Notebook2"));
    QGroupBox *table = group("GroupBox4", QStringLiteral("Параметры таблицы (отчет)"), notebook2_);
    table->layout()->addWidget(buildGrid(1, table));
    for (int c = 24; c < reports::kReportColumns; ++c)
        gridView(1)->setColumnHidden(c, true);
    combos_[5] = new QComboBox(table);
    combos_[5]->setObjectName(QStringLiteral("ComboBox6"));
    connect(combos_[5], qOverload<int>(&QComboBox::activated), this, [this](int i) { ComboBox6Click(i); });
    addPage(notebook2_, table);
    auto *events = new QWidget(notebook2_);
    auto *eventsRow = new QHBoxLayout(events);
    QGroupBox *codes = group("GroupBox8", QStringLiteral("События"), events);
    for (int n : {4, 5}) {
        combos_[size_t(n - 1)] = new QComboBox(codes);
        combos_[size_t(n - 1)]->setObjectName(QStringLiteral("ComboBox%1").arg(n));
        codes->layout()->addWidget(combos_[size_t(n - 1)]);
        connect(combos_[size_t(n - 1)], qOverload<int>(&QComboBox::activated), this,
                [this, n](int i) { setComboIndex(n, i); });
    }
    auto *mask = new QLineEdit(events);
    mask->setObjectName(QStringLiteral("MaskEdit1"));
    mask->setEchoMode(QLineEdit::Password);
    mask->setFrame(false);
    connect(mask, &QLineEdit::textEdited, this, [this](const QString &t) { setControlText(QStringLiteral("MaskEdit1"), t); });
    eventsRow->addWidget(codes);
    eventsRow->addWidget(keep(mask));
    notebook2_->addWidget(events);
    notebook2_->addWidget(new QWidget(notebook2_));
    QGroupBox *config = group("GroupBox10", QStringLiteral("Конфигурация ИБ и ТС"), notebook2_);
    auto *memo = new QPlainTextEdit(config);
    memo->setObjectName(QStringLiteral("Memo1"));
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setFont(QFont(QStringLiteral("Courier")));
    config->layout()->addWidget(keep(memo));
    addPage(notebook2_, config);
    notebook1_->hide();
    notebook2_->hide();
}

void ArchiveProcessingWindow::syncControl(const QString &name)
{
    if (name == QLatin1String("Form2")) {
        setWindowTitle(caption());
        return;
    }
    QWidget *w = component(name);
    if (!w)
        return;
    const reports::ControlState &st = controls().get(name);
    if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
        memo->setPlainText(memoLines().join(QLatin1Char('\n')));
    else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        if (edit->text() != st.text)
            edit->setText(st.text);
    } else if (auto *radio = qobject_cast<QRadioButton *>(w)) {
        radio->setText(st.text);
        radio->setChecked(st.checked);
    } else if (auto *l = qobject_cast<QLabel *>(w))
        l->setText(st.text);
    w->setHidden(!st.visible);
    w->setEnabled(st.enabled);
}

void ArchiveProcessingWindow::syncBox(int n)
{
    QComboBox *c = comboBox(n);
    if (!c)
        return;
    const reports::DropDownBox &b = box(n);
    const QSignalBlocker quiet(c);
    QStringList shown;
    for (int i = 0; i < c->count(); ++i)
        shown << c->itemText(i);
    if (shown != b.items) {
        c->clear();
        c->addItems(b.items);
    }
    c->setCurrentIndex(b.index);
    if (n == 3 || n == 6)
        c->setVisible(b.visible);
}

void ArchiveProcessingWindow::syncGrid(int n)
{
    models_[size_t(n - 1)]->refresh();
}

void ArchiveProcessingWindow::syncAll()
{
    for (const QString &name : components_.keys())
        syncControl(name);
    for (int n = 1; n <= 6; ++n)
        syncBox(n);
    for (int n = 1; n <= 5; ++n)
        syncGrid(n);
}

void ArchiveProcessingWindow::ToolButton1Click(bool down)
{
    setSettingsPanelOpen(down);
    notebook1_->setVisible(down);
    notebook2_->setVisible(down);
    box(3).visible = down;
    syncBox(3);
    if (down) {
        const int width = std::max(component(QStringLiteral("GroupBox4"))->width(), 24 * 40) / 24 - 2;
        for (int c = 0; c < 24; ++c)
            gridView(1)->setColumnWidth(c, width);
    }
    adjustSize();
}

void ArchiveProcessingWindow::ComboBox3Change(int page)
{
    box(3).index = page;
    notebook1_->setCurrentIndex(page);
    notebook2_->setCurrentIndex(page);
}

bool ArchiveProcessingWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        for (int n = 1; n <= 5; ++n) {
            QTableView *view = gridView(n);
            if (!view || watched != view->viewport())
                continue;
            auto *mouse = static_cast<QMouseEvent *>(event);
            const QModelIndex at = view->indexAt(mouse->position().toPoint());
            if (at.isValid())
                gridPress(n, at.column(), at.row(), mouse->button() == Qt::RightButton, mouse->position().toPoint().x());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ArchiveProcessingWindow::showEvent(QShowEvent *event)
{
    FormShow();
    move(0, 0);
    QDialog::showEvent(event);
    charts_->place(frameGeometry(), settingsPanelOpen(), component(QStringLiteral("GroupBox5"))->width(),
                   component(QStringLiteral("GroupBox4"))->height());
}

void ArchiveProcessingWindow::done(int result)
{
    if (!closing_) {
        closing_ = true;
        FormClose();
    }
    QDialog::done(result);
}

void ArchiveProcessingWindow::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
}
