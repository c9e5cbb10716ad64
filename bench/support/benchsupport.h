#pragma once
// Small pieces every benchmark uses: a log that keeps nothing, and the median.
#include "exchange/link/exchangelog.h"

#include <algorithm>
#include <vector>

namespace bench {

class NullLog : public exchange::ExchangeLog {
public:
    void logLine(const QString &) override {}
    void writeLog(const QString &) override {}
};

template <typename T>
double median(std::vector<T> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? double(values[n / 2]) : (double(values[n / 2 - 1]) + double(values[n / 2])) / 2.0;
}

} // namespace bench
