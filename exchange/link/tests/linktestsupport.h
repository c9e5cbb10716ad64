#pragma once
// Shared pieces of the link tests: a manual clock (no test waits out a real
// protocol pause), a scripted prompter, a private message-bus folder, and the
// hand-built frames the simulated meters must answer with. The link is driven
// through the families' framing, as the pollers drive it.
#include "exchange/dravel/dravelframing.h"
#include "exchange/km5/km5framing.h"
#include "exchange/link/meterlink.h"
#include "exchange/tem106/tem106framing.h"
#include "platform/clock.h"
#include "platform/prompter.h"
#include "protocol/requestframe.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <functional>
#include <utility>
#include <gtest/gtest.h>

namespace linktest {

constexpr quint32 MeterNumber = 12345678;

// Version answer of meter 12345678, version "06.54", model 'A', by the frame rules:
// 78 56 34 12 | 00 | "06.54" | 00 | 'A' | 00 00 | XOR 60 | sum 52.
inline QByteArray versionAnswer()
{
    return QByteArray::fromHex("78563412" "00" "30362e3534" "00" "41" "0000" "60" "52");
}

inline QByteArray bufferBytes(const exchange::MeterLink &link, int from, int count)
{
    return QByteArray(reinterpret_cast<const char *>(link.received()) + from, count);
}

inline QByteArray requestBytes(const exchange::MeterLink &link, int count = 16)
{
    return link.requestBytes(count);
}

// Installs a manual clock, a scripted prompter and a private bus folder for one test.
class LinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(busDir.isValid());
        qputenv("VELTRANO_BUS_DIR", busDir.path().toLocal8Bit());
        setClock(&clock);
        setPrompter(&prompts);
    }
    void TearDown() override
    {
        setClock(nullptr);
        setPrompter(nullptr);
    }

    ManualClock clock;
    ScriptedPrompter prompts;
    QTemporaryDir busDir;
    exchange::MemoryExchangeLog log;
};

} // namespace linktest
