#include "workstation/app/settingsdialog.h"
#include "workstation/app/archives/folderdialog.h"

#include "platform/prompter.h"
#include "workstation/app/bandsdialog.h"
#include "workstation/core/workstationstate.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("Вельтрано");

template <typename W>
W *named(W *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

QCheckBox *checkBox(int n, const QString &caption, QWidget *parent)
{
    return named(new QCheckBox(caption, parent), QStringLiteral("CheckBox%1").arg(n));
}

QLineEdit *edit(const QString &name, QWidget *parent, bool password = false)
{
    auto *e = named(new QLineEdit(parent), name);
    if (password)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

QToolButton *speedButton(int n, const QString &hint, QWidget *parent)
{
    auto *b = named(new QToolButton(parent), QStringLiteral("SpeedButton%1").arg(n));
    b->setToolTip(hint);
    b->setText(QStringLiteral("..."));
    return b;
}

// Colour values are kept as 0x00BBGGRR.
QColor toColor(int value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

int fromColor(const QColor &c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

// A map mark: a white circle with an inner circle in the state colour.
QPixmap markPixmap(int colour, bool big)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const int outer = big ? 14 : 10, inner = big ? 10 : 6;
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(8 - outer / 2.0, 8 - outer / 2.0, outer, outer));
    p.setPen(Qt::NoPen);
    p.setBrush(toColor(colour));
    p.drawEllipse(QRectF(8 - inner / 2.0, 8 - inner / 2.0, inner, inner));
    return pixmap;
}

QButtonGroup *radioGroup(const QString &name, const QString &title, const QStringList &items, QWidget *parent,
                         QLayout *into)
{
    auto *box = named(new QGroupBox(title, parent), name);
    auto *layout = new QVBoxLayout(box);
    auto *group = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto *b = new QRadioButton(items[i], box);
        group->addButton(b, i);
        layout->addWidget(b);
    }
    into->addWidget(box);
    return group;
}

const QStringList kObjectListItems = {
    "Группа", "Улица", "Дом", "№ абонента", "№ Счетчика", "Тип счетчика", "Комментарий", "№ Канала",
    "Тип системы", "Схема", "Состояние", "W", "G1", "G2", "G3", "Ta", "dT", "t1", "t2", "t3", "t4", "dP",
    "P1", "P2", "P3", "Q", "M1", "M2", "M3"};
const QStringList kParameterItems = {
    "Значение", "Min", "Max", "Дmin               - договорной Min", "Дmax               - договорной Max",
    "Tmin               - требуемый Min", "Tmax               - требуемый Max", "Состояние"};
const char *const kModuleNames[] = {"база данных", "карта", "пульт управления", "база обработки архивов",
                                    "модуль связи", "модуль чтения УС", "архивы"};
const char *const kModuleFilters[] = {"База данных (*.mdb *.db)", "Карта (*.dir *.dvp)", "Приложение (*)",
                                      "База данных (*.mdb *.db)", "Приложение (*)", "Приложение (*)",
                                      "Архивы (*.dvz)"};
const char *const kMarkCaptions[] = {"       Отключен", "       Нет связи", "       Норма", "       Договор",
                                     "       Ошибка"};
const int kDefaultColours[] = {0xC0C0C0, 0x000000, 0x00FF00, 0x00FFFF, 0x0000FF};
const bool kDefaultBig[] = {false, true, false, true, true};
const int kDefaultGroupColours[] = {10682274, 10658559, 0x80FFFF};

} // namespace

SettingsDialog::SettingsDialog(ws::SettingsDialogModel &model, int tabMask, ws::AutostartSwitch &autostart,
               const QString &programPath, QWidget *parent)
    : QDialog(parent), model_(model), autostart_(autostart), programPath_(programPath)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Настройки"));
    chooseFile = [this](const QString &title, const QString &folder, const QString &filter) {
        return QFileDialog::getOpenFileName(this, title, folder, filter);
    };
    chooseFolder = [this](const QString &folder) {
        return FolderDialog::choose(this, QStringLiteral("Выберите папку:"), folder, true);
    };
    chooseColour = [this](const QColor &initial) { return QColorDialog::getColor(initial, this); };

    // The bands dialog belongs to this dialog and lives as long as it does.
    bands_ = new HotWaterBandsDialog(model_.bandTable, [this] { model_.storeBands(); }, this);

    pages_ = named(new QTabWidget(this), QStringLiteral("PageControl1"));
    QWidget *tabs[] = {buildTimerTab(),      buildModulesTab(),   buildTableTab(), buildExchangeTab(),
                       buildMetersTab(),     buildParametersTab(), buildPasswordsTab(), buildReportTab(),
                       buildReportTableTab(), buildErrorsTab(),    buildVisTab()};
    for (int i = 0; i < ws::kOptionsTabCount; ++i) {
        tabs[i]->setObjectName(QStringLiteral("TabSheet%1").arg(i + 1));
        pages_->addTab(tabs[i], ws::optionsTabCaptions()[i]);
    }

    auto *ok = named(new QPushButton(QStringLiteral("ОК"), this), QStringLiteral("BitBtn1"));
    auto *cancel = named(new QPushButton(QStringLiteral("Отмена"), this), QStringLiteral("BitBtn2"));
    connect(ok, &QPushButton::clicked, this, &SettingsDialog::BitBtn1Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    layout->addLayout(buttons);

    fillFromForm();
    ShowTabsByMask(tabMask);
}

SettingsDialog::~SettingsDialog() = default;

void SettingsDialog::ShowTabsByMask(int mask)
{
    for (int i = 0; i < pages_->count(); ++i)
        pages_->setTabVisible(i, ws::optionsTabShown(mask, i));
    for (int i = 0; i < pages_->count(); ++i) {
        if (pages_->isTabVisible(i)) {
            pages_->setCurrentIndex(i);
            break;
        }
    }
}

// ---- "Таймер" ----

QWidget *SettingsDialog::buildTimerTab()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    edit1_ = edit(QStringLiteral("Edit1"), page);
    edit2_ = edit(QStringLiteral("Edit2"), page);
    edit3_ = edit(QStringLiteral("Edit3"), page);
    grid->addWidget(new QLabel(QStringLiteral("Период опроса базы данных (сек.)"), page), 0, 0);
    grid->addWidget(edit1_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Период обновления конфигурации (сек.)"), page), 1, 0);
    grid->addWidget(edit2_, 1, 1);
    checkBox9_ = checkBox(9, QStringLiteral("Период вывода сообщений об ошибках (сек.)"), page);
    grid->addWidget(checkBox9_, 2, 0);
    grid->addWidget(edit3_, 2, 1);
    checkBox10_ = checkBox(10, QStringLiteral("Звуковое оповещение"), page);
    grid->addWidget(checkBox10_, 3, 0);
    radio11_ = named(new QRadioButton(QStringLiteral("Сигнал"), page), QStringLiteral("RadioButton11"));
    radio12_ = named(new QRadioButton(QStringLiteral("Файл"), page), QStringLiteral("RadioButton12"));
    comboBox2_ = named(new QComboBox(page), QStringLiteral("ComboBox2"));
    comboBox2_->addItems({QStringLiteral("Критическая ошибка"), QStringLiteral("Ошибка"), QStringLiteral("Восклицание")});
    edit4_ = edit(QStringLiteral("Edit4"), page);
    edit4_->setReadOnly(true);
    speedButton10_ = speedButton(10, QStringLiteral("Выбрать файл..."), page);
    grid->addWidget(radio11_, 4, 0);
    grid->addWidget(comboBox2_, 4, 1);
    grid->addWidget(radio12_, 5, 0);
    auto *file = new QHBoxLayout;
    file->addWidget(edit4_);
    file->addWidget(speedButton10_);
    grid->addLayout(file, 5, 1);
    grid->setRowStretch(6, 1);

    connect(checkBox9_, &QCheckBox::clicked, this, [this] {
        EnableNoticeControls(checkBox9_->isChecked());
        EnableSoundControls(checkBox10_->isChecked() && checkBox10_->isEnabled());
    });
    connect(checkBox10_, &QCheckBox::clicked, this,
            [this] { EnableSoundControls(checkBox10_->isChecked() && checkBox10_->isEnabled()); });
    connect(comboBox2_, qOverload<int>(&QComboBox::activated), this, [] { QApplication::beep(); });
    connect(speedButton10_, &QToolButton::clicked, this, [this] {
        const QString path = chooseFile(QStringLiteral("Выбор звукового файла"), QString(),
                                        QStringLiteral("Звук Wav (*.wav)"));
        if (!path.isEmpty())
            edit4_->setText(path);
    });
    return page;
}

void SettingsDialog::EnableNoticeControls(bool on)
{
    for (QWidget *w : std::initializer_list<QWidget *>{edit3_, checkBox10_, radio11_, radio12_, speedButton10_, edit4_,
                                                       comboBox2_})
        w->setEnabled(on);
}

void SettingsDialog::EnableSoundControls(bool on)
{
    const bool enabled = on && checkBox9_->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{radio11_, radio12_, speedButton10_, edit4_, comboBox2_})
        w->setEnabled(enabled);
}

// ---- "Модули" ----

QWidget *SettingsDialog::buildModulesTab()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    modules_ = named(new QTableWidget(ws::ModuleRowCount, 3, page), QStringLiteral("StringGrid1"));
    modules_->setFont(QFont(QStringLiteral("Courier New")));
    modules_->horizontalHeader()->setVisible(false);
    modules_->verticalHeader()->setVisible(false);
    modules_->setSelectionBehavior(QAbstractItemView::SelectRows);
    modules_->setSelectionMode(QAbstractItemView::SingleSelection);
    modules_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    modules_->horizontalHeader()->setStretchLastSection(false);
    modules_->setColumnHidden(2, true);
    modules_->setRowHidden(ws::ModuleArchiveDb, true);
    for (int r = 0; r < ws::ModuleRowCount; ++r)
        modules_->setItem(r, 0, new QTableWidgetItem(QString::fromUtf8(kModuleNames[r])));
    modules_->resizeColumnToContents(0);
    modules_->setColumnWidth(1, 360);
    connect(modules_, &QTableWidget::currentCellChanged, this, [this](int row) { selectedModuleRow_ = row; });
    connect(modules_, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        selectedModuleRow_ = row;
        if (column <= 1)
            Button1Click();
    });
    layout->addWidget(modules_);

    auto *buttons = new QHBoxLayout;
    auto *change = named(new QPushButton(QStringLiteral("Изменить..."), page), QStringLiteral("Button1"));
    auto *remove = named(new QPushButton(QStringLiteral("Удалить"), page), QStringLiteral("Button2"));
    connect(change, &QPushButton::clicked, this, &SettingsDialog::Button1Click);
    connect(remove, &QPushButton::clicked, this, &SettingsDialog::Button2Click);
    buttons->addWidget(change);
    buttons->addWidget(remove);
    buttons->addStretch();
    layout->addLayout(buttons);

    checkBox1_ = checkBox(1, QStringLiteral("Автоматический запуск модуля связи"), page);
    checkBox23_ = checkBox(23, QStringLiteral("Автозапуск Вельтрано при загрузке Windows"), page);
    connect(checkBox23_, &QCheckBox::clicked, this, [this](bool on) {
        if (on)
            checkBox1_->setChecked(true);
        checkBox1_->setEnabled(!on);
    });
    layout->addWidget(checkBox1_);
    layout->addWidget(checkBox23_);
    return page;
}

void SettingsDialog::showModuleRows()
{
    const unsigned missing = model_.missingModulesMask();
    const QFontMetrics metrics(modules_->font());
    for (int r = 0; r < ws::ModuleRowCount; ++r) {
        if (r == ws::ModuleArchiveDb)
            continue;
        const QString &path = model_.form.modulePaths[size_t(r)];
        auto *shown = new QTableWidgetItem(metrics.elidedText(path, Qt::ElideMiddle, modules_->columnWidth(1) - 4));
        auto *stored = new QTableWidgetItem(path);
        const QColor text = (missing >> r) & 1 ? Qt::red : Qt::black;
        for (QTableWidgetItem *item : {modules_->item(r, 0), shown})
            item->setForeground(text);
        modules_->item(r, 0)->setToolTip(path);
        shown->setToolTip(path);
        modules_->setItem(r, 1, shown);
        modules_->setItem(r, 2, stored);
    }
}

void SettingsDialog::Button1Click()
{
    const int row = selectedModuleRow_;
    if (row < 0 || row >= ws::ModuleRowCount || row == ws::ModuleArchiveDb)
        return;
    const QString chosen = chooseFile(QStringLiteral("Расположение модулей"), model_.moduleDialogFolder(row),
                                      QString::fromUtf8(kModuleFilters[row]));
    if (chosen.isEmpty())
        return;
    model_.chooseModulePath(row, chosen);
    if (row == ws::ModuleExchange)
        checkBox1_->setEnabled(!checkBox23_->isChecked());
    showModuleRows();
}

void SettingsDialog::Button2Click()
{
    const int row = selectedModuleRow_;
    model_.clearModulePath(row);
    if (row == ws::ModuleExchange) {
        checkBox1_->setChecked(false);
        checkBox1_->setEnabled(false);
    }
    showModuleRows();
}

// ---- "Таблица" ----

QWidget *SettingsDialog::buildTableTab()
{
    auto *page = new QWidget;
    auto *layout = new QHBoxLayout(page);
    const auto list = [&](const QString &name, const QString &title, const QStringList &items) {
        auto *box = new QGroupBox(title, page);
        auto *w = named(new QListWidget(box), name);
        for (const QString &text : items) {
            auto *item = new QListWidgetItem(text, w);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        (new QVBoxLayout(box))->addWidget(w);
        layout->addWidget(box);
        return w;
    };
    checkList2_ = list(QStringLiteral("CheckListBox2"), QStringLiteral("Список объектов (видимость столбцов)"),
                       kObjectListItems);
    checkList1_ = list(QStringLiteral("CheckListBox1"), QStringLiteral("Параметры счетчика (видимость столбцов)"),
                       kParameterItems);
    return page;
}

// ---- "Обмен" ----

QWidget *SettingsDialog::buildExchangeTab()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *fast = new QHBoxLayout;
    checkBox2_ = checkBox(2, QStringLiteral("Режим быстрого мониторинга"), page);
    comboBox1_ = named(new QComboBox(page), QStringLiteral("ComboBox1"));
    comboBox1_->setEditable(true);
    comboBox1_->setInsertPolicy(QComboBox::InsertAlphabetically);
    connect(checkBox2_, &QCheckBox::toggled, comboBox1_, &QWidget::setEnabled);
    fast->addWidget(checkBox2_);
    fast->addWidget(comboBox1_);
    layout->addLayout(fast);

    auto *mon = new QHBoxLayout;
    checkBox22_ = checkBox(22, QString(), page);
    speedButton15_ = speedButton(15, QStringLiteral("Выбрать папку..."), page);
    connect(checkBox22_, &QCheckBox::clicked, this, [this](bool on) {
        speedButton15_->setEnabled(on);
        if (on) {
            const QString error = model_.instantValuesChecked();
            if (!error.isEmpty())
                prompter().message(ws::kApplicationTitle, error, Prompter::Critical);
        }
        checkBox22_->setText(model_.form.instantValuesCaption);
        checkBox22_->setToolTip(model_.instantValuesFolder());
    });
    connect(speedButton15_, &QToolButton::clicked, this, [this] {
        const QString folder = chooseFolder(model_.instantValuesFolder());
        if (folder.isEmpty())
            return;
        model_.setInstantValuesFolder(folder);
        checkBox22_->setText(model_.form.instantValuesCaption);
        checkBox22_->setToolTip(model_.instantValuesFolder());
    });
    mon->addWidget(checkBox22_);
    mon->addWidget(speedButton15_);
    layout->addLayout(mon);

    auto *archive = new QGroupBox(QStringLiteral("Чтение архива"), page);
    auto *a = new QVBoxLayout(archive);
    checkBox8_ = checkBox(8, QStringLiteral("Часовой"), archive);
    checkBox7_ = checkBox(7, QStringLiteral("Событий"), archive);
    a->addWidget(checkBox8_);
    a->addWidget(checkBox7_);
    radioGroup1_ = radioGroup(QStringLiteral("RadioGroup1"), QString(),
                              {QStringLiteral("Заменять файл"), QStringLiteral("Дописывать файл")}, archive, a);
    checkBox4_ = checkBox(4, QStringLiteral("Запускать чтение архивов после открытия окна"), archive);
    checkBox3_ = checkBox(3, QStringLiteral("Закрывать окно после считывания архивов"), archive);
    checkBox12_ = checkBox(12, QStringLiteral("Объединять архивы при копировании файлов с УС2"), archive);
    checkBox27_ = checkBox(27, QStringLiteral("Возобновлять чтение архива после сбоя"), archive);
    checkBox28_ = checkBox(28, QStringLiteral("Запрашивать отчетный период считывания архива"), archive);
    for (QCheckBox *b : {checkBox4_, checkBox3_, checkBox12_, checkBox27_, checkBox28_})
        a->addWidget(b);
    layout->addWidget(archive);

    const auto timed = [&](QCheckBox *box, int button) {
        auto *row = new QHBoxLayout;
        row->addWidget(box);
        auto *b = speedButton(button, QStringLiteral("Настройка..."), page);
        row->addWidget(b);
        layout->addLayout(row);
        return b;
    };
    checkBox5_ = checkBox(5, QString(), page);
    checkBox6_ = checkBox(6, QString(), page);
    connect(timed(checkBox5_, 8), &QToolButton::clicked, this, &SettingsDialog::SpeedButton8Click);
    connect(timed(checkBox6_, 9), &QToolButton::clicked, this, &SettingsDialog::SpeedButton9Click);
    // At most one automatic download is on.
    connect(checkBox5_, &QCheckBox::clicked, this, [this](bool on) { if (on) checkBox6_->setChecked(false); });
    connect(checkBox6_, &QCheckBox::clicked, this, [this](bool on) { if (on) checkBox5_->setChecked(false); });
    checkBox11_ = checkBox(11, QStringLiteral("Отображать окно ежедневной автодокачки архивов"), page);
    layout->addWidget(checkBox11_);
    layout->addStretch();
    return page;
}

void SettingsDialog::SpeedButton8Click()
{
    model_.editHourlyMinute();
    checkBox5_->setText(model_.form.hourlyCaption);
}

void SettingsDialog::SpeedButton9Click()
{
    model_.editDailyTime();
    checkBox6_->setText(model_.form.dailyCaption);
}

// ---- "Счетчики" ----

QWidget *SettingsDialog::buildMetersTab()
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    for (int n = 0; n < 5; ++n) {
        auto *panel = named(new QLabel(QString::fromUtf8(kMarkCaptions[n]), page), QStringLiteral("Panel%1").arg(n + 1));
        markPreview_[n] = new QLabel(page);
        bigMark_[n] = named(new QRadioButton(QStringLiteral("14 х 14"), page), QStringLiteral("RadioButton%1").arg(2 * n + 1));
        smallMark_[n] = named(new QRadioButton(QStringLiteral("10 х 10"), page), QStringLiteral("RadioButton%1").arg(2 * n + 2));
        auto *group = new QButtonGroup(page);
        group->addButton(bigMark_[n]);
        group->addButton(smallMark_[n]);
        auto *colour = speedButton(n + 1, QStringLiteral("Изменить цвет"), page);
        connect(bigMark_[n], &QRadioButton::toggled, this, [this, n] { paintMarkRow(n); });
        connect(colour, &QToolButton::clicked, this, [this, n] {
            const QColor c = chooseColour(toColor(model_.form.stateColours[size_t(n)]));
            if (c.isValid()) {
                model_.form.stateColours[size_t(n)] = fromColor(c);
                paintMarkRow(n);
            }
        });
        grid->addWidget(markPreview_[n], n, 0);
        grid->addWidget(panel, n, 1);
        grid->addWidget(bigMark_[n], n, 2);
        grid->addWidget(smallMark_[n], n, 3);
        grid->addWidget(colour, n, 4);
    }
    const char *groupCaptions[] = {"       Группа (Норма)", "       Группа (Ошибка)", "       Группа (Договор)"};
    const int panelNumbers[] = {6, 7, 9}, buttonNumbers[] = {6, 7, 11};
    for (int g = 0; g < 3; ++g) {
        groupPanel_[g] = named(new QLabel(QString::fromUtf8(groupCaptions[g]), page), QStringLiteral("Panel%1").arg(panelNumbers[g]));
        groupPanel_[g]->setAutoFillBackground(true);
        auto *colour = speedButton(buttonNumbers[g], QStringLiteral("Изменить цвет"), page);
        connect(colour, &QToolButton::clicked, this, [this, g] {
            const QColor c = chooseColour(toColor(model_.form.groupColours[size_t(g)]));
            if (c.isValid()) {
                model_.form.groupColours[size_t(g)] = fromColor(c);
                setPanelColour(groupPanel_[g], model_.form.groupColours[size_t(g)]);
            }
        });
        grid->addWidget(groupPanel_[g], 5 + g, 1, 1, 3);
        grid->addWidget(colour, 5 + g, 4);
    }
    auto *defaults = named(new QPushButton(QStringLiteral("Восстановить"), page), QStringLiteral("Button3"));
    connect(defaults, &QPushButton::clicked, this, [this] {
        for (int n = 0; n < 5; ++n) {
            model_.form.stateColours[size_t(n)] = kDefaultColours[n];
            (kDefaultBig[n] ? bigMark_[n] : smallMark_[n])->setChecked(true);
            paintMarkRow(n);
        }
        for (int g = 0; g < 3; ++g) {
            model_.form.groupColours[size_t(g)] = kDefaultGroupColours[g];
            setPanelColour(groupPanel_[g], kDefaultGroupColours[g]);
        }
    });
    grid->addWidget(defaults, 8, 4);
    grid->setRowStretch(9, 1);
    return page;
}

void SettingsDialog::paintMarkRow(int n)
{
    markPreview_[n]->setPixmap(markPixmap(model_.form.stateColours[size_t(n)], bigMark_[n]->isChecked()));
}

void SettingsDialog::setPanelColour(QLabel *panel, int colour)
{
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, toColor(colour));
    panel->setPalette(p);
}

// ---- "Параметры", "Пароли", "Ошибки", "Для ВИС МВИТУ" ----

QWidget *SettingsDialog::buildParametersTab()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    radioGroup3_ = radioGroup(QStringLiteral("RadioGroup3"), QStringLiteral("Расход (G)"),
                              {QStringLiteral("Объемный расход (м3/ч)"), QStringLiteral("Массовый расход (т/ч)")}, page,
                              layout);
    radioGroup2_ = radioGroup(QStringLiteral("RadioGroup2"), QStringLiteral("Интегратор (V/M)"),
                              {QStringLiteral("Накопленного объема (м3)"), QStringLiteral("Накопленной массы (т)")},
                              page, layout);
    layout->addStretch();
    return page;
}

QWidget *SettingsDialog::buildPasswordsTab()
{
    auto *page = new QWidget;
    auto *box = new QGroupBox(QStringLiteral("Изменение пароля"), page);
    auto *grid = new QGridLayout(box);
    maskEdit1_ = edit(QStringLiteral("MaskEdit1"), box, true);
    maskEdit2_ = edit(QStringLiteral("MaskEdit2"), box, true);
    maskEdit3_ = edit(QStringLiteral("MaskEdit3"), box, true);
    grid->addWidget(new QLabel(QStringLiteral("Старый пароль:"), box), 0, 0);
    grid->addWidget(maskEdit1_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Новый пароль:"), box), 1, 0);
    grid->addWidget(maskEdit2_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Подтверждение пароля:"), box), 2, 0);
    grid->addWidget(maskEdit3_, 2, 1);
    auto *apply = named(new QPushButton(QStringLiteral("Применить"), box), QStringLiteral("Button4"));
    connect(apply, &QPushButton::clicked, this, &SettingsDialog::Button4Click);
    grid->addWidget(apply, 3, 1);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(box);
    layout->addStretch();
    return page;
}

void SettingsDialog::Button4Click()
{
    const ws::PasswordChange result = model_.changePassword(maskEdit1_->text(), maskEdit2_->text(), maskEdit3_->text());
    prompter().message(kCaption, ws::SettingsDialogModel::passwordChangeText(result),
                       result == ws::PasswordChange::Changed ? Prompter::Information : Prompter::Critical);
}

QWidget *SettingsDialog::buildErrorsTab()
{
    auto *page = new QWidget;
    auto *layout = new QHBoxLayout(page);
    edit7_ = edit(QStringLiteral("Edit7"), page);
    edit7_->setToolTip(QStringLiteral("[2..100]"));
    layout->addWidget(new QLabel(QStringLiteral("Утечка для схемы М[2з] (%)"), page));
    layout->addWidget(edit7_);
    layout->addStretch();
    return page;
}

QWidget *SettingsDialog::buildVisTab()
{
    auto *page = new QWidget;
    auto *box = new QGroupBox(QStringLiteral("Аутентификация"), page);
    auto *grid = new QGridLayout(box);
    loginLabel_ = new QLabel(QStringLiteral("Логин"), box);
    passwordLabel_ = new QLabel(QStringLiteral("Пароль"), box);
    maskEdit4_ = edit(QStringLiteral("MaskEdit4"), box);
    maskEdit5_ = edit(QStringLiteral("MaskEdit5"), box, true);
    checkBox29_ = checkBox(29, QStringLiteral("Редактировать"), box);
    checkBox30_ = checkBox(30, QStringLiteral("Показать"), box);
    grid->addWidget(loginLabel_, 0, 0);
    grid->addWidget(maskEdit4_, 0, 1);
    grid->addWidget(passwordLabel_, 1, 0);
    grid->addWidget(maskEdit5_, 1, 1);
    grid->addWidget(checkBox30_, 1, 2);
    grid->addWidget(checkBox29_, 2, 0);
    const auto editable = [this](bool on) {
        for (QWidget *w : std::initializer_list<QWidget *>{maskEdit4_, maskEdit5_, loginLabel_, passwordLabel_, checkBox30_})
            w->setEnabled(on);
    };
    editable(false);
    connect(checkBox29_, &QCheckBox::toggled, this, editable);
    connect(checkBox30_, &QCheckBox::toggled, this,
            [this](bool on) { maskEdit5_->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(box);
    layout->addStretch();
    return page;
}

// ---- "Отчет" ----

QWidget *SettingsDialog::buildReportTab()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *font = new QHBoxLayout;
    edit5_ = edit(QStringLiteral("Edit5"), page);
    edit6_ = edit(QStringLiteral("Edit6"), page);
    edit5_->setReadOnly(true);
    edit6_->setReadOnly(true);
    auto *fontButton = speedButton(12, QString(), page);
    connect(fontButton, &QToolButton::clicked, this, [this] {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, QFont(edit5_->text(), edit6_->text().toInt()), this);
        if (ok) {
            edit5_->setText(chosen.family());
            edit6_->setText(QString::number(chosen.pointSize()));
        }
    });
    font->addWidget(new QLabel(QStringLiteral("Шрифт:"), page));
    font->addWidget(edit5_);
    font->addWidget(new QLabel(QStringLiteral("Размер:"), page));
    font->addWidget(edit6_);
    font->addWidget(fontButton);
    layout->addLayout(font);

    auto *height = new QHBoxLayout;
    spin1_ = named(new QSpinBox(page), QStringLiteral("CSpinEdit1"));
    spin1_->setRange(0, 999);
    // A typed value outside 8..32 becomes the nearer bound at once.
    connect(spin1_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) {
        if (ws::clampRowHeight(v) != v)
            spin1_->setValue(ws::clampRowHeight(v));
    });
    height->addWidget(new QLabel(QStringLiteral("Высота строки:"), page));
    height->addWidget(spin1_);
    height->addStretch();
    layout->addLayout(height);

    const std::pair<int, const char *> boxes[] = {
        {13, "Отображать месячный и годовой отчеты"},
        {14, "Выводить Qсреднее при отсутствии данных в ВУ"},
        {15, "Утечка и подмес для схемы М[2з] - погрешность 1%"},
        {16, "Утечка и подмес для схемы М[2з] - погрешность 2%"},
        {17, "Выводить Qрассчетное при отсутствии значений Q в ВУ"},
        {18, "Выводить Qпотребленное"},
        {19, "Отображать средние значения параметров"},
        {20, "Несоответствие температуры ГВС: M[2o], М[2oк]"},
        {21, "Расширенные значения параметров (7 знакомест)"},
        {24, "M2 = M1  для схемы М[2з] - погрешность 1%"},
        {25, "M2 = M1  для схемы М[2з] - погрешность 2%"},
        {26, "Отображать отсутствие воды в трубе"},
    };
    for (const auto &[n, caption] : boxes) {
        reportBoxes_[n] = checkBox(n, QString::fromUtf8(caption), page);
        if (n == 20) {
            auto *row = new QHBoxLayout;
            row->addWidget(reportBoxes_[n]);
            auto *setup = named(new QPushButton(QStringLiteral("Настройка"), page), QStringLiteral("Button6"));
            connect(setup, &QPushButton::clicked, this, &SettingsDialog::Button6Click);
            row->addWidget(setup);
            layout->addLayout(row);
        } else {
            layout->addWidget(reportBoxes_[n]);
        }
    }
    reportBoxes_[14]->setVisible(false);
    reportBoxes_[17]->setEnabled(false);
    const auto exclusive = [this](int a, int b) {
        connect(reportBoxes_[a], &QCheckBox::clicked, this, [this, b](bool on) { if (on) reportBoxes_[b]->setChecked(false); });
        connect(reportBoxes_[b], &QCheckBox::clicked, this, [this, a](bool on) { if (on) reportBoxes_[a]->setChecked(false); });
    };
    exclusive(15, 16);
    exclusive(24, 25);
    layout->addStretch();
    return page;
}

void SettingsDialog::Button6Click()
{
    bands_->exec();
}

// ---- "Отчет (табл.)" ----

QWidget *SettingsDialog::buildReportTableTab()
{
    auto *page = new QWidget;
    auto *box = new QGroupBox(QStringLiteral("Порядок вывода столбцов"), page);
    auto *layout = new QHBoxLayout(box);
    columnOrder_ = named(new QTableWidget(ws::ReportColumnOrder::kRows, 4, box), QStringLiteral("StringGrid2"));
    columnOrder_->horizontalHeader()->setVisible(false);
    columnOrder_->verticalHeader()->setVisible(false);
    columnOrder_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    columnOrder_->setSelectionBehavior(QAbstractItemView::SelectRows);
    columnOrder_->setSelectionMode(QAbstractItemView::SingleSelection);
    columnOrder_->setMouseTracking(true);
    columnOrder_->viewport()->installEventFilter(this);
    connect(columnOrder_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { comboBox3_->hide(); });
    layout->addWidget(columnOrder_);

    comboBox3_ = named(new QComboBox(columnOrder_->viewport()), QStringLiteral("ComboBox3"));
    comboBox3_->hide();
    connect(comboBox3_, qOverload<int>(&QComboBox::activated), this, [this] {
        model_.columnOrder.setUserName(columnOrderRow_, comboBox3_->currentText());
        comboBox3_->hide();
        showColumnOrder();
    });
    cbAccuracy_ = named(new QComboBox(columnOrder_->viewport()), QStringLiteral("cbAccuracy"));
    for (int i = 0; i <= 7; ++i)
        cbAccuracy_->addItem(QString::number(i));
    cbAccuracy_->hide();
    connect(cbAccuracy_, qOverload<int>(&QComboBox::activated), this, [this](int value) {
        model_.columnOrder.setDecimals(columnOrderRow_, value, model_.state().tables);
        cbAccuracy_->hide();
        showColumnOrder();
    });

    auto *buttons = new QVBoxLayout;
    auto *up = speedButton(13, QString(), box);
    auto *down = speedButton(14, QString(), box);
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    connect(up, &QToolButton::clicked, this, &SettingsDialog::SpeedButton13Click);
    connect(down, &QToolButton::clicked, this, &SettingsDialog::SpeedButton14Click);
    auto *restore = named(new QPushButton(QStringLiteral("Восстановить"), box), QStringLiteral("Button5"));
    connect(restore, &QPushButton::clicked, this, &SettingsDialog::Button5Click);
    buttons->addWidget(up);
    buttons->addWidget(down);
    buttons->addStretch();
    buttons->addWidget(restore);
    layout->addLayout(buttons);
    (new QVBoxLayout(page))->addWidget(box);
    return page;
}

void SettingsDialog::showColumnOrder()
{
    const ws::GlobalTables &tables = model_.state().tables;
    for (int r = 0; r < ws::ReportColumnOrder::kRows; ++r) {
        const ws::ReportColumnOrder::Row &row = model_.columnOrder.row(r);
        const QString cells[] = {QString::number(row.column), row.name, row.userName,
                                 model_.columnOrder.decimalsText(r, tables)};
        for (int c = 0; c < 4; ++c)
            columnOrder_->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    columnOrder_->setCurrentCell(columnOrderRow_, 0);
}

void SettingsDialog::AutoSizeColumnOrderGrid()
{
    const QFontMetrics metrics(columnOrder_->font());
    for (int c = 0; c < 3; ++c) {
        int widest = 0;
        for (int r = 0; r < columnOrder_->rowCount(); ++r)
            widest = std::max(widest, metrics.horizontalAdvance(columnOrder_->item(r, c)->text()));
        columnOrder_->setColumnWidth(c, int(widest * 1.1 + 5));
    }
    columnOrder_->setColumnWidth(3, 40);
}

bool SettingsDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == columnOrder_->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const auto *e = static_cast<QMouseEvent *>(event);
            comboBox3_->hide();
            columnOrder_->viewport()->setCursor(columnOrder_->columnAt(int(e->position().x())) == 2 ? Qt::PointingHandCursor
                                                                                                  : Qt::ArrowCursor);
        } else if (event->type() == QEvent::MouseButtonPress) {
            const auto *e = static_cast<QMouseEvent *>(event);
            const QPoint at = e->position().toPoint();
            StringGrid2MouseDown(columnOrder_->columnAt(at.x()), columnOrder_->rowAt(at.y()), e->button());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SettingsDialog::StringGrid2MouseDown(int column, int row, Qt::MouseButton button)
{
    comboBox3_->hide();
    if (column < 0 || row < 0)
        return;
    columnOrderRow_ = row;
    columnOrder_->setCurrentCell(row, column);
    if (column == 2 && button == Qt::RightButton) {
        ShowFieldNameChooser(row);
    } else if (column == 2 && button == Qt::LeftButton) {
        QString name = model_.columnOrder.row(row).userName;
        if (prompter().inputQuery(QStringLiteral("Изменить параметр"), QStringLiteral("Укажите название:"), name)) {
            model_.columnOrder.setUserName(row, name);
            showColumnOrder();
            AutoSizeColumnOrderGrid();
        }
    } else if (column == 3 && button == Qt::LeftButton && model_.accuracyEditable
               && model_.columnOrder.offersDecimals(row)) {
        ShowAccuracyChooser(row);
    }
}

void SettingsDialog::ShowFieldNameChooser(int row)
{
    comboBox3_->clear();
    comboBox3_->addItems(model_.columnOrder.nameChoices());
    comboBox3_->setCurrentText(model_.columnOrder.row(row).userName);
    const QRect cell = columnOrder_->visualRect(columnOrder_->model()->index(row, 2));
    comboBox3_->setGeometry(cell.left(), cell.top(), cell.width() + 2, cell.height());
    comboBox3_->show();
}

void SettingsDialog::ShowAccuracyChooser(int row)
{
    const int decimals = model_.columnOrder.decimalsText(row, model_.state().tables).toInt();
    cbAccuracy_->setCurrentIndex(std::min(decimals, 7));
    const QRect cell = columnOrder_->visualRect(columnOrder_->model()->index(row, 3));
    cbAccuracy_->setGeometry(cell.left(), cell.top(), 40, cell.height());
    cbAccuracy_->show();
}

void SettingsDialog::SpeedButton13Click()
{
    columnOrderRow_ = model_.columnOrder.moveUp(columnOrderRow_);
    showColumnOrder();
}

void SettingsDialog::SpeedButton14Click()
{
    columnOrderRow_ = model_.columnOrder.moveDown(columnOrderRow_);
    showColumnOrder();
}

void SettingsDialog::Button5Click()
{
    model_.columnOrder.restoreDefaultOrder(model_.state().settings.report, model_.state().tables);
    showColumnOrder();
}

void SettingsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    AutoSizeColumnOrderGrid();
}

// ---- form <-> controls ----

void SettingsDialog::fillFromForm()
{
    const ws::OptionsForm &f = model_.form;
    edit1_->setText(f.periodText);
    edit2_->setText(f.configText);
    edit3_->setText(f.errmesText);
    checkBox9_->setChecked(f.noticesOn);
    checkBox10_->setChecked(f.soundOn);
    (f.soundFromFile ? radio12_ : radio11_)->setChecked(true);
    comboBox2_->setCurrentIndex(f.beepKind);
    edit4_->setText(f.soundFile);
    EnableNoticeControls(checkBox9_->isChecked());
    EnableSoundControls(checkBox10_->isChecked() && checkBox10_->isEnabled());

    showModuleRows();
    checkBox1_->setChecked(f.startExchange);
    checkBox1_->setEnabled(f.startExchangeEnabled);
    checkBox23_->setChecked(f.autostart);

    for (int k = 0; k < checkList2_->count(); ++k)
        checkList2_->item(k)->setCheckState(f.objectListColumns[size_t(k)] ? Qt::Checked : Qt::Unchecked);
    for (int k = 0; k < checkList1_->count(); ++k)
        checkList1_->item(k)->setCheckState(f.parameterColumns[size_t(k)] ? Qt::Checked : Qt::Unchecked);

    checkBox2_->setChecked(f.fastMonitor);
    comboBox1_->addItems(f.meterChoices);
    comboBox1_->setEnabled(f.fastMonitor);
    comboBox1_->setCurrentText(f.fastMonitorMeter);
    checkBox22_->setChecked(f.saveInstantValues);
    checkBox22_->setText(f.instantValuesCaption);
    checkBox22_->setToolTip(model_.instantValuesFolder());
    speedButton15_->setEnabled(f.saveInstantValues);
    checkBox8_->setChecked(f.archiveHourly);
    checkBox7_->setChecked(f.archiveEvents);
    radioGroup1_->button(f.archiveFileMode)->setChecked(true);
    checkBox4_->setChecked(f.readAfterOpen);
    checkBox3_->setChecked(f.closeAfterRead);
    checkBox12_->setChecked(f.mergeCollector);
    checkBox27_->setChecked(f.resumeAfterFault);
    checkBox28_->setChecked(f.askPeriod);
    checkBox5_->setChecked(f.hourlyDownload);
    checkBox5_->setText(f.hourlyCaption);
    checkBox6_->setChecked(f.dailyDownload);
    checkBox6_->setText(f.dailyCaption);
    checkBox11_->setChecked(f.showDailyWindow);

    for (int n = 0; n < 5; ++n) {
        (f.bigMarks[size_t(n)] ? bigMark_[n] : smallMark_[n])->setChecked(true);
        paintMarkRow(n);
    }
    for (int g = 0; g < 3; ++g)
        setPanelColour(groupPanel_[g], f.groupColours[size_t(g)]);

    radioGroup3_->button(f.flowKind)->setChecked(true);
    radioGroup2_->button(f.integratorKind)->setChecked(true);
    edit7_->setText(f.leakText);

    edit5_->setText(f.reportFont);
    edit6_->setText(f.reportFontSize);
    spin1_->setValue(f.rowHeight);
    const std::pair<int, bool> report[] = {{13, f.monthYearReports}, {14, f.meanQWithoutData}, {15, f.leakMix1},
                                           {16, f.leakMix2},         {17, f.computedQ},        {18, f.consumedQ},
                                           {19, f.meanValues},       {20, f.hotWaterBands},    {21, f.sevenDigits},
                                           {24, f.m2EqM1Of1},        {25, f.m2EqM1Of2},        {26, f.emptyPipe}};
    for (const auto &[n, on] : report)
        reportBoxes_[n]->setChecked(on);
    showColumnOrder();

    maskEdit4_->setText(f.visLogin);
    maskEdit5_->setText(f.visPassword);
}

void SettingsDialog::readIntoForm()
{
    ws::OptionsForm &f = model_.form;
    f.periodText = edit1_->text();
    f.configText = edit2_->text();
    f.errmesText = edit3_->text();
    f.noticesOn = checkBox9_->isChecked();
    f.soundOn = checkBox10_->isChecked();
    f.soundFromFile = radio12_->isChecked();
    f.beepKind = comboBox2_->currentIndex();
    f.soundFile = edit4_->text();
    f.startExchange = checkBox1_->isChecked();
    f.autostart = checkBox23_->isChecked();
    for (int k = 0; k < checkList2_->count(); ++k)
        f.objectListColumns[size_t(k)] = checkList2_->item(k)->checkState() == Qt::Checked;
    for (int k = 0; k < checkList1_->count(); ++k)
        f.parameterColumns[size_t(k)] = checkList1_->item(k)->checkState() == Qt::Checked;
    f.fastMonitor = checkBox2_->isChecked();
    f.fastMonitorMeter = comboBox1_->currentText();
    f.saveInstantValues = checkBox22_->isChecked();
    f.archiveHourly = checkBox8_->isChecked();
    f.archiveEvents = checkBox7_->isChecked();
    f.archiveFileMode = radioGroup1_->checkedId() < 0 ? 0 : radioGroup1_->checkedId();
    f.readAfterOpen = checkBox4_->isChecked();
    f.closeAfterRead = checkBox3_->isChecked();
    f.mergeCollector = checkBox12_->isChecked();
    f.resumeAfterFault = checkBox27_->isChecked();
    f.askPeriod = checkBox28_->isChecked();
    f.hourlyDownload = checkBox5_->isChecked();
    f.dailyDownload = checkBox6_->isChecked();
    f.showDailyWindow = checkBox11_->isChecked();
    for (int n = 0; n < 5; ++n)
        f.bigMarks[size_t(n)] = bigMark_[n]->isChecked();
    f.flowKind = std::max(0, radioGroup3_->checkedId());
    f.integratorKind = std::max(0, radioGroup2_->checkedId());
    f.leakText = edit7_->text();
    f.reportFont = edit5_->text();
    f.reportFontSize = edit6_->text();
    f.rowHeight = spin1_->value();
    f.monthYearReports = reportBoxes_[13]->isChecked();
    f.meanQWithoutData = reportBoxes_[14]->isChecked();
    f.leakMix1 = reportBoxes_[15]->isChecked();
    f.leakMix2 = reportBoxes_[16]->isChecked();
    f.computedQ = reportBoxes_[17]->isChecked();
    f.consumedQ = reportBoxes_[18]->isChecked();
    f.meanValues = reportBoxes_[19]->isChecked();
    f.hotWaterBands = reportBoxes_[20]->isChecked();
    f.sevenDigits = reportBoxes_[21]->isChecked();
    f.m2EqM1Of1 = reportBoxes_[24]->isChecked();
    f.m2EqM1Of2 = reportBoxes_[25]->isChecked();
    f.emptyPipe = reportBoxes_[26]->isChecked();
    f.visLogin = maskEdit4_->text();
    f.visPassword = maskEdit5_->text();
}

void SettingsDialog::BitBtn1Click()
{
    readIntoForm();
    const ws::SettingsDialogModel::AcceptResult r = model_.accept(autostart_, programPath_);
    if (!r.accepted) {
        if (r.tab >= 0)
            pages_->setCurrentIndex(r.tab);
        prompter().message(ws::kApplicationTitle, r.message);
        return;
    }
    reportBoxes_[21]->setChecked(false);
    accept();
}
