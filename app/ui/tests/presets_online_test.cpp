// The presets dialog's online side against a scripted HTTP server on loopback: the account signed
// in above the dialog's view, the real preset book on an in-memory store, the questions and the
// message bar answered by a script.
#include "app/rig/preset_store_io.hpp"
#include "app/server/account.hpp"
#include "app/server/tests/http_fixture.hpp"
#include "app/ui/account/account_scope.hpp"
#include "app/ui/presets_dialog/presets_dialog.hpp"
#include "app/ui/tests/presets_fixture.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace ondrel::app {
namespace {

using testing::HttpFixture;
using testing::net::finish;
using testing::net::start;

// Builds one preset in the shape the server sends. The setup goes through RigSetup and its toJson,
// so the tests do not spell out the block format by hand. Each asset gives one block, and the
// snapshots are identical fillers, since only their number is checked: one asset and one snapshot
// read as "1 block  ·  1 snapshot" in a row.
Json onlineJson(const std::string& id, const std::string& name, std::vector<std::string> assets = {},
                int snapshots = 0) {
    RigSetup setup;
    for (const std::string& asset : assets) setup.blocks.push_back(SetupBlock{asset, false, 1, {}, std::nullopt, false});
    Json list = Json::array();
    for (int i = 0; i < snapshots; ++i) list.push_back(Json{{"name", "s"}, {"snapshot", Json{{"blocks", Json::array()}}}});
    return Json{{"id", id}, {"name", name}, {"setup", setup.toJson()}, {"snapshots", list}};
}

// Signs an account in before each test and wires the dialog's model to it. Members are destroyed
// in reverse order, so the model, the view and the scope go before the book, the account and the
// server they were given, and the scripted server outlives them all.
class PresetsOnlineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::ensureQtApp();
        server = Server::at(http.base());
        account = std::make_unique<Account>(server.get(), store);
        octaver = LibraryItem(Form::pedal, Format::octaver, "Octaver", "octaver");
        library = std::make_unique<GearList>(std::vector<LibraryItem>{*octaver});
        book = std::make_unique<PresetBook>(rig, false, *library, store);
        // The model is handed the view and the book but not the account. The account reaches it
        // through the scope the view sits under, so the view needs that parent.
        scope.setAccount(account.get());
        view.setParentItem(&scope);
        model.setBook(book.get());
        model.setView(&view);
        // The model is wired up before anyone signs in, so a later true from signedIn() shows that
        // it follows a change of the account.
        EXPECT_FALSE(model.signedIn());
        // The expiry lies far ahead so that the session does not run out during a test. This
        // sign-in is the one request already recorded when a test body starts.
        http.reply("POST", "/sessions", 200, Json{{"token", "t"}, {"expires_at", "2099-01-01T00:00:00Z"}});
        auto out = start(account->signIn(QStringLiteral("a@b.c"), QStringLiteral("pw")));
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on
        // being signed in.
        ASSERT_TRUE(finish(out));
        ASSERT_FALSE(out->error);
    }
    // Stores a device preset with a single octaver block. The book is loaded again after the
    // write, because the write goes to the store behind the book's back.
    void keep(std::string id, std::string name) {
        Preset preset;
        preset.id = std::move(id);
        preset.name = std::move(name);
        preset.setup.blocks.push_back(SetupBlock{octaver->asset, false, 1, {}, std::nullopt, false});
        auto writing = start(store.write(std::make_shared<const Preset>(std::move(preset))));
        ASSERT_TRUE(finish(writing));
        auto loading = start(book->load());
        ASSERT_TRUE(finish(loading));
    }
    // Chooses "Online" and waits until the list shows what is expected.
    void chooseOnline(OnlineView expected = OnlineView::rows) {
        // The reply arrives through the event loop, so the view has to be waited for and cannot be
        // read straight after the choice.
        model.chooseOnline(true);
        ASSERT_TRUE(testing::waitUntil([&] { return model.onlineView() == expected; }));
    }
    // Compares the whole recorded path, query and "/api/v1" included, although reply() is given
    // paths without that prefix. A following page with its "after" therefore does not count.
    std::size_t requestsTo(const std::string& path) {
        std::size_t count = 0;
        for (const Json& request : http.requests()) count += request["path"] == path ? 1 : 0;
        return count;
    }
    // Runs a flow to its end and requires that it ended without an error. A result value is not
    // looked at.
    template <class T>
    void run(QCoro::Task<T> task) {
        auto out = start(std::move(task));
        ASSERT_TRUE(finish(out));
        ASSERT_FALSE(out->error);
    }

    testing::ScriptedScreens screens;
    HttpFixture http;
    testing::FakeTransport transport;
    VirtualClock clock;
    RigController rig{transport, clock};
    MemoryPresetStore store;
    std::unique_ptr<Server> server;
    std::unique_ptr<Account> account;
    std::optional<LibraryItem> octaver;
    std::unique_ptr<GearList> library;
    std::unique_ptr<PresetBook> book;
    AccountScope scope;
    QQuickItem view;
    PresetsDialogModel model;
};

TEST_F(PresetsOnlineTest, theFirstOnlineShowsTheSpinnerThenTheRowsOverPagesOrTheEmptyText) {
    ASSERT_TRUE(model.signedIn());
    EXPECT_FALSE(model.online());
    // Nothing is fetched until "Online" is chosen.
    EXPECT_TRUE(http.requests().size() == 1u);
    // The first page is held back so that the loading state can be seen before release(). Its
    // "next" of "c2" must lead to a second request with after=c2, whose null "next" ends the
    // paging.
    http.rule(Json{{"method", "GET"}, {"path", "/api/v1/presets?limit=100"}, {"status", 200}, {"hold", true},
                   {"json", {{"presets", {onlineJson("o1", "Clean", {octaver->asset}, 1)}}, {"next", "c2"}}}});
    http.reply("GET", "/presets?limit=100&after=c2", 200,
               Json{{"presets", {onlineJson("o2", "Lead", {"a", "b"})}}, {"next", nullptr}});
    model.chooseOnline(true);
    EXPECT_TRUE(model.online());
    EXPECT_EQ(model.onlineViewName(), "loading");
    http.release();
    ASSERT_TRUE(testing::waitUntil([&] { return model.onlineView() == OnlineView::rows; }));
    const QVariantList rows = model.onlineRows();
    // One row from each page, in the order of the pages.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toMap().value("name"), "Clean");
    EXPECT_EQ(rows[0].toMap().value("facts"), "1 block  ·  1 snapshot");
    EXPECT_EQ(rows[1].toMap().value("facts"), "2 blocks");

    // Choosing again fetches again; an empty list shows the empty text.
    http.reply("GET", "/presets?limit=100", 200, Json{{"presets", Json::array()}, {"next", nullptr}});
    model.chooseOnline(false);
    EXPECT_FALSE(model.online());
    chooseOnline(OnlineView::empty);
    // One first-page request for each time Online was chosen; going back to the device list added
    // none.
    EXPECT_EQ(requestsTo("/api/v1/presets?limit=100"), 2u);
}

TEST_F(PresetsOnlineTest, aFailedFetchShowsItsTextAndTryAgainThenTheRows) {
    http.reply("GET", "/presets?limit=100", 503, Json{{"error", {{"code", "unavailable"}}}});
    chooseOnline(OnlineView::failure);
    EXPECT_EQ(model.onlineView(), OnlineView::failure);
    // Only the presence of a text is checked, so its wording can change without touching this
    // test.
    EXPECT_FALSE(model.onlineFailure().isEmpty());
    http.reply("GET", "/presets?limit=100", 200, Json{{"presets", {onlineJson("o1", "Clean")}}, {"next", nullptr}});
    // Fetches again while Online stays chosen; the success must also clear the failure text.
    model.refreshOnline();
    ASSERT_TRUE(testing::waitUntil([&] { return model.onlineView() == OnlineView::rows; }));
    EXPECT_TRUE(model.onlineFailure().isEmpty());
}

TEST_F(PresetsOnlineTest, downloadingOverASameNameAsksAndKeepsItsIdAndNamesTheMissingBlocks) {
    // Lower case here against "Clean" online: the two must still count as the same name.
    keep("local1", "clean");
    // Blocks 1 and 3 use the octaver from the library, while 2 and 4 name assets it lacks. The
    // message counts blocks from one, hence "block 2, 4".
    http.reply("GET", "/presets?limit=100", 200,
               Json{{"presets", {onlineJson("o1", "Clean", {octaver->asset, "aaaaaaaaaaaaaaaa", octaver->asset, "bbbbbbbbbbbbbbbb"}),
                                 onlineJson("o2", "New")}},
                    {"next", nullptr}});
    chooseOnline();
    const std::vector<OnlinePreset> online = *model.shelf()->presets();
    // A no keeps the device preset as it was.
    screens.asks->confirms = {false, true};
    // Takes the first scripted answer, the no. The device preset still has its single block, where
    // the online one has four.
    run(model.downloadFlow(online[0]));
    EXPECT_EQ(screens.asks->asked.back().text, "A preset “Clean” is on this device. Replace it with the online one?");
    EXPECT_EQ(book->presets()[0].setup.blocks.size(), 1u);
    run(model.downloadFlow(online[0]));
    ASSERT_EQ(book->presets().size(), 1u);
    // The replaced preset keeps the device id and takes the online spelling of the name.
    EXPECT_EQ(book->presets()[0].id, "local1");
    EXPECT_EQ(book->presets()[0].name, "Clean");
    EXPECT_EQ(screens.bar->shown.back(),
              "“Clean” is on this device. Not on this device: the gear of block 2, 4. The preset loads once it is here.");
    // Without a namesake: no question, a new preset, the short message.
    const std::size_t asked = screens.asks->asked.size();
    run(model.downloadFlow(online[1]));
    EXPECT_EQ(screens.asks->asked.size(), asked);
    EXPECT_EQ(book->presets().size(), 2u);
    EXPECT_EQ(screens.bar->shown.back(), "“New” is on this device.");
    // Neither download makes a preset the active one.
    EXPECT_EQ(book->activeId(), std::nullopt);
}

TEST_F(PresetsOnlineTest, deletingOnlineKeepsTheDevicePresetsAndPuttingOnlineTells) {
    keep("local1", "Clean");
    http.reply("GET", "/presets?limit=100", 200, Json{{"presets", {onlineJson("o1", "Clean")}}, {"next", nullptr}});
    chooseOnline();
    // A copy, because the delete takes the entry out of the shelf's list.
    const OnlinePreset first = model.shelf()->presets()->front();
    screens.asks->confirms = {true};
    http.rule(Json{{"method", "DELETE"}, {"path", "/api/v1/presets/o1"}, {"status", 204}});
    run(model.deleteOnlineFlow(first));
    EXPECT_EQ(screens.asks->asked.back().text, "Delete “Clean” online? The presets on this device stay.");
    // The scripted list request would still return o1, so the empty view comes from dropping the
    // deleted entry and not from a new fetch.
    EXPECT_EQ(model.onlineView(), OnlineView::empty);
    ASSERT_EQ(book->presets().size(), 1u);
    EXPECT_EQ(book->presets()[0].name, "Clean");
    EXPECT_TRUE(screens.bar->shown.empty());

    // Put online: no question, the copy joins the list, and the message.
    const std::size_t asked = screens.asks->asked.size();
    // The server's answer carries its own id, o9. The delete further down goes to that id, so the
    // shelf must hold the server's copy and not the device's "local1".
    http.reply("POST", "/presets", 201, Json{{"preset", onlineJson("o9", "Clean", {octaver->asset})}});
    run(model.putOnlineFlow(book->presets()[0]));
    EXPECT_EQ(screens.asks->asked.size(), asked);
    EXPECT_EQ(screens.bar->shown.back(), "“Clean” is online. Its captures and circuits stay on this device.");
    EXPECT_EQ(model.onlineView(), OnlineView::rows);
    // A server failure of a delete shows its text.
    screens.asks->confirms = {true};
    http.reply("DELETE", "/presets/o9", 500, Json{{"error", {{"code", "boom"}}}});
    run(model.deleteOnlineFlow(model.shelf()->presets()->front()));
    // The first message came from putting the preset online, the second is the failure's text.
    EXPECT_EQ(screens.bar->shown.size(), 2u);
}

TEST_F(PresetsOnlineTest, signingOutGoesBackToTheDeviceListAndRemovesPutOnline) {
    keep("local1", "Clean");
    const S texts(false);
    // Builds the first device row's menu anew at each call, so the same check serves before and
    // after signing out.
    auto menu = [&] {
        std::vector<QString> out;
        for (const MenuChoice& entry : model.rows(false).front().menu(texts)) out.push_back(entry.value);
        return out;
    };
    EXPECT_EQ(menu(), (std::vector<QString>{"rename", "duplicate", "export", "online", "delete"}));
    http.reply("GET", "/presets?limit=100", 200, Json{{"presets", Json::array()}, {"next", nullptr}});
    chooseOnline(OnlineView::empty);
    // With "prefix" the rule answers every DELETE whose path begins this way.
    http.rule(Json{{"method", "DELETE"}, {"prefix", true}, {"path", "/api/v1/session"}, {"status", 204}});
    run(account->signOut());
    EXPECT_FALSE(model.signedIn());
    // Online was still chosen when the session ended, so the model has to leave it by itself.
    EXPECT_FALSE(model.online());
    EXPECT_EQ(menu(), (std::vector<QString>{"rename", "duplicate", "export", "delete"}));
}

}  // namespace
}  // namespace ondrel::app
