// Progress sync against a scripted HTTP server on loopback, on a virtual clock, with the lessons'
// real progress over the app store in memory.
#include "app/engine/tests/qt_app.hpp"
#include "app/lessons/progress.hpp"
#include "app/rig/preset_store_io.hpp"
#include "app/server/account.hpp"
#include "app/server/progress_sync.hpp"
#include "app/server/tests/http_fixture.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace ondrel::app {
namespace {

using testing::net::finish;
using testing::HttpFixture;
using testing::net::start;

// Moment counts in microseconds, so an hour is 3,600 times 1,000,000. The product, 3.6 billion,
// does not fit a 32-bit int, hence the LL.
constexpr std::int64_t hour = 3'600LL * 1'000'000;
// The account, the progress and the sync all take this fixed instant as the present. Advancing the
// virtual clock moves timers only, not this date.
const Moment syncNow = *Moment::parse("2026-03-01T12:00:00Z");

// Builds an entry in the one shape shared by the stored log, the sync requests and the server's
// replies, so a test can compare a sent entry directly with what it stored.
Json practice(const std::string& id, const std::string& lesson, std::int64_t seconds, Moment when = syncNow) {
    return Json{{"id", id}, {"lesson", lesson}, {"when", when.isoUtc()}, {"seconds", seconds}, {"finished", true}};
}

// Holds one client's whole chain. Members are destroyed in reverse order, so the sync goes before
// the account, progress, store and clock it was given; keep it declared last.
class SyncTest : public ::testing::Test {
  protected:
    // The Qt application must exist before any networking. The sync is not made here, because
    // tests first put records into the store and sign in.
    void SetUp() override {
        testing::ensureQtApp();
        server = Server::at(http.base());
        account = std::make_unique<Account>(server.get(), store, [] { return syncNow; });
        progress = std::make_unique<Progress>(store, [] { return syncNow; });
    }

    // Goes through the store, so progress is read the way a real start would read it. A failed
    // ASSERT leaves only this helper, not the calling test.
    void loadProgress(const Json& record) {
        auto writing = start(store.writeData("progress", std::make_shared<const Json>(record)));
        ASSERT_TRUE(finish(writing));
        auto loading = start(progress->load());
        ASSERT_TRUE(finish(loading));
    }
    // Scripts the session reply and then signs in. The sign-in is itself a request to the fixture,
    // so it counts in waitForRequests: the first sync is request number two.
    void signIn(const std::string& email = "me@example.com") {
        http.reply("POST", "/sessions", 200, Json{{"token", "t"}, {"expires_at", "2027-01-01T00:00:00Z"}});
        auto out = start(account->signIn(QString::fromStdString(email), QStringLiteral("pw")));
        ASSERT_TRUE(finish(out));
        ASSERT_FALSE(out->error);
    }
    void makeSync() { sync = std::make_unique<ProgressSync>(*account, *progress, store, clock, [] { return syncNow; }); }
    // Checks only that the run came to an end. A run that failed ends normally too, and its error
    // is read from sync->failure().
    void runSync() {
        auto out = start(sync->sync());
        ASSERT_TRUE(finish(out));
    }
    // The bodies of the sync requests, in order.
    std::vector<Json> syncBodies() {
        std::vector<Json> out;
        // The fixture's list also holds sign-ins and deletions, so requests are picked by path.
        // The body is recorded as text and has to be parsed.
        for (const Json& request : http.requests())
            if (request["path"] == "/api/v1/progress/sync") out.push_back(Json::parse(request["body"].get<std::string>()));
        return out;
    }
    // Reads the store and not the sync's memory, so it shows what was really kept. A missing
    // record gives a null Json.
    Json record(const std::string& name) {
        auto out = start(store.readData(name));
        EXPECT_TRUE(finish(out));
        return out->value && *out->value ? **out->value : Json();
    }
    void syncReplies(const Json& reply, int times = 1) { http.reply("POST", "/progress/sync", 200, reply, times); }

    HttpFixture http;
    VirtualClock clock;
    MemoryPresetStore store;
    std::unique_ptr<Server> server;
    std::unique_ptr<Account> account;
    std::unique_ptr<Progress> progress;
    std::unique_ptr<ProgressSync> sync;
};

TEST_F(SyncTest, TheFirstRunSendsSinceNullAndPagesWhileThereIsMore) {
    signIn();
    makeSync();
    syncReplies(Json{{"cursor", "c1"}, {"more", true}, {"practices", {practice("p-other", "scales", 60)}}});
    // Without "more" the paging ends here. The ampersand shows that a cursor is kept and returned
    // exactly as it came.
    syncReplies(Json{{"cursor", "c&2"}});
    runSync();
    const std::vector<Json> bodies = syncBodies();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0], (Json{{"since", nullptr}, {"practices", Json::array()}, {"theory_done", Json::array()},
                               {"positions", Json::array()}}));
    EXPECT_EQ(bodies[1]["since"], "c1");
    EXPECT_EQ(sync->failure(), std::nullopt);
    ASSERT_EQ(progress->log().size(), 1u);
    EXPECT_EQ(progress->log()[0].id(), "p-other");
    const Json kept = record("progress_sync");
    EXPECT_EQ(kept["account"], "me@example.com");
    EXPECT_EQ(kept["cursor"], "c&2");
    // A received practice is noted by id among those the server has, which is what keeps the next
    // run from sending it back.
    EXPECT_EQ(kept["practices"], Json::array({"p-other"}));
    // What came from the server is not sent back to it.
    syncReplies(Json::object());
    runSync();
    EXPECT_EQ(syncBodies().back()["practices"], Json::array());
    EXPECT_EQ(syncBodies().back()["since"], "c&2");
}

TEST_F(SyncTest, TwelveHundredPracticesGoAsAThousandThenTwoHundred) {
    Json log = Json::array();
    // Each entry has its own id and lies one microsecond before the previous one, so no two are
    // duplicates.
    for (int i = 0; i < 1200; ++i) log.push_back(practice("p" + std::to_string(i), "scales", 30, Moment::utcAt(syncNow.micros - i)));
    loadProgress(Json{{"version", 1}, {"log", log}, {"theory_done", {{"theory.one", syncNow.isoUtc()}}}});
    signIn();
    makeSync();
    // Neither reply says "more", so the second request is made only because 200 local practices
    // are still waiting.
    syncReplies(Json::object(), 2);
    runSync();
    const std::vector<Json> bodies = syncBodies();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0]["practices"].size(), 1000u);
    // The finished theory lesson is held back until the batch that empties the practice list: 0 in
    // the first request, 1 in the second.
    EXPECT_EQ(bodies[0]["theory_done"].size(), 0u);
    EXPECT_EQ(bodies[1]["practices"].size(), 200u);
    EXPECT_EQ(bodies[1]["theory_done"].size(), 1u);
    EXPECT_EQ(record("progress_sync")["practices"].size(), 1200u);
}

TEST_F(SyncTest, OnlyEntriesWithinTheLimitsGo) {
    const std::string long201(201, 'x');
    // Practices of 5 to 86,400 seconds go, so 4 and 86,401 stay behind. An empty lesson name and
    // one of 201 characters stay too. An entry dated 22 hours ahead goes, one 24 hours ahead does
    // not.
    const Json log = Json::array({
        practice("four", "a", 4), practice("too-long", "a", 86'401), practice("no-lesson", "", 60),
        practice("long-lesson", long201, 60), practice("five", "a", 5), practice("day", "a", 86'400),
        practice("ahead-22h", "a", 60, Moment::utcAt(syncNow.micros + 22 * hour)),
        practice("ahead-24h", "a", 60, Moment::utcAt(syncNow.micros + 24 * hour)),
    });
    loadProgress(Json{{"version", 1},
                      {"log", log},
                      {"positions", {{"theory.back", -1}, {"theory.untimed", 3}, {"theory.timed", 2}}},
                      {"positions_at", {{"theory.timed", "2026-02-01T10:00:00.000123Z"}}}});
    signIn();
    makeSync();
    syncReplies(Json::object());
    runSync();
    const std::vector<Json> bodies = syncBodies();
    ASSERT_EQ(bodies.size(), 1u);
    std::vector<std::string> sent;
    for (const Json& entry : bodies[0]["practices"]) sent.push_back(entry["id"]);
    EXPECT_EQ(sent, (std::vector<std::string>{"five", "day", "ahead-22h"}));
    EXPECT_EQ(bodies[0]["practices"][0], practice("five", "a", 5));
    // The negative step is left out. A position without a stored time is sent with the 1970 epoch,
    // and a stored time keeps its microseconds.
    EXPECT_EQ(bodies[0]["positions"],
              (Json::array({Json{{"lesson", "theory.untimed"}, {"step", 3}, {"at", "1970-01-01T00:00:00.000Z"}},
                            Json{{"lesson", "theory.timed"}, {"step", 2}, {"at", "2026-02-01T10:00:00.000123Z"}}})));

    // Nothing new and nothing more: the next run asks once and sends nothing again.
    syncReplies(Json::object());
    runSync();
    EXPECT_EQ(syncBodies().back()["practices"], Json::array());
    EXPECT_EQ(syncBodies().back()["positions"], Json::array());
}

TEST_F(SyncTest, SoonWaitsAMinuteAfterTheLastRun) {
    signIn();
    makeSync();
    syncReplies(Json::object());
    runSync();
    ASSERT_EQ(syncBodies().size(), 1u);
    clock.advance(Millis(30'000));
    sync->soon();
    sync->soon();  // a timer is pending: nothing changes
    EXPECT_TRUE(sync->timerPending());
    syncReplies(Json::object(), 2);
    // 30,000 ms passed before soon and 29,999 ms pass now, so 59,999 ms after the run the timer
    // must still be waiting.
    clock.advance(Millis(29'999));
    // Real time for the event loop, so that a request sent too early would reach the fixture and
    // be counted.
    QTest::qWait(50);
    EXPECT_EQ(syncBodies().size(), 1u);
    clock.advance(Millis(1));
    // The three are the sign-in, the first sync and the one the timer started.
    ASSERT_TRUE(http.waitForRequests(3));
    EXPECT_EQ(syncBodies().size(), 2u);
    EXPECT_FALSE(sync->timerPending());

    // Signed out, soon does nothing at all.
    http.rule(Json{{"method", "DELETE"}, {"path", "/api/v1/session"}, {"status", 204}});
    auto out = start(account->signOut());
    ASSERT_TRUE(finish(out));
    // Well past the minute, so the absence of a timer comes from being signed out and not from the
    // wait.
    clock.advance(Millis(120'000));
    sync->soon();
    EXPECT_FALSE(sync->timerPending());
}

TEST_F(SyncTest, ThreeSyncsDuringARunGiveOneMorePass) {
    signIn();
    makeSync();
    // The reply to the first sync is held until release, which keeps that run open while the other
    // calls arrive.
    http.rule(Json{{"path", "/api/v1/progress/sync"}, {"hold", true}, {"json", Json::object()}});
    // More replies than needed, so that superfluous passes would be answered and show up in the
    // count.
    syncReplies(Json::object(), 3);
    auto first = start(sync->sync());
    ASSERT_TRUE(http.waitForRequests(2));
    EXPECT_TRUE(sync->syncing());
    auto second = start(sync->sync());
    auto third = start(sync->sync());
    auto fourth = start(sync->sync());
    http.release();
    ASSERT_TRUE(finish(first));
    ASSERT_TRUE(finish(second));
    ASSERT_TRUE(finish(third));
    ASSERT_TRUE(finish(fourth));
    // Three calls during the run share one further pass: 1 + 1 = 2 requests, not 4, and all four
    // tasks still end.
    EXPECT_EQ(syncBodies().size(), 2u);
    EXPECT_FALSE(sync->syncing());
    EXPECT_TRUE(sync->lastSync().has_value());
}

TEST_F(SyncTest, AnEraseKeepsOnlyTheAccountAndTheNextRunSendsEverything) {
    loadProgress(Json{{"version", 1}, {"log", {practice("p1", "a", 60), practice("p2", "b", 60)}}});
    // A record of another address is ignored.
    auto writing = start(store.writeData("progress_sync", std::make_shared<const Json>(Json{
                                                              {"account", "someone@else.com"}, {"cursor", "theirs"},
                                                              {"practices", {"p1", "p2"}}})));
    ASSERT_TRUE(finish(writing));
    signIn();
    makeSync();
    syncReplies(Json{{"cursor", "c1"}});
    runSync();
    // Neither the cursor "theirs" nor its list of sent ids is used for this account, so since is
    // null and both practices go.
    EXPECT_EQ(syncBodies().back()["since"], nullptr);
    EXPECT_EQ(syncBodies().back()["practices"].size(), 2u);
    EXPECT_EQ(record("progress_sync")["account"], "me@example.com");

    http.rule(Json{{"method", "DELETE"}, {"path", "/api/v1/progress"}, {"status", 204}});
    auto erasing = start(sync->eraseOnServer());
    ASSERT_TRUE(finish(erasing));
    ASSERT_FALSE(erasing->error);
    // The cursor and the sent ids must go together with the server's data; if they stayed, the
    // next run would skip p1 and p2.
    EXPECT_EQ(record("progress_sync"), (Json{{"account", "me@example.com"}}));
    EXPECT_EQ(sync->lastSync(), std::nullopt);

    syncReplies(Json::object());
    runSync();
    EXPECT_EQ(syncBodies().back()["since"], nullptr);
    EXPECT_EQ(syncBodies().back()["practices"].size(), 2u);
}

TEST_F(SyncTest, AFailedRunKeepsItsFailureAndAnUnreadableReplyIsUnreadable) {
    signIn();
    makeSync();
    http.reply("POST", "/progress/sync", 503, Json{{"error", {{"code", "maintenance"}}}});
    runSync();
    ASSERT_TRUE(sync->failure());
    EXPECT_EQ(sync->failure()->code, "maintenance");
    // This is valid JSON with status 200, but the practice lacks its time, length and finished
    // flag.
    syncReplies(Json{{"practices", {Json{{"id", "x"}, {"lesson", "a"}}}}});
    runSync();
    ASSERT_TRUE(sync->failure());
    EXPECT_EQ(sync->failure()->code, "unreadable");
    // The unreadable entry must not reach the local log, not even in part.
    EXPECT_EQ(progress->log().size(), 0u);
}

}  // namespace
}  // namespace ondrel::app
