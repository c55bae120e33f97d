// MIDI on the engine: what the mapper asks for is carried out here, as if the app had sent it.
#include <algorithm>
#include <chrono>

#include "ondrel-studio/engine.hpp"

namespace ondrel::engine {

namespace {

// Turns MIDI input into engine actions and engine state into MIDI output. The mapper reads
// incoming bytes against a view of the engine's state and returns actions, which midi_input
// carries out in order: commands through execute, snapshot recalls through midi_recall, learned
// mappings through midi_learned. Messages for the app are collected along the way. Output goes the
// other way, from the same kind of view plus the loop states. Code that changes ports, profiles or
// the active snapshot also tells the mapper to forget what it sent.
MidiTime midi_time(std::uint64_t seconds, std::uint32_t nanoseconds) {
    // The nanosecond count is taken directly as MidiTime ticks, which holds only while a tick is
    // one nanosecond: 2 s and 500 ns give 2000000500.
    return std::chrono::duration_cast<MidiTime>(std::chrono::seconds(seconds)) + MidiTime(nanoseconds);
}

}  // namespace

MidiView Engine::midi_view() const {
    return MidiView{midi_.mappings, midi_.devices, midi_.disabled, rig_.blocks, midi_.active_snapshot, metronome_};
}

// Meters are filed by slot number but the result is keyed by rig position and track. With slots_
// {2, 0} and a looper in slot 0, the keys are {1, 0} to {1, 3}; blocks without a meter have no
// entry.
LoopStates Engine::loop_states() const {
    LoopStates out;
    for (std::size_t position = 0; position < slots_.size(); ++position) {
        const auto it = loop_meters_.find(slots_[position]);
        if (it == loop_meters_.end() || !it->second) continue;
        for (std::uint32_t track = 0; track < 4; ++track) {
            const std::uint32_t v = it->second->tracks[track].state.load(std::memory_order_relaxed);
            out[{std::uint32_t(position), track}] = v > 4 ? p::LoopState::empty : p::LoopState(v);
        }
    }
    return out;
}

std::vector<p::Message> Engine::set_midi_ports(const std::vector<p::MidiDevice>& devices) {
    midi_available_ = true;
    // Done before the comparison, so that even an unchanged port list makes the mapper forget;
    // only the state message is saved in that case.
    midi_mapper_.forget_sent();
    if (midi_.devices == devices) return {};
    midi_.devices = devices;
    if (adopt_device_names(midi_)) midi_mapper_.forget_sources();
    return state_message();
}

void Engine::resend_midi_to(const std::vector<std::string>& ports) { midi_mapper_.forget_sent_to(ports); }

void Engine::set_midi_profiles(std::vector<MidiProfile> profiles) {
    midi_mapper_.profiles = std::move(profiles);
    midi_mapper_.forget_sent();
}

Engine::MidiResult Engine::midi_input(std::string_view port, std::span<const std::uint8_t> bytes,
                                      std::uint64_t seconds, std::uint32_t nanoseconds) {
    MidiResult result;
    std::vector<MidiAction> actions = midi_mapper_.receive(midi_view(), port, bytes, midi_time(seconds, nanoseconds));
    for (MidiAction& action : actions) {
        if (auto* c = std::get_if<MidiAction::Command>(&action.kind)) {
            // A recall must not reach execute: the ordinary set_snapshot refuses a snapshot whose
            // capture differs from the block's.
            if (const auto* recall = std::get_if<p::Command::SetSnapshot>(&c->command.kind)) {
                midi_recall(*recall, result.messages);
                continue;
            }
            std::vector<p::Message> events;
            std::vector<p::Message> replies;
            // A refused command is dropped: the app is told nothing.
            if (execute(c->command, events, replies)) continue;
            for (p::Message& m : events) result.messages.push_back(std::move(m));
        } else if (auto* learned = std::get_if<MidiAction::Learned>(&action.kind)) {
            midi_learned(std::move(*learned), result.messages);
        } else {
            auto& activity = std::get<MidiAction::Activity>(action.kind);
            // The view and loop states are taken afresh here because earlier actions in this batch
            // may have changed them. The source is read before the next line moves it away.
            midi_mapper_.touched(midi_view(), activity.source, loop_states());
            result.activity.emplace_back(p::MidiActivity{std::move(activity.source), activity.value, activity.pickup});
        }
    }
    pump();
    return result;
}

// Unlike the app's "set_snapshot", a recall from MIDI may swap the capture of a capture block.
// Nothing changes until the new captures have built as a trial and the snapshot fits the rig.
void Engine::midi_recall(const p::Command::SetSnapshot& recall, std::vector<p::Message>& events) {
    // The copy exists only for check_snapshot. Swappable blocks get their present asset written
    // into it, so that the check passes for them and still refuses every other mismatch.
    p::Snapshot copy = recall.snapshot;
    std::vector<std::pair<std::size_t, std::string>> swaps;
    for (p::SnapshotBlock& b : copy.blocks) {
        if (b.position >= rig_.blocks.size()) continue;
        const p::Block& block = rig_.blocks[b.position];
        if (b.asset == block.asset || block.format != p::Format::nam) continue;
        const Asset* a = nullptr;
        if (find_asset(b.asset, a) || a->format != p::Format::nam) continue;
        // The trial slot is thrown away; rebuild_block builds the capture again once the whole
        // snapshot is accepted.
        BuildOutcome trial = build_block(p::Format::nam, a->text, block.oversampling, nullptr, nullptr);
        if (!trial.slot) return;
        swaps.emplace_back(b.position, b.asset);
        b.asset = block.asset;
    }
    if (check_snapshot(copy)) return;
    for (std::size_t i = 0; i < swaps.size(); ++i) {
        const auto& [position, id] = swaps[i];
        std::string previous = rig_.blocks[position].asset;
        rig_.blocks[position].asset = id;
        if (rebuild_block(position)) {
            rig_.blocks[position].asset = std::move(previous);
            // Blocks switched before this one keep their new capture: the app must see them.
            if (i > 0) {
                refresh_twins();
                for (p::Message& m : state_message()) events.push_back(std::move(m));
            }
            return;
        }
    }
    // Rebuilding comes before the snapshot's values, since apply_controls looks names up in the
    // controls of the latest build.
    refresh_twins();
    apply_snapshot(recall.snapshot);
    midi_.active_snapshot = recall.index;
    midi_mapper_.forget_sent();
    for (p::Message& m : state_message()) events.push_back(std::move(m));
}

// A source drives one target: learning it again removes the first mapping with that source and
// reports its target as replaced. The state goes out before the MidiLearned message.
void Engine::midi_learned(MidiAction::Learned learned, std::vector<p::Message>& events) {
    p::MidiLearned message;
    const auto same = [&](const p::MidiMapping& m) { return m.source == learned.source; };
    if (auto it = std::find_if(midi_.mappings.begin(), midi_.mappings.end(), same); it != midi_.mappings.end()) {
        message.replaced = it->target;
        midi_.mappings.erase(it);
    }
    p::MidiMapping mapping;
    mapping.source = std::move(learned.source);
    mapping.target = std::move(learned.target);
    mapping.set = learned.set;
    midi_.mappings.push_back(mapping);
    message.mapping = std::move(mapping);
    midi_mapper_.forget_sources();
    for (p::Message& m : state_message()) events.push_back(std::move(m));
    events.emplace_back(std::move(message));
}

std::vector<std::pair<std::string, MidiBytes>> Engine::midi_output(std::uint64_t seconds, std::uint32_t nanoseconds) {
    return midi_mapper_.output(midi_view(), loop_states(), midi_time(seconds, nanoseconds));
}

}  // namespace ondrel::engine
