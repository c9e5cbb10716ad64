#pragma once
// NetAddressWindow "Сетевые адреса" (object name "TForm2"): the collector's 32 network
// addresses, marked and edited in a grid and written or erased through the main window's
// worker; the one-address editor (object name "TForm3").
#include <QDialog>
#include <QVector>

class QAction;
class QLineEdit;
class QTableWidget;
class QToolBar;

namespace collector {

class CollectorSession;
class SklavorWindow;

class NetAddressWindow : public QDialog {
    Q_OBJECT
public:
    explicit NetAddressWindow(SklavorWindow &main);

    // The window's commands (object names as documented).
    struct Actions {
        QAction *write = nullptr;    // "RecAdr" "Записать сетевые адреса"
        QAction *erase = nullptr;    // "ErsAdr" "Удалить сетевые адреса"
        QAction *select = nullptr;   // "Select" "Выделить все"
    };
    const Actions &actions() const { return actions_; }
    QToolBar *toolBar() const { return toolBar_; }

    // Columns 1 and 2 of the 32 rows from the EEPROM image.
    void fillGrid();
    // The address dialog's result for a row, as "Да" leaves it.
    void setAddressText(int row, const QString &text);

    QTableWidget *grid() const { return grid_; }
    QVector<bool> marks() const { return marks_; }

private:
    void writeAddresses();
    void eraseAddresses();
    void toggleAllMarks();
    // A left press on a cell (row 0 the header): a mark toggled, or an address edited.
    void gridPressed(int row, int column);
    QStringList texts() const;
    void drawMarks();
    using SectorsOperation = void (CollectorSession::*)(const QVector<bool> &marked, const QStringList &texts);
    void runOnMarkedSectors(SectorsOperation operation);

    SklavorWindow &main_;
    Actions actions_;
    QToolBar *toolBar_;
    QTableWidget *grid_;
    QVector<bool> marks_;
    bool running_ = false;
};

class AddressDialog : public QDialog {
    Q_OBJECT
public:
    AddressDialog(const QString &sectorText, const QString &address, QWidget *parent);
    QLineEdit *edit() const { return edit_; }
    // The text "Да" gives: "Не задан" when empty, else padded with 0 to 8 digits.
    QString confirmedText() const;

private:
    QLineEdit *edit_;
};

} // namespace collector
