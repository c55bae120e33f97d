// The engine's tick reports and the output recording.
#include <cmath>

#include <fmt/format.h>

#include "ondrel-studio/engine.hpp"
#include "ondrel-studio/slot.hpp"
#include "ondrel-studio/base64.hpp"
#include "ondrel-studio/engine_wav.hpp"

namespace ondrel::engine {

void Engine::feed_recording() {
    if (!clip_recording_) return;
    const std::uint64_t limit = take_limit(rate_);
    ClipRecording& r = *clip_recording_;
    drain_ring(shared_->out_left, r.left_read, r.left, r.gaps);
    if (r.left.size() > limit) r.left.resize(limit);
    drain_ring(shared_->out_right, r.right_read, r.right, r.gaps);
    if (r.right.size() > limit) r.right.resize(limit);
    r.gaps.clear();  // the silence stays in the sound; recordings report no gaps
}

p::Meters Engine::meters() {
    pump();
    feed_recording();
    p::Meters m;
    m.input_peak = shared_->input_peak.exchange(0);
    m.output_peak = shared_->output_peak.exchange(0);
    m.output_peak_right = shared_->output_peak_right.exchange(0);
    m.load = shared_->load.load();
    const std::size_t with_slots = std::min(rig_.blocks.size(), slots_.size());
    for (std::size_t i = 0; i < with_slots; ++i) {
        const auto it = loop_meters_.find(slots_[i]);
        if (it == loop_meters_.end()) continue;
        for (std::uint32_t t = 0; t < 4; ++t) {
            const LooperMeter::Track& track = it->second->tracks[t];
            const std::uint32_t state = track.state.load(std::memory_order_relaxed);
            const p::LoopState shown = state <= 4 ? loop_state(static_cast<LoopState>(state)) : p::LoopState::empty;
            m.loops.push_back(p::LoopMeter{rig_.blocks[i].id, t, shown,
                                           float(track.length.load(std::memory_order_relaxed)) / float(rate_),
                                           float(track.position.load(std::memory_order_relaxed)) / float(rate_)});
        }
    }
    // One reading of the frame clock for the meters' clock and the click's age, so that the click's
    // frame is their difference exactly. Before any audio was rendered there is no clock to tell.
    const std::uint64_t frames = shared_->frames.load(std::memory_order_relaxed);
    if (frames > 0) m.clock = double(frames) / rate_;
    // No click until the audio thread runs on the settings last sent: a metronome turned on again
    // would otherwise tell the old run's count for as long as its settings wait in the queue.
    if (metronome_.on && shared_->click_revision.load(std::memory_order_acquire) == metronome_revision_) {
        const std::uint32_t count = shared_->click_count.load(std::memory_order_relaxed);
        if (count != 0) {
            const std::uint32_t beat = shared_->click_beat.load(std::memory_order_relaxed);
            const std::uint64_t at = shared_->click_at.load(std::memory_order_relaxed);
            m.click = p::Click{count, std::uint8_t(beat & 0xFF), beat >= 256,
                               float(at > frames ? 0 : frames - at) / float(rate_)};
        }
    }
    // A voice take in progress has the say over the output recording: the singer watches its length.
    double recorded = 0;
    if (voice_recording_) {
        recorded = double(voice_recording_->size()) / rate_;
    } else if (clip_recording_) {
        recorded = double(clip_recording_->left.size()) / rate_;
    }
    m.recorded = float(recorded);
    m.position = shared_->position.load();
    if (shared_->voice_position.bits() != none_u32) m.voice_position = shared_->voice_position.load();
    // No backing position until the audio thread runs the last start: a track started again would
    // otherwise tell where its last run stood for as long as the start waits in the queue.
    if (shared_->backing_revision.load(std::memory_order_acquire) == backing_revision_ &&
        shared_->backing_position.bits() != none_u32)
        m.backing_position = shared_->backing_position.load();
    const std::uint32_t tick = shared_->guitar_tick.load(std::memory_order_relaxed);
    if (tick != none_u32) m.guitar = p::GuitarMeter{tick, shared_->guitar_ended.load(std::memory_order_relaxed)};
    return m;
}

std::uint32_t Engine::chain_latency() const {
    std::uint32_t sum = 0;
    for (const auto& b : rig_.blocks) {
        if (!b.bypassed) sum += b.build.latency;
    }
    return sum;
}

std::optional<p::Message> Engine::tuner() {
    if (!watch_tuner_ || !analysers_) return std::nullopt;
    const auto pitch = analysers_->detect(shared_->input);
    const auto strike = analysers_->strike(shared_->input);
    // Input sample n was captured with output frame origin + n: the reading and the strike are told
    // on the clock the meters and the click are told on, whenever the tick came round to them.
    const std::uint64_t origin = shared_->input_origin.load(std::memory_order_relaxed);
    p::Tuner t;
    t.hertz = pitch.hertz;
    t.level = pitch.level;
    t.strike = strike;
    t.clock = double(origin + pitch.middle) / rate_;
    if (strike) {
        if (const auto at = analysers_->struck_at()) t.strike_clock = double(origin + *at) / rate_;
    }
    return t;
}

std::vector<p::Message> Engine::events() {
    bool due = false;
    const auto [gain, generation] = AudioShared::unpack_limiter(shared_->limiter.load(std::memory_order_relaxed));
    if (gain > 0 && gain < 1 && generation == levels_generation_) {
        rig_.output_db = std::floor(20.0f * std::log10(gain) + rig_.output_db);
        send_levels();
        pump();
        due = true;
    }
    if (clip_recording_) {
        feed_recording();
        const std::uint64_t limit = take_limit(rate_);
        if (clip_recording_->left.size() >= limit && clip_recording_->right.size() >= limit && export_take()) {
            due = true;
        }
    }
    if (io_.playing && shared_->played_generation.load(std::memory_order_relaxed) == play_generation_) {
        io_.playing = false;
        due = true;
    }
    return due ? state_message() : std::vector<p::Message>{};
}

bool Engine::export_take() {
    if (!clip_recording_) return false;
    feed_recording();
    ClipRecording r = std::move(*clip_recording_);
    clip_recording_.reset();
    shared_->out_left.enabled.store(false, std::memory_order_relaxed);
    shared_->out_right.enabled.store(false, std::memory_order_relaxed);
    const std::size_t frames = std::min(r.left.size(), r.right.size());
    r.left.resize(frames);
    r.right.resize(frames);
    std::string text = base64_encode(wav_bytes(r.left, r.right, whole_rate(rate_)));
    std::string id = p::asset_id(text);
    std::string name = fmt::format("Take {}", next_take_number_++);
    Asset asset;
    asset.name = name;
    asset.text = std::move(text);
    asset.format = p::Format::wav;
    assets_[id] = std::move(asset);
    io_.recording = false;
    io_.takes.push_back(p::Take{id, name, float(double(frames) / rate_)});
    // Keep at most 8 takes, and no more than 900 s together, but always the newest.
    for (;;) {
        double total = 0;
        for (const auto& t : io_.takes) total += t.seconds;
        if (io_.takes.size() <= 1 || (io_.takes.size() <= 8 && total <= 900)) break;
        const std::string oldest = io_.takes.front().asset;
        io_.takes.erase(io_.takes.begin());
        release_asset(oldest);
    }
    return true;
}

}  // namespace ondrel::engine
