#pragma once
// The settings dialog SettingsDialog without its widgets: what each tab shows (OptionsForm),
// the settings that take effect at once while it is open (password, download times,
// instantaneous-values folder, module paths, report decimals, hot-water bands), the
// OK rules that check and store the rest, and the tab mask.
#include "workstation/core/dhwtemperaturebands.h"
#include "workstation/core/modulepaths.h"
#include "workstation/core/reportcolumnorder.h"

#include <QString>
#include <QStringList>
#include <array>

namespace ws {

struct WorkstationState;
class AutostartSwitch;

constexpr int kOptionsTabCount = 11;
constexpr int kAllOptionsTabs = 0xFFFF;
constexpr int kModuleOptionsTab = 0x2;     // start-up with missing modules
constexpr int kReportOptionsTabs = 0x180;  // the report preview

enum OptionsTab {
    TabTimer = 0, TabModules, TabTable, TabExchange, TabMeters, TabParameters, TabPasswords,
    TabReport, TabReportTable, TabErrors, TabVis,
};

// Captions of the eleven pages, in page order ("Таймер" ... "Для ВИС МВИТУ").
const QStringList &optionsTabCaptions();
// ShowTabsByMask: page i is visible exactly when bit i is set.
inline bool optionsTabShown(int mask, int tab) { return (mask >> tab) & 1; }

// Longest period a timer takes, in seconds (its interval is kept in milliseconds).
constexpr int kMaxTimerSeconds = 2147483;
constexpr int kMaxMeterNumber = 99999999;   // eight decimal digits

// What the controls of the dialog hold. Texts stay texts until OK converts them.
struct OptionsForm {
    // "Таймер"
    QString periodText, configText, errmesText;   // Edit1, Edit2, Edit3
    bool noticesOn = false;        // CheckBox9  [Timer] F_errmes
    bool soundOn = false;          // CheckBox10 F_errsnd
    bool soundFromFile = false;    // RadioButton12 F_errfil
    int beepKind = 0;              // ComboBox2 Sound (-1: none selected)
    QString soundFile;             // Edit4 FileSound
    // "Модули": column 2 of the module grid, and the two boxes
    ModulePathTexts modulePaths;
    bool startExchange = false;    // CheckBox1 F_obmen
    bool startExchangeEnabled = true;
    bool autostart = false;        // CheckBox23 F_autorun
    // "Таблица"
    std::array<bool, 29> objectListColumns{};   // CheckListBox2: object-list columns 2..30
    std::array<bool, 8> parameterColumns{};     // CheckListBox1: parameter columns 1..8
    // "Обмен"
    bool fastMonitor = false;      // CheckBox2
    QString fastMonitorMeter;      // ComboBox1 text
    QStringList meterChoices;      // ComboBox1 items
    bool saveInstantValues = false;// CheckBox22 F_SaveMon
    QString instantValuesCaption;  // CheckBox22 caption
    bool archiveHourly = false;    // CheckBox8 F_hr
    bool archiveEvents = false;    // CheckBox7 F_sb
    int archiveFileMode = 0;       // RadioGroup1 F_arhiv
    bool readAfterOpen = false;    // CheckBox4 F_ArhRead
    bool closeAfterRead = false;   // CheckBox3 F_ArhClose
    bool mergeCollector = false;   // CheckBox12 F_CrtUS2
    bool resumeAfterFault = false; // CheckBox27 F_wt
    bool askPeriod = false;        // CheckBox28 F_ArhAsk
    bool hourlyDownload = false;   // CheckBox5 F_Hdokach
    QString hourlyCaption;
    bool dailyDownload = false;    // CheckBox6 F_Ddokach
    QString dailyCaption;
    bool showDailyWindow = false;  // CheckBox11 F_DdokShow
    // "Счетчики" (read back after OK only)
    std::array<int, 5> stateColours{};
    std::array<bool, 5> bigMarks{};             // "14 х 14" checked
    std::array<int, 3> groupColours{};
    // "Параметры"
    int flowKind = 0;              // RadioGroup3 F_rashod
    int integratorKind = 0;        // RadioGroup2 F_integr
    // "Ошибки"
    QString leakText;              // Edit7 Utechk
    // "Отчет"
    QString reportFont;            // Edit5
    QString reportFontSize;        // Edit6
    int rowHeight = 16;            // CSpinEdit1 (8..32)
    bool monthYearReports = false; // CheckBox13
    bool meanQWithoutData = false; // CheckBox14
    bool leakMix1 = false, leakMix2 = false;    // CheckBox15, CheckBox16
    bool computedQ = false;        // CheckBox17
    bool consumedQ = false;        // CheckBox18
    bool meanValues = false;       // CheckBox19
    bool hotWaterBands = false;    // CheckBox20
    bool sevenDigits = false;      // CheckBox21
    bool m2EqM1Of1 = false, m2EqM1Of2 = false;  // CheckBox24, CheckBox25
    bool emptyPipe = false;        // CheckBox26
    // "Для ВИС МВИТУ"
    QString visLogin, visPassword; // MaskEdit4, MaskEdit5
};

// A spin value typed outside 8..32 becomes the nearer bound.
int clampRowHeight(int value);

// The password page's outcome.
enum class PasswordChange { WrongPassword, Mismatch, Changed };

class SettingsDialogModel {
public:
    explicit SettingsDialogModel(WorkstationState &state);

    WorkstationState &state() { return state_; }
    OptionsForm form;
    ReportColumnOrder columnOrder;
    DhwBandTable bandTable;
    // OptionsFromMain as the dialog took it: clicks on the decimals column do something.
    bool accuracyEditable = true;
    // A module path was changed (RestartNeeded of the main window).
    bool moduleChanged = false;

    // ---- at once while the dialog is open ----
    // "Применить" of the password page. The stored password keeps its hashed form.
    PasswordChange changePassword(const QString &oldPassword, const QString &newPassword, const QString &confirm);
    static QString passwordChangeText(PasswordChange result);

    // The "..." of the hourly and the daily download: the input loops (through the prompter).
    void editHourlyMinute();
    void editDailyTime();

    // CheckBox22 checked: with no folder yet, the program's Temp becomes it. Returns
    // the error text ("Не удалось создать папку …") when it cannot be created.
    QString instantValuesChecked();
    // SpeedButton15: a folder chosen in the folder dialog.
    void setInstantValuesFolder(const QString &folder);
    QString instantValuesFolder() const;

    // "Изменить..." of the module page: the chosen file (full path). A leading program
    // folder is cut off, so files inside it are stored relative to it.
    void chooseModulePath(int row, const QString &chosenPath);
    // "Удалить".
    void clearModulePath(int row);
    // The file dialog's first folder for a row.
    QString moduleDialogFolder(int row) const;
    // Rows painted red.
    unsigned missingModulesMask() const;

    // HotWaterBandsDialog's OK: the bands into the settings at once.
    void storeBands();

    // ---- OK ----
    struct AcceptResult {
        bool accepted = false;
        int tab = -1;          // the page to bring to the front on a refusal
        QString message;       // what to show on a refusal
    };
    // OK: checks the numbers, then stores every setting of the tabs. The
    // autostart entry is written through `autostart` with `programPath`.
    AcceptResult accept(AutostartSwitch &autostart, const QString &programPath);

    // Accepted values of the fast-monitoring box (for the hand-over after the dialog).
    bool fastMonitorRequest = false;
    int fastMonitorRequestNumber = 0;

    static const QString TimerCheckText;      // "Проверьте параметры таймера"
    static const QString MeterCheckText;      // "Проверьте номер счетчика"
    static const QString ErrorsCheckText;     // "Проверьте параметры ошибок"
    static const QString BadTimeText;         // "Неверное значение времени."

private:
    void fill();
    void storeTimerTab(int period, int config, int errmes);
    void storeReportOptions();

    WorkstationState &state_;
};

// The captions that carry the download times.
QString hourlyDownloadCaption(int minute);
QString dailyDownloadCaption(int hour, int minute);
QString instantValuesCaption(const QString &folder);

} // namespace ws
