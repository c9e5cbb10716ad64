// The scheme catalogue on a real database: look-ups by numeric and text code, the
// early-firmware rule, the fixed column-set and heat-system-count tables, and the
// naming of heat systems from the state records or the last dump header.
#include "workstation/core/meterstate.h"
#include "workstation/core/schemecatalogue.h"
#include "workstation/core/tests/dbfixture.h"

#include <map>

using ws::SchemeCatalogue;

namespace {

// Runs SchemeCatalogue on a КодыСхем table refilled for each test, with a fake dump that supplies
// the firmware date and four header scheme codes. A text look-up returns the scheme's name and
// leaves its temperature, pressure and flow counts in the catalogue's LastScheme fields, which
// counts() reads. The firmware date can override the table for some codes. Heat system names come
// from the state records first and from the dump's codes otherwise, while column sets and heat
// system counts are static look-ups that need no rows.
struct FakeDump : ws::DecodedDumpFacts {
    QDateTime firmware;
    std::array<qint8, 4> schemes{};
    QDateTime DumpFirmwareDate() const override { return firmware; }
    // s is the heat system counted from 0 and must stay below 4, the size of the array.
    qint8 headerSchemeCode(int s) const override { return schemes[size_t(s)]; }
};

struct SchemeCatalogueTest : DbFixture {
    ws::MeterStateSets meters;
    FakeDump dump;
    std::unique_ptr<SchemeCatalogue> catalogue;

    void SetUp() override
    {
        DbFixture::SetUp();
        // Removes whatever the fixture's table holds, so the rows below are the whole catalogue.
        // The test that expects no row for code 22 relies on it.
        exec("DELETE FROM \"КодыСхем\"");
        // индекс, КодСхемы, Цифровое, flows, temperatures, pressures, formula
        addRow(5, "М[3зв]", 23, 3, 3, 3, "Q=M1*(h1-h2), M2, Mп");
        addRow(9, "М[2о]", 16, 2, 2, 2, "Q=M1*(h1-h2)+M2*(h2-hx)");
        // The same numeric code twice: the lower индекс wins, whatever the order of insertion.
        addRow(30, "ВТОРОЙ", 40, 1, 1, 1, "второй");
        addRow(20, "ПЕРВЫЙ", 40, 2, 4, 3, "первый");
        // More channels than a record holds, for the clamping test.
        addRow(31, "БОЛЬШОЙ", 41, 7, 9, 8, "");
        addRow(40, "М[1г]", 32, 1, 1, 0, "Q=M1*h1");
        // The dump goes in by address, so tests can change its date and codes after the catalogue
        // is built. All rows are in place before that.
        catalogue = std::make_unique<SchemeCatalogue>(connection, meters, &dump);
    }

    // The counts come in the order flows, temperatures, pressures, which differs from the order
    // counts() returns.
    void addRow(int index, const char *code, int digital, int flows, int temps, int presses, const char *formula)
    {
        insert("КодыСхем", {{"индекс", index}, {"КодСхемы", QString::fromUtf8(code)}, {"Цифровое", digital},
                            {"число расходов", flows}, {"число температур", temps}, {"число давлений", presses},
                            {"Формула", QString::fromUtf8(formula)}});
    }

    // Order: temperatures, pressures, flows. The row added with 2, 4, 3 therefore reads back as
    // {4, 3, 2}.
    std::array<int, 3> counts() const
    {
        return {catalogue->LastSchemeTempCount, catalogue->LastSchemePressCount, catalogue->LastSchemeFlowCount};
    }
};

// The first moment that is no longer early firmware; one second before it, on 3 July at 23:59:59,
// still is.
const QDateTime kLate(QDate(2018, 7, 4), QTime(0, 0));

} // namespace

TEST_F(SchemeCatalogueTest, CodeTextFindsTheRowAndSetsTheCounts)
{
    dump.firmware = kLate;
    EXPECT_EQ(catalogue->SchemeCodeText(23), "М[3зв]");
    EXPECT_EQ(counts(), (std::array<int, 3>{3, 3, 3}));
    EXPECT_EQ(catalogue->SchemeCodeText(40), "ПЕРВЫЙ");
    EXPECT_EQ(counts(), (std::array<int, 3>{4, 3, 2}));
}

TEST_F(SchemeCatalogueTest, CodesOutsideTheCatalogueGiveNetAndKeepTheCounts)
{
    dump.firmware = kLate;
    // Puts 3, 3, 3 into the counts first, so that a failed look-up which cleared or changed them
    // would show.
    ASSERT_EQ(catalogue->SchemeCodeText(23), "М[3зв]");
    // 63 and above never reach the table; 200 is -56 as a signed byte and matches nothing;
    // 22 is in range but has no row.
    for (int code : {63, 64, 127, 200, 255, 22}) {
        EXPECT_EQ(catalogue->SchemeCodeText(code), "Нет") << code;
        EXPECT_EQ(counts(), (std::array<int, 3>{3, 3, 3})) << code;
        EXPECT_EQ(catalogue->SchemeFlowCount(code), 0) << code;
    }
}

TEST_F(SchemeCatalogueTest, EarlyFirmwareNamesTheOneFlowSchemesM1)
{
    struct Case {
        QDateTime firmware;
        int code;
        const char *text;
        std::array<int, 3> counts;
    };
    // A null date, as when the dump gives no firmware date; it counts as early.
    const QDateTime none;
    const QDateTime dayBefore(QDate(2018, 7, 3), QTime(23, 59, 59));
    const Case cases[] = {
        {none, 16, "M[1]", {2, 2, 1}},
        {none, 32, "M[1]", {2, 2, 1}},
        {dayBefore, 16, "M[1]", {2, 2, 1}},
        {dayBefore, 23, "М[3зв]", {3, 3, 3}},
        {kLate, 16, "М[2о]", {2, 2, 2}},
        {kLate, 32, "М[1г]", {1, 0, 1}},
        {kLate.addYears(3), 16, "М[2о]", {2, 2, 2}},
    };
    for (const Case &c : cases) {
        dump.firmware = c.firmware;
        // -1 is no possible count, so each of the three must be written by the call and cannot be
        // left from the case before.
        catalogue->LastSchemeTempCount = catalogue->LastSchemePressCount = catalogue->LastSchemeFlowCount = -1;
        EXPECT_EQ(catalogue->SchemeCodeText(c.code), QString::fromUtf8(c.text)) << c.code << " " << c.firmware.toString().toStdString();
        EXPECT_EQ(counts(), c.counts) << c.code;
    }
    // The flow count has no early-firmware rule.
    dump.firmware = none;
    // Code 16 gives 2 here, straight from its row, although SchemeCodeText has just set a flow
    // count of 1 for the same code and date.
    EXPECT_EQ(catalogue->SchemeFlowCount(16), 2);
    EXPECT_EQ(catalogue->SchemeFlowCount(40), 2);
}

TEST_F(SchemeCatalogueTest, NothingDecodedCountsAsEarlyFirmware)
{
    SchemeCatalogue withoutDump(connection, meters);
    EXPECT_EQ(withoutDump.SchemeCodeText(32), "M[1]");
    // With no header code to go by, the name falls back to the heat system's number counted from
    // 1: index 0 gives "ТС1".
    EXPECT_EQ(withoutDump.HeatSystemTypeName(1, 0, "Дравел", true), "ТС1");
}

TEST_F(SchemeCatalogueTest, CountsAreClampedToWhatARecordHolds)
{
    dump.firmware = kLate;
    EXPECT_EQ(catalogue->SchemeCodeText(41), "БОЛЬШОЙ");
    // The row holds 9 temperatures, 8 pressures and 7 flows; they are cut to 4, 3 and 3.
    EXPECT_EQ(counts(), (std::array<int, 3>{4, 3, 3}));
}

TEST_F(SchemeCatalogueTest, FormulaByExactTextCode)
{
    EXPECT_EQ(catalogue->SchemeFormula("М[3зв]"), "Q=M1*(h1-h2), M2, Mп");
    // The Latin "M[1]" is the name given for early firmware, so its formula has to come without a
    // table row.
    EXPECT_EQ(catalogue->SchemeFormula("M[1]"), "Q=M1*(h1-h2)");     // no such row
    EXPECT_EQ(catalogue->SchemeFormula("м[3зв]"), "");               // lower-case м
    EXPECT_EQ(catalogue->SchemeFormula("M[3зв]"), "");               // Latin M
    EXPECT_EQ(catalogue->SchemeFormula("М[3ЗВ]"), "");
    EXPECT_EQ(catalogue->SchemeFormula(""), "");
}

TEST_F(SchemeCatalogueTest, ColumnSetTable)
{
    // Written as column set to codes, which is easier to check by eye; inverted below for the
    // look-up by code.
    const std::map<int, std::vector<int>> sets = {
        {0, {7, 13, 57}},
        {1, {49}},
        {2, {4, 5, 16, 17, 32, 51, 52, 53}},
        {3, {18, 24, 54}},
        {4, {48}},
        {5, {2, 3, 19, 20, 34}},
        {6, {0, 9, 10, 11, 21, 22, 23, 25, 36}},
        {7, {8, 35}},
        {8, {1, 33, 37, 55}},
        {9, {14, 50, 56, 58}},
        {10, {6, 59}},
    };
    std::map<int, int> expected;
    for (const auto &[set, codes] : sets)
        for (int code : codes)
            expected[code] = set;
    // Goes through all byte values, not just the listed ones, so an unlisted code such as 12 must
    // give 255. That value cannot be mistaken for a set, as sets run from 0 to 10.
    for (int code = 0; code < 256; ++code) {
        const auto it = expected.find(code);
        EXPECT_EQ(SchemeCatalogue::SchemeColumnSet(code), it == expected.end() ? 255 : it->second) << code;
    }
    EXPECT_EQ(SchemeCatalogue::SchemeColumnSet(-1), 255);
}

TEST_F(SchemeCatalogueTest, HeatSystemCountTable)
{
    const std::pair<const char *, int> cases[] = {
        {"КМ-5", 1}, {"Дравел", 4}, {"Верилон-ВК", 4}, {"ТЭМ-106", 6}, {"ВИС.Т", 3},
        {"SA-94", 1}, {"", 1}, {"дравел", 1}, {"Дравел ", 1},
    };
    for (const auto &[name, count] : cases)
        EXPECT_EQ(SchemeCatalogue::HeatSystemCount(QString::fromUtf8(name)), count) << name;
}

TEST_F(SchemeCatalogueTest, HeatSystemNameFromTheRecordsOrTheDumpHeader)
{
    meters.resize(3);
    // Nk holds the heat system index as text. Number, Nk and device type must all match for the
    // record's own name to be used.
    meters.shown[0].Number = 777; meters.shown[0].Nk = "0"; meters.shown[0].DeviceTypeName = "Дравел";
    meters.shown[0].SystemTypeName = "Отопление";
    meters.shown[1].Number = 777; meters.shown[1].Nk = "2"; meters.shown[1].DeviceTypeName = "Дравел";
    meters.shown[1].SystemTypeName = "ГВС дома";
    meters.shown[2].Number = 777; meters.shown[2].Nk = "2"; meters.shown[2].DeviceTypeName = "Дравел";
    meters.shown[2].SystemTypeName = "второй";
    dump.firmware = kLate;
    // Codes for heat systems 0 to 3. 40 has a row in the catalogue but still yields the numbered
    // "ТС3", so the names do not come from the table.
    dump.schemes = {16, 32, 40, 59};

    EXPECT_EQ(catalogue->HeatSystemTypeName(777, 0, "Дравел", false), "Отопление");
    EXPECT_EQ(catalogue->HeatSystemTypeName(777, 2, "Дравел", false), "ГВС дома");   // first match
    // The skip-list flag, another type or another heat system: the dump's scheme code.
    EXPECT_EQ(catalogue->HeatSystemTypeName(777, 0, "Дравел", true), "ЦО однопоточник");
    EXPECT_EQ(catalogue->HeatSystemTypeName(777, 0, "КМ-5", false), "ЦО однопоточник");
    EXPECT_EQ(catalogue->HeatSystemTypeName(777, 1, "Дравел", false), "ГВС тупиковое");
    EXPECT_EQ(catalogue->HeatSystemTypeName(777, 2, "Дравел", true), "ТС3");
    EXPECT_EQ(catalogue->HeatSystemTypeName(777, 3, "Дравел", true), "Расходомер");

    const std::pair<int, const char *> names[] = {
        {18, "ЦО"}, {33, "ГВС"}, {6, "ХВС"}, {13, "Расходомер"}, {14, "Расходомер"}, {49, "Расходомер"},
        {58, "Расходомер"}, {59, "Расходомер"}, {0, "ТС2"}, {-5, "ТС2"}, {17, "ТС2"},
    };
    for (const auto &[code, name] : names) {
        // Goes through system 1, hence the fallback "ТС2" for 0, -5 and 17, codes without a name
        // of their own.
        dump.schemes[1] = qint8(code);
        EXPECT_EQ(catalogue->HeatSystemTypeName(1, 1, "Дравел", true), QString::fromUtf8(name)) << code;
    }
    // A null date again: 16 and 32 lose their separate names and both become "Однопоточник", while
    // 18 keeps "ЦО".
    dump.firmware = QDateTime();
    dump.schemes = {16, 32, 18, 0};
    EXPECT_EQ(catalogue->HeatSystemTypeName(1, 0, "Дравел", true), "Однопоточник");
    EXPECT_EQ(catalogue->HeatSystemTypeName(1, 1, "Дравел", true), "Однопоточник");
    EXPECT_EQ(catalogue->HeatSystemTypeName(1, 2, "Дравел", true), "ЦО");
}
