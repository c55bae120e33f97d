/*
 * Keeps the main thread's record of rig, io, metronome and MIDI, and feeds the audio thread from
 * it. A request runs from handle through execute; what must sound goes by queue into outbox_, and
 * pump moves that in order into the message queue of shared_ and frees what comes back. A new
 * sample rate replaces shared_ in set_format, which then queues the rig, levels, metronome and
 * clip again. Changes the app should see go out through state_message, which raises the revision
 * before it copies the state.
 */
#include "ondrel-studio/engine.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

namespace ondrel::engine {

namespace {

[[noreturn]] void invalid_rate(double rate) {
    std::fprintf(stderr, "ondrel-studio-host: invalid sample rate %s\n", plain_number(rate).c_str());
    std::abort();
}

// Runs before the rate reaches the analysers or an AudioState; NaN, infinities, zero and negatives
// all end the program.
void check_rate(double rate) {
    if (!std::isfinite(rate) || !(rate > 0)) invalid_rate(rate);
}

template <class Real>
std::string plain(Real value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Fixed notation is long at the extremes: 309 digits for the largest double and under 330
    // characters for the tiniest, so 400 hold either type.
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc()) return "NaN";
    std::string text(buffer, end);
    if (text == "-0") text = "0";
    return text;
}

// The input and output gains of a pair of levels under the calibration, in the float arithmetic
// the audio thread is given them in.
std::pair<float, float> level_gains(float input_db, float output_db, std::optional<float> input_dbu) {
    float c = 1.0f;
    // Zero dBu is 0.775 volts RMS, and the square root of 2 turns that into a peak. At 0 dBu c is
    // about 1.096, so levels of 0 dB give gains of about 1.096 and 0.912: the output divides out
    // what the input multiplied in.
    if (input_dbu) c = std::pow(10.0f, *input_dbu / 20.0f) * 0.775f * std::sqrt(2.0f);
    return {std::pow(10.0f, input_db / 20.0f) * c, std::pow(10.0f, output_db / 20.0f) / c};
}

}  // namespace

bool levels_usable(float input_db, float output_db, std::optional<float> input_dbu) {
    if (!std::isfinite(input_db) || !std::isfinite(output_db)) return false;
    // Finite decibels can still overflow a float gain: 800 dB asks for 10 to the 40th, which
    // becomes infinite and is refused here.
    const auto [in, out] = level_gains(input_db, output_db, input_dbu);
    return std::isfinite(in) && std::isfinite(out);
}

std::string plain_number(float value) { return plain(value); }
std::string plain_number(double value) { return plain(value); }

std::uint32_t whole_rate(double rate) {
    if (!(rate > 0)) return 0;  // NaN too
    const double r = std::round(rate);
    // Clamped before the cast, because converting a double beyond the 32-bit range is undefined.
    // 44100.5 gives 44101 and infinity gives 4294967295.
    return r >= 4294967295.0 ? 4294967295u : std::uint32_t(r);
}

Engine::Engine(double rate, std::unique_ptr<InputAnalysers> analysers,
               std::shared_ptr<const TakeAnalyser> take_analyser)
    : analysers_(std::move(analysers)), rate_(rate) {
    check_rate(rate);
    if (take_analyser) analysis_ = std::make_shared<TakeAnalysisPool>(std::move(take_analyser));
    shared_ = std::make_shared<AudioShared>();
    io_.source.kind = p::Source::Port{};
    io_.sample_rates = {whole_rate(rate)};
    io_.sample_rate = whole_rate(rate);
    if (analysers_) {
        analysers_->prepare(rate);
    }
    // This state holds a reference to shared_, so pump keeps messages sent before a stream starts
    // instead of discarding them.
    first_state_ = AudioState(shared_, rate);
}

// Delegates without a take analyser, so no pool is made only to be replaced by the caller's.
Engine::Engine(double rate, std::unique_ptr<InputAnalysers> analysers, std::shared_ptr<TakeAnalysisPool> analysis)
    : Engine(rate, std::move(analysers)) {
    analysis_ = std::move(analysis);
}

// The first call moves the prepared state out; a later one gets a state without a shared record.
AudioState Engine::take_audio_state() {
    AudioState state = first_state_ ? std::move(*first_state_) : AudioState(nullptr, rate_);
    first_state_.reset();
    return state;
}

Handled Engine::handle(const p::Request& request) {
    Handled out;
    if (auto refusal = execute(request.command, out.events, out.replies)) {
        // A refused command reports nothing but its refusal.
        out.events.clear();
        out.replies.clear();
        out.replies.emplace_back(p::Refused{request.id, refusal->reason, std::move(refusal->detail)});
    } else {
        out.replies.emplace_back(p::Done{request.id});
    }
    pump();
    return out;
}

// Messages wait behind those already in the outbox; pushing one straight to the shared queue could
// let it overtake older ones.
void Engine::queue(AudioMessage message) { outbox_.push_back(std::move(message)); }

void Engine::pump() {
    while (!outbox_.empty()) {
        // A message leaves the outbox only after the queue has accepted it, so a full queue ends
        // the loop and the next pump resumes with the same message.
        if (!shared_->messages.try_push(outbox_.front())) {
            break;
        }
        outbox_.pop_front();
    }
    // Popped items are dropped at once, so the freeing happens on this thread and not on the audio
    // thread.
    while (shared_->retired.try_pop()) {
    }
    while (shared_->returned_buffers.try_pop()) {
    }
    while (shared_->returned_performances.try_pop()) {
    }
    // Only the engine holds the shared record: no stream runs, so nobody will ever take these
    // messages. Free them here rather than let them pile up; the next stream gets everything sent
    // again by set_format.
    if (shared_.use_count() == 1) {
        // The use count alone orders no memory; the fence makes the last holder's writes visible
        // before this thread drains the queue in its place.
        std::atomic_thread_fence(std::memory_order_acquire);
        outbox_.clear();
        while (shared_->messages.try_pop()) {
        }
    }
}

// Sends the gains unchecked: SetLevels tests its levels with levels_usable first. The raised
// generation tells two sends with equal gains apart.
void Engine::send_levels() {
    const auto [input, output] = level_gains(rig_.input_db, rig_.output_db, io_.input_dbu);
    ++levels_generation_;
    queue(GainLevels{input, output, levels_generation_});
}

void Engine::send_order() {
    ChainOrder order;
    order.count = std::uint8_t(std::min<std::size_t>(slots_.size(), max_slots));
    std::copy_n(slots_.begin(), order.count, order.slots.begin());
    queue(order);
}

void Engine::send_metronome() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    std::uint32_t nanos = 0;
    if (since_epoch.count() > 0) {
        nanos = std::uint32_t(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count() %
                              1'000'000'000);
    }
    // The multiplier is odd, so revisions that differ in their low 32 bits give different products
    // and the seed changes with them even at the same clock reading. A clock before the epoch
    // leaves nanos at 0.
    const std::uint32_t seed = nanos ^ (std::uint32_t(revision_) * 2654435761u);
    queue(ClickSettings{metronome_.bpm, metronome_.volume, metronome_.drop, metronome_.beats, metronome_.unit,
                        metronome_.on, metronome_.keep_one, seed, ++metronome_revision_});
}

// The input ring is filled only while the tuner, the live voice or a voice take reads it; call
// this after changing any of the three.
void Engine::update_input_ring() {
    shared_->input.enabled.store(watch_tuner_ || watch_voice_ || voice_recording_.has_value(),
                                 std::memory_order_relaxed);
}

std::vector<p::Message> Engine::set_io(p::Io io) {
    io.input_muted = io_.input_muted;
    io.cabinets_off = io_.cabinets_off;
    io.input_dbu = io_.input_dbu;
    io.clip_seconds = io_.clip_seconds;
    io.playing = io_.playing;
    io.looping = io_.looping;
    io.recording = io_.recording;
    io.takes = std::move(io_.takes);
    // An open clip stays the source whatever port the host names, because clip_source_ is still
    // loaded. Without one, a source that is not a port becomes the default port.
    if (std::holds_alternative<p::Source::Clip>(io_.source.kind)) {
        io.source = io_.source;
    } else if (!std::holds_alternative<p::Source::Port>(io.source.kind)) {
        io.source.kind = p::Source::Port{};
    }
    io_ = std::move(io);
    return state_message();
}

AudioState Engine::set_format(double rate) {
    check_rate(rate);
    // Must come before shared_ is replaced: the recording's read positions count in the old
    // record's output rings.
    export_take();
    shared_ = std::make_shared<AudioShared>();
    // A take in progress belongs to the old stream: it goes with its target and no "voice_take".
    voice_recording_.reset();
    voice_target_.reset();
    take_gaps_.clear();
    update_input_ring();
    // The new record does not know the switches the old one held, so they are stored again from
    // the engine's copies.
    shared_->mute_while_tuning.store(mute_while_tuning_, std::memory_order_relaxed);
    shared_->input_muted.store(io_.input_muted, std::memory_order_relaxed);
    shared_->cabinets_off.store(io_.cabinets_off, std::memory_order_relaxed);
    if (analysers_) {
        analysers_->prepare(rate);
    }
    live_read_ = 0;
    outbox_.clear();
    // Seeking and looping are refused from here until another PlayGuitar.
    guitar_loaded_ = false;
    rate_ = rate;
    io_.sample_rate = whole_rate(rate);
    std::fill(running_.begin(), running_.end(), 0);
    std::fill(twinned_.begin(), twinned_.end(), 0);
    // The new state has empty slots: every block is built again for the new rate.
    loop_meters_.clear();
    // A refused block does not stop the loop; the ones after it are still rebuilt.
    for (std::size_t i = 0; i < rig_.blocks.size(); ++i) {
        (void)rebuild_block(i);
    }
    send_order();
    send_levels();
    send_metronome();
    // Playback does not resume by itself: the clip is loaded again but stopped, and the next
    // PlayBacking sends a full start.
    backing_playing_ = false;
    io_.playing = false;
    if (clip_source_) {
        queue(ClipLoad{clip_source_->rate, clip_source_->samples});
    }
    // The state holds its reference before the flush, so the flush sees that a stream will drain it.
    AudioState state(shared_, rate);
    pump();
    return state;
}

p::RigState Engine::state() const { return p::RigState{revision_, rig_, io_, metronome_, midi_}; }

p::Capabilities Engine::capabilities() const {
    p::Capabilities c;
    c.formats = {p::Format::netlist, p::Format::schematic, p::Format::nam,       p::Format::wav, p::Format::looper,
                 p::Format::octaver, p::Format::harmonizer, p::Format::humbucker, p::Format::p90};
    c.oversampling = {1, 2, 4, 8};
    c.max_blocks = max_blocks;
    c.tuner = c.voice = c.clips = c.metronome = c.input_mute = c.calibration = true;
    c.guitar = c.guitar_transport = c.rig_presets = c.snapshots = true;
    c.recording_seconds = recording_seconds;
    c.voice_takes = 300;
    c.midi = midi_available_;
    c.backing = c.strikes = true;
    return c;
}

std::vector<p::Message> Engine::state_message() {
    ++revision_;
    std::vector<p::Message> out;
    out.emplace_back(p::StateMessage{state()});
    return out;
}

// On success out points into assets_. Adding other assets does not move it, but erasing this one
// leaves it dangling; on refusal out is untouched.
std::optional<Refusal> Engine::find_asset(const std::string& id, const Asset*& out) const {
    const auto it = assets_.find(id);
    if (it == assets_.end()) {
        return Refusal{p::Reason::unknown_asset, fmt::format("no asset {}: send it first", id)};
    }
    out = &it->second;
    return std::nullopt;
}

// The position is an index, valid only until a block is added, removed or moved.
std::optional<Refusal> Engine::find_block(std::uint32_t id, std::size_t& position) const {
    for (std::size_t i = 0; i < rig_.blocks.size(); ++i) {
        if (rig_.blocks[i].id == id) {
            position = i;
            return std::nullopt;
        }
    }
    return Refusal{p::Reason::unknown_block, fmt::format("no block {}", id)};
}

void Engine::set_clip(std::optional<ClipSource> clip) {
    io_.playing = false;
    io_.clip_seconds = clip ? float(double(clip->samples->size()) / clip->rate) : 0.0f;
    // Queued before the clip is moved from, so message and engine share one buffer. No clip sends
    // a null buffer with a rate of 1.
    queue(ClipLoad{clip ? clip->rate : 1.0, clip ? clip->samples : nullptr});
    clip_source_ = std::move(clip);
}

// Erases the asset once no clip source, block, learned laws or take names it. Remove the reference
// first, then call this: one still in place keeps the asset.
void Engine::release_asset(const std::string& id) {
    if (const auto* clip = std::get_if<p::Source::Clip>(&io_.source.kind); clip && clip->asset == id) return;
    for (const auto& b : rig_.blocks) {
        if (b.asset == id || b.laws == id) return;
    }
    for (const auto& t : io_.takes) {
        if (t.asset == id) return;
    }
    for (const auto& t : voice_takes_) {
        if (t.asset == id) return;
    }
    assets_.erase(id);
}

}  // namespace ondrel::engine
