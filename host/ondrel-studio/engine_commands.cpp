// Engine::execute, which hands each command to its own handler, and the handlers of the commands
// that are not the rig's edits (those are in engine_rig.cpp).
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "ondrel-studio/engine.hpp"
#include "ondrel-studio/engine_wav.hpp"

namespace ondrel::engine {

namespace {

Refusal unsupported(std::string detail) { return Refusal{p::Reason::unsupported, std::move(detail)}; }
Refusal no_midi() { return unsupported("this engine reads no MIDI"); }

// The largest tick a performance, a seek or a loop may name; it bounds what the player walks.
constexpr std::uint32_t max_tick = 2'000'000;
constexpr std::size_t max_notes = 4096;
// Applies to the tempo list and the signature list separately.
constexpr std::size_t max_changes = 256;
constexpr std::uint32_t sixteenth = ticks_per_quarter / 4;

bool bpm_usable(std::uint16_t bpm) {
    return bpm >= 20 && bpm <= 400;
}
bool unit_usable(std::uint8_t unit) {
    return unit == 2 || unit == 4 || unit == 8 || unit == 16;
}

// Start and duration are each at most 2,000,000, so their sum stays within 4,000,000 and the end
// tick PlayGuitar computes cannot overflow 32 bits.
bool note_usable(const p::GuitarNote& n) {
    return n.start <= max_tick && n.duration >= 1 && n.duration <= max_tick && n.pitch >= 36 &&
           n.pitch <= 88 && n.velocity >= 1 && n.velocity <= 127 && n.string <= 5 && n.vibrato <= 100 &&
           n.bend_from >= -1200 && n.bend_from <= 1200 && n.bend_to >= -1200 && n.bend_to <= 1200 &&
           n.bend_ticks <= max_tick;
}

// The whole performance is checked before anything changes: the player relies on sorted notes, one
// note per string at any start, non-zero signatures and bounded ticks.
bool performance_usable(const p::Command::PlayGuitar& c) {
    if (!bpm_usable(c.bpm) || c.notes.empty() || c.notes.size() > max_notes || c.from > max_tick)
        return false;
    for (std::size_t i = 0; i < c.notes.size(); ++i) {
        const p::GuitarNote& n = c.notes[i];
        if (!note_usable(n)) return false;
        if (i == 0) continue;
        const std::uint32_t previous = c.notes[i - 1].start;
        // Equal starts pass, since they form a chord; only a step back in time is refused.
        if (n.start < previous) return false;
        // Notes of one start are adjacent, so a repeated string shows among them.
        for (std::size_t j = i; j-- > 0 && c.notes[j].start == n.start;) {
            if (c.notes[j].string == n.string) return false;
        }
    }
    if (c.tempos.size() > max_changes || c.signatures.size() > max_changes) return false;
    for (std::size_t i = 0; i < c.tempos.size(); ++i) {
        const p::GuitarTempo& t = c.tempos[i];
        // The tempo from tick 0 is the command's own bpm, so a change begins at tick 1 or later,
        // while a signature may stand at tick 0. Ticks must rise strictly in both lists: two
        // changes at one tick are refused.
        if (t.tick < 1 || t.tick > max_tick || !bpm_usable(t.bpm)) return false;
        if (i > 0 && t.tick <= c.tempos[i - 1].tick) return false;
    }
    for (std::size_t i = 0; i < c.signatures.size(); ++i) {
        const p::GuitarSignature& s = c.signatures[i];
        if (s.tick > max_tick || s.beats < 1 || s.beats > 16 || !unit_usable(s.unit)) return false;
        if (i > 0 && s.tick <= c.signatures[i - 1].tick) return false;
    }
    return true;
}

// The sound of an asset as one channel, for the clip or the backing track; refused when the asset
// is not sound.
Result<ClipSource> asset_sound(const Asset& a) {
    if (a.format != p::Format::wav) return error(fmt::format("{} is not sound", a.name));
    auto sound = decode_wav(a.text);
    if (!sound) return error(fmt::format("{}: {}", a.name, sound.error()));
    // PlayBacking relies on this minimum: it caps a position at the length minus one, which must
    // not fall below zero.
    if (sound->rate < 8000 || sound->samples.size() < 2) return error(fmt::format("{}: no sound in it", a.name));
    // The samples move into one shared read-only buffer, so the engine and its messages hold the
    // same sound without copying it.
    return ClipSource{std::make_shared<const std::vector<float>>(std::move(sound->samples)), sound->rate};
}

}  // namespace

// Said only refers to the caller's lists. Several handlers assign events instead of appending, so
// anything already in that list is lost when they succeed.
std::optional<Refusal> Engine::execute(const p::Command& command, std::vector<p::Message>& events,
                                       std::vector<p::Message>& replies) {
    Said said{events, replies};
    return std::visit([&](const auto& c) { return carry_out(c, said); }, command.kind);
}

std::optional<Refusal> Engine::carry_out(const p::Command::Hello& c, Said& said) {
    if (c.protocol != p::PROTOCOL) {
        return Refusal{p::Reason::protocol, fmt::format("this engine speaks protocol {}, not {}", p::PROTOCOL, c.protocol)};
    }
    // The welcome carries the whole state, so the app can start from it without a GetState; the
    // revision is not raised.
    said.replies.emplace_back(p::Welcome{p::PROTOCOL, std::string(engine_name), capabilities(), state()});
    return std::nullopt;
}

// Reading is not a change, so this calls state directly and keeps the revision, where
// state_message would raise it.
std::optional<Refusal> Engine::carry_out(const p::Command::GetState&, Said& said) {
    said.replies.emplace_back(p::StateMessage{state()});
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::GetAsset& c, Said& said) {
    const Asset* a = nullptr;
    if (auto r = find_asset(c.asset, a)) return r;
    said.replies.emplace_back(p::AssetMessage{c.asset, a->name, a->form, a->finish, a->layout, a->format, a->text});
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::Inspect& c, Said& said) {
    const Asset* a = nullptr;
    if (auto r = find_asset(c.asset, a)) return r;
    p::Block block;
    // Ids given to rig blocks start at 1, so 0 cannot be mistaken for one of them.
    block.id = 0;
    block.name = a->name;
    block.form = a->form;
    block.finish = a->finish;
    block.layout = a->layout;
    block.format = a->format;
    block.asset = c.asset;
    block.oversampling = 1;
    // Builds the asset on its own, with no stored controls or learned laws, and leaves the rig
    // alone. Whatever the outcome, the reply is an Inspected: a build without controls gives an
    // empty list, and its report travels in block.build.
    BuildOutcome built = build_block(a->format, a->text, 1, nullptr, nullptr);
    block.controls = built.controls.value_or(std::vector<p::Control>{});
    block.build = std::move(built.build);
    said.replies.emplace_back(p::Inspected{std::move(block)});
    return std::nullopt;
}

// The host deals with this command itself; the handler is here because the visit in execute needs
// one for each kind.
std::optional<Refusal> Engine::carry_out(const p::Command::SetAudio&, Said&) {
    return unsupported("this engine's audio is set by its host");
}

std::optional<Refusal> Engine::carry_out(const p::Command::SetPlayer& c, Said& said) {
    if (!clip_source_) return unsupported("there is no clip to play");
    io_.playing = c.playing;
    io_.looping = c.looping;
    // Raised even when the same playing and looping values come again, so each transport message
    // differs from the one before.
    ++play_generation_;
    queue(ClipTransport{c.playing, c.looping, play_generation_});
    said.events = state_message();
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::SetInputMute& c, Said& said) {
    io_.input_muted = c.muted;
    // Goes through an atomic flag instead of the outbox, so it does not wait behind queued
    // messages. Relaxed order is enough because no other data hangs on the flag. The copy in io_
    // is what set_format restores into a new record.
    shared_->input_muted.store(c.muted, std::memory_order_relaxed);
    said.events = state_message();
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::SetCabinetsOff& c, Said& said) {
    io_.cabinets_off = c.off;
    shared_->cabinets_off.store(c.off, std::memory_order_relaxed);
    said.events = state_message();
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::SetLevels& c, Said& said) {
    // Tested under the calibration in force, because the same levels may give finite gains with
    // one input_dbu and overflow with another. The check comes before either level is written, so
    // a refusal leaves the rig as it was.
    if (!levels_usable(c.input_db, c.output_db, io_.input_dbu)) return unsupported(level_sentence);
    rig_.input_db = c.input_db;
    rig_.output_db = c.output_db;
    send_levels();
    said.events = state_message();
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::SetMetronome& c, Said& said) {
    if (!c.metronome.is_valid()) {
        return unsupported("a tempo of 20 to 400, 1 to 16 beats of 2, 4, 8 or 16, and levels of 0 to 1");
    }
    metronome_ = c.metronome;
    send_metronome();
    said.events = state_message();
    return std::nullopt;
}

// Clears the flag that SeekGuitar and LoopGuitar ask for. No state message follows, because guitar
// playback is not part of RigState.
std::optional<Refusal> Engine::carry_out(const p::Command::StopGuitar&, Said&) {
    guitar_loaded_ = false;
    queue(GuitarStop{});
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::SeekGuitar& c, Said&) {
    // The bound is max_tick, not the end of the performance: a tick after the last note still goes
    // to the player.
    if (!guitar_loaded_ || c.tick > max_tick) return unsupported("no guitar performance to seek in, or past its bounds");
    queue(GuitarSeek{c.tick});
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::RecordVoice& c, Said& said) {
    if (c.recording) {
        if (c.target) {
            // start_take expects a target that has passed this check, so it is made before
            // anything is recorded.
            if (auto why = check_voice_target(*c.target)) return unsupported(std::move(*why));
        }
        start_take(c.target);
    } else if (auto take = finish_take()) {
        said.events.push_back(std::move(*take));
    }
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::PlayVoice& c, Said&) {
    return play_voice(c.take, c.from, c.to, c.looping);
}

std::optional<Refusal> Engine::carry_out(const p::Command::StopVoice&, Said&) {
    stop_voice();
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::StopBacking&, Said&) {
    queue(BackingStop{});
    // The decoded track stays in backing_, so playing the same asset again needs no decoding. The
    // cleared flag makes the next PlayBacking send a full start instead of an adjustment.
    backing_playing_ = false;
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::LoadVoice& c, Said& said) {
    auto loaded = load_voice(c.name, c.wav);
    if (auto* refusal = std::get_if<Refusal>(&loaded)) return std::move(*refusal);
    said.events.emplace_back(std::move(std::get<p::VoiceTake>(loaded)));
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::PlayGuitar& c, Said&) {
    if (!performance_usable(c)) return unsupported("invalid guitar performance");
    std::uint32_t end_tick = 0;
    // Takes the latest end over all notes, because the last to start need not be the last to stop.
    // A note at 0 lasting 960 and one at 480 lasting 240 give 960, not 720.
    for (const p::GuitarNote& n : c.notes) end_tick = std::max(end_tick, n.start + n.duration);
    guitar_loaded_ = true;
    // Built here on the main thread and handed over as a shared read-only object; pump frees the
    // ones the audio thread gives back.
    auto performance =
        std::make_shared<const GuitarPerformance>(make_performance(c.bpm, c.notes, c.tempos, c.signatures));
    queue(GuitarStart{std::move(performance), c.from, end_tick, c.through_rig,
                      c.input == p::GuitarInput::muted});
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::LoopGuitar& c, Said&) {
    const Refusal refusal =
        unsupported("no guitar performance to loop, or a loop shorter than a sixteenth note");
    if (!guitar_loaded_) return refusal;
    // A missing span means looping off, sent as an empty GuitarLoopSpan. This too needs a loaded
    // performance.
    if (!c.looping) {
        queue(GuitarLoopSpan{std::nullopt});
        return std::nullopt;
    }
    // Widened to 64 bits before the addition, since a from near the 32-bit maximum would wrap to a
    // small number and let a backward loop pass. Because to is at most max_tick and must reach
    // this end, from is bounded as well.
    const std::uint64_t shortest_end =
        std::min<std::uint64_t>(std::uint64_t(c.looping->from) + sixteenth, 4294967295u);
    if (c.looping->to > max_tick || c.looping->to < shortest_end) return refusal;
    queue(GuitarLoopSpan{std::pair{c.looping->from, c.looping->to}});
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::PlayBacking& c, Said&) {
    if (!std::isfinite(c.speed) || c.speed < 0.25f || c.speed > 2.0f) {
        return unsupported(fmt::format("a backing track plays at {} to {} times its speed, not {}",
                                       plain_number(0.25f), plain_number(2.0f), plain_number(c.speed)));
    }
    // PutAsset accepts an id only if it is computed from the content, so an equal id means the
    // same sound and the decoded track can be reused without looking the asset up.
    const bool held = backing_ && backing_->asset == c.asset;
    if (!held) {
        const Asset* a = nullptr;
        if (auto r = find_asset(c.asset, a)) return r;
        Result<ClipSource> sound = asset_sound(*a);
        // A missing or unreadable asset is refused before backing_ is replaced, so the track held
        // so far stays.
        if (!sound) return unsupported(sound.error());
        // The track held before is released here; a copy still playing comes back from the audio thread.
        backing_ = BackingTrack{c.asset, std::move(sound->samples), sound->rate};
    }
    const double length = double(backing_->samples->size());
    const double rate = backing_->rate;
    // Seconds become sample positions, cut to the track. For 96000 samples at 48000 per second, a
    // span from 1.5 to 4 seconds gives 72000 to 96000.
    const double start = std::min(length, rate * std::max(double(c.from), 0.0));
    const double end = std::min(length, rate * std::max(double(c.to), 0.0));
    // NaN times make no span either.
    if (!(start < end)) return unsupported("nothing of the backing track between those times");
    // An adjustment carries only the span and the speed, no position and no samples, so playback
    // need not start over. A command that names a position goes through BackingStart instead.
    if (held && !c.at && backing_playing_) {
        queue(BackingAdjust{start, end, double(c.speed)});
    } else {
        // Capped at the last sample, so the start names one that exists. Without a position asked
        // for, playback begins at the start of the span.
        const double position = c.at ? std::min(rate * std::max(double(*c.at), 0.0), length - 1) : start;
        queue(BackingStart{rate, position, start, end, double(c.speed), backing_->samples, ++backing_revision_});
    }
    backing_playing_ = true;
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::Watch& c, Said&) {
    // Only the change from off to on moves the strike position; repeating the command while the
    // tuner is watched loses no strike. Input written before this moment does not count.
    if (c.tuner && !watch_tuner_ && analysers_) {
        analysers_->resync_strikes(shared_->input.write.load(std::memory_order_acquire));
    }
    watch_tuner_ = c.tuner;
    // Muting takes effect only together with the tuner: a command with mute but no tuner turns it
    // off.
    mute_while_tuning_ = c.tuner && c.mute;
    if (c.voice && !watch_voice_) {
        if (analysers_) analysers_->restart_voice(rate_);
        // Reading starts at the present end of the ring, so the fresh analyser is not fed input
        // from before the app began to watch.
        live_read_ = shared_->input.write.load(std::memory_order_acquire);
    }
    watch_voice_ = c.voice;
    update_input_ring();
    shared_->mute_while_tuning.store(mute_while_tuning_, std::memory_order_relaxed);
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::PutAsset& c, Said&) {
    const std::string id = p::asset_id(c.text);
    // The id is computed from the text and compared before anything is stored, so an id in assets_
    // stands for exactly one content. Putting the same text again replaces the name, layout,
    // finish, format and form under that id.
    if (id != c.asset) {
        return Refusal{p::Reason::bad_asset, fmt::format("this content is asset {}, not {}", id, c.asset)};
    }
    assets_[id] = Asset{c.name, c.layout, c.text, c.finish, c.format, c.form};
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::SetSource& c, Said& said) {
    if (auto r = set_source(c)) return r;
    said.events = state_message();
    return std::nullopt;
}

std::optional<Refusal> Engine::set_source(const p::Command::SetSource& c) {
    if (const auto* port = std::get_if<p::Source::Port>(&c.source.kind)) {
        // An empty port name is accepted without a lookup; a named one must be among the inputs
        // the host last reported.
        if (!port->port.empty()) {
            bool known = false;
            for (const auto& input : io_.inputs) known = known || input.id == port->port;
            if (!known) return unsupported(fmt::format("no input {}", port->port));
        }
        // Choosing a port unloads the clip and stops its playback.
        set_clip(std::nullopt);
        io_.source = c.source;
        return std::nullopt;
    }
    const auto& clip = std::get<p::Source::Clip>(c.source.kind);
    const Asset* a = nullptr;
    if (auto r = find_asset(clip.asset, a)) return r;
    // Decoded before anything changes, so an asset that is missing or not sound leaves the current
    // source playing as it was.
    Result<ClipSource> sound = asset_sound(*a);
    if (!sound) return unsupported(sound.error());
    set_clip(std::move(sound).value());
    io_.source = c.source;
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::Record& c, Said& said) {
    if (c.recording) {
        // A second start while recording changes nothing and sends no state; the running recording
        // goes on.
        if (clip_recording_) return std::nullopt;
        ClipRecording r;
        // Room is reserved up front for the take limit or reserved_take, whichever is smaller.
        const std::size_t room = std::size_t(std::min(take_limit(rate_), reserved_take));
        r.left.reserve(room);
        r.right.reserve(room);
        // The read positions are taken before the rings are enabled. In the other order, samples
        // written between the two steps would be missing from the start of the recording.
        r.left_read = shared_->out_left.write.load(std::memory_order_acquire);
        r.right_read = shared_->out_right.write.load(std::memory_order_acquire);
        clip_recording_ = std::move(r);
        shared_->out_left.enabled.store(true, std::memory_order_relaxed);
        shared_->out_right.enabled.store(true, std::memory_order_relaxed);
        io_.recording = true;
        said.events = state_message();
    } else if (export_take()) {
        said.events = state_message();
    }
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::SetMidiEnabled& c, Said& said) {
    if (!midi_available_) return no_midi();
    // A port's own name, as kept from before its controller's ports were paired, switches the
    // whole device.
    const std::string device = device_named(midi_.devices, c.device);
    // Erased first in both cases, so disabling a device twice still leaves one entry, and enabling
    // it is the erasure alone.
    std::erase(midi_.disabled, device);
    if (!c.enabled) midi_.disabled.push_back(device);
    midi_mapper_.forget_sent();
    said.events = state_message();
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::SetMidiMap& c, Said& said) {
    if (!midi_available_) return no_midi();
    // Replaces the mappings of one set and keeps those of the others; an empty list clears the
    // set. Each new mapping gets the command's set, whatever it said itself, so it cannot land in
    // another.
    std::erase_if(midi_.mappings, [&](const p::MidiMapping& m) { return m.set == c.set; });
    for (p::MidiMapping m : c.mappings) {
        m.set = c.set;
        midi_.mappings.push_back(std::move(m));
    }
    (void)adopt_device_names(midi_);
    midi_mapper_.forget_sources();
    said.events = state_message();
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::SetMidiSnapshots& c, Said& said) {
    if (!midi_available_) return no_midi();
    midi_mapper_.snapshots = c.snapshots;
    midi_mapper_.forget_sent();
    // The active snapshot is an index and must stay below the new count: with three snapshots, 2
    // is kept and 3 is reset. The state is sent only in that case, because the snapshots
    // themselves live in the mapper and are not part of RigState.
    if (midi_.active_snapshot && *midi_.active_snapshot >= midi_mapper_.snapshots.size()) {
        midi_.active_snapshot.reset();
        said.events = state_message();
    }
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::MidiLearn& c, Said&) {
    if (!midi_available_) return no_midi();
    // A learn already waiting is replaced, so the latest target is the one learned.
    midi_mapper_.learn.emplace(c.target, c.set);
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::MidiLearnCancel&, Said&) {
    if (!midi_available_) return no_midi();
    // Cancelling with nothing waiting is carried out too, not refused.
    midi_mapper_.learn.reset();
    return std::nullopt;
}

}  // namespace ondrel::engine
