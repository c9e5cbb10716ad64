// Alarm notice scheduling (Timer3): the two phases, one notice at a time, the texts,
// the hold of the settings dialog, the sounds.
#include "platform/testing/pumpuntil.h"
#include "workstation/core/alarms.h"
#include "workstation/core/noticescheduler.h"
#include "workstation/core/soundsink.h"
#include "workstation/core/workstationstate.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace ws;

namespace {

// Drives NoticeScheduler by hand against a fake window and a recording sound. A test fills meter
// records or signalling rows, calls nextNotice() as one timer tick, then reads the phase flag, the
// cursor and the timer's interval. The fake window becomes visible on a show and stays so until
// the scheduler hides it or the test closes it, which is what holds the next notice back. Window
// and sound write into one shared call list, so their order can be compared. The last test pumps
// the event loop and lets real timeouts do the work.
struct FakeNoticeWindow : NoNoticeWindow {
    bool visible = false;
    bool modal = false;
    bool tab = false;
    QList<SignallingRow> rows;
    QList<ErrorNotice> errors;
    QList<SignalNotice> signals_;
    QStringList calls;
    bool isNoticeVisible() const override { return visible; }
    bool modalWindowOpen() const override { return modal; }
    void showErrorNotice(const ErrorNotice &n) override
    {
        errors << n;
        visible = true;
        calls << QStringLiteral("show");
    }
    void showSignalNotice(const SignalNotice &n) override
    {
        signals_ << n;
        visible = true;
        calls << QStringLiteral("show");
    }
    void raiseNotice() override { calls << QStringLiteral("raise"); }
    // Hiding by the scheduler does not report a close; noticeClosed() is called from the fixture's
    // close(), so the two ways a notice disappears stay apart.
    void hideNotice() override { visible = false; calls << QStringLiteral("hide"); }
    bool signallingTabVisible() const override { return tab; }
    int signallingRowCount() const override { return int(rows.size()); }
    // The index must be below signallingRowCount(): QList::at does not accept a position past the
    // end.
    SignallingRow signallingRow(int r) const override { return rows.at(r); }
};

struct RecordingSound : SoundSink {
    // Borrowed, not owned. SetUp points it at the window's list so that sounds and window calls
    // form one sequence; while null, only played and beeps are filled.
    QStringList *calls = nullptr;
    // The result playFile reports. False plays the part of a file that cannot be played and makes
    // the scheduler fall back to a beep.
    bool playable = true;
    QStringList played;
    QList<Beep> beeps;
    bool playFile(const QString &path) override
    {
        played << path;
        if (calls)
            *calls << QStringLiteral("sound");
        return playable;
    }
    void beep(Beep kind) override
    {
        beeps << kind;
        if (calls)
            *calls << QStringLiteral("sound");
    }
};

struct NoticeTest : ::testing::Test {
    WorkstationState state{QStringLiteral("/opt/Veltrano"), QStringLiteral("/opt/Veltrano/veltrano.INI")};
    FakeNoticeWindow window;
    RecordingSound sound;
    // Declared last, so it is destroyed before the state, window and sound it was given.
    std::unique_ptr<NoticeScheduler> timer;

    void SetUp() override
    {
        state.settings.timer.F_errmes = true;
        // In seconds: the tests expect it back as an interval of 30000 ms between rounds.
        state.settings.timer.Errmes = 30;
        // Any link state but 0 will do here; with 0 a finished monitoring pass would leave the
        // timer stopped.
        state.ExchangeLinkState = 1;
        sound.calls = &window.calls;
        timer = std::make_unique<NoticeScheduler>(state, window, sound);
        // Tests begin in the error phase; the one that starts with signalling rows sets the flag
        // itself.
        timer->SignalNoticePhase = false;
    }

    // Replaces the meter list with one record per pair and recounts AlarmStateCount to match,
    // since the scheduler gets both from the state. AlarmAcknowledged is not touched, so a test
    // sets it after this call.
    void records(std::initializer_list<std::pair<int, QString>> numbersAndWords)
    {
        state.meters.resize(int(numbersAndWords.size()));
        int i = 0;
        state.AlarmStateCount = 0;
        for (const auto &[number, word] : numbersAndWords) {
            state.meters.shown[size_t(i)].Number = number;
            state.meters.shown[size_t(i)].StateText = word;
            state.meters.shown[size_t(i)].SystemTypeName = QStringLiteral("ГВС");
            // Нет связи, an error and a leak count as alarms; Normal and Contract do not. An
            // acknowledged record still counts: the six-record test below gets 4, though three
            // notices appear.
            if (word == StateWords::NoLink || word == StateWords::Error || word == StateWords::Leak)
                ++state.AlarmStateCount;
            ++i;
        }
    }
    // The operator closes the notice: the window's close enables the timer.
    void close()
    {
        // Cleared before the scheduler is told, because a tick that finds a notice visible shows
        // nothing new.
        window.visible = false;
        timer->noticeClosed();
    }
    QList<int> shownNumbers() const
    {
        QList<int> numbers;
        for (const ErrorNotice &n : window.errors)
            numbers << n.meterText.mid(10).toInt();
        return numbers;
    }
};

} // namespace

TEST_F(NoticeTest, WithoutAlarmsAndSignallingThePhasesAlternateWaitingARoundBeforeEachSignalPhase)
{
    records({{100, StateWords::Normal}});
    timer->noticeTimer().start();
    // No alarm to show, so this tick goes straight to the signal phase and sets the long wait of
    // 30 s.
    timer->nextNotice();
    EXPECT_TRUE(timer->SignalNoticePhase);
    EXPECT_EQ(timer->noticeTimer().interval(), 30000);
    EXPECT_TRUE(timer->noticeTimer().isActive());
    // The signalling tab is hidden and has no rows, so the signal phase ends at once. The way back
    // to the error phase takes 1 ms, which leaves one long wait per full round.
    timer->nextNotice();
    EXPECT_FALSE(timer->SignalNoticePhase);
    EXPECT_EQ(timer->noticeTimer().interval(), 1);
    EXPECT_TRUE(timer->noticeTimer().isActive());
    EXPECT_TRUE(window.errors.isEmpty());
    EXPECT_TRUE(window.signals_.isEmpty());
}

TEST_F(NoticeTest, ThreeSilentMetersGiveThreeNoticesInTurnThenTheWalkWrapsToTheSignalPhase)
{
    records({{101, StateWords::NoLink}, {102, StateWords::Normal}, {103, StateWords::NoLink},
             {104, StateWords::Contract}, {105, StateWords::NoLink}, {106, StateWords::Error}});
    // Record 5 is meter 106: an alarm by its word, but passed over by the walk because of this
    // flag.
    state.meters.shown[5].AlarmAcknowledged = true;   // answered "Нет" before
    timer->noticeTimer().start();

    for (int expected : {101, 103, 105}) {
        timer->nextNotice();
        // Showing a notice stops the timer and leaves its interval at 1 ms, so the next alarm
        // follows almost immediately once the notice is closed.
        EXPECT_FALSE(timer->noticeTimer().isActive());
        EXPECT_EQ(timer->noticeTimer().interval(), 1);
        EXPECT_EQ(shownNumbers().last(), expected);
        // While it is shown, a tick does nothing.
        timer->noticeTimer().start();
        timer->nextNotice();
        EXPECT_EQ(window.errors.size(), shownNumbers().size());
        close();
    }
    // The cursor stands behind meter 105. Only the acknowledged 106 is left, so this fourth tick
    // shows nothing, wraps the cursor to 0 and changes the phase.
    timer->nextNotice();
    // Comparing the whole list also proves that the extra ticks taken while a notice was up added
    // none.
    EXPECT_EQ(shownNumbers(), (QList<int>{101, 103, 105}));
    EXPECT_TRUE(timer->SignalNoticePhase);
    EXPECT_EQ(timer->NoticeCursor, 0);
    EXPECT_EQ(timer->noticeTimer().interval(), 30000);

    const ErrorNotice &n = window.errors.at(1);
    // The position in meters.shown, counted from 0, not the meter number.
    EXPECT_EQ(n.recordIndex, 2);
    EXPECT_EQ(n.meterText, QStringLiteral("Счетчик № 103"));
    EXPECT_EQ(n.systemText, QStringLiteral("система:  ГВС"));
    EXPECT_EQ(n.stateText, QStringLiteral("состояние:  Нет связи"));
}

TEST_F(NoticeTest, NoticesWaitWhileAModalWindowIsOpenAndNoneIsLost)
{
    records({{101, StateWords::NoLink}, {102, StateWords::Error}});
    window.tab = true;
    window.rows = {{"Ленина", "5", "1001", "01000000", "", "Открыта", "0"}};
    timer->noticeTimer().start();
    struct Step {
        // Meter 102 is the last record, so showing it already switches the phase. That is why the
        // next free tick brings the signalling row with no empty tick between.
        bool modal;
        int errors, signals_;   // notices shown so far
    } steps[] = {
        {true, 0, 0}, {true, 0, 0}, {false, 1, 0},   // 101 after the editor closes
        {true, 1, 0}, {false, 2, 0},                 // 102 after a message box closes
        {true, 2, 0}, {false, 2, 1},                 // then the signalling row
    };
    for (const Step &step : steps) {
        window.modal = step.modal;
        timer->nextNotice();
        EXPECT_EQ(window.errors.size(), step.errors);
        EXPECT_EQ(window.signals_.size(), step.signals_);
        if (step.modal) {
            // Held back: the timer keeps looking, the round keeps its place.
            EXPECT_TRUE(timer->noticeTimer().isActive());
            EXPECT_EQ(timer->noticeTimer().interval(), NoticeScheduler::ModalWaitMs);
            EXPECT_FALSE(window.visible);
        } else {
            EXPECT_TRUE(window.visible);
            // Without the close the notice would stay visible and the following steps would show
            // nothing.
            close();
        }
    }
    EXPECT_EQ(shownNumbers(), (QList<int>{101, 102}));
}

TEST_F(NoticeTest, TheLastAlarmRecordEndsTheWalkAtOnce)
{
    records({{101, StateWords::Normal}, {102, StateWords::Leak}});
    // The alarm sits in the last record, so one tick both shows it and ends the walk, with the 30
    // s wait already set. No further tick is spent on finding the end.
    timer->nextNotice();
    EXPECT_EQ(shownNumbers(), QList<int>{102});
    EXPECT_TRUE(timer->SignalNoticePhase);
    EXPECT_EQ(timer->noticeTimer().interval(), 30000);
}

TEST_F(NoticeTest, SignalPhaseShowsRowsInTheirAlarmStateOneAtATimeAndReturnsToTheErrorPhase)
{
    window.tab = true;
    // The last field decides: "1" in the first row keeps it silent, "0" in the other two brings a
    // notice. The fifth field, when filled, replaces the word "состояние" in the text.
    window.rows = {{"Ленина", "5", "1001", "01000000", "", "Открыта", "1"},
                   {"Ленина", "5", "1001", "01000000", "Дверь", "Открыта", "0"},
                   {"Мира", "7", "1002", "00001234", "", "Сработал", "0"}};
    timer->SignalNoticePhase = true;
    timer->nextNotice();
    ASSERT_EQ(window.signals_.size(), 1);
    EXPECT_EQ(window.signals_[0].meterText, QStringLiteral("Счетчик № 1001 (ИБ 01000000)"));
    EXPECT_EQ(window.signals_[0].addressText, QStringLiteral("адрес:  Ленина 5"));
    EXPECT_EQ(window.signals_[0].stateText, QStringLiteral("Дверь: Открыта"));
    // Row 0 was skipped and row 1 shown, so the cursor already points at row 2.
    EXPECT_EQ(timer->NoticeCursor, 2);
    EXPECT_FALSE(timer->noticeTimer().isActive());
    close();
    timer->nextNotice();
    ASSERT_EQ(window.signals_.size(), 2);
    EXPECT_EQ(window.signals_[1].stateText, QStringLiteral("состояние:  Сработал"));
    EXPECT_FALSE(timer->SignalNoticePhase);   // the list is walked to its end
    EXPECT_EQ(timer->NoticeCursor, 0);
    // Leaving the signal phase costs 1 ms, not the long wait, which comes before the signal phase.
    EXPECT_EQ(timer->noticeTimer().interval(), 1);
}

TEST_F(NoticeTest, WhileTheSettingsDialogIsOpenATickHidesTheNoticeAndStops)
{
    records({{101, StateWords::NoLink}});
    timer->nextNotice();
    ASSERT_TRUE(window.visible);
    timer->setHeld(true);
    // Started by hand to show that the held tick stops it again.
    timer->noticeTimer().start();
    timer->nextNotice();
    EXPECT_FALSE(window.visible);
    EXPECT_FALSE(timer->noticeTimer().isActive());
    timer->setHeld(false);
    // Releasing the hold is followed by an explicit restart, which sets the timer going with 1 ms.
    timer->restart();
    EXPECT_TRUE(timer->noticeTimer().isActive());
    EXPECT_EQ(timer->noticeTimer().interval(), 1);
}

TEST_F(NoticeTest, SoundFollowsTheSettingsAndComesBetweenShowingAndRaising)
{
    struct Case {
        bool snd, fromFile, playable;
        int kind;
        // Kinds 0, 1 and 2 have their own beep and the unknown 7 falls back to Hand. A file that
        // plays gives no beep; one that fails gives Hand whatever the kind, here 2.
        QList<SoundSink::Beep> beeps;
        int played;
    } cases[] = {
        {false, false, true, 0, {}, 0},
        {true, false, true, 0, {SoundSink::Hand}, 0},
        {true, false, true, 1, {SoundSink::Asterisk}, 0},
        {true, false, true, 2, {SoundSink::Exclamation}, 0},
        {true, false, true, 7, {SoundSink::Hand}, 0},
        {true, true, true, 0, {}, 1},
        {true, true, false, 2, {SoundSink::Hand}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.snd << c.fromFile << c.playable << c.kind);
        records({{101, StateWords::Error}});
        state.settings.timer.F_errsnd = c.snd;
        state.settings.timer.F_errfil = c.fromFile;
        state.settings.timer.FileSound = QStringLiteral("Sound\\error.wav");
        state.settings.timer.Sound = c.kind;
        sound.playable = c.playable;
        sound.beeps.clear();
        sound.played.clear();
        window.calls.clear();
        window.visible = false;
        // The single meter is also the last record, so each case leaves the scheduler in the
        // signal phase. Phase, cursor and visibility are put back before the next tick.
        timer->SignalNoticePhase = false;
        timer->NoticeCursor = 0;
        timer->nextNotice();
        EXPECT_EQ(sound.beeps, c.beeps);
        EXPECT_EQ(sound.played.size(), c.played);
        if (c.played) {
            // The stored name is relative and has a backslash; the program folder is put before it
            // and the separator turned.
            EXPECT_EQ(sound.played[0], QStringLiteral("/opt/Veltrano/Sound/error.wav"));
        }
        EXPECT_EQ(window.errors.last().sound, c.snd);
        QStringList expected{"show"};
        // A file that fails adds two entries, the attempt and the beep, both between show and
        // raise.
        for (int k = 0; k < c.played + int(c.beeps.size()); ++k)
            expected << "sound";
        expected << "raise";
        EXPECT_EQ(window.calls, expected);
    }
}

TEST_F(NoticeTest, AChangedSignallingRowStartsTheSignalPhaseAtOnceFromThatRow)
{
    timer->NoticeCursor = 5;
    window.visible = true;
    // With a notice up, the cursor moves back from 5 to the changed row 2.
    timer->signalRowChanged(2);
    EXPECT_EQ(timer->NoticeCursor, 2);
    EXPECT_TRUE(timer->SignalNoticePhase);
    EXPECT_TRUE(timer->noticeTimer().isActive());
    EXPECT_EQ(timer->noticeTimer().interval(), 1);
    timer->signalRowChanged(4);   // a later row does not move the cursor back
    EXPECT_EQ(timer->NoticeCursor, 2);
    window.visible = false;
    // With no notice up the walk starts from row 0, not from the changed row 4.
    timer->signalRowChanged(4);
    EXPECT_EQ(timer->NoticeCursor, 0);

    timer->noticeTimer().stop();
    state.settings.timer.F_errmes = false;
    timer->signalRowChanged(1);
    EXPECT_FALSE(timer->noticeTimer().isActive());
}

TEST_F(NoticeTest, AfterATakeOverTheTimerRunsExactlyWhenNoticesAreOnAndALinkWasReported)
{
    struct Case {
        bool on;
        int link;
        // visible is set up before the call, active is what the timer must be after it. A visible
        // notice keeps the timer off even with notices on and a link reported.
        bool visible, active;
    } cases[] = {{true, 1, false, true}, {true, 0, false, false}, {false, 2, false, false}, {true, 2, true, false}};
    for (const Case &c : cases) {
        state.settings.timer.F_errmes = c.on;
        state.ExchangeLinkState = c.link;
        window.visible = c.visible;
        timer->noticeTimer().stop();
        timer->afterPassTakenOver();
        EXPECT_EQ(timer->noticeTimer().isActive(), c.active) << c.on << c.link << c.visible;
    }
}

// Monitoring passes every few seconds enable the timer again and again; the wait
// between rounds still ends, so a notice closed without "Нет" comes back by itself.
TEST_F(NoticeTest, PassesFasterThanTheRoundDoNotPutTheNextRoundOff)
{
    // One second, the shortest round, so that the test need not wait long.
    state.settings.timer.Errmes = 1;
    records({{1111, StateWords::Error}});
    timer->nextNotice();
    ASSERT_EQ(shownNumbers(), QList<int>{1111});
    close();
    ASSERT_EQ(timer->noticeTimer().interval(), 1000);

    QTimer passes;
    int passCount = 0;
    // About twenty passes fall into each wait of 1000 ms. If a pass restarted the countdown, it
    // would never run out.
    passes.setInterval(50);
    QObject::connect(&passes, &QTimer::timeout, [&] {
        ++passCount;
        timer->afterPassTakenOver();
    });
    passes.start();
    // The timeouts need a running event loop. After the wait the empty signal phase passes in one
    // tick, and the next tick shows 1111 again because it was never acknowledged.
    EXPECT_TRUE(pumpUntil([&] { return window.errors.size() == 2; }, 20000)) << "passes seen: " << passCount;
    EXPECT_EQ(shownNumbers(), (QList<int>{1111, 1111}));
}
