// The log memo: lines in and out in order, an empty line counted, and no undo
// history kept however long it runs.
#include "platform/widgets/logmemoview.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <vector>

namespace {

// One step: a line to append, or nullptr to drop the first line.
struct MemoCase {
    const char *name;
    std::vector<const char *> steps;
    const char *text;   // the memo's text, lines joined by '\n'
    int lines;
};

class LogMemoSteps : public ::testing::TestWithParam<MemoCase> {};

TEST_P(LogMemoSteps, ShowsTheLinesLeft)
{
    const MemoCase &c = GetParam();
    LogMemoView memo;
    for (const char *step : c.steps) {
        if (step)
            memo.appendLine(QString::fromUtf8(step));
        else
            memo.dropFirstLine();
    }
    EXPECT_EQ(memo.toPlainText(), QString::fromUtf8(c.text));
    EXPECT_EQ(memo.lineCount(), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogMemoSteps,
    ::testing::Values(MemoCase{"OneLine", {"a"}, "a", 1},
                      MemoCase{"EmptyFirstLineCounts", {"", "b"}, "\nb", 2},
                      MemoCase{"DropTakesTheOldest", {"a", "b", "c", nullptr}, "b\nc", 2},
                      MemoCase{"DropTheLastLine", {"a", nullptr}, "", 0},
                      MemoCase{"DropOnEmptyDoesNothing", {nullptr, "x"}, "x", 1},
                      MemoCase{"EmptyAfterDropsTakesTheNextAsFirst", {"a", "b", nullptr, nullptr, "c"}, "c", 1}),
    [](const ::testing::TestParamInfo<MemoCase> &info) { return std::string(info.param.name); });

TEST(LogMemoView, IsReadOnlyAndKeepsNoUndoHistory)
{
    LogMemoView memo;
    EXPECT_TRUE(memo.isReadOnly());
    EXPECT_FALSE(memo.document()->isUndoRedoEnabled());
    // A log running for a long time under a length rule: forty lines at most.
    for (int i = 0; i < 3000; ++i) {
        memo.appendLine(QStringLiteral("line %1").arg(i));
        if (memo.lineCount() > 40)
            memo.dropFirstLine();
    }
    EXPECT_EQ(memo.document()->availableUndoSteps(), 0);
    EXPECT_EQ(memo.document()->availableRedoSteps(), 0);
    EXPECT_EQ(memo.document()->blockCount(), 40);
    EXPECT_EQ(memo.document()->firstBlock().text(), QStringLiteral("line 2960"));
    EXPECT_EQ(memo.document()->lastBlock().text(), QStringLiteral("line 2999"));
    memo.clearLines();
    EXPECT_EQ(memo.lineCount(), 0);
    EXPECT_EQ(memo.toPlainText(), QString());
}

} // namespace
