// The archive reading requests: what the workstation posts to the exchange program
// for one meter, a list and the automatic download, how it follows the progress and
// results, and the reading window's Read, Pause and Stop.
#include "platform/prompter.h"
#include "protocol/messages.h"
#include "workstation/archives/archivereading.h"
#include "workstation/archives/tests/printers.h"
#include "workstation/core/seams/exchange.h"
#include "workstation/core/seams/views.h"
#include "workstation/core/seams/archives.h"
#include "workstation/core/workstationstate.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace ws;

namespace {

// One message handed to the exchange program, kept as number, wParam and lParam. Equality and the
// stream operator below let EXPECT_EQ compare whole lists of posts and print them readably when
// they differ.
struct Post {
    quint32 msg;
    qint64 w, l;
    bool operator==(const Post &o) const { return msg == o.msg && w == o.w && l == o.l; }
};
std::ostream &operator<<(std::ostream &os, const Post &p) { return os << "(" << p.msg << "," << p.w << "," << p.l << ")"; }

constexpr quint32 Read = protocol::WM_ARCHIVE_READ;
// A stop goes out under the same message number as a read request, told apart by 255 in the first
// parameter. It therefore lands in posts like a request and counts in posts.size(), which is how
// tests prove that no stop was sent.
const Post Stop{Read, 255, 0};

// Stands in for the link to the exchange program: posts are recorded in the order they are sent
// and reported as delivered. No answer comes back by itself, so a test plays the exchange
// program's part by calling OnArchiveProgressMessage.
struct FakeExchange : NoExchangeProgram {
    bool windowMissing = false;
    int looked = 0;
    QList<Post> posts;
    bool FindExchangeWindow() override
    {
        ++looked;
        // True means that the window was not found, the reverse of what the method's name
        // suggests. With the default false the requests go out; with true the run reports that the
        // program is missing.
        return windowMissing;
    }
    bool postToExchange(quint32 msg, qint64 w, qint64 l) override
    {
        posts << Post{msg, w, l};
        return true;
    }
};

struct FakeViews : NoViews {
    QMap<Cell, QString> cells;
    // A cell that no test has filled reads as an empty string, since QMap::value gives a default
    // for a missing key.
    QString objectListCell(Cell at) const override { return cells.value(at); }
};

// Plays the main window and the reading window. Setters store their value or count the call, and
// the show and close methods also change the shared state, because the tests read the window's
// flags from there.
struct FakeHost : ArchiveReadingHost {
    QString status = QStringLiteral("?");
    bool allChecked = false, allEnabled = true, arhivEnabled = true;
    int shown = 0, closed = 0, sizedOff = 0, currentRow = -1;
    bool periodOk = true;
    QString from = QStringLiteral("01.02.24"), to = QStringLiteral("29.02.24");
    QList<std::pair<int, int>> opened;
    // Set by the fixture's SetUp. It must point to the same state the run works on before a window
    // is shown or closed, as those methods write through it without a check.
    WorkstationState *state = nullptr;

    void setStatusText(int panel, const QString &t) override
    {
        // Texts for other panels are dropped, so status holds the last text of the link panel. The
        // initial "?" matches no expected text, so a check cannot pass just because nothing was
        // written.
        if (panel == LinkStatusPanel)
            status = t;
    }
    bool isArhivAllChecked() const override { return allChecked; }
    void setArhivAllChecked(bool on) override { allChecked = on; }
    bool isArhivAllEnabled() const override { return allEnabled; }
    void setArhivEnabled(bool on) override { arhivEnabled = on; }
    void showReadingWindow() override
    {
        ++shown;
        state->ReadingWindowShown = true;
    }
    void refreshReadingWindow() override {}
    void closeReadingWindow() override
    {
        ++closed;
        state->ReadingWindowShown = false;
        // Closing ends both the window and the active read in the shared state. After a close, a
        // false ArchiveReadActive can therefore come from this fake as well as from the run.
        state->ArchiveReadActive = false;
    }
    // Counted in closed like a plain close, so the tests do not distinguish the two ways of
    // closing.
    void closeReadingWindowKeepingMinimized() override { closeReadingWindow(); }
    void collapseReadingWindow() override { ++sizedOff; }
    void setReadingCurrentRow(int row) override { currentRow = row; }
    bool askPeriod(QString &f, QString &t) override
    {
        // Both dates are filled in even when periodOk is false. A caller has to go by the return
        // value, not by whether the strings are empty.
        f = from;
        t = to;
        return periodOk;
    }
    void openMeterArchive(int number, int kind) override { opened << std::pair{number, kind}; }
};

// Builds one entry of the shown meters. The house is the same for all, while number, type and
// switched-off flag are what the list tests vary; the same number and type may be given twice to
// make one meter with two entries.
MeterState meter(int number, const char *type, const char *street, int nk = 0, bool off = false)
{
    MeterState m;
    m.Number = number;
    m.DeviceTypeName = QString::fromUtf8(type);
    m.Street = QString::fromUtf8(street);
    m.House = QStringLiteral("1");
    m.Nk = QString::number(nk);
    m.SwitchedOff = off;
    return m;
}

// The run under test with fakes on all its sides. It is constructed from the members above it, so
// it has to stay declared last: members are built in order of declaration and destroyed in
// reverse.
struct ArchiveReadingTest : ::testing::Test {
    ScriptedPrompter prompts;
    WorkstationState state{QStringLiteral("/opt/Veltrano"), QStringLiteral("/opt/Veltrano/veltrano.INI")};
    ReadingWindowModel window;
    FakeHost host;
    FakeExchange exchange;
    FakeViews views;
    WorkProgress progress;
    ArchiveReadingRun run{state, window, host, exchange, views, progress};

    void SetUp() override
    {
        // The prompter is global, so it is set before each test and taken away in TearDown;
        // otherwise it would point into a fixture that no longer exists.
        setPrompter(&prompts);
        host.state = &state;
        state.meters.shown = {meter(1234, "Дравел", "Садовая")};
    }
    void TearDown() override { setPrompter(nullptr); }

    void select(const QString &number, const QString &type)
    {
        // The selected object is found through the table: SlctRow names the row, column 6 holds
        // the meter number and column 7 its type. Row 3 is arbitrary, but the cells below must use
        // the same one.
        state.settings.table.SlctRow = 3;
        views.cells[{3, 6}] = number;
        views.cells[{3, 7}] = type;
    }
    QStringList column(int c) const
    {
        QStringList out;
        // Row 0 holds the headings, so the column starts at row 1 and element 0 of the result is
        // the first meter.
        for (size_t r = 1; r < window.rows.size(); ++r)
            out << window.rows[r][size_t(c)];
        return out;
    }
    // Three meters, the second silent: the list as the operator starts it.
    void startListOfThree()
    {
        state.meters.shown = {meter(11, "Дравел", "Садовая"), meter(22, "КМ-5", "Лесная"),
                              meter(33, "Верилон-ВК", "Речная")};
        // With this setting the first request goes out as soon as the list opens. Without it the
        // list waits for Read, as AListWithoutReadAtOnceWaitsAndReadAsksForTheMarkedRows shows.
        state.settings.obmen.F_ArhRead = true;
        // The box is unchecked at this point, so the call opens the list. The same call with the
        // box checked is the wish to close it, which is how the tests below end a list.
        run.toggleReadingAllMeters();
    }
};

} // namespace

// The type decides the first parameter and the number goes into the second. 24580 is 0x6004; КМ-5
// adds 1 and gives 24581, while Верилон-ВК is asked for exactly like Дравел. A type that cannot be
// read leads to a message instead of a post.
TEST_F(ArchiveReadingTest, ASingleReadPostsTheRequestBitsOfTheTypeAndShowsConnecting)
{
    const struct {
        const char *type;
        qint64 bits;   // -1: refused
        const char *refusal;
    } cases[] = {{"Дравел", 24580, ""},
                 {"Верилон-ВК", 24580, ""},
                 {"КМ-5", 24581, ""},
                 {"ТЭМ-106", -1, "Архив счетчика ТЭМ-106 не читается."},
                 {"SA-94", -1, "Неизвестный тип счетчика."}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        exchange.posts.clear();
        prompts.asked.clear();
        // An accepted case leaves both flags set, so they are cleared to let each type start from
        // an idle link.
        state.ArchiveReadActive = state.ReadingWindowShown = false;
        select(QStringLiteral("1234"), QString::fromUtf8(c.type));
        run.readSelectedMeterArchive();
        // A refusal must leave no trace: one message, no post and no active read, since no result
        // would ever come to end it.
        if (c.bits < 0) {
            EXPECT_TRUE(exchange.posts.isEmpty());
            EXPECT_EQ(prompts.askedTexts(), QStringList{QString::fromUtf8(c.refusal)});
            EXPECT_FALSE(state.ArchiveReadActive);
            continue;
        }
        EXPECT_EQ(exchange.posts, (QList<Post>{{Read, c.bits, 1234}}));
        EXPECT_EQ(host.status, QStringLiteral("Счетчик № 1234: СОЕДИНЕНИЕ..."));
        EXPECT_TRUE(state.ArchiveReadActive);
        EXPECT_TRUE(state.ReadingWindowShown);   // the link is busy for the automatic download
    }
}

TEST_F(ArchiveReadingTest, ASingleReadRefusesWithoutObjectOrExchangeProgramAndDoesNothingWithoutMeters)
{
    // An empty number counts as no object, although the type is filled in.
    select(QString(), QStringLiteral("Дравел"));
    run.readSelectedMeterArchive();
    exchange.windowMissing = true;
    select(QStringLiteral("1234"), QStringLiteral("Дравел"));
    run.readSelectedMeterArchive();
    EXPECT_EQ(prompts.askedTexts(), (QStringList{"Объект не выбран.", "Программа обмена с ТС не найдена!"}));
    state.meters.shown.clear();
    run.readSelectedMeterArchive();
    // Still the two earlier questions: with no meters shown the read returns silently, even though
    // the exchange window is still missing and would otherwise give a third message.
    EXPECT_EQ(prompts.asked.size(), 2);
    EXPECT_TRUE(exchange.posts.isEmpty());
}

TEST_F(ArchiveReadingTest, ThePeriodIsSentOneDayWiderAndACancelledPeriodCancelsTheRead)
{
    EXPECT_EQ(run.SendArchiveDateRange(), ws::ArchiveDatesPosted);
    // From 31 January, to 1 March 2024.
    EXPECT_EQ(exchange.posts, (QList<Post>{{protocol::WM_ARCHIVE_DATES, 31 | 1 << 8, 1 | 3 << 8 | 24 << 16 | 24 << 24}}));

    exchange.posts.clear();
    // Now the read itself has to ask for the period first. Cancelling must stop it before anything
    // is posted, so neither dates nor request go out and the link stays idle.
    state.settings.obmen.F_ArhAsk = true;
    host.periodOk = false;
    EXPECT_EQ(run.SendArchiveDateRange(), ws::ArchiveDatesCancelled);
    select(QStringLiteral("1234"), QStringLiteral("Дравел"));
    run.readSelectedMeterArchive();
    EXPECT_TRUE(exchange.posts.isEmpty());
    EXPECT_FALSE(state.ArchiveReadActive);

    host.periodOk = true;
    run.readSelectedMeterArchive();
    // The dates come first and the request second, so the period is already known to the exchange
    // program when the read arrives.
    EXPECT_EQ(exchange.posts.size(), 2);
    // An asked period adds 8 to the request bits: 24580 + 8 = 24588.
    EXPECT_EQ(exchange.posts[1], (Post{Read, 24580 + 8, 1234}));
}

TEST_F(ArchiveReadingTest, ProgressAndResultsOfASingleReadAreShown)
{
    // No read is started here, so the number shown in the status text is set by hand.
    state.ArchiveRequestNumber = 1234;
    // The second parameter tells the kind of message. From 1 the values seen here name the archive
    // being read (1 hourly, 2 daily, 5 events) and the first parameter is a percentage; with 0 the
    // reading has ended and the first parameter is the result code.
    run.OnArchiveProgressMessage(45, 2);
    EXPECT_EQ(host.status, QStringLiteral("Счетчик № 1234: ЧТЕНИЕ ПОСУТОЧНОГО АРХИВА 45%"));
    const struct {
        qint64 result;
        const char *text;
    } cases[] = {{0, "Чтение архива завершено успешно"},
                 {1, "Ошибка чтения архива. Нет связи."},
                 {2, "Ошибка чтения архива. Прервано пользователем."},
                 {3, "Ошибка чтения архива. Нет ответа."},
                 {4, "Ошибка чтения архива. Сбой в архиве."},
                 {6, "Ошибка чтения архива. Ошибка записи файла."},
                 {9, ""}};
    for (const auto &c : cases) {
        select(QStringLiteral("1234"), QStringLiteral("Дравел"));
        run.readSelectedMeterArchive();   // the result is awaited
        // Cleared after the read has started, so that the check below sees the result's message
        // alone.
        prompts.asked.clear();
        state.ArchiveReadActive = state.ReadingWindowShown = true;
        run.OnArchiveProgressMessage(c.result, 0);
        EXPECT_EQ(prompts.askedTexts(), QStringList{"Счетчик № 1234:\n" + QString::fromUtf8(c.text)});
        EXPECT_FALSE(state.ArchiveReadActive);
        EXPECT_FALSE(state.ReadingWindowShown);
        // The panel is cleared with a single space, not with an empty string.
        EXPECT_EQ(host.status, QStringLiteral(" "));
    }
    // lParam 6 and above 7 are not for the workstation.
    prompts.asked.clear();
    run.OnArchiveProgressMessage(0, 6);
    run.OnArchiveProgressMessage(0, 8);
    EXPECT_TRUE(prompts.asked.isEmpty());

    // The result of a reading this workstation did not ask for (another program's
    // request) is not shown.
    host.status = QStringLiteral("as it was");
    // The last result in the loop used up the awaited reading, so this one belongs to nobody here.
    run.OnArchiveProgressMessage(1, 0);
    EXPECT_TRUE(prompts.asked.isEmpty());
    EXPECT_EQ(host.status, QStringLiteral("as it was"));
}

TEST_F(ArchiveReadingTest, TheListHoldsEveryMeterOnceThatHasAHeatSystemSwitchedOn)
{
    window.tag = 0x8000;   // left by a collector's list
    // A row stands for number and type together. Meter 11 Дравел has one entry off and one on and
    // gives one row; 22 has both off and gives none; 11 as КМ-5 is another meter despite the same
    // number. That leaves 11, 11 and 33, in the order shown.
    state.meters.shown = {meter(11, "Дравел", "Садовая", 0, true), meter(11, "Дравел", "Садовая", 1),
                          meter(22, "КМ-5", "Лесная", 0, true), meter(22, "КМ-5", "Лесная", 1, true),
                          meter(11, "КМ-5", "Речная"), meter(33, "Дравел", "Полевая")};
    // The width kept for column 3 of the object list is taken over by column 4 of this window, the
    // street column.
    state.settings.splitters.objectList[3].keptWidth = 120;
    run.FillReadingList(QStringLiteral("Чтение архива"));
    EXPECT_EQ(column(2), (QStringList{"11", "11", "33"}));
    EXPECT_EQ(column(3), (QStringList{"Дравел", "КМ-5", "Дравел"}));
    EXPECT_EQ(column(1), (QStringList{"R", "R", "R"}));
    EXPECT_EQ(column(4), (QStringList{"Садовая", "Речная", "Полевая"}));
    EXPECT_EQ(window.rows[0][6], QStringLiteral("Состояние"));
    // The collector mark must not survive into an ordinary list, since closing a list marked with
    // 0x8000 opens a meter's archive.
    EXPECT_EQ(window.tag, 0);
    EXPECT_EQ(window.columnWidth[4], 120);
    EXPECT_TRUE(window.columnHidden[7]);

    state.meters.shown = {meter(11, "Дравел", "Садовая", 0, true)};
    run.FillReadingList(QStringLiteral("Чтение архива"));
    EXPECT_EQ(window.rowCount(), 2);   // headings and one empty row
    EXPECT_EQ(column(2), QStringList{""});
}

// The list is driven by results: one request is out at a time, and a result of 0 or 1 writes the
// row's text, moves the ">" mark and posts the next request. No message box appears until the last
// row is done.
TEST_F(ArchiveReadingTest, AListOfThreeWithASilentMeterReadsEachInTurnAndEnds)
{
    startListOfThree();
    EXPECT_TRUE(host.allChecked);
    EXPECT_FALSE(host.arhivEnabled);
    EXPECT_EQ(host.shown, 1);
    EXPECT_EQ(host.sizedOff, 1);
    EXPECT_TRUE(state.ArchiveReadAll);
    EXPECT_FALSE(window.readEnabled);
    // Three rows are marked but a single request is out. The second waits for the first one's
    // result.
    EXPECT_EQ(exchange.posts, (QList<Post>{{Read, 24580, 11}}));
    EXPECT_EQ(window.rows[1][0], QStringLiteral(">"));

    run.OnArchiveProgressMessage(50, 1);
    EXPECT_EQ(window.rows[1][6], QStringLiteral("ЧТЕНИЕ ПОЧАСОВОГО АРХИВА 50%"));
    run.OnArchiveProgressMessage(0, 0);
    EXPECT_EQ(exchange.posts.last(), (Post{Read, 24581, 22}));
    EXPECT_EQ(column(0), (QStringList{"", ">", ""}));
    EXPECT_EQ(host.currentRow, 2);
    // A meter without a link costs the list its own row and nothing more: the error goes into the
    // row instead of a message box, and the next meter is asked for.
    run.OnArchiveProgressMessage(1, 0);   // no link
    EXPECT_EQ(exchange.posts.last(), (Post{Read, 24580, 33}));   // Верилон-ВК as Дравел
    EXPECT_TRUE(prompts.asked.isEmpty());
    run.OnArchiveProgressMessage(0, 0);

    EXPECT_EQ(column(6), (QStringList{"Чтение архива завершено успешно", "Ошибка чтения архива. Нет связи.",
                                      "Чтение архива завершено успешно"}));
    EXPECT_EQ(prompts.askedTexts(), QStringList{"Процесс чтения архива завершен."});
    EXPECT_FALSE(state.ArchiveReadAll);
    EXPECT_FALSE(state.ArchiveReadActive);
    // 0 means that no row is being read; it is the headings' row, so it cannot be mistaken for a
    // meter.
    EXPECT_EQ(state.ReadListRow, 0);
    EXPECT_EQ(column(0), (QStringList{"", "", ""}));
    EXPECT_TRUE(window.readEnabled);
    EXPECT_FALSE(window.pauseEnabled);
    EXPECT_EQ(host.status, QStringLiteral(" "));
    EXPECT_EQ(host.closed, 0);   // the list stays open
    // One request per meter and no stop, as the exchange program has nothing left to break off.
    EXPECT_EQ(exchange.posts.size(), 3);
}

TEST_F(ArchiveReadingTest, WithCloseAtEndAFinishedListClosesWithoutAQuestion)
{
    state.settings.obmen.F_ArhClose = true;
    startListOfThree();
    // One result per row; the third ends the run and, with it, the window.
    for (int i = 0; i < 3; ++i)
        run.OnArchiveProgressMessage(0, 0);
    EXPECT_EQ(prompts.askedTexts(), QStringList{"Процесс чтения архива завершен."});
    EXPECT_EQ(host.closed, 1);
    // Closing undoes what opening did: the box is unchecked, the archive control is enabled again
    // and the next toggle opens a fresh list.
    EXPECT_FALSE(host.allChecked);
    EXPECT_TRUE(host.arhivEnabled);
    EXPECT_EQ(state.ArchiveReadSingle, 0);
    EXPECT_EQ(exchange.posts.size(), 3);   // no stop for a finished list
}

// Unticking "Всех счетчиков" once the list's run has ended closes the list: no process
// runs, so nothing is asked and no stop is sent. Before a new run the question is back.
TEST_F(ArchiveReadingTest, AListWhoseRunEndedClosesWithoutTheStopQuestion)
{
    startListOfThree();
    for (int i = 0; i < 3; ++i)
        run.OnArchiveProgressMessage(0, 0);
    // The rest has meaning only for a run that has ended, hence an assertion that leaves the test.
    ASSERT_FALSE(state.ArchiveReadAll);
    prompts.asked.clear();
    run.toggleReadingAllMeters();
    EXPECT_TRUE(prompts.asked.isEmpty()) << prompts.askedTexts().join('|').toStdString();
    EXPECT_EQ(host.closed, 1);
    EXPECT_FALSE(host.allChecked);
    EXPECT_EQ(exchange.posts.size(), 3);   // the three requests, no stop

    // A new list whose reading runs asks again.
    startListOfThree();
    prompts.answers = {Prompter::No};
    run.toggleReadingAllMeters();
    EXPECT_EQ(prompts.askedTexts(), QStringList{"Завершить процесс чтения архива ?"});
    EXPECT_TRUE(host.allChecked);
}

TEST_F(ArchiveReadingTest, ARowThatCannotBeAskedForShowsWhyAndTheRunGoesOn)
{
    state.meters.shown = {meter(11, "Дравел", "Садовая"), meter(22, "ТЭМ-106", "Лесная"),
                          meter(33, "КМ-5", "Речная")};
    state.settings.obmen.F_ArhRead = true;
    run.toggleReadingAllMeters();
    // This single result moves the run on by two rows. Row 2 cannot be asked for, so its refusal
    // is written at once and the request for row 3 follows without waiting for another message.
    run.OnArchiveProgressMessage(0, 0);
    EXPECT_EQ(window.rows[2][6], QStringLiteral("Архив счетчика ТЭМ-106 не читается."));
    EXPECT_EQ(exchange.posts.last(), (Post{Read, 24581, 33}));
    EXPECT_TRUE(prompts.asked.isEmpty());

}

TEST_F(ArchiveReadingTest, WithoutTheExchangeProgramEveryRowSaysSoAndTheListEndsAtOnce)
{
    exchange.windowMissing = true;
    startListOfThree();
    // The toggle alone has brought the run to its end. Without a request no result would come, so
    // the rows are filled and the closing message given within that one call.
    EXPECT_EQ(column(6), (QStringList(3, "Программа обмена с ТС не найдена!")));
    EXPECT_EQ(exchange.looked, 1);   // looked for (and started) once, not once per row
    EXPECT_TRUE(exchange.posts.isEmpty());
    EXPECT_FALSE(state.ArchiveReadAll);
    EXPECT_EQ(prompts.askedTexts(), QStringList{"Процесс чтения архива завершен."});
}

TEST_F(ArchiveReadingTest, AVanishedExchangeProgramEndsASingleReadWithAResultThatSaysSo)
{
    select(QStringLiteral("1234"), QStringLiteral("Дравел"));
    run.readSelectedMeterArchive();
    run.OnArchiveProgressMessage(27, 1);
    ASSERT_EQ(host.status, QStringLiteral("Счетчик № 1234: ЧТЕНИЕ ПОЧАСОВОГО АРХИВА 27%"));
    // The flag comes before the notice, so the run already sees that the program is gone while it
    // ends the reading.
    state.ExchangeGone = true;   // as the exchange control sets it before it tells
    run.exchangeProgramGone();
    EXPECT_EQ(prompts.askedTexts(),
              QStringList{"Счетчик № 1234:\nОшибка чтения архива. Программа обмена завершила работу."});
    EXPECT_FALSE(state.ArchiveReadActive);
    EXPECT_FALSE(state.ReadingWindowShown);
    // The warning has to outlast the end of the read, which otherwise clears the panel to a space.
    EXPECT_EQ(host.status, QStringLiteral("ПРОГРАММА ОБМЕНА НЕ РАБОТАЕТ: ПРИБОРЫ НЕ ОПРАШИВАЮТСЯ"));
    // Nothing is read any more: a second notice changes nothing.
    run.exchangeProgramGone();
    EXPECT_EQ(prompts.asked.size(), 1);
}

TEST_F(ArchiveReadingTest, AVanishedExchangeProgramEndsAListOnEveryRowLeftWithoutStartingAnother)
{
    startListOfThree();
    run.OnArchiveProgressMessage(0, 0);   // the first meter read, the second asked for
    // Starting the list has already looked for the window, so the count is saved and compared and
    // not expected to be zero.
    const int looked = exchange.looked;
    state.ExchangeGone = true;
    run.exchangeProgramGone();
    // The finished row keeps its success. Row 2, which was waiting for its result, and row 3,
    // which was never asked for, both get the failure, so no row is left without an outcome.
    EXPECT_EQ(column(6), (QStringList{"Чтение архива завершено успешно",
                                      "Ошибка чтения архива. Программа обмена завершила работу.",
                                      "Ошибка чтения архива. Программа обмена завершила работу."}));
    EXPECT_EQ(exchange.looked, looked);   // no program is started for the rows left
    // The requests for meters 11 and 22. Nothing is posted to a program that has gone, not even a
    // stop.
    EXPECT_EQ(exchange.posts.size(), 2);
    EXPECT_FALSE(state.ArchiveReadAll);
    EXPECT_FALSE(state.ArchiveReadActive);
    EXPECT_EQ(prompts.askedTexts(), QStringList{"Процесс чтения архива завершен."});
    EXPECT_EQ(host.status, QStringLiteral("ПРОГРАММА ОБМЕНА НЕ РАБОТАЕТ: ПРИБОРЫ НЕ ОПРАШИВАЮТСЯ"));
}

// The answer to the pause question decides where the run resumes. Yes lets the current meter
// finish, and the next one is asked for on resuming; No stops it at once, and the same meter is
// asked for again.
TEST_F(ArchiveReadingTest, PauseYesFinishesTheMeterAndGoesOnPauseNoStopsItAndReadsItAgain)
{
    startListOfThree();
    prompts.answers = {Prompter::Yes};
    run.pauseReading(true);
    EXPECT_TRUE(state.ArchiveReadPaused);
    // Pause stays disabled while the current meter is still being read, and its result enables it
    // again. Resuming is thus possible only once the link is free.
    EXPECT_FALSE(window.pauseEnabled);
    EXPECT_EQ(window.caption, QStringLiteral("Чтение архива (Пауза)"));
    EXPECT_EQ(prompts.askedTexts(), QStringList{"Дождаться окончания чтения архива текущего счетчика ?"});
    run.OnArchiveProgressMessage(0, 0);
    EXPECT_EQ(window.rows[1][6], QStringLiteral("Чтение архива завершено успешно"));
    // The meter's reading has ended: the status bar tells its result, not its progress.
    EXPECT_EQ(host.status, QStringLiteral("Счетчик № 11: Чтение архива завершено успешно"));
    EXPECT_TRUE(window.pauseEnabled);
    EXPECT_EQ(exchange.posts.size(), 1);   // nothing new while paused
    run.pauseReading(false);
    EXPECT_EQ(window.caption, QStringLiteral("Чтение архива"));
    EXPECT_EQ(exchange.posts.last(), (Post{Read, 24581, 22}));

    prompts.answers = {Prompter::No};
    run.pauseReading(true);
    EXPECT_EQ(exchange.posts.last(), Stop);
    // The exchange program's answer to the stop. The row shows the interruption, but the run keeps
    // its place on row 2, which is why resuming repeats meter 22.
    run.OnArchiveProgressMessage(2, 0);
    EXPECT_EQ(window.rows[2][6], QStringLiteral("Ошибка чтения архива. Прервано пользователем."));
    run.pauseReading(false);
    EXPECT_EQ(exchange.posts.last(), (Post{Read, 24581, 22}));   // the same meter again

    run.OnArchiveProgressMessage(0, 0);   // 22 read, 33 asked
    prompts.asked.clear();
    prompts.answers = {Prompter::Yes};
    run.pauseReading(true);
    // The last meter finishes while the list is paused, so there is no next row to resume with.
    // Resuming then has to end the run itself, with a final text that differs from that of a list
    // that was not paused.
    run.OnArchiveProgressMessage(0, 0);
    run.pauseReading(false);
    EXPECT_EQ(prompts.askedTexts().last(), QStringLiteral("Процесс чтения архива со всех счетчиков завершен."));
    EXPECT_EQ(host.status, QStringLiteral(" "));
    EXPECT_FALSE(state.ArchiveReadActive);
    EXPECT_FALSE(state.ArchiveReadAll);
    EXPECT_TRUE(window.readEnabled);
    EXPECT_EQ(state.ReadListRow, 0);
}

TEST_F(ArchiveReadingTest, StoppingARunningListAsksThenStopsTheReadAndTheLateResultIsASingleReadMessage)
{
    startListOfThree();
    prompts.answers = {Prompter::No};
    run.toggleReadingAllMeters();
    // Answering No must leave box, window and run as they were; the toggle has to be taken back
    // because the control changes before the question is asked.
    EXPECT_TRUE(host.allChecked);   // the toggle undone
    EXPECT_EQ(host.closed, 0);
    EXPECT_TRUE(state.ArchiveReadAll);

    prompts.answers = {Prompter::Yes};
    run.toggleReadingAllMeters();
    EXPECT_EQ(prompts.askedTexts().last(), QStringLiteral("Завершить процесс чтения архива ?"));
    EXPECT_EQ(exchange.posts.last(), Stop);
    EXPECT_FALSE(state.ArchiveReadAll);
    EXPECT_EQ(host.closed, 1);
    EXPECT_FALSE(host.allChecked);

    // The stop is only a request, so its result arrives after the list has closed. With no row
    // left to take the text, it is shown as a message naming the meter that was being read.
    run.OnArchiveProgressMessage(2, 0);
    EXPECT_EQ(prompts.askedTexts().last(), QStringLiteral("Счетчик № 11:\nОшибка чтения архива. Прервано пользователем."));
}

TEST_F(ArchiveReadingTest, AListWithoutReadAtOnceWaitsAndReadAsksForTheMarkedRows)
{
    state.meters.shown = {meter(11, "Дравел", "Садовая"), meter(22, "КМ-5", "Лесная")};
    run.toggleReadingAllMeters();
    EXPECT_FALSE(window.pauseEnabled);
    EXPECT_TRUE(exchange.posts.isEmpty());
    window.ToggleAllMarks();   // all were marked: all cleared
    EXPECT_EQ(column(1), (QStringList{"", ""}));
    // Without a marked row Read just says so; the list stays open and can be used again.
    run.readArchives();
    EXPECT_EQ(prompts.askedTexts(), QStringList{"Не выбран ни один счетчик."});
    // Only row 2 is marked, so the run has to pass over row 1: the first request is for meter 22.
    window.toggleMark(2);
    run.readArchives();
    EXPECT_EQ(exchange.posts, (QList<Post>{{Read, 24581, 22}}));
    EXPECT_FALSE(window.readEnabled);
    EXPECT_TRUE(window.pauseEnabled);
    window.ToggleAllMarks();   // one unmarked: all marked
    EXPECT_EQ(column(1), (QStringList{"R", "R"}));
}

// The rows are filled by hand and no result message is sent, so success can be recognised only by
// the text in column 6. Rows 2 and 3 both carry it and row 1 an error: 102 is opened, as the first
// that succeeded, and 103 is not.
TEST_F(ArchiveReadingTest, ACollectorListEndsByOpeningItsFirstMeterReadSuccessfully)
{
    window.setRowCount(4);
    window.rows[1] = {"", "R", "101", "Дравел", "", "", "Ошибка чтения архива. Нет ответа."};
    window.rows[2] = {"", "R", "102", "Дравел", "", "", "Чтение архива завершено успешно"};
    window.rows[3] = {"", "R", "103", "Дравел", "", "", "Чтение архива завершено успешно"};
    window.tag = 0x8000;
    state.ArchiveReadSingle = 1;
    // A checked box makes the toggle a close. For a collector's list it asks nothing and posts a
    // stop.
    host.allChecked = true;
    run.toggleReadingAllMeters();
    EXPECT_EQ(exchange.posts, QList<Post>{Stop});
    EXPECT_EQ(host.closed, 1);
    EXPECT_EQ(host.opened, (QList<std::pair<int, int>>{{102, 0}}));
    EXPECT_EQ(state.ArchiveReadSingle, 0);
    EXPECT_TRUE(prompts.asked.isEmpty());
}

// An automatic download shares window model and settings with the operator's lists but must not
// take over their traces: the tag left by a collector and the wish to be asked for a period are
// both set here, and neither may reach the requests.
TEST_F(ArchiveReadingTest, AnHourlyDownloadAfterACollectorListAppendsWithoutPeriodAndWithoutCollectorBit)
{
    state.meters.shown = {meter(11, "Дравел", "Садовая"), meter(22, "КМ-5", "Лесная")};
    window.tag = 0x8000;
    ObmenSection &o = state.settings.obmen;
    o.F_ArhAsk = true;
    o.F_arhiv = false;
    state.AutoDownloadRunning = true;   // the timer sets it
    run.StartAutoArchiveRead(1);
    EXPECT_EQ(window.caption, QStringLiteral("Ежедневная автодокачка архивов"));
    EXPECT_EQ(host.shown, 0);
    run.OnArchiveProgressMessage(30, 1);
    EXPECT_EQ(window.rows[1][6], QString());   // rows get progress only when the window is shown
    run.OnArchiveProgressMessage(1, 0);
    EXPECT_EQ(host.status, QStringLiteral("Счетчик № 22: СОЕДИНЕНИЕ..."));
    run.OnArchiveProgressMessage(0, 0);
    // Exactly the two reads. A dates message would make it three, so this also proves that no
    // period was sent.
    ASSERT_EQ(exchange.posts.size(), 2);
    for (const Post &p : exchange.posts) {
        // For example 24581 is 0x6005: the bit 4 is set, while 8 (asked period) and 0x8000
        // (collector) are clear.
        EXPECT_TRUE(p.w & 4);
        EXPECT_FALSE(p.w & 8);
        EXPECT_FALSE(p.w & 0x8000);
    }
    EXPECT_EQ(exchange.posts[1], (Post{Read, 24581, 22}));
    // Results are written to the rows even with the window hidden; it is the percentages that are
    // left out.
    EXPECT_EQ(column(6), (QStringList{"Ошибка чтения архива. Нет связи.", "Чтение архива завершено успешно"}));
    EXPECT_TRUE(prompts.asked.isEmpty());
    EXPECT_FALSE(state.AutoDownloadRunning);
    EXPECT_FALSE(state.ArchiveReadActive);

    // A single read during a download stops it; its result then shows no message.
    state.AutoDownloadRunning = true;
    select(QStringLiteral("1234"), QStringLiteral("Дравел"));
    // Without the period question no dates message is posted, so the stop is found at index 2,
    // right after the download's two reads.
    o.F_ArhAsk = false;
    run.readSelectedMeterArchive();
    EXPECT_EQ(exchange.posts[2], Stop);
    EXPECT_FALSE(state.AutoDownloadRunning);
    run.OnArchiveProgressMessage(2, 0);
    EXPECT_TRUE(prompts.asked.isEmpty());
    // The quiet mark serves the stopped download's result alone. Left set, it could swallow the
    // message of a later read.
    EXPECT_FALSE(state.QuietArchiveStop);
}

TEST_F(ArchiveReadingTest, ADailyDownloadShownClosesItsWindowAtTheEnd)
{
    state.settings.obmen.F_Ddokach = state.settings.obmen.F_DdokShow = true;
    state.AutoDownloadRunning = true;
    run.StartAutoArchiveRead(2);
    EXPECT_EQ(host.shown, 1);
    run.OnArchiveProgressMessage(70, 5);
    EXPECT_EQ(window.rows[1][6], QStringLiteral("ЧТЕНИЕ АРХИВА СОБЫТИЙ 70%"));
    run.OnArchiveProgressMessage(0, 0);
    // The window closes without the setting for closing at the end having been set in this test.
    EXPECT_EQ(host.closed, 1);
    EXPECT_FALSE(state.AutoDownloadRunning);

    state.meters.shown.clear();
    state.AutoDownloadRunning = true;
    run.StartAutoArchiveRead(2);   // an empty list just ends
    EXPECT_FALSE(state.AutoDownloadRunning);
    // Still the one request of the first download: an empty list posts nothing but must clear
    // AutoDownloadRunning, or the download would seem to go on for ever.
    EXPECT_EQ(exchange.posts.size(), 1);
}

TEST_F(ArchiveReadingTest, EndOfDownloadWithRestartResetsTheWindowEvenWhenNothingRuns)
{
    window.readEnabled = false;
    window.pauseEnabled = window.pauseChecked = true;
    // 7 is the one value above 5 that the workstation acts on here; 6 and 8 are ignored. It
    // restores the buttons and asks for the download to be repeated, whether or not a read is
    // active.
    run.OnArchiveProgressMessage(0, 7);
    EXPECT_TRUE(window.readEnabled);
    EXPECT_FALSE(window.pauseEnabled);
    EXPECT_FALSE(window.pauseChecked);
    EXPECT_TRUE(state.AutoDownloadRepeat);
    EXPECT_FALSE(state.AutoDownloadRunning);
}
