#pragma once
// The workstation's settings as fields: read from veltrano.INI at start, edited by the
// settings dialog, written back at close. One struct per settings-file section.
#include <QString>
#include <array>

namespace ws {

constexpr int kObjectListColumns = 31;    // column 0 is the row mark
constexpr int kParameterColumns = 9;      // column 0 is the parameter name
constexpr int kReportColumns = 24;
constexpr int kStateKinds = 5;            // state colours and marker sizes
constexpr int kHotWaterBands = 6;

// One grid column as the settings file keeps it. `currentWidth` is what the window
// shows at close (-1 hidden or unknown); it wins over the kept width when written.
struct ColumnLayout {
    int keptWidth = -1;
    bool visible = true;
    int currentWidth = -1;
    bool saved = false;   // the kept width came from the settings file
};

// The width an object-list column starts with when the settings file has none
// (columns 2 to 12; -1, hidden, for the others).
int defaultObjectColumnWidth(int column);
// The widest the program makes object-list column `n` (the errors list shares its
// columns): a width from the settings file stands; a column without one grows to show
// its caption and texts, up to twice its starting width, so that one long comment
// does not push the others off a small screen; 0 for no limit (the value columns).
int objectColumnWidthLimit(const ColumnLayout &column, int n);

struct SplittersSection {
    int Panel1Wdth = 465;
    int WdthP1 = 465;
    int Grpbox1Hgth = 256;
    std::array<ColumnLayout, kObjectListColumns> objectList{};   // index = column 1..30
    std::array<ColumnLayout, kParameterColumns> parameterTable{}; // index = column 1..8
};

struct ReportSection {
    std::array<int, kReportColumns> OrderCol{};
    std::array<QString, kReportColumns> FieldNam{};
    // The decimals live in the global tables (ColumnDecimals); the settings file only
    // carries them between runs.
};

struct ButtonsSection {
    bool OTKL = true;
    bool Detals = true;
    bool TSist = true;
    bool SizeFull = false;
    bool Show = false;
    bool GrpShow = false;
};

struct MapSection {
    bool FlagMap = false;
    int Scale = 0;
    int HorzPos = 0;
    int VertPos = 0;
    std::array<int, kStateKinds> SchColor{0xC0C0C0, 0x000000, 0x00FF00, 0x00FFFF, 0x0000FF};
    std::array<int, kStateKinds> SchSize{0, 1, 0, 1, 1};
    // Set by the window before the close writes: a map is loaded, so the position is
    // written and FlagMap becomes true.
    bool mapLoadedAtClose = false;
};

enum class WindowShowState { Normal, Maximized, Minimized };

struct FormSection {
    bool InitMax = true;
    int Width = 683, Height = 528, Left = 205, Top = 118;
    int Width13 = 648, Height13 = 514, Left13 = 146, Top13 = 126;
    int QRzoom = 100;
    int OtchetSize = 8;
    QString OtchetFont = QStringLiteral("Arial");
    int OtchetHeight = 16;
    std::array<int, kHotWaterBands> Dt1min{40, 42, 45, 48, 51, 54};
    std::array<int, kHotWaterBands> Nt1min{40, 0, 43, 46, 49, 52};
    std::array<float, kHotWaterBands> Pt1min{100, 50, 40, 30, 20, 10};
    bool OtchetMY = false;
    int UtchPodm = 0;
    int M2EqM1 = 0;
    bool Qpotreb = false;
    bool F_Srednee = false;
    bool F_t1LTt1min = false;
    bool F_SaveMon = false;
    bool F_EmptyPipe = false;
    // Written at close, never read: these options start off in every run.
    bool Qsrednee = false;
    bool Qformula = false;
    bool F_Seven = false;
    // How the main window stands at close (decides InitMax and whether bounds are written).
    WindowShowState stateAtClose = WindowShowState::Maximized;
};

struct ErrorSection {
    int Utechk = 2;   // leak threshold, percent
};

struct TimerSection {
    int Period = 5;
    int Config = 5;
    int Errmes = 30;
    bool F_errmes = false;
    bool F_errsnd = true;
    bool F_errfil = false;
    QString FileSound;   // default: <program folder>/Sound/error.wav
    int Sound = 0;
};

struct NamesSection {
    QString Baz = QStringLiteral("Program\\DataBase\\ZoveZuve.db");
    QString Map = QStringLiteral("Map\\Karta\\Karta.dir");
    QString Pdu = QStringLiteral("Program\\tarvimonel");
    QString Dis = QStringLiteral("Program\\divivororur");
    QString Upd = QStringLiteral("Program\\sklavor");
    QString Dvz = QStringLiteral("Arhiv\\");
    QString Src;
    QString Dst;
    QString Mon;
};

struct ObmenSection {
    bool F_obmen = false;
    bool F_autorun = false;
    bool F_arhiv = true;
    bool F_integr = true;
    bool F_rashod = false;
    bool F_opros = false;
    bool F_ArhClose = false;
    bool F_ArhRead = false;
    bool F_Hdokach = false;
    bool F_Ddokach = false;
    bool F_DdokShow = false;
    bool F_CrtUS2 = true;
    bool F_ArhAsk = false;
    bool F_hr = true;
    bool F_sb = true;
    bool F_wt = false;
    int N_opros = 0;
    QString Dt_dok;
    int TH_min = 10;
    int TD_hr = 12;
    int TD_min = 30;
};

struct TableSection {
    int SlctRow = 1;
    int SlctCol = 2;
    std::array<int, 3> GrpColor{10682274, 10658559, 8454143};
    int View = 1;   // 1 table, 0 map, 2 scheme
};

struct ComboBoxSection {
    // Filter boxes ComboBox1, ComboBox3 ... ComboBox7 (there is no ComboBox2).
    static constexpr std::array<int, 6> boxNumbers{1, 3, 4, 5, 6, 7};
    std::array<int, 6> ItemInd{};
};

struct PrintSection { int Day = 25; };
struct ArhivSection { int Day = 25; int MaxCntErr = 16384; };

// [SN] Identificator: the start-up password, stored as a salted one-way hash (see
// secrettext.h). Empty means no password.
struct SnSection { QString Identificator; };

// [VIS]: regional-system credentials. The password must go to the exchange program
// in clear, so it is kept here in clear and scrambled only in the file.
struct VisSection { QString login; QString password; };

struct WorkstationSettings {
    SplittersSection splitters;
    ReportSection report;
    ButtonsSection buttons;
    MapSection map;
    FormSection form;
    ErrorSection error;
    TimerSection timer;
    NamesSection names;
    ObmenSection obmen;
    TableSection table;
    ComboBoxSection comboBox;
    PrintSection print;
    ArhivSection arhiv;
    SnSection sn;
    VisSection vis;

    // Defaults of a first start, for a program living in `programDir`.
    static WorkstationSettings defaults(const QString &programDir);
};

} // namespace ws
