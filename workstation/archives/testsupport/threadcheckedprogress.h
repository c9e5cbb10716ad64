#pragma once
// A decoding gauge for the archive tests: counts the steps of each show and notes
// any call made from another thread than the one that made the gauge, so a test can
// check that tables written on several threads move it from the caller's thread only.
#include "workstation/archives/decodecontext.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace archives::testing {

class ThreadCheckedProgress : public DecodeProgress {
public:
    void show(qint64 maximum) override
    {
        check();
        maxima.push_back(maximum);
        steps.push_back(0);
    }
    void advance() override
    {
        check();
        ++steps.back();
    }
    void hide() override { check(); }

    // The steps of the first show with this maximum; -1 when none had it.
    qint64 stepsOf(qint64 maximum) const
    {
        const auto it = std::find(maxima.begin(), maxima.end(), maximum);
        return it == maxima.end() ? -1 : steps[size_t(it - maxima.begin())];
    }

    std::vector<qint64> maxima, steps;
    bool otherThread = false;

private:
    void check() { otherThread = otherThread || std::this_thread::get_id() != owner_; }
    std::thread::id owner_ = std::this_thread::get_id();
};

} // namespace archives::testing
