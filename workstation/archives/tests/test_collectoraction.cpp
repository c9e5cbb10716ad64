// The collector action: media offered by their labels, the browser opened on them,
// otherwise the exchange program asked for the collector's list of units.
#include "platform/prompter.h"
#include "protocol/messages.h"
#include "workstation/archives/collectoraction.h"
#include "workstation/core/seams/exchange.h"
#include "workstation/core/workstationstate.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ws;

namespace {

// Serves whatever list a test puts in it, so a case can describe its mounted volumes without real
// media.
struct FakeMedia : MediaSource {
    QList<MountedVolume> list;
    QList<MountedVolume> volumes() const override { return list; }
};

// Stands in for the exchange program: present decides whether its window is found, and what is
// posted to it is kept for comparison.
struct FakeExchange : NoExchangeProgram {
    bool present = false;
    QList<QList<qint64>> posts;
    // A true result means the window was not found, hence the negation.
    bool FindExchangeWindow() override { return !present; }
    bool postToExchange(quint32 msg, qint64 w, qint64 l) override
    {
        posts.append({qint64(msg), w, l});
        return true;
    }
};

struct CollectorActionTest : ::testing::Test {
    QTemporaryDir root;
    ScriptedPrompter prompts;
    WorkstationState state{root.path(), root.filePath("veltrano.INI")};
    FakeMedia media;
    FakeExchange exchange;
    QList<QStringList> browsers;
    // Must stay declared after state, exchange and media: members are constructed in declaration
    // order, and the action is built from them.
    CollectorAction action{state, exchange, media, [this](const QStringList &items) { browsers << items; }};

    void SetUp() override { setPrompter(&prompts); }
    // Taken out again before the fixture, and prompts with it, is destroyed.
    void TearDown() override { setPrompter(nullptr); }
};

} // namespace

TEST_F(CollectorActionTest, AMediumLabelledWithANumberOpensTheBrowserOnIt)
{
    // Two of the four qualify: "DATA" is no number, and "/" has a numeric label but false as its
    // last field. " 0042 " loses its blanks and keeps its leading zeros.
    media.list = {{"/media/op/DATA", "DATA", true},
                  {"/media/op/0042", " 0042 ", true},
                  {"/", "17", false},
                  {"/media/op/7", "7", true}};
    action.browseCollectorMedium();
    ASSERT_EQ(browsers.size(), 1);
    EXPECT_EQ(browsers[0], (QStringList{"/media/op/0042 [0042]", "/media/op/7 [7]"}));
    EXPECT_TRUE(exchange.posts.isEmpty());
    EXPECT_TRUE(prompts.asked.isEmpty());
}

TEST_F(CollectorActionTest, NoMediumAndNoExchangeProgramSaysSoAndOpensTheEmptyBrowser)
{
    media.list = {{"/media/op/DATA", "DATA", true}};
    action.browseCollectorMedium();
    EXPECT_EQ(prompts.askedTexts(), QStringList{"УС2 не найден"});
    // One call with an empty list, which differs from no call at all.
    EXPECT_EQ(browsers, (QList<QStringList>{QStringList{}}));
    EXPECT_TRUE(exchange.posts.isEmpty());
    EXPECT_FALSE(state.ArchiveReadActive);
}

TEST_F(CollectorActionTest, NoMediumWithTheExchangeProgramAsksForTheUnitList)
{
    exchange.present = true;
    action.browseCollectorMedium();
    EXPECT_EQ(exchange.posts, (QList<QList<qint64>>{{qint64(protocol::WM_COLLECTOR), 37, 0}}));
    EXPECT_TRUE(state.ArchiveReadActive);
    EXPECT_EQ(state.ArchiveReadSingle, 1);
    EXPECT_TRUE(state.ReadingWindowShown);
    // Asking the exchange program takes the place of the browser, so neither it nor a prompt
    // appears.
    EXPECT_TRUE(browsers.isEmpty());
    EXPECT_TRUE(prompts.asked.isEmpty());
}
