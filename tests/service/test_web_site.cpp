#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "history/history_store.h"
#include "service/web_endpoint.h"
#include "service/web_site.h"
#include "support/http_answer.h"
#include "support/loopback.h"

using namespace co2;
using co2::test::Answer;
using co2::test::AwaitAnswer;
using co2::test::LoopbackPeer;
using co2::test::waitFor;

namespace {

const QByteArray Json = "application/json; charset=utf-8";
const QByteArray Plain = "text/plain; charset=utf-8";
const QByteArray Policy = "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src "
                          "'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
constexpr qint64 Now = 1799035800000;  // 2027-01-04 04:10 UTC
const QByteArray Bands = R"("bands":{"colors":["#00ffff","#ffff00","#ff0000"],"level1":800,"level2":1200})";

QByteArray Get(const QByteArray& target, const QByteArray& fields = {})
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + fields + "\r\n";
}

// The site on a real loopback server, over a reading and a history of the
// test's own: two readings in the last hour, one a day and a half ago.
class WebSiteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reading.waiting = false;
        reading.co2Ppm = 912;
        reading.temperature = 23.4;
        reading.timeMsecs = Now - 2000;
        reading.timeText = QStringLiteral("2027-01-04T04:09:58Z");
        reading.band = AlarmBand::AboveLevel1;
        reading.levels = {800, 1200};
        reading.sensor = QStringLiteral("Hall");
        store.append({Now - 1800000, 700, 234, 0});
        store.append({Now - 1200000, 900, 241, 0});
        store.append({Now - 36 * 3600000LL, 1300, 200, 0});
        endpoint.setIdleLimit(std::chrono::minutes(1));  // however slow the machine
        ASSERT_TRUE(endpoint.Listen(QHostAddress::LocalHost, 0));
    }

    std::unique_ptr<LoopbackPeer> connected()
    {
        auto peer = std::make_unique<LoopbackPeer>();
        EXPECT_TRUE(peer->connectTo(endpoint.port()));
        return peer;
    }

    std::optional<Answer> ask(const QByteArray& request, bool head = false)
    {
        const auto peer = connected();
        peer->send(request);
        return AwaitAnswer(*peer, head);
    }

    WebReading reading;
    HistoryStore store;
    WebSite site{{[this] { return reading; }, [this]() -> const HistoryStore& { return store; }, [] { return Now; }}};
    WebEndpoint endpoint{[this](const HttpRequest& request) { return site.answer(request); }};
};

}  // namespace

// The interface answers exactly: the present, each span's readings, a
// span it does not know, HEAD, what takes nothing but reads, unknown paths
// and requests too large to read. Every answer carries the policy that
// lets a page run its own script only.
TEST_F(WebSiteTest, InterfaceAnswersATableOfRequestsExactly)
{
    const QByteArray present = R"({"band":"level1",)" + Bands
                               + R"(,"co2":912,"co2Unit":"ppm","color":"#ffff00","humidity":null,"humidityUnit":"%",)"
                                 R"("sensor":"Hall","temperature":23.4,"temperatureUnit":"°C",)"
                                 R"("time":"2027-01-04T04:09:58Z","timeMs":1799035798000,"waiting":false})"
                                 "\n";
    const auto history = [](const char* span, qint64 length, const QByteArray& co2, const QByteArray& temperature) {
        return R"({)" + Bands + R"(,"co2":[)" + co2 + R"(],"from":)" + QByteArray::number(Now - length) + R"(,"span":")"
               + span + R"(","temperature":[)" + temperature + R"(],"temperatureUnit":"°C","to":)"
               + QByteArray::number(Now) + "}\n";
    };
    const QByteArray lastHourCo2 = "[1799034000000,700],[1799034600000,900]";
    const QByteArray lastHourTemperature = "[1799034000000,23.4],[1799034600000,24.1]";
    const QByteArray badSpan = R"({"error":"span must be one of 1h, 6h, 24h, 7d"})"
                               "\n";
    const QByteArray longTarget = "/api/history?span=" + QByteArray(LongestHttpTarget, '1');
    QByteArray longHead = "GET /api/reading HTTP/1.1\r\nHost: a\r\n";
    while (longHead.size() <= LongestHttpHead)
        longHead += "Accept-Language: " + QByteArray(100, 'j') + "\r\n";
    longHead += "\r\n";
    struct Case {
        const char* name;
        QByteArray request;
        int status;
        QByteArray type;
        QByteArray body;  // null: not compared
        bool head = false;
    };
    const Case cases[] = {
        {"reading", Get("/api/reading"), 200, Json, present},
        {"reading_head", "HEAD /api/reading HTTP/1.1\r\nHost: a\r\n\r\n", 200, Json, "", true},
        {"hour", Get("/api/history?span=1h"), 200, Json, history("1h", 3600000, lastHourCo2, lastHourTemperature)},
        {"six_hours", Get("/api/history?span=6h"), 200, Json,
         history("6h", 6 * 3600000, lastHourCo2, lastHourTemperature)},
        {"day_by_default", Get("/api/history"), 200, Json,
         history("24h", 24 * 3600000, lastHourCo2, lastHourTemperature)},
        {"week_with_another_item", Get("/api/history?x=1&span=7d"), 200, Json,
         history("7d", 7 * 24 * 3600000LL, "[1798906200000,1300]," + lastHourCo2,
                 "[1798906200000,20]," + lastHourTemperature)},
        {"span_not_offered", Get("/api/history?span=2h"), 400, Json, badSpan},
        {"span_empty", Get("/api/history?span="), 400, Json, badSpan},
        {"span_in_another_case", Get("/api/history?span=1H"), 400, Json, badSpan},
        {"span_with_a_script", Get("/api/history?span=%3Cscript%3E"), 400, Json, badSpan},
        {"post_changes_nothing", "POST /api/reading HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\n\r\n", 405, Plain,
         "Method not allowed\n"},
        {"put_of_the_page", "PUT / HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\n\r\n", 405, Plain,
         "Method not allowed\n"},
        {"unknown_path", Get("/api/settings"), 404, Plain, "Not found\n"},
        {"a_path_under_a_known_one", Get("/api/reading/x"), 404, Plain, "Not found\n"},
        {"no_path_climbs_out", Get("/../etc/passwd"), 404, Plain, "Not found\n"},
        {"huge_target", Get(longTarget), 414, Plain, "URI Too Long\n"},
        {"huge_head", longHead, 431, Plain, "Request Header Fields Too Large\n"},
        {"script", Get("/app.js"), 200, "text/javascript; charset=utf-8", {}},
        {"style", Get("/app.css"), 200, "text/css; charset=utf-8", {}},
        {"page", Get("/"), 200, "text/html; charset=utf-8", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Answer> answer = ask(c.request, c.head);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->statusLine.left(13), "HTTP/1.1 " + QByteArray::number(c.status) + ' ');
        EXPECT_EQ(answer->fields.value("content-type"), c.type);
        if (!c.body.isNull())
            EXPECT_EQ(answer->body, c.body);
        if (c.status < 400)  // a request it could not read gets the plain refusal
            EXPECT_EQ(answer->fields.value("content-security-policy"), Policy);
        if (c.status == 405)
            EXPECT_EQ(answer->fields.value("allow"), "GET, HEAD");
        if (c.head)
            EXPECT_EQ(answer->fields.value("content-length"), QByteArray::number(present.size()));
    }
}

// However long the span and however many readings it holds, the answer
// stays small: a week at one reading every two seconds.
TEST_F(WebSiteTest, HistoryOfAFullWeekIsBounded)
{
    for (qint64 t = Now - 7 * 24 * 3600000LL; t <= Now; t += 2000)
        store.append({t, std::int16_t(400 + (t / 2000) % 1600), 230, 0});
    const std::optional<Answer> answer = ask(Get("/api/history?span=7d"));
    ASSERT_TRUE(answer);
    const qsizetype points = answer->body.count("],[") + 2;
    EXPECT_LE(points, 2 * (2 * WebHistoryBuckets + 2)) << "both series";
    EXPECT_LT(answer->body.size(), 64 * 1024);
}

// Texts from outside (a relay's label, a sensor's strings) reach the page
// and the interface as text: escaped where they enter the HTML, strings
// where they enter the JSON; the page says its language from the
// browser's.
TEST_F(WebSiteTest, OutsideTextsStayTextAndThePageFollowsTheBrowsersLanguage)
{
    reading.sensor = QStringLiteral(R"(<script>alert("x")</script> 'q' & <b>)");
    const std::optional<Answer> page = ask(Get("/"));
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->body.contains(R"(<dd id="sensor">&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &#39;q&#39; )"
                                    R"(&amp; &lt;b&gt;</dd>)"))
        << page->body.toStdString();
    EXPECT_FALSE(page->body.contains("<script>alert"));
    EXPECT_FALSE(page->body.contains("<b>"));
    // The page's own script comes from the server, none is written inline.
    EXPECT_EQ(page->body.count("<script"), 1);
    EXPECT_TRUE(page->body.contains(R"(<script src="/app.js" defer></script>)"));

    const std::optional<Answer> json = ask(Get("/api/reading"));
    ASSERT_TRUE(json);
    EXPECT_TRUE(
        json->body.contains(R"("sensor":"\u003cscript\u003ealert(\"x\")\u003c/script\u003e 'q' \u0026 \u003cb\u003e")"))
        << json->body.toStdString();

    const struct {
        const char* acceptLanguage;
        const char* lang;
    } languages[] = {
        {nullptr, "en"},
        {"ja", "ja"},
        {"ja-JP,ja;q=0.9,en;q=0.8", "ja"},
        {"en-US,en;q=0.9,ja;q=0.8", "en"},
        {"de-DE,ja;q=0.5", "ja"},
        {"fr", "en"},
        {"en;q=0.2, ja;q=0.7", "ja"},
        {"ja;q=0, en", "en"},
        {"ja, en", "ja"},
        {"en, ja", "en"},
    };
    for (const auto& l : languages) {
        SCOPED_TRACE(l.acceptLanguage ? l.acceptLanguage : "none");
        const std::optional<Answer> answer = ask(
            Get("/", l.acceptLanguage ? "Accept-Language: " + QByteArray(l.acceptLanguage) + "\r\n" : ""));
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->body.contains(QByteArray(R"(<html lang=")") + l.lang + '"'));
        EXPECT_EQ(answer->fields.value("content-language"), l.lang);
    }
}

// Event streams: each gets the present at once and every event after it,
// in order; one more than the cap is told to come back later; a client
// that stops reading is dropped at its bound while the others go on; an
// ended stream leaves the count.
TEST_F(WebSiteTest, EventStreamsAreCountedAndASlowOneIsDropped)
{
    // They come all at once, as pages do when the service is back after a
    // restart: none is taken for an idle connection and closed.
    std::vector<std::unique_ptr<LoopbackPeer>> streams;
    ASSERT_EQ(endpoint.streamCap(), WebEndpoint::MaxStreams) << "the tests run with descriptors enough";
    for (int i = 0; i < WebEndpoint::MaxStreams; ++i) {
        streams.push_back(std::make_unique<LoopbackPeer>());
        streams.back()->socket->connectToHost(QHostAddress::LocalHost, endpoint.port());
    }
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(streams.begin(), streams.end(),
                           [](const auto& s) { return s->socket->state() == QAbstractSocket::ConnectedState; });
    }));
    for (const auto& s : streams)
        s->send(Get("/api/events"));
    ASSERT_TRUE(waitFor([&] { return endpoint.streamCount() == WebEndpoint::MaxStreams; }));
    const QByteArray first = "retry: 2000\n\n" + WebSite::ReadingEvent(reading);
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(streams.begin(), streams.end(), [&](const auto& s) { return s->received.endsWith(first); });
    }));
    EXPECT_TRUE(streams.front()->received.contains("Content-Type: text/event-stream; charset=utf-8\r\n"));
    EXPECT_FALSE(streams.front()->received.contains("Content-Length"));

    const std::optional<Answer> refused = ask(Get("/api/events"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->statusLine, "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(refused->fields.value("retry-after"), "10");
    // The page and the interface still answer beside a full set of streams.
    const std::optional<Answer> present = ask(Get("/api/reading"));
    ASSERT_TRUE(present);
    EXPECT_EQ(present->statusLine, "HTTP/1.1 200 OK");

    streams.resize(2);
    ASSERT_TRUE(waitFor([&] { return endpoint.streamCount() == 2; }));
    // The second stops reading; the first reads every event.
    LoopbackPeer& slow = *streams[1];
    slow.socket->setReadBufferSize(1);
    QObject::disconnect(slow.socket, &QTcpSocket::readyRead, nullptr, nullptr);
    QByteArray sent;
    const QByteArray filler(4000, 'x');
    for (int i = 0; i < 5000 && endpoint.streamCount() == 2; ++i) {
        const QByteArray event = "data: " + QByteArray::number(i) + filler + "\n\n";
        endpoint.broadcast(event);
        sent += event;
        test::settle(5);
    }
    EXPECT_EQ(endpoint.streamCount(), 1) << "the slow one is dropped";
    ASSERT_TRUE(waitFor([&] { return streams[0]->received.endsWith(sent); }));
    EXPECT_TRUE(streams[0]->received.contains(first + sent));
}
