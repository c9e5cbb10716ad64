#pragma once
// "Таблица" of the settings dialog: which columns the object list and the meter
// parameter table show, a ticked list each.
#include "workstation/app/settings/settingspage.h"

class QBoxLayout;
class QListWidget;

class TableColumnsPage : public SettingsPage {
    Q_OBJECT
public:
    explicit TableColumnsPage(QWidget *parent = nullptr);

    void showForm(const ws::OptionsForm &form) override;
    void readForm(ws::OptionsForm &form) const override;

private:
    QListWidget *addList(QBoxLayout *layout, const QString &objectName, const QString &title,
                         const QStringList &items);

    QListWidget *objectListColumns_;   // CheckListBox2
    QListWidget *parameterColumns_;    // CheckListBox1
};
