/*
 * Lists the module paths held by the model and lets the user replace or clear the one in the
 * selected row. Row numbers are the model's module indexes, so the table, captions, filters and
 * missing-file mask share one order. Both path actions go through the model and then redraw the
 * rows from it. The two start-up check boxes instead travel through showForm and readForm, and
 * their enabled state depends on each other and on changes to the exchange path.
 */
#include "workstation/app/settings/modulespage.h"

#include "workstation/core/settingsdialogmodel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Indexed by table row, like kModuleFilters below; both need an entry for the hidden row too.
const char *const kModuleNames[] = {"база данных", "карта", "пульт управления", "база обработки архивов",
                                    "модуль связи", "модуль чтения УС", "архивы"};
const char *const kModuleFilters[] = {"База данных (*.mdb *.db)", "Карта (*.dir *.dvp)", "Приложение (*)",
                                      "База данных (*.mdb *.db)", "Приложение (*)", "Приложение (*)",
                                      "Архивы (*.dvz)"};
enum ModuleColumn { NameColumn, ShownPathColumn, StoredPathColumn, ModuleColumnCount };

} // namespace

ModulesPage::ModulesPage(ws::SettingsDialogModel &model, const FileChooser &chooseFile, QWidget *parent)
    : SettingsPage(parent), model_(model), chooseFile_(chooseFile)
{
    auto *layout = new QVBoxLayout(this);
    modules_ = named(new QTableWidget(ws::ModuleRowCount, ModuleColumnCount, this), QStringLiteral("StringGrid1"));
    modules_->setFont(QFont(QStringLiteral("Courier New")));
    modules_->horizontalHeader()->setVisible(false);
    modules_->verticalHeader()->setVisible(false);
    modules_->setSelectionBehavior(QAbstractItemView::SelectRows);
    modules_->setSelectionMode(QAbstractItemView::SingleSelection);
    modules_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    modules_->horizontalHeader()->setStretchLastSection(false);
    modules_->setColumnHidden(StoredPathColumn, true);
    // The row is hidden, not left out, so that the rows after it keep numbers equal to their
    // module indexes.
    modules_->setRowHidden(ws::ModuleArchiveDb, true);
    // Name cells are created once here; showRows fetches and recolours them, so they must exist
    // before it runs.
    for (int r = 0; r < ws::ModuleRowCount; ++r)
        modules_->setItem(r, NameColumn, new QTableWidgetItem(QString::fromUtf8(kModuleNames[r])));
    modules_->resizeColumnToContents(NameColumn);
    modules_->setColumnWidth(ShownPathColumn, 360);
    connect(modules_, &QTableWidget::currentCellChanged, this, [this](int row) { selectedRow_ = row; });
    connect(modules_, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        selectedRow_ = row;
        // A double click on the name or on the shown path opens the chooser.
        if (column <= ShownPathColumn)
            changeSelectedPath();
    });
    layout->addWidget(modules_);

    auto *buttons = new QHBoxLayout;
    auto *change = named(new QPushButton(QStringLiteral("Изменить..."), this), QStringLiteral("Button1"));
    auto *remove = named(new QPushButton(QStringLiteral("Удалить"), this), QStringLiteral("Button2"));
    connect(change, &QPushButton::clicked, this, &ModulesPage::changeSelectedPath);
    connect(remove, &QPushButton::clicked, this, &ModulesPage::removeSelectedPath);
    buttons->addWidget(change);
    buttons->addWidget(remove);
    buttons->addStretch();
    layout->addLayout(buttons);

    startExchange_ = checkBox(1, QStringLiteral("Автоматический запуск модуля связи"), this);
    autostart_ = checkBox(23, QStringLiteral("Автозапуск Вельтрано при входе в систему"), this);
    // Starting with the system starts the exchange program too.
    connect(autostart_, &QCheckBox::clicked, this, [this](bool on) {
        // clicked comes from the user, not from setChecked, so showForm does not trigger this.
        // Ticking forces the exchange start on and locks it; unticking unlocks it but leaves its
        // tick in place.
        if (on)
            startExchange_->setChecked(true);
        startExchange_->setEnabled(!on);
    });
    layout->addWidget(startExchange_);
    layout->addWidget(autostart_);
}

void ModulesPage::showForm(const ws::OptionsForm &form)
{
    // The paths come from the model's own form, not from the argument, which supplies the check
    // boxes alone.
    showRows();
    startExchange_->setChecked(form.startExchange);
    startExchange_->setEnabled(form.startExchangeEnabled);
    autostart_->setChecked(form.autostart);
}

void ModulesPage::readForm(ws::OptionsForm &form) const
{
    form.startExchange = startExchange_->isChecked();
    form.autostart = autostart_->isChecked();
}

void ModulesPage::showRows()
{
    // Bit r stands for row r: a mask of 5, binary 101, turns rows 0 and 2 red.
    const unsigned missing = model_.missingModulesMask();
    const QFontMetrics metrics(modules_->font());
    for (int r = 0; r < ws::ModuleRowCount; ++r) {
        if (r == ws::ModuleArchiveDb)
            continue;
        const QString &path = model_.form.modulePaths[size_t(r)];
        // Eliding in the middle keeps the start of the path and the file name readable. With the
        // column at 360 pixels the text gets 356; the full path is in the tooltip.
        auto *shown =
            new QTableWidgetItem(metrics.elidedText(path, Qt::ElideMiddle, modules_->columnWidth(ShownPathColumn) - 4));
        auto *stored = new QTableWidgetItem(path);
        const QColor text = (missing >> r) & 1 ? Qt::red : Qt::black;
        QTableWidgetItem *name = modules_->item(r, NameColumn);
        for (QTableWidgetItem *item : {name, shown})
            item->setForeground(text);
        name->setToolTip(path);
        shown->setToolTip(path);
        // The table takes ownership of the new item and deletes the one it replaces, so repeated
        // redraws do not pile up items.
        modules_->setItem(r, ShownPathColumn, shown);
        modules_->setItem(r, StoredPathColumn, stored);
    }
}

void ModulesPage::changeSelectedPath()
{
    // The row is copied before the chooser opens, so the path goes to that row even if the
    // selection changes meanwhile.
    const int row = selectedRow_;
    // The selected row can be -1 when the table has no current cell, and this check runs before
    // the row is used as an index.
    if (row < 0 || row >= ws::ModuleRowCount || row == ws::ModuleArchiveDb)
        return;
    const QString chosen = chooseFile_(QStringLiteral("Расположение модулей"), model_.moduleDialogFolder(row),
                                       QString::fromUtf8(kModuleFilters[row]));
    if (chosen.isEmpty())
        return;
    model_.chooseModulePath(row, chosen);
    // With a path chosen the exchange start becomes available again, unless autostart is ticked
    // and holds it locked.
    if (row == ws::ModuleExchange)
        startExchange_->setEnabled(!autostart_->isChecked());
    showRows();
}

void ModulesPage::removeSelectedPath()
{
    const int row = selectedRow_;
    model_.clearModulePath(row);
    // Clearing the exchange path also unticks and locks its automatic start; choosing a path again
    // can unlock it but does not restore the tick.
    if (row == ws::ModuleExchange) {
        startExchange_->setChecked(false);
        startExchange_->setEnabled(false);
    }
    showRows();
}
