// SerialLine against a pseudo-terminal pair (the test holds the other side) and
// ComPortMap against INI files in a temporary folder.
#include "platform/inifile.h"
#include "platform/serialline.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using Timeouts = SerialLine::Timeouts;

// The far end of a line: the test writes what "the device" sends on the master side.
class PtyLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[PATH_MAX] = {};
        // Gives both ends and the name of the slave side. line_ then opens that side a second time
        // by name, as it would a real port.
        ASSERT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        slavePath_ = QString::fromLocal8Bit(name);
        ASSERT_TRUE(line_.open(slavePath_)) << qPrintable(line_.errorString());
    }
    void TearDown() override
    {
        // The thread must end before its descriptor is closed, and destroying a std::thread that
        // is still joinable would terminate the program.
        if (writer_.joinable())
            writer_.join();
        line_.close();
        // Tests that close the master themselves set it to -1, which keeps it from being closed
        // twice.
        if (master_ >= 0)
            ::close(master_);
        ::close(slave_);
    }
    void send(const QByteArray &bytes)
    {
        ASSERT_EQ(::write(master_, bytes.constData(), size_t(bytes.size())), bytes.size());
    }
    // Sends the pieces from another thread, pausing before each.
    void sendLater(QList<QPair<int, QByteArray>> pausedPieces)
    {
        const int fd = master_;
        // The descriptor and the pieces are captured by value, so the thread depends on neither
        // the members nor the caller's arguments. Use it once per test: assigning to a writer_
        // that is still joinable terminates the program.
        writer_ = std::thread([fd, pausedPieces] {
            for (const auto &piece : pausedPieces) {
                std::this_thread::sleep_for(std::chrono::milliseconds(piece.first));
                [[maybe_unused]] ssize_t w =
                    ::write(fd, piece.second.constData(), size_t(piece.second.size()));
            }
        });
    }
    // Collects until count bytes are there, the line ends or 2 seconds pass without data. It may
    // return fewer, so callers compare the result with what they expect.
    QByteArray receiveOnMaster(int count)
    {
        QByteArray got;
        while (got.size() < count) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0)
                break;
            char buf[256];
            const ssize_t r = ::read(master_, buf, sizeof buf);
            if (r <= 0)
                break;
            got.append(buf, int(r));
        }
        return got;
    }
    // Bytes written to the master may reach the slave's queue a little later. This polls for about
    // a second (200 times 5 ms) and then wants exactly count bytes. Tests need it before calls
    // that do not wait for data themselves.
    void waitQueued(int count)
    {
        for (int i = 0; i < 200 && line_.bytesAvailable() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(line_.bytesAvailable(), count);
    }

    int master_ = -1;
    // The test's own handle on the side line_ uses. Terminal settings belong to the device, not to
    // the handle, so tcgetattr here shows what line_ has set.
    int slave_ = -1;
    QString slavePath_;
    SerialLine line_;
    std::thread writer_;
};

TEST_F(PtyLine, SetsRaw8N1AtEverySupportedSpeed)
{
    const struct {
        int baud;
        speed_t code;
    } speeds[] = {{300, B300},     {600, B600},       {1200, B1200},    {2400, B2400},
                  {4800, B4800},   {9600, B9600},     {19200, B19200},  {38400, B38400},
                  {57600, B57600}, {115200, B115200}, {230400, B230400}};
    for (const auto &s : speeds) {
        ASSERT_TRUE(line_.setSpeed(s.baud)) << s.baud;
        termios t{};
        ASSERT_EQ(::tcgetattr(slave_, &t), 0);
        EXPECT_EQ(cfgetospeed(&t), s.code) << s.baud;
        EXPECT_EQ(cfgetispeed(&t), s.code) << s.baud;
        EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
        // No parity, one stop bit and no RTS/CTS; with CS8 above this is 8N1.
        EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS));
        EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
        // XON/XOFF handling would swallow 0x11 and 0x13, and ICRNL would turn CR into LF, which
        // breaks binary exchange.
        EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | ICRNL));
        EXPECT_FALSE(t.c_oflag & OPOST);
        EXPECT_EQ(line_.speed(), s.baud);
    }
    // 14400 is not among the speeds above. The refusal must leave the last good one, 230400, in
    // force.
    EXPECT_FALSE(line_.setSpeed(14400));
    EXPECT_FALSE(line_.errorString().isEmpty());
    EXPECT_EQ(line_.speed(), 230400);
}

TEST_F(PtyLine, BytesPassUntouchedBothWays)
{
    // CR, LF, XON/XOFF, DEL and NUL would be eaten or changed by a cooked line.
    const QByteArray bytes("\x0d\x0a\x11\x13\x7f\x00\xff\x03", 8);
    EXPECT_EQ(line_.write(bytes), bytes.size());
    line_.drain();
    EXPECT_EQ(receiveOnMaster(bytes.size()), bytes);

    send(bytes);
    // The fields are the interval, the multiplier per byte and the constant, in milliseconds. Here
    // the interval is off and the read may take 1000 ms in total.
    line_.setTimeouts({0, 0, 1000});
    EXPECT_EQ(line_.read(bytes.size()), bytes);
}

TEST_F(PtyLine, IntervalEndsTheReadAfterSilenceBetweenBytes)
{
    sendLater({{0, "abc"}, {400, "def"}});
    // The second piece comes 400 ms after the first, so the 50 ms interval runs out after "abc"
    // and the read returns 3 of the 6 bytes.
    line_.setTimeouts({50, 0, 0});
    EXPECT_EQ(line_.read(6), QByteArray("abc"));
    // Interval off: the read has to sit through the rest of the 400 ms pause, with 2000 ms as its
    // only limit.
    line_.setTimeouts({0, 0, 2000});
    EXPECT_EQ(line_.read(3), QByteArray("def"));
}

TEST_F(PtyLine, IntervalCountsOnlyFromTheFirstByte)
{
    // Nothing for 200 ms, far longer than the interval: the read still waits for
    // the first byte within its total.
    sendLater({{200, "xyz"}});
    line_.setTimeouts({30, 0, 3000});
    // Five bytes are asked for and three come. The 30 ms of silence after "z" end the read, long
    // before the 3000 ms total.
    EXPECT_EQ(line_.read(5), QByteArray("xyz"));
}

TEST_F(PtyLine, TotalIsMultiplierTimesCountPlusConstant)
{
    send("12");
    line_.setTimeouts({0, 10, 100});  // 10 bytes asked: 10*10 + 100 = 200 ms
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(line_.read(10), QByteArray("12"));
    // The multiplier goes by the 10 bytes asked for, not by those still lacking. The lower bound
    // leaves 10 ms for timer rounding, the upper one leaves room for a busy machine.
    EXPECT_GE(timer.elapsed(), 190);
    EXPECT_LT(timer.elapsed(), 3000);
}

TEST_F(PtyLine, ReadEndsAsSoonAsTheCountIsReached)
{
    sendLater({{20, "abcd"}});
    // The total is far above the 5000 ms checked below, so a read that waited it out would fail
    // the test.
    line_.setTimeouts({0, 0, 20000});
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(line_.read(4), QByteArray("abcd"));
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST_F(PtyLine, MaxDwordIntervalWithoutTotalReturnsAtOnce)
{
    // This combination means "take what is queued and do not wait", so an empty line gives an
    // empty result.
    line_.setTimeouts({SerialLine::MaxDword, 0, 0});
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(line_.read(16).isEmpty());
    EXPECT_LT(timer.elapsed(), 500);

    send("hello");
    // Needed because the next read does not wait: without it, it could run before "hello" has
    // arrived.
    waitQueued(5);
    EXPECT_EQ(line_.read(3), QByteArray("hel"));
    // The two bytes the shorter read left behind are still queued, and asking for 16 does not make
    // the call wait for more.
    EXPECT_EQ(line_.read(16), QByteArray("lo"));
}

TEST_F(PtyLine, AllZeroWaitsForEveryByteAskedFor)
{
    sendLater({{0, "ab"}, {150, "cd"}});
    // No interval and no total means no time limit, so the 150 ms pause must not end the read
    // after "ab".
    line_.setTimeouts({0, 0, 0});
    EXPECT_EQ(line_.read(4), QByteArray("abcd"));
}

TEST_F(PtyLine, ReadEndsWhenTheOtherSideHangsUp)
{
    // All-zero time-outs would wait for the bytes; a hung-up line must not hold us.
    const int fd = master_;
    // The thread now owns the descriptor and closes it, so TearDown must not.
    master_ = -1;
    writer_ = std::thread([fd] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::close(fd);
    });
    line_.setTimeouts({0, 0, 0});
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(line_.read(4).isEmpty());
    EXPECT_LT(timer.elapsed(), 5000);
}

// An unplugged adapter: the far side goes and the line stays dead until it is opened
// anew on a device that is there.
TEST_F(PtyLine, ALineWhoseFarSideClosedIsGoneUntilOpenedAgain)
{
    EXPECT_FALSE(line_.deviceGone());
    ::close(master_);
    master_ = -1;
    EXPECT_TRUE(line_.deviceGone());
    EXPECT_EQ(line_.write("x"), -1);
    EXPECT_TRUE(line_.errorString().startsWith(QStringLiteral("WriteFile failed: "))) << qPrintable(line_.errorString());
    // The failed write neither closes the line nor clears its state; the line counts as gone until
    // open() is called again.
    EXPECT_TRUE(line_.deviceGone());

    int master = -1;
    int slave = -1;
    char name[PATH_MAX] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    // Opened without a close() first: open() has to cope with a line that still holds the dead
    // device.
    ASSERT_TRUE(line_.open(QString::fromLocal8Bit(name))) << qPrintable(line_.errorString());
    EXPECT_FALSE(line_.deviceGone());
    line_.close();
    ::close(slave);
    ::close(master);
}

TEST_F(PtyLine, PurgeDropsWhatIsQueued)
{
    send("stale answer");
    // All 12 bytes must be queued before the purge, or those arriving later would survive it and
    // spoil the next check.
    waitQueued(12);
    line_.purge();
    EXPECT_EQ(line_.bytesAvailable(), 0);
    line_.setTimeouts({SerialLine::MaxDword, 0, 0});
    EXPECT_TRUE(line_.read(16).isEmpty());

    send("fresh");
    // A real time-out this time, because "fresh" may still be on its way when the read begins.
    line_.setTimeouts({0, 0, 1000});
    EXPECT_EQ(line_.read(5), QByteArray("fresh"));
}

TEST_F(PtyLine, WaitReadableAndBytesAvailable)
{
    EXPECT_FALSE(line_.waitReadable(30));
    EXPECT_EQ(line_.bytesAvailable(), 0);
    sendLater({{30, "1234567"}});
    // True as soon as something can be read, which need not be all 7 bytes; the count is therefore
    // waited for separately.
    EXPECT_TRUE(line_.waitReadable(3000));
    waitQueued(7);
}

// A simulated meter's line has no modem lines: no error, and no English line on the
// terminal at each opening of the line (nothing the operator could act on).
TEST_F(PtyLine, DtrOnAPseudoTerminalIsNoErrorAndSaysNothing)
{
    // The message handler is a plain function pointer, so the lambda cannot capture and needs a
    // static list. It is cleared because a repeated run in the same process would find the old
    // entries.
    static QStringList said;
    said.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { said << text; });
    for (int opening = 0; opening < 2; ++opening) {
        EXPECT_TRUE(line_.setDtr(false));
        EXPECT_TRUE(line_.setDtr(true));
        // That the line has no modem lines is learnt from the setDtr calls before it. A new
        // opening forgets this, as the check at the end of the pass shows.
        EXPECT_FALSE(line_.hasModemLines());
        line_.close();
        ASSERT_TRUE(line_.open(slavePath_)) << qPrintable(line_.errorString());
        EXPECT_TRUE(line_.hasModemLines()) << "asked again at the next opening";
    }
    // The earlier handler goes back before the check, so later messages are no longer collected
    // here.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
}

TEST_F(PtyLine, ClosesAndOpensAgain)
{
    // The speed switch closes the port and opens it again at once.
    line_.close();
    EXPECT_FALSE(line_.isOpen());
    ASSERT_TRUE(line_.open(slavePath_)) << qPrintable(line_.errorString());
    EXPECT_TRUE(line_.setSpeed(19200));
}

TEST(SerialLineOpen, MissingDeviceFailsWithText)
{
    QTemporaryDir dir;
    SerialLine line;
    EXPECT_FALSE(line.open(dir.filePath(QStringLiteral("ttyNone"))));
    EXPECT_FALSE(line.isOpen());
    EXPECT_FALSE(line.errorString().isEmpty());
    // On a line that is not open, write gives -1 and read gives nothing, without waiting.
    EXPECT_EQ(line.write("x"), -1);
    EXPECT_TRUE(line.read(4).isEmpty());
}

TEST(SerialLineOpen, PlainFileIsNoSerialPort)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    SerialLine line;
    // The file exists and can be opened, so the refusal must come from its not being a terminal.
    EXPECT_FALSE(line.open(f.fileName()));
    EXPECT_FALSE(line.isOpen());
}

// --- ComPortMap --------------------------------------------------------------------------

class ComPorts : public ::testing::Test {
protected:
    // An empty file takes the place of a device, since the port list only needs the path to exist.
    QString touch(const QString &name)
    {
        const QString path = dir_.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        return path;
    }
    QString writeIni(const QByteArray &text)
    {
        const QString path = dir_.filePath(QStringLiteral("divivororur.INI"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text);
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(ComPorts, MappedPortsFromTheIniElseTtyS)
{
    // Port names count in either letter case and with numbers 1 to 255. COM0, COMx and COM256 fall
    // outside that, and LPT1 is no COM port.
    const QString ini = writeIni("[Obmen]\r\nPERIOD=60\r\n"
                                 "[ComPorts]\r\nCOM7=/dev/pts/5\r\ncom12=/dev/ttyUSB0\r\n"
                                 "LPT1=/dev/lp0\r\nCOM0=/dev/null\r\nCOMx=/dev/null\r\nCOM256=/dev/null\r\n");
    IniFile file(ini);
    ComPortMap map(file);
    EXPECT_EQ(map.devicePath(7), QStringLiteral("/dev/pts/5"));
    EXPECT_EQ(map.devicePath(12), QStringLiteral("/dev/ttyUSB0"));
    // A port without an entry gets the ttyS device numbered one lower: COM1 is ttyS0 and COM255 is
    // ttyS254.
    EXPECT_EQ(map.devicePath(1), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(map.devicePath(3), QStringLiteral("/dev/ttyS2"));
    EXPECT_EQ(map.devicePath(255), QStringLiteral("/dev/ttyS254"));
    // Empty although the INI has a COM0 line, so an invalid number is not rescued by an entry.
    EXPECT_TRUE(map.devicePath(0).isEmpty());
}

TEST_F(ComPorts, ExistingPortsAreTheMappedOnesWhoseDeviceExists)
{
    const QString dev7 = touch(QStringLiteral("dev7"));
    const QString dev9 = touch(QStringLiteral("dev9"));
    // COM9 is written before COM7 on purpose for the order check: the list must go by port number,
    // not by place in the file. COM8 points to a path that was never created.
    const QString ini = writeIni(QByteArray("[ComPorts]\r\nCOM9=") + dev9.toLocal8Bit()
                                 + "\r\nCOM7=" + dev7.toLocal8Bit() + "\r\nCOM8="
                                 + dir_.filePath(QStringLiteral("gone")).toLocal8Bit() + "\r\n");
    IniFile file(ini);
    ComPortMap map(file);
    const QList<int> ports = map.existingPorts();
    EXPECT_TRUE(ports.contains(7));
    EXPECT_TRUE(ports.contains(9));
    EXPECT_FALSE(ports.contains(8));
    EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end()));

    // Gives COM8 a path that exists. The next call must show it, so the list may not be fixed when
    // the map is built.
    map.set(8, dev7);
    EXPECT_TRUE(map.existingPorts().contains(8));
}

TEST_F(ComPorts, NoSectionMeansTtySDefaults)
{
    // Other sections alone leave every port on its default, here COM4 on ttyS3.
    IniFile file(writeIni("[Obmen]\r\nDBG=0\r\n"));
    ComPortMap map(file);
    EXPECT_EQ(map.devicePath(4), QStringLiteral("/dev/ttyS3"));
}

} // namespace
