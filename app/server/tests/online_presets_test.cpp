// Presets kept online, against a scripted HTTP server on loopback, with the real preset book over
// the app store in memory.
#include "app/engine/clock.hpp"
#include "app/engine/tests/qt_app.hpp"
#include "app/rig/library.hpp"
#include "app/rig/preset_book.hpp"
#include "app/rig/preset_store_io.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/rig/tests/fake_engine.hpp"
#include "app/server/account.hpp"
#include "app/server/online_presets.hpp"
#include "app/server/tests/http_fixture.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace ondrel::app {
namespace {

using testing::net::errorOf;
using testing::net::finish;
using testing::HttpFixture;
using testing::net::start;

// Goes through RigSetup, so the JSON has the form the app itself writes; blocks keep the order of
// assets, which the later check of a block's position counts on.
Json setupOf(std::vector<std::string> assets) {
    RigSetup setup;
    for (const std::string& asset : assets) setup.blocks.push_back(SetupBlock{asset, false, 1, {}, std::nullopt, false});
    return setup.toJson();
}

Json online(const std::string& id, const std::string& name, std::vector<std::string> assets = {}) {
    return Json{{"id", id}, {"name", name}, {"setup", setupOf(std::move(assets))}};
}

// Each test starts signed in, with its own server process and store. Members are destroyed in
// reverse order, so the shelf goes before the book and account it was built on, and those before
// the library, server and store.
class OnlinePresetsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::ensureQtApp();
        server = Server::at(http.base());
        account = std::make_unique<Account>(server.get(), store);
        library = std::make_unique<GearList>(std::vector<LibraryItem>{
            LibraryItem(Form::pedal, Format::octaver, "Octaver", "octaver")});
        book = std::make_unique<PresetBook>(rig, false, *library, store);
        shelf = std::make_unique<OnlinePresets>(*account, *book);
        // The answer has to be in place before signIn sends its request; reply() waits for the
        // server to acknowledge the rule.
        http.reply("POST", "/sessions", 200, Json{{"token", "t"}, {"expires_at", "2099-01-01T00:00:00Z"}});
        auto out = start(account->signIn(QStringLiteral("a@b.c"), QStringLiteral("pw")));
        ASSERT_TRUE(finish(out));
        // finish() is also true for a task that threw, so the error is checked apart.
        ASSERT_FALSE(out->error);
    }
    void keep(Preset preset) {
        auto writing = start(store.write(std::make_shared<const Preset>(std::move(preset))));
        ASSERT_TRUE(finish(writing));
        auto loading = start(book->load());
        ASSERT_TRUE(finish(loading));
    }
    // The recorded path includes the query, so "/presets" also matches "/presets?limit=100"; the
    // sign-in to /sessions is left out. rfind with position 0 matches only at the beginning.
    std::vector<Json> requestsTo(const std::string& prefix) {
        std::vector<Json> out;
        for (const Json& request : http.requests())
            if (request["path"].get<std::string>().rfind("/api/v1" + prefix, 0) == 0) out.push_back(request);
        return out;
    }

    HttpFixture http;
    testing::FakeTransport transport;
    VirtualClock clock;
    RigController rig{transport, clock};
    MemoryPresetStore store;
    std::unique_ptr<Server> server;
    std::unique_ptr<Account> account;
    std::unique_ptr<GearList> library;
    std::unique_ptr<PresetBook> book;
    std::unique_ptr<OnlinePresets> shelf;
};

TEST_F(OnlinePresetsTest, ARefreshChainsPagesByTheirCursor) {
    auto page = [](int from, int count) {
        Json list = Json::array();
        for (int i = from; i < from + count; ++i) list.push_back(online("id" + std::to_string(i), "P" + std::to_string(i)));
        return list;
    };
    // Characters that mean something in a query must reach the server encoded: & as %26, # as %23,
    // + as %2B, the space as %20, / as %2F. The slash also ends the hex escape, which would
    // otherwise take in the f.
    const std::string cursor = "a&b#c+d e\x01/f";
    http.reply("GET", "/presets?limit=100", 200, Json{{"presets", page(0, 100)}, {"next", cursor}});
    http.reply("GET", "/presets?limit=100&after=a%26b%23c%2Bd%20e%01%2Ff", 200, Json{{"presets", page(100, 100)}, {"next", "n2"}});
    http.reply("GET", "/presets?limit=100&after=n2", 200, Json{{"presets", page(200, 50)}, {"next", nullptr}});
    auto out = start(shelf->refresh());
    ASSERT_TRUE(finish(out));
    ASSERT_FALSE(out->error);
    EXPECT_EQ(shelf->failure(), std::nullopt);
    ASSERT_TRUE(shelf->presets());
    EXPECT_EQ(shelf->presets()->size(), 250u);
    EXPECT_EQ(requestsTo("/presets").size(), 3u);

    // A null "next" ends a full page; a failed page keeps the list read before.
    http.reply("GET", "/presets?limit=100", 200, Json{{"presets", page(0, 100)}, {"next", nullptr}});
    auto again = start(shelf->refresh());
    ASSERT_TRUE(finish(again));
    EXPECT_EQ(shelf->presets()->size(), 100u);
    // One request more than before: a page of 100 entries is not taken as a sign that another
    // follows.
    EXPECT_EQ(requestsTo("/presets").size(), 4u);
    http.reply("GET", "/presets?limit=100", 500, Json{{"error", {{"code", "boom"}}}});
    auto failed = start(shelf->refresh());
    ASSERT_TRUE(finish(failed));
    // A refusal by the server is reported through failure(), with the code from the body, and the
    // task itself ends normally.
    EXPECT_FALSE(failed->error);
    EXPECT_EQ(shelf->failure()->code, "boom");
    EXPECT_EQ(shelf->presets()->size(), 100u);
}

TEST_F(OnlinePresetsTest, ACursorFollowedBeforeEndsTheRefreshAsUnreadable) {
    // The server sends its first page again and again: the refresh reads each page once.
    http.reply("GET", "/presets?limit=100", 200, Json{{"presets", {online("a", "A")}}, {"next", "c1"}});
    // Answers up to five times, so a refresh that went round again would be served and show up in
    // the request count below.
    http.reply("GET", "/presets?limit=100&after=c1", 200, Json{{"presets", {online("b", "B")}}, {"next", "c1"}}, 5);
    auto out = start(shelf->refresh());
    ASSERT_TRUE(finish(out));
    EXPECT_FALSE(out->error);
    ASSERT_TRUE(shelf->failure());
    EXPECT_EQ(shelf->failure()->code, "unreadable");
    // The pages already read are dropped, and with no earlier complete refresh there is no list to
    // fall back on.
    EXPECT_FALSE(shelf->presets());
    EXPECT_EQ(requestsTo("/presets").size(), 2u);
}

TEST_F(OnlinePresetsTest, IdsGoAsOneEncodedSegmentAndDotIdsAreUnreadable) {
    EXPECT_EQ(presetPath("../account"), QStringLiteral("/presets/..%2Faccount"));
    EXPECT_EQ(presetPath("a b?c#d"), QStringLiteral("/presets/a%20b%3Fc%23d"));
    // Percent-encoding leaves dots as they are, so "." and ".." would still be read as steps in
    // the path; such ids are refused when parsed.
    for (const char* id : {"", ".", ".."})
        EXPECT_THROW(OnlinePreset::fromJson(online(id, "x")), FormatError) << id;
    EXPECT_THROW(OnlinePreset::fromJson(Json{{"id", "x"}}), TypeError);

    http.rule(Json{{"method", "DELETE"}, {"prefix", true}, {"path", "/api/v1/presets/"}, {"status", 204}});
    OnlinePreset sneaky = OnlinePreset::fromJson(online("../account", "x"));
    auto out = start(shelf->deleteOnline(sneaky));
    ASSERT_TRUE(finish(out));
    ASSERT_FALSE(out->error);
    EXPECT_EQ(http.requests().back()["method"], "DELETE");
    EXPECT_EQ(http.requests().back()["path"], "/api/v1/presets/..%2Faccount");

    // A page holding such an entry fails the refresh with an error of its own, not a ServerFailure.
    http.reply("GET", "/presets?limit=100", 200, Json{{"presets", {online("..", "x")}}});
    auto refresh = start(shelf->refresh());
    ASSERT_TRUE(finish(refresh));
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument.
    EXPECT_TRUE((errorOf<decltype(refresh), FormatError>(refresh)));
    EXPECT_EQ(shelf->failure(), std::nullopt);
}

TEST_F(OnlinePresetsTest, PutOnlineSendsNoAssets) {
    Preset local;
    local.id = "local1";
    local.name = "Crunch";
    local.notes = "for the bridge";
    local.setup = RigSetup::fromJson(setupOf({"cap-1"}));
    local.assets.put("cap-1", PresetAsset{"My capture", Form::head, {}, {}, Format::nam, "{}"});
    local.snapshots.push_back(NamedSnapshot{"Solo", Snapshot{}, 0xFF0000});
    http.reply("POST", "/presets", 201, Json{{"preset", online("srv-1", "Crunch", {"cap-1"})}});
    auto out = start(shelf->putOnline(local));
    ASSERT_TRUE(finish(out));
    ASSERT_FALSE(out->error);
    EXPECT_EQ(out->value->id, "srv-1");
    ASSERT_TRUE(shelf->presets());
    EXPECT_EQ(shelf->presets()->size(), 1u);
    const Json body = Json::parse(http.requests().back()["body"].get<std::string>());
    // The whole body is compared, so an extra field fails too: neither the local id nor the assets
    // are sent, and a snapshot goes with its name and content but without its third field.
    EXPECT_EQ(body, (Json{{"name", "Crunch"},
                          {"notes", "for the bridge"},
                          {"setup", local.setup.toJson()},
                          {"snapshots", {Json{{"name", "Solo"}, {"snapshot", Snapshot{}.toJson()}}}}}));
}

TEST_F(OnlinePresetsTest, DownloadKeepsANamesakesIdAndTheAssetsStillUsed) {
    Preset local;
    local.id = "local1";
    local.name = "crunch";
    local.setup = RigSetup::fromJson(setupOf({"cap-1", "cap-2"}));
    local.assets.put("cap-1", PresetAsset{"Kept", Form::head, {}, {}, Format::nam, "{}"});
    local.assets.put("cap-2", PresetAsset{"Dropped", Form::head, {}, {}, Format::nam, "{}"});
    keep(local);

    // Block 0 uses the capture the local preset carries, block 1 gear of the library, block 2
    // something found in neither; hence {"elsewhere", 2} below. Nothing here uses cap-2, so its
    // asset goes.
    const OnlinePreset crunch = OnlinePreset::fromJson(online("srv", "CRUNCH", {"cap-1", library->items()[0].asset, "elsewhere"}));
    // Names match whatever their case, so "crunch" is the namesake and the download writes over
    // it, with the online name and the local id.
    ASSERT_TRUE(shelf->sameName(crunch));
    auto out = start(shelf->download(crunch));
    ASSERT_TRUE(finish(out));
    ASSERT_FALSE(out->error);
    const Preset written = *out->value;
    EXPECT_EQ(written.id, "local1");
    EXPECT_EQ(written.name, "CRUNCH");
    EXPECT_TRUE(written.assets.contains("cap-1"));
    EXPECT_FALSE(written.assets.contains("cap-2"));
    ASSERT_EQ(book->presets().size(), 1u);
    EXPECT_EQ(book->presets()[0].name, "CRUNCH");
    // The library's gear and the carried capture are here; the other device's capture is not.
    EXPECT_EQ(shelf->missing(written), (std::vector<MissingBlock>{{"elsewhere", 2}}));

    const OnlinePreset fresh = OnlinePreset::fromJson(online("srv2", "Clean"));
    EXPECT_FALSE(shelf->sameName(fresh));
    auto made = start(shelf->download(fresh));
    ASSERT_TRUE(finish(made));
    ASSERT_FALSE(made->error);
    const std::string id = made->value->id;
    // Without a namesake the preset gets a new version 4 UUID, 36 characters with a 4 at index 14,
    // and not the server's "srv2".
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '4');
    EXPECT_TRUE(isSafePresetId(id));
    EXPECT_EQ(book->presets().size(), 2u);
    // The online entry brought no assets, and there is no local preset to take them from.
    EXPECT_TRUE(made->value->assets.empty());
}

}  // namespace
}  // namespace ondrel::app
