/*
 * Moves the workstation's settings between an INI file, a settings object and the report column
 * tables. Rows that tie a key to a member, with its range, drive both reading and writing, so a
 * key returns to the member it was read from. Reading starts from the defaults and lets the file
 * override them; column layouts, map position, window bounds, folders and the password have rules
 * of their own. Saving hands the writing code to rewriteIniFile, and the order of its calls fixes
 * the order of keys in a new file.
 */
#include "workstation/core/workstationini.h"

#include "platform/replacingfile.h"
#include "platform/inifile.h"
#include "platform/inisettings.h"
#include "workstation/core/globaltables.h"
#include "workstation/core/modulepaths.h"
#include "workstation/core/secrettext.h"

#include <QFileInfo>
#include <algorithm>
#include <climits>

namespace ws {

namespace {

const QString kSplitters = QStringLiteral("Splitters");
const QString kReport = QStringLiteral("Report");
const QString kButtons = QStringLiteral("Buttons");
const QString kMap = QStringLiteral("Map");
const QString kForm = QStringLiteral("Form");
const QString kError = QStringLiteral("Error");
const QString kTimer = QStringLiteral("Timer");
const QString kNames = QStringLiteral("Names");
const QString kObmen = QStringLiteral("Obmen");
const QString kTable = QStringLiteral("Table");
const QString kComboBox = QStringLiteral("ComboBox");
const QString kPrint = QStringLiteral("Print");
const QString kArhiv = QStringLiteral("Arhiv");
const QString kSn = QStringLiteral("SN");
const QString kVis = QStringLiteral("VIS");

// Checked ranges: a value outside them would break the program, so it gives the default.
constexpr int kMaxDecimals = 10;
// Both ends are accepted: 100 is kept, while 1 and 150 give the default 2.
constexpr int kLeakMin = 2;
constexpr int kLeakMax = 100;

QString key(const char *name, int n) { return QString::fromLatin1(name) + QString::number(n); }

// An existing folder, or empty: a stale batch or log folder is dropped at start.
QString existingFolderOrEmpty(const QString &programDir, const QString &stored)
{
    // An empty name is returned before it is resolved, so it is never tested as a folder. The
    // resolved path serves only for the test: a relative name that passes is returned as stored
    // and stays relative in the file.
    if (stored.isEmpty())
        return stored;
    return QFileInfo(resolveModulePath(programDir, stored)).isDir() ? stored : QString();
}

bool isPermutation(const std::array<int, kReportColumns> &order)
{
    // 24 numbers, each within 0 to 23 and none repeated, must cover every column, so no second
    // pass is needed. The range test stands before seen[v] because a number from the file may be
    // no valid index.
    std::array<bool, kReportColumns> seen{};
    for (int v : order) {
        if (v < 0 || v >= kReportColumns || seen[v])
            return false;
        seen[v] = true;
    }
    return true;
}

// A column that is hidden, or whose current width is negative, keeps its remembered width. With
// 200 current and 115 kept, a shown column gives 200; with 77 current and 40 kept, a hidden one
// gives 40.
int layoutWidthAtClose(const ColumnLayout &c)
{
    return (c.visible && c.currentWidth >= 0) ? c.currentWidth : c.keptWidth;
}

// ---- the keys of each section, in the order they are written ----

constexpr int kMaxSeconds = INT_MAX / 1000;
constexpr IniUse kWrittenOnly = IniUse::WrittenOnly;

// A row holds the key, the member and, where needed, the smallest and largest accepted value and a
// use flag. The rows are written in the order they stand here, so moving one changes the layout of
// a new file.
const IniSetting<SplittersSection> kSplitterKeys[] = {
    {"Panel1Wdth", &SplittersSection::Panel1Wdth}, {"WdthP1", &SplittersSection::WdthP1},
    {"Grpbox1Hgth", &SplittersSection::Grpbox1Hgth},
};
// The column layouts: a width and a shown flag per column, written with their own rules.
const char *const kObjectWidthKey = "Str1_";
const char *const kObjectShownKey = "VisStr1_";
const char *const kParameterWidthKey = "Str2_";
const char *const kParameterShownKey = "VisStr2_";

// Interleaved per column: order, caption, decimals.
const NumberedIniSetting<ReportSection, int, kReportColumns> kReportOrderKey{"OrderCol_", &ReportSection::OrderCol};
const NumberedIniSetting<ReportSection, QString, kReportColumns> kReportCaptionKey{"FieldNam_",
                                                                                  &ReportSection::FieldNam};
// The numbers after the member are the first key number, 0, and the accepted range, 0 to 10. The
// member belongs to GlobalTables, not to ReportSection, which is why the walk below takes two
// objects.
const NumberedIniSetting<GlobalTables, int, kReportColumns> kReportDecimalsKey{
    "AccuracyParameters_", &GlobalTables::ColumnDecimals, 0, 0, kMaxDecimals};

// One loop serves both directions, so reading and writing can't differ in their keys: OrderCol_0,
// FieldNam_0, AccuracyParameters_0, then OrderCol_1 and so on. Report and Tables are deduced,
// const when writing and changeable when reading.
template <class Report, class Tables, class Walk>
void walkReportColumns(Report &report, Tables &tables, Walk &&walk)
{
    for (std::size_t i = 0; i < kReportColumns; ++i) {
        walk(kReportOrderKey, i, report);
        walk(kReportCaptionKey, i, report);
        walk(kReportDecimalsKey, i, tables);
    }
}

const IniSetting<ButtonsSection> kButtonKeys[] = {
    {"GrpShow", &ButtonsSection::GrpShow}, {"OTKL", &ButtonsSection::OTKL},
    {"Detals", &ButtonsSection::Detals},   {"TSist", &ButtonsSection::TSist},
    {"SizeFull", &ButtonsSection::SizeFull}, {"Show", &ButtonsSection::Show},
};

// Read into FlagMap, written from whether a map is loaded at close; the position only then.
const QString kMapLoadedKey = QStringLiteral("FlagMap");
const IniSetting<MapSection> kMapPositionKeys[] = {
    {"Scale", &MapSection::Scale}, {"HorzPos", &MapSection::HorzPos}, {"VertPos", &MapSection::VertPos},
};

// Interleaved per state: colour, marker size.
const NumberedIniSetting<MapSection, int, kStateKinds> kMapColourKeys[] = {
    {"SchColor_", &MapSection::SchColor, 1}, {"SchSize_", &MapSection::SchSize, 1},
};

// Read into InitMax, written from the state at close; the bounds only when not maximized.
const QString kMaximizedKey = QStringLiteral("InitMax");
const IniSetting<FormSection> kFormBoundsKeys[] = {
    {"Width", &FormSection::Width}, {"Height", &FormSection::Height},
    {"Left", &FormSection::Left},   {"Top", &FormSection::Top},
};
const IniSetting<FormSection> kFormPreviewKeys[] = {
    {"Width13", &FormSection::Width13}, {"Height13", &FormSection::Height13},
    {"Left13", &FormSection::Left13},   {"Top13", &FormSection::Top13},
    {"QRzoom", &FormSection::QRzoom},
};
// Kept apart from the other report keys because the hot-water bands come between them in the file.
const IniSetting<FormSection> kFormReportFontKeys[] = {
    {"OtchetSize", &FormSection::OtchetSize}, {"OtchetHeight", &FormSection::OtchetHeight},
};
// One row per array, because rows that share an array are interleaved by number, as the map
// colours and sizes are. Apart, they give Dt1min0 to Dt1min5 and only then Nt1min0. The third
// holds float members and needs another row type anyway.
const NumberedIniSetting<FormSection, int, kHotWaterBands> kDayBandKeys[] = {{"Dt1min", &FormSection::Dt1min}};
const NumberedIniSetting<FormSection, int, kHotWaterBands> kNightBandKeys[] = {{"Nt1min", &FormSection::Nt1min}};
const NumberedIniSetting<FormSection, float, kHotWaterBands> kPercentBandKeys[] = {
    {"Pt1min", &FormSection::Pt1min}};
// After the hot-water bands.
const IniSetting<FormSection> kFormReportKeys[] = {
    {"OtchetFont", &FormSection::OtchetFont},
    {"OtchetMY", &FormSection::OtchetMY},
    {"Qsrednee", &FormSection::Qsrednee, INT_MIN, INT_MAX, kWrittenOnly},
    {"UtchPodm", &FormSection::UtchPodm},
    {"M2EqM1", &FormSection::M2EqM1},
    {"Qformula", &FormSection::Qformula, INT_MIN, INT_MAX, kWrittenOnly},
    {"Qpotreb", &FormSection::Qpotreb},
    {"F_Srednee", &FormSection::F_Srednee},
    {"F_t1LTt1min", &FormSection::F_t1LTt1min},
    {"F_Seven", &FormSection::F_Seven, INT_MIN, INT_MAX, kWrittenOnly},
    {"F_SaveMon", &FormSection::F_SaveMon},
    {"F_EmptyPipe", &FormSection::F_EmptyPipe},
};

const IniSetting<ErrorSection> kErrorKeys[] = {
    {"Utechk", &ErrorSection::Utechk, kLeakMin, kLeakMax},
};

// A period below one second would make the timers spin.
const IniSetting<TimerSection> kTimerKeys[] = {
    {"Period", &TimerSection::Period, 1, kMaxSeconds},
    {"Config", &TimerSection::Config, 1, kMaxSeconds},
    {"Errmes", &TimerSection::Errmes, 1, kMaxSeconds},
    {"F_errmes", &TimerSection::F_errmes},
    {"F_errsnd", &TimerSection::F_errsnd},
    {"F_errfil", &TimerSection::F_errfil},
    {"FileSound", &TimerSection::FileSound},
    {"Sound", &TimerSection::Sound},
};

const IniSetting<NamesSection> kNameKeys[] = {
    {"Baz", &NamesSection::Baz}, {"Map", &NamesSection::Map}, {"Pdu", &NamesSection::Pdu},
    {"Dis", &NamesSection::Dis}, {"Upd", &NamesSection::Upd}, {"Dvz", &NamesSection::Dvz},
    {"Src", &NamesSection::Src}, {"Dst", &NamesSection::Dst}, {"Mon", &NamesSection::Mon},
};

const IniSetting<ObmenSection> kObmenKeys[] = {
    {"F_obmen", &ObmenSection::F_obmen},       {"F_autorun", &ObmenSection::F_autorun},
    {"F_arhiv", &ObmenSection::F_arhiv},       {"F_integr", &ObmenSection::F_integr},
    {"F_rashod", &ObmenSection::F_rashod},     {"F_opros", &ObmenSection::F_opros},
    {"F_ArhClose", &ObmenSection::F_ArhClose}, {"F_ArhRead", &ObmenSection::F_ArhRead},
    {"F_Hdokach", &ObmenSection::F_Hdokach},   {"F_Ddokach", &ObmenSection::F_Ddokach},
    {"F_DdokShow", &ObmenSection::F_DdokShow}, {"F_CrtUS2", &ObmenSection::F_CrtUS2},
    {"F_ArhAsk", &ObmenSection::F_ArhAsk},     {"F_hr", &ObmenSection::F_hr},
    {"F_sb", &ObmenSection::F_sb},             {"F_wt", &ObmenSection::F_wt},
    {"N_opros", &ObmenSection::N_opros},
    {"Dt_dok", &ObmenSection::Dt_dok},         {"TH_min", &ObmenSection::TH_min},
    {"TD_hr", &ObmenSection::TD_hr},           {"TD_min", &ObmenSection::TD_min},
};

// Before the group colours.
const IniSetting<TableSection> kTableKeys[] = {
    {"SlctRow", &TableSection::SlctRow}, {"View", &TableSection::View}, {"SlctCol", &TableSection::SlctCol},
};

// The key numbers come from boxNumbers, not from the index: the last of the six entries,
// ItemInd[5], is stored as ItemInd7.
const NumberedIniSetting<ComboBoxSection, int, ComboBoxSection::boxNumbers.size()> kComboBoxKeys[] = {
    {"ItemInd", &ComboBoxSection::ItemInd, 0, INT_MIN, INT_MAX, &ComboBoxSection::boxNumbers}};
// After the map colours.
const NumberedIniSetting<TableSection, int, 3> kGroupColourKeys[] = {{"GrpColor", &TableSection::GrpColor, 1}};

const IniSetting<PrintSection> kPrintKeys[] = {{"Day", &PrintSection::Day}};
const IniSetting<ArhivSection> kArhivKeys[] = {{"Day", &ArhivSection::Day}, {"MaxCntErr", &ArhivSection::MaxCntErr}};
const IniSetting<SnSection> kSnKeys[] = {{"Identificator", &SnSection::Identificator}};
// The password is scrambled in the file (see read and write).
const IniSetting<VisSection> kVisKeys[] = {{"login", &VisSection::login}};
const QString kPasswordKey = QStringLiteral("password");

// ---- reading, one piece per step of the documented order ----

void readSplitters(const IniFile &ini, WorkstationSettings &s)
{
    SplittersSection &sp = s.splitters;
    readIniSettings(ini, kSplitters, kSplitterKeys, sp);
    // Index 0 is unused. The shown flag is read for every column but the width only for 2 to 12,
    // so a Str1_13 in the file has no effect although the save writes one.
    for (int n = 1; n < kObjectListColumns; ++n) {
        ColumnLayout &c = sp.objectList[n];
        if (n >= 2 && n <= 12) {
            c.keptWidth = ini.readInteger(kSplitters, key(kObjectWidthKey, n), c.keptWidth);
            // Records that the key is there, which the width can't tell: a stored width may equal
            // the default.
            c.saved = ini.valueExists(kSplitters, key(kObjectWidthKey, n));
        }
        c.visible = ini.readBool(kSplitters, key(kObjectShownKey, n), c.visible);
    }
    for (int n = 1; n < kParameterColumns; ++n) {
        ColumnLayout &c = sp.parameterTable[n];
        c.keptWidth = ini.readInteger(kSplitters, key(kParameterWidthKey, n), c.keptWidth);
        c.visible = ini.readBool(kSplitters, key(kParameterShownKey, n), c.visible);
    }
}

void readReport(const IniFile &ini, WorkstationSettings &s, GlobalTables &t)
{
    // A caption missing from the file is the one the tables hold.
    s.report.FieldNam = t.ColumnCaptions;
    // Decimals go straight into the shared tables, while captions go only into s.report and leave
    // t.ColumnCaptions as it was. A decimals key that is missing or out of range leaves the number
    // the tables already held.
    walkReportColumns(s.report, t, [&](const auto &row, std::size_t i, auto &into) {
        readNumberedIniSetting(ini, kReport, row, i, into);
    });
    // The report shows column order[i] at position i: anything but a permutation
    // would show a column twice and lose another, so the built-in order is used.
    std::array<int, kReportColumns> &order = s.report.OrderCol;
    if (!isPermutation(order))
        for (int i = 0; i < kReportColumns; ++i)
            order[i] = i;
}

void readMapPosition(const IniFile &ini, MapSection &m)
{
    // With FlagMap off the position stays at its defaults, even if the file still holds one from
    // an earlier session.
    m.FlagMap = ini.readBool(kMap, kMapLoadedKey, m.FlagMap);
    if (m.FlagMap)
        readIniSettings(ini, kMap, kMapPositionKeys, m);
}

void readFormWindow(const IniFile &ini, FormSection &f)
{
    f.InitMax = ini.readBool(kForm, kMaximizedKey, f.InitMax);
    if (!f.InitMax)
        readIniSettings(ini, kForm, kFormBoundsKeys, f);
    // Presets the state, so that a save straight after a load writes InitMax and the bounds as
    // they were read. Minimized can't come from the file.
    f.stateAtClose = f.InitMax ? WindowShowState::Maximized : WindowShowState::Normal;
    readIniSettings(ini, kForm, kFormPreviewKeys, f);
}

void readNames(const IniFile &ini, const QString &programDir, NamesSection &n)
{
    readIniSettings(ini, kNames, kNameKeys, n);
    for (QString *folder : {&n.Src, &n.Dst, &n.Mon})
        *folder = existingFolderOrEmpty(programDir, *folder);
}

// The report's [Form] keys, in file order: font, hot-water bands, report flags.
template <class Walk>
void walkFormReport(Walk &&walk)
{
    walk(kFormReportFontKeys);
    walk(kDayBandKeys);
    walk(kNightBandKeys);
    walk(kPercentBandKeys);
    walk(kFormReportKeys);
}

void readFormReport(const IniFile &ini, FormSection &f)
{
    // The lambda is generic because the row arrays differ in type: plain rows, numbered int rows
    // and numbered float rows.
    walkFormReport([&](const auto &rows) { readIniSettings(ini, kForm, rows, f); });
}

// ---- writing ----

void writeSplitters(IniFile &ini, const WorkstationSettings &s)
{
    const SplittersSection &sp = s.splitters;
    writeIniSettings(ini, kSplitters, kSplitterKeys, sp);
    for (int n = 1; n < kObjectListColumns; ++n) {
        const ColumnLayout &c = sp.objectList[n];
        ini.writeBool(kSplitters, key(kObjectShownKey, n), c.visible);
        // With TSist off, the widths of columns 8 to 30 are left out and those already in the file
        // stay as they are. The shown flags are written in either case.
        if (n < 8 || s.buttons.TSist)
            ini.writeInteger(kSplitters, key(kObjectWidthKey, n), layoutWidthAtClose(c));
    }
    // Must follow the loop: it replaces the width just written for column 12 by the kept one, so
    // 99 current and 75 kept ends as 75. It also writes that key when TSist is off.
    ini.writeInteger(kSplitters, key(kObjectWidthKey, 12), sp.objectList[12].keptWidth);
    for (int n = 1; n < kParameterColumns; ++n) {
        const ColumnLayout &c = sp.parameterTable[n];
        ini.writeBool(kSplitters, key(kParameterShownKey, n), c.visible);
        ini.writeInteger(kSplitters, key(kParameterWidthKey, n), layoutWidthAtClose(c));
    }
}

void writeReport(IniFile &ini, const WorkstationSettings &s, const GlobalTables &t)
{
    walkReportColumns(s.report, t, [&](const auto &row, std::size_t i, const auto &from) {
        writeNumberedIniSetting(ini, kReport, row, i, from);
    });
}

void writeMapPosition(IniFile &ini, const MapSection &m)
{
    // Written from the state at close, not from the FlagMap that was read. Without a map, Scale,
    // HorzPos and VertPos are not touched, and a position already in the file stays there.
    ini.writeBool(kMap, kMapLoadedKey, m.mapLoadedAtClose);
    if (m.mapLoadedAtClose)
        writeIniSettings(ini, kMap, kMapPositionKeys, m);
}

void writeFormWindow(IniFile &ini, const FormSection &f)
{
    // Three outcomes: maximized writes 1 and no bounds, normal writes 0 with the bounds, and
    // minimized writes 0 and leaves the last bounds in the file, since those of a minimized window
    // are no use at the next start.
    ini.writeBool(kForm, kMaximizedKey, f.stateAtClose == WindowShowState::Maximized);
    if (f.stateAtClose == WindowShowState::Normal)
        writeIniSettings(ini, kForm, kFormBoundsKeys, f);
    writeIniSettings(ini, kForm, kFormPreviewKeys, f);
}

void writeFormReport(IniFile &ini, const FormSection &f)
{
    walkFormReport([&](const auto &rows) { writeIniSettings(ini, kForm, rows, f); });
}

} // namespace

QString WorkstationIni::pathForExecutable(const QString &executablePath)
{
    // The suffix is what follows the last dot of the file name; a dot in a folder name doesn't
    // count. For Veltrano.exe it is 3 characters long, and 3 + 1 are cut to take the dot along.
    const QFileInfo info(executablePath);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? executablePath
                                          : executablePath.left(executablePath.size() - suffix.size() - 1);
    return base + QStringLiteral(".INI");
}

void WorkstationIni::read(const IniFile &ini, const QString &programDir, WorkstationSettings &s,
                          GlobalTables &tables)
{
    // Has to come first: each read below falls back to what the member holds, so values of an
    // earlier load would otherwise pass for defaults. The tables are not reset here; the caller
    // sets them up beforehand.
    s = WorkstationSettings::defaults(programDir);
    readSplitters(ini, s);
    readReport(ini, s, tables);
    readIniSettings(ini, kButtons, kButtonKeys, s.buttons);
    readMapPosition(ini, s.map);
    readFormWindow(ini, s.form);
    readIniSettings(ini, kError, kErrorKeys, s.error);
    // The longest period accepted is INT_MAX / 1000 = 2147483 seconds, which still fits an int
    // when turned into milliseconds.
    readIniSettings(ini, kTimer, kTimerKeys, s.timer);
    readNames(ini, programDir, s.names);
    readIniSettings(ini, kObmen, kObmenKeys, s.obmen);
    readIniSettings(ini, kTable, kTableKeys, s.table);
    readIniSettings(ini, kComboBox, kComboBoxKeys, s.comboBox);
    readIniSettings(ini, kMap, kMapColourKeys, s.map);
    readIniSettings(ini, kTable, kGroupColourKeys, s.table);
    readFormReport(ini, s.form);
    readIniSettings(ini, kPrint, kPrintKeys, s.print);
    readIniSettings(ini, kArhiv, kArhivKeys, s.arhiv);
    readIniSettings(ini, kSn, kSnKeys, s.sn);
    readIniSettings(ini, kVis, kVisKeys, s.vis);
    s.vis.password = unscrambleText(ini.readString(kVis, kPasswordKey));
}

void WorkstationIni::readDefaults(const QString &programDir, WorkstationSettings &s, GlobalTables &tables)
{
    // Never reloaded, so it holds no keys and every lookup in read falls back.
    const IniFile none{QString()};
    read(none, programDir, s, tables);
}

void WorkstationIni::write(IniFile &ini, const WorkstationSettings &s, const GlobalTables &tables)
{
    writeSplitters(ini, s);
    writeReport(ini, s, tables);
    writeIniSettings(ini, kButtons, kButtonKeys, s.buttons);
    writeMapPosition(ini, s.map);
    writeFormWindow(ini, s.form);
    writeIniSettings(ini, kError, kErrorKeys, s.error);
    writeIniSettings(ini, kTimer, kTimerKeys, s.timer);
    writeIniSettings(ini, kNames, kNameKeys, s.names);
    // Obmen's download keys follow its flags: all of them here, as they come in the file.
    writeIniSettings(ini, kObmen, kObmenKeys, s.obmen);
    writeIniSettings(ini, kTable, kTableKeys, s.table);
    writeIniSettings(ini, kComboBox, kComboBoxKeys, s.comboBox);
    // Second visit to Map, as the next line is to Table: in a new file these keys land behind the
    // ones written above, inside the same section.
    writeIniSettings(ini, kMap, kMapColourKeys, s.map);
    writeIniSettings(ini, kTable, kGroupColourKeys, s.table);
    writeFormReport(ini, s.form);
    writeIniSettings(ini, kPrint, kPrintKeys, s.print);
    writeIniSettings(ini, kArhiv, kArhivKeys, s.arhiv);
    writeIniSettings(ini, kSn, kSnKeys, s.sn);
    writeIniSettings(ini, kVis, kVisKeys, s.vis);
    ini.writeString(kVis, kPasswordKey, scrambleText(s.vis.password));
}

bool WorkstationIni::load(const QString &path, const QString &programDir, WorkstationSettings &s,
                          GlobalTables &tables, QString *error)
{
    platform::removeLeftoverTempsOf(path);   // a save the program was killed in
    IniFile ini(path);
    const bool ok = ini.reload();
    if (!ok && error)
        *error = ini.errorString();
    // Runs even after a failed reload, so s is filled in any case, with defaults where the file
    // gave nothing. Only the result tells the caller that the file could not be read.
    read(ini, programDir, s, tables);
    return ok;
}

bool WorkstationIni::save(const QString &path, const WorkstationSettings &s, const GlobalTables &tables,
                          QString *error)
{
    // The callback gets the file's present content and changes only the keys it writes, so foreign
    // sections and skipped keys survive. If that content can't be read, the save fails instead of
    // replacing it. The file is made owner-only because it holds the login and the password.
    return rewriteIniFile(path, [&](IniFile &ini) { write(ini, s, tables); }, /*ownerOnly=*/true, error);
}

} // namespace ws
