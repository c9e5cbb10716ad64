#pragma once
// One KM-5 request with its tries: before each try the line thread takes its commands
// and the caller's stop condition is asked (polling switched off, a stopped archive read);
// the request already stands in the link.
#include "exchange/link/meterlink.h"

#include <functional>

namespace exchange::km5 {

enum class TryOutcome { Answered, Failed, Stopped };

TryOutcome exchangeWithTries(MeterLink &link, int answerLength, int tries,
                             const std::function<bool()> &stop);

} // namespace exchange::km5
