#pragma once
// SettingsDialog "Настройки": the settings dialog over SettingsDialogModel. Its eleven
// pages (workstation/app/settings/) each show their part of the model's form and read it
// back for OK; the rules live in the model. The tab mask chooses the pages shown.
// Eleven captions do not fit one row of tabs at the dialog's width, so the pages are
// chosen from a list at the left instead.
#include "workstation/app/settings/settingspage.h"
#include "workstation/core/settingsdialogmodel.h"

#include <QDialog>
#include <vector>

class HotWaterBandsDialog;
class ModulesPage;
class QListWidget;
class QTabWidget;
class ReportColumnsPage;
class ReportPage;

namespace ws { class AutostartSwitch; }

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    SettingsDialog(ws::SettingsDialogModel &model, int tabMask, ws::AutostartSwitch &autostart,
                   const QString &programPath, QWidget *parent = nullptr);
    ~SettingsDialog() override;

    // Choosers the pages open; tests replace them.
    FileChooser chooseFile;
    FolderChooser chooseFolder;
    ColourChooser chooseColour;

    // Slots under their buttons' names.
    void BitBtn1Click();   // "ОК"
    void Button1Click();   // "Изменить..." of the module page
    void Button2Click();   // "Удалить" of the module page
    void StringGrid2MouseDown(Cell at, Qt::MouseButton button);   // the report column grid
    void ShowTabsByMask(int mask);

    HotWaterBandsDialog *bandsDialog() const { return bands_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void addPages();
    void addPage(SettingsPage *page);
    // The page list beside the pages: one entry per shown page, in page order.
    void fillPageList();
    void showPageOfListRow(int row);
    void selectListRowOfPage(int index);

    ws::SettingsDialogModel &model_;
    ws::AutostartSwitch &autostart_;
    QString programPath_;
    HotWaterBandsDialog *bands_ = nullptr;

    QTabWidget *tabs_ = nullptr;   // PageControl1; its tabs are chosen from the list
    QListWidget *pageList_ = nullptr;   // every shown page's caption, none hidden behind arrows
    std::vector<SettingsPage *> pages_;   // in tab order
    ModulesPage *modulesPage_ = nullptr;
    ReportPage *reportPage_ = nullptr;
    ReportColumnsPage *reportColumnsPage_ = nullptr;
};
