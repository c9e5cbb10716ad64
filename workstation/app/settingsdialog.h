#pragma once
// SettingsDialog "Настройки": the settings dialog over SettingsDialogModel. The window only
// shows the model's form, hands the operator's actions to it and reads the controls
// back into the form for OK; the rules live in the model.
#include "workstation/core/settingsdialogmodel.h"

#include <QColor>
#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QPushButton;
class QButtonGroup;
class HotWaterBandsDialog;

namespace ws { class AutostartSwitch; }

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    SettingsDialog(ws::SettingsDialogModel &model, int tabMask, ws::AutostartSwitch &autostart, const QString &programPath,
           QWidget *parent = nullptr);
    ~SettingsDialog() override;

    // Choosers the dialog opens; tests replace them.
    std::function<QString(const QString &title, const QString &folder, const QString &filter)> chooseFile;
    std::function<QString(const QString &folder)> chooseFolder;
    std::function<QColor(const QColor &initial)> chooseColour;

    // Handlers under their documented names.
    void BitBtn1Click();
    void Button1Click();     // "Изменить..." of the module page
    void Button2Click();     // "Удалить"
    void Button4Click();     // password
    void Button5Click();     // default column order
    void Button6Click();     // hot-water bands
    void SpeedButton8Click();
    void SpeedButton9Click();
    void SpeedButton13Click();
    void SpeedButton14Click();
    void StringGrid2MouseDown(int column, int row, Qt::MouseButton button);
    void ShowTabsByMask(int mask);
    void EnableNoticeControls(bool on);
    void EnableSoundControls(bool on);

    HotWaterBandsDialog *bandsDialog() const { return bands_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildTimerTab();
    QWidget *buildModulesTab();
    QWidget *buildTableTab();
    QWidget *buildExchangeTab();
    QWidget *buildMetersTab();
    QWidget *buildParametersTab();
    QWidget *buildPasswordsTab();
    QWidget *buildReportTab();
    QWidget *buildReportTableTab();
    QWidget *buildErrorsTab();
    QWidget *buildVisTab();

    void fillFromForm();
    void readIntoForm();
    void showModuleRows();
    void showColumnOrder();
    void AutoSizeColumnOrderGrid();
    void ShowFieldNameChooser(int row);
    void ShowAccuracyChooser(int row);
    void paintMarkRow(int n);
    void setPanelColour(QLabel *panel, int colour);

    ws::SettingsDialogModel &model_;
    ws::AutostartSwitch &autostart_;
    QString programPath_;
    HotWaterBandsDialog *bands_ = nullptr;

    QTabWidget *pages_ = nullptr;
    // "Таймер"
    QLineEdit *edit1_, *edit2_, *edit3_, *edit4_;
    QCheckBox *checkBox9_, *checkBox10_;
    QRadioButton *radio11_, *radio12_;
    QComboBox *comboBox2_;
    QToolButton *speedButton10_;
    // "Модули"
    QTableWidget *modules_;
    QCheckBox *checkBox1_, *checkBox23_;
    int selectedModuleRow_ = 0;
    // "Таблица"
    QListWidget *checkList2_, *checkList1_;
    // "Обмен"
    QCheckBox *checkBox2_, *checkBox22_, *checkBox8_, *checkBox7_, *checkBox4_, *checkBox3_, *checkBox12_,
        *checkBox27_, *checkBox28_, *checkBox5_, *checkBox6_, *checkBox11_;
    QComboBox *comboBox1_;
    QToolButton *speedButton15_;
    QButtonGroup *radioGroup1_;
    // "Счетчики"
    QRadioButton *bigMark_[5] = {}, *smallMark_[5] = {};
    QLabel *markPreview_[5] = {};
    QLabel *groupPanel_[3] = {};
    // "Параметры"
    QButtonGroup *radioGroup3_, *radioGroup2_;
    // "Пароли"
    QLineEdit *maskEdit1_, *maskEdit2_, *maskEdit3_;
    // "Отчет"
    QLineEdit *edit5_, *edit6_;
    QSpinBox *spin1_;
    QCheckBox *reportBoxes_[27] = {};   // CheckBox13 ... CheckBox26 by number
    // "Отчет (табл.)"
    QTableWidget *columnOrder_;
    QComboBox *comboBox3_, *cbAccuracy_;
    int columnOrderRow_ = 0;
    // "Ошибки"
    QLineEdit *edit7_;
    // "Для ВИС МВИТУ"
    QCheckBox *checkBox29_, *checkBox30_;
    QLineEdit *maskEdit4_, *maskEdit5_;
    QLabel *loginLabel_, *passwordLabel_;
};
