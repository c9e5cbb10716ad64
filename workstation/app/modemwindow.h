#pragma once
// ModemWindow "Настройка модема": finds a modem on a serial port, shows and edits the AT
// command list of the chosen modem type, loads and saves it as a modem configuration
// file and writes it into the modem, logging every answer.
#include <QDialog>
#include <functional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTextEdit;

namespace ws { class ModemSetup; }

class ModemWindow : public QDialog {
    Q_OBJECT
public:
    // `setup` outlives the window (its FoundSpeed lasts the program's life); `ports`
    // are the port items "COMn" that could be opened.
    ModemWindow(ws::ModemSetup &setup, const QStringList &ports, const QString &programDir, QWidget *parent = nullptr);
    ~ModemWindow() override;

    // File choosers; tests replace them.
    std::function<QString(const QString &folder)> chooseOpenFile;
    std::function<QString(const QString &suggested)> chooseSaveFile;

    // `text`, or with none what is still to choose; the buttons enabled once the port
    // and the type are chosen.
    void ShowModemStatus(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    enum Button { Search, OpenFile, SaveFile, Write, ButtonCount };

    void showChoiceStatus();
    // A new modem type: its command list, the log and the found modem cleared.
    void chooseModemType();
    void searchModem();
    void openCommandFile();
    void saveCommandFile();
    void writeToModem();
    void LoadCommandSet(int type);
    void setBusy(bool busy);
    void showSetup();
    QStringList commandLines() const;

    ws::ModemSetup &setup_;
    QString programDir_;
    QComboBox *port_ = nullptr;      // ComboBox1
    QComboBox *type_ = nullptr;      // ComboBox2
    QLineEdit *found_ = nullptr;     // Edit1
    QPlainTextEdit *commands_ = nullptr;   // RichEdit2
    QTextEdit *log_ = nullptr;       // RichEdit1
    QPushButton *buttons_[ButtonCount] = {};   // BitBtn1..BitBtn4
    QStatusBar *status_ = nullptr;
};
