// The scheme page's texts: captions per heat system of the selected meter, cleared
// panels beyond its heat systems, the group row, and a running database operation.
#include "records.h"
#include "workstation/core/meterlookups.h"
#include "workstation/views/schemepage.h"

#include <gtest/gtest.h>

namespace {

// Three rows are fed to one page: rows 0 and 1 are the two heat systems of meter 11111111, and row
// 2 is meter 777 with a single one. Each test passes UpdateSchemeCaptions the texts of a selected
// table row and reads back the panels, SchemeRecords, SchemeHasCan, number and model. gtest builds
// a new fixture for each test, so page state carries over only between calls inside one test.
struct SchemePageTest : ::testing::Test {
    std::vector<ws::MeterState> records = makeRecords({
        {"", "Садовая", "11", "", 11111111, "0", "Дравел", "Норма"},
        {"", "Садовая", "11", "", 11111111, "1", "Дравел", "Норма"},
        {"", "Садовая", "12", "", 777, "0", "КМ-5", "Норма"},
    });
    ws::SchemePage page;
    QString number, model;

    void SetUp() override
    {
        records[0].SystemTypeName = "Отопление";
        // The two Dravel codes start with M, Cyrillic here and Latin in the next row, and the
        // KM-5's has none; this decides SchemeHasCan in the first test.
        records[0].SchemeCode = "М[3зв]";
        records[0].Formula = "Q=M1*(h1-h2)";
        records[1].SystemTypeName = "ГВС";
        records[1].SchemeCode = "M[2o]";
        records[1].Formula = "Q=M1*h1";
        records[2].SystemTypeName = "ЦО";
        records[2].SchemeCode = "[2р]";
    }
    // Returns captions in panel order, so one comparison also checks how many panels there are.
    QStringList captions() const
    {
        QStringList out;
        for (const ws::SchemePanelTexts &p : page.panels)
            out << p.caption;
        return out;
    }
};

} // namespace

TEST_F(SchemePageTest, TwoSystemDravelThenAKm5)
{
    // The first flag marks a group row, the second a running database operation.
    ASSERT_TRUE(page.UpdateSchemeCaptions({"0", "", "11111111", "Дравел"}, false, false, records, number, model));
    EXPECT_EQ(captions(), (QStringList{"Тепловая система №1: Отопление", "Тепловая система №2: ГВС",
                                       "Тепловая система №3: НЕТ", "Тепловая система №4: НЕТ"}));
    EXPECT_EQ(page.panels[0].formula, "Формула: Q=M1*(h1-h2)");
    EXPECT_EQ(page.panels[1].scheme, "Схема: M[2o]");
    EXPECT_EQ(page.panels[2].formula, "");
    EXPECT_EQ(page.captionBar, "Схема включения счетчика № 11111111 (Дравел)");
    // Indexes into records by panel, -1 where the meter has no such heat system.
    EXPECT_EQ((std::array<int, 4>{page.SchemeRecords[0], page.SchemeRecords[1], page.SchemeRecords[2],
                                  page.SchemeRecords[3]}),
              (std::array<int, 4>{0, 1, -1, -1}));
    EXPECT_TRUE(page.SchemeHasCan[0]);
    EXPECT_TRUE(page.SchemeHasCan[1]);
    EXPECT_EQ(number, "11111111");
    EXPECT_EQ(model, "Дравел");

    // A KM-5 has one heat system: the Dravel's second one must not linger.
    ASSERT_TRUE(page.UpdateSchemeCaptions({"2", "", "777", "КМ-5"}, false, false, records, number, model));
    EXPECT_EQ(captions(), (QStringList{"Тепловая система №1: ЦО", "Тепловая система №2: НЕТ",
                                       "Тепловая система №3: НЕТ", "Тепловая система №4: НЕТ"}));
    // This was 1 after the first call. Filling only the panels that have a heat system would leave
    // it so.
    EXPECT_EQ(page.SchemeRecords[1], -1);
    EXPECT_EQ(page.panels[1].scheme, "");
    EXPECT_FALSE(page.SchemeHasCan[0]);
    EXPECT_FALSE(page.SchemeHasCan[1]);
    EXPECT_EQ(page.captionBar, "Схема включения счетчика № 777 (КМ-5)");
}

TEST_F(SchemePageTest, GroupRowAndDatabaseOperation)
{
    ASSERT_TRUE(page.UpdateSchemeCaptions({"0", "", "11111111", "Дравел"}, false, false, records, number, model));
    // A running database operation changes nothing.
    EXPECT_FALSE(page.UpdateSchemeCaptions({"2", "", "777", "КМ-5"}, false, true, records, number, model));
    // Still the Dravel's second system; an update to the KM-5 would have made it -1.
    EXPECT_EQ(page.SchemeRecords[1], 1);
    // A group row: nothing selected.
    ASSERT_TRUE(page.UpdateSchemeCaptions({"", "Восток", "", ""}, true, false, records, number, model));
    for (int k = 0; k < 4; ++k) {
        // Differs from "НЕТ", which is for a selected meter without that heat system.
        EXPECT_EQ(page.panels[size_t(k)].caption, QStringLiteral("Тепловая система №%1: объект не выбран").arg(k + 1));
        EXPECT_EQ(page.panels[size_t(k)].formula, "");
        EXPECT_EQ(page.SchemeRecords[size_t(k)], -1);
    }
    EXPECT_EQ(page.captionBar, "Восток");
}

TEST_F(SchemePageTest, FindMeterKeyByNumberHeatSystemAndType)
{
    EXPECT_EQ(ws::FindMeterKey(records, 11111111, 1, "Дравел"), 1);
    EXPECT_EQ(ws::FindMeterKey(records, 11111111, 2, "Дравел"), -1);
    EXPECT_EQ(ws::FindMeterKey(records, 777, 0, "Дравел"), -1);   // only with another type
    // Number and type still match, and a failed conversion read as 0 would match heat system 0, so
    // the text itself must be rejected.
    records[2].Nk = "x";
    EXPECT_EQ(ws::FindMeterKey(records, 777, 0, "КМ-5"), -1);     // not a number
}
