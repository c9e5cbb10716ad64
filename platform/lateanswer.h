#pragma once
// A request on a serial line that was given up for want of an answer may still be
// answered: what the line brings soon after is that late answer, never the answer to
// the next request. The owner of the line notes each request it gives up, and drops
// what the line brings before it sends the next one.
#include <QtGlobal>

#include <functional>

class SerialLine;

class GivenUpRequest {
public:
    // How long after a request was given up its answer may still come, and the silence
    // that ends the wait once it came.
    static constexpr int WindowMs = 1000;
    static constexpr int QuietMs = 30;

    // A request on the line was given up now (on the clock in use).
    void note();
    // Before the next request: drops what `line` brings until the window has passed,
    // or its late answer came and the line fell quiet. False when `cancelled` ended it.
    bool dropLateAnswer(SerialLine &line, const std::function<bool()> &cancelled = {});

private:
    bool pending_ = false;
    qint64 givenUpAtMs_ = 0;
};
