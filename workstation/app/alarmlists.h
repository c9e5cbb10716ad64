#pragma once
// The errors list (StringGrid3, tab "Ошибки") and the signalling list (StringGrid4, tab
// "Сигнализация") of the main window, their context menus and tab colours, the
// alarm report files and the notice window. It is also the notice window and the
// signalling list as the notice scheduling sees them.
#include "workstation/core/objectlistcolumns.h"
#include "workstation/core/seams/noticeseam.h"

#include <QObject>
#include <QString>
#include <vector>

class GridColumnFit;
class PageControl;
class QAction;
class QTableWidget;
class AlarmNoticeWindow;

namespace ws {
struct WorkstationState;
class MonitoringSeam;
class ViewsSeam;
}

class AlarmLists : public QObject, public ws::NoticeWindow {
    Q_OBJECT
public:
    AlarmLists(ws::WorkstationState &state, QTableWidget *errors, QTableWidget *signalling, PageControl *pages,
               ws::MonitoringSeam &monitoring, ws::ViewsSeam &views, QWidget *mainWindow);
    ~AlarmLists() override;

    void setNoticeControl(ws::NoticeControl *control);
    AlarmNoticeWindow *noticeWindow() const { return notice_; }

    // FillErrorRow: grid row `row` of the errors list from shown record `index`.
    void FillErrorRow(int row, int index);
    // RefreshGroupsAndErrors: the errors list from the shown set, for the group of
    // `selectedGroup` (TekGroup checked) or every group; the tab shown when it holds rows.
    void RefreshGroupsAndErrors(const QString &selectedGroup);
    // The errors list holds the shown records `listed`, in this order; its tab is shown
    // while it holds any.
    void showErrorRows(const std::vector<int> &listed);
    // FillAlarmTable: the signalling list from Список_ИБ; changes are reported to the
    // report files and the notices. False with `error` when the report folder cannot
    // be made (the refresh tick ends there).
    bool refillSignallingList(QString *error = nullptr);
    // The same as the notice side asks for it; an error goes to the log.
    void FillAlarmTable() override;
    // "Срабатывание сигнализации...": the report file of the current signalling row.
    void openAlarmReport();
    // switchOffContextRowControl: "Отключить контроль" of the signalling row under the context menu.
    void switchOffContextRowControl();
    // AllGroupClick / TekGroupClick.
    bool currentGroupOnly() const;
    void setCurrentGroupOnly(bool on);

    // Tab colours from the two lists.
    void colourTabs();

    // NoticeWindow
    bool isNoticeVisible() const override;
    bool modalWindowOpen() const override;
    void showErrorNotice(const ws::ErrorNotice &notice) override;
    void showSignalNotice(const ws::SignalNotice &notice) override;
    void raiseNotice() override;
    void hideNotice() override;
    bool signallingTabVisible() const override;
    int signallingRowCount() const override;
    ws::SignallingRow signallingRow(int dataRow) const override;

    static constexpr int kSignallingTab = 1;
    static constexpr int kErrorsTab = 2;

private:
    void buildMenus();

    ws::WorkstationState &state_;
    QTableWidget *errors_;
    QTableWidget *signalling_;
    PageControl *pages_;
    ws::MonitoringSeam &monitoring_;
    ws::ViewsSeam &views_;
    ws::NoticeControl *control_ = nullptr;
    AlarmNoticeWindow *notice_ = nullptr;
    GridColumnFit *errorsFit_ = nullptr;
    GridColumnFit *signallingFit_ = nullptr;
    QAction *allGroups_ = nullptr;
    QAction *currentGroup_ = nullptr;
    QAction *switchOffControl_ = nullptr;   // N62 "Отключить контроль"
    int contextRow_ = -1;   // N62's Tag
};
