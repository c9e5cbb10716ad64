#pragma once
// The ways one answer of an archive reading can come out of its place, shared by the
// archive readers' tests of every line: late by the line's own waits, from another
// meter, or sent twice.
#include "protocol/messages.h"
#include "simulators/simulateddevice.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace testsupport {

struct OutOfPlaceAnswer {
    const char *what;
    sim::Faults fault;
    std::optional<sim::Faults> next;   // the answer after it
};

// `lateCases`: the delays of this line's late answers, each with its name (just past the
// wait, past the drop window, seconds late...).
inline std::vector<OutOfPlaceAnswer> outOfPlaceAnswers(const std::vector<std::pair<const char *, int>> &lateCases)
{
    auto fault = [](auto set) {
        sim::Faults f;
        set(f);
        return f;
    };
    std::vector<OutOfPlaceAnswer> cases;
    for (const auto &[what, delayMs] : lateCases)
        cases.push_back({what, fault([ms = delayMs](sim::Faults &f) { f.delayMs = ms; }), {}});
    cases.push_back({"from another meter", fault([](sim::Faults &f) { f.answerNumber = 87654321; }), {}});
    cases.push_back({"twice, the copy right behind", fault([](sim::Faults &f) { f.twiceAfterMs = 0; }), {}});
    cases.push_back({"twice, the copy in the next wait", fault([](sim::Faults &f) { f.twiceAfterMs = 60; }), {}});
    cases.push_back({"twice, the copy taken for the next request's, whose own answer comes after its wait ended",
                     fault([](sim::Faults &f) { f.twiceAfterMs = 20; }), fault([](sim::Faults &f) { f.delayMs = 30; })});
    return cases;
}

// A request of a reading found by the line the log shows before it goes out: the
// `occurrence`-th of those lines.
struct LoggedRequest {
    const char *what;
    const char *logged;
    int occurrence;
};

// Puts the case's faults on the device's next answers (and the one after it).
inline void queueOutOfPlace(sim::SimulatedDevice &device, const OutOfPlaceAnswer &c)
{
    device.queueFaults(c.fault);
    if (c.next)
        device.queueFaults(*c.next);
}

// Counts the texts (log lines) equal to `wanted`: true at the `occurrence`-th, once.
struct NthText {
    QString wanted;
    int occurrence = 1;
    int seen = 0;
    bool reached = false;
    bool operator()(const QString &text)
    {
        if (reached || text != wanted || ++seen < occurrence)
            return false;
        reached = true;
        return true;
    }
};

// What a reading with one answer out of its place may end with: "Архив прочитан" over
// the clean reading's dump only, or another result with its reason; a single answer out
// of place is asked again, so the reading is whole.
inline void expectCleanDumpOrReason(int result, const QString &shown, const QByteArray &dump, const QByteArray &clean)
{
    if (result == protocol::ArchiveRead) {
        EXPECT_TRUE(dump == clean) << "a read that ended well wrote another dump";
        EXPECT_EQ(shown, QStringLiteral("Архив прочитан"));
    } else {
        EXPECT_NE(shown, QStringLiteral("Архив прочитан"));
    }
    EXPECT_EQ(result, protocol::ArchiveRead) << "a single answer out of place is asked again";
}

} // namespace testsupport
