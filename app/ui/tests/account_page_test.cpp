// The account page, offscreen, over a real account and progress sync talking to a scripted HTTP
// server on loopback.
#include "app/lessons/progress.hpp"
#include "app/rig/preset_store_io.hpp"
#include "app/server/account.hpp"
#include "app/server/progress_sync.hpp"
#include "app/server/tests/http_fixture.hpp"
#include "app/ui/account/account_page.hpp"
#include "app/ui/account/account_scope.hpp"
#include "app/ui/tests/view_fixture.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace ondrel::app {
namespace {

using testing::net::finish;
using testing::HttpFixture;
using testing::net::start;

// Types the text into the window's focus item, one key press per character (QTest types whole
// strings into widgets only).
void typeKeys(QWindow* window, const QString& text) {
    // The keys go to the window and no item is named, so a test that finds the text in a field
    // also proves that field had the focus. QChar::toLatin1 gives 0 for a character outside
    // Latin-1, so the texts typed must stay within it.
    for (const QChar c : text) QTest::keyClick(window, c.toLatin1());
}

// A test first calls showPage, then queues the server's answers, and only then lets the model or a
// key press send something. The account, progress and sync are the real classes; the store is in
// memory, and http answers in place of the server.
class AccountPageTest : public testing::ViewTest {
  protected:
    // The order follows the dependencies: the account needs the server, and the sync is built from
    // the account and the progress. The base goes first.
    void SetUp() override {
        ViewTest::SetUp();
        server = Server::at(http.base());
        account = std::make_unique<Account>(server.get(), store);
        progress = std::make_unique<Progress>(store);
        sync = std::make_unique<ProgressSync>(*account, *progress, store, clock);
    }
    // The page holds plain pointers to the account and the sync, so both must still exist while
    // the base takes the view down. The sync goes next, ahead of the objects it was built from.
    void TearDown() override {
        ViewTest::TearDown();
        sync.reset();
    }
    // Returns null when the QML gives no item or its model is of another type, so callers assert
    // on the result before using it. The page is created without an account and gets it through
    // its properties; settle comes before the model is read, so that it is read after the page has
    // reacted to them.
    AccountPageModel* showPage() {
        QQuickItem* page = show("AccountPage { objectName: \"page\"; anchors.fill: parent }");
        if (page == nullptr) return nullptr;
        // 640 is wider than both the 360 of the signed-out card and the 480 of the signed-in
        // column, so the width checks measure the page's own limits and not the window.
        root->setWidth(640);
        root->setHeight(480);
        // The explicit QObject* makes the variant hold the base pointer instead of an Account*.
        // The fixture's unique_ptr stays the owner.
        page->setProperty("account", QVariant::fromValue<QObject*>(account.get()));
        page->setProperty("sync", QVariant::fromValue<QObject*>(sync.get()));
        settle();
        return qobject_cast<AccountPageModel*>(page->property("model").value<QObject*>());
    }
    // Both answers are queued before the submission, because signing in also starts a progress
    // sync. finish waits for the submission only: the sync request may still be on its way, so a
    // test that counts requests must wait for two. An ASSERT failing in here leaves this helper
    // but not the calling test.
    void signIn(AccountPageModel& model) {
        http.reply("POST", "/sessions", 200, Json{{"token", "t"}, {"expires_at", "2099-01-01T00:00:00Z"}});
        http.reply("POST", "/progress/sync", 200, Json::object());
        model.setEmail(QStringLiteral("a@b.c"));
        model.setPassword(QStringLiteral("long enough pw"));
        auto out = start(model.submitted());
        ASSERT_TRUE(finish(out));
        settle();
    }
    // Items of the page, then of the window (the dialogs sit in the window's overlay).
    QQuickItem* item(const char* name) {
        const QString key = QString::fromLatin1(name);
        if (QQuickItem* found = root ? root->findChild<QQuickItem*>(key) : nullptr) return found;
        // The search starts one level above the content item when there is one, so that the
        // content item's siblings are covered as well.
        QQuickItem* top = window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
        return inTree(top, key);
    }
    // An item below top in the visual tree, by its name.
    static QQuickItem* inTree(QQuickItem* top, const QString& key) {
        // The walk is depth first and the first match wins, each child being compared before its
        // own subtree. The top item itself is not compared.
        for (QQuickItem* child : top->childItems()) {
            if (child->objectName() == key) return child;
            if (QQuickItem* found = inTree(child, key)) return found;
        }
        return nullptr;
    }
    QString textOf(const char* name) {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QStringLiteral("<none>");
    }
    // QQuickItem::isVisible is also false when an ancestor is hidden, so hiding a whole form hides
    // its parts here too. An item that does not exist counts as not shown.
    bool shown(const char* name) {
        QQuickItem* found = item(name);
        return found != nullptr && found->isVisible();
    }

    // Members are destroyed from the last to the first, so this order matters: the progress,
    // account and server go before the store, and the HTTP fixture they talk to goes last.
    HttpFixture http;
    VirtualClock clock;
    MemoryPresetStore store;
    std::unique_ptr<Server> server;
    std::unique_ptr<Account> account;
    std::unique_ptr<Progress> progress;
    std::unique_ptr<ProgressSync> sync;
};

TEST_F(AccountPageTest, ACodeArrivingSignedOutOpensTheCreationForm) {
    AccountPageModel* model = showPage();
    ASSERT_TRUE(model);
    EXPECT_FALSE(model->creating());
    EXPECT_FALSE(shown("account-invite"));
    // The code comes in lower case with a space; the field below shows it in upper case with a
    // hyphen after the fifth character.
    account->openInvite(QStringLiteral("abcde fghjk"));
    settle();
    EXPECT_TRUE(model->creating());
    EXPECT_TRUE(shown("account-invite"));
    EXPECT_EQ(textOf("account-invite-input"), QStringLiteral("ABCDE-FGHJK"));
    // The page has taken the code from the account, so the same one does not open the form a
    // second time.
    EXPECT_EQ(account->pendingInvite(), std::nullopt);
    EXPECT_EQ(textOf("account-submit"), QStringLiteral("Create an account"));
    // The signed-out card is at most 360 wide.
    EXPECT_EQ(rectOf(item("account-card")).width(), 360);
}

TEST_F(AccountPageTest, FieldErrorsGoUnderTheirFieldsAndOtherFailuresAboveTheButton) {
    AccountPageModel* model = showPage();
    ASSERT_TRUE(model);
    // The details map a field name to a list of messages. The page shows its own wording for them:
    // "should be at least 10 characters" becomes "At least 10 characters." under the password.
    http.reply("POST", "/sessions", 422,
               Json{{"error",
                     {{"code", "invalid"},
                      {"details", {{"email", {"is not an email address"}}, {"password", {"should be at least 10 characters"}}}}}}});
    model->setEmail(QStringLiteral("nope"));
    model->setPassword(QStringLiteral("short"));
    auto first = start(model->submitted());
    ASSERT_TRUE(finish(first));
    settle();
    EXPECT_EQ(textOf("account-email-error"), QStringLiteral("This is not an email address."));
    EXPECT_EQ(textOf("account-password-error"), QStringLiteral("At least 10 characters."));
    EXPECT_TRUE(shown("account-email-error"));
    // With each complaint placed under its field, the general line stays hidden.
    EXPECT_FALSE(shown("account-failure"));

    // This answer has a code but no details, so it belongs to no field and goes to the general
    // line. The same address and password are sent again, and the field errors of the first
    // attempt must be gone afterwards.
    http.reply("POST", "/sessions", 401, Json{{"error", {{"code", "invalid_credentials"}}}});
    auto second = start(model->submitted());
    ASSERT_TRUE(finish(second));
    settle();
    EXPECT_TRUE(shown("account-failure"));
    EXPECT_EQ(textOf("account-failure"), QStringLiteral("The address or the password is wrong."));
    EXPECT_FALSE(shown("account-email-error"));
    EXPECT_FALSE(shown("account-password-error"));
    // Choosing the other form clears both; the fields keep their contents.
    model->choose(true);
    EXPECT_EQ(model->failure(), QString());
    EXPECT_EQ(model->email(), QStringLiteral("nope"));
}

TEST_F(AccountPageTest, SubmitIsDisabledWhileBusyAndThePasswordGoesAfterSignIn) {
    AccountPageModel* model = showPage();
    ASSERT_TRUE(model);
    // "hold" keeps the answer back until http.release(), which leaves the page busy for as long as
    // the test needs. A rule is given the full path, while reply is called with it lacking
    // /api/v1.
    http.rule(Json{{"path", "/api/v1/sessions"}, {"hold", true}, {"json", {{"token", "t"}, {"expires_at", "2099-01-01T00:00:00Z"}}}});
    http.reply("POST", "/progress/sync", 200, Json::object());
    model->setEmail(QStringLiteral("me@example.com"));
    model->setPassword(QStringLiteral("long enough pw"));
    EXPECT_TRUE(item("account-submit")->isEnabled());
    auto out = start(model->submitted());
    // The request has to reach the server before the button is checked; otherwise the check could
    // run before the page is busy.
    ASSERT_TRUE(http.waitForRequests(1));
    settle();
    EXPECT_FALSE(item("account-submit")->isEnabled());
    // The release must come before finish, which would otherwise wait for an answer that is being
    // held.
    http.release();
    ASSERT_TRUE(finish(out));
    settle();
    EXPECT_TRUE(model->signedIn());
    // The password is cleared both in the model and, as checked below, in the field, while the
    // address is kept.
    EXPECT_EQ(model->password(), QString());
    EXPECT_EQ(model->email(), QStringLiteral("me@example.com"));
    EXPECT_EQ(textOf("account-password-input"), QString());

    // The signed-in column is 480 wide, with the address.
    EXPECT_TRUE(shown("account-column"));
    EXPECT_FALSE(shown("account-signed-out"));
    EXPECT_EQ(rectOf(item("account-column")).width(), 480);
    EXPECT_EQ(textOf("account-address"), QStringLiteral("Signed in as me@example.com"));
    // A code arriving signed in changes nothing visible.
    account->openInvite(QStringLiteral("ABCDEFGHJK"));
    settle();
    EXPECT_TRUE(shown("account-column"));
    // The code is taken although no form opens, so it is not left waiting for a later sign-out.
    EXPECT_EQ(account->pendingInvite(), std::nullopt);
}

TEST_F(AccountPageTest, TheSyncStateLineWaitsForTheFirstRun) {
    AccountPageModel* model = showPage();
    ASSERT_TRUE(model);
    // Sign in with the sync's run held, so its state can be seen before it ends.
    http.reply("POST", "/sessions", 200, Json{{"token", "t"}, {"expires_at", "2099-01-01T00:00:00Z"}});
    http.rule(Json{{"path", "/api/v1/progress/sync"}, {"hold", true}, {"json", Json::object()}});
    model->setEmail(QStringLiteral("a@b.c"));
    model->setPassword(QStringLiteral("pw"));
    auto out = start(model->submitted());
    // The submission finishes while the sync's answer is still held, so signing in does not wait
    // for the sync.
    ASSERT_TRUE(finish(out));
    // The two requests are the sign-in and the held sync; once both have arrived the state line
    // must show a run in progress.
    ASSERT_TRUE(http.waitForRequests(2));
    settle();
    EXPECT_EQ(textOf("sync-state"), QStringLiteral("Synchronising…"));
    http.release();
    // The loop polls in steps of 20 ms for at most 10 s. qWait runs the event loop, without which
    // the released answer would not be handled. On a timeout the loop just ends and the text check
    // fails.
    QElapsedTimer waited;
    waited.start();
    while (sync->syncing() && waited.elapsed() < 10'000) QTest::qWait(20);
    settle();
    EXPECT_EQ(textOf("sync-state"), QStringLiteral("Up to date."));
    // Turning the sync off hides its state line but leaves the button that erases the progress on
    // the server.
    model->setSyncProgress(false);
    settle();
    EXPECT_FALSE(shown("sync-state"));
    EXPECT_TRUE(shown("erase-server-progress"));
}

TEST_F(AccountPageTest, DeleteNeedsTheBoxAndAPassword) {
    // All four combinations are checked: only a ticked box together with a password that is not
    // empty allows the deletion.
    EXPECT_FALSE(AccountPageModel::deleteAllowed(false, QString()));
    EXPECT_FALSE(AccountPageModel::deleteAllowed(true, QString()));
    EXPECT_FALSE(AccountPageModel::deleteAllowed(false, QStringLiteral("pw")));
    EXPECT_TRUE(AccountPageModel::deleteAllowed(true, QStringLiteral("pw")));

    AccountPageModel* model = showPage();
    ASSERT_TRUE(model);
    signIn(*model);
    // A refused deletion says why and stays signed in; a done one shows its notice signed out.
    http.reply("DELETE", "/account", 403, Json{{"error", {{"code", "invalid_credentials"}}}});
    auto refused = start(model->deleted(QStringLiteral("wrong")));
    ASSERT_TRUE(finish(refused));
    settle();
    EXPECT_TRUE(shown("account-told"));
    // The text is the one a refused sign-in gives with status 401, although this is a 403 to
    // another path: both answers carry the code invalid_credentials.
    EXPECT_EQ(textOf("account-told"), QStringLiteral("The address or the password is wrong."));
    EXPECT_TRUE(account->signedIn());
    http.rule(Json{{"method", "DELETE"}, {"path", "/api/v1/account"}, {"status", 204}});
    auto done = start(model->deleted(QStringLiteral("right")));
    ASSERT_TRUE(finish(done));
    settle();
    EXPECT_TRUE(shown("account-signed-out"));
    EXPECT_TRUE(shown("account-deleted"));
    EXPECT_EQ(model->noticeText(), QStringLiteral("The account was deleted. Everything on this device stays."));
}

// Both dialogs of the signed-in view open from their buttons over the page; Escape closes each
// without a request. The deletion dialog's password field has the keyboard as it opens.
TEST_F(AccountPageTest, TheEraseAndDeletionDialogsOpenFromTheirButtonsAndEscapeSendsNothing) {
    AccountPageModel* model = showPage();
    ASSERT_TRUE(model);
    signIn(*model);
    // The sign-in and its sync must both have arrived before the count is taken, or a late sync
    // request would look like one sent by a dialog.
    ASSERT_TRUE(http.waitForRequests(2));
    const std::size_t sent = http.requests().size();
    // Each pair is a button and an item inside the dialog it opens; whether that item is visible
    // tells whether the dialog is open.
    for (const auto& [button, inside] : {std::pair{"erase-server-progress", "erase-server-confirm"},
                                         std::pair{"account-delete", "delete-password"}}) {
        QQuickItem* opener = item(button);
        ASSERT_NE(opener, nullptr) << button;
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, rectOf(opener).center().toPoint());
        settle();
        ASSERT_TRUE(shown(inside)) << button << " opened no dialog";
        // The names are plain char pointers, so one side is made a std::string to compare the text
        // and not the addresses.
        if (std::string(inside) == "delete-password") {
            EXPECT_TRUE(item(inside)->hasActiveFocus());
            typeKeys(window.get(), QStringLiteral("pw typed"));
            EXPECT_EQ(textOf(inside), QStringLiteral("pw typed"));
        }
        QTest::keyClick(window.get(), Qt::Key_Escape);
        settle();
        EXPECT_FALSE(shown(inside)) << "Escape left " << button << "'s dialog open";
    }
    // A request sent by mistake gets 100 ms to reach the server before the counts are compared.
    QTest::qWait(100);
    EXPECT_EQ(http.requests().size(), sent);
    EXPECT_TRUE(account->signedIn());
}

// Signed out, the address field has the keyboard as the page shows and as the form changes, and
// Enter in the invitation field sends the form.
TEST_F(AccountPageTest, TheAddressFieldTakesTheKeyboardAndEnterInTheInvitationSends) {
    AccountPageModel* model = showPage();
    ASSERT_TRUE(model);
    QQuickItem* page = item("page");
    // Hiding the page and showing it again makes it appear with its account already set, which was
    // not so when showPage created it.
    page->setVisible(false);
    settle();
    page->setVisible(true);
    settle();
    EXPECT_TRUE(item("account-email-input")->hasActiveFocus());
    typeKeys(window.get(), QStringLiteral("me@example.com"));
    EXPECT_EQ(model->email(), QStringLiteral("me@example.com"));
    QTest::keyClick(window.get(), Qt::Key_Tab);
    EXPECT_TRUE(item("account-password-input")->hasActiveFocus());
    // Clicking the other form leaves the keyboard in the address field, not on the button.
    QQuickItem* create = item("account-form-create");
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, rectOf(create).center().toPoint());
    settle();
    EXPECT_TRUE(model->creating());
    EXPECT_TRUE(item("account-email-input")->hasActiveFocus());
    // The space is a probe: on a focused button it would press it, while in the address field it
    // only adds the trailing space expected below.
    QTest::keyClick(window.get(), Qt::Key_Space);
    EXPECT_TRUE(model->creating()) << "a space pressed the form's button";
    EXPECT_EQ(model->email(), QStringLiteral("me@example.com "));

    // The password was never filled in, yet Enter still sends the form, and the refusal comes from
    // this answer.
    http.reply("POST", "/accounts", 422, Json{{"error", {{"code", "invalid"}, {"details", {{"invite", {"has expired"}}}}}}});
    QQuickItem* invite = item("account-invite-input");
    invite->forceActiveFocus();
    typeKeys(window.get(), QStringLiteral("abcde-fghjk"));
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(http.waitForRequests(1));
    // The fixture records a request's body as text inside its own JSON, so it is parsed once more.
    // Nothing was sent before, so the first request is this one.
    const Json sentBody = Json::parse(http.requests().front()["body"].get<std::string>());
    // The server gets the code in upper case without the hyphen: "abcde-fghjk" goes out as
    // "ABCDEFGHJK".
    EXPECT_EQ(sentBody["invite"], "ABCDEFGHJK");
    // Enter started the submission inside the page, so the test has no task to finish and polls
    // for the error instead.
    QElapsedTimer waited;
    waited.start();
    while (model->inviteError().isEmpty() && waited.elapsed() < 10'000) QTest::qWait(20);
    EXPECT_EQ(model->inviteError(), QStringLiteral("This invitation has expired."));
}

TEST_F(AccountPageTest, TheScopeCarriesTheAccountDown) {
    QQuickItem* top = show("AccountScope { objectName: \"scope\"; Item { Item { objectName: \"deep\" } } }");
    ASSERT_TRUE(top);
    top->setProperty("account", QVariant::fromValue<QObject*>(account.get()));
    QObject* deep = root->findChild<QObject*>(QStringLiteral("deep"));
    ASSERT_TRUE(deep);
    // The item lies two levels below the scope with a plain Item between, so the lookup has to
    // climb past parents that are no scope.
    EXPECT_EQ(AccountScope::maybeOf(deep), account.get());
    // This item has no parent, so the climb finds no scope and the result is null.
    QQuickItem outside;
    EXPECT_EQ(AccountScope::maybeOf(&outside), nullptr);
    int told = 0;
    // Connected after the account was set, the counter sees only what follows: the scope signals a
    // change inside the same account, not just a new account.
    QObject::connect(qobject_cast<AccountScope*>(top), &AccountScope::accountChanged, [&] { ++told; });
    account->openInvite(QStringLiteral("X"));
    EXPECT_EQ(told, 1);
}

}  // namespace
}  // namespace ondrel::app
