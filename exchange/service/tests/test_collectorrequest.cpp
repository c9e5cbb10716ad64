// The collector's own frames, built and read without a line.
#include "exchange/service/collectorrequest.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace exchange::service;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

} // namespace

// Collector 1234: 34 12 00 00, command 7F; text from byte 6, zeros to byte 13 (short)
// or 29 (long); then XOR and sum of everything before them.
TEST(CollectorRequest, FramesAreShortBelowEightCharactersAndLongFromEight)
{
    struct Case {
        quint8 sub;
        QString text;
        const char *expected;
    };
    const Case cases[] = {
        // XOR 34^12^7F^01^2F = 77, sum 34+12+7F+01+2F = F5.
        {ChangeFolder, QStringLiteral("/"), "34120000 7F 01 2F 00000000000000 77 F5"},
        // Seven characters still fit the short frame.
        {NextEntry, QStringLiteral("ABCDEFG"), "34120000 7F 02 41424344454647 00 1B A3"},
        // Eight characters (an eight-digit meter folder) make the long frame.
        {DeleteFolder, QStringLiteral("00012345"),
         "34120000 7F 06 3030303132333435 00000000000000000000000000000000 5E 5A"},
        // A longer text is cut after 24 characters.
        {DeleteFile, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
         "34120000 7F 05 414243444546474849 4A4B4C4D4E4F505152535455565758 44 F6"},
    };
    for (const Case &c : cases) {
        const QByteArray frame = makeCollectorRequest(1234, c.sub, c.text);
        EXPECT_EQ(frame.toHex(' '), hex(c.expected).toHex(' ')) << c.text.toStdString();
    }
}

TEST(CollectorRequest, PutCollectorRequestReportsTheLengthItBuilt)
{
    exchange::MemoryExchangeLog log;
    exchange::MeterLink link(log);
    // What an earlier, longer request left.
    link.setRequest(QByteArray(exchange::MeterLink::RequestBufferSize, '\xAA'));
    EXPECT_EQ(putCollectorRequest(link, 1234, ChangeFolder, QStringLiteral("..")), 16);
    EXPECT_EQ(link.requestByte(16), 0xAA);  // the rest is not part of the frame
    EXPECT_EQ(putCollectorRequest(link, 1234, NextEntry, QStringLiteral("ARHIV.DAT")), 32);
    EXPECT_EQ(link.requestBytes(32),
              makeCollectorRequest(1234, NextEntry, QStringLiteral("ARHIV.DAT")));
}

TEST(CollectorRequest, DirectoryEntriesAndTheirEnd)
{
    quint8 answer[32] = {};
    std::memcpy(answer + 7, "ARHIV.DAT  ", 11);
    DirectoryEntry e = decodeDirectoryEntry(answer);
    EXPECT_FALSE(e.endOfListing);
    EXPECT_EQ(e.name, QStringLiteral("ARHIV.DAT"));

    answer[5] = 0xFF;
    EXPECT_FALSE(decodeDirectoryEntry(answer).endOfListing);  // both bytes mark the end
    answer[6] = 0xFF;
    EXPECT_TRUE(decodeDirectoryEntry(answer).endOfListing);
}

TEST(CollectorRequest, UnitAddressesAreBcdAtFourByteSteps)
{
    quint8 answer[32] = {};
    const quint8 first[4] = {0x78, 0x56, 0x34, 0x12};   // 12345678
    const quint8 second[4] = {0x01, 0x00, 0x00, 0x00};  // 1
    std::memcpy(answer + 5, first, 4);
    std::memcpy(answer + 9, second, 4);
    EXPECT_EQ(decodeUnitAddresses(answer, 2), (QVector<qint64>{12345678, 1}));
    EXPECT_EQ(decodeUnitAddresses(answer, 1), (QVector<qint64>{12345678}));
    EXPECT_EQ(decodeUnitAddresses(answer, 9).size(), 6);  // at most six per answer
}
