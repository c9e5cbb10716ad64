#pragma once
// The KM-5 family's poller: the current-data poll of one meter (pollMeter), the decoding
// of its answers (decodeCurrentAnswer) and the database writer (saveRow); archive reads go to
// Km5ArchiveReader.
#include "exchange/common/answeredmarks.h"
#include "exchange/engine/exchangecontext.h"
#include "exchange/km5/km5polldata.h"

namespace exchange::km5 {

// decodeCurrentAnswer kinds.
enum DecodeKind : int {
    DecodeVersion = 0,
    DecodeInstant = 1,
    DecodeFlags = 2,
    DecodePressureLimit = 3,      // + k + 4 l
    DecodeTemperatureLimit = 19,  // + k + 4 l
    DecodeFlowLimit = 35,         // + k + 2 l
    DecodeScheme = 43,
    DecodeTotal = 44,             // + Q, M1, M2, M3
};

class Km5Poller : public FamilyPoller {
public:
    // Tries of every poll request.
    static constexpr int PollTries = 5;

    explicit Km5Poller(ExchangeContext &context);

    void resetPollState() override;
    int poll(const ObjectRow &row) override;
    bool readsArchives() const override { return true; }
    void readArchive(qint32 number, int request) override;

    // The poll of the current meter, on the row given to poll().
    int pollMeter();
    // Decodes an answer of the given kind, `a` from its first byte.
    void decodeCurrentAnswer(int kind, const quint8 *a);
    void saveRow(bool noAnswer);

    const Km5PollData &data() const { return data_; }
    const AnsweredMarks &marks() const { return marks_; }

private:
    enum class Step { Answered, Failed, Stopped };
    // Builds nothing: logs `logText` and runs the tries of the request in the link.
    Step ask(const QString &logText, int answerLength);
    void reportFirstAnswer();

    ExchangeContext &ctx_;
    AnsweredMarks marks_;
    Km5PollData data_;
    int rowCode_ = 0;
};

} // namespace exchange::km5
