/*
 * Drives the controller's editing calls against a rig of three blocks: adding, removing, moving,
 * swapping and inspecting blocks, and switching captures after a download. If the engine offers
 * MIDI, an edit that shifts positions is followed by a set_midi_map with the rig set's mappings
 * renumbered. When the engine refuses an asset as unknown, the controller puts the asset and tries
 * the request once more. The tests answer by hand and compare the types of the requests sent since
 * the greeting, so that an extra or a missing one shows. A capture switch adds a wait at its
 * start: it downloads, inspects and then swaps, and the rig may change in between.
 */
#include "app/rig/rig_controller.hpp"
#include "app/rig/tests/controller_fixture.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ondrel::app::testing {
namespace {

const LibraryItem fuzz{Form::pedal, Format::netlist, "Fuzz", "* fuzz netlist\n"};

// Three blocks (ids 10, 11, 12) and rig-set mappings of a control at positions 0 to 3, plus one of
// the controller set at position 2; the engine offers MIDI.
class Editing : public ControllerTest {
  protected:
    void SetUp() override {
        ControllerTest::SetUp();
        greetWith(true);
    }
    void greetWith(bool midi) {
        start();
        Json mappings = Json::array();
        // The source number equals the first position, so a mapping can still be told apart after
        // renumbering. Position 3 lies just past the last block and shows what an edit does to
        // mappings behind the rig.
        for (int p = 0; p < 4; ++p) mappings.push_back(mappingJson(controlTarget(p), "rig", p));
        mappings.push_back(mappingJson(controlTarget(2), "controller", 9));
        greet({.midi = midi},
              stateJson(3, {{.id = 10, .asset = "a0"}, {.id = 11, .asset = "a1"}, {.id = 12, .asset = "a2"}},
                        Json::object(), {{"mappings", mappings}}));
        sentBefore = transport.sent.size();
    }
    // Refers into the mirrored rig, so copy the block before delivering a state that changes the
    // rig. A position past the end throws.
    const Block& block(std::size_t position) const { return rig->state().rig.blocks.at(position); }
    std::vector<std::string> typesSince() const {
        const std::vector<std::string> all = transport.sentTypes();
        return {all.begin() + static_cast<std::ptrdiff_t>(sentBefore), all.end()};
    }
    // The positions of the renumbered mappings in the last request (a "set_midi_map" of the rig set).
    std::vector<std::int64_t> renumbered() const {
        const Json last = transport.last();
        EXPECT_EQ(last["type"], "set_midi_map");
        EXPECT_EQ(last["set"], "rig");
        std::vector<std::int64_t> positions;
        for (const Json& mapping : last["mappings"])
            positions.push_back(mapping["target"]["position"].get<std::int64_t>());
        return positions;
    }
    std::size_t sentBefore = 0;
};

// Without a position the block goes to the end, here 3, so mappings 0 to 2 stay and the one at 3
// becomes 4. The map is sent once the add is answered, and the task ends without waiting for the
// reply to the map.
TEST_F(Editing, addAtTheEndRenumbersMappingsAtAndAfterIt) {
    auto done = startTask(rig->add(fuzz));
    EXPECT_EQ(transport.last().dump(),
              R"({"id":3,"type":"add_block","at":3,"asset":")" + fuzz.asset + R"("})");
    answerLast();
    EXPECT_TRUE(*done);
    EXPECT_EQ(renumbered(), (std::vector<std::int64_t>{0, 1, 2, 4}));
    EXPECT_EQ(typesSince(), (std::vector<std::string>{"add_block", "set_midi_map"}));
}

// The refused add must not renumber anything, so the map goes out once, after the second try. With
// the block going in at 1, position 0 stays and 1, 2 and 3 become 2, 3 and 4.
TEST_F(Editing, addOfAnAssetTheEngineLacksPutsItAndTriesOnce) {
    auto done = startTask(rig->add(fuzz, 1));
    transport.deliver(refusedLine(lastId(), "unknown_asset", "no asset " + fuzz.asset + ": send it first"));
    const Json put = transport.last();
    EXPECT_EQ(put["type"], "put_asset");
    EXPECT_EQ(put["asset"], fuzz.asset);
    EXPECT_EQ(put["name"], "Fuzz");
    EXPECT_EQ(put["format"], "netlist");
    EXPECT_EQ(put["text"], fuzz.text);
    answerLast();
    EXPECT_EQ(transport.last()["type"], "add_block");
    EXPECT_EQ(transport.last()["at"], 1);
    answerLast();
    EXPECT_TRUE(*done);
    EXPECT_EQ(typesSince(),
              (std::vector<std::string>{"add_block", "put_asset", "add_block", "set_midi_map"}));
    EXPECT_EQ(renumbered(), (std::vector<std::int64_t>{0, 2, 3, 4}));
    EXPECT_EQ(rig->takeRefusal(), std::nullopt);  // the first refusal was expected
}

TEST_F(Editing, refusalsOfAnAddShowTheirOwnDetail) {
    struct Case {
        const char* name;
        std::vector<std::string> answers;  // reasons for each request in turn ("" for done)
        std::optional<std::string> shown;
        std::vector<std::string> sent;
    };
    // The texts count the answers, so "refused 2" is the refusal of the put. The refusal that ends
    // the add is the one shown, with no set_midi_map after it; the text of the unknown_asset
    // answer before it must not show.
    const std::vector<Case> cases = {
        {"full", {"full"}, "refused 1", {"add_block"}},
        {"put refused", {"unknown_asset", "bad_asset"}, "refused 2", {"add_block", "put_asset"}},
        {"second try refused",
         {"unknown_asset", "", "full"},
         "refused 3",
         {"add_block", "put_asset", "add_block"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        greetWith(true);
        auto done = startTask(rig->add(fuzz));
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            if (c.answers[i].empty()) {
                answerLast();
            } else {
                transport.deliver(refusedLine(lastId(), c.answers[i], "refused " + std::to_string(i + 1)));
            }
        }
        EXPECT_TRUE(*done);
        EXPECT_EQ(typesSince(), c.sent);
        EXPECT_EQ(rig->takeRefusal(), c.shown);
    }
}

// With position 1 removed, its mapping is dropped and those at 2 and 3 become 1 and 2. The new
// positions alone would not tell which mapping was dropped, so the source number is checked as
// well.
TEST_F(Editing, removeDropsTheRemovedPositionAndShiftsLaterOnes) {
    auto done = startTask(rig->remove(block(1)));
    EXPECT_EQ(transport.last().dump(), R"({"id":3,"type":"remove_block","block":11})");
    answerLast();
    EXPECT_TRUE(*done);
    EXPECT_EQ(renumbered(), (std::vector<std::int64_t>{0, 1, 2}));
    ASSERT_EQ(transport.last()["mappings"].size(), 3u);
    EXPECT_EQ(transport.last()["mappings"][1]["source"]["number"], 2);  // the mapping that was at 2

    Block stranger = block(0);
    // A block the rig does not hold is still sent to the engine, but it has no position here, so
    // there is nothing to renumber by.
    stranger.id = 99;
    const std::size_t sent = transport.sent.size();
    auto gone = startTask(rig->remove(stranger));
    EXPECT_EQ(transport.last()["type"], "remove_block");
    answerLast();
    EXPECT_TRUE(*gone);
    EXPECT_EQ(transport.sent.size(), sent + 1);  // nothing renumbered
}

// The state still carries mappings in this session; the capability alone decides that none are
// sent.
TEST_F(Editing, mappingsAreOnlySentWhenTheEngineOffersMidi) {
    greetWith(false);
    auto done = startTask(rig->remove(block(0)));
    answerLast();
    EXPECT_TRUE(*done);
    EXPECT_EQ(typesSince(), (std::vector<std::string>{"remove_block"}));
}

// A move changes the moved position and those it passes. From 0 to 2, position 0 becomes 2,
// positions 1 and 2 step back to 0 and 1, and 3 stays. A nudge is a move by an offset, so block 1
// nudged by 1 swaps positions 1 and 2.
TEST_F(Editing, movingRenumbersBothWays) {
    rig->place(block(0), 2);
    EXPECT_EQ(transport.last().dump(), R"({"id":3,"type":"move_block","block":10,"to":2})");
    answerLast();
    EXPECT_EQ(renumbered(), (std::vector<std::int64_t>{2, 0, 1, 3}));

    greetWith(true);
    rig->place(block(2), 0);
    answerLast();
    EXPECT_EQ(renumbered(), (std::vector<std::int64_t>{1, 2, 0, 3}));

    greetWith(true);
    rig->nudge(block(1), 1);
    EXPECT_EQ(transport.last()["to"], 2);
    answerLast();
    EXPECT_EQ(renumbered(), (std::vector<std::int64_t>{0, 2, 1, 3}));
}

// The target of a move is the block's final position, so three blocks allow 0 to 2. Position 3
// would do for an add but not for a move.
TEST_F(Editing, movesOutsideTheRigOrOntoItselfSendNothing) {
    Block stranger = block(0);
    stranger.id = 99;
    rig->place(block(1), 1);
    rig->place(block(1), 3);
    rig->place(block(1), -1);
    rig->place(stranger, 0);
    rig->nudge(block(0), -1);
    rig->nudge(block(2), 1);
    rig->nudge(stranger, 1);
    EXPECT_EQ(transport.sent.size(), sentBefore);
}

TEST(PositionRules, tablesOfTheThreeEdits) {
    struct Case {
        PositionRule rule;
        std::vector<std::optional<std::int64_t>> expected;  // for positions 0 to 4
    };
    // A rule takes an old position to its new one, or to nothing if its block is gone. The two
    // moves are the reverse of each other: the first takes 1 to 3, 2 to 1 and 3 to 2, and the
    // second leads each of them back.
    const Case cases[] = {
        {RigController::addingRule(2), {0, 1, 3, 4, 5}},
        {RigController::removingRule(1), {0, std::nullopt, 1, 2, 3}},
        {RigController::movingRule(1, 3), {0, 3, 1, 2, 4}},
        {RigController::movingRule(3, 1), {0, 2, 3, 1, 4}},
    };
    for (const Case& c : cases) {
        for (std::int64_t p = 0; p < 5; ++p)
            EXPECT_EQ(c.rule(p), c.expected[static_cast<std::size_t>(p)]) << p;
    }
}

// Targets with a position follow the rule: the loop at 2 is dropped and the control at 3 becomes
// 2. The 2 of the snapshot is an index and not a position, so it stays. min and toggle are set so
// that the comparisons cover them too.
TEST(MovedMappings, renumbersPositionedTargetsAndCopiesTheRest) {
    auto mapping = [](const Json& target) {
        Json json = mappingJson(target, "rig", 5);
        json["min"] = 0.25;
        json["toggle"] = false;
        return MidiMapping::fromJson(json);
    };
    const std::vector<MidiMapping> mappings = {
        mapping({{"type", "loop"}, {"position", 2}, {"track", 1}, {"action", "play"}}),
        mapping({{"type", "snapshot"}, {"index", 2}}),
        mapping(controlTarget(3, 4)),
        mapping({{"type", "bypass"}, {"position", 1}}),
        mapping({{"type", "tap_tempo"}}),
    };
    const auto moved = RigController::movedMappings(mappings, RigController::removingRule(2));
    ASSERT_EQ(moved.size(), 4u);
    EXPECT_EQ(moved[0], mappings[1]);
    EXPECT_EQ(moved[1].toJson().dump(), mapping(controlTarget(2, 4)).toJson().dump());
    EXPECT_EQ(moved[2], mappings[3]);
    EXPECT_EQ(moved[3], mappings[4]);
    const auto looped = RigController::movedMappings({mappings[0]}, RigController::addingRule(0));
    EXPECT_EQ(looped[0].toJson()["target"].dump(),
              R"({"type":"loop","position":3,"track":1,"action":"play"})");
}

// Block 0 has no controls in the state, so 0.7 can come only from the value that still waits for
// its reply.
TEST_F(Editing, controlValueShowsTheValueJustSetUntilItsReply) {
    rig->setControl(block(0), 0, 0.7);
    EXPECT_EQ(transport.last().dump(), R"({"id":3,"type":"set_control","block":10,"control":0,"value":0.7})");
    EXPECT_DOUBLE_EQ(rig->controlValue(block(0), 0), 0.7);
    EXPECT_DOUBLE_EQ(rig->controlValue(block(1), 0), 0);  // another block: its own value (no controls here)
}

// Turning the learned laws off is a set_laws without laws. Turning them on names the block's own
// laws, so a block that has none gives nothing to send.
TEST_F(Editing, learnedLawsAreSentOnlyWhenTheBlockHasThem) {
    rig->setLearned(block(0), true);
    EXPECT_EQ(transport.sent.size(), sentBefore);
    rig->setLearned(block(0), false);
    EXPECT_EQ(transport.last().dump(), R"({"id":3,"type":"set_laws","block":10})");
    Block withLaws = block(0);
    withLaws.laws = "law5";
    rig->setLearned(withLaws, true);
    EXPECT_EQ(transport.last().dump(), R"({"id":4,"type":"set_laws","block":10,"laws":"law5"})");
}

// An add shows the refusal of the put, but a version change shows the refusal of the swap that
// came before it. takeRefusal also clears the text, so the second part starts with none.
TEST_F(Editing, setVersionShowsTheLastSwapRefusal) {
    // The put is refused: the engine's sentence about the missing asset is the one shown.
    auto first = startTask(rig->setVersion(block(0), fuzz));
    EXPECT_EQ(transport.last().dump(),
              R"({"id":3,"type":"set_asset","block":10,"asset":")" + fuzz.asset + R"("})");
    transport.deliver(refusedLine(lastId(), "unknown_asset", "no asset: send it first"));
    EXPECT_EQ(transport.last()["type"], "put_asset");
    transport.deliver(refusedLine(lastId(), "bad_asset", "the netlist does not parse"));
    EXPECT_TRUE(*first);
    EXPECT_EQ(rig->takeRefusal(), "no asset: send it first");

    // Put and swapped on the second try: nothing to show.
    auto second = startTask(rig->setVersion(block(0), fuzz));
    transport.deliver(refusedLine(lastId(), "unknown_asset", "no asset: send it first"));
    answerLast();
    EXPECT_EQ(transport.last()["type"], "set_asset");
    answerLast();
    EXPECT_TRUE(*second);
    EXPECT_EQ(rig->takeRefusal(), std::nullopt);
    EXPECT_EQ(typesSince(),
              (std::vector<std::string>{"set_asset", "put_asset", "set_asset", "put_asset", "set_asset"}));
}

// An error goes inside the build, so the block itself still arrives and carries the text of what
// failed.
std::string inspectedLine(const std::string& asset, std::optional<std::string> error = std::nullopt) {
    Json block = {{"id", 0}, {"format", "netlist"}, {"asset", asset}, {"build", Json::object()}};
    if (error) block["build"]["error"] = *error;
    return line({{"type", "inspected"}, {"block", block}});
}

// The block is kept under its asset id once the engine has given it. The second call finds it
// there and ends at once, without a request.
TEST_F(Editing, inspectPutsOnceAndAsksTheEngineOnlyOnce) {
    auto built = collect(rig->inspect(fuzz));
    transport.deliver(refusedLine(lastId(), "unknown_asset", "no asset"));
    answerLast();  // the put
    EXPECT_EQ(transport.last()["type"], "inspect");
    transport.deliver(inspectedLine(fuzz.asset));
    answerLast();
    ASSERT_TRUE(built->done);
    ASSERT_TRUE(built->value && *built->value);
    EXPECT_EQ((*built->value)->asset, fuzz.asset);
    EXPECT_EQ(rig->takeRefusal(), std::nullopt);

    const std::size_t sent = transport.sent.size();
    auto again = collect(rig->inspect(fuzz));
    EXPECT_TRUE(again->done && again->value && *again->value);
    EXPECT_EQ(transport.sent.size(), sent);
    EXPECT_EQ(typesSince(), (std::vector<std::string>{"inspect", "put_asset", "inspect"}));
}

// The cache keeps the whole block however often it is asked: every preview of the gear draws it.
TEST_F(Editing, inspectGivesTheWholeBlockEveryTime) {
    const Json whole = {{"id", 0},
                        {"name", "Fuzz"},
                        {"form", "pedal_double"},
                        {"format", "netlist"},
                        {"asset", fuzz.asset},
                        {"controls", Json::array({{{"name", "Level"}, {"value", 0.5}}, {{"name", "Tone"}, {"value", 0.25}}})},
                        {"build", Json::object()}};
    auto first = collect(rig->inspect(fuzz));
    transport.deliver(line({{"type", "inspected"}, {"block", whole}}));
    answerLast();
    for (int ask = 0; ask < 3; ++ask) {
        SCOPED_TRACE(ask);
        // The first round looks at the engine's own answer, the later ones at what the cache
        // gives.
        auto asked = ask == 0 ? first : collect(rig->inspect(fuzz));
        ASSERT_TRUE(asked->done && asked->value && *asked->value);
        const Block& block = **asked->value;
        EXPECT_EQ(block.name, "Fuzz");
        EXPECT_EQ(block.form, Form::pedalDouble);
        EXPECT_EQ(block.asset, fuzz.asset);
        ASSERT_EQ(block.controls.size(), 2u);
        EXPECT_EQ(block.controls[1].name, "Tone");
        EXPECT_EQ(rig->inspected().at(fuzz.asset).name, "Fuzz");
        EXPECT_EQ(rig->inspected().at(fuzz.asset).controls.size(), 2u);
    }
    EXPECT_EQ(typesSince(), (std::vector<std::string>{"inspect"}));
}

// The reason decides what follows: unknown_asset leads to a put and a second try, while
// unsupported ends the inspect with no block.
TEST_F(Editing, inspectGivesNoneAfterAnotherRefusal) {
    auto built = collect(rig->inspect(fuzz));
    transport.deliver(refusedLine(lastId(), "unsupported", "no"));
    ASSERT_TRUE(built->done);
    EXPECT_EQ(*built->value, std::nullopt);
    EXPECT_EQ(typesSince(), (std::vector<std::string>{"inspect"}));
}

// An asset line carries its own id, so one for t9 must not pass as the answer to t2. The done
// reply then ends that fetch with nothing.
TEST_F(Editing, fetchAssetReturnsOnlyItsOwnAsset) {
    const auto assetLine = [](const std::string& id) {
        return line({{"type", "asset"},
                     {"asset", id},
                     {"name", "n"},
                     {"form", "pedal"},
                     {"format", "wav"},
                     {"text", "UklGRg=="}});
    };
    auto mine = collect(rig->fetchAsset("t1"));
    EXPECT_EQ(transport.last().dump(), R"({"id":3,"type":"get_asset","asset":"t1"})");
    transport.deliver(assetLine("t1"));
    answerLast();
    ASSERT_TRUE(mine->done && mine->value && *mine->value);
    EXPECT_EQ((*mine->value)->text, "UklGRg==");

    auto other = collect(rig->fetchAsset("t2"));
    transport.deliver(assetLine("t9"));
    answerLast();
    EXPECT_TRUE(other->done);
    EXPECT_EQ(*other->value, std::nullopt);
}

// ---- capture switches ----

// A load action that waits until the test opens its gate, then gives the item (or fails).
struct Download {
    Gate gate;
    LibraryItem item = LibraryItem(Form::pedal, Format::nam, "Capture", "{\"version\":\"0.5\"}");
    bool fails = false;

    // The action points back to this Download, which must therefore outlive the switch that runs
    // it. fails is read after the gate opens and can be set until then.
    RigController::LoadAction action() {
        return [this]() -> QCoro::Task<LibraryItem> {
            co_await gate;
            if (fails) throw std::runtime_error("the download failed");
            LibraryItem made = item;  // a copy: co_return of a member would move it away
            co_return made;
        };
    }
    void open() { gate.open(); }
};

class Switching : public Editing {
  protected:
    // Notes the names in the fixture, so that a test can see whether a switch came as far as
    // remembering its item.
    RigController::RememberAction remember() {
        return [this](LibraryItem item) -> QCoro::Task<> {
            remembered.push_back(item.name);
            co_return;
        };
    }
    std::vector<std::string> remembered;
};

// When the older download ends, its switch finds that a newer one has taken over. It ends without
// a text and sends nothing, and the block still counts as switching until the newer one has its
// swap answered.
TEST_F(Switching, aNewerSwitchSupersedesTheOlderOne) {
    Download first, second;
    second.item = LibraryItem(Form::pedal, Format::nam, "Capture B", "{\"version\":\"0.6\"}");
    auto a = collect(rig->switchCapture(block(1), first.action(), remember()));
    EXPECT_TRUE(rig->switching(block(1)));
    auto b = collect(rig->switchCapture(block(1), second.action(), remember()));

    first.open();
    ASSERT_TRUE(a->done);
    EXPECT_EQ(*a->value, std::nullopt);
    EXPECT_TRUE(rig->switching(block(1)));  // the first leaves the switch state alone
    EXPECT_EQ(transport.sent.size(), sentBefore);

    second.open();
    EXPECT_EQ(transport.last()["type"], "inspect");
    transport.deliver(inspectedLine(second.item.asset));
    answerLast();
    EXPECT_EQ(remembered, (std::vector<std::string>{"Capture B"}));
    EXPECT_EQ(transport.last().dump(),
              R"({"id":4,"type":"set_asset","block":11,"asset":")" + second.item.asset + R"("})");
    EXPECT_TRUE(rig->switching(block(1)));
    answerLast();
    ASSERT_TRUE(b->done);
    EXPECT_EQ(*b->value, std::nullopt);
    EXPECT_FALSE(rig->switching(block(1)));
}

TEST_F(Switching, aBlockRemovedDuringTheDownloadEndsTheSwitch) {
    Download download;
    // A copy, since the state delivered below takes block 11 out of the rig.
    const Block switched = block(1);
    auto result = collect(rig->switchCapture(switched, download.action(), remember()));
    transport.deliver(stateLine(stateJson(4, {{.id = 10, .asset = "a0"}, {.id = 12, .asset = "a2"}})));
    download.open();
    transport.deliver(inspectedLine(download.item.asset));
    answerLast();
    ASSERT_TRUE(result->done);
    // The inspect was still sent, so the removal is noticed after it, before the capture is
    // remembered or a set_asset goes out for a block that is gone.
    EXPECT_EQ(*result->value, "the rig changed while the capture was loading");
    EXPECT_TRUE(remembered.empty());
    EXPECT_EQ(typesSince(), (std::vector<std::string>{"inspect"}));
    EXPECT_FALSE(rig->switching(switched));
}

// The text is the result of the switch itself, and no text means no failure. A refused swap must
// therefore not show up in takeRefusal too, or the same failure would be told twice.
TEST_F(Switching, failuresBecomeTexts) {
    struct Case {
        const char* name;
        bool downloadFails;
        std::optional<std::string> buildError;
        bool inspectAnswered;
        std::optional<std::string> swapRefusal;
        std::string expected;
    };
    const Case cases[] = {
        {"download", true, std::nullopt, true, std::nullopt, "the download failed"},
        {"no block", false, std::nullopt, false, std::nullopt, "the engine did not answer"},
        {"build error", false, "the capture has 3 layers", true, std::nullopt, "the capture has 3 layers"},
        {"swap refused", false, std::nullopt, true, "block 11 is a looper", "block 11 is a looper"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        greetWith(true);
        Download download;
        download.fails = c.downloadFails;
        auto result = collect(rig->switchCapture(block(1), download.action(), remember()));
        download.open();
        // A failed download sends no request, so there is nothing to answer. In the "no block"
        // case the done reply comes without an inspected line before it.
        if (!c.downloadFails) {
            if (c.inspectAnswered) transport.deliver(inspectedLine(download.item.asset, c.buildError));
            answerLast();
            if (c.swapRefusal) transport.deliver(refusedLine(lastId(), "unsupported", *c.swapRefusal));
        }
        ASSERT_TRUE(result->done);
        EXPECT_EQ(*result->value, c.expected);
        EXPECT_FALSE(rig->switching(block(1)));
        EXPECT_EQ(rig->takeRefusal(), std::nullopt);
    }
}

}  // namespace
}  // namespace ondrel::app::testing
