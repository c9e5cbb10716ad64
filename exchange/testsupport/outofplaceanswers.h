#pragma once
// The ways one answer of an archive reading can come out of its place, shared by the
// archive readers' tests of every line: late by the line's own waits, from another
// meter, or sent twice.
#include "simulators/simulateddevice.h"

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

} // namespace testsupport
