#pragma once
// Test helper: two files' bytes compared whole, saying where they part when they differ.
#include <QByteArray>
#include <gtest/gtest.h>

// Equal bytes, or the sizes and the first byte that differs, with 16 bytes of each from there.
inline ::testing::AssertionResult sameBytes(const QByteArray &written, const QByteArray &expected)
{
    if (written == expected)
        return ::testing::AssertionSuccess();
    int at = 0;
    while (at < written.size() && at < expected.size() && written.at(at) == expected.at(at))
        ++at;
    return ::testing::AssertionFailure()
        << "sizes " << written.size() << " and " << expected.size() << ", first difference at byte " << at
        << ": " << written.mid(at, 16).toHex().constData() << " instead of "
        << expected.mid(at, 16).toHex().constData();
}
