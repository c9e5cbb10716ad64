// The meter search and the collector dialogue: the replies of the exchange program
// fill the reading window's model, the requests that follow, busy replies asked
// again without blocking and only a bounded number of times.
#include "platform/prompter.h"
#include "platform/testing/pumpuntil.h"
#include "protocol/messages.h"
#include "workstation/core/exchangecontrol.h"
#include "workstation/core/messagemap.h"
#include "workstation/core/metersearch.h"
#include "workstation/core/seams/archives.h"
#include "workstation/core/seams/exchange.h"
#include "workstation/core/seams/monitoring.h"
#include "workstation/core/seams/views.h"
#include "workstation/core/workstationstate.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

using namespace ws;

namespace {

// One request to the exchange program, compared by all three of its numbers so that whole lists of
// posts can be checked, order included.
struct Post {
    quint32 msg;
    qint64 w, l;
    bool operator==(const Post &o) const { return msg == o.msg && w == o.w && l == o.l; }
};
// Lets gtest print the posts of a failed comparison as numbers instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const Post &p) { return os << "(" << p.msg << "," << p.w << "," << p.l << ")"; }

// Stands in for the exchange program and records the requests instead of sending them. Posting
// reports success each time, so the replies have to be fed in by the tests themselves.
struct FakeExchange : NoExchangeProgram {
    bool windowMissing = false;
    QList<Post> posts;
    // The result is true when the window is missing, not when it was found, as the test of the
    // failures relies on.
    bool FindExchangeWindow() override { return windowMissing; }
    bool postToExchange(quint32 msg, qint64 w, qint64 l) override
    {
        posts << Post{msg, w, l};
        return true;
    }
};

// Counts the calls that the search hands to the archive side and does no reading of its own, which
// keeps the tests to the question of who is called and how often.
struct FakeArchives : NoArchives {
    int dateRangeAsked = 0, browserShown = 0, reads = 0;
    void readArchives() override { ++reads; }
    QList<std::pair<qint64, qint64>> progress;
    int SendArchiveDateRange() override { ++dateRangeAsked; return 0; }
    void showCollectorBrowser() override { ++browserShown; }
    void OnArchiveProgressMessage(qint64 w, qint64 l) override { progress << std::pair{w, l}; }
};

// The window side of the dialogue reduced to counters. The state pointer has to be set before the
// reading window is shown, because showing it writes through that pointer.
struct FakeHost : MeterSearchHost {
    QString status;
    int shown = 0, sizedOff = 0, listActions = 0;
    WorkstationState *state = nullptr;
    void setStatusText(int panel, const QString &t) override
    {
        // Text for other panels is dropped, so the status the tests see is that of the link panel
        // alone.
        if (panel == LinkStatusPanel)
            status = t;
    }
    void listArchiveActions() override { ++listActions; }
    void showReadingWindow() override
    {
        ++shown;
        // The search reads and clears this flag in the shared state, so the fake has to set it as
        // part of showing the window.
        state->ReadingWindowShown = true;
    }
    void refreshReadingWindow() override {}   // the model is read where the tests look
    void collapseReadingWindow() override { ++sizedOff; }
};

winmsg::Message msg(quint32 number, qint64 w, qint64 l)
{
    winmsg::Message m;
    m.msg = number;
    m.wParam = w;
    m.lParam = l;
    return m;
}

constexpr quint32 Search = protocol::WM_METER_SEARCH;
constexpr quint32 Collector = protocol::WM_COLLECTOR;

// The search is built from references to the members above it, so it must stay declared after
// them: members are constructed in order of declaration and destroyed in reverse.
struct MeterSearchTest : ::testing::Test {
    ScriptedPrompter prompts;
    WorkstationState state{QStringLiteral("/opt/Veltrano"), QStringLiteral("/opt/Veltrano/veltrano.INI")};
    ReadingWindowModel window;
    FakeHost host;
    FakeExchange exchange;
    FakeArchives archives;
    MeterSearch search{state, window, host, exchange, archives};

    void SetUp() override
    {
        setPrompter(&prompts);
        host.state = &state;
        // With no delay a retry is due at once, but it still needs the event loop to run, which is
        // what settle() provides.
        search.setRetryDelay(0);
        // Two different widths, so that a mix-up shows: entry 3 must end up in column 4 of the
        // reading window and entry 4 in column 5.
        state.settings.splitters.objectList[3].keptWidth = 120;
        state.settings.splitters.objectList[4].keptWidth = 40;
    }
    // The prompter is reached through a global pointer, and the object behind it dies with the
    // fixture, so the pointer is cleared first.
    void TearDown() override { setPrompter(nullptr); }

    // Lets a pending retry run.
    void settle()
    {
        // Returns when the retry timer has fired, or at the time limit if it never does. With no
        // retry pending it has nothing to wait for.
        pumpUntil([&] { return !search.retryTimer().isActive(); }, 5000);
    }
    // Row 0 holds the headings and is included, which is why callers that want just the meters
    // skip it with mid(1).
    QStringList column(int c) const
    {
        QStringList out;
        for (const auto &row : window.rows)
            out << row[size_t(c)];
        return out;
    }
};

} // namespace

// A first argument of 255 marks a failed search with the reason in the second, here 3 for busy.
// Other first arguments name the meter family, and the second is then the meter's number.
TEST_F(MeterSearchTest, ASearchAnsweredBusyThreeTimesIsAskedAgainThenTheFoundMeterFillsTheWindow)
{
    search.broadcastMeterSearch();
    EXPECT_TRUE(state.ArchiveReadActive);
    EXPECT_TRUE(state.ReadingWindowShown);
    EXPECT_EQ(state.ArchiveReadSingle, 1);
    for (int i = 0; i < 3; ++i) {
        search.OnSearchReplyMessage(255, 3);
        EXPECT_TRUE(search.retryTimer().isActive());   // asked again later, nothing blocks
        settle();
    }
    // One request from the broadcast and one from each of the three retries make four, all
    // identical. The parentheses matter here: they choose the constructor that repeats one
    // element.
    EXPECT_EQ(exchange.posts, (QList<Post>(4, Post{Search, 0, 0})));

    search.OnSearchReplyMessage(0, 4567);
    // The heading row and one meter.
    EXPECT_EQ(window.rowCount(), 2);
    EXPECT_EQ(window.rows[0][2], QStringLiteral("№ Счетчика"));
    EXPECT_EQ(window.rows[0][6], QStringLiteral("Состояние"));
    // R in column 1 is the mark that selects a row for reading, so a found meter comes ready
    // marked.
    EXPECT_EQ(window.rows[1][1], QStringLiteral("R"));
    EXPECT_EQ(window.rows[1][2], QStringLiteral("4567"));
    EXPECT_EQ(window.rows[1][3], QStringLiteral("Дравел"));
    EXPECT_EQ(window.caption, QStringLiteral("Чтение архива"));
    // A tag of 0 belongs to a window filled by a meter search; a list from the collector carries
    // 0x8000 instead.
    EXPECT_EQ(window.tag, 0);
    EXPECT_TRUE(window.columnHidden[7]);
    EXPECT_EQ(window.columnWidth[4], 120);
    EXPECT_EQ(window.columnWidth[5], 40);
    EXPECT_FALSE(window.collectorButtonsVisible);
    EXPECT_FALSE(window.pauseEnabled);   // F_ArhRead clear: the window waits
    EXPECT_TRUE(window.readEnabled);
    EXPECT_EQ(host.shown, 1);
    EXPECT_EQ(host.listActions, 1);
    EXPECT_EQ(host.sizedOff, 1);
    // A successful reply sets the count back, so the three busy replies do not use up retries of a
    // later search.
    EXPECT_EQ(search.busyRetries(), 0);
    // With F_ArhRead clear the archive side is not asked for a date range.
    EXPECT_EQ(archives.dateRangeAsked, 0);
}

TEST_F(MeterSearchTest, TheFoundFamilyNamesTheRowsType)
{
    search.OnSearchReplyMessage(2, 77);
    EXPECT_EQ(window.rows[1][3], QStringLiteral("ТЭМ-106"));
    // The second reply again lands in row 1, so a new reply replaces the meter found before it
    // rather than adding a row below.
    search.OnSearchReplyMessage(1, 78);
    EXPECT_EQ(window.rows[1][3], QStringLiteral("КМ-5"));
}

// A found meter that the object list holds shows its street and house from there; one
// of another type with the same number, or one not listed, shows none.
TEST_F(MeterSearchTest, AFoundMeterOfOursShowsItsAddress)
{
    MeterState ours;
    ours.Number = 11111111;
    ours.DeviceTypeName = QStringLiteral("Дравел");
    ours.Street = QStringLiteral("Садовая");
    ours.House = QStringLiteral("12");
    state.meters.shown = {ours};
    // The three cases are a match by type and number, the same number under another family, and a
    // number that is not listed. Family 0 is the Дравел, so only the first case matches the listed
    // meter in both respects.
    const struct { int family; qint64 number; const char *street; const char *house; } cases[] = {
        {0, 11111111, "Садовая", "12"},
        {1, 11111111, "", ""},   // a КМ-5 with that number is another meter
        {0, 22222222, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.number);
        search.OnSearchReplyMessage(c.family, c.number);
        // An unlisted meter must clear the address cells as well, since the first case left
        // Садовая 12 there for the same row.
        EXPECT_EQ(window.rows[1][4], QString::fromUtf8(c.street));
        EXPECT_EQ(window.rows[1][5], QString::fromUtf8(c.house));
    }
}

// Both flags are set, so the reply leads straight into reading without a click in the window. The
// row is still filled first, because the archive side works from the marked rows.
TEST_F(MeterSearchTest, WithReadAtOnceTheArchiveSideReadsTheFoundMeter)
{
    ObmenSection &o = state.settings.obmen;
    o.F_ArhRead = true;
    o.F_ArhAsk = true;
    search.OnSearchReplyMessage(1, 4567);
    EXPECT_EQ(archives.dateRangeAsked, 1);
    EXPECT_EQ(window.rows[1][2], QStringLiteral("4567"));
    // Reading the marked rows (the request bits, the row mark, the status) is the
    // archive side's.
    EXPECT_EQ(archives.reads, 1);
    // The search itself posts nothing: a request here would come on top of those that the archive
    // side sends.
    EXPECT_TRUE(exchange.posts.isEmpty());
}

TEST_F(MeterSearchTest, SearchFailuresAreShownAndClearTheFlags)
{
    // Codes 1 and 2 have texts of their own. Code 9 stands for a code without one: no prompt
    // appears, but the flags and the status must be cleared all the same.
    const struct {
        qint64 code;
        const char *text;
    } cases[] = {{1, "Ошибка инициализации порта."}, {2, "Счетчик не найден."}, {9, nullptr}};
    for (const auto &c : cases) {
        prompts.asked.clear();
        // The flags are raised again in each round, as otherwise the checks after the first case
        // would pass without anything being cleared.
        state.ArchiveReadActive = state.ReadingWindowShown = true;
        host.status = QStringLiteral("x");
        search.OnSearchReplyMessage(255, c.code);
        EXPECT_FALSE(state.ArchiveReadActive);
        EXPECT_FALSE(state.ReadingWindowShown);
        // The status becomes a single space, not an empty string.
        EXPECT_EQ(host.status, QStringLiteral(" "));
        EXPECT_EQ(prompts.askedTexts(), c.text ? QStringList{QString::fromUtf8(c.text)} : QStringList{});
    }
    // When the exchange program is not there, the broadcast stops at the prompt and posts no
    // request.
    exchange.windowMissing = true;
    search.broadcastMeterSearch();
    EXPECT_EQ(prompts.askedTexts().last(), QStringLiteral("Программа обмена с ТС не найдена!"));
    EXPECT_TRUE(exchange.posts.isEmpty());
}

TEST_F(MeterSearchTest, BusyRepliesAreAskedAgainOnlyABoundedNumberOfTimes)
{
    search.broadcastMeterSearch();
    // The replies come without settle() between them, so it is the replies that are counted and
    // not the retries actually sent. The loop uses up the allowance exactly, without a prompt.
    for (int i = 0; i < MeterSearch::MaxBusyRetries; ++i)
        search.OnSearchReplyMessage(255, 3);
    EXPECT_TRUE(prompts.asked.isEmpty());
    // One reply past the limit ends the search: the user is told, the active flag drops and the
    // count returns to 0, so the next search has its full number of retries.
    search.OnSearchReplyMessage(255, 3);
    EXPECT_EQ(prompts.askedTexts(), QStringList{MeterSearch::BusyGaveUpText});
    EXPECT_FALSE(state.ArchiveReadActive);
    EXPECT_EQ(search.busyRetries(), 0);
}

// The dialogue runs in lockstep: 165 brings the number of units and is answered by request 32, 160
// brings the collector's number and is answered by request 33 for item 1, and each 161 brings one
// meter number and is answered by the request for the next item.
TEST_F(MeterSearchTest, ACollectorWithThreeUnitsIsListedItemByItemAndShownForCollectorReads)
{
    search.OnCollectorMessage(165, 3);
    search.OnCollectorMessage(160, 42);
    search.OnCollectorMessage(161, 1001);
    search.OnCollectorMessage(161, 1002);
    // After two of the three items the window is still hidden; it is shown once, when the list is
    // complete.
    EXPECT_EQ(host.shown, 0);
    search.OnCollectorMessage(161, 1003);
    // The third item triggers no further request, so the list stops at item 3.
    EXPECT_EQ(exchange.posts, (QList<Post>{{Collector, 32, 0}, {Collector, 33, 1}, {Collector, 33, 2}, {Collector, 33, 3}}));
    EXPECT_EQ(window.caption, QStringLiteral("Чтение архива с УС2 №42"));
    // This tag tells the window that its rows come from the collector, and it goes together with
    // the visible collector buttons.
    EXPECT_EQ(window.tag, 0x8000);
    EXPECT_EQ(column(1), (QStringList{"", "R", "R", "R"}));
    EXPECT_EQ(column(2).mid(1), (QStringList{"1001", "1002", "1003"}));
    EXPECT_EQ(column(3).mid(1), (QStringList{"Дравел", "Дравел", "Дравел"}));
    // The address columns are hidden here, unlike after a meter search, where 4 and 5 are given
    // widths.
    EXPECT_TRUE(window.columnHidden[4] && window.columnHidden[5] && window.columnHidden[7]);
    EXPECT_TRUE(window.collectorButtonsVisible);
    EXPECT_TRUE(window.deleteEnabled);
    EXPECT_EQ(host.shown, 1);
    EXPECT_FALSE(window.pauseEnabled);   // F_ArhRead clear

    // A stray item after the list is complete is ignored.
    search.OnCollectorMessage(161, 9999);
    EXPECT_EQ(window.rowCount(), 4);
}

// With 0 units the window is complete as soon as the collector's number arrives, so request 33 is
// never sent and the one post is request 32.
TEST_F(MeterSearchTest, ACollectorWithoutUnitsShowsOneBlankRowWithReadingDisabled)
{
    search.OnCollectorMessage(165, 0);
    search.OnCollectorMessage(160, 42);
    EXPECT_EQ(window.rowCount(), 2);
    // The blank row carries a space where a meter has its R, so it is not marked for reading, and
    // the read, pause and delete buttons are off because there is nothing for them to act on.
    EXPECT_EQ(window.rows[1][1], QStringLiteral(" "));
    EXPECT_FALSE(window.readEnabled);
    EXPECT_FALSE(window.pauseEnabled);
    EXPECT_FALSE(window.deleteEnabled);
    EXPECT_EQ(window.tag, 0x8000);
    EXPECT_EQ(host.shown, 1);
    EXPECT_EQ(exchange.posts, (QList<Post>{{Collector, 32, 0}}));
}

TEST_F(MeterSearchTest, NoCollectorShowsTheMediumBrowser)
{
    state.ReadingWindowShown = state.ArchiveReadActive = true;
    // -1 means that no collector answered, which differs from 0, a collector without units.
    search.OnCollectorMessage(165, -1);
    EXPECT_EQ(prompts.askedTexts(), QStringList{"УС2 не найден"});
    EXPECT_EQ(archives.browserShown, 1);
    EXPECT_FALSE(state.ReadingWindowShown);
    EXPECT_FALSE(state.ArchiveReadActive);
}

// Each 174 reply with 0 confirms the deletion of the row in ReadListRow, and the search then moves
// to the next marked row. So ReadListRow has to point at the meter already requested before the
// first reply arrives.
TEST_F(MeterSearchTest, DeletingTwoMarkedMetersGoesRowByRowThenReadsTheListAgain)
{
    search.OnCollectorMessage(165, 3);
    search.OnCollectorMessage(160, 42);
    for (qint64 n : {1001, 1002, 1003})
        search.OnCollectorMessage(161, n);
    window.rows[2][1].clear();   // only the first and third are marked
    // Drops the requests made while listing, so that the comparison below covers the deletion
    // alone.
    exchange.posts.clear();
    // The reading window starts the deletion with the first marked meter.
    state.ReadListRow = window.NextMarkedReadRow(0);
    exchange.postToExchange(Collector, 46, 1001);
    search.OnCollectorMessage(174, 0);
    search.OnCollectorMessage(174, 0);
    // The unmarked 1002 is skipped. Once no marked row is left, request 37 reads the list anew,
    // because the rows shown still include the deleted meters.
    EXPECT_EQ(exchange.posts, (QList<Post>{{Collector, 46, 1001}, {Collector, 46, 1003}, {Collector, 37, 0}}));
    EXPECT_EQ(prompts.askedTexts(), QStringList{"Процесс удаления архивов завершен."});
    EXPECT_EQ(state.ReadListRow, 0);
    EXPECT_TRUE(window.readEnabled);
    EXPECT_FALSE(window.pauseEnabled);

    // A negative reply reports the error; the completed deletion before it has its own prompt, so
    // just the last text is checked.
    search.OnCollectorMessage(174, -1);
    EXPECT_EQ(prompts.askedTexts().last(), QStringLiteral("Ошибка удаления архива с УС2"));
}

// A row above 0 in ReadListRow means that a deletion is under way. The retry does not repeat the
// deletion of that row but sends request 37, which begins with the list.
TEST_F(MeterSearchTest, ABusyReplyInTheMiddleOfADeletionStartsTheDialogueAgain)
{
    state.ReadListRow = 1;
    search.OnCollectorMessage(255, 3);
    settle();
    EXPECT_EQ(exchange.posts, (QList<Post>{{Collector, 37, 0}}));
}

TEST_F(MeterSearchTest, ClearingTheCollectorAsksToRestartItAndReadsTheListAgain)
{
    // Both buttons start disabled so that the checks show the reply enabling them, even when
    // clearing failed.
    window.readEnabled = window.deleteEnabled = false;
    search.OnCollectorMessage(175, -1);
    EXPECT_EQ(prompts.askedTexts(), QStringList{"УС2 не очищен"});
    EXPECT_TRUE(window.readEnabled && window.deleteEnabled);
    search.OnCollectorMessage(175, 0);
    EXPECT_EQ(prompts.askedTexts().last(), QStringLiteral("УС2 очищен. Перезапустите УС2 и нажмите 'OK'"));
    settle();
    // The list holds one request although two replies came: the failed clearing asked for nothing,
    // and only the successful one reads the list again.
    EXPECT_EQ(exchange.posts, (QList<Post>{{Collector, 37, 0}}));
}

// Each message is sent through the map with the real control and search objects behind it, and its
// arrival is read from the state or from a counter in the fakes.
TEST_F(MeterSearchTest, TheMessageMapSendsEachReplyToItsHandler)
{
    struct NullMonitoring : NoMonitoring {} monitoring;
    struct NullViews : NoViews {
        int rvl = 0;
        void OnRvlListMessage(qint64, qint64) override { ++rvl; }
    } views;
    NoLinkDisplay exchangeHost;
    ExchangeControl control(state, exchangeHost, monitoring, views);
    WorkstationMessageMap map(control, search, archives, views);

    EXPECT_TRUE(map.Dispatch(msg(protocol::WM_LINK_STATE, 0, 5)));
    EXPECT_EQ(state.ExchangeLinkState, 2);
    EXPECT_TRUE(map.Dispatch(msg(protocol::WM_ARCHIVE_READ, 40, 2)));
    EXPECT_EQ(archives.progress.size(), 1);
    // Passes through the real search, whose handling of -1 opens the browser, so one call checks
    // both the routing and the order of the two arguments.
    EXPECT_TRUE(map.Dispatch(msg(protocol::WM_COLLECTOR, 165, -1)));
    EXPECT_EQ(archives.browserShown, 1);
    EXPECT_TRUE(map.Dispatch(msg(protocol::WM_RVL_LIST, 0, 0)));
    EXPECT_EQ(views.rvl, 1);
    // False tells the caller that the map has no handler for the message. That holds for a message
    // with a name in the protocol as well as for an unlisted number.
    EXPECT_FALSE(map.Dispatch(msg(protocol::WM_EXCHANGE_PAUSE, 1, 65536)));
    EXPECT_FALSE(map.Dispatch(msg(1132, 0, 0)));
}
