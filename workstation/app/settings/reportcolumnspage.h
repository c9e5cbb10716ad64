#pragma once
// "Отчет (табл.)" of the settings dialog: the order of the statement's columns, the name
// each is printed under and its decimals. A left click on a name asks for a new one, a
// right click offers the names in use; a click on the decimals offers 0..7. Changes go to
// the model at once.
#include "platform/cell.h"
#include "workstation/app/settings/settingspage.h"

class QComboBox;
class QTableWidget;

namespace ws { class SettingsDialogModel; }

class ReportColumnsPage : public SettingsPage {
    Q_OBJECT
public:
    explicit ReportColumnsPage(ws::SettingsDialogModel &model, QWidget *parent = nullptr);

    void showForm(const ws::OptionsForm &form) override;
    // The column order went to the model with each change: nothing to read back.
    void readForm(ws::OptionsForm &) const override {}

    // A mouse press on a cell of the grid.
    void pressCell(Cell at, Qt::MouseButton button);
    // Columns as wide as their texts.
    void fitColumns();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showColumnOrder();
    void askUserName(int row);
    void showNameChooser(int row);
    void showDecimalsChooser(int row);
    void moveUp();
    void moveDown();
    void restoreDefaultOrder();

    ws::SettingsDialogModel &model_;
    QTableWidget *columnOrder_;   // StringGrid2
    QComboBox *nameChooser_;      // ComboBox3, over a name cell
    QComboBox *decimalsChooser_;  // cbAccuracy, over a decimals cell
    int selectedRow_ = 0;
};
