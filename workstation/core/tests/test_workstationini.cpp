// The settings file: defaults of a first start, the value rules, checked values, the
// write order and content, the secrets, and a round trip in code page 1251.
#include "platform/codepage.h"
#include "platform/inifile.h"
#include "workstation/core/globaltables.h"
#include "workstation/core/secrettext.h"
#include "workstation/core/workstationini.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ws;

namespace {

// Each test gets its own temporary folder, which also stands for the program folder, so the tests
// share no file. Every load fills s afresh, because reading starts from the defaults, but tables
// is set up only once per test: what an earlier load put there is still there at the next.
struct IniFixture : ::testing::Test {
    QTemporaryDir dir;
    GlobalTables tables;
    WorkstationSettings s;
    void SetUp() override { InitMainTables(tables); }
    QString iniPath() const { return dir.filePath(QStringLiteral("veltrano.INI")); }
    // Opening with WriteOnly truncates, so a second call in a test replaces the whole file instead
    // of adding to it. The bytes go in unchanged, with no code page conversion. A failed ASSERT
    // leaves only this helper, not the test that called it.
    void writeRaw(const QByteArray &bytes)
    {
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The result of the load is not looked at: tests without a file use this helper too and check
    // only the values. Passing the temporary folder as the program folder makes relative folder
    // names resolve inside it.
    void load() { WorkstationIni::load(iniPath(), dir.path(), s, tables); }
    // Gives the bytes on the disk, before IniFile decodes anything. A file that can't be opened
    // comes back empty, so a check that some text is absent proves little unless another check
    // finds text that is present.
    QByteArray fileBytes() const
    {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

TEST(WorkstationIniPath, ExecutablePathWithIniExtension)
{
    // The first path has no suffix and just gets .INI appended; in the second the three letters of
    // exe and the dot before them are cut off first.
    EXPECT_EQ(WorkstationIni::pathForExecutable("/opt/Veltrano/veltrano"), "/opt/Veltrano/veltrano.INI");
    EXPECT_EQ(WorkstationIni::pathForExecutable("/opt/Veltrano/Veltrano.exe"), "/opt/Veltrano/Veltrano.INI");
}

TEST_F(IniFixture, MissingFileGivesEveryDefault)
{
    load();
    const SplittersSection &sp = s.splitters;
    EXPECT_EQ(sp.Panel1Wdth, 465);
    EXPECT_EQ(sp.WdthP1, 465);
    EXPECT_EQ(sp.Grpbox1Hgth, 256);
    // Index 0 is a filler, as columns are numbered from 1. Columns 1 and 13 to 30 are at -1, and
    // the reading code never looks for their widths.
    const int objectWidths[31] = {0, -1, 115, 115, 50, 65, 65, 65, 115, 40, 50, 50, 75,
                                  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    for (int n = 1; n <= 30; ++n) {
        EXPECT_EQ(sp.objectList[n].keptWidth, objectWidths[n]) << n;
        EXPECT_EQ(sp.objectList[n].visible, n != 9 && n != 11) << n;
    }
    const int parameterWidths[9] = {0, 70, 40, 40, 40, 40, 40, 40, 80};
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(sp.parameterTable[n].keptWidth, parameterWidths[n]) << n;
        EXPECT_EQ(sp.parameterTable[n].visible, n != 6 && n != 7) << n;
    }
    const int decimals[24] = {0, 0, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2};
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(s.report.OrderCol[i], i);
        EXPECT_EQ(s.report.FieldNam[i], tables.ColumnCaptions[i]);
        EXPECT_EQ(tables.ColumnDecimals[i], decimals[i]) << i;
    }
    // The loop above compares two members with each other and would pass if both were wrong in the
    // same way, so two captions are also compared with fixed text.
    EXPECT_EQ(s.report.FieldNam[2], QStringLiteral("Тепло, Гкал"));
    EXPECT_EQ(s.report.FieldNam[0], QString());

    EXPECT_TRUE(s.buttons.OTKL);
    EXPECT_TRUE(s.buttons.Detals);
    EXPECT_TRUE(s.buttons.TSist);
    EXPECT_FALSE(s.buttons.SizeFull);
    EXPECT_FALSE(s.buttons.Show);
    EXPECT_FALSE(s.buttons.GrpShow);

    EXPECT_FALSE(s.map.FlagMap);
    EXPECT_EQ(s.map.Scale, 0);
    EXPECT_EQ(s.map.HorzPos, 0);
    EXPECT_EQ(s.map.VertPos, 0);
    EXPECT_EQ(s.map.SchColor, (std::array<int, 5>{0xC0C0C0, 0, 0x00FF00, 0x00FFFF, 0x0000FF}));
    EXPECT_EQ(s.map.SchSize, (std::array<int, 5>{0, 1, 0, 1, 1}));

    const FormSection &f = s.form;
    EXPECT_TRUE(f.InitMax);
    EXPECT_EQ(f.Width, 683);
    EXPECT_EQ(f.Height, 528);
    EXPECT_EQ(f.Left, 205);
    EXPECT_EQ(f.Top, 118);
    EXPECT_EQ(f.Width13, 648);
    EXPECT_EQ(f.Height13, 514);
    EXPECT_EQ(f.Left13, 146);
    EXPECT_EQ(f.Top13, 126);
    EXPECT_EQ(f.QRzoom, 100);
    EXPECT_EQ(f.OtchetSize, 8);
    EXPECT_EQ(f.OtchetFont, "Arial");
    EXPECT_EQ(f.OtchetHeight, 16);
    EXPECT_EQ(f.Dt1min, (std::array<int, 6>{40, 42, 45, 48, 51, 54}));
    EXPECT_EQ(f.Nt1min, (std::array<int, 6>{40, 0, 43, 46, 49, 52}));
    EXPECT_EQ(f.Pt1min, (std::array<float, 6>{100, 50, 40, 30, 20, 10}));
    EXPECT_FALSE(f.OtchetMY);
    EXPECT_EQ(f.UtchPodm, 0);
    EXPECT_EQ(f.M2EqM1, 0);
    EXPECT_FALSE(f.Qpotreb);
    EXPECT_FALSE(f.F_Srednee);
    EXPECT_FALSE(f.F_t1LTt1min);
    EXPECT_FALSE(f.F_SaveMon);
    EXPECT_FALSE(f.F_EmptyPipe);
    EXPECT_FALSE(f.Qsrednee);
    EXPECT_FALSE(f.Qformula);
    EXPECT_FALSE(f.F_Seven);

    EXPECT_EQ(s.error.Utechk, 2);
    EXPECT_EQ(s.timer.Period, 5);
    EXPECT_EQ(s.timer.Config, 5);
    EXPECT_EQ(s.timer.Errmes, 30);
    EXPECT_FALSE(s.timer.F_errmes);
    EXPECT_TRUE(s.timer.F_errsnd);
    EXPECT_FALSE(s.timer.F_errfil);
    EXPECT_EQ(s.timer.FileSound, QDir(dir.path()).filePath("Sound/error.wav"));
    EXPECT_EQ(s.timer.Sound, 0);

    EXPECT_EQ(s.names.Baz, "Program\\DataBase\\ZoveZuve.db");
    EXPECT_EQ(s.names.Map, "Map\\Karta\\Karta.dir");
    EXPECT_EQ(s.names.Pdu, "Program\\tarvimonel");
    EXPECT_EQ(s.names.Dis, "Program\\divivororur");
    EXPECT_EQ(s.names.Upd, "Program\\sklavor");
    EXPECT_EQ(s.names.Dvz, "Arhiv\\");
    EXPECT_TRUE(s.names.Src.isEmpty());
    EXPECT_TRUE(s.names.Dst.isEmpty());
    EXPECT_TRUE(s.names.Mon.isEmpty());

    const ObmenSection &o = s.obmen;
    EXPECT_FALSE(o.F_obmen);
    EXPECT_FALSE(o.F_autorun);
    EXPECT_TRUE(o.F_arhiv);
    EXPECT_TRUE(o.F_integr);
    EXPECT_FALSE(o.F_rashod);
    EXPECT_FALSE(o.F_opros);
    EXPECT_FALSE(o.F_ArhClose);
    EXPECT_FALSE(o.F_ArhRead);
    EXPECT_FALSE(o.F_Hdokach);
    EXPECT_FALSE(o.F_Ddokach);
    EXPECT_FALSE(o.F_DdokShow);
    EXPECT_TRUE(o.F_CrtUS2);
    EXPECT_FALSE(o.F_ArhAsk);
    EXPECT_TRUE(o.F_hr);
    EXPECT_TRUE(o.F_sb);
    EXPECT_FALSE(o.F_wt);
    EXPECT_EQ(o.N_opros, 0);
    EXPECT_TRUE(o.Dt_dok.isEmpty());
    EXPECT_EQ(o.TH_min, 10);
    EXPECT_EQ(o.TD_hr, 12);
    EXPECT_EQ(o.TD_min, 30);

    EXPECT_EQ(s.table.SlctRow, 1);
    EXPECT_EQ(s.table.SlctCol, 2);
    EXPECT_EQ(s.table.GrpColor, (std::array<int, 3>{0xA2FFA2, 0xA2A2FF, 0x80FFFF}));
    EXPECT_EQ(s.table.View, 1);
    EXPECT_EQ(s.comboBox.ItemInd, (std::array<int, 6>{}));
    EXPECT_EQ(s.print.Day, 25);
    EXPECT_EQ(s.arhiv.Day, 25);
    EXPECT_EQ(s.arhiv.MaxCntErr, 16384);
    EXPECT_TRUE(s.sn.Identificator.isEmpty());
    EXPECT_TRUE(s.vis.login.isEmpty());
    EXPECT_TRUE(s.vis.password.isEmpty());
}

TEST_F(IniFixture, DefaultsWithoutAnyFileAreThoseOfAMissingFile)
{
    load();
    GlobalTables otherTables;
    InitMainTables(otherTables);
    WorkstationSettings d;
    // This runs the same reading code over an IniFile that was never loaded. It gets its own
    // tables, so nothing the first load did can show up in the result.
    WorkstationIni::readDefaults(dir.path(), d, otherTables);
    for (int j = 0; j < kReportColumns; ++j) {
        EXPECT_EQ(d.report.OrderCol[size_t(j)], j) << j;
        EXPECT_EQ(d.report.FieldNam[size_t(j)], s.report.FieldNam[size_t(j)]) << j;
        EXPECT_EQ(d.report.FieldNam[size_t(j)], builtinColumnCaptions()[size_t(j)]) << j;
        EXPECT_EQ(otherTables.ColumnDecimals[size_t(j)], tables.ColumnDecimals[size_t(j)]) << j;
    }
    EXPECT_EQ(d.report.FieldNam[2], QStringLiteral("Тепло, Гкал"));
    EXPECT_EQ(d.form.OtchetFont, s.form.OtchetFont);
    EXPECT_EQ(d.form.OtchetSize, s.form.OtchetSize);
    EXPECT_EQ(d.form.OtchetHeight, s.form.OtchetHeight);
    EXPECT_EQ(d.names.Dvz, s.names.Dvz);
    EXPECT_EQ(d.arhiv.MaxCntErr, s.arhiv.MaxCntErr);
}

TEST_F(IniFixture, GarbageReadsDefaultHexIsReadAndBoolIsAnyNonZero)
{
    // The bad values sit on keys whose defaults tell the outcomes apart: F_errsnd is on by
    // default, so zz read as off would show, and Period would be 0 instead of 5 if abc counted as
    // zero. InitMax=0 is needed for Width to be read at all.
    writeRaw("[Timer]\r\nPeriod=abc\r\nConfig=0x10\r\nF_errsnd=zz\r\nF_errmes=7\r\n"
             "[Map]\r\nSchColor_3=0xFF00FF\r\nSchSize_2=x1\r\n"
             "[Form]\r\nPt1min0=12,5\r\nPt1min1=7.25\r\nPt1min2=oops\r\nInitMax=0\r\nWidth=800\r\n");
    load();
    EXPECT_EQ(s.timer.Period, 5);
    EXPECT_EQ(s.timer.Config, 16);
    EXPECT_TRUE(s.timer.F_errsnd);
    EXPECT_TRUE(s.timer.F_errmes);
    EXPECT_EQ(s.map.SchColor[2], 0xFF00FF);
    EXPECT_EQ(s.map.SchSize[1], 1);
    // Both a decimal comma and a decimal point are accepted, as in 12,5 and 7.25. The word oops
    // gives the default of the third band, 40.
    EXPECT_FLOAT_EQ(s.form.Pt1min[0], 12.5f);
    EXPECT_FLOAT_EQ(s.form.Pt1min[1], 7.25f);
    EXPECT_FLOAT_EQ(s.form.Pt1min[2], 40.0f);
    EXPECT_FALSE(s.form.InitMax);
    EXPECT_EQ(s.form.Width, 800);
    EXPECT_EQ(s.form.Height, 528);
}

TEST_F(IniFixture, ValuesThatWouldBreakTheProgramFallBackToDefaults)
{
    // Report order with 3 twice (and 4 lost), zero and negative periods, leak
    // thresholds outside 2..100, absurd decimals.
    QByteArray text = "[Report]\r\n";
    // Position i gets 23 - i, except that position 4 gets 3 instead of 19. Position 20 gets 23 -
    // 20 = 3 too, so 3 comes twice and 19 not at all. Each number is within 0 to 23 by itself;
    // only the check of the whole order can refuse it.
    for (int i = 0; i < 24; ++i)
        text += "OrderCol_" + QByteArray::number(i) + "=" + QByteArray::number(i == 4 ? 3 : 23 - i) + "\r\n";
    text += "AccuracyParameters_5=-1\r\nAccuracyParameters_6=1000\r\nAccuracyParameters_7=6\r\n";
    text += "[Timer]\r\nPeriod=0\r\nConfig=-3\r\nErrmes=0\r\n[Error]\r\nUtechk=1\r\n";
    writeRaw(text);
    load();
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(s.report.OrderCol[i], i);
    // The accepted decimals are 0 to 10: -1 and 1000 leave the 3 that the tables held, and 6 is
    // taken.
    EXPECT_EQ(tables.ColumnDecimals[5], 3);
    EXPECT_EQ(tables.ColumnDecimals[6], 3);
    EXPECT_EQ(tables.ColumnDecimals[7], 6);
    EXPECT_EQ(s.timer.Period, 5);
    EXPECT_EQ(s.timer.Config, 5);
    EXPECT_EQ(s.timer.Errmes, 30);
    EXPECT_EQ(s.error.Utechk, 2);

    writeRaw("[Error]\r\nUtechk=150\r\n");
    load();
    EXPECT_EQ(s.error.Utechk, 2);
    // 100 is the last leak value still accepted. Only two positions of the order are given; the
    // other 22 keep their own numbers, so swapping 0 and 1 still yields every column once.
    writeRaw("[Error]\r\nUtechk=100\r\n[Report]\r\nOrderCol_0=1\r\nOrderCol_1=0\r\n");
    load();
    EXPECT_EQ(s.error.Utechk, 100);
    EXPECT_EQ(s.report.OrderCol[0], 1);   // a real permutation is kept
    EXPECT_EQ(s.report.OrderCol[1], 0);
}

TEST_F(IniFixture, MapPositionOnlyWithFlagMapAndBoundsOnlyWithoutInitMax)
{
    writeRaw("[Map]\r\nFlagMap=0\r\nScale=3\r\nHorzPos=40\r\nVertPos=50\r\n"
             "[Form]\r\nInitMax=1\r\nWidth=900\r\n");
    load();
    EXPECT_EQ(s.map.Scale, 0);
    EXPECT_EQ(s.map.HorzPos, 0);
    EXPECT_EQ(s.form.Width, 683);

    writeRaw("[Map]\r\nFlagMap=1\r\nScale=3\r\nHorzPos=40\r\nVertPos=50\r\n");
    load();
    EXPECT_EQ(s.map.Scale, 3);
    EXPECT_EQ(s.map.HorzPos, 40);
    EXPECT_EQ(s.map.VertPos, 50);
}

TEST_F(IniFixture, StaleFoldersAreDroppedAndExistingOnesKept)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath("Mon"));
    writeRaw("[Names]\r\nSrc=NoSuchFolder\\\r\nDst=/no/such/folder\r\nMon=Mon\\\r\n");
    load();
    EXPECT_TRUE(s.names.Src.isEmpty());
    EXPECT_TRUE(s.names.Dst.isEmpty());
    // The stored text is kept as it was, backslash included; the resolved path serves only for the
    // check that the folder exists.
    EXPECT_EQ(s.names.Mon, "Mon\\");
}

TEST_F(IniFixture, UnreadOptionsStartOffAndAreWrittenAsZero)
{
    // These three keys are written but not read. The file says 1, the load leaves the options off,
    // and the save then overwrites the 1 with 0.
    writeRaw("[Form]\r\nQsrednee=1\r\nQformula=1\r\nF_Seven=1\r\n");
    load();
    EXPECT_FALSE(s.form.Qsrednee);
    EXPECT_FALSE(s.form.Qformula);
    EXPECT_FALSE(s.form.F_Seven);
    ASSERT_TRUE(WorkstationIni::save(iniPath(), s, tables));
    IniFile ini(iniPath());
    EXPECT_EQ(ini.readString("Form", "Qsrednee"), "0");
    EXPECT_EQ(ini.readString("Form", "Qformula"), "0");
    EXPECT_EQ(ini.readString("Form", "F_Seven"), "0");
}

TEST_F(IniFixture, FirstCloseWritesACompleteFileInTheDocumentedOrder)
{
    // There is no file yet, so the order found below is set by the writing code alone and not by
    // lines that were already there.
    load();
    ASSERT_TRUE(WorkstationIni::save(iniPath(), s, tables));
    IniFile ini(iniPath());
    // A section stands where its first key was written. Map and Table are written in two goes, yet
    // each appears once, at its first place.
    EXPECT_EQ(ini.sections(), (QStringList{"Splitters", "Report", "Buttons", "Map", "Form", "Error", "Timer",
                                           "Names", "Obmen", "Table", "ComboBox", "Print", "Arhiv", "SN", "VIS"}));
    QStringList splitters = {"Panel1Wdth", "WdthP1", "Grpbox1Hgth"};
    // The shown flag comes before the width of the same column. Str1_12 is written a second time
    // after the loop, but that only changes the value of a key already there, so it adds no entry
    // here.
    for (int n = 1; n <= 30; ++n)
        splitters << QStringLiteral("VisStr1_%1").arg(n) << QStringLiteral("Str1_%1").arg(n);
    for (int n = 1; n <= 8; ++n)
        splitters << QStringLiteral("VisStr2_%1").arg(n) << QStringLiteral("Str2_%1").arg(n);
    EXPECT_EQ(ini.keys("Splitters"), splitters);
    EXPECT_EQ(ini.keys("Buttons"), (QStringList{"GrpShow", "OTKL", "Detals", "TSist", "SizeFull", "Show"}));
    EXPECT_EQ(ini.keys("Table"), (QStringList{"SlctRow", "View", "SlctCol", "GrpColor1", "GrpColor2", "GrpColor3"}));
    // No map loaded: FlagMap 0 and no position.
    QStringList map = {"FlagMap"};
    for (int n = 1; n <= 5; ++n)
        map << QStringLiteral("SchColor_%1").arg(n) << QStringLiteral("SchSize_%1").arg(n);
    EXPECT_EQ(ini.keys("Map"), map);
    // Maximized: InitMax 1 and no bounds.
    QStringList form = {"InitMax", "Width13", "Height13", "Left13", "Top13", "QRzoom", "OtchetSize", "OtchetHeight"};
    // Each band list is finished before the next begins and is numbered from 0, unlike the map
    // states above, where colour and size alternate and the numbers start at 1.
    for (const char *band : {"Dt1min", "Nt1min", "Pt1min"})
        for (int i = 0; i < 6; ++i)
            form << QString::fromLatin1(band) + QString::number(i);
    form << "OtchetFont" << "OtchetMY" << "Qsrednee" << "UtchPodm" << "M2EqM1" << "Qformula" << "Qpotreb"
         << "F_Srednee" << "F_t1LTt1min" << "F_Seven" << "F_SaveMon" << "F_EmptyPipe";
    EXPECT_EQ(ini.keys("Form"), form);
    // 17 keys from F_obmen to N_opros and 4 more from Dt_dok to TD_min.
    EXPECT_EQ(ini.keys("Obmen").size(), 17 + 4);
    EXPECT_EQ(ini.keys("Report").size(), 72);
    EXPECT_EQ(ini.keys("Names"), (QStringList{"Baz", "Map", "Pdu", "Dis", "Upd", "Dvz", "Src", "Dst", "Mon"}));
    // No box has the number 2, so the six entries are numbered 1 and 3 to 7.
    EXPECT_EQ(ini.keys("ComboBox"),
              (QStringList{"ItemInd1", "ItemInd3", "ItemInd4", "ItemInd5", "ItemInd6", "ItemInd7"}));
    EXPECT_EQ(ini.readString("Splitters", "VisStr1_9"), "0");
    EXPECT_EQ(ini.readString("Splitters", "Str1_13"), "-1");
    EXPECT_EQ(ini.readString("Form", "InitMax"), "1");
    // Owner-only: the file carries the regional-system credentials.
    EXPECT_EQ(QFile::permissions(iniPath()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

TEST_F(IniFixture, ColumnWidthsAtClose)
{
    load();
    s.splitters.objectList[3].currentWidth = 200;   // shown: its current width
    s.splitters.objectList[9].currentWidth = 77;    // hidden by default: kept width
    s.splitters.objectList[12].currentWidth = 99;   // written again from the kept width
    s.splitters.parameterTable[1].currentWidth = 71;
    ASSERT_TRUE(WorkstationIni::save(iniPath(), s, tables));
    IniFile ini(iniPath());
    EXPECT_EQ(ini.readInteger("Splitters", "Str1_3", 0), 200);
    EXPECT_EQ(ini.readInteger("Splitters", "Str1_9", 0), 40);
    // The loop first writes 99 for column 12; the line after the loop puts the kept 75 in its
    // place.
    EXPECT_EQ(ini.readInteger("Splitters", "Str1_12", 0), 75);
    EXPECT_EQ(ini.readInteger("Splitters", "Str2_1", 0), 71);

    // Heat-system columns off: Str1_8 ... Str1_30 are not written (Str1_12 still is).
    QFile::remove(iniPath());
    // The file is removed first because save keeps the keys it doesn't write: the old Str1_8 to
    // Str1_30 would otherwise still be found.
    s.buttons.TSist = false;
    ASSERT_TRUE(WorkstationIni::save(iniPath(), s, tables));
    IniFile off(iniPath());
    EXPECT_TRUE(off.valueExists("Splitters", "Str1_7"));
    EXPECT_FALSE(off.valueExists("Splitters", "Str1_8"));
    EXPECT_FALSE(off.valueExists("Splitters", "Str1_30"));
    EXPECT_TRUE(off.valueExists("Splitters", "Str1_12"));
}

TEST_F(IniFixture, MinimizedAtCloseWritesInitMaxZeroAndKeepsTheLastBounds)
{
    writeRaw("[Form]\r\nInitMax=0\r\nWidth=800\r\nHeight=600\r\nLeft=10\r\nTop=20\r\n"
             "[Map]\r\nFlagMap=1\r\nScale=2\r\nHorzPos=5\r\nVertPos=6\r\n");
    load();
    // Minimized is neither Maximized nor Normal: InitMax becomes 0 and the four bounds are not
    // written, so those already in the file stay.
    s.form.stateAtClose = WindowShowState::Minimized;
    s.form.Width = 1;   // whatever the window had: not written while minimized
    s.map.mapLoadedAtClose = false;
    s.map.Scale = 9;
    ASSERT_TRUE(WorkstationIni::save(iniPath(), s, tables));
    // Loading resets s to the defaults first, so the 800 below comes from the file and not from
    // memory, where Width is 1.
    load();
    EXPECT_FALSE(s.form.InitMax);
    EXPECT_EQ(s.form.Width, 800);
    EXPECT_EQ(s.form.Top, 20);
    // FlagMap is now 0, so a load would skip Scale and the file has to be asked directly. The
    // fallback -1 can't be mistaken for the 2 in the file or the 9 in memory.
    IniFile ini(iniPath());
    EXPECT_EQ(ini.readString("Map", "FlagMap"), "0");
    EXPECT_EQ(ini.readInteger("Map", "Scale", -1), 2);   // left as it was
}

TEST_F(IniFixture, RoundTripKeepsEveryValueAndWritesCyrillicAs1251)
{
    load();
    s.report.FieldNam[0] = QStringLiteral("Улица");
    s.report.OrderCol = {23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    tables.ColumnDecimals[19] = 2;
    s.names.Baz = QStringLiteral("База\\Диспетчер.db");
    s.names.Dvz = QStringLiteral("Архив\\");
    s.vis.login = QStringLiteral("Диспетчер");
    // The characters =, ;, [ and ] have a meaning in INI files, so this password tests that the
    // stored form gets through the format whole.
    s.vis.password = QStringLiteral("пароль=;[x]");
    s.sn.Identificator = hashStartupPassword(QStringLiteral("Ключ"));
    s.form.OtchetFont = QStringLiteral("Liberation Sans");
    s.form.Pt1min[3] = 33.5f;
    // Needed for Left to be written at all; in the same way mapLoadedAtClose below is needed for
    // Scale.
    s.form.stateAtClose = WindowShowState::Normal;
    s.form.Left = -8;
    s.map.mapLoadedAtClose = true;
    s.map.Scale = 4;
    s.map.SchColor[4] = 0x123456;
    s.buttons.GrpShow = true;
    s.buttons.OTKL = false;
    s.obmen.F_wt = true;
    s.obmen.Dt_dok = QStringLiteral("14.02.24");
    s.timer.Errmes = 45;
    s.table.View = 2;
    s.comboBox.ItemInd[5] = 3;
    s.splitters.objectList[5].visible = false;
    ASSERT_TRUE(WorkstationIni::save(iniPath(), s, tables));

    const QByteArray bytes = fileBytes();
    // The bytes are checked directly, since reading back through IniFile would not show a wrong
    // code page that was used both ways.
    EXPECT_TRUE(bytes.contains("FieldNam_0=\xD3\xEB\xE8\xF6\xE0\r\n"));          // Улица
    EXPECT_TRUE(bytes.contains("login=\xC4\xE8\xF1\xEF\xE5\xF2\xF7\xE5\xF0\r\n")); // Диспетчер
    EXPECT_FALSE(bytes.contains(codepage::toCp1251(QStringLiteral("пароль"))));
    EXPECT_FALSE(bytes.contains(codepage::toCp1251(QStringLiteral("Ключ"))));

    const WorkstationSettings written = s;
    GlobalTables again;
    InitMainTables(again);
    WorkstationSettings back;
    WorkstationIni::load(iniPath(), dir.path(), back, again);
    EXPECT_EQ(back.report.FieldNam[0], written.report.FieldNam[0]);
    EXPECT_EQ(back.report.OrderCol, written.report.OrderCol);
    EXPECT_EQ(again.ColumnDecimals[19], 2);
    EXPECT_EQ(back.names.Baz, written.names.Baz);
    EXPECT_EQ(back.names.Dvz, written.names.Dvz);
    EXPECT_EQ(back.vis.login, written.vis.login);
    EXPECT_EQ(back.vis.password, written.vis.password);
    EXPECT_TRUE(verifyStartupPassword(back.sn.Identificator, QStringLiteral("Ключ")));
    EXPECT_EQ(back.form.OtchetFont, written.form.OtchetFont);
    EXPECT_FLOAT_EQ(back.form.Pt1min[3], 33.5f);
    EXPECT_FALSE(back.form.InitMax);
    EXPECT_EQ(back.form.Left, -8);
    EXPECT_TRUE(back.map.FlagMap);
    EXPECT_EQ(back.map.Scale, 4);
    EXPECT_EQ(back.map.SchColor[4], 0x123456);
    EXPECT_TRUE(back.buttons.GrpShow);
    EXPECT_FALSE(back.buttons.OTKL);
    EXPECT_TRUE(back.obmen.F_wt);
    EXPECT_EQ(back.obmen.Dt_dok, written.obmen.Dt_dok);
    EXPECT_EQ(back.timer.Errmes, 45);
    EXPECT_EQ(back.table.View, 2);
    EXPECT_EQ(back.comboBox.ItemInd[5], 3);
    EXPECT_FALSE(back.splitters.objectList[5].visible);
}

// A full file (every key, none at its default) read and written back, over itself or
// into a new file, is the same file byte for byte: each key is read into the member it is
// written from.
TEST_F(IniFixture, AFullFileReadAndWrittenBackIsTheSameFile)
{
    load();
    s.splitters.Panel1Wdth = 301;
    s.splitters.WdthP1 = 302;
    s.splitters.Grpbox1Hgth = 303;
    // Widths as the window hands them over at close; column 1's and those past 12 are
    // never read, so they are the file's -1.
    for (int n = 1; n < kObjectListColumns; ++n) {
        const int width = (n >= 2 && n <= 12) ? 40 + n : -1;
        // Kept and current width are equal because the save writes the current width of a shown
        // column and the kept width of a hidden one; either way the file gets the same number, 42
        // for column 2. Every third column is hidden.
        s.splitters.objectList[n] = {width, n % 3 != 0, width};
    }
    for (int n = 1; n < kParameterColumns; ++n)
        s.splitters.parameterTable[n] = {60 + n, n % 2 == 0, 60 + n};
    for (int i = 0; i < kReportColumns; ++i) {
        s.report.OrderCol[i] = kReportColumns - 1 - i;
        s.report.FieldNam[i] = QStringLiteral("Поле %1").arg(i);
        tables.ColumnDecimals[i] = i % 7;
    }
    s.buttons = {false, false, true, true, true, true};
    s.map.mapLoadedAtClose = true;
    s.map.Scale = 3;
    s.map.HorzPos = 120;
    s.map.VertPos = 240;
    for (int n = 0; n < kStateKinds; ++n) {
        s.map.SchColor[n] = 0x102030 + n;
        s.map.SchSize[n] = n + 2;
    }
    s.form.stateAtClose = WindowShowState::Normal;
    s.form.Width = 1001, s.form.Height = 702, s.form.Left = -4, s.form.Top = 5;
    s.form.Width13 = 701, s.form.Height13 = 502, s.form.Left13 = 11, s.form.Top13 = 12, s.form.QRzoom = 150;
    s.form.OtchetSize = 9, s.form.OtchetHeight = 18, s.form.OtchetFont = QStringLiteral("Liberation Serif");
    for (int i = 0; i < kHotWaterBands; ++i) {
        s.form.Dt1min[i] = 30 + i;
        s.form.Nt1min[i] = 20 + i;
        // The values 12.5 to 17.5 are exact in a float, so their text can't drift between the
        // first save and the second.
        s.form.Pt1min[i] = 12.5f + float(i);
    }
    // Qsrednee, Qformula and F_Seven stay off here: they are not read back, so a 1 from the first
    // save would turn into 0 in the second.
    s.form.OtchetMY = s.form.Qpotreb = s.form.F_Srednee = s.form.F_t1LTt1min = true;
    s.form.F_SaveMon = s.form.F_EmptyPipe = true;
    s.form.UtchPodm = 2, s.form.M2EqM1 = 1;
    s.error.Utechk = 7;
    s.timer = {11, 12, 13, true, false, true, QStringLiteral("Sound\\alarm.wav"), 2};
    // Src, Dst and Mon are dropped on reading unless the folders exist, and the second save would
    // then write them empty.
    ASSERT_TRUE(QDir(dir.path()).mkpath("in") && QDir(dir.path()).mkpath("out") && QDir(dir.path()).mkpath("Mon2"));
    s.names = {"База.db", "Карта.dir", "P\\pdu", "P\\dis", "P\\upd", "Архив\\", "in", "out", "Mon2"};
    s.obmen = {true, true, false, false, true, true, true, true, true, true, true, false, true, false, false, true,
               4, QStringLiteral("01.02.24"), 15, 13, 45};
    s.table = {5, 6, {1, 2, 3}, 0};
    for (size_t i = 0; i < s.comboBox.ItemInd.size(); ++i)
        s.comboBox.ItemInd[i] = int(i) + 1;
    s.print.Day = 20;
    s.arhiv = {21, 999};
    // The salt makes this text different in each run, but the load keeps the stored hash as it is
    // and the save doesn't hash again, so the bytes still match.
    s.sn.Identificator = hashStartupPassword(QStringLiteral("Ключ"));
    s.vis = {QStringLiteral("диспетчер"), QStringLiteral("секрет")};
    ASSERT_TRUE(WorkstationIni::save(iniPath(), s, tables));
    const QByteArray full = fileBytes();

    // Over itself; the window says again that a map is loaded.
    load();
    // Loading sets FlagMap but not mapLoadedAtClose. Without this line the save would write
    // FlagMap as 0 and the files would differ. The window state needs no such help: reading
    // InitMax=0 sets it to Normal.
    s.map.mapLoadedAtClose = s.map.FlagMap;
    ASSERT_TRUE(WorkstationIni::save(iniPath(), s, tables));
    EXPECT_EQ(fileBytes(), full);
    // Into a new file.
    const QString fresh = dir.filePath(QStringLiteral("fresh.INI"));
    // Saving over an old file could hide a key that is no longer written, because the old line
    // stays. A new file has only what this save writes.
    ASSERT_TRUE(WorkstationIni::save(fresh, s, tables));
    QFile f(fresh);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), full);
    // No value was left at its default.
    EXPECT_EQ(s.timer.Period, 11);
    EXPECT_EQ(s.names.Mon, QStringLiteral("Mon2"));
    EXPECT_EQ(s.obmen.TD_min, 45);
    EXPECT_EQ(s.vis.password, QStringLiteral("секрет"));
}

TEST_F(IniFixture, UnknownKeysSurviveTheCloseAndAnUnreadableFileIsNotReplaced)
{
    writeRaw("[ComPorts]\r\nCOM7=/dev/pts/5\r\n[Timer]\r\nPeriod=9\r\n");
    load();
    // Nothing in the writing code names ComPorts, so its line survives only because the save
    // starts from the file's present content.
    ASSERT_TRUE(WorkstationIni::save(iniPath(), s, tables));
    IniFile ini(iniPath());
    EXPECT_EQ(ini.readString("ComPorts", "COM7"), "/dev/pts/5");
    EXPECT_EQ(ini.readInteger("Timer", "Period", 0), 9);

    const QString folderAsFile = dir.filePath("folder.INI");
    // A folder with the file's name can't be read as a file, which makes the save fail without
    // having to change any access rights.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.INI"));
    QString error;
    EXPECT_FALSE(WorkstationIni::save(folderAsFile, s, tables, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(Secrets, StartupPasswordIsASaltedHashAndEmptyMeansNone)
{
    EXPECT_TRUE(hashStartupPassword(QString()).isEmpty());
    const QString a = hashStartupPassword(QStringLiteral("Secret"));
    const QString b = hashStartupPassword(QStringLiteral("Secret"));
    EXPECT_NE(a, b);                         // salted
    EXPECT_FALSE(a.contains("Secret"));
    EXPECT_TRUE(verifyStartupPassword(a, QStringLiteral("Secret")));
    EXPECT_TRUE(verifyStartupPassword(b, QStringLiteral("Secret")));
    EXPECT_FALSE(verifyStartupPassword(a, QStringLiteral("secret")));   // letter case counts
    EXPECT_FALSE(verifyStartupPassword(a, QString()));
    // A clear word in the file is refused even if the same word is typed; the stored text has to
    // be a hash.
    EXPECT_FALSE(verifyStartupPassword(QStringLiteral("Secret"), QStringLiteral("Secret")));  // not a hash
    // With nothing stored, an empty entry doesn't verify either; that no password is set has to be
    // told from the stored text itself being empty.
    EXPECT_FALSE(verifyStartupPassword(QString(), QString()));
}

TEST(Secrets, RegionalPasswordScramblesReversibly)
{
    EXPECT_TRUE(scrambleText(QString()).isEmpty());
    for (const QString &clear : {QStringLiteral("p"), QStringLiteral("пароль 123"), QStringLiteral("a=b;[c]\\d")}) {
        const QString stored = scrambleText(clear);
        EXPECT_FALSE(stored.contains(clear));
        EXPECT_EQ(unscrambleText(stored), clear);
    }
    // Text that scrambleText didn't make comes back unchanged, so a password entered in the file
    // by hand still works.
    EXPECT_EQ(unscrambleText(QStringLiteral("typed by hand")), "typed by hand");
}
