// The simulated engine writes the engine host's lines: a line of the host's writer, read by the
// app and written again by the simulated engine's writer, comes out byte for byte the same.
#if ONDREL_APP_CROSS_TEST

#include "app/engine/reverse_codec.hpp"
#include "ondrel-studio/protocol.hpp"

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

namespace p = ondrel::protocol;
namespace w = ondrel::wire;

p::Block hostBlock() {
    p::Block b;
    b.id = 7;
    b.name = "Fuzz";
    b.form = p::Form::combo_1x12;
    b.finish.color = "#223344";
    b.finish.knob = p::KnobModel::fluted;
    b.finish.weave = p::Weave::basket;
    b.layout = {p::Place{"Drive", 0.25f, 0.5f, 1.0f, p::PlaceKind::knob, std::nullopt},
                p::Place{"On", 0.5f, 0.875f, 1.5f, p::PlaceKind::switch_, std::string("Power")}};
    b.format = p::Format::netlist;
    b.asset = "00000000000000aa";
    b.bypassed = true;
    b.oversampling = 2;
    b.controls = {p::Control{"Drive", 0.1f}, p::Control{"Tone", 1.0f}};
    b.laws = "00000000000000bb";
    b.learned = true;
    b.build.error = "no output node";
    b.build.warnings = {"a floating node"};
    b.build.latency = 37;
    b.build.stereo = true;
    b.build.learned = 2;
    return b;
}

p::RigState hostState(bool full) {
    p::RigState s;
    s.revision = 12;
    s.rig.input_db = -1.5f;
    s.rig.blocks = {hostBlock(), p::Block{}};
    s.rig.blocks[1].id = 8;
    s.rig.blocks[1].format = p::Format::looper;
    s.rig.blocks[1].asset = "00000000000000cc";
    s.io.input_devices = {p::Port{"builtin", "Built-in Microphone"}, p::Port{"usb", "USB Audio Interface"}};
    s.io.input_device = "usb";
    s.io.output_devices = s.io.input_devices;
    s.io.output_device = "usb";
    s.io.sample_rates = {44100, 48000};
    s.io.sample_rate = 48000;
    s.io.buffer_sizes = {64, 128};
    s.io.buffer_size = 128;
    s.io.inputs = {p::Port{"in1", "Input 1"}};
    if (full) {
        s.io.input_muted = true;
        s.io.cabinets_off = true;
        s.io.input_dbu = 11.5f;
        s.io.source.kind = p::Source::Clip{"00000000000000dd"};
        s.io.clip_seconds = 12.25f;
        s.io.playing = true;
        s.io.takes = {p::Take{"00000000000000ee", "Take 1", 2.0f}};
        s.metronome = p::Metronome{true, 120.0f, 6, 8, 0.75f, 0.25f, false};
        s.midi.active_snapshot = 3;
    }
    return s;
}

p::Capabilities hostCapabilities() {
    p::Capabilities c;
    c.formats = {p::Format::netlist, p::Format::schematic, p::Format::nam,        p::Format::wav,
                 p::Format::looper,  p::Format::octaver,   p::Format::harmonizer, p::Format::humbucker,
                 p::Format::p90,     p::Format::laws};
    c.oversampling = {1, 2, 4, 8};
    c.max_blocks = 128;
    c.tuner = c.voice = c.clips = c.metronome = true;
    c.input_mute = c.calibration = c.rig_presets = c.snapshots = true;
    c.recording_seconds = 30;
    c.voice_takes = 120;
    c.backing = true;
    return c;
}

TEST(ReverseCodecCross, theSimulatedEngineWritesTheHostsLines) {
    std::vector<std::pair<const char*, p::Message>> messages;
    messages.emplace_back(
        "welcome", p::Welcome{p::PROTOCOL, "ondrel-studio mock", hostCapabilities(), hostState(false)});
    messages.emplace_back("welcome bare", p::Welcome{p::PROTOCOL, "x", p::Capabilities{}, p::RigState{}});
    messages.emplace_back("state", p::StateMessage{hostState(true)});
    messages.emplace_back("done", p::Done{3});
    messages.emplace_back("refused", p::Refused{4, p::Reason::unknown_control, "block 1 has no control 3"});
    messages.emplace_back("control", p::ControlMoved{13, 7, 1, 0.5f});
    p::Meters bare;
    bare.input_peak = 0.25f;
    bare.output_peak = 0.5f;
    bare.load = 0.054f;
    messages.emplace_back("meters bare", bare);
    p::Meters meters = bare;
    meters.position = 0.5f;
    meters.recorded = 3.5f;
    meters.voice_position = 1.25f;
    meters.backing_position = 2.0f;
    meters.loops = {p::LoopMeter{8, 0, p::LoopState::recording, 2.0f, 2.0f},
                    p::LoopMeter{8, 1, p::LoopState::empty, 0.0f, 0.0f}};
    meters.click = p::Click{5, 1, false, 0.04f};
    meters.clock = 12.5;
    messages.emplace_back("meters", meters);
    messages.emplace_back("tuner", p::Tuner{82.5f, 0.375f, std::nullopt, std::nullopt, std::nullopt});
    messages.emplace_back("tuner on the clock", p::Tuner{82.5f, 0.375f, 0.5f, 12.25, 12.125});
    messages.emplace_back("tuner without pitch", p::Tuner{std::nullopt, 0.01f, std::nullopt, std::nullopt, std::nullopt});
    messages.emplace_back("voice", p::Voice{196.0f, 0.95f, 0.3f, 8.5});
    messages.emplace_back("voice without pitch", p::Voice{std::nullopt, 0.0f, 0.01f, std::nullopt});
    messages.emplace_back("voice take",
                          p::VoiceTake{1, 3.5f, {0.0f, 0.25f}, std::nullopt, {}, "00000000000000ff"});
    messages.emplace_back("loaded voice", p::VoiceTake{2, 1.0f, {0.5f}, "Warm-up", {}, "00000000000000ff"});
    p::VoiceReport report;
    report.take = 1;
    report.report = w::Value(w::Object{{"version", w::Value(1)}, {"seconds", w::Value(3.5)}});
    report.styles = {p::StyleStanding{"pop", false, {}}, p::StyleStanding{"neutral", true, {}}};
    messages.emplace_back("voice report", report);
    messages.emplace_back("inspected", p::Inspected{hostBlock()});
    messages.emplace_back(
        "asset",
        p::AssetMessage{
            "00000000000000aa", "Fuzz", p::Form::pedal, p::Finish{}, {}, p::Format::wav, "UklGRg=="});
    for (const auto& [what, message] : messages) {
        const std::string line = p::to_json_line(message);
        EXPECT_EQ(messageToLine(Message::fromLine(line)), line) << what;
    }
}

}  // namespace
}  // namespace ondrel::app

#endif
