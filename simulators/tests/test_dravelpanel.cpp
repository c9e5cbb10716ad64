// The Dravel front panel: its answers to the console's control requests, byte by
// byte from the rules, the pages the keys step through, and the scenario keys.
#include "simulators/dravel.h"
#include "simulators/dravelpanel.h"
#include "simulators/scenario.h"

#include "protocol/requestframe.h"

#include <gtest/gtest.h>

using namespace sim;

namespace {

constexpr uint32_t Number = 12345678;

QByteArray control(uint8_t sub, uint8_t value = 0)
{
    return protocol::makeRequest(Number, protocol::CMD_CONTROL, sub, value);
}

QByteArray answerTo(DravelMeter &meter, const QByteArray &request)
{
    const std::optional<Reply> r = meter.respond(request);
    return r ? r->bytes() : QByteArray();
}

// The Dravel meter a one-device scenario describes; null (with a failure) when it has none.
std::shared_ptr<DravelMeter> meterOfScenario(const char *scenario)
{
    QList<DeviceSpec> specs;
    QString error;
    if (!parseScenario(QString::fromUtf8(scenario), specs, &error) || specs.isEmpty()) {
        ADD_FAILURE() << error.toStdString();
        return nullptr;
    }
    const std::shared_ptr<SimulatedDevice> device = makeDevice(specs.first(), &error);
    EXPECT_TRUE(device) << error.toStdString();
    return std::dynamic_pointer_cast<DravelMeter>(device);
}

} // namespace

TEST(DravelPanel, DisplayKeyLineAndRestartAnswers)
{
    DravelMeter meter(Number);
    auto panel = std::make_shared<DravelFrontPanel>();
    DravelPanelPage first;
    first.line1 = "AB";
    first.line2 = QByteArray("\x8F", 1);   // "П" in code page 866
    first.cursor = 30;
    first.mode = 2;
    DravelPanelPage second;
    second.line1 = "NEXT";
    second.mode = 0;
    second.fieldStart = 26;
    second.fieldLength = 4;
    panel->setPages({first, second});
    meter.setFrontPanel(panel);

    // Full display: 78 56 34 12 | 0D | cursor 1E | mode 02 | 00 | 00 | "AB" + 22 blanks |
    // 8F + 23 blanks | 00 ... | check bytes.
    QByteArray body = QByteArray::fromHex("785634120d1e020000");
    body += QByteArray("AB") + QByteArray(22, ' ') + QByteArray("\x8F", 1) + QByteArray(23, ' ');
    body += QByteArray(70 - body.size(), '\0');
    EXPECT_EQ(answerTo(meter, control(10)), protocol::withCheckBytes(body));

    // Line 2: 32 bytes, the 24 characters at 5-28.
    QByteArray line = QByteArray::fromHex("785634120d") + QByteArray("\x8F", 1) + QByteArray(23, ' ');
    line += QByteArray(30 - line.size(), '\0');
    EXPECT_EQ(answerTo(meter, control(2)), protocol::withCheckBytes(line));

    // A key: 16 bytes repeating sub-command and code; Down goes to the next page.
    EXPECT_EQ(answerTo(meter, control(1, 2)),
              protocol::withCheckBytes(QByteArray::fromHex("785634120d0102") + QByteArray(7, '\0')));
    EXPECT_EQ(panel->currentPage(), 1);
    EXPECT_EQ(uint8_t(answerTo(meter, control(10)).at(7)), 26);
    answerTo(meter, control(1, 2));   // no page below: stays
    EXPECT_EQ(panel->currentPage(), 1);
    answerTo(meter, control(1, 12));
    EXPECT_EQ(panel->currentPage(), 1);

    // Restart: 13/13/0, back to the first page.
    EXPECT_EQ(answerTo(meter, control(13, 0)).size(), 16);
    EXPECT_EQ(panel->currentPage(), 0);
    EXPECT_EQ(panel->log(), (QStringList{"key/2", "key/2", "key/12", "restart"}));
    EXPECT_EQ(meter.requestLog(),
              (QStringList{"display", "line/2", "key/2", "display", "key/2", "key/12", "restart"}));

    // Line by line: the display request carries no display (byte 4 = 0).
    panel->setLineByLine(true);
    const QByteArray empty = answerTo(meter, control(10));
    ASSERT_EQ(empty.size(), 72);
    EXPECT_EQ(empty.at(4), '\0');
}

TEST(DravelPanel, ScenarioKeys)
{
    const std::shared_ptr<DravelMeter> meter =
        meterOfScenario("[device]\nkind = dravel\nnumber = 5\ntransport = pty\npanel = yes\npanel.linebyline = yes\n");
    ASSERT_TRUE(meter);
    ASSERT_TRUE(meter->frontPanel());
    EXPECT_EQ(meter->frontPanel()->pages().size(), 3);

    DravelMeter plain(5);
    QString why;
    EXPECT_FALSE(plain.configure({{QStringLiteral("panel"), QStringLiteral("maybe")}}, &why));
    EXPECT_FALSE(plain.frontPanel());
}

// The default pages show what the meter's current data say, as the list and the dump
// show them: heat system 0's heat integrator (its two floats summed), t1, t2 and the
// lower limit of G1. Pages of a test's own stay as they are given.
TEST(DravelPanel, TheValuePagesShowTheMetersOwnValues)
{
    const std::shared_ptr<DravelMeter> meter =
        meterOfScenario("[device]\nkind = dravel\nnumber = 12345678\ntransport = pty\npanel = yes\n"
                        "ts0.values = 1.25 12.5 12.1 0 95.5 60.75 0 0 6.5 3.5 0 12.4 12.0 0 0\n"
                        "ts0.limits1 = 1 20 2 18 40 150 45 140 0x0A 0x64 0x0F 0x5A\n"
                        "ts0.integrators = 1500:20.5 3120 3050 0 3150 3080 0\n");
    ASSERT_TRUE(meter);
    // Line 1 and line 2 of the page shown, as 24 characters of code page 866.
    const auto lines = [&] {
        const QByteArray display = answerTo(*meter, control(10));
        return QPair<QByteArray, QByteArray>(display.mid(9, 24), display.mid(33, 24));
    };
    const auto padded = [](const QString &text) {
        return DravelFrontPanel::toPanelText(text).leftJustified(DravelFrontPanel::LineLength, ' ');
    };
    answerTo(*meter, control(1, DravelFrontPanel::KeyDown));
    EXPECT_EQ(lines().first, padded(QStringLiteral("Q= 1520.50 Гкал")));
    EXPECT_EQ(lines().second, padded(QStringLiteral("t1=  95.5 t2=  60.8")));
    answerTo(*meter, control(1, DravelFrontPanel::KeyDown));
    EXPECT_EQ(lines().first, padded(QStringLiteral("Уставки G1")));
    EXPECT_EQ(lines().second, padded(QStringLiteral("Gmin=  1.000")));

    DravelPanelPage own;
    own.line1 = "OWN";
    meter->frontPanel()->setPages({own, own});
    EXPECT_EQ(lines().first, padded(QStringLiteral("OWN")));
}
