// The column-fit rule, case by case: hiding, a hidden column appearing, growth without
// shrinking, captions, and the operator's width.
#include "workstation/views/columnfit.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: the text printed on failure, the input and the width wanted, where -1
// means the column is hidden.
struct FitCase {
    const char *what;
    ws::ColumnFitInput in;
    int expected;
};

} // namespace

// In the inputs, -1 stands for a hidden column as width, for no text as widest text, and for a
// column the operator has not sized as operator width. A fitted column that grows or appears takes
// the wider of text and caption plus 4: text 20 and caption 45 give 49.
TEST(ColumnFit, EveryCase)
{
    // {width, widestText, captionWidth, switchedOn, mayHide, operatorWidth}; line width 1.
    const FitCase cases[] = {
        {"fitted column without text hides", {50, -1, 30, true, true, -1}, -1},
        {"fitted column switched off hides with text", {50, 40, 30, false, true, -1}, -1},
        {"hidden column with text appears: text + line + 3", {-1, 70, 30, true, true, -1}, 74},
        {"hidden column appears as wide as its caption", {-1, 20, 45, true, true, -1}, 49},
        {"shown column wider than its text keeps its width", {40, 10, 20, true, true, -1}, 40},
        {"shown column grows to a wider text", {40, 60, 20, true, true, -1}, 64},
        {"shown column grows to its caption", {40, 10, 50, true, false, -1}, 54},
        {"never shrinks when the text gets narrower", {64, 5, 0, true, true, -1}, 64},
        {"the operator's width stays when the text grows", {300, 400, 20, true, true, 300}, 300},
        {"the operator's narrow width stays", {30, 60, 50, true, false, 30}, 30},
        {"an operator-sized column that was hidden comes back at that width", {-1, 60, 20, true, true, 300}, 300},
        {"an operator-sized column still hides without text", {300, -1, 20, true, true, 300}, -1},
        {"an earlier column hidden by the settings stays hidden", {-1, 60, 20, true, false, -1}, -1},
        {"an earlier column never hides for want of text", {80, -1, 20, true, false, -1}, 80},
    };
    // The line width passed here is part of the expected numbers, so changing it shifts 74, 49, 64
    // and 54. A failed row does not stop the rest.
    for (const FitCase &c : cases)
        EXPECT_EQ(ws::fittedColumnWidth(c.in, 1), c.expected) << c.what;
}
