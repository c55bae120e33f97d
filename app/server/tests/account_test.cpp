// The account against a scripted HTTP server on loopback, with the app store in memory.
#include "app/engine/tests/qt_app.hpp"
#include "app/rig/preset_store_io.hpp"
#include "app/server/account.hpp"
#include "app/server/tests/http_fixture.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace ondrel::app {
namespace {

using testing::net::errorOf;
using testing::net::finish;
using testing::HttpFixture;
using testing::net::start;

// One day in microseconds, the unit of Moment::micros.
constexpr std::int64_t day = 86'400LL * 1'000'000;
// A fixed time, so that tests can place an expiry to the exact microsecond.
const Moment now = *Moment::parse("2026-03-01T12:00:00Z");

// Gives each test its own scripted server, empty store and account. The account is declared after
// the store and the server it was built on, so it is destroyed before them. The list told records
// every call of the sign listener in order, which lets tests check both that listeners were told
// and that they were not.
class AccountTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::ensureQtApp();
        http = std::make_unique<HttpFixture>();
        // The address comes from the fixture, so the HTTP server has to exist first.
        server = Server::at(http->base());
        account = std::make_unique<Account>(server.get(), store, [] { return now; });
        account->addSignListener([this](bool in) { told.push_back(in); });
    }

    // Signs in with a reply of this expiry (none: no "expires_at").
    void signIn(const std::string& token, std::optional<Moment> expires, const QString& email = QStringLiteral("a@b.c")) {
        Json reply{{"token", token}};
        if (expires) reply["expires_at"] = expires->isoUtc();
        // The reply is scripted before the call starts, so the request finds it waiting.
        http->reply("POST", "/sessions", 200, reply);
        auto out = start(account->signIn(email, QStringLiteral("pass word 1")));
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_TRUE(finish(out));
        ASSERT_FALSE(out->error);
    }
    // Counts requests of any method whose whole path matches, over the life of the fixture. Tests
    // that sign in repeatedly therefore compare with an earlier count.
    std::size_t count(const std::string& path) {
        std::size_t n = 0;
        for (const Json& request : http->requests()) n += request["path"] == "/api/v1" + path ? 1 : 0;
        return n;
    }
    // Reads the store directly instead of asking the account. A record that does not exist comes
    // back as a null Json, which equals none of the expected objects.
    Json record(const std::string& name) {
        auto out = start(store.readData(name));
        EXPECT_TRUE(finish(out));
        return out->value && *out->value ? **out->value : Json();
    }

    MemoryPresetStore store;
    std::unique_ptr<HttpFixture> http;
    std::unique_ptr<Server> server;
    std::unique_ptr<Account> account;
    std::vector<bool> told;
};

// The stored record holds an address, yet after open the account reports none and has sent no
// request: only the sync choice survives a start.
TEST_F(AccountTest, EveryStartIsSignedOutWithTheSyncChoiceRestored) {
    auto writing = start(store.writeData("account", std::make_shared<const Json>(Json{{"email", "a@b.c"}, {"sync_progress", false}})));
    ASSERT_TRUE(finish(writing));
    auto opening = start(account->open());
    ASSERT_TRUE(finish(opening));
    EXPECT_FALSE(account->signedIn());
    EXPECT_EQ(account->email(), std::nullopt);
    EXPECT_FALSE(account->syncProgress());
    EXPECT_TRUE(told.empty());
    EXPECT_TRUE(http->requests().empty());

    // A value of the wrong kind gives sync on.
    auto damaged = start(store.writeData("account", std::make_shared<const Json>(Json{{"sync_progress", "no"}})));
    ASSERT_TRUE(finish(damaged));
    auto again = start(account->open());
    ASSERT_TRUE(finish(again));
    EXPECT_TRUE(account->syncProgress());
}

TEST_F(AccountTest, SignInKeepsTheAddressAndNeverStoresTheTokenOrPassword) {
    signIn("tok-123", Moment::utcAt(now.micros + 30 * day), QStringLiteral("  Me@Example.COM "));
    EXPECT_TRUE(account->signedIn());
    EXPECT_EQ(account->email(), QStringLiteral("me@example.com"));
    EXPECT_EQ(told, std::vector<bool>{true});
    const Json request = http->requests().at(0);
    EXPECT_EQ(request["body"], R"({"email":"Me@Example.COM","password":"pass word 1"})");
    EXPECT_FALSE(request["headers"].contains("authorization"));
    const Json kept = record("account");
    // Comparing the whole record also rules out a password field; the search below looks for the
    // token anywhere in the text.
    EXPECT_EQ(kept, (Json{{"email", "me@example.com"}, {"sync_progress", true}}));
    EXPECT_EQ(kept.dump().find("tok-123"), std::string::npos);

    // The server's address wins over the typed one.
    http->reply("POST", "/sessions", 200, Json{{"token", "t2"}, {"account", {{"email", "Server@Example.com"}}}});
    auto again = start(account->signIn(QStringLiteral("me@example.com"), QStringLiteral("x")));
    ASSERT_TRUE(finish(again));
    EXPECT_EQ(account->email(), QStringLiteral("Server@Example.com"));
}

// The renewal's "not a date" counts as no expiry, so the second call must renew again. That makes
// five requests: the sign-in, then a renewal and a GET for each of two calls. Index 1 carries the
// old token and index 2 the renewed one, which shows that the call waits for the renewal.
TEST_F(AccountTest, AnUnknownExpiryRenewsBeforeEveryCall) {
    signIn("old", std::nullopt);
    for (int i = 0; i < 2; ++i) {
        http->reply("POST", "/session/renew", 200, Json{{"token", "renewed"}, {"expires_at", "not a date"}});
        http->reply("GET", "/x", 200, Json::object());
        auto out = start(account->call(QStringLiteral("GET"), QStringLiteral("/x")));
        ASSERT_TRUE(finish(out));
        ASSERT_FALSE(out->error);
    }
    const auto& requests = http->requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[1]["path"], "/api/v1/session/renew");
    EXPECT_EQ(requests[1]["headers"]["authorization"], "Bearer old");
    EXPECT_EQ(requests[2]["headers"]["authorization"], "Bearer renewed");
    EXPECT_EQ(requests[3]["path"], "/api/v1/session/renew");
}

// Pins the edge of the comparison: an expiry exactly 15 days ahead renews, and one microsecond
// more does not.
TEST_F(AccountTest, RenewalIsDueFifteenDaysAheadAndNotOneMicrosecondLater) {
    for (const auto& [ahead, renews] : {std::pair{15 * day, true}, std::pair{15 * day + 1, false}}) {
        signIn("t", Moment::utcAt(now.micros + ahead));
        // The second round runs on the same fixture, so only the difference counts.
        const std::size_t before = count("/session/renew");
        if (renews) http->reply("POST", "/session/renew", 200, Json{{"token", "t"}, {"expires_at", "2027-01-01T00:00:00Z"}});
        http->reply("GET", "/x", 200, Json::object());
        auto out = start(account->call(QStringLiteral("GET"), QStringLiteral("/x")));
        ASSERT_TRUE(finish(out));
        ASSERT_FALSE(out->error);
        EXPECT_EQ(count("/session/renew") - before, renews ? 1u : 0u) << ahead;
    }
}

// Both calls start before either is finished, so the second finds a renewal under way and has to
// join it. Each still sends its own GET.
TEST_F(AccountTest, TwoDueCallsShareOneRenewal) {
    signIn("t", std::nullopt);
    http->reply("POST", "/session/renew", 200, Json{{"token", "t2"}, {"expires_at", "2027-01-01T00:00:00Z"}});
    http->reply("GET", "/x", 200, Json::object(), 2);
    auto first = start(account->call(QStringLiteral("GET"), QStringLiteral("/x")));
    auto second = start(account->call(QStringLiteral("GET"), QStringLiteral("/x")));
    ASSERT_TRUE(finish(first));
    ASSERT_TRUE(finish(second));
    EXPECT_FALSE(first->error);
    EXPECT_FALSE(second->error);
    EXPECT_EQ(count("/session/renew"), 1u);
    EXPECT_EQ(count("/x"), 2u);
}

TEST_F(AccountTest, RegisterSendsTheInvitationInItsNormalForm) {
    struct Case {
        const char* typed;
        std::optional<std::string> sent;
    };
    // A well-formed code loses its hyphen and gets capitals. Text that is no code is only trimmed
    // and still sent, and blank input leaves the field out altogether.
    const Case cases[] = {{"abcde-fghjk", "ABCDEFGHJK"}, {"  not a code ", "not a code"}, {"   ", std::nullopt}};
    for (const Case& c : cases) {
        http->reply("POST", "/accounts", 201, Json{{"account", {{"email", "a@b.c"}}}});
        http->reply("POST", "/sessions", 200, Json{{"token", "t"}});
        auto out = start(account->registerAccount(QStringLiteral(" a@b.c "), QString::fromLatin1(c.typed), QStringLiteral("pw")));
        ASSERT_TRUE(finish(out));
        ASSERT_FALSE(out->error);
        const auto& requests = http->requests();
        // Registering sends two requests, the new account and then a sign-in, so the registration
        // is the last but one.
        const Json body = Json::parse(requests[requests.size() - 2]["body"].get<std::string>());
        EXPECT_EQ(body["email"], "a@b.c");
        EXPECT_EQ(body["password"], "pw");
        if (c.sent) {
            EXPECT_EQ(body["invite"], *c.sent) << c.typed;
        }
        else EXPECT_FALSE(body.contains("invite")) << c.typed;
        EXPECT_TRUE(account->signedIn());
    }
}

// Signing out must succeed on the device even when the server cannot be told. The record then
// loses the address but keeps the sync choice.
TEST_F(AccountTest, AnOfflineSignOutSignsOutWithoutNotice) {
    signIn("t", Moment::utcAt(now.micros + 30 * day));
    http.reset();  // nothing answers any more
    auto out = start(account->signOut());
    ASSERT_TRUE(finish(out));
    EXPECT_FALSE(out->error);
    EXPECT_FALSE(account->signedIn());
    EXPECT_EQ(account->notice(), std::nullopt);
    EXPECT_FALSE(account->busy());
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    EXPECT_EQ(record("account"), (Json{{"sync_progress", true}}));
}

TEST_F(AccountTest, UnauthorizedSignsOutOnlyForTheTokenStillHeld) {
    signIn("old", Moment::utcAt(now.micros + 30 * day));
    // The 401 is held back so that it arrives only after the token has been replaced.
    http->rule(Json{{"path", "/api/v1/x"}, {"hold", true}, {"status", 401}, {"json", {{"error", {{"code", "unauthorized"}}}}}});
    auto late = start(account->call(QStringLiteral("GET"), QStringLiteral("/x")));
    // Two requests are the sign-in and the held GET; waiting for them makes sure the GET left with
    // the old token before the next sign-in.
    ASSERT_TRUE(http->waitForRequests(2));
    signIn("new", Moment::utcAt(now.micros + 30 * day));
    http->release();
    ASSERT_TRUE(finish(late));
    // The late call still fails for its caller, but a refusal of "old" says nothing about "new",
    // so the account stays signed in without a notice.
    EXPECT_EQ((errorOf<decltype(late), ServerFailure>(late))->code, "unauthorized");
    EXPECT_TRUE(account->signedIn());
    EXPECT_EQ(account->token(), QStringLiteral("new"));
    EXPECT_EQ(account->notice(), std::nullopt);

    // This time the refused token is the one held, so the account signs out and says why.
    http->reply("GET", "/y", 401, Json{{"error", {{"code", "unauthorized"}}}});
    auto refused = start(account->call(QStringLiteral("GET"), QStringLiteral("/y")));
    ASSERT_TRUE(finish(refused));
    EXPECT_EQ((errorOf<decltype(refused), ServerFailure>(refused))->status, 401);
    EXPECT_FALSE(account->signedIn());
    EXPECT_EQ(account->notice(), AccountNotice::signedOutByServer);

    // Signed out, a call goes nowhere.
    const std::size_t before = http->requests().size();
    auto nothing = start(account->call(QStringLiteral("GET"), QStringLiteral("/y")));
    ASSERT_TRUE(finish(nothing));
    EXPECT_EQ((errorOf<decltype(nothing), ServerFailure>(nothing))->code, "unauthorized");
    EXPECT_EQ(http->requests().size(), before);
}

// A wrong password is a failure of this one call, not of the session: the account stays signed in
// and is no longer busy. The 204 that follows has no body and must still count as success.
TEST_F(AccountTest, DeletionRefusedStaysSignedInAndDoneSignsOutWithItsNotice) {
    signIn("t", Moment::utcAt(now.micros + 30 * day));
    http->reply("DELETE", "/account", 403, Json{{"error", {{"code", "invalid_credentials"}}}});
    auto refused = start(account->deleteAccount(QStringLiteral("wrong")));
    ASSERT_TRUE(finish(refused));
    EXPECT_EQ((errorOf<decltype(refused), ServerFailure>(refused))->code, "invalid_credentials");
    EXPECT_TRUE(account->signedIn());
    EXPECT_FALSE(account->busy());

    http->rule(Json{{"method", "DELETE"}, {"path", "/api/v1/account"}, {"status", 204}});
    auto done = start(account->deleteAccount(QStringLiteral("right")));
    ASSERT_TRUE(finish(done));
    EXPECT_FALSE(done->error);
    EXPECT_FALSE(account->signedIn());
    EXPECT_EQ(account->notice(), AccountNotice::deleted);
    EXPECT_EQ(http->requests().back()["body"], R"({"password":"right"})");
}

TEST_F(AccountTest, SyncChoiceAndInvitations) {
    account->setSyncProgress(false);
    // Saving runs on the event loop after setSyncProgress returns, so the loop needs a moment
    // before the record is read.
    QTest::qWait(10);
    EXPECT_TRUE(told.empty());  // signed out: only saved
    EXPECT_EQ(record("account"), (Json{{"sync_progress", false}}));
    signIn("t", Moment::utcAt(now.micros + 30 * day));
    account->setSyncProgress(true);
    // The first entry is the sign-in, the second the changed choice, which is passed on at once
    // while signed in.
    EXPECT_EQ(told, (std::vector<bool>{true, true}));

    int changes = 0;
    QObject::connect(account.get(), &Account::changed, [&] { ++changes; });
    account->setPendingInvite(QStringLiteral("ABCDE12345"));
    // Setting an invitation is silent, while opening one emits changed and replaces what was
    // pending. Taking it empties the slot, so a second take gives nothing, and neither take emits
    // changed.
    EXPECT_EQ(changes, 0);
    account->openInvite(QStringLiteral("FGHJK12345"));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(account->takeInvite(), QStringLiteral("FGHJK12345"));
    EXPECT_EQ(account->takeInvite(), std::nullopt);
    EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace ondrel::app
