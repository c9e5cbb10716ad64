#pragma once
// A simulated device on a line: it hears requests, answers the ones addressed to it,
// keeps a log of what it heard, and can be told to misbehave (faults) on every answer
// or on the next answers only.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace sim {

// Ways an answer can go wrong. Several may be combined.
struct Faults {
    bool silence = false;       // no answer at all
    bool badCheck = false;      // the sum byte is wrong
    bool otherCommand = false;  // byte 4 changed, check bytes right for the changed answer
    int noiseBytes = 0;         // bytes that start no answer, sent ahead of it
    int splitPieces = 0;        // more than 1: the answer is sent in this many pieces
    int splitPauseMs = 0;       // pause between the pieces
    int delayMs = 0;            // pause before anything is sent
    int twiceAfterMs = -1;      // 0 or more: the answer goes once more, this long after it
    qint64 answerNumber = -1;   // 0 or more: bytes 0-3 carry this number (BCD), check bytes right
    int every = 0;              // above 1: set for every answer, they spoil only every n-th

    bool operator==(const Faults &o) const;
    bool operator!=(const Faults &o) const { return !(*this == o); }
};

// "silence", "badcheck", "othercommand", "noise:N", "split:N/MS", "delay:MS",
// "twice:MS", "number:N", "every:N", separated by commas or blanks; "" or "none" = no faults.
bool parseFaults(const QString &text, Faults &out, QString *error);

// What a front sends back for one request: chunks one after another (each a separate
// write or datagram), with pauses.
struct Reply {
    int delayMs = 0;             // before the first chunk
    QList<QByteArray> chunks;
    int pauseMs = 0;             // between chunks
    int againAfterMs = -1;       // 0 or more: all chunks go once more, this long after them
    int lineSpeedAfter = 0;      // a line front switches to this speed once it is sent
    QByteArray bytes() const;    // all chunks joined
};

// Applies faults to a plain answer.
Reply shapeReply(const QByteArray &answer, const Faults &faults);

class SimulatedDevice {
public:
    explicit SimulatedDevice(uint32_t number);
    virtual ~SimulatedDevice();
    SimulatedDevice(const SimulatedDevice &) = delete;
    SimulatedDevice &operator=(const SimulatedDevice &) = delete;

    virtual QString kind() const = 0;
    uint32_t number() const;

    // Bytes at the start of `pending` that make one request: 0 = more bytes needed,
    // -1 = the first byte starts no request. Default: the 16-byte request frame with
    // valid check bytes.
    virtual int requestLength(const QByteArray &pending) const;

    // A request heard on the line: logged; the answer with faults applied, or nothing
    // when the device keeps silent (not addressed, unknown command, silence fault).
    std::optional<Reply> respond(const QByteArray &request);

    void setFaults(const Faults &faults);    // for every answer from now on
    void queueFaults(const Faults &faults);  // for the next answer only (in queue order)
    void clearFaults();

    QList<QByteArray> requests() const;      // every request heard, oldest first
    // Called with each request heard, on the serving thread, before it is answered, so
    // a test can act at an exact point of a dialogue. The device is locked meanwhile:
    // the observer must not call it.
    void setRequestObserver(std::function<void(const QByteArray &)> observer);
    int answersSent() const;
    void clearLog();

    // Family settings from a scenario (key -> text). Unknown keys are an error.
    virtual bool configure(const QMap<QString, QString> &settings, QString *error);

protected:
    // The plain answer to a request; empty = no answer. Called with the device locked.
    virtual QByteArray answer(const QByteArray &request) = 0;
    // The request's number is this device's own or the universal number.
    bool addressedToMe(const QByteArray &request) const;
    // From answer(): the device runs at `baud` once this answer is sent.
    void switchLineSpeedAfterReply(int baud) { speedAfterReply_ = baud; }
    // Held while answer() runs; family setters take it too.
    QMutex &mutex() const { return mutex_; }

private:
    Faults everyAnswersFaults();   // with the device locked

    const uint32_t number_;
    mutable QMutex mutex_;
    Faults faults_;
    QList<Faults> queuedFaults_;
    QList<QByteArray> requests_;
    std::function<void(const QByteArray &)> observer_;
    int answersSent_ = 0;
    int answersForFaults_ = 0;   // answers the faults for every answer were asked about
    int speedAfterReply_ = 0;
};

} // namespace sim
