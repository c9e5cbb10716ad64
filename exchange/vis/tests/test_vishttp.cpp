// The server address and the HTTP post against a loopback endpoint.
#include "exchange/vis/vishttpclient.h"
#include "exchange/vis/visserver.h"

#include "platform/clock.h"
#include "simulators/httpendpoint.h"

#include <gtest/gtest.h>

using namespace exchange::vis;

TEST(VisServer, HostAndOptionalPort)
{
    struct Case {
        const char *server;
        const char *url;   // "" = refused
    };
    const Case cases[] = {
        {"vis.example.ru", "http://vis.example.ru/api/mkd/mkd_temp_parametrs/index.php"},
        {"10.0.0.7:8080", "http://10.0.0.7:8080/api/mkd/mkd_temp_parametrs/index.php"},
        {" 127.0.0.1:80 ", "http://127.0.0.1:80/api/mkd/mkd_temp_parametrs/index.php"},
        {"[::1]:8081", "http://[::1]:8081/api/mkd/mkd_temp_parametrs/index.php"},
        {"", ""},
        {"host:", ""},
        {"host:0", ""},
        {"host:65536", ""},
        {"host:80x", ""},
        {"http://host", ""},
        {"user@host", ""},
        {"host/other", ""},
        {"[::1", ""},
    };
    for (const Case &c : cases) {
        QString why;
        const QUrl url = visEndpointUrl(QString::fromUtf8(c.server), &why);
        if (*c.url) {
            EXPECT_EQ(url.toString(), QString::fromUtf8(c.url)) << c.server;
        } else {
            EXPECT_FALSE(url.isValid()) << c.server;
            EXPECT_FALSE(why.isEmpty()) << c.server;
        }
    }
}

namespace {

class VisHttp : public ::testing::Test {
protected:
    // The loopback server and Qt's network thread work on real time, not on the manual
    // clock: the ordinary bounds are ones they cannot miss however slowly they are
    // scheduled. The silent server's test sets a short transfer bound of its own.
    static constexpr VisHttpClient::Timeouts kLoopbackCannotMiss{600000, 600000};

    void SetUp() override
    {
        setClock(&clock);
        QString error;
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        url = visEndpointUrl(server.hostAndPort());
    }
    void TearDown() override
    {
        server.stop();
        setClock(nullptr);
    }

    ManualClock clock;
    sim::HttpEndpoint server;
    VisHttpClient client;
    QUrl url;
};

} // namespace

TEST_F(VisHttp, PostsTheBodyWithTheExpectedHeaders)
{
    const QByteArray body = "{\n\"data\": \"24-05-17 09-05-03\"\n}";
    const VisHttpClient::Result r = client.post(url, body);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.status, 200);
    ASSERT_EQ(server.requestCount(), 1);
    const sim::HttpRequest req = server.requests().first();
    EXPECT_EQ(req.method, QByteArray("POST"));
    EXPECT_EQ(req.target, QByteArray("/api/mkd/mkd_temp_parametrs/index.php"));
    EXPECT_EQ(req.body, body);
    EXPECT_EQ(req.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(req.header("User-Agent"),
              QByteArray("Mozilla/5.0 (Windows NT 6.1; rv:57.0) Gecko/20100101 Firefox/57.0"));
    EXPECT_EQ(req.header("Accept"), QByteArray("application/json, text/javascript, */*; q=0.01"));
    EXPECT_EQ(req.header("Accept-Language"), QByteArray("ru-RU,ru;q=0.8,en-US;q=0.5,en;q=0.3"));
    EXPECT_EQ(req.header("Accept-Encoding"), QByteArray("gzip, deflate, br"));
    EXPECT_EQ(req.header("Content-Length"), QByteArray::number(body.size()));
    EXPECT_TRUE(req.header("Authorization").isEmpty());
    // The reply's text is not judged: an error text under status 200 is a success.
    server.setStatus(200, "{\"error\": \"bad data\"}");
    EXPECT_TRUE(client.post(url, body).ok);
}

TEST_F(VisHttp, FailuresOfTheServer)
{
    server.setStatus(500, "oops");
    VisHttpClient::Result r = client.post(url, "{}");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, 500);

    server.setStatus(302, "");
    EXPECT_FALSE(client.post(url, "{}").ok);   // no redirect is followed

    server.setBehaviour(sim::HttpEndpoint::Behaviour::Close);
    EXPECT_FALSE(client.post(url, "{}").ok);
}

TEST_F(VisHttp, NobodyListening)
{
    const quint16 port = server.port();
    server.stop();
    const VisHttpClient::Result r = client.post(visEndpointUrl(QStringLiteral("127.0.0.1:%1").arg(port)), "{}");
    EXPECT_FALSE(r.ok);
}

// A server that takes the request and never answers fails the post once the transfer
// time-out has passed on the clock; the wait never holds for ever. Qt's network thread
// is no peer of the manual clock, so the connect time-out is one loopback cannot reach
// however slowly that thread is scheduled: only the transfer wait is judged.
TEST_F(VisHttp, AServerThatNeverAnswersTimesOut)
{
    // The manual clock counts the first post's waits; then time stands still while the
    // waits go on, so the second post ends by its answer however slowly the loopback is
    // scheduled (each look of a post's wait pauses a network slice of real time).
    class StoppableClock : public Clock {
    public:
        explicit StoppableClock(ManualClock &c) : manual(c) {}
        QDateTime now() const override { return manual.now(); }
        qint64 tickMs() const override { return still ? 0 : manual.tickMs(); }
        bool sleepMs(int ms, const std::function<bool()> &until) override
        {
            if (!still || !until)
                return manual.sleepMs(ms, until);
            while (!until()) {
            }
            return true;
        }
        ManualClock &manual;
        bool still = false;
    } waits(clock);

    server.setBehaviour(sim::HttpEndpoint::Behaviour::Silent);
    const int connectMs = 600000;
    VisHttpClient shortTransfer({connectMs, 2000}, &waits);
    const qint64 start = clock.tickMs();
    const VisHttpClient::Result r = shortTransfer.post(url, "{}");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, QStringLiteral("transfer time-out"));
    EXPECT_GE(clock.tickMs() - start, 2000);
    EXPECT_LT(clock.tickMs() - start, connectMs);
    EXPECT_EQ(server.requestCount(), 1);
    // The next post goes out on a connection of its own and succeeds.
    waits.still = true;
    server.setBehaviour(sim::HttpEndpoint::Behaviour::Answer);
    EXPECT_TRUE(shortTransfer.post(url, "{}").ok);
    EXPECT_EQ(server.connectionsAccepted(), 2);
}
