// The statement's page geometry, its design-time labels and its growable pages.
#include "workstation/reports/statementdocument.h"
#include "workstation/reports/statementrecords.h"

#include <gtest/gtest.h>

using namespace reports;

// Checks a statement's page size, the lookup of its label pairs by row number, the growth and
// release of its pages and labels, and the empty state of its records.
TEST(StatementDocument, A4WithItsMarginsGivesTheKnownPixelSizes)
{
    const StatementDocument d;
    // 190 mm and 282 mm at 96 per inch, truncated.
    EXPECT_EQ(d.printableWidth(), 718);
    // 282 / 25.4 * 96 is 1065.83, so rounding instead of truncating would give 1066.
    EXPECT_EQ(d.printableHeight(), 1065);
    EXPECT_EQ(d.PageHeaderBand1.Width, 718);
    EXPECT_EQ(d.QRBand1.Height, 19);
    EXPECT_EQ(d.QRSysData1.Caption, "Стр.");
}

TEST(StatementDocument, FindLabelPairNamesTheDesignLabelsOfAHeaderRow)
{
    StatementDocument d;
    // Row n owns labels 2n and 2n + 1: row 1 has 2 and 3, row 22 has 44 and 45.
    ASSERT_TRUE(d.FindLabelPair(1));
    EXPECT_EQ(d.CaptionLabel()->Name, "QRLabel2");
    EXPECT_EQ(d.ValueLabel()->Name, "QRLabel3");
    ASSERT_TRUE(d.FindLabelPair(22));
    EXPECT_EQ(d.CaptionLabel()->Name, "QRLabel44");
    EXPECT_EQ(d.ValueLabel()->Name, "QRLabel45");
    EXPECT_TRUE(d.ValueLabel()->Font.Underline);
    EXPECT_FALSE(d.FindLabelPair(23));
    // A failed lookup also drops the pair found before.
    EXPECT_EQ(d.CaptionLabel(), nullptr);
    EXPECT_EQ(d.component("QRLabel7"), &d.passportValue(3));
    // A copy answers with its own labels.
    d.FindLabelPair(2);
    // The copied selection must point into the copy, not at the labels of d.
    const StatementDocument copy = d;
    EXPECT_EQ(copy.CaptionLabel(), &copy.passportCaption(2));
}

TEST(StatementDocument, PagesAndLabelsGrowPastTheOldFixedSlotsAndRelease)
{
    StatementDocument d;
    for (int page = 0; page < 600; ++page) {
        d.AddSubDetailBand(page > 0);
        for (int i = 0; i < 200; ++i)
            d.addLabel(StatementLabel{});
    }
    EXPECT_EQ(d.BandCount(), 600);
    EXPECT_EQ(d.LabelCount(), 120000);
    EXPECT_EQ(d.LabelSlots.back().Band, 599);
    EXPECT_EQ(d.labelsOfPage(3).size(), 200U);
    // With 200 labels a page, page 3 starts at index 3 * 200.
    EXPECT_EQ(d.labelsOfPage(3).front(), 600);
    d.releasePages();
    EXPECT_EQ(d.BandCount(), 0);
    EXPECT_EQ(d.LabelCount(), 0);
}

TEST(StatementRecords, StartEmptyAndNotBuilt)
{
    const StatementRecords r;
    EXPECT_TRUE(r.StatementRows.isEmpty());
    EXPECT_FALSE(r.StatementBuilt);
    EXPECT_EQ(TotalsColumns[8], 22);
    EXPECT_EQ(WorkCounterKeys[2], 5);
}
