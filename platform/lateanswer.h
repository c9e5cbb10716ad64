#pragma once
// A request given up for want of an answer may still be answered: what the line brings
// soon after is that late answer, never the answer to the next request. Every program's
// line code (the exchange program's meter link, the collector reader, the console)
// notes each try it gives up here, and asks here before its next request to the same
// device on the same line: what the line brings meanwhile is dropped. A request to
// another device on the line goes at once: its answer is told apart from the late one
// by the number or address every answer repeats.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>

class SerialLine;

class LateAnswers {
public:
    // How long after a try was given up its answer may still come, and the silence that
    // ends the wait once it came.
    static constexpr int WindowMs = 1000;
    static constexpr int QuietMs = 30;

    // Where a request goes: its line (a port, a peer's address and port) and the device
    // on it, as its answers name it (number or address bytes). No device: any device on
    // the line may answer (the universal number, a search).
    struct Addressee {
        QString line;
        QByteArray device;
    };

    // A try to `to` was given up now (on the clock in use).
    void givenUp(const Addressee &to);
    // A try given up is waiting for its late answer.
    bool pending() const { return pending_; }

    // Before the next request to `to`. When a try to the same device (or to any device)
    // on the same line was given up, drops what the line brings until the window has
    // passed, or the late answer came and the line has been quiet for QuietMs.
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

private:
    bool concerns(const Addressee &to) const;

    bool pending_ = false;
    qint64 givenUpAtMs_ = 0;
    Addressee givenUpTo_;
};
