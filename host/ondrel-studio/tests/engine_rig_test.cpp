// Rig editing on the engine: blocks added, moved, rebuilt, twinned and removed; rig setups and
// snapshots; every refusal with its sentence.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ondrel-studio/asset_id.hpp"
#include "ondrel-studio/engine.hpp"
#include "ondrel-studio/slot.hpp"

namespace ondrel::engine {
namespace {

using C = p::Command;

// The engine must be declared before the audio state, which is taken from it during construction.
// Tests use run() for the whole result and answer() for the outcome alone, and read what the audio
// thread would receive through delivered().
struct RigFixture : ::testing::Test {
    Engine e{48000};
    AudioState stream = e.take_audio_state();

    Handled run(C::Kind command) { return e.handle(p::Request{1, p::Command{std::move(command)}}); }

    // Looks at the last reply only, so the command must leave at least one. Tests compare the full
    // refusal, reason and sentence, as one string.
    std::string answer(C::Kind command) {
        const Handled h = run(std::move(command));
        const auto* r = std::get_if<p::Refused>(&h.replies.back());
        return r ? std::string(p::name_of(r->reason)) + ": " + r->detail : "done";
    }

    // The id comes from the text alone and must be taken before the text is moved away. The same
    // text under another format therefore has the same id, which the rebuild test at the end
    // relies on.
    std::string put(p::Format format, std::string text) {
        C::PutAsset c;
        c.asset = p::asset_id(text);
        c.format = format;
        c.text = std::move(text);
        c.name = "asset";
        EXPECT_EQ(answer(c), "done");
        return c.asset;
    }

    // Position 1000 is past the end, so a block is appended unless a test says otherwise.
    std::uint32_t add(const std::string& asset, std::uint32_t at = 1000) {
        EXPECT_EQ(answer(C::AddBlock{at, asset}), "done");
        for (const p::Block& b : e.rig().blocks) {
            // Finds the new block by its id, since ids grow and one asset may be used by several
            // blocks. With a p90 as block 1 and the same asset added at the front as block 2, the
            // loop meets 2 first, and then passes over 1 because it is smaller than last_id.
            if (b.asset == asset && b.id >= last_id) last_id = b.id;
        }
        return last_id;
    }

    // Empties the queue in place of the audio thread. Tests also call it just to throw away what
    // earlier commands sent, so that the next call returns only the messages of the step being
    // tested.
    std::vector<AudioMessage> delivered() {
        std::vector<AudioMessage> out;
        while (auto m = e.shared()->messages.try_pop()) out.push_back(std::move(*m));
        return out;
    }

    // The pointers point into the given vector and hold only while it is unchanged. After m =
    // delivered() they have to be collected again, as the twin test does.
    template <class T>
    std::vector<T*> of_kind(std::vector<AudioMessage>& messages) {
        std::vector<T*> out;
        for (AudioMessage& m : messages) {
            if (auto* t = std::get_if<T>(&m)) out.push_back(t);
        }
        return out;
    }

    // The ids in chain order, which need not be rising: a block added at the front has a higher id
    // than those behind it.
    std::vector<std::uint32_t> ids() const {
        std::vector<std::uint32_t> out;
        for (const p::Block& b : e.rig().blocks) out.push_back(b.id);
        return out;
    }

    // Carried from one add() to the next as a lower bound, so a test should add blocks through
    // add() if it uses the ids returned.
    std::uint32_t last_id = 0;
};

TEST_F(RigFixture, AddingPlacesBlocksTakesTheSmallestFreeSlotAndRefusesInOrder) {
    const std::string looper = put(p::Format::p90, "p90");
    const std::string laws = put(p::Format::laws, "laws");
    const std::uint32_t a = add(looper);
    const std::uint32_t b = add(looper, 0);
    // The second block is first in the chain but holds slot 1, as the removal below shows. Slots
    // follow the order of adding, not the position.
    EXPECT_EQ(ids(), (std::vector<std::uint32_t>{b, a}));
    delivered();
    EXPECT_EQ(answer(C::RemoveBlock{b}), "done");
    std::vector<AudioMessage> m = delivered();
    ASSERT_EQ(of_kind<SlotRemove>(m).size(), 1u);
    EXPECT_EQ(of_kind<SlotRemove>(m)[0]->slot, 1);
    // The audio thread must hear of the chain without the block before its slot is emptied, or it
    // would still have an order that points at the removed slot.
    EXPECT_TRUE(std::holds_alternative<ChainOrder>(m.front())) << "the order goes before the removal";
    EXPECT_TRUE(std::holds_alternative<SlotRemove>(m.back()));
    const std::uint32_t c = add(looper);
    // The slot is used again but the id is not, so an old id cannot come to mean a new block.
    EXPECT_GT(c, b);
    m = delivered();
    ASSERT_EQ(of_kind<SlotInstall>(m).size(), 1u);
    EXPECT_EQ(of_kind<SlotInstall>(m)[0]->slot, 1);

    EXPECT_EQ(answer(C::AddBlock{0, "nothing"}), "unknown_asset: no asset nothing: send it first");
    EXPECT_EQ(answer(C::AddBlock{0, laws}), "unsupported: learned laws are not a block: give them to a circuit (set_laws)");
    while (e.rig().blocks.size() < max_blocks) add(looper);
    // The rig is full and the asset is no block either; the answer shows that the room is checked
    // before the format.
    EXPECT_EQ(answer(C::AddBlock{0, laws}), "full: the rig holds 128 blocks at most");
    EXPECT_EQ(answer(C::AddBlock{0, looper}), "full: the rig holds 128 blocks at most");
}

TEST_F(RigFixture, MovingPastTheEndMovesToTheLastPosition) {
    const std::string looper = put(p::Format::p90, "p90");
    const std::uint32_t a = add(looper), b = add(looper), c = add(looper);
    EXPECT_EQ(answer(C::MoveBlock{a, 1000}), "done");
    // From a, b, c the block a goes to the end and the others close up, which gives b, c, a.
    EXPECT_EQ(ids(), (std::vector<std::uint32_t>{b, c, a}));
    EXPECT_EQ(answer(C::MoveBlock{99, 0}), "unknown_block: no block 99");
}

TEST_F(RigFixture, ControlsAreClampedSteppedOnPickupsAndAnsweredWithAControlMessage) {
    const std::uint32_t pickup = add(put(p::Format::humbucker, "hb"));
    const std::uint32_t octaver = add(put(p::Format::octaver, "oct"));
    struct Case {
        std::uint32_t block, control;
        float value, stored;
    };
    // Pickup controls snap to the nearest step. Control 0 has the steps 0, 0.5 and 1: 0.3 doubled
    // is 0.6 and rounds to the middle step, 0.2 doubled is 0.4 and rounds to 0, 0.75 doubled is
    // 1.5 and rounds up to 1. Control 1 has two steps, so 0.5 goes up. The octaver's controls are
    // only clamped, and 0.3 stays as it is.
    for (const Case k : {Case{pickup, 0, 0.3f, 0.5f}, Case{pickup, 0, 0.2f, 0.0f}, Case{pickup, 0, 0.75f, 1.0f},
                         Case{pickup, 1, 0.5f, 1.0f}, Case{octaver, 0, 1.7f, 1.0f}, Case{octaver, 0, -3.0f, 0.0f},
                         Case{octaver, 3, 0.3f, 0.3f}}) {
        const std::uint64_t revision = e.revision();
        const Handled h = run(C::SetControl{k.block, k.control, k.value});
        // A moved control is answered with this one small event, not the whole state, and it
        // carries the value stored and not the value asked for.
        ASSERT_EQ(h.events.size(), 1u);
        const auto* moved = std::get_if<p::ControlMoved>(&h.events[0]);
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->revision, revision + 1);
        EXPECT_FLOAT_EQ(moved->value, k.stored) << k.value;
    }
    EXPECT_EQ(answer(C::SetControl{octaver, 7, 0.5f}), "unknown_control: block 2 has no control 7");
    // Control 7 does not exist either, so this shows that the value is checked first. A finite
    // value out of range is clamped, an infinite one is refused.
    EXPECT_EQ(answer(C::SetControl{octaver, 7, std::numeric_limits<float>::infinity()}),
              "unsupported: inf is not a position");
}

TEST_F(RigFixture, BlockCommandsThatDoNotFitTheBlockAreRefusedWithTheirSentences) {
    const std::uint32_t looper = add(put(p::Format::looper, "looper"));
    const std::uint32_t pickup = add(put(p::Format::p90, "p90"));
    const std::uint32_t cabinet = add(put(p::Format::wav, "not a wav"));
    const std::string laws = put(p::Format::laws, "laws");
    // Text that cannot be read as a response does not stop the block from being added. It stays in
    // the rig and carries its error.
    EXPECT_TRUE(e.rig().blocks[2].build.error);
    EXPECT_EQ(answer(C::Loop{pickup, 0, p::LoopAction::record}), "unsupported: block 2 is not a looper");
    // Tracks count from 0, so 3 is the last one and 4 is the first to be refused.
    EXPECT_EQ(answer(C::Loop{looper, 4, p::LoopAction::record}), "unsupported: a looper has 4 tracks, not 4");
    EXPECT_EQ(answer(C::Loop{looper, 3, p::LoopAction::record}), "done");
    // 3 is no factor for any block, so it gets its own sentence. 2 is a factor, but the pickup
    // does not take one.
    EXPECT_EQ(answer(C::SetOversampling{pickup, 3}), "unsupported: no oversampling by 3");
    EXPECT_EQ(answer(C::SetOversampling{pickup, 2}), "unsupported: this block runs at the rig's rate");
    EXPECT_EQ(answer(C::SetOversampling{cabinet, 4}),
              "unsupported: a cabinet runs at the rig's rate: its response is brought to it");
    EXPECT_EQ(answer(C::SetLaws{pickup, laws}), "unsupported: only a circuit has laws to learn");
    EXPECT_EQ(answer(C::SetAsset{pickup, put(p::Format::humbucker, "hb")}),
              "unsupported: a block is built again from an asset of its own format");
    EXPECT_EQ(answer(C::SetLevels{std::nanf(""), 0}), "unsupported: a level is a number of decibels");
    // Just above the upper limit of 30.
    EXPECT_EQ(answer(C::SetCalibration{31.0f}), "unsupported: a level of -20 to +30 dBu");
}

TEST_F(RigFixture, AMonoBlockAfterAStereoBlockGetsATwinUntilTheStereoBlockGoes) {
    const std::uint32_t octaver = add(put(p::Format::octaver, "oct"));
    const std::string p90 = put(p::Format::p90, "p90");
    const std::uint32_t looper = add(put(p::Format::looper, "looper"));
    delivered();
    // The p90 stands behind both other blocks, so it needs a right-hand processor for the
    // octaver's second channel.
    add(p90);
    std::vector<AudioMessage> m = delivered();
    // Added without a twin, then rebuilt with one by the refresh.
    auto installs = of_kind<SlotInstall>(m);
    ASSERT_EQ(installs.size(), 2u);
    EXPECT_FALSE(installs[0]->block->right);
    // ASSERT and not EXPECT, because the next line looks inside the twin and must not run without
    // one.
    ASSERT_TRUE(installs[1]->block->right);
    EXPECT_EQ(installs[1]->block->right->kind(), ProcessorKind::p90);
    // Bypassing the octaver changes no twin; removing it does.
    EXPECT_EQ(answer(C::SetBypass{octaver, true}), "done");
    m = delivered();
    // A bypassed stereo block still counts as stereo. Otherwise each bypass would rebuild the
    // blocks behind it.
    EXPECT_TRUE(of_kind<SlotInstall>(m).empty());
    EXPECT_EQ(answer(C::RemoveBlock{octaver}), "done");
    m = delivered();
    installs = of_kind<SlotInstall>(m);
    // One rebuild, of the p90, back to a single processor. The looper is still in front of it, so
    // a looper alone does not call for a twin.
    ASSERT_EQ(installs.size(), 1u);
    EXPECT_FALSE(installs[0]->block->right);
    (void)looper;
}

TEST_F(RigFixture, CalibrationSetsTheGains) {
    struct Case {
        std::optional<float> dbu;
        float input, output;
    };
    // The two gains are each other's inverse: 1.737 times 0.5757 is about 1, and so is 1.096 times
    // 0.9124. From 0 to 4 dBu the input gain grows by 4 dB, a factor of about 1.585. Without a
    // calibration both are 1.
    for (const Case k : {Case{4.0f, 1.737f, 0.5757f}, Case{0.0f, 1.096f, 0.9124f}, Case{std::nullopt, 1.0f, 1.0f}}) {
        delivered();
        EXPECT_EQ(answer(C::SetCalibration{k.dbu}), "done");
        std::vector<AudioMessage> m = delivered();
        auto gains = of_kind<GainLevels>(m);
        ASSERT_EQ(gains.size(), 1u);
        EXPECT_NEAR(gains[0]->input, k.input, 1e-3);
        EXPECT_NEAR(gains[0]->output, k.output, 1e-4);
    }
}

// Copies asset, bypass and controls of each block. Levels, oversampling and the rest keep the
// setup's defaults, so it equals the rig only where the rig has those defaults too.
p::RigSetup setup_of(const Engine& e) {
    p::RigSetup s;
    for (const p::Block& b : e.rig().blocks) {
        p::SetupBlock sb;
        sb.asset = b.asset;
        sb.bypassed = b.bypassed;
        sb.controls = b.controls;
        s.blocks.push_back(sb);
    }
    return s;
}

TEST_F(RigFixture, ASetupEqualToTheRigRebuildsNothingAndSendsItsControls) {
    add(put(p::Format::octaver, "oct"));
    add(put(p::Format::p90, "p90"));
    const std::vector<std::uint32_t> before = ids();
    delivered();
    EXPECT_EQ(answer(C::SetRig{setup_of(e)}), "done");
    std::vector<AudioMessage> m = delivered();
    EXPECT_TRUE(of_kind<SlotInstall>(m).empty());
    EXPECT_TRUE(of_kind<SlotRemove>(m).empty());
    // Seven controls of the octaver and two of the p90. They are sent even though no value
    // changed, as are the gains and the order below.
    EXPECT_EQ(of_kind<SlotControl>(m).size(), 7u + 2u);
    EXPECT_EQ(of_kind<GainLevels>(m).size(), 1u);
    EXPECT_EQ(of_kind<ChainOrder>(m).size(), 1u);
    // The same ids mean that the blocks were kept, not replaced by equal ones.
    EXPECT_EQ(ids(), before);
}

TEST_F(RigFixture, ASetupThatSwapsBlocksAddsThemAgainAndOneWithLawsIsRefusedBeforeAnyChange) {
    const std::string oct = put(p::Format::octaver, "oct");
    const std::string p90 = put(p::Format::p90, "p90");
    const std::string laws = put(p::Format::laws, "laws");
    add(oct);
    add(p90);
    p::RigSetup swapped = setup_of(e);
    std::swap(swapped.blocks[0], swapped.blocks[1]);
    const std::vector<std::uint32_t> before = ids();
    EXPECT_EQ(answer(C::SetRig{swapped}), "done");
    EXPECT_EQ(e.rig().blocks[0].asset, p90);
    // Both new ids are above the highest old one, so neither block was moved: each was matched by
    // position, found different, and added again.
    EXPECT_GT(ids()[0], before[1]);
    EXPECT_GT(ids()[1], before[1]);

    // A copy, to compare the whole rig after the refusal.
    const p::Rig rig = e.rig();
    p::RigSetup bad = setup_of(e);
    // The two blocks behind the laws are valid. Still nothing of the setup may be applied, so the
    // check has to cover it before the first change.
    bad.blocks.insert(bad.blocks.begin(), p::SetupBlock{laws, false, 1, {}, std::nullopt, false});
    EXPECT_EQ(answer(C::SetRig{bad}),
              "unsupported: block 0 of the setup: learned laws are not a block: give them to a circuit (set_laws)");
    EXPECT_EQ(e.rig(), rig);

    p::RigSetup big;
    // One more than the rig holds.
    big.blocks.assign(129, p::SetupBlock{oct, false, 1, {}, std::nullopt, false});
    EXPECT_EQ(answer(C::SetRig{big}), "full: the setup has 129 blocks and the rig holds 128 at most");
    p::RigSetup loud;
    loud.input_db = 1e30f;
    EXPECT_EQ(answer(C::SetRig{loud}), "unsupported: a level is a number of decibels");
    p::RigSetup factor = setup_of(e);
    factor.blocks[1].oversampling = 2;
    EXPECT_EQ(answer(C::SetRig{factor}), "unsupported: block 1 of the setup: this block runs at the rig's rate");
    // A setup without blocks is valid and empties the rig.
    EXPECT_EQ(answer(C::SetRig{p::RigSetup{}}), "done");
    EXPECT_TRUE(e.rig().blocks.empty());
}

TEST_F(RigFixture, SnapshotsApplyOnlyToTheRigTheyWereTakenOf) {
    const std::string oct = put(p::Format::octaver, "oct");
    const std::string p90 = put(p::Format::p90, "p90");
    add(oct);
    const std::uint32_t pickup = add(p90);
    add(oct);
    // Bypassed first so that the snapshots refused below have something to disturb; the check
    // after them finds it still bypassed.
    ASSERT_EQ(answer(C::SetBypass{pickup, true}), "done");
    p::Snapshot far;
    far.blocks.push_back(p::SnapshotBlock{5, oct, false, {}});
    EXPECT_EQ(answer(C::SetSnapshot{far, 0}), "unsupported: the snapshot has a block at 5 and the rig has 3");
    p::Snapshot other;
    // The position exists, but an octaver stands there and the snapshot names the p90.
    other.blocks.push_back(p::SnapshotBlock{0, p90, false, {}});
    EXPECT_EQ(answer(C::SetSnapshot{other, 0}), "unsupported: the block at 0 is not the one this snapshot was taken of");
    p::Snapshot nan;
    nan.input_db = std::nanf("");
    EXPECT_EQ(answer(C::SetSnapshot{nan, 0}), "unsupported: a level is a number of decibels");
    p::Snapshot loud;
    loud.output_db = 1e30f;  // finite, but its gain is not
    EXPECT_EQ(answer(C::SetSnapshot{loud, 0}), "unsupported: a level is a number of decibels");
    EXPECT_TRUE(e.rig().blocks[1].bypassed);

    delivered();
    p::Snapshot good;
    good.output_db = -6.0f;
    // The blocks are listed out of order and the third is left out, which is allowed: each entry
    // names its position, and a block without an entry stays as it is.
    good.blocks.push_back(p::SnapshotBlock{1, p90, false, {{"Character", 1.0f}, {"Nope", 1.0f}}});
    // 1.7 is clamped to 1. A value that is not a number is skipped without refusing the snapshot,
    // just like the unknown control name above.
    good.blocks.push_back(p::SnapshotBlock{0, oct, false, {{"Dry", 1.7f}, {"Sub", std::nanf("")}}});
    EXPECT_EQ(answer(C::SetSnapshot{good, 2}), "done");
    EXPECT_FALSE(e.rig().blocks[1].bypassed);
    EXPECT_EQ(e.rig().blocks[0].controls[0].value, 1.0f);
    // The snapshot gives no input level, so the rig keeps its own.
    EXPECT_EQ(e.rig().input_db, 0.0f);
    EXPECT_EQ(e.rig().output_db, -6.0f);
    std::vector<AudioMessage> m = delivered();
    // Of the four controls listed, only "Character" and "Dry" are sent.
    EXPECT_EQ(of_kind<SlotControl>(m).size(), 2u);
    // Only the p90 changes its bypass. The octaver was already on, so nothing is sent for it.
    EXPECT_EQ(of_kind<SlotBypass>(m).size(), 1u);
    EXPECT_EQ(of_kind<GainLevels>(m).size(), 1u);
}

TEST_F(RigFixture, ARebuildKeepsTheBlocksOwnFormat) {
    const std::string id = put(p::Format::looper, "same text");
    add(id);
    C::PutAsset again;
    again.asset = id;
    // The same id now stands for a p90 in the store, while the block in the rig was made as a
    // looper.
    again.format = p::Format::p90;
    again.text = "same text";
    ASSERT_EQ(answer(again), "done");
    // A new sample rate builds the blocks again. The returned state is held to the end of the
    // test, and delivered() reads from the engine's shared queue as it is after the change.
    AudioState next = e.set_format(44100);
    std::vector<AudioMessage> m = delivered();
    auto installs = of_kind<SlotInstall>(m);
    ASSERT_EQ(installs.size(), 1u);
    // The rebuild goes by the format kept in the block, not by the one the asset was last sent
    // with.
    EXPECT_EQ(installs[0]->block->left.kind(), ProcessorKind::looper);
    EXPECT_EQ(e.rig().blocks[0].format, p::Format::looper);
}

}  // namespace
}  // namespace ondrel::engine

namespace ondrel::engine {
namespace {

// The fixture is still visible here, since an unnamed namespace that is opened again in the same
// source is the same one.
TEST_F(RigFixture, ALooperBlockReportsItsFourTracksInTheMeters) {
    const std::uint32_t looper = add(put(p::Format::looper, "looper"));
    add(put(p::Format::p90, "p90"), 0);
    const p::Meters m = e.meters();
    // The p90 in front adds no entries; the four come from the looper, one for each track in
    // order, and name it by its block id.
    ASSERT_EQ(m.loops.size(), 4u);
    for (std::uint32_t t = 0; t < 4; ++t) {
        EXPECT_EQ(m.loops[t].block, looper);
        EXPECT_EQ(m.loops[t].track, t);
        EXPECT_EQ(m.loops[t].state, p::LoopState::empty);
    }
    ASSERT_EQ(answer(C::RemoveBlock{looper}), "done");
    // The entries go with the block, so the meters never name a looper that is no longer in the
    // rig.
    EXPECT_TRUE(e.meters().loops.empty());
}

}  // namespace
}  // namespace ondrel::engine
