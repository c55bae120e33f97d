/*
 * Runs one engine through a scripted session of JSON commands and checks what each leaves behind.
 * A command goes through the wire parser into the engine's handler, and its last reply says
 * whether it was done or refused. Pictures of the engine taken before and after the call, together
 * with the extra replies, the events, the outbox and the audio queue, are the evidence. The
 * commands share one engine, so their order matters: assets are put before the blocks and sources
 * that name them, and blocks are added before they are moved, set or removed.
 */
#include "ondrel-studio/engine.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "ondrel-studio/audio.hpp"
#include "wav_fixture.hpp"

namespace ondrel::engine {
namespace {

using nlohmann::json;

// What an engine shows of itself from outside: a command carried out changes some of it, or
// answers, or tells the audio thread something.
struct Seen {
    // Kept as JSON text, so that one string comparison covers whatever the state message carries.
    std::string state;
    // Counts how many of the ids passed to seen() the engine holds, not how many assets it has in
    // total.
    std::size_t assets = 0;
    bool mute_while_tuning = false;
    bool take_recording = false;
    std::size_t voice_takes = 0;
    bool learning = false;
    std::size_t midi_snapshots = 0;
    // The defaulted comparison takes in new fields by itself, but seen() has to fill them, or they
    // stay equal and show nothing.
    friend bool operator==(const Seen&, const Seen&) = default;
};

Seen seen(const Engine& e, const std::vector<std::string>& assets) {
    Seen s;
    s.state = p::to_json_line(p::StateMessage{e.state()});
    for (const std::string& id : assets) s.assets += e.has_asset(id) ? 1 : 0;
    s.mute_while_tuning = e.shared()->mute_while_tuning.load();
    s.take_recording = e.take_recording();
    s.voice_takes = e.voice_takes().size();
    s.learning = e.midi_mapper().learn.has_value();
    s.midi_snapshots = e.midi_mapper().snapshots.size();
    return s;
}

std::vector<float> tone(double seconds, double hz, float level) {
    // The rate is fixed at 48000, which must match the rate given to the wav encoder: 1.0 s makes
    // 48000 samples.
    std::vector<float> samples(std::size_t(48000 * seconds));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = level * float(std::sin(2 * 3.14159265358979 * hz * double(i) / 48000));
    return samples;
}

// Every command the wire knows, sent in an order where each finds what it works on: each one is
// refused with its reason, or it leaves a trace (an answer, an event, a change of what the engine
// shows, or a message to the audio thread). A command done without any trace was taken and
// dropped. Every command kind is sent at least once.
TEST(EngineCommands, EveryCommandIsCarriedOutOrRefusedNeverTakenAndDropped) {
    Engine e(48000);
    AudioState stream = e.take_audio_state();
    (void)e.set_midi_ports({{"pad", true, true}});

    const std::string sound = ondrel::engine::testing::make_wav_base64(tone(1.0, 220, 0.3f), 1, 48000);
    // The id is computed from the base64 text, the same string that put_asset sends, and not from
    // the decoded bytes.
    const std::string wav = p::asset_id(sound);
    const std::string looper = p::asset_id("looper");
    const std::string octaver = p::asset_id("octaver");
    const std::string other_octaver = p::asset_id("octaver 2");
    const std::vector<std::string> assets = {wav, looper, octaver, other_octaver};
    // The id is passed in rather than computed here, so the ids above must be made from the very
    // texts given to this helper.
    const auto put = [](const std::string& id, const char* format, const std::string& text) {
        return json{{"type", "put_asset"}, {"asset", id}, {"format", format}, {"text", text}};
    };
    // The source names "pad", the one device announced to the engine above.
    const json mapping = {{"source", {{"device", "pad"}, {"channel", 0}, {"kind", "cc"}, {"number", 7}}},
                          {"target", {{"type", "control"}, {"position", 0}, {"control", 0}}}};
    // Blocks are addressed by id, counting from 1 in the order they are added: the looper is 1 and
    // the octaver 2, and moving block 2 to the front does not renumber it. A refusal also
    // satisfies the loop below, so a new command belongs after whatever it needs; otherwise just
    // its refusal is tested.
    const std::vector<json> commands = {
        {{"type", "hello"}, {"protocol", p::PROTOCOL}, {"client", "test"}},
        {{"type", "get_state"}},
        {{"type", "watch"}, {"meters", false}, {"tuner", true}, {"mute", true}},
        put(wav, "wav", sound),
        {{"type", "get_asset"}, {"asset", wav}},
        {{"type", "inspect"}, {"asset", wav}},
        {{"type", "set_audio"}, {"input_device", "in"}, {"output_device", "out"}, {"sample_rate", 48000}, {"buffer_size", 128}},
        {{"type", "set_source"}, {"source", {{"kind", "clip"}, {"asset", wav}}}},
        {{"type", "set_player"}, {"playing", true}, {"looping", true}},
        {{"type", "record"}, {"recording", true}},
        put(looper, "looper", "looper"),
        put(octaver, "octaver", "octaver"),
        put(other_octaver, "octaver", "octaver 2"),
        {{"type", "add_block"}, {"at", 0}, {"asset", looper}},
        {{"type", "add_block"}, {"at", 1}, {"asset", octaver}},
        {{"type", "move_block"}, {"block", 2}, {"to", 0}},
        {{"type", "set_asset"}, {"block", 2}, {"asset", other_octaver}},
        {{"type", "set_bypass"}, {"block", 2}, {"bypassed", true}},
        {{"type", "loop"}, {"block", 1}, {"track", 0}, {"action", "record"}},
        {{"type", "set_control"}, {"block", 2}, {"control", 0}, {"value", 0.25}},
        {{"type", "set_laws"}, {"block", 2}},
        {{"type", "set_oversampling"}, {"block", 2}, {"factor", 2}},
        {{"type", "remove_block"}, {"block", 2}},
        {{"type", "set_input_mute"}, {"muted", true}},
        {{"type", "set_cabinets_off"}, {"off", true}},
        {{"type", "set_calibration"}, {"input_dbu", 4}},
        {{"type", "set_levels"}, {"input_db", -6}, {"output_db", -1}},
        {{"type", "set_metronome"}, {"metronome", {{"on", true}, {"bpm", 90}, {"beats", 3}, {"unit", 4}, {"volume", 0.5}}}},
        {{"type", "play_guitar"}, {"bpm", 100}, {"through_rig", false},
         {"notes", json::array({json::array({0, 480, 64, 100, 0})})}},
        {{"type", "seek_guitar"}, {"tick", 120}},
        {{"type", "loop_guitar"}, {"looping", json::array({0, 480})}},
        {{"type", "stop_guitar"}},
        {{"type", "record_voice"}, {"recording", true}},
        {{"type", "record_voice"}, {"recording", false}},
        {{"type", "load_voice"}, {"name", "Take"}, {"wav", sound}},
        {{"type", "play_voice"}, {"take", 2}, {"from", 0}, {"to", 0.5}, {"looping", false}},
        {{"type", "stop_voice"}},
        {{"type", "play_backing"}, {"asset", wav}, {"from", 0}, {"to", 0.5}, {"speed", 1}},
        {{"type", "stop_backing"}},
        {{"type", "set_snapshot"}, {"snapshot", {{"input_db", -2}}}},
        {{"type", "set_rig"}, {"setup", {{"blocks", json::array({{{"asset", looper}}})}}}},
        {{"type", "set_midi_map"}, {"set", "rig"}, {"mappings", json::array({mapping})}},
        {{"type", "set_midi_enabled"}, {"device", "pad"}, {"enabled", false}},
        {{"type", "set_midi_snapshots"}, {"snapshots", json::array({{{"snapshot", json::object()}, {"name", "A"}}})}},
        {{"type", "midi_learn"}, {"target", {{"type", "tap_tempo"}}}},
        {{"type", "midi_learn_cancel"}},
    };

    // One flag for each command kind, indexed by the position of the kind in the command variant.
    std::vector<bool> sent(p::COMMAND_COUNT, false);
    std::uint32_t id = 0;
    // Taken by value, because the id is added to the copy.
    for (json command : commands) {
        command["id"] = ++id;
        // Cut to 160 characters, since the commands that carry the wav would fill the failure
        // output with a second of base64 sound.
        const std::string line = command.dump().substr(0, 160);
        SCOPED_TRACE(line);
        auto request = p::parse_request(command.dump());
        ASSERT_TRUE(request.ok()) << request.error();
        sent[request->command.kind.index()] = true;
        // Must be taken before handle(), as both the refused and the done branch compare against
        // it.
        const Seen before = seen(e, assets);
        const Handled h = e.handle(*request);
        ASSERT_FALSE(h.replies.empty());
        if (const auto* refused = std::get_if<p::Refused>(&h.replies.back())) {
            EXPECT_FALSE(refused->detail.empty());
            EXPECT_EQ(seen(e, assets), before) << "a refused command changed the engine";
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<p::Done>(h.replies.back()));
        // Emptying the queue here makes the count belong to this command alone, and keeps the
        // queue from filling up over the session.
        std::size_t delivered = 0;
        while (stream.shared->messages.try_pop()) ++delivered;
        // Done itself is one reply, so a second one means that the command was answered. One trace
        // is enough: get_state, for instance, changes nothing but has its answer.
        const bool traced = h.replies.size() > 1 || !h.events.empty() || delivered > 0 || e.outbox_size() > 0 ||
                            !(seen(e, assets) == before);
        EXPECT_TRUE(traced) << "done, but nothing of it shows";
    }
    // Fails when a kind is added to the wire without an entry in the list above, and names it.
    for (std::size_t i = 0; i < p::COMMAND_COUNT; ++i) EXPECT_TRUE(sent[i]) << "never sent: " << p::command_name(i);
}

}  // namespace
}  // namespace ondrel::engine
