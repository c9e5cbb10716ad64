// The per-meter report configuration file on real files: sections read in the three
// layouts and written back in the current one, sections replaced without touching
// their neighbours, a save that cannot harm the old file, and the defaults.
#include "platform/prompter.h"
#include "platform/testing/filerights.h"
#include "workstation/reports/reportconfigfile.h"
#include "workstation/reports/tests/reportfixture.h"

using namespace reports;
using namespace reports::testing;

namespace {

// Table indexes double as the numbers in the section keys: table 9, the daily one of heat system
// 2, is kept under "$$$ТС№9".
constexpr int kDaily0 = 8, kDaily1 = 9;

// A section as the file holds it: key, 24 captions, 24 flags, header and footer rows
// of 3 cells, 21 chart flags. Header names "H<row>", footer names "F<row>".
QStringList section(const QString &key, int headerRows, int footerRows)
{
    // The length comes to 1 + 24 + 24 + 3 × (headerRows + footerRows) + 21 lines, so 14 and 4 rows
    // give 124 and 22 and 12 rows give 172. The key's suffix is left to the caller, who must pass
    // row counts that match the layout it names.
    QStringList s{key};
    for (int c = 0; c < 24; ++c)
        s << QStringLiteral("Колонка%1").arg(c);
    // Alternating flags make a shift by one column visible, which a run of equal flags would hide.
    for (int c = 0; c < 24; ++c)
        s << (c % 2 ? QStringLiteral("1") : QStringLiteral("0"));
    for (int r = 1; r <= headerRows; ++r)
        s << QStringLiteral("1") << QStringLiteral("H%1").arg(r) << QStringLiteral("значение %1").arg(r);
    // The footer's value cell is empty on purpose: it becomes a blank line in the file, which has
    // to keep its place for the rows after it to be read correctly.
    for (int r = 1; r <= footerRows; ++r)
        s << QStringLiteral("1") << QStringLiteral("F%1").arg(r) << QString();
    for (int r = 1; r <= 21; ++r)
        s << QStringLiteral("1");
    return s;
}

// The last line gets its line end too, so splitting the bytes again on CRLF yields one extra empty
// string at the end.
QByteArray crlfFile(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &l : lines)
        bytes += codepage::toCp1251(l) + "\r\n";
    return bytes;
}

// Gives each test two daily tables, of schemes 24 and 16, and a scripted prompter that records the
// questions asked and supplies the answers. The configuration file itself is not created here, so
// a test that does not call writeVlx starts without one.
class ReportConfig : public ReportFixture {
protected:
    ReportConfig()
    {
        const QStringList rows = {tableRow("01.03.24", "", {}), tableRow("02.03.24", "", {})};
        writeTable(kDaily0, 24, rows);
        writeTable(kDaily1, 16, rows);
        setPrompter(&prompts);
    }
    // The prompter is set globally but lives in this fixture, so it has to be unset before the
    // member is destroyed.
    ~ReportConfig() override { setPrompter(nullptr); }

    QString vlx() const { return dir.filePath(QStringLiteral("Temp/Дравел500.vlx")); }
    // A failed ASSERT here returns from this helper only, and the calling test runs on. The bytes
    // are on disk when it returns, because QFile closes in its destructor.
    void writeVlx(const QByteArray &bytes)
    {
        QFile f(vlx());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that is missing and one that is empty both come back as an empty array.
    QByteArray readVlx() const
    {
        QFile f(vlx());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    ScriptedPrompter prompts;
};

// Header rows 8 to 14 of the old section move down by two, to 10 to 16, since the current layout
// has rows of the program's own at 8 and 9. Rows 4 and 5 are filled by the program as well, so H4
// and H5 do not come back.
TEST_F(ReportConfig, ALayoutZeroSectionComesBackAtTheEndInTheCurrentLayout)
{
    const QStringList old0 = section(QStringLiteral("$$$ТС№9"), 14, 4);
    const QStringList other = section(QStringLiteral("$$$ТС№12 # 2"), 22, 12);
    ASSERT_EQ(old0.size(), 124);
    ASSERT_EQ(other.size(), 172);
    writeVlx(crlfFile(old0 + other));
    {
        ReportWorkspace w(state, schemes);
        open(w);
        w.noteWindowShown();
        w.selectHeatSystem(1);   // the daily table of heat system 2
        ASSERT_EQ(w.tableIndex(), kDaily1);
        // Nothing was edited: converting the old layout alone marks the configuration as changed,
        // and so the close writes it.
        EXPECT_TRUE(w.configChanged());
        EXPECT_EQ(w.grid(GridId::Report).cell(Cell{1, tablecolumn::M3}), "Колонка5");
        EXPECT_EQ(w.grid(GridId::Header).cell(Cell{7, settingcolumn::Name}), "H7");
        EXPECT_EQ(w.grid(GridId::Header).cell(Cell{10, settingcolumn::Name}), "H8");
        EXPECT_EQ(w.grid(GridId::Header).cell(Cell{16, settingcolumn::Name}), "H14");
        EXPECT_EQ(w.grid(GridId::Footer).cell(Cell{4, settingcolumn::Name}), "F4");
        w.saveOnClose();
    }
    const QByteArray bytes = readVlx();
    ASSERT_TRUE(bytes.endsWith("\r\n"));
    QStringList lines = codepage::fromCp1251(bytes).split(QStringLiteral("\r\n"));
    // The split leaves an empty string after the final CRLF, which would otherwise count as a
    // 345th line.
    lines.removeLast();
    ASSERT_EQ(lines.size(), 172 + 172);
    // The neighbour now comes first, line for line as it was, because the converted section was
    // taken from its old place and appended.
    EXPECT_EQ(lines.mid(0, 172), other);
    const QStringList back = lines.mid(172);
    EXPECT_EQ(back[0], "$$$ТС№9 # 2");
    EXPECT_EQ(back.mid(1, 48), old0.mid(1, 48));
    // Header row r starts at line 49 + 3 (r - 1).
    const auto headerRow = [&](int r) { return back.mid(49 + 3 * (r - 1), 3); };
    EXPECT_EQ(headerRow(1), (QStringList{"1", "H1", "значение 1"}));
    EXPECT_EQ(headerRow(4), (QStringList{"1", "Адрес:", ""}));
    EXPECT_EQ(headerRow(5), (QStringList{"2", "Дравел", "№ 500"}));
    EXPECT_EQ(headerRow(8), (QStringList{"2", "Формула:", "(М[1з]). Q=M1*(h1-hx)"}));
    EXPECT_EQ(headerRow(9), (QStringList{"4", "Вельтрано:", "3.0.7"}));
    EXPECT_EQ(headerRow(10), (QStringList{"1", "H8", "значение 8"}));
    EXPECT_EQ(headerRow(16), (QStringList{"1", "H14", "значение 14"}));
    // The footer's rows 1..4 from the file, then the chart flags.
    EXPECT_EQ(back.mid(49 + 66, 3), (QStringList{"1", "F1", ""}));
    // The chart flags start after the key, 48 column lines, 22 × 3 header lines and 12 × 3 footer
    // lines: 1 + 48 + 66 + 36 = 151.
    EXPECT_EQ(back.mid(151), QStringList(21, "1"));
    EXPECT_TRUE(prompts.asked.isEmpty()) << prompts.askedTexts().join(" | ").toStdString();
}

// Only row 9 is new against this layout, so H9 to H21 move down by one and H22 drops off the end
// of the 22 rows. The footer keeps its positions.
TEST_F(ReportConfig, ALayoutOneSectionMakesRoomForTheProgramRow)
{
    writeVlx(crlfFile(section(QStringLiteral("$$$ТС№8 # 1"), 22, 12)));
    ReportWorkspace w(state, schemes);
    open(w);
    EXPECT_TRUE(w.configChanged());
    EXPECT_EQ(w.grid(GridId::Header).cell(Cell{7, settingcolumn::Name}), "H7");
    EXPECT_EQ(w.grid(GridId::Header).cell(Cell{9, settingcolumn::Name}), "Вельтрано:");
    EXPECT_EQ(w.grid(GridId::Header).cell(Cell{10, settingcolumn::Name}), "H9");
    EXPECT_EQ(w.grid(GridId::Header).cell(Cell{22, settingcolumn::Name}), "H21");
    EXPECT_EQ(w.grid(GridId::Footer).cell(Cell{12, settingcolumn::Name}), "F12");
}

TEST_F(ReportConfig, SectionsOfTablesOneAndTwelveAreTold)
{
    ReportWorkspace w(state, schemes);
    open(w);
    w.setTableIndex(12);
    w.writeTableSection();
    w.setTableIndex(1);
    w.writeTableSection();
    ASSERT_EQ(w.configLines()->size(), 344);
    EXPECT_EQ(findTableSection(*w.configLines(), 12), 0);
    EXPECT_EQ(findTableSection(*w.configLines(), 1), 172);
    // Removes the section of the current table index, which is 1 by now; the close afterwards must
    // not bring it back.
    w.removeTableSection();
    ASSERT_EQ(w.configLines()->size(), 172);
    EXPECT_EQ(w.configLines()->first(), "$$$ТС№12 # 2");
    w.noteWindowShown();
    w.saveOnClose();
    QStringList saved;
    ASSERT_TRUE(loadConfigLines(vlx(), saved));
    EXPECT_EQ(saved.size(), 172);
    EXPECT_EQ(findTableSection(saved, 12), 0);
    EXPECT_EQ(findTableSection(saved, 1), -1);
}

TEST_F(ReportConfig, AnEmptyListLeavesTheFileUntouched)
{
    // The file appears after the window read it as missing: its list is empty.
    ReportWorkspace w(state, schemes);
    w.setReportIdentity(QStringLiteral("Дравел500.vlx"), QStringLiteral("Дравел"), QStringLiteral("500"));
    w.LoadConfig();
    // A missing file gives a list that exists but is empty, which differs from having no list at
    // all, the state checked after the save below.
    ASSERT_TRUE(w.configLines() && w.configLines()->isEmpty());
    writeVlx("old\r\n");
    w.saveConfigFile();
    EXPECT_EQ(readVlx(), "old\r\n");
    EXPECT_FALSE(w.configLines());
    // A window that was never shown (batch printing) writes nothing back.
    ReportWorkspace batch(state, schemes);
    open(batch);
    // The changed mark is forced so that only the window's not having been shown can hold back the
    // write.
    batch.setConfigChanged(true);
    batch.saveOnClose();
    EXPECT_EQ(readVlx(), "old\r\n");
}

// Without write permission on the directory no file can be created or renamed in it, though the
// old file itself could still be overwritten. The test therefore passes only if the save never
// writes into the old file directly.
TEST_F(ReportConfig, AWriteThatFailsKeepsTheOldFile)
{
    const QByteArray old = crlfFile(section(QStringLiteral("$$$ТС№8 # 2"), 22, 12));
    writeVlx(old);
    ReportWorkspace w(state, schemes);
    open(w);
    w.setConfigChanged(true);
    // The new caption makes the section differ from the file, so a write that got through would
    // show in the comparison of the bytes.
    w.grid(GridId::Report).setCell(Cell{1, tablecolumn::M1}, QStringLiteral("новое"));
    const QString temp = dir.filePath(QStringLiteral("Temp"));
    ASSERT_TRUE(QFile::setPermissions(temp, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    {
        filerights::PermissionBitsApply bits;
        if (!filerights::permissionBitsCount(dir.path())) {
            // GTEST_SKIP returns from the test at once, so the permissions are restored before it;
            // the line after this block is not reached then.
            QFile::setPermissions(temp, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            GTEST_SKIP() << "permission bits do not count here";
        }
        w.noteWindowShown();
        w.saveOnClose();
    }
    QFile::setPermissions(temp, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(readVlx(), old);
    EXPECT_EQ(prompts.askedTexts(), QStringList{"Error: SaveConfig()"});
    // The trailing asterisk in the pattern also catches a temporary file named after the old one
    // with something appended.
    EXPECT_EQ(QDir(temp).entryList({QStringLiteral("*.vlx*")}, QDir::Files), QStringList{"Дравел500.vlx"});
}

TEST_F(ReportConfig, ADamagedSectionGivesTheDefaults)
{
    // Sixty lines are the key, the 48 column lines and 11 header lines, so the cut falls inside
    // header row 4. The next section's key follows directly, and a reader counting off 172 lines
    // would run into the neighbour.
    QStringList cut = section(QStringLiteral("$$$ТС№8 # 2"), 22, 12).mid(0, 60);
    writeVlx(crlfFile(cut + section(QStringLiteral("$$$ТС№9 # 2"), 22, 12)));
    ReportWorkspace w(state, schemes);
    open(w);
    // Read at the opening and again as the report kind is applied.
    EXPECT_EQ(prompts.askedTexts(), QStringList(2, "Error: ReadConfig()"));
    // The captions lie before the cut and are whole in the file, yet the default is expected: a
    // damaged section is rejected entirely, not used as far as it goes.
    EXPECT_EQ(w.grid(GridId::Report).cell(Cell{1, tablecolumn::M3}), "Имя5");
    EXPECT_EQ(w.grid(GridId::Header).cell(Cell{1, settingcolumn::Name}), "Организация:");
}

TEST_F(ReportConfig, DefaultHeaderOfAOneFlowScheme)
{
    ReportDumpFacts facts;
    // The first index is the heat system counted from 0, so these are the limits of heat system 2,
    // the one selected below.
    facts.gmin[1] = {0.5F, 0, 0};
    facts.gmax[1] = {12.25F, 0, 0};
    ReportWorkspace w(state, schemes);
    w.setDumpFacts([facts] { return facts; });
    w.setControlText(control::kSoftwareVersion, QStringLiteral("06.55"));
    w.setControlText(control::kReadDate, QStringLiteral("14.03.24"));
    open(w);
    w.selectHeatSystem(1);
    const ReportGrid &h = w.grid(GridId::Header);
    const auto row = [&](int r) {
        return QStringList{h.cell(Cell{r, settingcolumn::Flag}), h.cell(Cell{r, settingcolumn::Name}),
                           h.cell(Cell{r, settingcolumn::Value})};
    };
    EXPECT_EQ(row(3), (QStringList{"1", "Дата:", "14.03.24"}));
    EXPECT_EQ(row(6), (QStringList{"1", "Версия ПО:", "06.55"}));
    EXPECT_EQ(row(7), (QStringList{"1", "Тепловая система 2:", "ГВС"}));
    EXPECT_EQ(row(10), (QStringList{"1", "G1min (м3/ч):", "0,500"}));
    EXPECT_EQ(row(11), (QStringList{"1", "G1max (м3/ч):", "12,250"}));
    for (int r = 12; r <= 22; ++r)
        EXPECT_EQ(row(r), (QStringList{"0", "", ""})) << r;
    EXPECT_EQ(QStringList({w.grid(GridId::Footer).cell(Cell{1, settingcolumn::Name}),
                           w.grid(GridId::Footer).cell(Cell{2, settingcolumn::Name}),
                           w.grid(GridId::Footer).cell(Cell{3, settingcolumn::Flag})}),
              (QStringList{"Представитель абонента:", "Представитель организации:", "0"}));
    // Column set 2 of scheme 16, with the date column on for a daily table.
    QString flags;
    // The string's position is the column number, so the expected text switches on columns 0, 2,
    // 3, 13, 14, 17, 19, 20, 22 and 23.
    for (int c = 0; c < 24; ++c)
        flags += w.grid(GridId::Report).cell(Cell{2, c});
    EXPECT_EQ(flags, "101100000000011001011011");
    // Chart rows 1..21 are columns 2..22.
    EXPECT_EQ(w.grid(GridId::Chart).cell(Cell{1, settingcolumn::Name}), "Q");
    EXPECT_EQ(w.grid(GridId::Chart).cell(Cell{1, settingcolumn::Flag}), "1");
    // Row r stands for column r + 1, so row 21 is column 22, the same Tp column as in the table.
    EXPECT_EQ(w.grid(GridId::Chart).cell(Cell{21, settingcolumn::Name}), "Tp");
}

// A dump that holds no flow limits while the meter's poll has them (a KM-5 read from
// the meter) shows those of its heat system's state record: that meter's, that heat
// system's; a dump that does not say so keeps its own.
TEST_F(ReportConfig, ADumpWithoutFlowLimitsShowsThoseTheMetersPollRead)
{
    const auto record = [](int number, const char *type, const char *system, float gmin, float gmax) {
        ws::MeterState m;
        m.Number = number;
        m.DeviceTypeName = QString::fromUtf8(type);
        m.Nk = QString::fromLatin1(system);
        m.Gmin[0] = gmin;
        m.Gmax[0] = gmax;
        return m;
    };
    // The last record is the right one. Each of the three before it differs from it in one thing
    // only, the heat system, the number or the device type, so a lookup that skipped one of these
    // comparisons could take 5, 7 or 9 as the minimum.
    state.meters.shown = {record(500, "Дравел", "0", 5, 50), record(501, "Дравел", "1", 7, 70),
                          record(500, "КМ-5", "1", 9, 90), record(500, "Дравел", "1", 2, 18)};
    const struct {
        bool limitsFromPoll;
        const char *gmin, *gmax;
    } cases[] = {{true, "2,000", "18,000"}, {false, "0,000", "0,000"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.limitsFromPoll);
        ReportDumpFacts facts;
        facts.limitsFromPoll = c.limitsFromPoll;
        ReportWorkspace w(state, schemes);
        w.setDumpFacts([facts] { return facts; });
        open(w);
        w.selectHeatSystem(1);
        const ReportGrid &h = w.grid(GridId::Header);
        EXPECT_EQ(h.cell(Cell{10, settingcolumn::Name}), "G1min (м3/ч):");
        EXPECT_EQ(h.cell(Cell{10, settingcolumn::Value}), c.gmin);
        EXPECT_EQ(h.cell(Cell{11, settingcolumn::Value}), c.gmax);
        // The poll's limits are filled in for the first heat system too, not just the selected
        // one: its record, with Nk "0", holds 50.
        EXPECT_EQ(w.dumpFacts().gmax[0][0], c.limitsFromPoll ? 50.0F : 0.0F);
    }
}

TEST_F(ReportConfig, ASchemeWithoutColumnSetShowsTheShortSet)
{
    // Replaces the table the fixture wrote for this index, and has to come before the workspace
    // opens it.
    writeTable(kDaily0, 40, {tableRow("01.03.24", "", {})});
    ReportWorkspace w(state, schemes);
    open(w);
    QString flags;
    for (int c = 0; c < 24; ++c)
        flags += w.grid(GridId::Report).cell(Cell{2, c});
    // The short set leaves columns 0, 2, 22 and 23 on.
    EXPECT_EQ(flags, "101000000000000000000011");
}

TEST_F(ReportConfig, TheReferenceSectionIsWrittenOnlyAfterAValueChanged)
{
    // One answer is enough: pressing a flag cell toggles it without a question, and only the press
    // on a value cell uses the input.
    prompts.inputs = {QStringLiteral("ООО Тепло")};
    {
        ReportWorkspace w(state, schemes);
        open(w);
        w.noteWindowShown();
        EXPECT_EQ(w.grid(GridId::Reference).cell(Cell{1, settingcolumn::Name}), "{НП} Наименование потребителя:");
        EXPECT_EQ(w.grid(GridId::Reference).cell(Cell{6, settingcolumn::Name}), "{СТР1}");
        w.gridPress(GridId::Reference, Cell{1, settingcolumn::Flag}, false, 0);
        EXPECT_EQ(w.grid(GridId::Reference).cell(Cell{1, settingcolumn::Flag}), "0");
        // A toggled flag alone does not count as a change, so it would be lost on close if no
        // value were changed as well.
        EXPECT_FALSE(w.referenceChanged());
        w.gridPress(GridId::Reference, Cell{2, settingcolumn::Value}, false, 0);
        EXPECT_TRUE(w.referenceChanged());
        w.saveOnClose();
    }
    QStringList saved;
    ASSERT_TRUE(loadConfigLines(vlx(), saved));
    ASSERT_EQ(saved.size(), 46);
    EXPECT_EQ(saved[0], "$$$ТС№S");
    EXPECT_EQ(saved.mid(4, 3), (QStringList{"1", "{Д№} Договор №:", "ООО Тепло"}));
    EXPECT_EQ(saved[1], "0");   // the toggle went along with the changed value
    ReportWorkspace again(state, schemes);
    open(again);
    EXPECT_EQ(again.grid(GridId::Reference).cell(Cell{2, settingcolumn::Value}), "ООО Тепло");
}

// A file holding the reference section twice (edited by hand): the section written on
// close replaces both, so the value just entered is what the next opening shows.
TEST_F(ReportConfig, AChangedReferenceReplacesEveryCopyOfItsSection)
{
    // Both copies are far shorter than a whole section of 46 lines, so replacing them cannot rely
    // on the full length.
    writeVlx(crlfFile({QStringLiteral("$$$ТС№S"), QString(), QStringLiteral("$$$ТС№S"), QStringLiteral("z")}));
    prompts.inputs = {QStringLiteral("ООО Тепло")};
    {
        ReportWorkspace w(state, schemes);
        open(w);
        w.noteWindowShown();
        w.gridPress(GridId::Reference, Cell{2, settingcolumn::Value}, false, 0);
        ASSERT_TRUE(w.referenceChanged());
        w.saveOnClose();
    }
    QStringList saved;
    ASSERT_TRUE(loadConfigLines(vlx(), saved));
    EXPECT_EQ(saved.count(QStringLiteral("$$$ТС№S")), 1);
    ReportWorkspace again(state, schemes);
    open(again);
    EXPECT_EQ(again.grid(GridId::Reference).cell(Cell{2, settingcolumn::Value}), "ООО Тепло");
}

} // namespace
