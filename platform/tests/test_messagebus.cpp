// Message bus: delivery, ordering, send results and time-outs, copy data, missing
// and stale windows, hostile or broken frames, and the private bus folder.
#include "platform/messagebus.h"
#include "platform/testing/pumpuntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace winmsg;

namespace {

const QString Cls = QStringLiteral("TForm1");
const QString Workstation = QStringLiteral("Вельтрано");
const QString Exchange = QStringLiteral("Программа обмена с ТС");


// Little-endian field writers for frames built by hand from the documented layout.
void putLe(QByteArray &out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

QByteArray handFrame(quint8 kind, quint32 id, quint32 msg, qint64 w, qint64 l, qint64 pid,
                     quint32 dataLength, const QByteArray &magic = "VBUS", quint8 version = 1)
{
    QByteArray f = magic;
    f.append(char(version));
    f.append(char(kind));
    putLe(f, 0, 2);
    putLe(f, id, 4);
    putLe(f, msg, 4);
    putLe(f, quint64(w), 8);
    putLe(f, quint64(l), 8);
    putLe(f, quint64(pid), 8);
    putLe(f, dataLength, 4);
    return f;
}

class MessageBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        qputenv("VELTRANO_BUS_DIR", tmp.path().toUtf8());
    }
    void TearDown() override { qunsetenv("VELTRANO_BUS_DIR"); }

    QString socketPath(const QString &caption) const
    {
        return tmp.path() + QLatin1Char('/') + endpointName(Cls, caption);
    }

    QTemporaryDir tmp;
};

// An endpoint that records what it gets and answers with a fixed value.
struct Recorder {
    explicit Recorder(const QString &caption, qint64 answer = 0) : endpoint(Cls, caption)
    {
        endpoint.setHandler([this, answer](const Message &m) {
            got.push_back(m);
            return answer;
        });
    }
    Endpoint endpoint;
    std::vector<Message> got;
};

// An endpoint living on its own thread, as a program's window would be in another process.
class EndpointThread {
public:
    EndpointThread(const QString &caption, Endpoint::Handler handler)
    {
        thread_.start();
        endpoint_ = new Endpoint(Cls, caption);
        endpoint_->setHandler(std::move(handler));
        endpoint_->moveToThread(&thread_);
        QMetaObject::invokeMethod(endpoint_, [this] { opened_ = endpoint_->open(); },
                                  Qt::BlockingQueuedConnection);
    }
    ~EndpointThread()
    {
        QMetaObject::invokeMethod(endpoint_, [this] { delete endpoint_; },
                                  Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    bool opened() const { return opened_; }
    Endpoint *endpoint() const { return endpoint_; }

private:
    QThread thread_;
    Endpoint *endpoint_ = nullptr;
    bool opened_ = false;
};

struct LogCapture {
    LogCapture() { previous = qInstallMessageHandler(&LogCapture::handle); lines().clear(); }
    ~LogCapture() { qInstallMessageHandler(previous); }
    static QStringList &lines()
    {
        static QStringList l;
        return l;
    }
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text) { lines() << text; }
    bool contains(const QString &word) const
    {
        for (const QString &l : lines())
            if (l.contains(word))
                return true;
        return false;
    }
    QtMessageHandler previous = nullptr;
};

} // namespace

TEST_F(MessageBusTest, PostsFromTwoSendersArriveInOrderPerSender)
{
    Recorder r(Workstation);
    ASSERT_TRUE(r.endpoint.open()) << r.endpoint.errorString().toStdString();

    constexpr int PerSender = 40;
    std::atomic<int> failures{0};
    auto sender = [&failures](qint64 who) {
        for (int i = 0; i < PerSender; ++i) {
            if (postMessage(Cls, Workstation, WM_USER + 103, who, i) != Delivery::Delivered)
                ++failures;
        }
    };
    std::unique_ptr<QThread> a(QThread::create(sender, 1));
    std::unique_ptr<QThread> b(QThread::create(sender, 2));
    a->start();
    b->start();
    ASSERT_TRUE(pumpUntil([&] { return r.got.size() == 2 * PerSender; }));
    a->wait();
    b->wait();
    EXPECT_EQ(failures, 0);

    std::vector<qint64> seen[3];
    for (const Message &m : r.got) {
        EXPECT_EQ(m.msg, WM_USER + 103);
        ASSERT_TRUE(m.wParam == 1 || m.wParam == 2);
        seen[m.wParam].push_back(m.lParam);
    }
    for (int who : {1, 2}) {
        ASSERT_EQ(seen[who].size(), size_t(PerSender));
        for (int i = 0; i < PerSender; ++i)
            EXPECT_EQ(seen[who][i], i) << "sender " << who;
    }
}

TEST_F(MessageBusTest, PostReturnsWithoutWaitingForTheHandler)
{
    // The receiver's thread is stuck in a handler; posts still go through at once.
    QSemaphore release;
    std::atomic<int> handled{0};
    EndpointThread receiver(Exchange, [&](const Message &) {
        if (handled++ == 0)
            release.acquire();
        return qint64(0);
    });
    ASSERT_TRUE(receiver.opened());
    EXPECT_EQ(postMessage(Cls, Exchange, WM_USER + 100, 0, 1), Delivery::Delivered);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(postMessage(Cls, Exchange, WM_USER + 100, 0, 2), Delivery::Delivered);
    release.release();
    EXPECT_TRUE(pumpUntil([&] { return handled == 6; }));
}

TEST_F(MessageBusTest, SendReturnsTheHandlersResultAndCarriesTheParameters)
{
    Recorder r(Exchange, 0);
    r.endpoint.setHandler([&r](const Message &m) {
        r.got.push_back(m);
        return m.wParam * 1000 + m.lParam;
    });
    ASSERT_TRUE(r.endpoint.open());

    struct Case { quint32 msg; qint64 w, l, expected; };
    const Case cases[] = {
        {WM_USER + 100, 0, 1, 1},
        {WM_USER + 100, 0, 2, 2},
        {WM_CLOSE, 0, 0, 0},
        {0xFFFFFFFFu, -1, -5, -1005},
        {WM_USER + 113, 4000000000000LL, 7, 4000000000000007LL},
    };
    for (const Case &c : cases) {
        qint64 result = 12345;
        EXPECT_EQ(sendMessage(Cls, Exchange, c.msg, c.w, c.l, &result, 5000), Delivery::Delivered);
        EXPECT_EQ(result, c.expected);
        ASSERT_FALSE(r.got.empty());
        EXPECT_EQ(r.got.back().msg, c.msg);
        EXPECT_EQ(r.got.back().wParam, c.w);
        EXPECT_EQ(r.got.back().lParam, c.l);
        EXPECT_EQ(r.got.back().senderPid, QCoreApplication::applicationPid());
        EXPECT_TRUE(r.got.back().data.isEmpty());
    }
}

TEST_F(MessageBusTest, SendToAHandlerOnAnotherThreadGetsItsResult)
{
    EndpointThread receiver(Exchange, [](const Message &m) { return m.lParam + 1; });
    ASSERT_TRUE(receiver.opened());
    qint64 result = 0;
    EXPECT_EQ(sendMessage(Cls, Exchange, WM_USER + 100, 0, 41, &result), Delivery::Delivered);
    EXPECT_EQ(result, 42);
}

TEST_F(MessageBusTest, SendTimesOutWhileTheHandlerIsSlowAndTheEndpointRecovers)
{
    QSemaphore release;
    EndpointThread receiver(Exchange, [&](const Message &m) {
        if (m.lParam == 1)
            release.acquire();  // slow handler: holds on until the test lets it go
        return m.lParam * 10;
    });
    ASSERT_TRUE(receiver.opened());

    qint64 result = -7;
    EXPECT_EQ(sendMessage(Cls, Exchange, WM_USER + 100, 0, 1, &result, 200), Delivery::TimedOut);
    EXPECT_EQ(result, -7);
    release.release();

    EXPECT_EQ(sendMessage(Cls, Exchange, WM_USER + 100, 0, 2, &result, 5000), Delivery::Delivered);
    EXPECT_EQ(result, 20);
}

TEST_F(MessageBusTest, AWaitingSenderRunsNoEventOfItsOwn)
{
    // Whatever the sender's thread has queued waits until the send has returned: no
    // handler of the sender can start inside the wait.
    EndpointThread receiver(Exchange, [](const Message &m) { return m.lParam + 3; });
    ASSERT_TRUE(receiver.opened());
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    qint64 result = 0;
    EXPECT_EQ(sendMessage(Cls, Exchange, WM_USER + 100, 0, 0, &result, 10000), Delivery::Delivered);
    EXPECT_EQ(result, 3);
    EXPECT_FALSE(timerRan);
    EXPECT_TRUE(pumpUntil([&] { return timerRan; }));
}

TEST_F(MessageBusTest, ASendToAnEndpointOfTheSendersOwnThreadIsAnsweredAfterWhatWasSentBefore)
{
    // No event loop runs, yet the posts written before the send are handled first and
    // in order, as a sender in another program would see it; nothing is handled twice.
    Recorder r(Workstation, 0);
    r.endpoint.setHandler([&r](const Message &m) {
        r.got.push_back(m);
        return m.lParam * 2;
    });
    ASSERT_TRUE(r.endpoint.open());
    ASSERT_EQ(postMessage(Cls, Workstation, WM_USER + 103, 0, 1), Delivery::Delivered);
    ASSERT_EQ(postMessage(Cls, Workstation, WM_USER + 103, 0, 2), Delivery::Delivered);
    qint64 result = 0;
    EXPECT_EQ(sendMessage(Cls, Workstation, WM_USER + 100, 0, 21, &result, 1000), Delivery::Delivered);
    EXPECT_EQ(result, 42);
    ASSERT_EQ(r.got.size(), 3u);
    EXPECT_EQ(r.got[0].lParam, 1);
    EXPECT_EQ(r.got[1].lParam, 2);
    EXPECT_EQ(r.got[2].lParam, 21);
    EXPECT_EQ(r.got[2].msg, WM_USER + 100);
    EXPECT_EQ(r.got[2].senderPid, QCoreApplication::applicationPid());
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(r.got.size(), 3u);
}

TEST_F(MessageBusTest, CopyDataCarriesDwDataAndBytes)
{
    Recorder r(Exchange, 1);
    ASSERT_TRUE(r.endpoint.open());

    QByteArray credentials("VIS_login=oper\nVIS_password=p\xE0ss");
    credentials.append('\0');
    QByteArray everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte.append(char(i));
    const QByteArray largest(MaxCopyDataSize, '\x5A');

    struct Case { qint64 dwData; QByteArray bytes; };
    const Case cases[] = {{0, credentials}, {-3, everyByte}, {77, QByteArray()}, {1, largest}};
    for (const Case &c : cases) {
        qint64 result = 0;
        ASSERT_EQ(copyData(Cls, Exchange, c.dwData, c.bytes, &result), Delivery::Delivered);
        EXPECT_EQ(result, 1);
        ASSERT_FALSE(r.got.empty());
        EXPECT_EQ(r.got.back().msg, WM_COPYDATA);
        EXPECT_EQ(r.got.back().wParam, c.dwData);
        EXPECT_EQ(r.got.back().lParam, 0);
        EXPECT_EQ(r.got.back().data, c.bytes);
    }
    const size_t before = r.got.size();
    EXPECT_NE(copyData(Cls, Exchange, 0, QByteArray(MaxCopyDataSize + 1, 'x')), Delivery::Delivered);
    EXPECT_EQ(r.got.size(), before);
}

TEST_F(MessageBusTest, MissingWindowIsNotFound)
{
    Recorder other(Workstation);
    ASSERT_TRUE(other.endpoint.open());  // another window exists; the addressed one does not

    EXPECT_FALSE(findWindow(Cls, Exchange));
    EXPECT_FALSE(findWindow(QStringLiteral("TForm2"), Workstation));
    EXPECT_TRUE(findWindow(Cls, Workstation));
    EXPECT_EQ(postMessage(Cls, Exchange, WM_USER + 103, 0, 0), Delivery::WindowNotFound);
    EXPECT_EQ(sendMessage(Cls, Exchange, WM_USER + 100, 0, 1), Delivery::WindowNotFound);
    EXPECT_EQ(copyData(Cls, Exchange, 0, "x"), Delivery::WindowNotFound);
    QCoreApplication::processEvents();
    EXPECT_TRUE(other.got.empty());
}

TEST_F(MessageBusTest, EndpointNamesAreFileSafeAndDistinct)
{
    const QString names[] = {endpointName(Cls, Workstation), endpointName(Cls, Exchange),
                             endpointName(QStringLiteral("HH Parent"), QStringLiteral("Справочная система: Вельтрано")),
                             endpointName(Cls, QString())};
    const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_]+-[0-9a-f]{32}$"));
    for (const QString &n : names)
        EXPECT_TRUE(safe.match(n).hasMatch()) << n.toStdString();
    EXPECT_EQ(endpointName(Cls, Workstation), endpointName(Cls, Workstation));
    EXPECT_NE(names[0], names[1]);
    EXPECT_NE(names[0], names[3]);
    EXPECT_TRUE(names[2].startsWith(QStringLiteral("HH_Parent-")));
}

TEST_F(MessageBusTest, StaleSocketIsNotFoundAndReplacedWhenTheWindowOpens)
{
    // A program that died left its socket file behind: nothing listens on it.
    const QByteArray path = QFile::encodeName(socketPath(Exchange));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(size_t(path.size()), sizeof(addr.sun_path));
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(QString::fromUtf8(path)));

    EXPECT_FALSE(findWindow(Cls, Exchange));
    EXPECT_EQ(postMessage(Cls, Exchange, WM_USER + 100, 0, 1), Delivery::WindowNotFound);
    qint64 result = 0;
    EXPECT_EQ(sendMessage(Cls, Exchange, WM_USER + 100, 0, 1, &result, 500), Delivery::WindowNotFound);

    Recorder r(Exchange, 9);
    ASSERT_TRUE(r.endpoint.open()) << r.endpoint.errorString().toStdString();
    EXPECT_EQ(sendMessage(Cls, Exchange, WM_USER + 100, 0, 1, &result), Delivery::Delivered);
    EXPECT_EQ(result, 9);
}

TEST_F(MessageBusTest, SecondEndpointWithTheSameNameIsRefusedWhileTheFirstLives)
{
    Recorder first(Workstation);
    ASSERT_TRUE(first.endpoint.open());
    Endpoint second(Cls, Workstation);
    EXPECT_FALSE(second.open());
    EXPECT_FALSE(second.isOpen());
    EXPECT_FALSE(second.errorString().isEmpty());

    EXPECT_EQ(postMessage(Cls, Workstation, WM_USER + 102, 1, 2), Delivery::Delivered);
    EXPECT_TRUE(pumpUntil([&] { return first.got.size() == 1; }));

    first.endpoint.close();
    EXPECT_FALSE(findWindow(Cls, Workstation));
    EXPECT_TRUE(second.open());
    EXPECT_TRUE(findWindow(Cls, Workstation));
}

// The endpoint keeps its name: when its socket file is removed, or its server closes
// itself (as it does when an accept fails for want of a file descriptor), it says so
// once and listens again under the same name; a sender gets through afterwards.
TEST_F(MessageBusTest, EndpointThatStopsListeningListensAgainUnderItsName)
{
    const std::pair<const char *, std::function<void(Endpoint &, const QString &)>> cases[] = {
        {"socket file removed", [](Endpoint &, const QString &path) { ASSERT_TRUE(QFile::remove(path)); }},
        {"server closed itself",
         [](Endpoint &e, const QString &) {
             auto *server = e.findChild<QLocalServer *>();
             ASSERT_NE(server, nullptr);
             server->close();
         }},
    };
    for (const auto &[name, breakIt] : cases) {
        SCOPED_TRACE(name);
        LogCapture log;
        Recorder r(Workstation, 5);
        ASSERT_TRUE(r.endpoint.open());
        breakIt(r.endpoint, socketPath(Workstation));
        EXPECT_FALSE(findWindow(Cls, Workstation));

        ASSERT_TRUE(pumpUntil([&] { return log.contains(QStringLiteral("listening again under its name")); }));
        EXPECT_TRUE(r.endpoint.isOpen());
        EXPECT_TRUE(QFile::exists(socketPath(Workstation)));
        int stopped = 0;
        for (const QString &line : LogCapture::lines())
            stopped += line.contains(QStringLiteral("stopped listening")) ? 1 : 0;
        EXPECT_EQ(stopped, 1);

        EXPECT_EQ(postMessage(Cls, Workstation, WM_USER + 104, 3, 4), Delivery::Delivered);
        ASSERT_TRUE(pumpUntil([&] { return r.got.size() == 1; }));
        EXPECT_EQ(r.got[0].wParam, 3);
        r.endpoint.close();
        EXPECT_FALSE(QFile::exists(socketPath(Workstation)));
    }
}

TEST_F(MessageBusTest, HandFramedPostIsDecodedAndSendIsAnsweredInTheDocumentedLayout)
{
    Recorder r(Exchange, -2);
    ASSERT_TRUE(r.endpoint.open());

    // post: id 7, msg 1127, wParam 0x0102030405060708, lParam -2, pid 4242, no data
    const QByteArray post = QByteArray::fromHex(
        "56425553" "01" "01" "0000" "07000000" "67040000"
        "0807060504030201" "feffffffffffffff" "9210000000000000" "00000000");
    // copy data: id 8, dwData 5, three bytes
    const QByteArray copy = QByteArray::fromHex(
        "56425553" "01" "03" "0000" "08000000" "4a000000"
        "0500000000000000" "0000000000000000" "0100000000000000" "03000000" "414200");
    QLocalSocket raw;
    raw.connectToServer(socketPath(Exchange));
    ASSERT_TRUE(raw.waitForConnected(2000));
    raw.write(post + copy);
    ASSERT_TRUE(raw.waitForBytesWritten(2000));
    ASSERT_TRUE(pumpUntil([&] { return r.got.size() == 2; }));
    EXPECT_EQ(r.got[0].msg, 1127u);
    EXPECT_EQ(r.got[0].wParam, 0x0102030405060708LL);
    EXPECT_EQ(r.got[0].lParam, -2);
    EXPECT_EQ(r.got[0].senderPid, 4242);
    EXPECT_EQ(r.got[1].msg, WM_COPYDATA);
    EXPECT_EQ(r.got[1].wParam, 5);
    EXPECT_EQ(r.got[1].data, QByteArray("AB\0", 3));

    // The copy data was a send: its reply echoes id 8 and message 0x4A, result -2.
    const QByteArray expectedReply = QByteArray::fromHex(
        "56425553" "01" "04" "0000" "08000000" "4a000000"
        "feffffffffffffff" "0000000000000000");
    QByteArray reply;
    ASSERT_TRUE(pumpUntil([&] {
        reply += raw.readAll();
        return reply.size() >= 44;
    }));
    ASSERT_EQ(reply.size(), 44);
    EXPECT_EQ(reply.left(32).toHex(), expectedReply.toHex());
    EXPECT_EQ(reply.mid(40, 4), QByteArray(4, '\0'));  // no data
}

TEST_F(MessageBusTest, MalformedFramesAreDroppedAndTheEndpointKeepsWorking)
{
    Recorder r(Exchange);
    ASSERT_TRUE(r.endpoint.open());
    LogCapture log;

    struct Case { const char *what; QByteArray bytes; };
    const Case cases[] = {
        {"bad magic", handFrame(1, 1, 1124, 0, 1, 1, 0, "XBUS")},
        {"unknown version", handFrame(1, 1, 1124, 0, 1, 1, 0, "VBUS", 2)},
        {"unknown kind", handFrame(9, 1, 1124, 0, 1, 1, 0)},
        {"kind zero", handFrame(0, 1, 1124, 0, 1, 1, 0)},
        {"oversize data", handFrame(3, 1, WM_COPYDATA, 0, 0, 1, quint32(MaxCopyDataSize) + 1)},
        {"huge length", handFrame(3, 1, WM_COPYDATA, 0, 0, 1, 0xFFFFFFFFu)},
        {"data in a post", handFrame(1, 1, 1124, 0, 0, 1, 2) + "ab"},
        {"copy data under another number", handFrame(3, 1, 1124, 0, 0, 1, 1) + "a"},
        {"reply from a sender", handFrame(4, 1, 1124, 0, 0, 1, 0)},
        {"text", QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n" + QByteArray(40, ' '))},
    };
    qint64 n = 0;
    for (const Case &c : cases) {
        QLocalSocket raw;
        raw.connectToServer(socketPath(Exchange));
        ASSERT_TRUE(raw.waitForConnected(2000)) << c.what;
        raw.write(c.bytes);
        raw.flush();
        EXPECT_TRUE(pumpUntil([&] { return raw.state() == QLocalSocket::UnconnectedState; }))
            << c.what << ": the endpoint should drop the connection";

        ++n;
        ASSERT_EQ(postMessage(Cls, Exchange, WM_USER + 103, 0, n), Delivery::Delivered) << c.what;
        ASSERT_TRUE(pumpUntil([&] { return r.got.size() == size_t(n); })) << c.what;
        EXPECT_EQ(r.got.back().lParam, n) << c.what << ": only the good message is delivered";
    }
    EXPECT_TRUE(log.contains(QStringLiteral("malformed")));
}

TEST_F(MessageBusTest, SenderVanishingMidFrameIsDroppedAndOthersStillGetThrough)
{
    Recorder r(Exchange);
    ASSERT_TRUE(r.endpoint.open());
    LogCapture log;

    const QByteArray cuts[] = {
        handFrame(1, 1, 1124, 0, 1, 1, 0).left(20),                    // inside the header
        handFrame(3, 1, WM_COPYDATA, 0, 0, 1, 100) + QByteArray(10, 'z'),  // inside the data
    };
    for (const QByteArray &cut : cuts) {
        {
            QLocalSocket raw;
            raw.connectToServer(socketPath(Exchange));
            ASSERT_TRUE(raw.waitForConnected(2000));
            raw.write(cut);
            ASSERT_TRUE(raw.waitForBytesWritten(2000));
            raw.disconnectFromServer();
        }
        ASSERT_EQ(postMessage(Cls, Exchange, WM_USER + 103, 5, 6), Delivery::Delivered);
    }
    ASSERT_TRUE(pumpUntil([&] { return r.got.size() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(r.got.size(), 2u);
    for (const Message &m : r.got)
        EXPECT_EQ(m.wParam, 5);
    EXPECT_TRUE(pumpUntil([&] { return log.contains(QStringLiteral("mid-frame")); }));
}

TEST_F(MessageBusTest, AFloodOfAbandonedConnectionsLeavesAFewLogLines)
{
    constexpr int Abandoned = 2000;
    auto r = std::make_unique<Recorder>(Exchange);
    ASSERT_TRUE(r->endpoint.open());
    LogCapture log;
    const QByteArray halfFrame = handFrame(1, 1, 1124, 0, 1, 1, 0).left(4);
    for (int i = 0; i < Abandoned; ++i) {
        QLocalSocket raw;
        raw.connectToServer(socketPath(Exchange));
        ASSERT_TRUE(raw.waitForConnected(2000)) << i;
        raw.write(halfFrame);
        ASSERT_TRUE(raw.waitForBytesWritten(2000)) << i;
        raw.abort();
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(postMessage(Cls, Exchange, WM_USER + 103, 5, 6), Delivery::Delivered);
    ASSERT_TRUE(pumpUntil([&] { return r->got.size() == 1; }));
    r.reset();   // closing logs the count of what was not logged one by one

    const QStringList lines = LogCapture::lines();
    EXPECT_LE(lines.size(), 24) << qPrintable(lines.mid(0, 30).join('\n'));
    EXPECT_EQ(lines.filter(QStringLiteral("mid-frame, 4 bytes dropped")).size(), 1)
        << qPrintable(lines.join('\n'));
    const QStringList counts = lines.filter(QRegularExpression(QStringLiteral("\\b\\d+ more faults")));
    ASSERT_EQ(counts.size(), 1) << qPrintable(lines.join('\n'));
    const int counted = QRegularExpression(QStringLiteral("(\\d+) more faults")).match(counts.first()).captured(1).toInt();
    EXPECT_GT(counted, 0);
    EXPECT_LT(counted, Abandoned);
}

namespace {

// True once the far end of `socket` has closed it (end of stream or a reset); false
// while it stays open. Looks without waiting.
bool closedByPeer(QLocalSocket &socket)
{
    char byte = 0;
    const ssize_t r = ::recv(int(socket.socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// Waits until the endpoint has closed the first `count` of `senders`; false when it
// has not within the bound.
bool firstClosedByPeer(const std::vector<std::unique_ptr<QLocalSocket>> &senders, int count)
{
    const QDeadlineTimer bound(60000);
    for (int i = 0; i < count; ++i) {
        while (!closedByPeer(*senders[size_t(i)])) {
            if (bound.hasExpired())
                return false;
            QThread::msleep(5);
        }
    }
    return true;
}

// A sender that has written `bytes` in full and stays connected; null when it could not.
std::unique_ptr<QLocalSocket> stalledSender(const QString &path, const QByteArray &bytes)
{
    auto s = std::make_unique<QLocalSocket>();
    s->connectToServer(path);
    if (!s->waitForConnected(5000))
        return nullptr;
    s->write(bytes);
    while (s->bytesToWrite() > 0)
        if (!s->waitForBytesWritten(5000))
            return nullptr;
    return s;
}

} // namespace

// Senders that stop halfway through a large frame and stay connected: the endpoint
// keeps eight largest frames' worth for them and drops the one that has sent nothing
// for the longest, so a flood of them cannot grow the program without end. A sender
// that sends its frame whole is still served.
TEST_F(MessageBusTest, HalfSentFramesAreCappedOldestFirstAndWholeOnesStillArrive)
{
    std::atomic<int> copies{0};
    LogCapture log;
    auto receiver = std::make_unique<EndpointThread>(Exchange, [&copies](const Message &m) {
        if (m.msg == WM_COPYDATA)
            ++copies;
        return qint64(1);
    });
    ASSERT_TRUE(receiver->opened());
    constexpr int Stalled = 24;
    const QByteArray half = handFrame(3, 1, WM_COPYDATA, 0, 0, 1, MaxCopyDataSize) + QByteArray(MaxCopyDataSize / 2, 'h');
    std::vector<std::unique_ptr<QLocalSocket>> senders;
    for (int i = 0; i < Stalled; ++i) {
        senders.push_back(stalledSender(socketPath(Exchange), half));
        ASSERT_NE(senders.back(), nullptr) << i;
    }
    // The endpoint reads what the earlier connections hold before it takes a new one.
    qint64 result = 0;
    ASSERT_EQ(sendMessage(Cls, Exchange, WM_USER + 1, 0, 0, &result), Delivery::Delivered);

    const qint64 cap = 8 * (qint64(MaxCopyDataSize) + 44);
    const int kept = int(cap / half.size());
    for (int i = 0; i < Stalled; ++i)
        EXPECT_EQ(closedByPeer(*senders[size_t(i)]), i < Stalled - kept) << i << " of " << Stalled << ", " << kept << " kept";

    // The largest frame sent whole arrives; for it the oldest half frame is dropped.
    ASSERT_EQ(copyData(Cls, Exchange, 5, QByteArray(MaxCopyDataSize, 'w'), &result), Delivery::Delivered);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(copies.load(), 1);
    EXPECT_TRUE(closedByPeer(*senders[size_t(Stalled - kept)]));
    EXPECT_FALSE(closedByPeer(*senders.back()));

    receiver.reset();
    EXPECT_FALSE(LogCapture::lines().filter(QStringLiteral("bytes of unfinished frames")).isEmpty())
        << qPrintable(LogCapture::lines().join('\n'));
}

// Many senders that stop inside the header and stay connected: beyond as many as the
// endpoint's backlog, the oldest are dropped; a post still arrives.
TEST_F(MessageBusTest, ManyStalledHeadersAreCappedOldestFirst)
{
    std::atomic<int> posts{0};
    EndpointThread receiver(Exchange, [&posts](const Message &) {
        ++posts;
        return qint64(0);
    });
    ASSERT_TRUE(receiver.opened());
    constexpr int Kept = 256, Stalled = Kept + 40;
    const QByteArray start = handFrame(1, 1, 1124, 0, 1, 1, 0).left(10);
    std::vector<std::unique_ptr<QLocalSocket>> senders;
    for (int i = 0; i < Stalled; ++i) {
        senders.push_back(stalledSender(socketPath(Exchange), start));
        ASSERT_NE(senders.back(), nullptr) << i;
    }
    // The endpoint takes the flood at its own pace, a slow one on a loaded machine; it
    // drops the oldest as the last connections come. The send comes once it has, so
    // the send's own time-out bounds its handling alone, not the flood's.
    ASSERT_TRUE(firstClosedByPeer(senders, Stalled - Kept));
    // Every sender is taken by now (no drop comes before the cap is passed), each
    // read before the next is taken: the oldest went, and only they.
    for (int i = 0; i < Stalled; ++i)
        EXPECT_EQ(closedByPeer(*senders[size_t(i)]), i < Stalled - Kept) << i;
    qint64 result = 0;
    ASSERT_EQ(sendMessage(Cls, Exchange, WM_USER + 1, 0, 0, &result), Delivery::Delivered);
    // The send's own connection, taken before its frame has come, is one more unfinished
    // one for a moment: the oldest stalled sender left may go for it, and no other.
    for (int i = 0; i < Stalled; ++i) {
        if (i != Stalled - Kept)
            EXPECT_EQ(closedByPeer(*senders[size_t(i)]), i < Stalled - Kept) << i;
    }
    EXPECT_EQ(posts.load(), 1);
}

TEST_F(MessageBusTest, HandlerThatPumpsEventsIsNotEnteredAgain)
{
    Endpoint endpoint(Cls, Workstation);
    int depth = 0;
    int deepest = 0;
    std::vector<qint64> order;
    endpoint.setHandler([&](const Message &m) {
        ++depth;
        deepest = std::max(deepest, depth);
        order.push_back(m.lParam);
        if (m.lParam == 1) {
            // The message loop runs inside this handler, as it does while a program
            // waits on its link; the next message is already on its way.
            EXPECT_EQ(postMessage(Cls, Workstation, WM_USER + 103, 0, 2), Delivery::Delivered);
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            EXPECT_EQ(order.size(), 1u) << "the second message must wait for this handler";
        }
        --depth;
        return qint64(0);
    });
    ASSERT_TRUE(endpoint.open());
    ASSERT_EQ(postMessage(Cls, Workstation, WM_USER + 103, 0, 1), Delivery::Delivered);
    ASSERT_TRUE(pumpUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(order, (std::vector<qint64>{1, 2}));
}

TEST_F(MessageBusTest, NestedSendFromAHandlerGetsItsOwnAnswer)
{
    // The exchange program's handler asks the workstation something while the
    // workstation's send to it is still waiting.
    EndpointThread workstation(Workstation, [](const Message &m) { return m.lParam * 2; });
    ASSERT_TRUE(workstation.opened());
    Endpoint exchange(Cls, Exchange);
    exchange.setHandler([](const Message &m) {
        qint64 inner = 0;
        if (sendMessage(Cls, Workstation, WM_USER + 102, 0, m.lParam, &inner) != Delivery::Delivered)
            return qint64(-1);
        return inner + 1;
    });
    ASSERT_TRUE(exchange.open());
    qint64 result = 0;
    EXPECT_EQ(sendMessage(Cls, Exchange, WM_USER + 100, 0, 20, &result), Delivery::Delivered);
    EXPECT_EQ(result, 41);
}

TEST_F(MessageBusTest, WindowClosingInItsCloseHandlerStillAnswersTheSend)
{
    Endpoint exchange(Cls, Exchange);
    exchange.setHandler([&exchange](const Message &m) {
        if (m.msg == WM_CLOSE)
            exchange.close();
        return qint64(0x55);
    });
    ASSERT_TRUE(exchange.open());
    qint64 result = 0;
    EXPECT_EQ(sendMessage(Cls, Exchange, WM_CLOSE, 0, 0, &result), Delivery::Delivered);
    EXPECT_EQ(result, 0x55);
    EXPECT_FALSE(exchange.isOpen());
    EXPECT_FALSE(findWindow(Cls, Exchange));
    EXPECT_EQ(postMessage(Cls, Exchange, WM_USER + 100, 0, 0), Delivery::WindowNotFound);
}

TEST_F(MessageBusTest, ASendQueuedBehindABusyHandlerIsDroppedUnansweredWhenTheWindowCloses)
{
    QSemaphore release;
    EndpointThread receiver(Exchange, [&](const Message &m) {
        if (m.lParam == 1)
            release.acquire();
        return qint64(1);
    });
    ASSERT_TRUE(receiver.opened());
    ASSERT_EQ(postMessage(Cls, Exchange, WM_USER + 100, 0, 1), Delivery::Delivered);
    // A send written while the handler is busy; the window closes before it gets to it.
    QLocalSocket raw;
    raw.connectToServer(socketPath(Exchange));
    ASSERT_TRUE(raw.waitForConnected(2000));
    raw.write(handFrame(2, 7, WM_USER + 100, 0, 2, 1, 0));
    ASSERT_TRUE(raw.waitForBytesWritten(2000));
    Endpoint *endpoint = receiver.endpoint();
    QMetaObject::invokeMethod(endpoint, [endpoint] { endpoint->close(); }, Qt::QueuedConnection);
    release.release();
    while (raw.state() == QLocalSocket::ConnectedState && raw.waitForReadyRead(10000)) {
    }
    EXPECT_EQ(raw.state(), QLocalSocket::UnconnectedState);
    EXPECT_EQ(raw.readAll(), QByteArray());
}

TEST_F(MessageBusTest, ASendWhoseWindowHangsUpOrAnswersWrongLearnsTheWindowIsGone)
{
    // A peer that reads the whole send and then hangs up, or answers with something
    // that is not its reply: the sender hears "gone" at once, not at its bound.
    const QByteArray wrongAnswers[] = {
        QByteArray(),                                      // hangs up
        handFrame(1, 1, WM_USER + 100, 0, 0, 1, 0),        // a post instead of a reply
        handFrame(4, 999, WM_USER + 100, 0, 0, 1, 0),      // a reply to another send
        handFrame(4, 1, WM_USER + 100, 0, 0, 1, 0, "XBUS"), // not a frame
    };
    for (const QByteArray &answer : wrongAnswers) {
        QSemaphore listening;
        std::unique_ptr<QThread> peer(QThread::create([&] {
            QLocalServer server;
            QLocalServer::removeServer(socketPath(Exchange));
            const bool ok = server.listen(socketPath(Exchange));
            listening.release();
            if (!ok || !server.waitForNewConnection(10000))
                return;
            QLocalSocket *s = server.nextPendingConnection();
            QByteArray got;
            while (got.size() < 44 && s->waitForReadyRead(10000))
                got += s->readAll();
            if (!answer.isEmpty()) {
                s->write(answer);
                s->waitForBytesWritten(2000);
            }
            s->disconnectFromServer();
            if (s->state() != QLocalSocket::UnconnectedState)
                s->waitForDisconnected(2000);
        }));
        peer->start();
        listening.acquire();
        qint64 result = -7;
        EXPECT_EQ(sendMessage(Cls, Exchange, WM_USER + 100, 0, 2, &result, 60000), Delivery::WindowGone)
            << answer.toHex().toStdString();
        EXPECT_EQ(result, -7);
        peer->wait();
    }
}

// --- the bus folder -------------------------------------------------------------

class BusFolderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    void TearDown() override
    {
        qunsetenv("VELTRANO_BUS_DIR");
        if (hadXdg)
            qputenv("XDG_RUNTIME_DIR", savedXdg);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }
    static mode_t modeOf(const QString &dir)
    {
        struct stat st {};
        ::lstat(QFile::encodeName(dir).constData(), &st);
        return st.st_mode & 07777;
    }
    QTemporaryDir tmp;
    bool hadXdg = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    QByteArray savedXdg = qgetenv("XDG_RUNTIME_DIR");
};

TEST_F(BusFolderTest, MissingFolderIsCreatedPrivate)
{
    const QString dir = tmp.path() + QStringLiteral("/nested/bus");
    qputenv("VELTRANO_BUS_DIR", dir.toUtf8());
    EXPECT_EQ(busDirectory(), dir);
    EXPECT_EQ(modeOf(dir), mode_t(0700));
}

TEST_F(BusFolderTest, RuntimeFolderIsUsedWithoutAnOverride)
{
    qunsetenv("VELTRANO_BUS_DIR");
    qputenv("XDG_RUNTIME_DIR", tmp.path().toUtf8());
    EXPECT_EQ(busDirectory(), tmp.path() + QStringLiteral("/veltrano-bus"));
    EXPECT_EQ(modeOf(tmp.path() + QStringLiteral("/veltrano-bus")), mode_t(0700));
}

TEST_F(BusFolderTest, FolderOpenToOthersIsRefusedAndNothingIsDelivered)
{
    const QString dir = tmp.path() + QStringLiteral("/bus");
    ASSERT_TRUE(QDir().mkdir(dir));
    qputenv("VELTRANO_BUS_DIR", dir.toUtf8());
    for (mode_t mode : {mode_t(0755), mode_t(0770), mode_t(0707), mode_t(0701)}) {
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), mode), 0);
        EXPECT_TRUE(busDirectory().isEmpty()) << std::oct << mode;
        Endpoint e(Cls, Workstation);
        EXPECT_FALSE(e.open());
        EXPECT_EQ(postMessage(Cls, Workstation, WM_USER, 0, 0), Delivery::WindowNotFound);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0700), 0);
    EXPECT_EQ(busDirectory(), dir);
}

TEST_F(BusFolderTest, SymlinkInsteadOfAFolderIsRefused)
{
    const QString real = tmp.path() + QStringLiteral("/real");
    ASSERT_TRUE(QDir().mkdir(real));
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0700), 0);
    const QString link = tmp.path() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(real, link));
    qputenv("VELTRANO_BUS_DIR", link.toUtf8());
    EXPECT_TRUE(busDirectory().isEmpty());
}

TEST_F(BusFolderTest, FolderOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand a folder to another user";
    const QString dir = tmp.path() + QStringLiteral("/bus");
    ASSERT_TRUE(QDir().mkdir(dir));
    ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0700), 0);
    ASSERT_EQ(::chown(QFile::encodeName(dir).constData(), 65534, 65534), 0);
    qputenv("VELTRANO_BUS_DIR", dir.toUtf8());
    EXPECT_TRUE(busDirectory().isEmpty());
}
