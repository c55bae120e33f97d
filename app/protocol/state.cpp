/*
 * Reads the engine's JSON into the app's picture of the rig and keeps that picture up to date.
 * RigState::fromJson hands each part to its own reader, down to blocks and builds, and an
 * exception from one of them ends the whole reading. RigState::apply then takes in messages: a
 * full state replaces the picture, while a control move is patched in only if its revision is the
 * very next one. Rig::setup and Rig::snapshot go the other way and draw records for the engine
 * from the live chain.
 */
#include "app/protocol/state.hpp"

#include "app/protocol/block_settings.hpp"
#include "app/protocol/message.hpp"

namespace ondrel::app {
namespace {

Port portFrom(const Json& element) {
    const Json& object = requireObject(element, "a port");
    return Port{requireText(object, "id"), requireText(object, "name")};
}

std::vector<Port> portsFrom(const Json& object, std::string_view key) { return listOf<Port>(object, key, portFrom); }

std::vector<std::int64_t> integersFrom(const Json& object, std::string_view key) {
    return listOf<std::int64_t>(object, key, [&](const Json& element) { return toInt(element, "a list element"); });
}

std::vector<std::string> textsFrom(const Json& object, std::string_view key) {
    return listOf<std::string>(object, key, [](const Json& element) {
        // Checked by hand so that a wrong element throws the readers' own TypeError, naming the
        // kind that was found.
        if (!element.is_string()) throw TypeError(std::string("a list element is ") + element.type_name() + ", expected a text");
        return element.get<std::string>();
    });
}

}  // namespace

Build Build::fromJson(const Json& json) {
    const Json& object = requireObject(json, "a build");
    Build build;
    // The error stays absent when its key is missing, whereas latency and learned become 0 and
    // stereo false.
    build.error = optionalText(object, "error");
    build.warnings = textsFrom(object, "warnings");
    build.latency = optionalInt(object, "latency").value_or(0);
    build.stereo = optionalFlag(object, "stereo").value_or(false);
    build.learned = optionalInt(object, "learned").value_or(0);
    return build;
}

Block Block::fromJson(const Json& json) {
    const Json& object = requireObject(json, "a block");
    Block block;
    block.id = requireInt(object, "id");
    block.name = optionalText(object, "name").value_or("");
    block.form = parseForm(member(object, "form"));
    block.finish = Finish::fromJson(member(object, "finish"));
    block.layout = Place::listFromJson(member(object, "layout"));
    block.format = parseFormat(member(object, "format"));
    block_settings::read(object, block);
    const Json& build = optionalObjectMember(object, "build");
    if (!build.is_null()) block.build = Build::fromJson(build);
    return block;
}

// Starts from a full copy and overwrites only the fields the caller set; the id cannot be changed.
// Changes are tested by presence, so a bypassed of false or an empty name still takes effect. The
// changes come by value, which lets their texts and lists be moved into the copy.
Block Block::copyWith(BlockChanges changes) const {
    Block next = *this;
    if (changes.name) next.name = std::move(*changes.name);
    if (changes.form) next.form = *changes.form;
    if (changes.finish) next.finish = std::move(*changes.finish);
    if (changes.layout) next.layout = std::move(*changes.layout);
    if (changes.asset) next.asset = std::move(*changes.asset);
    if (changes.bypassed) next.bypassed = *changes.bypassed;
    if (changes.controls) next.controls = std::move(*changes.controls);
    if (changes.laws) next.laws = std::move(*changes.laws);
    if (changes.learned) next.learned = *changes.learned;
    if (changes.build) next.build = std::move(*changes.build);
    return next;
}

Rig Rig::fromJson(const Json& json) {
    const Json& object = requireObject(json, "a rig");
    Rig rig;
    rig.inputDb = optionalDouble(object, "input_db").value_or(0);
    rig.outputDb = optionalDouble(object, "output_db").value_or(0);
    rig.blocks = listOf<Block>(object, "blocks", Block::fromJson);
    return rig;
}

// Only what a SetupBlock can hold goes over, so ids, names, layouts and builds stay behind.
RigSetup Rig::setup() const {
    RigSetup setup{inputDb, outputDb, {}};
    setup.blocks.reserve(blocks.size());
    for (const Block& block : blocks) block_settings::copy(setup.blocks.emplace_back(), block);
    return setup;
}

// Both levels are set here, so recalling this snapshot also sets the rig's levels. A block is
// addressed by its place in the chain, not by its id: the third block gets position 2. Laws and
// oversampling are not part of a snapshot.
Snapshot Rig::snapshot() const {
    Snapshot snapshot{inputDb, outputDb, {}};
    snapshot.blocks.reserve(blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i)
        snapshot.blocks.push_back(
            SnapshotBlock{static_cast<std::int64_t>(i), blocks[i].asset, blocks[i].bypassed, blocks[i].controls});
    return snapshot;
}

Io Io::fromJson(const Json& json) {
    const Json& object = requireObject(json, "an io");
    Io io;
    io.inputDevices = portsFrom(object, "input_devices");
    io.inputDevice = optionalText(object, "input_device").value_or("");
    io.inputMuted = optionalFlag(object, "input_muted").value_or(false);
    io.cabinetsOff = optionalFlag(object, "cabinets_off").value_or(false);
    io.inputDbu = optionalDouble(object, "input_dbu");
    io.outputDevices = portsFrom(object, "output_devices");
    io.outputDevice = optionalText(object, "output_device").value_or("");
    io.sampleRates = integersFrom(object, "sample_rates");
    io.sampleRate = optionalInt(object, "sample_rate").value_or(0);
    io.bufferSizes = integersFrom(object, "buffer_sizes");
    io.bufferSize = optionalInt(object, "buffer_size").value_or(0);
    io.inputs = portsFrom(object, "inputs");
    const Json& source = optionalObjectMember(object, "source");
    if (!source.is_null()) io.source = Source::fromJson(source);
    io.clipSeconds = optionalDouble(object, "clip_seconds").value_or(0);
    io.playing = optionalFlag(object, "playing").value_or(false);
    io.looping = optionalFlag(object, "looping").value_or(false);
    io.recording = optionalFlag(object, "recording").value_or(false);
    io.takes = listOf<Take>(object, "takes", [](const Json& element) {
        const Json& take = requireObject(element, "a take");
        // All three keys are required: one faulty take throws and the whole state goes unread.
        return Take{requireText(take, "asset"), requireText(take, "name"), requireDouble(take, "seconds")};
    });
    return io;
}

Midi Midi::fromJson(const Json& json) {
    const Json& object = requireObject(json, "a MIDI state");
    Midi midi;
    midi.devices = listOf<MidiDevice>(object, "devices", [](const Json& element) {
        const Json& device = requireObject(element, "a MIDI device");
        return MidiDevice{requireText(device, "name"), requireFlag(device, "input"), requireFlag(device, "output")};
    });
    midi.disabled = textsFrom(object, "disabled");
    midi.mappings = listOf<MidiMapping>(object, "mappings", MidiMapping::fromJson);
    midi.activeSnapshot = optionalInt(object, "active_snapshot");
    return midi;
}

// Tests activeSnapshot for presence, so an active snapshot 0 is enough to make the state
// non-empty.
bool Midi::isEmpty() const { return devices.empty() && disabled.empty() && mappings.empty() && !activeSnapshot; }

Capabilities Capabilities::fromJson(const Json& json) {
    const Json& object = requireObject(json, "capabilities");
    Capabilities c;
    // Formats, oversampling factors and the block limit must be present. The flags below read as
    // false when missing, so a feature the engine does not name counts as not offered.
    const Json& formats = requireList(object, "formats");
    for (const Json& format : formats) c.formats.push_back(parseFormat(format));
    for (const Json& factor : requireList(object, "oversampling")) c.oversampling.push_back(toInt(factor, "an oversampling factor"));
    c.maxBlocks = requireInt(object, "max_blocks");
    c.tuner = optionalFlag(object, "tuner").value_or(false);
    c.voice = optionalFlag(object, "voice").value_or(false);
    c.clips = optionalFlag(object, "clips").value_or(false);
    c.metronome = optionalFlag(object, "metronome").value_or(false);
    c.guitar = optionalFlag(object, "guitar").value_or(false);
    c.guitarTransport = optionalFlag(object, "guitar_transport").value_or(false);
    c.inputMute = optionalFlag(object, "input_mute").value_or(false);
    c.calibration = optionalFlag(object, "calibration").value_or(false);
    c.rigPresets = optionalFlag(object, "rig_presets").value_or(false);
    c.snapshots = optionalFlag(object, "snapshots").value_or(false);
    c.recordingSeconds = optionalInt(object, "recording_seconds").value_or(0);
    c.voiceTakes = optionalInt(object, "voice_takes").value_or(0);
    c.midi = optionalFlag(object, "midi").value_or(false);
    c.backing = optionalFlag(object, "backing").value_or(false);
    c.strikes = optionalFlag(object, "strikes").value_or(false);
    return c;
}

RigState RigState::fromJson(const Json& json) {
    const Json& object = requireObject(json, "a state");
    // Only the revision and the rig are required. Without their keys, io, metronome and midi keep
    // the values of a new RigState; nothing is carried over from an earlier state.
    RigState state;
    state.revision = requireInt(object, "revision");
    state.rig = Rig::fromJson(requireObjectMember(object, "rig"));
    if (const Json& io = optionalObjectMember(object, "io"); !io.is_null()) state.io = Io::fromJson(io);
    if (const Json& m = optionalObjectMember(object, "metronome"); !m.is_null()) state.metronome = Metronome::fromJson(m);
    if (const Json& midi = optionalObjectMember(object, "midi"); !midi.is_null()) state.midi = Midi::fromJson(midi);
    return state;
}

// Leaves this state as it is and returns a copy, so the result does not depend on the message
// staying alive. Messages other than a full state or a control move change nothing.
std::pair<RigState, Applied> RigState::apply(const Message& message) const {
    const RigState* full = nullptr;
    if (const auto* welcome = std::get_if<Welcome>(&message)) full = &welcome->state;
    if (const auto* state = std::get_if<StateMessage>(&message)) full = &state->state;
    if (full) {
        // A full state is taken from the same revision upwards: at revision 7, one with 6 is
        // dropped, while one with 7 or 20 replaces everything.
        if (full->revision < revision) return {*this, Applied::unchanged};
        return {*full, Applied::changed};
    }

    const auto* moved = std::get_if<ControlMoved>(&message);
    if (!moved) return {*this, Applied::unchanged};
    // A move at or below this revision is taken as already included. At revision 7, a move with 7
    // is ignored, 8 is applied below, and 9 shows that 8 was missed.
    if (moved->revision <= revision) return {*this, Applied::unchanged};

    if (moved->revision == revision + 1) {
        for (std::size_t i = 0; i < rig.blocks.size(); ++i) {
            const Block& block = rig.blocks[i];
            if (block.id != moved->block) continue;
            // The block was found by id, but the control goes by index: with 3 controls, 0 to 2
            // are valid. Anything else ends the search and counts as out of step, as does an
            // unknown block id.
            if (moved->control < 0 || static_cast<std::uint64_t>(moved->control) >= block.controls.size()) break;
            std::vector<Control> controls = block.controls;
            auto& control = controls[static_cast<std::size_t>(moved->control)];
            control = Control{control.name, moved->value};
            std::vector<Block> chain = rig.blocks;
            chain[i] = block.copyWith({.controls = std::move(controls)});
            // Taking over the move's revision makes the next one due at one higher. The other
            // fields are listed one by one, so a field added to RigState or Rig must be added here
            // too, or a control move would reset it.
            return {RigState{moved->revision, Rig{rig.inputDb, rig.outputDb, std::move(chain)}, io, metronome, midi},
                    Applied::changed};
        }
    }
    // The old revision is kept, so moves with higher revisions stay out of step until a full state
    // or the missed move arrives.
    return {*this, Applied::outOfStep};
}

}  // namespace ondrel::app

std::size_t std::hash<ondrel::app::MidiDevice>::operator()(const ondrel::app::MidiDevice& device) const {
    // hashCombine mixes into the running seed, so order counts and the input and output flags are
    // not interchangeable.
    std::size_t seed = std::hash<std::string>{}(device.name);
    ondrel::app::hashCombine(seed, device.input);
    ondrel::app::hashCombine(seed, device.output);
    return seed;
}
