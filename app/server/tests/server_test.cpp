// The account server client against a scripted HTTP server on loopback.
#include "app/engine/tests/qt_app.hpp"
#include "app/l10n/strings.hpp"
#include "app/server/fuzz/answering_manager.hpp"
#include "app/server/server.hpp"
#include "app/server/tests/http_fixture.hpp"

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

using testing::net::errorOf;
using testing::net::finish;
using testing::HttpFixture;
using testing::net::start;

// Creates the Qt application that networking needs. Servers and fixtures belong to the individual
// tests, so no scripted rule carries over from one to the next.
class ServerTest : public ::testing::Test {
  protected:
    void SetUp() override { testing::ensureQtApp(); }
};

TEST_F(ServerTest, AcceptsHttpsAnywhereAndHttpOnlyOnLoopback) {
    struct Case {
        const char* address;
        bool accepted;
    };
    const Case cases[] = {
        {"https://accounts.example.com", true},
        {"https://accounts.example.com:8443/some/path?x=1", true},
        {"http://localhost", true},
        {"http://localhost:8080", true},
        {"http://127.0.0.1:9", true},
        {"http://[::1]", true},
        {"http://[::1]:8080", true},
        {"http://example.com", false},
        {"http://127.0.0.2", false},
        {"ftp://localhost", false},
        {"ws://localhost", false},
        {"localhost:8080", false},
        {"https:accounts.example.com", false},
        {"not an address at all", false},
        {"", false},
    };
    // A refused address gives a null pointer and no exception, so callers have to test the result
    // before using it.
    for (const Case& c : cases)
        EXPECT_EQ(Server::at(QString::fromLatin1(c.address)) != nullptr, c.accepted) << c.address;
}

TEST_F(ServerTest, RequestsGoBelowApiV1AtTheRootWithTheirHeaders) {
    HttpFixture http;
    http.reply("POST", "/sessions?x=1", 200, Json{{"token", "t"}});
    // The address's own path and query are dropped. With "/sessions?x=1" the request goes to
    // /api/v1/sessions?x=1, and nothing of "/ignored/path?q=1" is left.
    const auto server = Server::at(http.base() + QStringLiteral("/ignored/path?q=1"));
    ASSERT_TRUE(server);
    auto out = start(server->json(QStringLiteral("POST"), QStringLiteral("/sessions?x=1"), Json{{"email", "a@b.c"}},
                                  QStringLiteral("secret")));
    ASSERT_TRUE(finish(out));
    ASSERT_FALSE(out->error);
    EXPECT_EQ((*out->value)["token"], "t");
    // The fixture reports header names in lower case, whatever case they were sent in.
    const Json request = http.requests().at(0);
    EXPECT_EQ(request["path"], "/api/v1/sessions?x=1");
    EXPECT_EQ(request["headers"]["accept"], "application/json");
    EXPECT_EQ(request["headers"]["content-type"], "application/json");
    EXPECT_EQ(request["headers"]["authorization"], "Bearer secret");
    EXPECT_EQ(request["body"], R"({"email":"a@b.c"})");

    // Without a body and a token neither header goes; the caller's headers replace send's own.
    http.reply("GET", "/catalog", 200, Json::object());
    // Body and token are both nullopt here. The caller's "Accept" takes the place of
    // application/json instead of being sent beside it.
    auto plain = start(server->send(QStringLiteral("GET"), QStringLiteral("/catalog"),
                                    SendOptions{std::nullopt, {{QStringLiteral("Accept"), QStringLiteral("text/plain")},
                                                               {QStringLiteral("if-none-match"), QStringLiteral("\"v1\"")}},
                                               std::nullopt}));
    ASSERT_TRUE(finish(plain));
    ASSERT_FALSE(plain->error);
    const Json second = http.requests().at(1);
    EXPECT_FALSE(second["headers"].contains("content-type"));
    EXPECT_FALSE(second["headers"].contains("authorization"));
    EXPECT_EQ(second["headers"]["accept"], "text/plain");
    EXPECT_EQ(second["headers"]["if-none-match"], "\"v1\"");
}

TEST_F(ServerTest, EmptyRepliesSucceedAndHeadersComeInLowerCase) {
    HttpFixture http;
    const auto server = Server::at(http.base());
    // A 304 answers a conditional request, so send must return it as a reply and not as a failure;
    // the caller decides by its status.
    http.rule(Json{{"path", "/api/v1/catalog"}, {"status", 304}, {"headers", {{"ETag", "\"v2\""}}}});
    auto notModified = start(server->send(QStringLiteral("GET"), QStringLiteral("/catalog")));
    ASSERT_TRUE(finish(notModified));
    ASSERT_FALSE(notModified->error);
    EXPECT_EQ(notModified->value->status, 304);
    EXPECT_EQ(notModified->value->body, "");
    EXPECT_EQ(notModified->value->headers["etag"], "\"v2\"");

    // json gives an empty object for an empty body, so callers can look up keys without a separate
    // case for 204 or 304.
    for (int status : {304, 204, 200}) {
        http.rule(Json{{"path", "/api/v1/x"}, {"status", status}});
        auto empty = start(server->json(QStringLiteral("GET"), QStringLiteral("/x")));
        ASSERT_TRUE(finish(empty));
        ASSERT_FALSE(empty->error) << status;
        EXPECT_EQ(*empty->value, Json::object()) << status;
    }
}

TEST_F(ServerTest, FailuresAreReadFromTheErrorBody) {
    HttpFixture http;
    const auto server = Server::at(http.base());
    const S en(false);
    struct Case {
        // One scripted answer and the failure expected from it. Empty optionals mean that the
        // failure must not carry that detail at all.
        const char* name;
        Json rule;
        QString code;
        std::optional<int> status;
        std::optional<QMap<QString, QStringList>> fields;
        std::optional<int> retryAfter;
    };
    const QMap<QString, QStringList> email{{QStringLiteral("email"), {QStringLiteral("is not an email address")}}};
    // Mixes a field's messages with the retry_after number, to show that the two are separated:
    // the number must not turn up as a field.
    const Json details = {{"email", {"is not an email address"}}, {"retry_after", 5}};
    // A body of the wrong shape becomes "unreadable" but keeps its HTTP status. One wrong type is
    // enough: a retry_after of "90" as text discards the otherwise good code too. The same details
    // give fields for "invalid" with 422 but none for "not_found" with 404, while retryAfter is 5
    // in both.
    const std::vector<Case> cases = {
        {"html 500", {{"status", 500}, {"body", "<html><body>Oops</body></html>"}}, "unreadable", 500, {}, {}},
        {"no error object", {{"status", 400}, {"json", {{"code", "invalid"}}}}, "unreadable", 400, {}, {}},
        {"code not text", {{"status", 400}, {"json", {{"error", {{"code", 4}}}}}}, "unreadable", 400, {}, {}},
        {"text retry", {{"status", 429}, {"json", {{"error", {{"code", "too_many_attempts"}, {"details", {{"retry_after", "90"}}}}}}}},
         "unreadable", 429, {}, {}},
        {"throttled", {{"status", 429}, {"json", {{"error", {{"code", "too_many_attempts"}, {"details", {{"retry_after", 90}}}}}}}},
         "too_many_attempts", 429, {}, 90},
        {"invalid", {{"status", 422}, {"json", {{"error", {{"code", "invalid"}, {"details", details}}}}}}, "invalid", 422, email, 5},
        {"not found", {{"status", 404}, {"json", {{"error", {{"code", "not_found"}, {"details", details}}}}}}, "not_found", 404, {}, 5},
        {"unauthorized", {{"status", 401}, {"json", {{"error", {{"code", "unauthorized"}}}}}}, "unauthorized", 401, {}, {}},
    };
    for (const Case& c : cases) {
        // The cases are const, so the shared path is added to a copy.
        Json rule = c.rule;
        rule["path"] = "/api/v1/x";
        http.rule(rule);
        auto out = start(server->json(QStringLiteral("GET"), QStringLiteral("/x")));
        ASSERT_TRUE(finish(out)) << c.name;
        // errorOf gives nothing when the task ended well or with an error of another type, so the
        // next check covers both.
        const auto failure = errorOf<decltype(out), ServerFailure>(out);
        ASSERT_TRUE(failure) << c.name;
        EXPECT_EQ(failure->code, c.code) << c.name;
        EXPECT_EQ(failure->status, c.status) << c.name;
        EXPECT_EQ(failure->fields, c.fields) << c.name;
        EXPECT_EQ(failure->retryAfter, c.retryAfter) << c.name;
        EXPECT_EQ(failure->text(), QStringLiteral("ServerFailure(") + c.code + QStringLiteral(")"));
        // Offline means that no usable HTTP exchange took place. Here a status arrived each time,
        // even where the body could not be read.
        EXPECT_FALSE(failure->offline());
    }
    // retry_after 90 reads as 2 minutes, 89 as 1.
    EXPECT_EQ(en.accountFailure(ServerFailure(QStringLiteral("too_many_attempts"), 429, {}, 90)),
              QStringLiteral("Too many tries with this address: wait 2 min and try again."));
    // The wait is rounded to the nearest minute: 89 / 60 is about 1.48 and gives 1, while 90 / 60
    // is 1.5 and goes up to 2.
    EXPECT_EQ(en.accountFailure(ServerFailure(QStringLiteral("too_many_attempts"), 429, {}, 89)),
              QStringLiteral("Too many tries with this address: wait 1 min and try again."));
}

TEST_F(ServerTest, BodiesThatAreNotAnObjectOrNotUtf8) {
    HttpFixture http;
    const auto server = Server::at(http.base());
    // The body is valid JSON, but json promises an object, so a list fails as "unreadable" despite
    // its status of 200.
    http.rule(Json{{"path", "/api/v1/x"}, {"status", 200}, {"json", Json::array({1, 2})}});
    auto list = start(server->json(QStringLiteral("GET"), QStringLiteral("/x")));
    ASSERT_TRUE(finish(list));
    const auto failure = errorOf<decltype(list), ServerFailure>(list);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, "unreadable");
    EXPECT_EQ(failure->status, 200);

    // The rule holds the characters U+00FF and U+00FE as UTF-8, and the fixture sends them as the
    // single bytes FF and FE. Neither byte can occur in UTF-8, so the reply cannot be decoded as
    // text.
    http.rule(Json{{"path", "/api/v1/x"}, {"status", 200}, {"raw", "\xc3\xbf\xc3\xbe{}"}});
    auto latin = start(server->send(QStringLiteral("GET"), QStringLiteral("/x")));
    ASSERT_TRUE(finish(latin));
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument. The error has a type of its own, so code that catches only ServerFailure
    // does not see it.
    EXPECT_FALSE((errorOf<decltype(latin), ServerFailure>(latin)));
    EXPECT_TRUE((errorOf<decltype(latin), ReplyDecodeError>(latin)));

    // bytes hands the body back as it came.
    http.rule(Json{{"path", "/api/v1/catalog/media/ab"}, {"status", 200}, {"raw", std::string("\xc3\xbf\x00\x01", 4)}});
    auto media = start(server->bytes(QStringLiteral("/catalog/media/ab")));
    ASSERT_TRUE(finish(media));
    ASSERT_FALSE(media->error);
    // The four bytes C3 BF 00 01 of the rule travel as the three bytes FF 00 01. The explicit
    // lengths are needed because the data contains a zero byte, which would end a C string.
    EXPECT_EQ(*media->value, QByteArray("\xff\x00\x01", 3));
    EXPECT_FALSE(http.requests().back()["headers"].contains("authorization"));
}

TEST_F(ServerTest, NoReplyIsOffline) {
    // Nothing listens on the port of a fixture that has ended.
    int port = 0;
    {
        // The fixture ends with this block and frees its port, so the number kept outside leads to
        // a refused connection.
        HttpFixture gone;
        port = gone.port();
    }
    const auto server = Server::at(QStringLiteral("http://127.0.0.1:%1").arg(port));
    auto out = start(server->json(QStringLiteral("GET"), QStringLiteral("/x")));
    ASSERT_TRUE(finish(out));
    const auto failure = errorOf<decltype(out), ServerFailure>(out);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->offline());
    // An empty status tells a missing answer apart from an HTTP error, which would carry its
    // number.
    EXPECT_EQ(failure->status, std::nullopt);
}

TEST_F(ServerTest, ASilentServerFailsOfflineAtTheHeadsTimeOut) {
    HttpFixture http;
    VirtualClock clock;
    // The time-outs run on the virtual clock, so the test passes through twenty seconds without
    // waiting for them.
    const auto server = Server::at(http.base(), ServerTimeouts{&clock});
    http.rule(Json{{"path", "/api/v1/x"}, {"stall", "head"}});
    auto out = start(server->json(QStringLiteral("GET"), QStringLiteral("/x")));
    // The request must be at the server before the clock moves, so that the time counted is time
    // spent waiting for the head.
    ASSERT_TRUE(http.waitForRequests(1));
    clock.advance(Millis(19'999));
    // Real time in which a time-out that fired too early could end the task; only then does the
    // check for "not done" mean something.
    QTest::qWait(50);
    EXPECT_FALSE(out->done);
    // Completes 19,999 + 1 = 20,000 ms, the limit for the head.
    clock.advance(Millis(1));
    ASSERT_TRUE(finish(out));
    const auto failure = errorOf<decltype(out), ServerFailure>(out);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->offline());
}

TEST_F(ServerTest, AStalledBodyFailsOfflineTwentySecondsAfterTheHead) {
    HttpFixture http;
    VirtualClock clock;
    const auto server = Server::at(http.base(), ServerTimeouts{&clock});
    // "hold" keeps back the whole answer until release; after that "stall" stops it within the
    // body, so the JSON is never completed.
    http.rule(Json{{"path", "/api/v1/x"}, {"hold", true}, {"stall", "body"}, {"body", "{\"a\":"}});
    auto out = start(server->json(QStringLiteral("GET"), QStringLiteral("/x")));
    ASSERT_TRUE(http.waitForRequests(1));
    clock.advance(Millis(15'000));  // the head comes 15 s after the request
    http.release();
    // Lets the head arrive in real time while the virtual clock stands at 15 s. If the clock moved
    // on first, the head's own time-out would end the request and the body's would go untested.
    QTest::qWait(300);
    clock.advance(Millis(19'999));  // past the head's time-out, within the body's
    QTest::qWait(50);
    EXPECT_FALSE(out->done);
    // This is 20,000 ms after the head and 35,000 ms after the request, so the body has a full
    // limit of its own.
    clock.advance(Millis(1));
    ASSERT_TRUE(finish(out));
    const auto failure = errorOf<decltype(out), ServerFailure>(out);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->offline());
    // The head had already brought a status, but a broken-off body counts as no reply, and the
    // status is dropped.
    EXPECT_EQ(failure->status, std::nullopt);
}

TEST_F(ServerTest, ASelfSignedHttpsServerIsOffline) {
    // The argument makes the fixture serve HTTPS with its self-signed certificate.
    HttpFixture https(true);
    const auto server = Server::at(QStringLiteral("https://127.0.0.1:%1").arg(https.port()));
    ASSERT_TRUE(server);
    auto out = start(server->json(QStringLiteral("GET"), QStringLiteral("/x"), std::nullopt, QStringLiteral("secret")));
    ASSERT_TRUE(finish(out));
    const auto failure = errorOf<decltype(out), ServerFailure>(out);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->offline());
    // The handshake fails before anything is sent, so the bearer token never leaves the client.
    EXPECT_TRUE(https.requests().empty());
}

TEST_F(ServerTest, RedirectsStayWithinTheOrigin) {
    HttpFixture http;
    HttpFixture elsewhere;
    const auto server = Server::at(http.base());
    http.rule(Json{{"path", "/api/v1/old"}, {"status", 307}, {"headers", {{"location", "/api/v1/new"}}}});
    http.reply("GET", "/new", 200, Json{{"moved", true}});
    auto same = start(server->json(QStringLiteral("GET"), QStringLiteral("/old"), std::nullopt, QStringLiteral("secret")));
    ASSERT_TRUE(finish(same));
    ASSERT_FALSE(same->error);
    EXPECT_EQ((*same->value)["moved"], true);
    // The two requests are the redirected one and the one that followed it.
    ASSERT_EQ(http.requests().size(), 2u);
    EXPECT_EQ(http.requests()[1]["path"], "/api/v1/new");

    // Another port is another origin: the token never reaches it.
    http.rule(Json{{"path", "/api/v1/away"},
                   {"status", 307},
                   {"headers", {{"location", elsewhere.base().toStdString() + "/api/v1/new"}}}});
    // The other server would answer with 200, so the failure below can come only from the redirect
    // not being followed.
    elsewhere.reply("GET", "/new", 200, Json::object());
    auto away = start(server->json(QStringLiteral("GET"), QStringLiteral("/away"), std::nullopt, QStringLiteral("secret")));
    ASSERT_TRUE(finish(away));
    const auto failure = errorOf<decltype(away), ServerFailure>(away);
    ASSERT_TRUE(failure);
    // A refused redirect reads as offline, not as a failure with status 307.
    EXPECT_TRUE(failure->offline());
    EXPECT_TRUE(elsewhere.requests().empty());
}

// The fuzzer of server answers serves them inside the process; each reads as the same answer over
// a real loopback connection does, so what it explores is what the network gives.
TEST_F(ServerTest, InProcessAnswersReadAsTheLoopbackServersDo) {
    // One answer to be served both ways; a null etag means that no such header is sent.
    struct Case {
        int status;
        std::string body;
        const char* etag;
    };
    const std::string throttled = R"({"error":{"code":"too_many_attempts","details":{"retry_after":90}}})";
    const std::vector<Case> cases = {
        {200, R"({"a":1})", nullptr},        {201, "", "\"v1\""},          {204, "", nullptr},
        {304, "", "\"v2\""},                 {200, "\xc3\xbf\xc3\xbe", nullptr}, {400, R"({"error":{"code":"invalid"}})", nullptr},
        {401, R"({"error":{"code":"unauthorized"}})", nullptr}, {403, "", nullptr}, {404, "<html></html>", nullptr},
        {409, R"({"error":{"code":"taken"}})", nullptr},        {413, "", nullptr}, {422, "{}", nullptr},
        {429, throttled, nullptr},           {500, "<html>Oops</html>", nullptr}, {503, "", nullptr},
    };
    // What a caller sees of one exchange: the reply's status, body and tag, or the failure.
    const auto seen = [](Server& server) {
        // Sends an empty JSON object, which the in-process handler checks as "{}". The outcome is
        // flattened into one text so that a single comparison covers it: the throttled case gives
        // "failure too_many_attempts 429 90", and a missing status or wait shows as 0.
        auto out = start(server.send(QStringLiteral("POST"), QStringLiteral("/x"), SendOptions{Json::object(), {}, {}}));
        if (!finish(out)) return std::string("no end");
        if (const auto failure = errorOf<decltype(out), ServerFailure>(out))
            return "failure " + failure->code.toStdString() + " " + std::to_string(failure->status.value_or(0)) + " " +
                   std::to_string(failure->retryAfter.value_or(0));
        if (errorOf<decltype(out), ReplyDecodeError>(out)) return std::string("not UTF-8");
        if (out->error) return std::string("another failure");
        // A copy, because looking up a missing key inserts it; a reply without a tag then shows an
        // empty one.
        auto headers = out->value->headers;
        return "reply " + std::to_string(out->value->status) + " " + out->value->body + " " + headers["etag"];
    };

    HttpFixture http;
    const auto loopback = Server::at(http.base());
    auto answers = std::make_unique<testing::AnsweringManager>();
    // Taken before the pointer is moved into the server below. The server owns the manager from
    // then on, so this reference is good only as long as inProcess lives.
    testing::AnsweringManager& answering = *answers;
    const auto inProcess = Server::at(QStringLiteral("http://127.0.0.1:1"), {}, std::move(answers));
    ASSERT_TRUE(loopback && inProcess);
    for (const Case& c : cases) {
        Json rule{{"path", "/api/v1/x"}, {"status", c.status}, {"raw", c.body}};
        // The fixture sends "raw" as Latin-1 bytes.
        testing::Answered answer{.status = c.status, .body = QString::fromStdString(c.body).toLatin1()};
        if (c.etag != nullptr) {
            rule["headers"] = {{"ETag", c.etag}};
            answer.headers = {{"ETag", c.etag}};
        }
        http.rule(rule);
        // The handler refers to this round's answer. Both exchanges finish within the round, and
        // the next one replaces the handler before sending again.
        answering.handler = [&](const testing::Asked& asked) {
            EXPECT_EQ(asked.method, "POST");
            EXPECT_EQ(asked.url.path(), QStringLiteral("/api/v1/x"));
            EXPECT_EQ(asked.body, "{}");
            return answer;
        };
        EXPECT_EQ(seen(*inProcess), seen(*loopback)) << c.status;
    }
}

}  // namespace
}  // namespace ondrel::app
