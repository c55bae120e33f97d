// The MIDI mapper on a hand-made view of the engine: decoding, 14-bit pairs, learning, applying
// mappings, and the output to controllers.
#include "ondrel-studio/midi.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

namespace ondrel::engine {
namespace {

namespace p = ondrel::protocol;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using T = p::MidiTarget;

// The defaults name the fixture's own port "pad" and channel 0. Channels count from zero, as in
// the low four bits of a status byte, so channel 2 answers to 0xB2.
p::MidiSource src(p::MidiKind kind, std::uint8_t number, std::uint8_t channel = 0, std::string device = "pad") {
    return p::MidiSource{std::move(device), channel, kind, number};
}

// The remaining fields keep their protocol defaults, and the tests lean on them: the rig set,
// toggle on, and a range of 0 to 1. A test that needs anything else sets it on the returned
// mapping.
p::MidiMapping midi_mapping(p::MidiSource source, p::MidiTarget target) {
    p::MidiMapping m;
    m.source = std::move(source);
    m.target = std::move(target);
    return m;
}

// The position is an index into the fixture's block list, not a block id, so control(0, 0) turns
// up in commands as block 10.
T control(std::uint32_t position, std::uint32_t index) { return T{T::Control{position, index}}; }

std::string hex(const Bytes& bytes) {
    std::string out;
    for (std::uint8_t b : bytes) out += fmt::format("{}{:02X}", out.empty() ? "" : " ", b);
    return out;
}

// One line per action, so that whole sequences compare as tables.
std::string describe(const MidiAction& a) {
    // A command prints the fields the tests compare. Numbers are rounded to fixed decimals, which
    // lets float results be compared as text.
    if (const auto* c = std::get_if<MidiAction::Command>(&a.kind)) {
        return std::visit(
            [&](const auto& k) -> std::string {
                using K = std::decay_t<decltype(k)>;
                using C = p::Command;
                if constexpr (std::is_same_v<K, C::SetControl>) {
                    return fmt::format("set_control {} {} {:.5f}", k.block, k.control, k.value);
                } else if constexpr (std::is_same_v<K, C::SetBypass>) {
                    return fmt::format("set_bypass {} {}", k.block, k.bypassed);
                } else if constexpr (std::is_same_v<K, C::SetSnapshot>) {
                    // An absent index prints as 999, which no expected line contains, so it fails
                    // a comparison instead of passing as a real snapshot.
                    return fmt::format("set_snapshot {}", k.index.value_or(999));
                } else if constexpr (std::is_same_v<K, C::Loop>) {
                    return fmt::format("loop {} {}", k.block, k.track);
                } else if constexpr (std::is_same_v<K, C::SetMetronome>) {
                    return fmt::format("set_metronome {} {:.1f}", k.metronome.on, k.metronome.bpm);
                } else {
                    // Any other command still yields a line, so an unexpected one makes the
                    // comparison fail rather than disappear.
                    return "other";
                }
            },
            c->command.kind);
    }
    if (const auto* l = std::get_if<MidiAction::Learned>(&a.kind)) {
        return fmt::format("learned {} {} {}", p::name_of(l->source.kind), l->source.number, p::name_of(l->set));
    }
    // What is left must be an activity. std::get throws on any other alternative, so a new kind of
    // action fails the test until it is handled above.
    const auto& act = std::get<MidiAction::Activity>(a.kind);
    std::string out = fmt::format("activity {} {} {} {:.5f}", p::name_of(act.source.kind), act.source.channel,
                                  act.source.number, act.value);
    // The pickup part is printed only when present, so its absence from an expected line also
    // checks that the control was not waiting to be picked up.
    if (act.pickup) out += fmt::format(" pickup {:.5f}", *act.pickup);
    return out;
}

// The fixture plays the engine: it owns the state that the mapper reads through a view, and the
// mapper answers with actions or bytes. A command changes nothing here by itself; commands() or
// the test has to apply it.
struct Mapper : ::testing::Test {
    std::vector<p::MidiMapping> mappings;
    std::vector<p::MidiDevice> devices{{"pad", true, true}};
    std::vector<std::string> disabled;
    std::vector<p::Block> blocks;
    std::optional<std::uint32_t> active;
    p::Metronome metronome;
    LoopStates loops;
    MidiMapper mapper;

    Mapper() {
        for (std::uint32_t i = 0; i < 2; ++i) {
            p::Block b;
            // Ids 10 and 11 differ from positions 0 and 1, so mixing up the two shows in the
            // expected lines.
            b.id = 10 + i;
            // Drive at 0.5 and Level at 0.3 lie on either side of the threshold for a note light:
            // 0.5 counts as lit, 0.3 as off.
            b.controls = {{"Drive", 0.5f}, {"Level", 0.3f}};
            blocks.push_back(b);
        }
    }

    // Built again for each call, so a test can change blocks, devices or the active snapshot
    // between calls and the mapper works on the new state.
    MidiView view() const { return MidiView{mappings, devices, disabled, blocks, active, metronome}; }

    // Leaves the blocks as they are, even when a command is among the actions. Use commands() when
    // the next message depends on the effect of this one.
    std::vector<std::string> rx(const Bytes& bytes, MidiTime at = 0s, std::string port = "pad") {
        std::vector<std::string> out;
        for (const MidiAction& a : mapper.receive(view(), port, bytes, at)) out.push_back(describe(a));
        return out;
    }
    // The commands only, applying control and bypass changes to the blocks as the engine would.
    std::vector<std::string> commands(const Bytes& bytes, MidiTime at = 0s) {
        std::vector<std::string> out;
        for (const MidiAction& a : mapper.receive(view(), "pad", bytes, at)) {
            const auto* c = std::get_if<MidiAction::Command>(&a.kind);
            if (!c) continue;
            // Subtracting 10 turns the id back into a position. Snapshot and metronome commands
            // are listed but not applied, so tests set `active` themselves and the metronome keeps
            // its on flag. The mapper has handled the whole delivery before the first change is
            // made here.
            if (const auto* s = std::get_if<p::Command::SetControl>(&c->command.kind)) {
                blocks[s->block - 10].controls[s->control].value = s->value;
            } else if (const auto* s = std::get_if<p::Command::SetBypass>(&c->command.kind)) {
                blocks[s->block - 10].bypassed = s->bypassed;
            }
            out.push_back(describe(a));
        }
        return out;
    }
    // One line per port, holding all the bytes for that port in sending order, so the tables check
    // the order of messages as well as their content.
    std::vector<std::string> out(MidiTime at = 0s) {
        std::vector<std::string> lines;
        for (const auto& [port, bytes] : mapper.output(view(), loops, at)) lines.push_back(port + ": " + hex(bytes));
        return lines;
    }
    using Lines = std::vector<std::string>;
};

TEST_F(Mapper, DecodesRunningStatusRealTimeAndSysEx) {
    struct Case {
        Bytes bytes;
        std::vector<std::string> actions;
    };
    // Values are divided by 127, so 0x64 gives 100/127 = 0.78740. A data byte after a complete
    // message reuses its status, but an incomplete message is dropped. A program change always has
    // number 0 and carries the program as its value. A real-time byte such as 0xF8 may fall inside
    // a message without breaking it, while SysEx ends running status, so the 0x03 after 0xF7 is
    // ignored. Pitch bend and both kinds of pressure give no action.
    const std::vector<Case> cases{
        {{0xB0, 0x07, 0x64, 0x65}, {"activity cc 0 7 0.78740"}},
        {{0xB0, 0x07, 0x64, 0x07, 0x65}, {"activity cc 0 7 0.78740", "activity cc 0 7 0.79528"}},
        {{0xC0, 0x05, 0x06}, {"activity program 0 0 0.03937", "activity program 0 0 0.04724"}},
        {{0x90, 0xF8, 0x3C, 0x7F}, {"activity note 0 60 1.00000"}},
        {{0x80, 0x3C, 0x40}, {"activity note 0 60 0.00000"}},
        {{0x93, 0x3C, 0x00}, {"activity note 3 60 0.00000"}},
        {{0xF0, 0x01, 0x02, 0xF7, 0x03, 0xB1, 0x01, 0x02}, {"activity cc 1 1 0.01575"}},
        {{0xE0, 0x00, 0x40, 0xA0, 0x01, 0x02, 0xD0, 0x05}, {}},
        {{0x07, 0x40}, {}},
        {{0xB0, 0x07}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(rx(c.bytes), c.actions) << hex(c.bytes);
    // Nothing carries over between deliveries: a lone data byte after a status is dropped.
    EXPECT_TRUE(rx({0x40}).empty());
}

TEST_F(Mapper, PairsFourteenBitControllers) {
    // Controller 7 carries the high seven bits and 39, which is 7 + 32, the low seven. The value
    // is (high * 128 + low) / 16383: 0x40 alone gives 8192/16383 = 0.50003, and with 0x7F it
    // becomes 8319/16383 = 0.50778. A low part with no high part before it counts from zero,
    // giving 0.00775, too far from 0.5 to take the control.
    mappings.push_back(midi_mapping(src(p::MidiKind::cc14, 7), control(0, 0)));
    struct Case {
        Bytes bytes;
        Lines actions;
    };
    // Each case on a fresh mapper; the control sits where every value picks it up at once.
    const std::vector<Case> cases{
        {{0xB0, 0x07, 0x40}, {"activity cc 0 7 0.50003"}},
        {{0xB0, 0x07, 0x40, 0xB0, 0x27, 0x7F}, {"activity cc 0 7 0.50003", "activity cc 0 39 0.50778"}},
        {{0xB0, 0x27, 0x7F}, {"activity cc 0 39 0.00775 pickup 0.00775"}},
    };
    for (const Case& c : cases) {
        // The mapper remembers the high part between deliveries. Without a new one, the last case
        // would pair its low part with the 0x40 of the case before it.
        mapper = MidiMapper{};
        Lines activity;
        for (const std::string& line : rx(c.bytes)) {
            // Commands are left out here because this table is about decoded values; the learn
            // steps below check the whole output.
            if (line.starts_with("activity")) activity.push_back(line);
        }
        EXPECT_EQ(activity, c.actions) << hex(c.bytes);
    }

    // A learn armed between the two parts ends on the next high part, as a plain controller.
    mapper = MidiMapper{};
    // The high part arrives before the learn is armed, so the low part that follows completes a
    // pair already begun: it moves the mapped control and leaves the learn waiting.
    rx({0xB0, 0x07, 0x40});
    mapper.learn.emplace(T{T::Metronome{}}, p::MidiSet::controller);
    EXPECT_EQ(rx({0xB0, 0x27, 0x7F}), (Lines{"set_control 10 0 0.50778", "activity cc 0 39 0.50778"}));
    EXPECT_TRUE(mapper.learn);
    // The learned source is a plain cc, so the value is now 65/127 = 0.51181 rather than a 14-bit
    // one, and the existing mapping gives no command for this message.
    EXPECT_EQ(rx({0xB0, 0x07, 0x41}), (Lines{"learned cc 7 controller", "activity cc 0 7 0.51181"}));
    EXPECT_FALSE(mapper.learn);
}

TEST_F(Mapper, LearnSkipsReleasesAndPairedLowParts) {
    // A note-off and a note-on with velocity 0 are both releases. They are reported as activity
    // but leave the learn armed, so letting go of a key pressed earlier cannot be taken for the
    // choice.
    mapper.learn.emplace(T{T::Metronome{}}, p::MidiSet::rig);
    EXPECT_EQ(rx({0x80, 0x3C, 0x00}), (Lines{"activity note 0 60 0.00000"}));
    EXPECT_EQ(rx({0x90, 0x3C, 0x00}), (Lines{"activity note 0 60 0.00000"}));
    // The press ends the learn, and its line comes before the activity of the same message. The
    // controller message later in the delivery is therefore plain activity.
    EXPECT_EQ(rx({0x91, 0x3C, 0x7F, 0xB0, 0x01, 0x02}),
              (Lines{"learned note 60 rig", "activity note 1 60 1.00000", "activity cc 0 1 0.01575"}));
    mapper.learn.emplace(T{T::Metronome{}}, p::MidiSet::rig);
    // The learned source has number 0 although program 9 was sent; the program itself is in the
    // value, 9/127 = 0.07087. One learned source thus stands for all programs of that channel.
    EXPECT_EQ(rx({0xC2, 0x09}), (Lines{"learned program 0 rig", "activity program 2 0 0.07087"}));
}

TEST_F(Mapper, FindMappingPrefersTheRigSet) {
    auto controller = midi_mapping(src(p::MidiKind::cc, 1), control(0, 0));
    controller.set = p::MidiSet::controller;
    auto rig = midi_mapping(src(p::MidiKind::cc, 1), control(1, 0));
    // The controller-set mapping comes first in the list and still loses to the rig one. Of the
    // two rig mappings for this source, the earlier wins, hence index 1.
    mappings = {controller, rig, midi_mapping(src(p::MidiKind::cc, 1), control(0, 1))};
    EXPECT_EQ(find_mapping(mappings, src(p::MidiKind::cc, 1)), &mappings[1]);
    // With both rig mappings erased, the controller set is the fallback. Channel and device are
    // part of the match, so changing either finds nothing.
    mappings.erase(mappings.begin() + 1, mappings.end());
    EXPECT_EQ(find_mapping(mappings, src(p::MidiKind::cc, 1)), &mappings[0]);
    EXPECT_EQ(find_mapping(mappings, src(p::MidiKind::cc, 1, 1)), nullptr);
    EXPECT_EQ(find_mapping(mappings, src(p::MidiKind::cc, 1, 0, "other")), nullptr);
}

TEST_F(Mapper, PicksUpAnAbsoluteControl) {
    mappings.push_back(midi_mapping(src(p::MidiKind::cc, 7), control(0, 0)));  // control at 0.5
    // 114/127 is about 0.9, 57/127 about 0.45, 58/127 about 0.46.
    EXPECT_EQ(rx({0xB0, 7, 114}), (Lines{"activity cc 0 7 0.89764 pickup 0.89764"}));
    // The knob went from 0.898 to 0.449 and so passed the control's 0.5, which picks it up
    // although 0.449 itself is more than 0.02 away. The next value then follows without a new
    // pickup.
    EXPECT_EQ(commands({0xB0, 7, 57}), (Lines{"set_control 10 0 0.44882"}));
    EXPECT_EQ(commands({0xB0, 7, 60}), (Lines{"set_control 10 0 0.47244"}));
    blocks[0].controls[0].value = 0.8f;  // the app moves the control
    // The control now stands at 0.8 and the knob moved from 0.472 to 0.457 without passing it, so
    // it has to be picked up again.
    EXPECT_EQ(rx({0xB0, 7, 58}), (Lines{"activity cc 0 7 0.45669 pickup 0.45669"}));
    // Within 0.02 picks up at once.
    EXPECT_EQ(commands({0xB0, 7, 101}), (Lines{"set_control 10 0 0.79528"}));
}

TEST_F(Mapper, AppliesRelativeEncodings) {
    struct Case {
        p::MidiEncoding encoding;
        float min, max;
        std::uint8_t value;
        float expected;
    };
    // One encoder step moves the control by 1/128. The same byte means different things by
    // encoding: 127 is one step down in two's complement but 63 steps up with offset 64, and 0x43
    // in sign-magnitude is three steps down, bit 6 being the sign. A range with min above max
    // turns the direction round, and the last case is held at its maximum of 0.52.
    const float s = 1.0f / 128;
    const std::vector<Case> cases{
        {p::MidiEncoding::twos_complement, 0, 1, 127, 0.5f - s},
        {p::MidiEncoding::twos_complement, 0, 1, 1, 0.5f + s},
        {p::MidiEncoding::twos_complement, 1, 0, 127, 0.5f + s},
        {p::MidiEncoding::twos_complement, 1, 0, 1, 0.5f - s},
        {p::MidiEncoding::offset64, 0, 1, 66, 0.5f + 2 * s},
        {p::MidiEncoding::sign_magnitude, 0, 1, 0x43, 0.5f - 3 * s},
        {p::MidiEncoding::sign_magnitude, 0, 1, 0x03, 0.5f + 3 * s},
        {p::MidiEncoding::offset64, 0.4f, 0.52f, 127, 0.52f},
    };
    for (const Case& c : cases) {
        // commands() writes the result back into the block, so each case must put the control at
        // 0.5 again or it would start from the previous result.
        blocks[0].controls[0].value = 0.5f;
        auto m = midi_mapping(src(p::MidiKind::cc, 7), control(0, 0));
        m.encoding = c.encoding;
        m.min = c.min;
        m.max = c.max;
        mappings = {m};
        EXPECT_EQ(commands({0xB0, 7, c.value}), (Lines{fmt::format("set_control 10 0 {:.5f}", c.expected)}))
            << int(c.value);
    }
}

TEST_F(Mapper, AppliesButtonsAndSwitches) {
    auto toggle = midi_mapping(src(p::MidiKind::note, 36), control(0, 1));  // Level at 0.3
    // With toggle off, a bypass follows the button: the block is active while it is held and
    // bypassed once it is released.
    auto held = midi_mapping(src(p::MidiKind::note, 37), T{T::Bypass{1}});
    held.toggle = false;
    auto bypass = midi_mapping(src(p::MidiKind::cc, 20), T{T::Bypass{0}});
    auto momentary = midi_mapping(src(p::MidiKind::note, 38), control(1, 0));
    momentary.toggle = false;
    momentary.min = 0.2f;
    momentary.max = 0.7f;
    // The last two mappings point at positions 5 and 7, past the two blocks, and must give no
    // command at all.
    mappings = {toggle, held, bypass, momentary, midi_mapping(src(p::MidiKind::note, 39), T{T::Loop{1, 2}}),
                midi_mapping(src(p::MidiKind::note, 40), T{T::Metronome{}}),
                midi_mapping(src(p::MidiKind::note, 41), control(5, 0)),
                midi_mapping(src(p::MidiKind::note, 42), T{T::Loop{7, 0}})};
    struct Case {
        Bytes bytes;
        Lines commands;
    };
    // The rows run in order on shared state: the second press of note 36 gives 0 because the first
    // left the control at 1. For a controller used as a button, 64 is the lowest value that counts
    // as a press, and 127 right after 64 toggles again with no lower value in between. Any note
    // velocity above 0 is a press. Releases matter only to mappings with toggle off.
    const std::vector<Case> cases{
        {{0x90, 36, 100}, {"set_control 10 1 1.00000"}},
        {{0x80, 36, 0}, {}},
        {{0x90, 36, 100}, {"set_control 10 1 0.00000"}},
        {{0x90, 37, 100}, {"set_bypass 11 false"}},
        {{0x80, 37, 0}, {"set_bypass 11 true"}},
        {{0xB0, 20, 63}, {}},
        {{0xB0, 20, 64}, {"set_bypass 10 true"}},
        {{0xB0, 20, 127}, {"set_bypass 10 false"}},
        {{0x90, 38, 1}, {"set_control 11 0 0.70000"}},
        {{0x90, 38, 0}, {"set_control 11 0 0.20000"}},
        {{0x90, 39, 1}, {"loop 11 2"}},
        {{0x80, 39, 0}, {}},
        {{0x90, 40, 1}, {"set_metronome true 100.0"}},
        {{0x90, 41, 1}, {}},
        {{0x90, 42, 1}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(commands(c.bytes), c.commands) << hex(c.bytes);
}

TEST_F(Mapper, RecallsAndStepsSnapshots) {
    mapper.snapshots.resize(3);
    auto step_down = midi_mapping(src(p::MidiKind::note, 1), T{T::SnapshotStep{-1}});
    auto step_up = midi_mapping(src(p::MidiKind::note, 2), T{T::SnapshotStep{5}});
    mappings = {step_down, step_up, midi_mapping(src(p::MidiKind::note, 3), T{T::Snapshot{3}}),
                midi_mapping(src(p::MidiKind::note, 4), T{T::Snapshot{2}}),
                midi_mapping(src(p::MidiKind::program, 0), T{T::Snapshot{0}})};
    // No snapshot is active yet, and a step down then lands on the first one.
    EXPECT_EQ(commands({0x90, 1, 1}), (Lines{"set_snapshot 0"}));
    // Three snapshots have indices 0 to 2, so recalling index 3 does nothing.
    EXPECT_EQ(commands({0x90, 3, 1}), Lines{});
    EXPECT_EQ(commands({0x90, 4, 1}), (Lines{"set_snapshot 2"}));
    // The mapping's target has index 0, but the program number received decides which snapshot is
    // recalled. Program 3 is past the end and gives nothing.
    EXPECT_EQ(commands({0xC0, 1, 0xC0, 3}), (Lines{"set_snapshot 1"}));
    active = 1;
    // The step of 5 from snapshot 1 stops at the last index, 2, instead of wrapping round. Both
    // steps start from 1, since `active` does not change during the delivery.
    EXPECT_EQ(commands({0x90, 2, 1, 0x90, 1, 1}), (Lines{"set_snapshot 2", "set_snapshot 0"}));
    mapper.snapshots.clear();
    EXPECT_EQ(commands({0x90, 1, 1}), Lines{});
}

TEST_F(Mapper, TapsTheTempo) {
    mappings = {midi_mapping(src(p::MidiKind::note, 9), T{T::TapTempo{}})};
    const Bytes tap{0x90, 9, 100};
    // One tap has no interval, so it sets no tempo. From the second on, the tempo comes from the
    // mean interval: the taps up to 3500 ms span four intervals, 3500/4 = 875 ms, or 68.6 bpm.
    EXPECT_EQ(commands(tap, 0ms), Lines{});
    EXPECT_EQ(commands(tap, 500ms), (Lines{"set_metronome false 120.0"}));
    EXPECT_EQ(commands(tap, 1000ms), (Lines{"set_metronome false 120.0"}));
    EXPECT_EQ(commands(tap, 1500ms), (Lines{"set_metronome false 120.0"}));
    EXPECT_EQ(commands(tap, 3500ms), (Lines{"set_metronome false 68.6"}));  // exactly 2 s is within
    // The gap of 2.5 s is over the limit, so this tap begins a new series and gives no command.
    EXPECT_EQ(commands(tap, 6000ms), Lines{});
    // Intervals of 100 ms would be 600 bpm; the result is capped at 400. Of the nine taps in this
    // series the mapper keeps six.
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(commands(tap, 6000ms + i * 100ms), (Lines{"set_metronome false 400.0"}));
    EXPECT_EQ(mapper.taps().size(), 6u);
    EXPECT_EQ(commands(tap, 9000ms), Lines{});
    EXPECT_EQ(commands(tap, 9000ms + 60s), Lines{});
    EXPECT_EQ(commands(tap, 9000ms + 60s + 60s), Lines{});
}

TEST_F(Mapper, DisabledPortGivesNothing) {
    mappings = {midi_mapping(src(p::MidiKind::note, 9), T{T::Metronome{}})};
    mapper.learn.emplace(T{T::Metronome{}}, p::MidiSet::rig);
    disabled = {"pad"};
    // Not even activity is reported for a disabled port, and its messages cannot use up an armed
    // learn.
    EXPECT_TRUE(rx({0x90, 9, 100}).empty());
    EXPECT_TRUE(mapper.learn);
}

TEST(MidiColour, ParsesHashAndSixDigits) {
    using Colour = std::optional<std::array<std::uint8_t, 3>>;
    // Each channel is halved from eight bits to the seven that fit a MIDI data byte: 0xFF becomes
    // 127, 0x80 becomes 64 and 0xA1, which is 161, becomes 80.
    EXPECT_EQ(parse_colour("#FF8000"), (Colour{{127, 64, 0}}));
    EXPECT_EQ(parse_colour("#ff80a1"), (Colour{{127, 64, 80}}));
    // Besides wrong lengths and a missing hash, the list has a space and a plus sign, which some
    // number parsers would accept in place of a digit.
    for (const char* bad : {"", "#FF800", "#FF80000", "FF8000", "#GG8000", "#FF 800", "#+F8000"}) {
        EXPECT_EQ(parse_colour(bad), std::nullopt) << bad;
    }
}

TEST_F(Mapper, FeedbackMessages) {
    auto m = [&](p::MidiSource source, p::MidiTarget target, float min = 0, float max = 1, std::uint8_t dim = 0) {
        auto x = midi_mapping(std::move(source), std::move(target));
        x.min = min;
        x.max = max;
        x.dim = dim;
        return x;
    };
    // This state gives lights their three levels. Full: an active block, the active snapshot, a
    // recording loop, a running metronome. Dim: a bypassed block, another existing snapshot, a
    // stopped loop, a snapshot step. Off: a snapshot that does not exist and an empty loop. A loop
    // with no entry in `loops` gets no message.
    mapper.snapshots.resize(3);
    active = 1;
    metronome.on = true;
    blocks[1].bypassed = true;
    loops[{0, 0}] = p::LoopState::recording;
    loops[{0, 1}] = p::LoopState::stopped;
    loops[{0, 2}] = p::LoopState::empty;
    // A relative encoder has no position to show, so it gets no feedback.
    auto relative = m(src(p::MidiKind::cc, 7), control(0, 0));
    relative.encoding = p::MidiEncoding::offset64;
    struct Case {
        p::MidiMapping mapping;
        std::string bytes;  // "none" for none
    };
    // A control's value is placed within the mapping's range and scaled: 0.5 in 0.25 to 0.75 is
    // half, 63.5 rounded to 0x40. Equal limits give 0 rather than a division by zero. A 14-bit
    // source scales to 16383 and sends both parts. A dim level of 0 turns a note into a note-off,
    // and one above 127 is limited to 0x7F.
    const std::vector<Case> cases{
        {m(src(p::MidiKind::cc, 7), control(0, 0), 0.25f, 0.75f), "B0 07 40"},
        {m(src(p::MidiKind::cc, 7, 2), control(0, 0), 0.75f, 0.25f), "B2 07 40"},
        {m(src(p::MidiKind::cc, 7), control(0, 0), 0.5f, 0.5f), "B0 07 00"},
        {m(src(p::MidiKind::cc14, 7), control(0, 0), 0, 0.5f), "B0 07 7F B0 27 7F"},
        {m(src(p::MidiKind::cc14, 7), control(0, 0)), "B0 07 40 B0 27 00"},
        {relative, "none"},
        {m(src(p::MidiKind::note, 5), control(0, 0)), "90 05 7F"},
        {m(src(p::MidiKind::note, 5), control(0, 1)), "80 05 00"},
        {m(src(p::MidiKind::program, 0), T{T::Metronome{}}), "none"},
        {m(src(p::MidiKind::cc, 7), control(0, 9)), "none"},
        {m(src(p::MidiKind::note, 5), T{T::Bypass{0}}), "90 05 7F"},
        {m(src(p::MidiKind::note, 5), T{T::Bypass{1}}, 0, 1, 1), "90 05 01"},
        {m(src(p::MidiKind::note, 5), T{T::Bypass{1}}), "80 05 00"},
        {m(src(p::MidiKind::cc, 5), T{T::Bypass{1}}, 0, 1, 20), "B0 05 14"},
        {m(src(p::MidiKind::cc, 5), T{T::Bypass{1}}), "B0 05 00"},
        {m(src(p::MidiKind::cc, 5), T{T::Bypass{2}}), "none"},
        {m(src(p::MidiKind::note, 5), T{T::Snapshot{1}}), "90 05 7F"},
        {m(src(p::MidiKind::note, 5), T{T::Snapshot{2}}, 0, 1, 9), "90 05 09"},
        {m(src(p::MidiKind::note, 5), T{T::Snapshot{3}}, 0, 1, 9), "80 05 00"},
        {m(src(p::MidiKind::note, 5), T{T::SnapshotStep{1}}, 0, 1, 9), "90 05 09"},
        {m(src(p::MidiKind::note, 5), T{T::Loop{0, 0}}), "90 05 7F"},
        {m(src(p::MidiKind::note, 5), T{T::Loop{0, 1}}, 0, 1, 3), "90 05 03"},
        {m(src(p::MidiKind::note, 5), T{T::Loop{0, 2}}), "80 05 00"},
        {m(src(p::MidiKind::note, 5), T{T::Loop{1, 0}}), "none"},
        {m(src(p::MidiKind::cc, 5), T{T::Metronome{}}), "B0 05 7F"},
        {m(src(p::MidiKind::cc, 5), T{T::TapTempo{}}), "none"},
        // Out of the MIDI range: no message could ever match, and the numbers are no data bytes.
        {m(src(p::MidiKind::cc, 5, 16), T{T::Metronome{}}), "none"},
        {m(src(p::MidiKind::cc, 128), T{T::Metronome{}}), "none"},
        {m(src(p::MidiKind::cc, 5), T{T::Bypass{1}}, 0, 1, 200), "B0 05 7F"},
    };
    for (const Case& c : cases) {
        const auto bytes = feedback_message(mapper, view(), c.mapping, loops);
        EXPECT_EQ(bytes ? hex(*bytes) : "none", c.bytes) << c.bytes;
    }
}

MidiProfile pad_profile(int length = 4) {
    // The port pattern "Pad" also covers a port called "Pad 1". In the templates, {pad} is filled
    // with the mapping's note number and {r} {g} {b} with seven-bit colour values.
    auto profile = MidiProfile::parse(R"({"format":"ondrel-midi-profile","version":1,"name":"Pad","ports":["Pad"],
        "pad_colour":"F0 00 {pad} {r} {g} {b} F7","take_lights":"F0 01 F7","give_lights":"F0 02 F7",
        "screen":{"message":"F0 03 {line} {text} F7","lines":2,"length":)" + std::to_string(length) + "}}");
    // GoogleTest evaluates the streamed text only when the check fails, so error() is not called
    // on a profile that parsed.
    EXPECT_TRUE(profile) << profile.error();
    return *profile;
}

TEST_F(Mapper, PadColours) {
    mapper.profiles = {pad_profile()};
    mapper.snapshots.resize(3);
    mapper.snapshots[2].colour = "#FF8000";
    // A name is not a colour parse_colour accepts, so this snapshot falls back to white.
    mapper.snapshots[1].colour = "orange";
    loops[{0, 0}] = p::LoopState::recording;
    loops[{0, 1}] = p::LoopState::overdubbing;
    loops[{0, 2}] = p::LoopState::stopped;
    loops[{0, 3}] = p::LoopState::empty;
    struct Case {
        p::MidiTarget target;
        std::string bytes;
    };
    active = 2;
    // Byte 24 is pad 36 in hex. Snapshot 2 is active and shows its full colour, while snapshot 1
    // is not and gets white at a quarter, 127/4 = 0x1F.
    const std::vector<Case> cases{
        {T{T::Snapshot{2}}, "F0 00 24 7F 40 00 F7"}, {T{T::Snapshot{1}}, "F0 00 24 1F 1F 1F F7"},
        {T{T::Loop{0, 0}}, "F0 00 24 7F 00 00 F7"},  {T{T::Loop{0, 1}}, "F0 00 24 7F 30 00 F7"},
        {T{T::Loop{0, 2}}, "F0 00 24 00 1F 00 F7"},  {T{T::Loop{0, 3}}, "F0 00 24 00 00 00 F7"},
        {T{T::Bypass{0}}, "F0 00 24 7F 7F 7F F7"},
    };
    for (const Case& c : cases) {
        const auto bytes = feedback_message(
            mapper, view(), midi_mapping(src(p::MidiKind::note, 36, 0, "Pad 1"), c.target), loops);
        EXPECT_EQ(bytes ? hex(*bytes) : "none", c.bytes);
    }
    // With another snapshot active, the same pad drops to a quarter of its colour: 7F 40 00
    // becomes 1F 10 00.
    active = 0;
    const auto other = feedback_message(
        mapper, view(), midi_mapping(src(p::MidiKind::note, 36, 0, "Pad 1"), T{T::Snapshot{2}}), loops);
    EXPECT_EQ(other ? hex(*other) : "none", "F0 00 24 1F 10 00 F7");
}

TEST_F(Mapper, OutputSendsOnlyWhatChangedAndAtMostEveryTenMilliseconds) {
    auto knob = midi_mapping(src(p::MidiKind::cc, 7), control(0, 0));
    auto shadowed = midi_mapping(src(p::MidiKind::cc, 7), control(0, 1));
    auto rig_wins = midi_mapping(src(p::MidiKind::cc, 8), control(0, 1));
    rig_wins.set = p::MidiSet::controller;
    auto over = midi_mapping(src(p::MidiKind::cc, 8), control(1, 1));
    auto light = midi_mapping(src(p::MidiKind::note, 5), T{T::Bypass{0}});
    // Controllers 7 and 8 are each mapped twice, but only one mapping per source may speak, or two
    // values would compete for the same knob. For 7 that is the first, at 0.5; on 8 the value is
    // 0.3, and 0.3 * 127 rounds to 0x26.
    mappings = {knob, shadowed, rig_wins, over, light};
    EXPECT_EQ(out(0ms), (Lines{"pad: B0 07 40 B0 08 26 90 05 7F"}));
    EXPECT_EQ(out(33ms), Lines{});
    blocks[0].controls[0].value = 1.0f;
    EXPECT_EQ(out(34ms), (Lines{"pad: B0 07 7F"}));
    blocks[0].controls[0].value = 0.0f;
    blocks[0].bypassed = true;
    // The knob changed as well, but its last value went out at 34 ms, so it waits until 44 ms. The
    // light sent in between does not prolong that wait.
    EXPECT_EQ(out(38ms), (Lines{"pad: 80 05 00"}));  // lights are not held back
    EXPECT_EQ(out(43ms), Lines{});
    EXPECT_EQ(out(44ms), (Lines{"pad: B0 07 00"}));
    // A time before the last send waits too.
    blocks[0].controls[0].value = 1.0f;
    EXPECT_EQ(out(40ms), Lines{});
    EXPECT_EQ(out(54ms), (Lines{"pad: B0 07 7F"}));

    // Forgetting sends everything again; a disabled or missing port gets nothing.
    mapper.forget_sent();
    // What was forgotten stays owed while the port is disabled or has no output, so all three
    // messages go out once it can receive again.
    disabled = {"pad"};
    EXPECT_EQ(out(100ms), Lines{});
    disabled.clear();
    devices[0].output = false;
    EXPECT_EQ(out(100ms), Lines{});
    devices[0].output = true;
    EXPECT_EQ(out(100ms), (Lines{"pad: B0 07 7F B0 08 26 80 05 00"}));
}

TEST_F(Mapper, TouchedControlsAreNotEchoed) {
    mappings = {midi_mapping(src(p::MidiKind::cc14, 7), control(0, 0)),
                midi_mapping(src(p::MidiKind::note, 39), control(0, 1))};
    // Note 39 has the same number as the low part of controller 7, 0x27, so the test can tell
    // whether sources are compared by kind as well as by number.
    EXPECT_EQ(out(0ms), (Lines{"pad: B0 07 40 B0 27 00 80 27 00"}));
    for (std::uint8_t v : {0x42, 0x44}) {
        // commands() moves the control to the received value, which would normally count as a
        // change to send. The touched() calls, one for each half of the pair, mark it as known to
        // the controller, so nothing is echoed back to the knob being turned.
        commands({0xB0, 0x07, v, 0xB0, 0x27, 0x00}, 20ms);
        mapper.touched(view(), src(p::MidiKind::cc, 7), loops);
        mapper.touched(view(), src(p::MidiKind::cc, 39), loops);
        EXPECT_EQ(out(30ms), Lines{}) << int(v);
    }
    // The note on number 39 is another source: it leaves the 14-bit mapping alone.
    mapper.touched(view(), src(p::MidiKind::note, 39), loops);
    blocks[0].controls[0].value = 1.0f;
    EXPECT_EQ(out(50ms), (Lines{"pad: B0 07 7F B0 27 7F"}));
}

TEST_F(Mapper, LightsScreensAndSnapshotNames) {
    mapper.profiles = {pad_profile()};
    // Only "Pad 1" gets its lights taken: "plain" does not match the profile and "Pad in" has no
    // output.
    devices = {{"Pad 1", true, true}, {"plain", true, true}, {"Pad in", true, false}};
    mapper.snapshots.resize(3);
    mapper.snapshots[0].name = "Clean";
    mappings = {midi_mapping(src(p::MidiKind::cc, 7, 0, "Pad 1"), control(0, 0))};
    EXPECT_EQ(out(0ms), (Lines{"Pad 1: F0 01 F7 B0 07 40"}));
    EXPECT_EQ(mapper.lit_ports(), (std::set<std::string>{"Pad 1"}));

    // A touched control goes to the screen: its name and its value in percent.
    blocks[0].controls[0].value = 0.53f;
    mapper.touched(view(), src(p::MidiKind::cc, 7, 0, "Pad 1"), loops);
    // The screen has four characters, so the lines read "Driv" and "53 %". The changed value
    // itself is not sent back as a controller message.
    EXPECT_EQ(out(20ms), (Lines{"Pad 1: F0 03 00 44 72 69 76 F7 F0 03 01 35 33 20 25 F7"}));

    // A snapshot recalled: its name, or "Snapshot N"; screens wait 10 ms between writes.
    active = 2;
    EXPECT_EQ(out(25ms), Lines{});
    // The name is cut to "Snap", and the second line is filled with spaces to wipe the percentage
    // left there.
    EXPECT_EQ(out(30ms), (Lines{"Pad 1: F0 03 00 53 6E 61 70 F7 F0 03 01 20 20 20 20 F7"}));
    active = 0;
    EXPECT_EQ(out(40ms), (Lines{"Pad 1: F0 03 00 43 6C 65 61 F7 F0 03 01 20 20 20 20 F7"}));
    active.reset();
    EXPECT_EQ(out(60ms), Lines{});

    // Disabled: its lights are given back; enabled again: taken again, feedback and name resent.
    disabled = {"Pad 1"};
    // The port gets this one message even though it is disabled, so that the controller has its
    // own lights back.
    EXPECT_EQ(out(70ms), (Lines{"Pad 1: F0 02 F7"}));
    EXPECT_TRUE(mapper.lit_ports().empty());
    disabled.clear();
    active = 2;
    mapper.forget_sent();
    // The order matters: lights are taken first, then the screen is written, then feedback
    // follows. The knob's 0.53 is now sent as 0x43, since forget_sent() also dropped what
    // touched() had recorded.
    EXPECT_EQ(out(80ms),
              (Lines{"Pad 1: F0 01 F7 F0 03 00 53 6E 61 70 F7 F0 03 01 20 20 20 20 F7 B0 07 43"}));
    // A device that has gone from the list is treated like a disabled one: its lights are given
    // back.
    devices.clear();
    EXPECT_EQ(out(90ms), (Lines{"Pad 1: F0 02 F7"}));
}

TEST_F(Mapper, AControllerThatCameBackIsSentEverythingAgainAndTheOthersNothing) {
    mapper.profiles = {pad_profile()};
    devices = {{"Pad 1", true, true}, {"plain", true, true}};
    mappings = {midi_mapping(src(p::MidiKind::cc, 7, 0, "Pad 1"), control(0, 0)),
                midi_mapping(src(p::MidiKind::cc, 7, 0, "plain"), control(0, 0))};
    EXPECT_EQ(out(0ms), (Lines{"Pad 1: F0 01 F7 B0 07 40", "plain: B0 07 40"}));
    EXPECT_EQ(out(20ms), Lines{});
    // Its lights are taken again as well.
    mapper.forget_sent_to({"Pad 1"});
    // Forgetting one port also forgets that its lights were taken, so they are taken again before
    // the feedback. The other port hears nothing, and an unknown name changes nothing.
    EXPECT_EQ(out(40ms), (Lines{"Pad 1: F0 01 F7 B0 07 40"}));
    mapper.forget_sent_to({"plain"});
    EXPECT_EQ(out(60ms), (Lines{"plain: B0 07 40"}));
    mapper.forget_sent_to({"elsewhere"});
    EXPECT_EQ(out(80ms), Lines{});
}

TEST_F(Mapper, ScreenTextOfTheSnapshotNumber) {
    // Ten characters are just enough for "Snapshot 3": the shown number counts from 1, so index 2
    // reads as 3. The second line is ten spaces.
    mapper.profiles = {pad_profile(10)};
    devices = {{"Pad 1", true, true}};
    mapper.snapshots.resize(3);
    active = 2;
    const auto lines = out(0ms);
    // ASSERT stops the test here if no port was written to, before lines[0] would read past the
    // end.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Pad 1: F0 01 F7 F0 03 00 53 6E 61 70 73 68 6F 74 20 33 F7 "
                        "F0 03 01 20 20 20 20 20 20 20 20 20 20 F7");
}

}  // namespace
}  // namespace ondrel::engine
