// The shell's state and rules without a window: the restored and chosen section with its "shell"
// record, the progress sync, invite links, the layout of its parts and the rail's engine line.
#include "app/rig/tests/wait_until.hpp"
#include "app/engine/mock_engine.hpp"
#include "app/engine/process_transport.hpp"
#include "app/l10n/strings.hpp"
#include "app/ui/shell_record.hpp"
#include "app/ui/tests/app_shell_fixture.hpp"
#include "app/ui/accompaniment/accompaniment_page.hpp"
#include "app/accompaniment/arrangement_book.hpp"

#include "app/engine/tests/qt_app.hpp"
#include "test_build.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>

namespace ondrel::app {
namespace {

using testing::waitUntil;

using testing::ShellWorld;

// processEvents handles what is pending and does not wait. Several rounds are run because handling
// one event can queue another, as when a held store read resumes after its zero timer.
void turn() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// As a base class it is constructed before the members of the fixture, so the Qt application
// exists before the shell is built.
struct QtFirst {
    QtFirst() { testing::ensureQtApp(); }
};

// The fixture brings one shell. Tests that compare several starts make their own shells, each with
// its own world.
class ShellStateTest : public ::testing::Test, QtFirst {
  protected:
    // services() hands out plain pointers into the world, so the world must live as long as the
    // shell works with it. The turns let the stored section be read before the test looks.
    void start(ShellWorld& world) {
        shell.start(world.services());
        turn();
    }
    AppShellBase shell;
};

TEST_F(ShellStateTest, FirstStartShowsTheRigOnTheDarkBackdrop) {
    ShellWorld world;
    start(world);
    // No section is chosen, which differs from having chosen the rig: section() is empty while the
    // shown index falls back to 0.
    EXPECT_FALSE(shell.section());
    EXPECT_EQ(shell.shownIndex(), 0);
    EXPECT_FALSE(shell.daylight());
    EXPECT_FALSE(shell.onAccount());
    // Starting writes nothing; a record appears only once a section is chosen.
    EXPECT_TRUE(world.shellWrites().empty());
    const QVariantList sections = shell.sections();
    ASSERT_EQ(sections.size(), 6);
    QStringList keys;
    for (const QVariant& s : sections) keys << s.toMap().value("key").toString();
    // The order fixes the indices used in these tests: lessons is 1, guitar 3, voice 4 and tools
    // 5. The account is not among the sections.
    EXPECT_EQ(keys, QStringList({"rig", "lessons", "achievements", "guitar", "voice", "tools"}));
    EXPECT_EQ(shell.pages().size(), 6);  // no account without a server
}

TEST_F(ShellStateTest, ChoosingLessonsStoresItEveryTimeAndAsksTheSync) {
    ShellWorld world;
    start(world);
    shell.select("lessons");
    turn();
    EXPECT_EQ(shell.shownIndex(), 1);
    EXPECT_TRUE(shell.daylight());
    ASSERT_EQ(world.shellWrites().size(), 1u);
    EXPECT_EQ(world.shellWrites()[0], (Json{{"section", "lessons"}}));
    EXPECT_EQ(world.sync.asked, 1);
    // Choosing the section already shown is not skipped: it writes a second record and asks the
    // sync again.
    shell.select("lessons");
    turn();
    EXPECT_EQ(world.shellWrites().size(), 2u);
    EXPECT_EQ(world.sync.asked, 2);
    // Another section is stored too, without asking the sync.
    shell.select("tools");
    turn();
    EXPECT_EQ(world.shellWrites().back(), (Json{{"section", "tools"}}));
    EXPECT_EQ(world.sync.asked, 2);
}

TEST_F(ShellStateTest, AStoredSectionRestoresUnlessTheUserChoseFirst) {
    {
        ShellWorld world;
        // Writing through inner goes past ShellStore's own writeData, so the prepared record is
        // not counted among the shell's writes.
        world.store.inner.writeData("shell", std::make_shared<const Json>(Json{{"section", "voice"}}));
        AppShellBase restored;
        restored.start(world.services());
        turn();
        EXPECT_EQ(restored.section(), QString("voice"));
        EXPECT_EQ(restored.shownIndex(), 4);
        EXPECT_TRUE(restored.daylight());
    }
    {
        ShellWorld world;
        world.store.inner.writeData("shell", std::make_shared<const Json>(Json{{"section", "voice"}}));
        // The read now waits for a zero timer, so it cannot end before select is called. Without
        // the delay the in-memory read could finish inside start, and the choice would no longer
        // come first.
        world.store.slowReads = true;
        AppShellBase chosen;
        chosen.start(world.services());
        chosen.select("guitar");  // before the record is read
        turn();
        // The record still says "voice" when its read ends, but a section the user has already
        // chosen is not replaced.
        EXPECT_EQ(chosen.section(), QString("guitar"));
        EXPECT_EQ(chosen.shownIndex(), 3);
    }
}

TEST_F(ShellStateTest, RecordsThatShowTheRig) {
    // An account section without a server, a key that names no section, a record that is not
    // a text, and a store that cannot read: each leaves the rig shown.
    const std::vector<Json> records{{{"section", "account"}}, {{"section", "studio"}}, {{"section", 3}}, Json::array()};
    // Each record gets a fresh world and shell, so no result can come from the one before.
    for (const Json& record : records) {
        ShellWorld world;
        world.store.inner.writeData("shell", std::make_shared<const Json>(record));
        AppShellBase restored;
        restored.start(world.services());
        turn();
        EXPECT_EQ(restored.shownIndex(), 0) << record.dump();
        EXPECT_FALSE(restored.onAccount()) << record.dump();
        EXPECT_FALSE(restored.daylight()) << record.dump();
    }
    ShellWorld world;
    // readData throws here. The exception must not leave the shell, which goes on as if nothing
    // were stored.
    world.store.failReads = true;
    AppShellBase failing;
    failing.start(world.services());
    turn();
    EXPECT_FALSE(failing.section());
    EXPECT_EQ(failing.shownIndex(), 0);
}

TEST(ShellRecordTest, ReadsWhatTheShellWritesAndSaysWhyItRefusesTheRest) {
    const ShellRecord written{QStringLiteral("voice")};
    // The record passes through text, written compactly and parsed again, so the check covers the
    // stored form and not just the object. The result holds either the record or a text with the
    // reason for refusing it.
    const auto read = readShellRecord(Json::parse(writeCompact(written.toJson())));
    ASSERT_TRUE(std::holds_alternative<ShellRecord>(read));
    EXPECT_EQ(std::get<ShellRecord>(read), written);
    // Other keys are left alone; a key that names no section is the shell's to judge.
    const auto extra = readShellRecord(Json::parse(R"({"section":"studio","width":3})"));
    ASSERT_TRUE(std::holds_alternative<ShellRecord>(extra));
    EXPECT_EQ(std::get<ShellRecord>(extra).section, QString("studio"));

    // The reason names the type that was found, so 3 gives "number". A null section is reported as
    // missing, exactly like an absent key.
    const std::vector<std::pair<const char*, std::string>> refused{
        {R"([{"section":"voice"}])", "the shell record is array, expected an object"},
        {R"("voice")", "the shell record is string, expected an object"},
        {R"({})", R"(missing "section")"},
        {R"({"section":null})", R"(missing "section")"},
        {R"({"section":3})", R"("section" is number, expected a text)"},
        {R"({"section":["voice"]})", R"("section" is array, expected a text)"},
    };
    for (const auto& [text, reason] : refused) {
        const auto refusal = readShellRecord(Json::parse(text));
        ASSERT_TRUE(std::holds_alternative<std::string>(refusal)) << text;
        EXPECT_EQ(std::get<std::string>(refusal), reason) << text;
    }
}

TEST_F(ShellStateTest, AnInviteAtStartOpensTheAccountOnlyWithAServer) {
    {
        ShellWorld world(true);
        world.invites.code = "INV-42";
        AppShellBase withServer;
        withServer.start(world.services());
        // There is no turn() before this check: the account must be showing when start returns,
        // not after a later event.
        EXPECT_TRUE(withServer.onAccount());  // at the first build
        EXPECT_TRUE(withServer.daylight());
        // The account's index comes after the six sections, which take 0 to 5.
        EXPECT_EQ(withServer.visibleIndex(), 6);
        EXPECT_EQ(world.account.pending, QString("INV-42"));
        // The fake's openInvite would fill both pending and opened, so an empty list shows that
        // the code came through setPendingInvite.
        EXPECT_TRUE(world.account.opened.empty());  // set without notifying
        // The code is cleared once it is handed over, so it is not delivered twice.
        EXPECT_FALSE(world.invites.code);
        turn();
        EXPECT_TRUE(world.shellWrites().empty());  // not stored
        EXPECT_EQ(withServer.pages().size(), 7);
    }
    {
        ShellWorld world(false);
        world.invites.code = "INV-42";
        AppShellBase without;
        without.start(world.services());
        turn();
        EXPECT_FALSE(without.onAccount());
        EXPECT_EQ(without.shownIndex(), 0);
        EXPECT_EQ(world.invites.code, QString("INV-42"));  // still pending
        EXPECT_FALSE(world.account.pending);
    }
}

TEST_F(ShellStateTest, AnInviteWhileRunningOpensItInTheAccount) {
    ShellWorld world(true);
    world.store.inner.writeData("shell", std::make_shared<const Json>(Json{{"section", "tools"}}));
    start(world);
    ASSERT_EQ(shell.shownIndex(), 5);
    // arrive stores the code and emits changed; the checks below run without a turn, so the shell
    // must react within the signal.
    world.invites.arrive("INV-7");
    EXPECT_EQ(world.account.opened, std::vector<QString>{"INV-7"});
    EXPECT_TRUE(shell.onAccount());
    EXPECT_EQ(shell.visibleIndex(), 6);
    EXPECT_EQ(shell.selectedEntry(), 6);
    EXPECT_FALSE(world.invites.code);
    turn();
    // Opening the account through an invite is not a choice of section, so the stored "tools"
    // stays for the next start.
    EXPECT_TRUE(world.shellWrites().empty());
    // The rail marks the first section meanwhile.
    EXPECT_EQ(shell.shownIndex(), 0);
}

TEST_F(ShellStateTest, ShowingTheAccountStoresItAndAStoredAccountRestoresWithAServer) {
    ShellWorld world(true);
    start(world);
    // Unlike an invite, showing the account this way is stored. It does not ask the sync, which
    // only choosing the lessons does in these tests.
    shell.show("account");
    turn();
    EXPECT_TRUE(shell.onAccount());
    EXPECT_EQ(world.shellWrites().back(), (Json{{"section", "account"}}));
    EXPECT_EQ(world.sync.asked, 0);
    AppShellBase again;
    ShellWorld next(true);
    next.store.inner.writeData("shell", std::make_shared<const Json>(Json{{"section", "account"}}));
    again.start(next.services());
    turn();
    EXPECT_TRUE(again.onAccount());
}

TEST_F(ShellStateTest, TheKeptDataIsMadeAtTheToolsSectionsFirstBuild) {
    ShellWorld world;
    start(world);
    shell.prepareSection("tools");
    // The address is kept to show that preparing the section again returns the same object and
    // does not replace it.
    KeptData* first = &shell.kept();
    shell.prepareSection("tools");
    EXPECT_EQ(&shell.kept(), first);
    EXPECT_EQ(shell.arrangements(), nullptr);  // no arrangement book is registered
}

TEST_F(ShellStateTest, TheGuitarSectionGetsItsPageAndOneArrangementBookAtItsFirstBuild) {
    // The registered pages are shared by the whole process, so they are cleared before and after.
    // A registration left behind would give other tests an arrangement book, where the one above
    // expects none.
    ShellPages::clear();
    registerAccompanimentPage();
    EXPECT_EQ(ShellPages::page("guitar"), QUrl("qrc:/Ondrel/ui/accompaniment/accompaniment_section.qml"));
    ShellWorld world;
    start(world);
    shell.prepareSection("guitar");
    QObject* book = shell.arrangements();
    EXPECT_NE(qobject_cast<accompaniment::ArrangementBook*>(book), nullptr);
    shell.prepareSection("guitar");
    // The second preparation must keep the book, or whatever holds the first pointer would be left
    // with another object than the shell.
    EXPECT_EQ(shell.arrangements(), book);
    ShellPages::clear();
}

// ---- layout ----

TEST(ShellLayout, PartsStandWhereTheRulesPutThem) {
    {
        // The navigation stands 10 from the edges and is 72 wide, so it is 800 - 20 = 780 high and
        // the page begins at 10 + 72 = 82.
        const ShellLayout l = shellLayout({1280, 800}, {});
        EXPECT_FALSE(l.portrait);
        EXPECT_FALSE(l.phone);
        EXPECT_EQ(l.navigationGlass, QRectF(10, 10, 72, 780));
        EXPECT_EQ(l.navigationRadius, 24);
        EXPECT_EQ(l.underMedia, (Insets{82, 0, 0, 0}));
        EXPECT_EQ(l.pageInset, (Insets{82, 0, 0, 0}));
        EXPECT_FALSE(l.tag);
    }
    {
        // The insets are left, top, right, bottom. The bar is 64 high and stands 10 above the
        // bottom inset: its top is at 1280 - 30 - 64 = 1186 and its lower edge at 1250. It adds 64
        // + 10 = 74 to the bottom.
        const Insets P{4, 30, 6, 20};
        const ShellLayout l = shellLayout({800, 1280}, P);
        EXPECT_TRUE(l.portrait);
        EXPECT_FALSE(l.phone);
        EXPECT_EQ(l.navigationGlass, QRectF(10, 1280 - 30 - 64, 780, 64));
        EXPECT_EQ(l.navigationRadius, 32);
        EXPECT_EQ(l.underMedia, (Insets{4, 30, 6, 20 + 74}));
        EXPECT_EQ(l.pageInset, (Insets{0, 0, 0, 20 + 74}));
        // The bottom is 0 because pageInset already contains it; counting it in both would move
        // the page up twice.
        EXPECT_EQ(l.pageMedia, (Insets{4, 30, 6, 0}));
    }
    {
        // The rail starts at 30 + 10 = 40 and 8 + 10 = 18, and its height is 400 - 18 - 22 = 360.
        // The page begins at 40 + 72 = 112. All four insets are in pageInset here, so pageMedia is
        // left empty.
        const Insets P{30, 8, 30, 12};
        const ShellLayout l = shellLayout({800, 400}, P);  // a phone in landscape
        EXPECT_TRUE(l.phone);
        EXPECT_FALSE(l.portrait);
        EXPECT_EQ(l.navigationGlass, QRectF(40, 18, 72, 400 - 18 - 22));
        EXPECT_EQ(l.underMedia, (Insets{112, 8, 30, 12}));
        EXPECT_EQ(l.pageInset, (Insets{112, 8, 30, 12}));
        EXPECT_EQ(l.pageMedia, (Insets{}));
        EXPECT_TRUE(l.tag);
        EXPECT_EQ(l.tagLeft, 50);
        EXPECT_EQ(l.tagTop, 14);
    }
    {
        // The bottom inset adds up to 30 + 74 + 18 = 122: the system's inset, the bar with its
        // gap, and the tag.
        const Insets P{0, 40, 0, 30};
        const ShellLayout l = shellLayout({390, 844}, P);  // a phone in portrait: room for the tag
        EXPECT_TRUE(l.phone);
        EXPECT_EQ(l.pageInset, (Insets{0, 40, 0, 30 + 74 + 18}));
        EXPECT_EQ(l.tagLeft, 26);
        EXPECT_EQ(l.tagBottom, 99);
    }
    // A square window is landscape.
    EXPECT_FALSE(shellLayout({900, 900}, {}).portrait);
}

// ---- the rail's engine line ----

TEST_F(ShellStateTest, TheRevisionShowsAfterTheWelcome) {
    ShellWorld world;
    start(world);
    EXPECT_FALSE(shell.revisionShown());
    EXPECT_EQ(shell.revisionName(), "");
    // The fake transport delivers the welcome within this call, so the line is there without a
    // turn.
    world.welcome(12);
    EXPECT_TRUE(shell.revisionShown());
    // The short name is what follows the space in the engine's full name; the tip keeps all of it.
    EXPECT_EQ(shell.revisionName(), "engine");  // "test engine"
    EXPECT_EQ(shell.revisionLine(), "rev. 12");
    EXPECT_EQ(shell.revisionTip(), "test engine  ·  revision 12");
}

TEST(ShellRevision, FromTheRealHostAndTheSimulatedEngine) {
    testing::ensureQtApp();
    const S english(false), french(true);
    {
        VirtualClock clock;
        MockEngine engine(clock);
        // The simulated engine answers after 10 ms of virtual time, so there is no text until the
        // clock is advanced past that.
        engine.setDelay(Millis{10});
        RigController rig(engine, clock);
        EXPECT_FALSE(revisionText(rig, english));
        clock.advance(Millis{20});
        const auto text = revisionText(rig, english);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->name, "mock");
        EXPECT_EQ(text->revision, "rev. " + QString::number(rig.state().revision));
        EXPECT_EQ(revisionText(rig, french)->revision, "rév. " + QString::number(rig.state().revision));
    }
    const QString path = QStringLiteral(ONDREL_BIN_DIR "/ondrel-studio-host");
    // The skip comes after the simulated engine's checks, so those run even without the host.
    if (!QFile::exists(path)) GTEST_SKIP() << "the engine host is not built";
    std::unique_ptr<ProcessTransport> transport =
        QCoro::waitFor(ProcessTransport::start(path, {QStringLiteral("--silent")}, [](const QString&) {}));
    // A real process answers in real time, so this part needs the real clock and waitUntil in
    // place of advancing a virtual one.
    QtClock clock;
    RigController rig(*transport, clock);
    AppShellBase shell;
    // Only the rig is given; the shell has to start without a store, account, invites or sync.
    ShellServices services;
    services.rig = &rig;
    shell.start(services);
    // The event loop has not run since the controller was made, so the host's welcome has not been
    // handled yet.
    EXPECT_FALSE(shell.revisionShown());
    ASSERT_TRUE(waitUntil([&] { return shell.revisionShown(); }));
    EXPECT_EQ(shell.revisionName(), "0.1.0");
    EXPECT_EQ(shell.revisionLine(), "rev. " + QString::number(rig.state().revision));
    EXPECT_EQ(shell.revisionTip(), "ondrel-studio 0.1.0  ·  revision " + QString::number(rig.state().revision));
}

}  // namespace
}  // namespace ondrel::app
