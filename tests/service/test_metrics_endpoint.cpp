#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QMap>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "service/metrics_endpoint.h"
#include "support/http_answer.h"
#include "support/loopback.h"

using namespace co2;
using co2::test::Answer;
using co2::test::AwaitAnswer;
using co2::test::LoopbackPeer;
using co2::test::TakeAnswer;
using co2::test::waitFor;

namespace {

const QByteArray PageType = "text/plain; version=0.0.4; charset=utf-8";
const QByteArray Get = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

bool IsHttpDate(const QByteArray& text)
{
    return QLocale::c()
        .toDateTime(QString::fromLatin1(text), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
        .isValid();
}

class MetricsEndpointTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(endpoint.Listen(QHostAddress::LocalHost, 0)); }

    std::unique_ptr<LoopbackPeer> connected()
    {
        auto peer = std::make_unique<LoopbackPeer>();
        EXPECT_TRUE(peer->connectTo(endpoint.port()));
        return peer;
    }

    QByteArray page = "# HELP co2monitor_co2_ppm The last CO2 reading in ppm.\nco2monitor_co2_ppm 1234\n";
    MetricsEndpoint endpoint{[this] { return page; }};
};

}  // namespace

// What HTTP/1.1 asks of a server of one page, each request on a connection
// of its own: the page for GET and HEAD (no body, the same length), 404 for
// another path, 405 naming the allowed methods for another method, 400 for
// a request it cannot read, 414 for a huge target, 431 for a huge head,
// 505 for another major version; every answer dated, its length given and
// the connection's fate said (and kept: a kept-alive one takes another
// request, a closed one is closed).
TEST_F(MetricsEndpointTest, AnswersWhatHttpAsksOfAServerOfOnePage)
{
    endpoint.setIdleLimit(std::chrono::minutes(1));  // however slow the machine
    const QByteArray longTarget = "/metrics?" + QByteArray(LongestHttpTarget, 'a');
    QByteArray longHead = "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    while (longHead.size() <= LongestHttpHead)
        longHead += "X-Filler: " + QByteArray(100, 'f') + "\r\n";
    longHead += "\r\n";
    enum Fate { KeptAlive, Closed };
    struct Case {
        const char* name;
        QByteArray request;
        int status;
        Fate fate;
        bool head = false;
    };
    const Case cases[] = {
        {"get", Get, 200, KeptAlive},
        {"head", "HEAD /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 200, KeptAlive, true},
        {"http_1_0_closes", "GET /metrics HTTP/1.0\r\n\r\n", 200, Closed},
        {"http_1_0_asking_to_keep_alive", "GET /metrics HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", 200, KeptAlive},
        {"asking_to_close", "GET /metrics HTTP/1.1\r\nHost: a\r\nConnection: TE, close\r\n\r\n", 200, Closed},
        {"query", "GET /metrics?name[]=co2 HTTP/1.1\r\nHost: a\r\n\r\n", 200, KeptAlive},
        {"absolute_target", "GET http://127.0.0.1:9464/metrics HTTP/1.1\r\nHost: 127.0.0.1:9464\r\n\r\n", 200,
         KeptAlive},
        {"empty_line_before", "\r\nGET /metrics HTTP/1.1\r\nHost: a\r\n\r\n", 200, KeptAlive},
        {"bare_line_feeds", "GET /metrics HTTP/1.1\nHost: a\n\n", 200, KeptAlive},
        {"header_case_and_blanks", "GET /metrics HTTP/1.1\r\nhOsT:a\r\nAccept:  text/plain \t\r\n\r\n", 200, KeptAlive},
        {"other_path", "GET /other HTTP/1.1\r\nHost: a\r\n\r\n", 404, KeptAlive},
        {"head_of_other_path", "HEAD / HTTP/1.1\r\nHost: a\r\n\r\n", 404, KeptAlive, true},
        {"post", "POST /metrics HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\n\r\n", 405, KeptAlive},
        {"delete", "DELETE /metrics HTTP/1.1\r\nHost: a\r\n\r\n", 405, KeptAlive},
        {"options_of_the_server", "OPTIONS * HTTP/1.1\r\nHost: a\r\n\r\n", 405, KeptAlive},
        {"methods_are_case_sensitive", "get /metrics HTTP/1.1\r\nHost: a\r\n\r\n", 405, KeptAlive},
        // A body is not read: the answer comes whole all the same, and the
        // connection ends after it.
        {"post_with_a_large_body",
         "POST /metrics HTTP/1.1\r\nHost: a\r\nContent-Length: 1000000\r\n\r\n" + QByteArray(1000000, 'b'), 405,
         Closed},
        {"get_with_a_chunked_body",
         "GET /metrics HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", 200, Closed},
        {"not_a_request_line", "HELLO\r\n\r\n", 400, Closed},
        {"no_version", "GET /metrics\r\n\r\n", 400, Closed},
        {"two_blanks", "GET  /metrics HTTP/1.1\r\nHost: a\r\n\r\n", 400, Closed},
        {"words_after_the_version", "GET /metrics HTTP/1.1 x\r\nHost: a\r\n\r\n", 400, Closed},
        {"not_http", "GET /metrics HTTX/1.1\r\nHost: a\r\n\r\n", 400, Closed},
        {"target_of_no_form", "GET metrics HTTP/1.1\r\nHost: a\r\n\r\n", 400, Closed},
        {"control_character_in_the_target", "GET /met\x01rics HTTP/1.1\r\nHost: a\r\n\r\n", 400, Closed},
        {"http_1_1_without_host", "GET /metrics HTTP/1.1\r\n\r\n", 400, Closed},
        {"two_hosts", "GET /metrics HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400, Closed},
        {"field_without_colon", "GET /metrics HTTP/1.1\r\nHost: a\r\nbroken\r\n\r\n", 400, Closed},
        {"blank_before_colon", "GET /metrics HTTP/1.1\r\nHost : a\r\n\r\n", 400, Closed},
        {"folded_field", "GET /metrics HTTP/1.1\r\nHost: a\r\nX-A: 1\r\n 2\r\n\r\n", 400, Closed},
        {"bad_length", "POST /metrics HTTP/1.1\r\nHost: a\r\nContent-Length: 1x\r\n\r\n", 400, Closed},
        {"endless_line", QByteArray(3 * LongestHttpHead, 'A'), 400, Closed},
        {"huge_target", "GET " + longTarget + " HTTP/1.1\r\nHost: a\r\n\r\n", 414, Closed},
        {"huge_target_before_its_line_ends", "GET " + longTarget, 414, Closed},
        {"huge_head", longHead, 431, Closed},
        {"http_2", "GET /metrics HTTP/2.0\r\nHost: a\r\n\r\n", 505, Closed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto peer = connected();
        peer->send(c.request);
        const std::optional<Answer> answer = AwaitAnswer(*peer, c.head);
        ASSERT_TRUE(answer) << peer->received.toStdString();

        EXPECT_EQ(answer->statusLine.left(13), "HTTP/1.1 " + QByteArray::number(c.status) + ' ');
        EXPECT_TRUE(IsHttpDate(answer->fields.value("date"))) << answer->fields.value("date").toStdString();
        EXPECT_EQ(answer->fields.value("connection"), c.fate == KeptAlive ? "keep-alive" : "close");
        if (c.status == 200) {
            EXPECT_EQ(answer->fields.value("content-type"), PageType);
            EXPECT_EQ(answer->fields.value("content-length"), QByteArray::number(page.size()));
            EXPECT_EQ(answer->body, c.head ? QByteArray() : page);
        } else if (!c.head) {
            EXPECT_EQ(answer->fields.value("content-length"), QByteArray::number(answer->body.size()));
        }
        if (c.status == 405)
            EXPECT_EQ(answer->fields.value("allow"), "GET, HEAD");
        else
            EXPECT_FALSE(answer->fields.contains("allow"));

        if (c.fate == KeptAlive) {
            // Nothing stray after the answer: the next one is whole and first.
            peer->send(Get);
            const std::optional<Answer> next = AwaitAnswer(*peer);
            ASSERT_TRUE(next) << peer->received.toStdString();
            EXPECT_EQ(next->statusLine, "HTTP/1.1 200 OK");
            EXPECT_EQ(next->body, page);
        } else {
            EXPECT_TRUE(peer->waitForClose());
            EXPECT_EQ(peer->received, QByteArray());
        }
    }
}

// Requests sent at once are answered in order; a client reading slowly
// holds the later answers back, not loses them.
TEST_F(MetricsEndpointTest, PipelinedRequestsAreAnsweredInOrder)
{
    const auto peer = connected();
    peer->send(Get + "HEAD /metrics HTTP/1.1\r\nHost: a\r\n\r\nGET /other HTTP/1.1\r\nHost: a\r\n\r\n" + Get
               + "GET /metrics HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
    const std::optional<Answer> first = AwaitAnswer(*peer);
    const std::optional<Answer> head = AwaitAnswer(*peer, true);
    const std::optional<Answer> notFound = AwaitAnswer(*peer);
    const std::optional<Answer> fourth = AwaitAnswer(*peer);
    const std::optional<Answer> last = AwaitAnswer(*peer);
    ASSERT_TRUE(first && head && notFound && fourth && last) << peer->received.toStdString();
    EXPECT_EQ(first->body, page);
    EXPECT_EQ(head->statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(head->body, QByteArray());
    EXPECT_EQ(notFound->statusLine, "HTTP/1.1 404 Not Found");
    EXPECT_EQ(fourth->body, page);
    EXPECT_EQ(last->fields.value("connection"), "close");
    EXPECT_TRUE(peer->waitForClose());

    // Many answers, more than the server keeps waiting for a client.
    page = QByteArray(64 * 1024, 'x') + '\n';
    const auto slow = connected();
    QByteArray many;
    for (int i = 0; i < 100; ++i)
        many += Get;
    slow->send(many);
    int answered = 0;
    while (answered < 100 && AwaitAnswer(*slow))
        ++answered;
    EXPECT_EQ(answered, 100);
    EXPECT_EQ(slow->socket->state(), QAbstractSocket::ConnectedState);
}

// With every connection held by clients that say nothing, a new one is
// answered: the connection idle the longest (not the oldest) makes room.
TEST_F(MetricsEndpointTest, AFullHouseMakesRoomByClosingTheLongestIdle)
{
    endpoint.setIdleLimit(std::chrono::minutes(1));  // only room makes them go
    std::vector<std::unique_ptr<LoopbackPeer>> held;
    for (int i = 0; i < MetricsEndpoint::MaxConnections; ++i) {
        held.push_back(connected());
        ASSERT_TRUE(waitFor([&] { return endpoint.connectionCount() == i + 1; })) << i;
    }
    // The oldest asks for the page: now the second is idle the longest.
    held[0]->send(Get);
    ASSERT_TRUE(AwaitAnswer(*held[0]));

    const auto newcomer = connected();
    newcomer->send(Get);
    const std::optional<Answer> answer = AwaitAnswer(*newcomer);
    ASSERT_TRUE(answer) << newcomer->received.toStdString();
    EXPECT_EQ(answer->body, page);
    EXPECT_TRUE(held[1]->waitForClose());
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (i != 1) {
            EXPECT_EQ(held[i]->socket->state(), QAbstractSocket::ConnectedState) << i;
        }
    }
    EXPECT_EQ(endpoint.connectionCount(), MetricsEndpoint::MaxConnections);
}

// A connection without a byte either way for the idle limit is closed,
// one that never asked and one kept alive after its answer alike.
TEST_F(MetricsEndpointTest, IdleConnectionsAreClosed)
{
    endpoint.setIdleLimit(std::chrono::seconds(1));
    const auto silent = connected();
    // The request goes with the connection, long before the limit.
    LoopbackPeer answered;
    answered.socket->connectToHost(QHostAddress::LocalHost, endpoint.port());
    answered.socket->write(Get);
    ASSERT_TRUE(AwaitAnswer(answered));
    EXPECT_TRUE(silent->waitForClose());
    EXPECT_TRUE(answered.waitForClose());
    EXPECT_TRUE(waitFor([&] { return endpoint.connectionCount() == 0; }));
}

// Stopping closes what is open, and the port is free again.
TEST_F(MetricsEndpointTest, StopClosesEveryConnection)
{
    const auto peer = connected();
    ASSERT_TRUE(waitFor([&] { return endpoint.connectionCount() == 1; }));
    const quint16 port = endpoint.port();
    endpoint.Stop();
    EXPECT_EQ(endpoint.connectionCount(), 0);
    EXPECT_TRUE(peer->waitForClose());
    EXPECT_TRUE(endpoint.Listen(QHostAddress::LocalHost, port));
}
