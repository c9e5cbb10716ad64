#pragma once
// A request given up for want of an answer may still be answered: what the line brings
// soon after is that late answer, never the answer to the next request. Every program's
// line code (the exchange program's meter link, the collector reader, the console)
// notes each try it gives up here, and asks here before its next request to the same
// device on the same line: what the line brings meanwhile is dropped. A request whose
// answer is told apart from the late one goes at once: one to another device on the
// line (every answer repeats the number or address), or one with another command where
// the reader checks the command its answer repeats.
//
// An answer that repeats nothing of its request but the device and the command (the
// answers to a block, a record's part, a parameter) cannot be told from the late answer
// of a try to the same device with another request. For those the rule also counts the
// answers owed: every try given up owes its answer, however late it comes (a datagram
// line may hold it for seconds), until an answer that no request awaited paid for it.
// While a device owes, an answer (to any request) is taken only once no second one
// followed it (confirmMs); two answers for one request put the line out of step: both
// are dropped, the line is let fall quiet and the request goes again. One that stood
// alone is taken when it came as soon as this request's own answer comes (confirmMs
// after the request): then the owed one was lost; one that came later is the owed one.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <array>
#include <deque>
#include <functional>
#include <vector>

class SerialLine;

class LateAnswers {
public:
    // How long after a try was given up its answer may still come: twice as long as
    // the try itself waited, at least WindowMs and at most MaxWindowMs; and the silence
    // that ends the wait once it came.
    static constexpr int WindowMs = 1000;
    static constexpr int MaxWindowMs = 3000;
    static constexpr int QuietMs = 30;

    // Where a request goes: its line (a port, a peer's address and port) and the device
    // on it, as its answers name it (number or address bytes), and the command its
    // answers repeat when its reader takes no answer to another command. No device: any
    // device on the line may answer (the universal number, a search); command -1: its
    // answers are not told apart by their command.
    struct Addressee {
        QString line;
        QByteArray device;
        int command = -1;
    };

    // A try to `to` that waited `waitedMs` for its answer was given up now (on the clock
    // in use). With its `request` (its bytes as sent), the try also owes its answer.
    void givenUp(const Addressee &to, int waitedMs = 0, const QByteArray &request = QByteArray());
    static int windowAfter(int waitedMs);
    // A try given up is waiting for its late answer.
    bool pending() const { return !givenUp_.empty(); }

    // Before the next request to `to`. When a try whose answer `to`'s reader could take
    // for its own (same line, same device or any, same command or none checked) was
    // given up within the window, drops what the line brings until that window has
    // passed, or a late answer came and the line has been quiet for QuietMs.
    // `dropFromLine(sliceMs)` takes what the line holds or brings within sliceMs of real
    // time, throws it away and gives its count. False when `cancelled` ended the wait
    // (the rest of the wait is not made up: what follows a stop runs its course).
    bool dropLateAnswer(const Addressee &to, const std::function<int(int sliceMs)> &dropFromLine,
                        const std::function<bool()> &cancelled = {});
    // The same on a serial line: its bytes are read and thrown away.
    bool dropLateAnswer(const Addressee &to, SerialLine &line, const std::function<bool()> &cancelled = {});

    // The serial line's drop for the call above: what `line` holds or brings within
    // sliceMs, read and thrown away; `dropped` sees it first.
    static int dropFromSerialLine(SerialLine &line, int sliceMs,
                                  const std::function<void(const QByteArray &)> &dropped = {});

    // --- Answers owed ---
    // How an answer of `to` is taken: at once when `to` owes no answer; else only once
    // no second answer followed it within confirmMs(), and only when it came within
    // confirmMs() of its request (else it is the one owed).
    enum class Taking { Now, Confirm };
    Taking taking(const Addressee &to) const;
    bool owes(const Addressee &to) const;
    bool owesAny() const { return !owed_.empty(); }
    // An answer of `to` came that no request awaited (dropped as late, left on the line):
    // it pays the oldest answer owed. False when `to` owed none: an answer taken before
    // may then have been this one's twin or another request's (the line was out of step).
    bool owedAnswerCame(const Addressee &to);
    // `to` and the line are in step again: nothing is owed.
    void inStep(const Addressee &to);


    // A request was answered `ms` after it went out, with nothing owed. confirmMs: how
    // long a second answer is awaited after one that may be another request's, and how
    // soon after its request an answer that stood alone came if it is this request's:
    // twice the longest of the last answer times, and the quiet time after it.
    void answeredAfter(int ms);
    int confirmMs() const;

private:
    struct Owed {
        QString line;
        QByteArray device;
        std::deque<QByteArray> requests;   // oldest first, at most MaxOwed
    };
    static constexpr size_t MaxOwed = 8;
    static constexpr size_t AnswerTimesKept = 8;
    Owed *owedBy(const Addressee &to);
    const Owed *owedBy(const Addressee &to) const;

    struct GivenUpTry {
        Addressee to;
        qint64 untilMs = 0;   // the end of its window
    };
    static bool sameAnswers(const Addressee &a, const Addressee &b);
    // Forgets the tries whose window has passed.
    void forgetOld(qint64 nowMs);

    std::vector<GivenUpTry> givenUp_;
    std::vector<Owed> owed_;
    std::array<int, AnswerTimesKept> answerTimes_{};
    size_t nextAnswerTime_ = 0;
};
