#pragma once
// HotWaterBandsDialog "Несоответствие температуры ГВС": the hot-water temperature bands as a 7 × 3
// table. A click on a threshold or a percent asks for the new value; with
// "Синхронно" ticked a changed threshold moves every other one by the same amount.
// OK stores the bands at once.
#include "workstation/core/dhwtemperaturebands.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QTableWidget;

class HotWaterBandsDialog : public QDialog {
    Q_OBJECT
public:
    // `table` is shown and edited; `store` is run by OK.
    HotWaterBandsDialog(ws::DhwBandTable &table, std::function<void()> store, QWidget *parent = nullptr);

private:
    // A click on a threshold or a percent asks for its new value.
    void editCell(Cell at);
    // OK: the bands stored at once.
    void storeAndClose();
    void editPercent(Cell at);
    void editThreshold(Cell at);
    void showTable();

    ws::DhwBandTable &table_;
    std::function<void()> store_;
    QTableWidget *grid_ = nullptr;
    QCheckBox *synchronous_ = nullptr;
};
