/*
 * Shows two lists of column names with a tick box each and copies the ticks to and from two bool
 * arrays of the form. Rows and array elements are matched by position alone, so the captions must
 * keep the order of the arrays.
 */
#include "workstation/app/settings/tablecolumnspage.h"

#include "workstation/core/settingsdialogmodel.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

// Row k stands for objectListColumns[k]: "W" is row 11 and so shows and sets element 11. Inserting
// or moving a caption shifts the meaning of the rows after it.
const QStringList kObjectListItems = {
    "Группа", "Улица", "Дом", "№ абонента", "№ Счетчика", "Тип счетчика", "Комментарий", "№ Канала",
    "Тип системы", "Схема", "Состояние", "W", "G1", "G2", "G3", "Ta", "dT", "t1", "t2", "t3", "t4", "dP",
    "P1", "P2", "P3", "Q", "M1", "M2", "M3"};
const QStringList kParameterItems = {
    "Значение", "Min", "Max", "Дmin               - договорной Min", "Дmax               - договорной Max",
    "Tmin               - требуемый Min", "Tmax               - требуемый Max", "Состояние"};

// The list's length drives the loop, not N, so the array needs at least as many elements as the
// list has rows.
template <size_t N>
void showTicks(QListWidget *list, const std::array<bool, N> &ticks)
{
    for (int k = 0; k < list->count(); ++k)
        list->item(k)->setCheckState(ticks[size_t(k)] ? Qt::Checked : Qt::Unchecked);
}

// The reverse of showTicks, under the same length rule. Elements beyond the last row would keep
// their old values.
template <size_t N>
void readTicks(const QListWidget *list, std::array<bool, N> &ticks)
{
    for (int k = 0; k < list->count(); ++k)
        ticks[size_t(k)] = list->item(k)->checkState() == Qt::Checked;
}

} // namespace

TableColumnsPage::TableColumnsPage(QWidget *parent) : SettingsPage(parent)
{
    auto *layout = new QHBoxLayout(this);
    objectListColumns_ = addList(layout, QStringLiteral("CheckListBox2"),
                                 QStringLiteral("Список объектов (видимость столбцов)"), kObjectListItems);
    parameterColumns_ = addList(layout, QStringLiteral("CheckListBox1"),
                                QStringLiteral("Параметры счетчика (видимость столбцов)"), kParameterItems);
}

QListWidget *TableColumnsPage::addList(QBoxLayout *layout, const QString &objectName, const QString &title,
                                       const QStringList &items)
{
    auto *box = new QGroupBox(title, this);
    auto *list = named(new QListWidget(box), objectName);
    for (const QString &text : items) {
        auto *item = new QListWidgetItem(text, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Giving the item a check state is what makes Qt draw its box; showForm later sets the
        // real one.
        item->setCheckState(Qt::Unchecked);
    }
    (new QVBoxLayout(box))->addWidget(list);
    layout->addWidget(box);
    return list;
}

void TableColumnsPage::showForm(const ws::OptionsForm &form)
{
    showTicks(objectListColumns_, form.objectListColumns);
    showTicks(parameterColumns_, form.parameterColumns);
}

void TableColumnsPage::readForm(ws::OptionsForm &form) const
{
    readTicks(objectListColumns_, form.objectListColumns);
    readTicks(parameterColumns_, form.parameterColumns);
}
