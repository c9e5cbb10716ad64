#include "workstation/core/workstationini.h"

#include "platform/inifile.h"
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
constexpr int kLeakMin = 2;
constexpr int kLeakMax = 100;

QString key(const char *name, int n) { return QString::fromLatin1(name) + QString::number(n); }

int readInRange(const IniFile &ini, const QString &section, const QString &name, int def, int lo, int hi)
{
    const int v = ini.readInteger(section, name, def);
    return (v < lo || v > hi) ? def : v;
}

// An existing folder, or empty: a stale batch or log folder is dropped at start.
QString existingFolderOrEmpty(const QString &programDir, const QString &stored)
{
    if (stored.isEmpty())
        return stored;
    return QFileInfo(resolveModulePath(programDir, stored)).isDir() ? stored : QString();
}

bool isPermutation(const std::array<int, kReportColumns> &order)
{
    std::array<bool, kReportColumns> seen{};
    for (int v : order) {
        if (v < 0 || v >= kReportColumns || seen[v])
            return false;
        seen[v] = true;
    }
    return true;
}

int layoutWidthAtClose(const ColumnLayout &c)
{
    return (c.visible && c.currentWidth >= 0) ? c.currentWidth : c.keptWidth;
}

// ---- reading, one piece per step of the documented order ----

void readSplitters(const IniFile &ini, WorkstationSettings &s)
{
    SplittersSection &sp = s.splitters;
    sp.Panel1Wdth = ini.readInteger(kSplitters, QStringLiteral("Panel1Wdth"), sp.Panel1Wdth);
    sp.WdthP1 = ini.readInteger(kSplitters, QStringLiteral("WdthP1"), sp.WdthP1);
    sp.Grpbox1Hgth = ini.readInteger(kSplitters, QStringLiteral("Grpbox1Hgth"), sp.Grpbox1Hgth);
    for (int n = 1; n < kObjectListColumns; ++n) {
        ColumnLayout &c = sp.objectList[n];
        if (n >= 2 && n <= 12)
            c.keptWidth = ini.readInteger(kSplitters, key("Str1_", n), c.keptWidth);
        c.visible = ini.readBool(kSplitters, key("VisStr1_", n), c.visible);
    }
    for (int n = 1; n < kParameterColumns; ++n) {
        ColumnLayout &c = sp.parameterTable[n];
        c.keptWidth = ini.readInteger(kSplitters, key("Str2_", n), c.keptWidth);
        c.visible = ini.readBool(kSplitters, key("VisStr2_", n), c.visible);
    }
}

void readReport(const IniFile &ini, WorkstationSettings &s, GlobalTables &t)
{
    std::array<int, kReportColumns> order{};
    for (int i = 0; i < kReportColumns; ++i) {
        order[i] = ini.readInteger(kReport, key("OrderCol_", i), i);
        s.report.FieldNam[i] = ini.readString(kReport, key("FieldNam_", i), t.ColumnCaptions[i]);
        t.ColumnDecimals[i] = readInRange(ini, kReport, key("AccuracyParameters_", i),
                                          t.ColumnDecimals[i], 0, kMaxDecimals);
    }
    // The report shows column order[i] at position i: anything but a permutation
    // would show a column twice and lose another, so the built-in order is used.
    if (!isPermutation(order))
        for (int i = 0; i < kReportColumns; ++i)
            order[i] = i;
    s.report.OrderCol = order;
}

void readButtonsWithoutGroups(const IniFile &ini, ButtonsSection &b)
{
    b.OTKL = ini.readBool(kButtons, QStringLiteral("OTKL"), b.OTKL);
    b.Detals = ini.readBool(kButtons, QStringLiteral("Detals"), b.Detals);
    b.TSist = ini.readBool(kButtons, QStringLiteral("TSist"), b.TSist);
    b.SizeFull = ini.readBool(kButtons, QStringLiteral("SizeFull"), b.SizeFull);
    b.Show = ini.readBool(kButtons, QStringLiteral("Show"), b.Show);
}

void readMapPosition(const IniFile &ini, MapSection &m)
{
    m.FlagMap = ini.readBool(kMap, QStringLiteral("FlagMap"), m.FlagMap);
    if (!m.FlagMap)
        return;
    m.Scale = ini.readInteger(kMap, QStringLiteral("Scale"), m.Scale);
    m.HorzPos = ini.readInteger(kMap, QStringLiteral("HorzPos"), m.HorzPos);
    m.VertPos = ini.readInteger(kMap, QStringLiteral("VertPos"), m.VertPos);
}

void readFormWindow(const IniFile &ini, FormSection &f)
{
    f.InitMax = ini.readBool(kForm, QStringLiteral("InitMax"), f.InitMax);
    if (!f.InitMax) {
        f.Width = ini.readInteger(kForm, QStringLiteral("Width"), f.Width);
        f.Height = ini.readInteger(kForm, QStringLiteral("Height"), f.Height);
        f.Left = ini.readInteger(kForm, QStringLiteral("Left"), f.Left);
        f.Top = ini.readInteger(kForm, QStringLiteral("Top"), f.Top);
    }
    f.stateAtClose = f.InitMax ? WindowShowState::Maximized : WindowShowState::Normal;
    f.Width13 = ini.readInteger(kForm, QStringLiteral("Width13"), f.Width13);
    f.Height13 = ini.readInteger(kForm, QStringLiteral("Height13"), f.Height13);
    f.Left13 = ini.readInteger(kForm, QStringLiteral("Left13"), f.Left13);
    f.Top13 = ini.readInteger(kForm, QStringLiteral("Top13"), f.Top13);
    f.QRzoom = ini.readInteger(kForm, QStringLiteral("QRzoom"), f.QRzoom);
}

void readTimer(const IniFile &ini, TimerSection &t)
{
    // A period below one second would make the timers spin.
    t.Period = readInRange(ini, kTimer, QStringLiteral("Period"), t.Period, 1, INT_MAX / 1000);
    t.Config = readInRange(ini, kTimer, QStringLiteral("Config"), t.Config, 1, INT_MAX / 1000);
    t.Errmes = readInRange(ini, kTimer, QStringLiteral("Errmes"), t.Errmes, 1, INT_MAX / 1000);
    t.F_errmes = ini.readBool(kTimer, QStringLiteral("F_errmes"), t.F_errmes);
    t.F_errsnd = ini.readBool(kTimer, QStringLiteral("F_errsnd"), t.F_errsnd);
    t.F_errfil = ini.readBool(kTimer, QStringLiteral("F_errfil"), t.F_errfil);
    t.FileSound = ini.readString(kTimer, QStringLiteral("FileSound"), t.FileSound);
    t.Sound = ini.readInteger(kTimer, QStringLiteral("Sound"), t.Sound);
}

void readNames(const IniFile &ini, const QString &programDir, NamesSection &n)
{
    n.Baz = ini.readString(kNames, QStringLiteral("Baz"), n.Baz);
    n.Map = ini.readString(kNames, QStringLiteral("Map"), n.Map);
    n.Pdu = ini.readString(kNames, QStringLiteral("Pdu"), n.Pdu);
    n.Dis = ini.readString(kNames, QStringLiteral("Dis"), n.Dis);
    n.Upd = ini.readString(kNames, QStringLiteral("Upd"), n.Upd);
    n.Dvz = ini.readString(kNames, QStringLiteral("Dvz"), n.Dvz);
    n.Src = existingFolderOrEmpty(programDir, ini.readString(kNames, QStringLiteral("Src"), n.Src));
    n.Dst = existingFolderOrEmpty(programDir, ini.readString(kNames, QStringLiteral("Dst"), n.Dst));
    n.Mon = existingFolderOrEmpty(programDir, ini.readString(kNames, QStringLiteral("Mon"), n.Mon));
}

struct BoolKey { const char *name; bool ObmenSection::*field; };
const BoolKey kObmenFlags[] = {
    {"F_obmen", &ObmenSection::F_obmen},       {"F_autorun", &ObmenSection::F_autorun},
    {"F_arhiv", &ObmenSection::F_arhiv},       {"F_integr", &ObmenSection::F_integr},
    {"F_rashod", &ObmenSection::F_rashod},     {"F_opros", &ObmenSection::F_opros},
    {"F_ArhClose", &ObmenSection::F_ArhClose}, {"F_ArhRead", &ObmenSection::F_ArhRead},
    {"F_Hdokach", &ObmenSection::F_Hdokach},   {"F_Ddokach", &ObmenSection::F_Ddokach},
    {"F_DdokShow", &ObmenSection::F_DdokShow}, {"F_CrtUS2", &ObmenSection::F_CrtUS2},
    {"F_ArhAsk", &ObmenSection::F_ArhAsk},     {"F_hr", &ObmenSection::F_hr},
    {"F_sb", &ObmenSection::F_sb},             {"F_wt", &ObmenSection::F_wt},
};

void readObmenFlags(const IniFile &ini, ObmenSection &o)
{
    for (const BoolKey &k : kObmenFlags)
        o.*k.field = ini.readBool(kObmen, QString::fromLatin1(k.name), o.*k.field);
    o.N_opros = ini.readInteger(kObmen, QStringLiteral("N_opros"), o.N_opros);
}

void readMapColours(const IniFile &ini, MapSection &m)
{
    for (int n = 1; n <= kStateKinds; ++n) {
        m.SchColor[n - 1] = ini.readInteger(kMap, key("SchColor_", n), m.SchColor[n - 1]);
        m.SchSize[n - 1] = ini.readInteger(kMap, key("SchSize_", n), m.SchSize[n - 1]);
    }
}

void readFormReport(const IniFile &ini, FormSection &f)
{
    f.OtchetSize = ini.readInteger(kForm, QStringLiteral("OtchetSize"), f.OtchetSize);
    f.OtchetFont = ini.readString(kForm, QStringLiteral("OtchetFont"), f.OtchetFont);
    f.OtchetHeight = ini.readInteger(kForm, QStringLiteral("OtchetHeight"), f.OtchetHeight);
    for (int i = 0; i < kHotWaterBands; ++i)
        f.Dt1min[i] = ini.readInteger(kForm, key("Dt1min", i), f.Dt1min[i]);
    for (int i = 0; i < kHotWaterBands; ++i)
        f.Nt1min[i] = ini.readInteger(kForm, key("Nt1min", i), f.Nt1min[i]);
    for (int i = 0; i < kHotWaterBands; ++i)
        f.Pt1min[i] = float(ini.readFloat(kForm, key("Pt1min", i), f.Pt1min[i]));
    f.OtchetMY = ini.readBool(kForm, QStringLiteral("OtchetMY"), f.OtchetMY);
    f.UtchPodm = ini.readInteger(kForm, QStringLiteral("UtchPodm"), f.UtchPodm);
    f.M2EqM1 = ini.readInteger(kForm, QStringLiteral("M2EqM1"), f.M2EqM1);
    f.Qpotreb = ini.readBool(kForm, QStringLiteral("Qpotreb"), f.Qpotreb);
    f.F_Srednee = ini.readBool(kForm, QStringLiteral("F_Srednee"), f.F_Srednee);
    f.F_t1LTt1min = ini.readBool(kForm, QStringLiteral("F_t1LTt1min"), f.F_t1LTt1min);
    f.F_SaveMon = ini.readBool(kForm, QStringLiteral("F_SaveMon"), f.F_SaveMon);
    f.F_EmptyPipe = ini.readBool(kForm, QStringLiteral("F_EmptyPipe"), f.F_EmptyPipe);
}

void readObmenDownloads(const IniFile &ini, ObmenSection &o)
{
    o.Dt_dok = ini.readString(kObmen, QStringLiteral("Dt_dok"), o.Dt_dok);
    o.TH_min = ini.readInteger(kObmen, QStringLiteral("TH_min"), o.TH_min);
    o.TD_hr = ini.readInteger(kObmen, QStringLiteral("TD_hr"), o.TD_hr);
    o.TD_min = ini.readInteger(kObmen, QStringLiteral("TD_min"), o.TD_min);
}

// ---- writing ----

void writeSplitters(IniFile &ini, const WorkstationSettings &s)
{
    const SplittersSection &sp = s.splitters;
    ini.writeInteger(kSplitters, QStringLiteral("Panel1Wdth"), sp.Panel1Wdth);
    ini.writeInteger(kSplitters, QStringLiteral("WdthP1"), sp.WdthP1);
    ini.writeInteger(kSplitters, QStringLiteral("Grpbox1Hgth"), sp.Grpbox1Hgth);
    for (int n = 1; n < kObjectListColumns; ++n) {
        const ColumnLayout &c = sp.objectList[n];
        ini.writeBool(kSplitters, key("VisStr1_", n), c.visible);
        if (n < 8 || s.buttons.TSist)
            ini.writeInteger(kSplitters, key("Str1_", n), layoutWidthAtClose(c));
    }
    ini.writeInteger(kSplitters, QStringLiteral("Str1_12"), sp.objectList[12].keptWidth);
    for (int n = 1; n < kParameterColumns; ++n) {
        const ColumnLayout &c = sp.parameterTable[n];
        ini.writeBool(kSplitters, key("VisStr2_", n), c.visible);
        ini.writeInteger(kSplitters, key("Str2_", n), layoutWidthAtClose(c));
    }
}

void writeReport(IniFile &ini, const WorkstationSettings &s, const GlobalTables &t)
{
    for (int i = 0; i < kReportColumns; ++i) {
        ini.writeInteger(kReport, key("OrderCol_", i), s.report.OrderCol[i]);
        ini.writeString(kReport, key("FieldNam_", i), s.report.FieldNam[i]);
        ini.writeInteger(kReport, key("AccuracyParameters_", i), t.ColumnDecimals[i]);
    }
}

void writeButtons(IniFile &ini, const ButtonsSection &b)
{
    ini.writeBool(kButtons, QStringLiteral("GrpShow"), b.GrpShow);
    ini.writeBool(kButtons, QStringLiteral("OTKL"), b.OTKL);
    ini.writeBool(kButtons, QStringLiteral("Detals"), b.Detals);
    ini.writeBool(kButtons, QStringLiteral("TSist"), b.TSist);
    ini.writeBool(kButtons, QStringLiteral("SizeFull"), b.SizeFull);
    ini.writeBool(kButtons, QStringLiteral("Show"), b.Show);
}

void writeMapPosition(IniFile &ini, const MapSection &m)
{
    ini.writeBool(kMap, QStringLiteral("FlagMap"), m.mapLoadedAtClose);
    if (!m.mapLoadedAtClose)
        return;
    ini.writeInteger(kMap, QStringLiteral("Scale"), m.Scale);
    ini.writeInteger(kMap, QStringLiteral("HorzPos"), m.HorzPos);
    ini.writeInteger(kMap, QStringLiteral("VertPos"), m.VertPos);
}

void writeFormWindow(IniFile &ini, const FormSection &f)
{
    ini.writeBool(kForm, QStringLiteral("InitMax"), f.stateAtClose == WindowShowState::Maximized);
    if (f.stateAtClose == WindowShowState::Normal) {
        ini.writeInteger(kForm, QStringLiteral("Width"), f.Width);
        ini.writeInteger(kForm, QStringLiteral("Height"), f.Height);
        ini.writeInteger(kForm, QStringLiteral("Left"), f.Left);
        ini.writeInteger(kForm, QStringLiteral("Top"), f.Top);
    }
    ini.writeInteger(kForm, QStringLiteral("Width13"), f.Width13);
    ini.writeInteger(kForm, QStringLiteral("Height13"), f.Height13);
    ini.writeInteger(kForm, QStringLiteral("Left13"), f.Left13);
    ini.writeInteger(kForm, QStringLiteral("Top13"), f.Top13);
    ini.writeInteger(kForm, QStringLiteral("QRzoom"), f.QRzoom);
}

void writeTimer(IniFile &ini, const TimerSection &t)
{
    ini.writeInteger(kTimer, QStringLiteral("Period"), t.Period);
    ini.writeInteger(kTimer, QStringLiteral("Config"), t.Config);
    ini.writeInteger(kTimer, QStringLiteral("Errmes"), t.Errmes);
    ini.writeBool(kTimer, QStringLiteral("F_errmes"), t.F_errmes);
    ini.writeBool(kTimer, QStringLiteral("F_errsnd"), t.F_errsnd);
    ini.writeBool(kTimer, QStringLiteral("F_errfil"), t.F_errfil);
    ini.writeString(kTimer, QStringLiteral("FileSound"), t.FileSound);
    ini.writeInteger(kTimer, QStringLiteral("Sound"), t.Sound);
}

void writeNames(IniFile &ini, const NamesSection &n)
{
    ini.writeString(kNames, QStringLiteral("Baz"), n.Baz);
    ini.writeString(kNames, QStringLiteral("Map"), n.Map);
    ini.writeString(kNames, QStringLiteral("Pdu"), n.Pdu);
    ini.writeString(kNames, QStringLiteral("Dis"), n.Dis);
    ini.writeString(kNames, QStringLiteral("Upd"), n.Upd);
    ini.writeString(kNames, QStringLiteral("Dvz"), n.Dvz);
    ini.writeString(kNames, QStringLiteral("Src"), n.Src);
    ini.writeString(kNames, QStringLiteral("Dst"), n.Dst);
    ini.writeString(kNames, QStringLiteral("Mon"), n.Mon);
}

void writeObmenFlags(IniFile &ini, const ObmenSection &o)
{
    for (const BoolKey &k : kObmenFlags)
        ini.writeBool(kObmen, QString::fromLatin1(k.name), o.*k.field);
    ini.writeInteger(kObmen, QStringLiteral("N_opros"), o.N_opros);
}

void writeMapColours(IniFile &ini, const MapSection &m)
{
    for (int n = 1; n <= kStateKinds; ++n) {
        ini.writeInteger(kMap, key("SchColor_", n), m.SchColor[n - 1]);
        ini.writeInteger(kMap, key("SchSize_", n), m.SchSize[n - 1]);
    }
}

void writeFormReport(IniFile &ini, const FormSection &f)
{
    ini.writeInteger(kForm, QStringLiteral("OtchetSize"), f.OtchetSize);
    ini.writeInteger(kForm, QStringLiteral("OtchetHeight"), f.OtchetHeight);
    for (int i = 0; i < kHotWaterBands; ++i)
        ini.writeInteger(kForm, key("Dt1min", i), f.Dt1min[i]);
    for (int i = 0; i < kHotWaterBands; ++i)
        ini.writeInteger(kForm, key("Nt1min", i), f.Nt1min[i]);
    for (int i = 0; i < kHotWaterBands; ++i)
        ini.writeFloat(kForm, key("Pt1min", i), f.Pt1min[i]);
    ini.writeString(kForm, QStringLiteral("OtchetFont"), f.OtchetFont);
    ini.writeBool(kForm, QStringLiteral("OtchetMY"), f.OtchetMY);
    ini.writeBool(kForm, QStringLiteral("Qsrednee"), f.Qsrednee);
    ini.writeInteger(kForm, QStringLiteral("UtchPodm"), f.UtchPodm);
    ini.writeInteger(kForm, QStringLiteral("M2EqM1"), f.M2EqM1);
    ini.writeBool(kForm, QStringLiteral("Qformula"), f.Qformula);
    ini.writeBool(kForm, QStringLiteral("Qpotreb"), f.Qpotreb);
    ini.writeBool(kForm, QStringLiteral("F_Srednee"), f.F_Srednee);
    ini.writeBool(kForm, QStringLiteral("F_t1LTt1min"), f.F_t1LTt1min);
    ini.writeBool(kForm, QStringLiteral("F_Seven"), f.F_Seven);
    ini.writeBool(kForm, QStringLiteral("F_SaveMon"), f.F_SaveMon);
    ini.writeBool(kForm, QStringLiteral("F_EmptyPipe"), f.F_EmptyPipe);
}

void writeObmenDownloads(IniFile &ini, const ObmenSection &o)
{
    ini.writeString(kObmen, QStringLiteral("Dt_dok"), o.Dt_dok);
    ini.writeInteger(kObmen, QStringLiteral("TH_min"), o.TH_min);
    ini.writeInteger(kObmen, QStringLiteral("TD_hr"), o.TD_hr);
    ini.writeInteger(kObmen, QStringLiteral("TD_min"), o.TD_min);
}

} // namespace

QString WorkstationIni::pathForExecutable(const QString &executablePath)
{
    const QFileInfo info(executablePath);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? executablePath
                                          : executablePath.left(executablePath.size() - suffix.size() - 1);
    return base + QStringLiteral(".INI");
}

void WorkstationIni::read(const IniFile &ini, const QString &programDir, WorkstationSettings &s,
                          GlobalTables &tables)
{
    s = WorkstationSettings::defaults(programDir);
    readSplitters(ini, s);
    readReport(ini, s, tables);
    readButtonsWithoutGroups(ini, s.buttons);
    readMapPosition(ini, s.map);
    readFormWindow(ini, s.form);
    s.error.Utechk = readInRange(ini, kError, QStringLiteral("Utechk"), s.error.Utechk, kLeakMin, kLeakMax);
    readTimer(ini, s.timer);
    readNames(ini, programDir, s.names);
    readObmenFlags(ini, s.obmen);
    s.table.SlctRow = ini.readInteger(kTable, QStringLiteral("SlctRow"), s.table.SlctRow);
    s.table.SlctCol = ini.readInteger(kTable, QStringLiteral("SlctCol"), s.table.SlctCol);
    for (size_t i = 0; i < s.comboBox.ItemInd.size(); ++i)
        s.comboBox.ItemInd[i] = ini.readInteger(kComboBox, key("ItemInd", ComboBoxSection::boxNumbers[i]),
                                                s.comboBox.ItemInd[i]);
    readMapColours(ini, s.map);
    for (int i = 0; i < 3; ++i)
        s.table.GrpColor[i] = ini.readInteger(kTable, key("GrpColor", i + 1), s.table.GrpColor[i]);
    s.table.View = ini.readInteger(kTable, QStringLiteral("View"), s.table.View);
    s.buttons.GrpShow = ini.readBool(kButtons, QStringLiteral("GrpShow"), s.buttons.GrpShow);
    readFormReport(ini, s.form);
    readObmenDownloads(ini, s.obmen);
    s.print.Day = ini.readInteger(kPrint, QStringLiteral("Day"), s.print.Day);
    s.arhiv.Day = ini.readInteger(kArhiv, QStringLiteral("Day"), s.arhiv.Day);
    s.arhiv.MaxCntErr = ini.readInteger(kArhiv, QStringLiteral("MaxCntErr"), s.arhiv.MaxCntErr);
    s.sn.Identificator = ini.readString(kSn, QStringLiteral("Identificator"));
    s.vis.login = ini.readString(kVis, QStringLiteral("login"));
    s.vis.password = unscrambleText(ini.readString(kVis, QStringLiteral("password")));
}

void WorkstationIni::readDefaults(const QString &programDir, WorkstationSettings &s, GlobalTables &tables)
{
    const IniFile none{QString()};
    read(none, programDir, s, tables);
}

void WorkstationIni::write(IniFile &ini, const WorkstationSettings &s, const GlobalTables &tables)
{
    writeSplitters(ini, s);
    writeReport(ini, s, tables);
    writeButtons(ini, s.buttons);
    writeMapPosition(ini, s.map);
    writeFormWindow(ini, s.form);
    ini.writeInteger(kError, QStringLiteral("Utechk"), s.error.Utechk);
    writeTimer(ini, s.timer);
    writeNames(ini, s.names);
    writeObmenFlags(ini, s.obmen);
    ini.writeInteger(kTable, QStringLiteral("SlctRow"), s.table.SlctRow);
    ini.writeInteger(kTable, QStringLiteral("View"), s.table.View);
    ini.writeInteger(kTable, QStringLiteral("SlctCol"), s.table.SlctCol);
    for (size_t i = 0; i < s.comboBox.ItemInd.size(); ++i)
        ini.writeInteger(kComboBox, key("ItemInd", ComboBoxSection::boxNumbers[i]), s.comboBox.ItemInd[i]);
    writeMapColours(ini, s.map);
    for (int i = 0; i < 3; ++i)
        ini.writeInteger(kTable, key("GrpColor", i + 1), s.table.GrpColor[i]);
    writeFormReport(ini, s.form);
    writeObmenDownloads(ini, s.obmen);
    ini.writeInteger(kPrint, QStringLiteral("Day"), s.print.Day);
    ini.writeInteger(kArhiv, QStringLiteral("Day"), s.arhiv.Day);
    ini.writeInteger(kArhiv, QStringLiteral("MaxCntErr"), s.arhiv.MaxCntErr);
    ini.writeString(kSn, QStringLiteral("Identificator"), s.sn.Identificator);
    ini.writeString(kVis, QStringLiteral("login"), s.vis.login);
    ini.writeString(kVis, QStringLiteral("password"), scrambleText(s.vis.password));
}

bool WorkstationIni::load(const QString &path, const QString &programDir, WorkstationSettings &s,
                          GlobalTables &tables, QString *error)
{
    IniFile ini(path);
    const bool ok = ini.reload();
    if (!ok && error)
        *error = ini.errorString();
    read(ini, programDir, s, tables);
    return ok;
}

bool WorkstationIni::save(const QString &path, const WorkstationSettings &s, const GlobalTables &tables,
                          QString *error)
{
    IniFile ini(path);
    if (!ini.reload()) {
        // Never replace a file we could not read: its unknown keys would be lost.
        if (error)
            *error = ini.errorString();
        return false;
    }
    write(ini, s, tables);
    if (!ini.save(/*ownerOnly=*/true)) {
        if (error)
            *error = ini.errorString();
        return false;
    }
    return true;
}

} // namespace ws
