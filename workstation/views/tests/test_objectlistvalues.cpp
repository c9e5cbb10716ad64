// The value columns of the object list: which mark each value gets and what it shows.
#include "records.h"
#include "workstation/core/controlmask.h"
#include "workstation/views/objectlistvalues.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>

namespace {

// A heat system with three flows, four temperatures and three pressures, every value
// inside its limits.
ws::MeterState calm()
{
    ws::MeterState r;
    r.StateText = "Норма";
    r.HeatCounted = true;
    r.FlowCount = 3;
    r.TempCount = 4;
    r.PressCount = 3;
    r.W = 1.5f, r.Wmin = 0, r.Wmax = 10;
    r.Q = 123.456f;
    // The fourth slot is filled although only three flows and pressures are counted, so a test may
    // raise a count and still find a value. Gm differs from G to tell mass from volume, and M and
    // V grow by one per slot to show which slot a column reads: column 30 gives 102, slot 2.
    for (size_t k = 0; k < 4; ++k) {
        r.G[k] = 10, r.Gm[k] = 9.5f, r.Gmin[k] = 1, r.Gmax[k] = 20;
        r.t[k] = 50, r.tmin[k] = 40, r.tmax[k] = 90;
        r.P[k] = 5, r.Pmin[k] = 2, r.Pmax[k] = 8;
        r.M[k] = 100 + float(k), r.V[k] = 200 + float(k);
    }
    // The second temperature and pressure are set lower to give the difference columns a result:
    // 50 - 45 = 5 in column 18 and 5 - 4 = 1 in column 23.
    r.t[1] = 45;
    r.P[1] = 4;
    r.tdv[3] = -12.5f;   // Ta
    return r;
}

// Returns one cell by its grid column. The texts start at column 12, so column 14 is element 2; a
// smaller column would wrap to a huge index, as nothing checks it here.
QString text(const ws::MeterState &r, int column, bool massFlow = false, bool massIntegrators = true)
{
    ws::ValueColumnTexts out;
    ws::objectListValueTexts(r, massFlow, massIntegrators, out);
    return out[size_t(column - ws::kFirstValueColumn)];
}

} // namespace

TEST(ObjectListValues, CalmRecordShowsEveryValueNormal)
{
    const ws::MeterState r = calm();
    // The leading letter is the mark, not part of the number. W and the flows take five decimals
    // and the others two, so 123.456 is rounded to 123,46.
    const std::pair<int, const char *> cells[] = {
        {12, "Норма"}, {13, "н1,50000"}, {14, "н10,00000"}, {16, "н10,00000"}, {17, "н-12,50"}, {18, "н5,00"},
        {19, "н50,00"}, {20, "н45,00"}, {22, "н50,00"}, {23, "н1,00"}, {24, "н5,00"}, {26, "н5,00"},
        {27, "н123,46"}, {28, "н100,00"}, {30, "н102,00"},
    };
    for (const auto &[column, expected] : cells)
        EXPECT_EQ(text(r, column), QString::fromUtf8(expected)) << column;
}

// A heat system whose values were never read shows none: no 0 in any value column,
// its state word (empty, or "Нет связи") as the records hold it.
TEST(ObjectListValues, ValuesNeverReadAreEmpty)
{
    ws::MeterState r = calm();
    r.ValuesRead = false;
    // The loop starts at the state column itself, so the word must be emptied too.
    r.StateText.clear();
    for (int column = ws::kFirstValueColumn; column <= 30; ++column)
        EXPECT_EQ(text(r, column), QString()) << column;
}

TEST(ObjectListValues, MarksByTheRules)
{
    struct Case {
        const char *what;
        int column;
        // Two of the cases capture nan, which a plain function pointer could not hold.
        std::function<void(ws::MeterState &)> change;
        const char *expected;
    };
    // Comparisons with NaN are false, so a bare below-or-above test would let it through as
    // normal; the cases demand the error mark.
    const float nan = std::nanf("");
    // The summer mode sits in IbErrors from bit 12 up. Mode 2 waives the lower flow limit, so 0.5
    // under the minimum of 1 stays normal, while 25 over the maximum of 20 is still an error.
    const Case cases[] = {
        {"W above", 13, [](ws::MeterState &r) { r.W = 11; }, "О11,00000"},
        {"W NaN", 13, [nan](ws::MeterState &r) { r.W = nan; }, "ОNAN"},
        {"W unchecked", 13, [](ws::MeterState &r) { r.W = 11; r.ControlMask = 1; }, "н11,00000"},
        {"G1 contract", 14, [](ws::MeterState &r) { r.ExchangeFlags = 1 << 20; }, "д10,00000"},
        {"G3 contract", 16, [](ws::MeterState &r) { r.ExchangeFlags = 1 << 29; }, "д10,00000"},
        {"G2 above", 15, [](ws::MeterState &r) { r.G[1] = 21; }, "О21,00000"},
        {"G1 head", 14, [](ws::MeterState &r) { r.IbErrors = 1; }, "О10,00000"},
        {"G1 below", 14, [](ws::MeterState &r) { r.G[0] = 0.5f; }, "О0,50000"},
        {"G1 below in summer 2", 14, [](ws::MeterState &r) { r.G[0] = 0.5f; r.IbErrors = 2 << 12; }, "н0,50000"},
        {"G1 above in summer 2", 14, [](ws::MeterState &r) { r.G[0] = 25; r.IbErrors = 2 << 12; }, "О25,00000"},
        {"G1 below, mode 5 is no summer", 14, [](ws::MeterState &r) { r.G[0] = 0.5f; r.IbErrors = 5 << 12; }, "О0,50000"},
        {"G1 unchecked", 14, [](ws::MeterState &r) { r.G[0] = 25; r.ControlMask = 1 << ws::ControlBits::G1; }, "н25,00000"},
        {"t1 below", 19, [](ws::MeterState &r) { r.t[0] = 30; }, "О30,00"},
        {"t2 contract by bit 18", 20, [](ws::MeterState &r) { r.ExchangeFlags = 1 << 18; }, "д45,00"},
        {"t1 contract", 19, [](ws::MeterState &r) { r.ExchangeFlags = 1 << 25; }, "д50,00"},
        {"t3 head", 21, [](ws::MeterState &r) { r.IbErrors = 1 << 5; }, "О50,00"},
        {"t1 NaN", 19, [nan](ws::MeterState &r) { r.t[0] = nan; }, "ОNAN"},
        {"t4 by t3's limits", 22, [](ws::MeterState &r) { r.t[3] = 35; r.tmin[3] = 0; r.tmin[2] = 40; }, "О35,00"},
        {"t4 inside t3's limits", 22, [](ws::MeterState &r) { r.t[3] = 45; r.tmin[3] = 60; }, "н45,00"},
        {"t2 unchecked", 20, [](ws::MeterState &r) { r.t[1] = 0; r.ControlMask = 1 << 25; }, "н0,00"},
        {"P1 contract", 24, [](ws::MeterState &r) { r.ExchangeFlags = 1 << 11; }, "д5,00"},
        {"P2 contract by 13 + k", 25, [](ws::MeterState &r) { r.ExchangeFlags = 1 << 15; }, "д4,00"},
        {"P3 above", 26, [](ws::MeterState &r) { r.P[2] = 9; }, "О9,00"},
        {"P1 head", 24, [](ws::MeterState &r) { r.IbErrors = 1 << 7; }, "О5,00"},
    };
    for (const Case &c : cases) {
        ws::MeterState r = calm();
        c.change(r);
        EXPECT_EQ(text(r, c.column), QString::fromUtf8(c.expected)) << c.what;
    }
}

TEST(ObjectListValues, MassViewShowsMassesButJudgesVolumes)
{
    ws::MeterState r = calm();
    r.Gm[0] = 30;     // above the volume limit 20, while the volume 10 is inside
    r.G[1] = 0.5f;    // below, while its mass is inside
    r.Gm[1] = 5;
    EXPECT_EQ(text(r, 14, true), "н30,00000");
    // The text comes from the mass 5, the mark from the volume 0.5, which is under the minimum of
    // 1.
    EXPECT_EQ(text(r, 15, true), "О5,00000");
    EXPECT_EQ(text(r, 28, false, false), "н200,00");   // volume integrators
}

TEST(ObjectListValues, SwitchedOffOrSilentShowsOnlyTheStateWord)
{
    for (int k = 0; k < 2; ++k) {
        ws::MeterState r = calm();
        (k == 0 ? r.SwitchedOff : r.NoAnswer) = true;
        r.StateText = k == 0 ? "Отключен" : "Нет связи";
        ws::ValueColumnTexts out;
        ws::objectListValueTexts(r, false, true, out);
        // The state word carries no mark letter, unlike the values after it.
        EXPECT_EQ(out[0], r.StateText);
        for (size_t i = 1; i < out.size(); ++i)
            EXPECT_EQ(out[i], "") << i;
    }
}

TEST(ObjectListValues, ChannelsTheSchemeLacksStayEmpty)
{
    ws::MeterState r = calm();
    r.HeatCounted = false;
    r.FlowCount = 1;
    r.TempCount = 2;
    r.PressCount = 0;
    ws::ValueColumnTexts out;
    ws::objectListValueTexts(r, false, true, out);
    // Holds the texts by reference, so it also reads what the second call writes.
    const auto at = [&out](int c) { return out[size_t(c - ws::kFirstValueColumn)]; };
    // Column 18 is empty although both temperatures it subtracts are shown in 19 and 20: having
    // the two temperatures is not enough to fill it.
    for (int c : {13, 15, 16, 18, 21, 22, 23, 24, 25, 26, 27, 29, 30})
        EXPECT_EQ(at(c), "") << c;
    for (int c : {14, 17, 19, 20, 28})
        EXPECT_NE(at(c), "") << c;
    // Counts beyond what a record holds read as the most it holds.
    r.FlowCount = 9;
    r.TempCount = 9;
    ws::objectListValueTexts(r, false, true, out);
    EXPECT_NE(at(16), "");
    EXPECT_NE(at(22), "");
}
