// Engine::execute: the one place where commands are interpreted.
#include <cmath>
#include <type_traits>

#include <fmt/format.h>

#include "ondrel-studio/engine.hpp"
#include "ondrel-studio/engine_wav.hpp"

namespace ondrel::engine {

namespace {

Refusal unsupported(std::string detail) { return Refusal{p::Reason::unsupported, std::move(detail)}; }

const char* const level_sentence = "a level is a number of decibels";

// The gains of a pair of levels under a calibration factor; finite levels whose gains would not be
// finite (10^(dB/20) beyond the range of a float) are no levels either.
bool levels_usable(float input_db, float output_db, std::optional<float> input_dbu) {
    if (!std::isfinite(input_db) || !std::isfinite(output_db)) return false;
    float c = 1.0f;
    if (input_dbu) c = std::pow(10.0f, *input_dbu / 20.0f) * 0.775f * std::sqrt(2.0f);
    const float in = std::pow(10.0f, input_db / 20.0f) * c;
    const float out = std::pow(10.0f, output_db / 20.0f) / c;
    return std::isfinite(in) && std::isfinite(out);
}

bool valid_factor(std::uint32_t f) { return f == 1 || f == 2 || f == 4 || f == 8; }

// Blocks are built by the block factory, which this engine does not hold yet.
Refusal not_built(p::Format format) {
    return unsupported(fmt::format("{} blocks cannot be built by this engine yet", p::name_of(format)));
}

}  // namespace

std::optional<Refusal> Engine::execute(const p::Command& command, std::vector<p::Message>& events,
                                       std::vector<p::Message>& replies) {
    using C = p::Command;
    const auto follow_up = [&] { events = state_message(); };
    return std::visit(
        [&](const auto& c) -> std::optional<Refusal> {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, C::Hello>) {
                if (c.protocol != p::PROTOCOL) {
                    return Refusal{p::Reason::protocol,
                                   fmt::format("this engine speaks protocol {}, not {}", p::PROTOCOL, c.protocol)};
                }
                replies.emplace_back(p::Welcome{p::PROTOCOL, std::string(engine_name), capabilities(), state()});
            } else if constexpr (std::is_same_v<T, C::GetState>) {
                replies.emplace_back(p::StateMessage{state()});
            } else if constexpr (std::is_same_v<T, C::Watch>) {
                return watch(c);
            } else if constexpr (std::is_same_v<T, C::GetAsset>) {
                const Asset* a = nullptr;
                if (auto r = find_asset(c.asset, a)) return r;
                replies.emplace_back(p::AssetMessage{c.asset, a->name, a->form, a->finish, a->layout, a->format, a->text});
            } else if constexpr (std::is_same_v<T, C::Inspect>) {
                const Asset* a = nullptr;
                if (auto r = find_asset(c.asset, a)) return r;
                p::Block block;
                block.id = 0;
                block.name = a->name;
                block.form = a->form;
                block.finish = a->finish;
                block.layout = a->layout;
                block.format = a->format;
                block.asset = c.asset;
                block.oversampling = 1;
                block.build.error = not_built(a->format).detail;
                replies.emplace_back(p::Inspected{std::move(block)});
            } else if constexpr (std::is_same_v<T, C::SetAudio>) {
                return unsupported("this engine's audio is set by its host");
            } else if constexpr (std::is_same_v<T, C::SetSource>) {
                if (auto r = set_source(c)) return r;
                follow_up();
            } else if constexpr (std::is_same_v<T, C::SetPlayer>) {
                if (!clip_source_) return unsupported("there is no clip to play");
                io_.playing = c.playing;
                io_.looping = c.looping;
                ++play_generation_;
                queue(ClipTransport{c.playing, c.looping, play_generation_});
                follow_up();
            } else if constexpr (std::is_same_v<T, C::Record>) {
                return record(c.recording, events);
            } else if constexpr (std::is_same_v<T, C::PutAsset>) {
                return put_asset(c);
            } else if constexpr (std::is_same_v<T, C::AddBlock>) {
                const Asset* a = nullptr;
                if (auto r = find_asset(c.asset, a)) return r;
                if (a->format == p::Format::laws) {
                    return unsupported("learned laws are not a block: give them to a circuit (set_laws)");
                }
                if (rig_.blocks.size() >= max_blocks) {
                    return Refusal{p::Reason::full, fmt::format("the rig holds {} blocks at most", max_blocks)};
                }
                return not_built(a->format);
            } else if constexpr (std::is_same_v<T, C::RemoveBlock> || std::is_same_v<T, C::MoveBlock> ||
                                 std::is_same_v<T, C::SetAsset> || std::is_same_v<T, C::SetBypass> ||
                                 std::is_same_v<T, C::Loop> || std::is_same_v<T, C::SetControl> ||
                                 std::is_same_v<T, C::SetLaws> || std::is_same_v<T, C::SetOversampling>) {
                // Every block command names a block by id; no block can be built yet, so the rig is
                // empty and the lookup is what answers.
                std::size_t position = 0;
                if (auto r = find_block(c.block, position)) return r;
                return not_built(rig_.blocks[position].format);
            } else if constexpr (std::is_same_v<T, C::SetInputMute>) {
                io_.input_muted = c.muted;
                shared_->input_muted.store(c.muted, std::memory_order_relaxed);
                follow_up();
            } else if constexpr (std::is_same_v<T, C::SetCabinetsOff>) {
                io_.cabinets_off = c.off;
                shared_->cabinets_off.store(c.off, std::memory_order_relaxed);
                follow_up();
            } else if constexpr (std::is_same_v<T, C::SetCalibration>) {
                if (c.input_dbu && !(*c.input_dbu >= -20.0f && *c.input_dbu <= 30.0f)) {
                    return unsupported("a level of -20 to +30 dBu");
                }
                io_.input_dbu = c.input_dbu;
                send_levels();
                // Blocks whose build depends on the calibration would be rebuilt here; the rig of
                // this engine holds none.
                follow_up();
            } else if constexpr (std::is_same_v<T, C::SetLevels>) {
                if (!levels_usable(c.input_db, c.output_db, io_.input_dbu)) return unsupported(level_sentence);
                rig_.input_db = c.input_db;
                rig_.output_db = c.output_db;
                send_levels();
                follow_up();
            } else if constexpr (std::is_same_v<T, C::SetMetronome>) {
                if (!c.metronome.is_valid()) {
                    return unsupported("a tempo of 20 to 400, 1 to 16 beats of 2, 4, 8 or 16, and levels of 0 to 1");
                }
                metronome_ = c.metronome;
                send_metronome();
                follow_up();
            } else if constexpr (std::is_same_v<T, C::PlayGuitar>) {
                return unsupported("guitar performances cannot be played by this engine yet");
            } else if constexpr (std::is_same_v<T, C::StopGuitar>) {
                guitar_loaded_ = false;
                queue(GuitarStop{});
            } else if constexpr (std::is_same_v<T, C::SeekGuitar>) {
                if (!guitar_loaded_ || c.tick > 2'000'000) {
                    return unsupported("no guitar performance to seek in, or past its bounds");
                }
            } else if constexpr (std::is_same_v<T, C::LoopGuitar>) {
                if (!guitar_loaded_) {
                    return unsupported("no guitar performance to loop, or a loop shorter than a sixteenth note");
                }
            } else if constexpr (std::is_same_v<T, C::RecordVoice>) {
                if (c.recording) return unsupported("voice takes cannot be recorded by this engine yet");
            } else if constexpr (std::is_same_v<T, C::PlayVoice>) {
                return unsupported(fmt::format("no take {} of the voice is kept", c.take));
            } else if constexpr (std::is_same_v<T, C::StopVoice>) {
                queue(TakeStop{});
            } else if constexpr (std::is_same_v<T, C::PlayBacking>) {
                if (!std::isfinite(c.speed) || c.speed < 0.25f || c.speed > 2.0f) {
                    return unsupported(fmt::format("a backing track plays at {} to {} times its speed, not {}",
                                                   plain_number(0.25f), plain_number(2.0f), plain_number(c.speed)));
                }
                return unsupported("backing tracks cannot be played by this engine yet");
            } else if constexpr (std::is_same_v<T, C::StopBacking>) {
                queue(BackingStop{});
                backing_playing_ = false;
            } else if constexpr (std::is_same_v<T, C::LoadVoice>) {
                return unsupported("voice takes cannot be loaded by this engine yet");
            } else if constexpr (std::is_same_v<T, C::SetRig>) {
                const auto& setup = c.setup;
                if (setup.blocks.size() > max_blocks) {
                    return Refusal{p::Reason::full, fmt::format("the setup has {} blocks and the rig holds {} at most",
                                                                setup.blocks.size(), max_blocks)};
                }
                if (!levels_usable(setup.input_db, setup.output_db, io_.input_dbu)) return unsupported(level_sentence);
                for (std::size_t i = 0; i < setup.blocks.size(); ++i) {
                    const auto& b = setup.blocks[i];
                    const Asset* a = nullptr;
                    if (auto r = find_asset(b.asset, a)) {
                        return Refusal{r->reason, fmt::format("block {} of the setup: {}", i, r->detail)};
                    }
                    if (!valid_factor(b.oversampling)) {
                        return unsupported(fmt::format("block {} of the setup: no oversampling by {}", i, b.oversampling));
                    }
                    if (b.laws) {
                        const Asset* laws = nullptr;
                        if (auto r = find_asset(*b.laws, laws)) {
                            return Refusal{r->reason, fmt::format("block {} of the setup: {}", i, r->detail)};
                        }
                        if ((a->format != p::Format::netlist && a->format != p::Format::schematic) ||
                            laws->format != p::Format::laws) {
                            return unsupported(fmt::format("block {} of the setup: learned laws are for a circuit", i));
                        }
                    }
                }
                if (!setup.blocks.empty()) return not_built(assets_.at(setup.blocks.front().asset).format);
                rig_.input_db = setup.input_db;
                rig_.output_db = setup.output_db;
                send_order();
                send_levels();
                midi_.active_snapshot.reset();
                follow_up();
            } else if constexpr (std::is_same_v<T, C::SetSnapshot>) {
                const auto& s = c.snapshot;
                for (const auto& b : s.blocks) {
                    if (b.position >= rig_.blocks.size()) {
                        return unsupported(fmt::format("the snapshot has a block at {} and the rig has {}", b.position,
                                                       rig_.blocks.size()));
                    }
                }
                const float in = s.input_db.value_or(rig_.input_db);
                const float out = s.output_db.value_or(rig_.output_db);
                if (!levels_usable(in, out, io_.input_dbu)) return unsupported(level_sentence);
                if (s.input_db || s.output_db) {
                    rig_.input_db = in;
                    rig_.output_db = out;
                    send_levels();
                }
                midi_.active_snapshot = c.index;
                follow_up();
            } else {
                return midi_command(command.kind, events);
            }
            return std::nullopt;
        },
        command.kind);
}

std::optional<Refusal> Engine::watch(const p::Command::Watch& c) {
    if (c.tuner && !watch_tuner_ && analysers_) {
        analysers_->resync_strikes(shared_->input.write.load(std::memory_order_acquire));
    }
    watch_tuner_ = c.tuner;
    mute_while_tuning_ = c.tuner && c.mute;
    if (c.voice && !watch_voice_) {
        if (analysers_) analysers_->restart_voice(rate_);
        live_read_ = shared_->input.write.load(std::memory_order_acquire);
    }
    watch_voice_ = c.voice;
    update_input_ring();
    shared_->mute_while_tuning.store(mute_while_tuning_, std::memory_order_relaxed);
    return std::nullopt;
}

std::optional<Refusal> Engine::put_asset(const p::Command::PutAsset& c) {
    const std::string id = p::asset_id(c.text);
    if (id != c.asset) {
        return Refusal{p::Reason::bad_asset, fmt::format("this content is asset {}, not {}", id, c.asset)};
    }
    assets_[id] = Asset{c.name, c.layout, c.text, c.finish, c.format, c.form};
    return std::nullopt;
}

std::optional<Refusal> Engine::set_source(const p::Command::SetSource& c) {
    if (const auto* port = std::get_if<p::Source::Port>(&c.source.kind)) {
        if (!port->port.empty()) {
            bool known = false;
            for (const auto& input : io_.inputs) known = known || input.id == port->port;
            if (!known) return unsupported(fmt::format("no input {}", port->port));
        }
        set_clip(std::nullopt);
        io_.source = c.source;
        return std::nullopt;
    }
    const auto& clip = std::get<p::Source::Clip>(c.source.kind);
    const Asset* a = nullptr;
    if (auto r = find_asset(clip.asset, a)) return r;
    if (a->format != p::Format::wav) return unsupported(fmt::format("{} is not sound", a->name));
    auto sound = decode_wav(a->text);
    if (!sound) return unsupported(fmt::format("{}: {}", a->name, sound.error()));
    if (sound->rate < 8000 || sound->samples.size() < 2) {
        return unsupported(fmt::format("{}: no sound in it", a->name));
    }
    const double rate = sound->rate;
    set_clip(ClipSource{std::make_shared<const std::vector<float>>(std::move(sound->samples)), rate});
    io_.source = c.source;
    return std::nullopt;
}

std::optional<Refusal> Engine::record(bool recording, std::vector<p::Message>& events) {
    if (recording) {
        if (clip_recording_) return std::nullopt;
        ClipRecording r;
        const std::size_t room = std::min<std::uint64_t>(std::uint64_t(whole_rate(std::floor(rate_))) * 300, 4'194'304);
        r.left.reserve(room);
        r.right.reserve(room);
        r.left_read = shared_->out_left.write.load(std::memory_order_acquire);
        r.right_read = shared_->out_right.write.load(std::memory_order_acquire);
        clip_recording_ = std::move(r);
        shared_->out_left.enabled.store(true, std::memory_order_relaxed);
        shared_->out_right.enabled.store(true, std::memory_order_relaxed);
        io_.recording = true;
        events = state_message();
    } else if (export_take()) {
        events = state_message();
    }
    return std::nullopt;
}

std::optional<Refusal> Engine::midi_command(const p::Command::Kind& kind, std::vector<p::Message>& events) {
    using C = p::Command;
    if (!midi_available_) return unsupported("this engine reads no MIDI");
    if (const auto* c = std::get_if<C::SetMidiEnabled>(&kind)) {
        std::erase(midi_.disabled, c->device);
        if (!c->enabled) midi_.disabled.push_back(c->device);
        events = state_message();
    } else if (const auto* c = std::get_if<C::SetMidiMap>(&kind)) {
        std::erase_if(midi_.mappings, [&](const p::MidiMapping& m) { return m.set == c->set; });
        for (p::MidiMapping m : c->mappings) {
            m.set = c->set;
            midi_.mappings.push_back(std::move(m));
        }
        events = state_message();
    } else if (const auto* c = std::get_if<C::SetMidiSnapshots>(&kind)) {
        midi_snapshots_ = c->snapshots;
        if (midi_.active_snapshot && *midi_.active_snapshot >= midi_snapshots_.size()) {
            midi_.active_snapshot.reset();
            events = state_message();
        }
    } else if (const auto* c = std::get_if<C::MidiLearn>(&kind)) {
        midi_learn_.emplace(c->target, c->set);
    } else if (std::holds_alternative<C::MidiLearnCancel>(kind)) {
        midi_learn_.reset();
    }
    return std::nullopt;
}

}  // namespace ondrel::engine
