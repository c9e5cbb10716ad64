/*
 * Answers scheme lookups from two in-memory tables. SchemeCodeText() finds a code in the rows,
 * which a test may change, and keeps that row's counts for the LastScheme getters, so it has to be
 * called before them.
 */
#include "workstation/archives/testsupport/fakeschemes.h"

namespace archives::testing {

FakeSchemes::FakeSchemes()
{
    rows[23] = {QStringLiteral("М[3зв]"), 3, 3, 3};
    rows[24] = {QStringLiteral("М[2зв]"), 2, 2, 2};
    rows[16] = {QStringLiteral("М[1з]"), 1, 2, 2};
    rows[0] = {QStringLiteral("М[0]"), 2, 2, 2};
    rows[1] = {QStringLiteral("M1234567"), 2, 2, 2};
    rows[18] = {QStringLiteral("М[1]"), 1, 2, 2};
}

QString FakeSchemes::SchemeCodeText(int8_t code)
{
    const auto it = rows.find(code);
    // This return comes before the counts are stored, so the getters still describe the last code
    // found.
    if (code >= 63 || it == rows.end())
        return QStringLiteral("Нет");
    flows_ = it->second.flows;
    pressures_ = it->second.pressures;
    temperatures_ = it->second.temperatures;
    return it->second.text;
}

uint8_t FakeSchemes::SchemeColumnSet(int8_t code) const
{
    static const std::map<int, uint8_t> sets = {
        {7, 0}, {13, 0}, {57, 0}, {49, 1}, {4, 2}, {5, 2}, {16, 2}, {17, 2}, {32, 2}, {51, 2},
        {52, 2}, {53, 2}, {18, 3}, {24, 3}, {54, 3}, {48, 4}, {2, 5}, {3, 5}, {19, 5}, {20, 5},
        {34, 5}, {0, 6}, {9, 6}, {10, 6}, {11, 6}, {21, 6}, {22, 6}, {23, 6}, {25, 6}, {36, 6},
        {8, 7}, {35, 7}, {1, 8}, {33, 8}, {37, 8}, {55, 8}, {14, 9}, {50, 9}, {56, 9}, {58, 9},
        {6, 10}, {59, 10}};
    // Independent of rows: 24 gives 3 even if its row is erased, and 255 means the code isn't
    // listed.
    const auto it = sets.find(code);
    return it == sets.end() ? 255 : it->second;
}

} // namespace archives::testing
