/*
 * Renders audio in chunks of at most max_chunk frames. Each chunk first applies the queued
 * messages, then takes the live input or the clip through input gain, block chain, output gain and
 * limiter, and last mixes in the voice take, the backing track and the click. The guitar
 * performance enters either before the chain or after the limiter. AudioState is used without
 * locks by the rendering thread, while AudioShared carries the atomics and queues that other
 * threads see. Replaced or finished objects leave through return queues, so they are not freed
 * during rendering. For frames that were not rendered, skip moves the same players and clocks on.
 */
#include "ondrel-studio/audio.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <new>
#include <numbers>
#include <stdexcept>
#include <type_traits>

#include "ondrel-studio/float_mode.hpp"
#include "ondrel-studio/slot.hpp"

namespace ondrel::engine {

namespace {

// Hands an object back to the main thread. When the queue is full the object is abandoned: its
// reference is moved into storage that is never destroyed, so nothing is freed on this thread.
template <class T>
void hand_back(SpscQueue<T>& queue, T& item) noexcept {
    if (!item) return;
    if (queue.try_push(item)) return;
    // A union does not construct or destroy its member by itself, so the reference moved in below
    // is never dropped.
    union Abandoned {
        T kept;
        Abandoned() {}
        ~Abandoned() {}
    } abandoned;
    ::new (&abandoned.kept) T(std::move(item));
}

// A slot has a single owner, so on a full queue release() gives up the pointer without running its
// deleter on this thread.
void hand_back_slot(AudioShared& shared, BlockSlotPtr& slot) noexcept {
    if (!slot) return;
    if (!shared.retired.try_push(slot)) (void)slot.release();
}

// Null both for a number out of range and for an empty slot, so callers need only one check.
BlockSlot* slot_at(AudioState& s, std::uint8_t number) noexcept {
    return number < max_slots ? s.slots[number].get() : nullptr;
}

bool finite(float x) noexcept { return std::isfinite(x); }

// Only circuits carry learned laws; other kinds ignore the switch.
void switch_laws(BlockProcessor& processor, bool on) noexcept {
#if ONDREL_WITH_SPICE
    if (auto* r = std::get_if<std::unique_ptr<CircuitProcessor>>(&processor.state())) (*r)->circuit.set_learned(on);
#else
    (void)processor;
    (void)on;
#endif
}

// Rewinds but keeps the samples, so the clip can start again. The fade returns to 1 so that the
// next start is at full level.
void stop_clip(ClipPlayer& c) noexcept {
    c.position = 0;
    c.playing = false;
    c.stopping = false;
    c.fade = 1;
}

// Visitor with one overload per message. Messages arrive by mutable reference because buffers,
// blocks and performances are moved out of them, and what they replace is handed back.
struct Apply {
    AudioState& s;
    AudioShared& shared;

    void operator()(SlotInstall& m) noexcept {
        if (m.slot >= max_slots || !m.block) return;
        // The mix starts at its settled value, so a new block does not crossfade in: 1 when it is
        // heard, 0 when it is bypassed or a switched-off cabinet.
        const bool off = m.block->bypassed ||
                         (shared.cabinets_off.load(std::memory_order_relaxed) && m.block->left.is_cabinet());
        s.mix[m.slot] = off ? 0.0f : 1.0f;
        // After the swap the message holds the old block, which the next line returns.
        std::swap(s.slots[m.slot], m.block);
        hand_back_slot(shared, m.block);
    }
    void operator()(SlotRemove& m) noexcept {
        // The chain order keeps the number; run_chain passes over a slot that is empty.
        if (m.slot >= max_slots) return;
        BlockSlotPtr old = std::move(s.slots[m.slot]);
        hand_back_slot(shared, old);
    }
    void operator()(ChainOrder& m) noexcept {
        s.order = m.slots;
        // Only the count is limited here. The slot numbers themselves are checked by slot_at each
        // time the chain runs.
        s.order_len = std::min<std::size_t>(m.count, max_slots);
    }
    void operator()(SlotBypass& m) noexcept {
        // Only the flag changes; run_chain then moves the mix towards it, so the switch is a
        // crossfade.
        if (BlockSlot* b = slot_at(s, m.slot)) b->bypassed = m.bypassed;
    }
    void operator()(SlotControl& m) noexcept {
        BlockSlot* b = slot_at(s, m.slot);
        if (!b) return;
        b->left.set_control(m.control, m.value);
        // The second processor carries the right channel and must keep the same settings as the
        // first.
        if (b->right) b->right->set_control(m.control, m.value);
    }
    void operator()(GainLevels& m) noexcept {
        s.input_gain = m.input;
        s.output_gain = m.output;
        s.levels_generation = m.generation;
        // The limiter gain only falls while rendering, so new levels are the point where it starts
        // again from 1. The generation tells a reader which levels a published limiter value
        // belongs to.
        s.limiter_gain = 1;
    }
    void operator()(SlotLearned& m) noexcept {
        BlockSlot* b = slot_at(s, m.slot);
        if (!b) return;
        switch_laws(b->left, m.on);
        if (b->right) switch_laws(*b->right, m.on);
    }
    void operator()(ClickSettings& m) noexcept { s.click.set(m, shared); }
    void operator()(GuitarStart& m) noexcept {
        GuitarPerformanceRef old = s.guitar.play(std::move(m.performance), m.from_tick, m.end_tick, m.through_rig,
                                                 m.input_muted);
        hand_back(shared.returned_performances, old);
    }
    void operator()(GuitarStop&) noexcept {
        GuitarPerformanceRef old = s.guitar.stop();
        hand_back(shared.returned_performances, old);
    }
    void operator()(GuitarSeek& m) noexcept {
        if (s.guitar.has_performance()) s.guitar.seek(m.tick);
    }
    void operator()(GuitarLoopSpan& m) noexcept {
        if (m.span) {
            s.guitar.set_loop(true, m.span->first, m.span->second);
        } else {
            s.guitar.set_loop(false, 0, 0);
        }
    }
    void operator()(LooperCommand& m) noexcept {
        BlockSlot* b = slot_at(s, m.slot);
        if (!b) return;
        if (Looper* l = b->left.looper()) {
            if (m.track < 4) l->act(m.track, m.action);
        }
    }
    // Samples being present is what makes a take play, so clearing them ends it. The none_u32 bits
    // publish that no take is playing.
    void stop_take() noexcept {
        hand_back(shared.returned_buffers, s.take.samples);
        s.take.samples.reset();
        shared.voice_position.store_bits(none_u32);
    }
    void operator()(TakeStart& m) noexcept {
        // The running take ends first, so a start with nothing to play still stops it.
        stop_take();
        const std::uint64_t length = m.samples ? m.samples->size() : 0;
        // An end beyond the samples is cut to their length. Without samples the length is 0, so
        // every start is turned away below.
        const std::uint64_t end = std::min<std::uint64_t>(m.to, length);
        if (m.from >= end) {
            hand_back(shared.returned_buffers, m.samples);
            return;
        }
        s.take.samples = std::move(m.samples);
        s.take.rate = m.rate;
        s.take.from = m.from;
        s.take.to = end;
        s.take.looping = m.looping;
        s.take.position = static_cast<double>(m.from);
        // Take samples per output frame: an 8000 Hz take at 48000 Hz moves on by 1/6 of a sample.
        s.take.step = m.rate / s.rate;
    }
    void operator()(TakeStop&) noexcept { stop_take(); }
    // A message without samples unloads the clip, and render_chunk goes back to the live input. A
    // newly loaded clip stands still until a ClipTransport starts it.
    void operator()(ClipLoad& m) noexcept {
        hand_back(shared.returned_buffers, s.clip.samples);
        s.clip.samples = std::move(m.samples);
        s.clip.rate = m.rate;
        s.clip.step = m.rate / s.rate;
        stop_clip(s.clip);
        shared.position.store(0);
    }
    void operator()(ClipTransport& m) noexcept {
        if (!s.clip.samples) return;
        s.clip.looping = m.looping;
        s.clip.generation = m.generation;
        if (m.playing) {
            // Play on a running clip changes only looping and generation. During the fade-out of a
            // stop it starts again from the beginning.
            if (!s.clip.playing || s.clip.stopping) {
                s.clip.position = 0;
                s.clip.stopping = false;
                s.clip.fade = 1;
                s.clip.playing = true;
            }
        } else if (s.clip.playing) {
            // The clip goes on sounding while play_clip fades it out, which avoids a click.
            s.clip.stopping = true;
        }
    }
    void operator()(BackingStart& m) noexcept {
        const std::size_t length = m.samples ? m.samples->size() : 0;
        SampleBuffer old = s.backing.play(std::move(m.samples), length, m.rate, m.from, m.to, m.speed, m.position);
        hand_back(shared.returned_buffers, old);
        // The new start's position goes out with its revision, before this cycle renders it.
        s.backing.publish(shared.backing_position);
        // Release order makes the position stored above visible to a reader that loads this
        // revision with acquire.
        shared.backing_revision.store(m.revision, std::memory_order_release);
    }
    void operator()(BackingAdjust& m) noexcept { s.backing.update(m.from, m.to, m.speed); }
    // Nothing is handed back here: play_backing collects the track once the player has let go of
    // it.
    void operator()(BackingStop&) noexcept { s.backing.stop(); }
};

// Overwrites the buffer with the clip, resampled by linear interpolation: at position 1.5 the
// output is halfway between samples 1 and 2. The caller must check that samples are present.
void play_clip(AudioState& s, std::span<float> left) noexcept {
    ClipPlayer& c = s.clip;
    const std::vector<float>& x = *c.samples;
    const std::size_t len = x.size();
    for (float& out : left) {
        // A loaded clip that stands still gives silence, not the live input. The length check also
        // keeps len - 1 below from wrapping around.
        if (!c.playing || len == 0) {
            out = 0;
            continue;
        }
        std::size_t i0 = c.position > 0 ? static_cast<std::size_t>(c.position) : 0;
        i0 = std::min(i0, len - 1);
        const double frac = c.position - static_cast<double>(i0);
        std::size_t next = i0 + 1;
        // At the last sample a loop blends towards the first one, while a single run holds the
        // last value.
        if (next >= len) next = c.looping ? 0 : len - 1;
        out = c.fade * static_cast<float>(x[i0] + (x[next] - x[i0]) * frac);
        c.position += c.step;
        const double length = static_cast<double>(len);
        if (c.position >= length) {
            if (c.looping) {
                // The remainder keeps the loop in time: position 100.4 in a clip of 100 samples
                // goes on at 0.4. It also covers a step longer than the clip.
                c.position = std::fmod(c.position, length);
            } else {
                // Published only when the clip runs out by itself; a stop that fades out does not
                // count as played.
                s.shared->played_generation.store(c.generation, std::memory_order_relaxed);
                stop_clip(c);
                continue;
            }
        }
        if (c.stopping) {
            c.fade -= c.fade_step;
            if (c.fade <= 0) stop_clip(c);
        }
    }
    s.shared->position.store(c.playing ? static_cast<float>(c.position / c.rate) : 0.0f);
}

// Adds the take to both channels, with its gain falling to zero at both ends of the span. The
// caller must check that samples are present.
void play_take(AudioState& s, std::span<float> left, std::span<float> right) noexcept {
    TakePlayer& t = s.take;
    const std::vector<float>& x = *t.samples;
    const double from = static_cast<double>(t.from);
    const double last = static_cast<double>(t.to) - 1;
    const double span = static_cast<double>(t.to - t.from);
    // The fade is 5 ms in take samples, but at most half the span, so the two ends do not overlap.
    // 80 samples at 8000 Hz give 40 on each side. The minimum of 1 keeps the division below from
    // dividing by zero.
    const double fade = std::max(std::min(t.rate * 0.005, span * 0.5), 1.0);
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (t.position > last) {
            if (t.looping) {
                // The gain is zero at both ends, so the jump back makes no click.
                t.position = from;
            } else {
                // Placing the position at the end is what tells the check after the loop that the
                // take is over.
                t.position = static_cast<double>(t.to);
                break;
            }
        }
        const auto i0 = static_cast<std::size_t>(t.position);
        const std::size_t i1 = std::min<std::size_t>(i0 + 1, t.to - 1);
        const double frac = t.position - static_cast<double>(i0);
        const double edge = std::min(t.position - from, last - t.position);
        const auto v = static_cast<float>((x[i0] + (x[i1] - x[i0]) * frac) * std::min(edge / fade, 1.0));
        left[i] = std::clamp(left[i] + v, -4.0f, 4.0f);
        right[i] = std::clamp(right[i] + v, -4.0f, 4.0f);
        t.position += t.step;
    }
    if (t.position < static_cast<double>(t.to) || t.looping) {
        // Seconds from the start of the whole take, not from the start of the span.
        s.shared->voice_position.store(static_cast<float>(t.position / t.rate));
    } else {
        hand_back(s.shared->returned_buffers, t.samples);
        t.samples.reset();
        s.shared->voice_position.store_bits(none_u32);
    }
}

// Where the guitar performance stands, for the meters.
void publish_guitar(AudioState& s) noexcept {
    AudioShared& shared = *s.shared;
    if (auto at = s.guitar.position()) {
        shared.guitar_tick.store(at->tick, std::memory_order_relaxed);
        shared.guitar_ended.store(at->ended, std::memory_order_relaxed);
    } else {
        shared.guitar_tick.store(none_u32, std::memory_order_relaxed);
        shared.guitar_ended.store(false, std::memory_order_relaxed);
    }
}

// Adds the backing track to both channels; a track it let go of travels back to the engine.
void play_backing(AudioState& s, std::span<float> left, std::span<float> right) noexcept {
    s.backing.render(left.data(), right.data(), left.size(), s.shared->backing_position);
    // Asked in every chunk, as the player may let go of a track at a time of its own.
    SampleBuffer released = s.backing.take_released();
    hand_back(s.shared->returned_buffers, released);
}

// Only raises the published value; a peak of NaN compares false and leaves it alone.
void raise_peak(AtomicF32& published, float peak) noexcept {
    if (peak > published.load()) published.store(peak);
}

// Renders one chunk in place: left arrives as the input, and right is filled by the chain. The
// order decides what passes through the rig, what the limiter holds and what the published buffers
// and meters contain.
void render_chunk(AudioState& s, std::span<float> left, std::span<float> right) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point t0 = Clock::now();
    AudioShared& shared = *s.shared;
    const std::size_t m = left.size();

    // All waiting messages are applied before the first sample, so a chunk is rendered with one
    // set of settings.
    while (auto message = shared.messages.try_pop()) {
        std::visit(Apply{s, shared}, *message);
    }

    if (s.clip.samples) play_clip(s, left);
    const std::uint64_t input_before = shared.input.write.load(std::memory_order_relaxed);
    // The input is published before mute and gain, so a muted input can still be read there.
    shared.input.push(left);
    if (shared.input.write.load(std::memory_order_relaxed) != input_before) {
        // Adding the origin to an input index gives its frame: with 960 frames done and 448
        // samples written it is 512, so sample 500 belongs to frame 1012. It is refreshed only
        // when the push moved the write position.
        shared.input_origin.store(shared.frames.load(std::memory_order_relaxed) - input_before,
                                  std::memory_order_relaxed);
    }

    s.guitar.begin_chunk();
    const bool sounding = s.guitar.sounding();

    // The performance's own mute holds only while it sounds; the shared one holds regardless.
    const bool mute_in = shared.input_muted.load(std::memory_order_relaxed) || (s.guitar.input_muted() && sounding);
    const float in_target = mute_in ? 0.0f : 1.0f;
    const float denominator = static_cast<float>(std::max<std::size_t>(m, 1));
    // The mute is for the live input only, so a clip is left as it is.
    if (!s.clip.samples) {
        const float from = s.input_ramp;
        for (std::size_t i = 0; i < m; ++i) {
            // Counting from i + 1 puts the last sample exactly on the target: a mute over four
            // samples gives 0.75, 0.5, 0.25 and 0.
            left[i] *= from + static_cast<float>(i + 1) * (in_target - from) / denominator;
        }
    }
    s.input_ramp = in_target;

    // Mixed in before the gain and the chain, so the rig treats it like the played input.
    if (s.guitar.has_performance() && s.guitar.through_rig()) s.guitar.render(left.data(), m);

    float input_peak = 0;
    for (float& x : left) {
        // The meter reads the level before the input gain, and a NaN does not reach it.
        if (!std::isnan(x)) input_peak = std::max(input_peak, std::abs(x));
        x *= s.input_gain;
    }

    run_chain(s, left, right);

    // This ramp silences only the rig; everything mixed in further down is still heard.
    const float out_target = shared.mute_while_tuning.load(std::memory_order_relaxed) ? 0.0f : 1.0f;
    const float ramp_from = s.output_ramp;
    const float limiter_before = s.limiter_gain;
    float peak_left = 0;
    float peak_right = 0;
    for (std::size_t i = 0; i < m; ++i) {
        const float ramp = ramp_from + static_cast<float>(i + 1) * (out_target - ramp_from) / denominator;
        const float g = s.output_gain * ramp;
        float l = g * left[i];
        float r = g * right[i];
        // An infinite or NaN sample becomes silence, because it would otherwise spoil the limiter
        // gain for good.
        l = finite(l) ? std::clamp(l, -4.0f, 4.0f) : 0.0f;
        r = finite(r) ? std::clamp(r, -4.0f, 4.0f) : 0.0f;
        const float p = std::max(std::abs(l), std::abs(r));
        // The gain drops at once to bring the peak to 1 and stays there: a peak of 2 leaves it at
        // 0.5 for all later samples until new levels come. Both channels share it, which keeps the
        // stereo balance.
        if (p * s.limiter_gain > 1) s.limiter_gain = 1 / p;
        left[i] = std::clamp(l * s.limiter_gain, -1.0f, 1.0f);
        right[i] = std::clamp(r * s.limiter_gain, -1.0f, 1.0f);
        peak_left = std::max(peak_left, std::abs(left[i]));
        peak_right = std::max(peak_right, std::abs(right[i]));
    }
    s.output_ramp = out_target;
    if (s.limiter_gain < limiter_before) {
        // Sent only when the gain fell in this chunk, packed with the generation so that gain and
        // levels are read as one value.
        shared.limiter.store(AudioShared::pack_limiter(s.limiter_gain, s.levels_generation), std::memory_order_relaxed);
    }

    // These buffers take the rig's output alone, before the direct guitar, take, backing and click
    // are added.
    shared.out_left.push(left);
    shared.out_right.push(right);

    if (s.guitar.has_performance() && !s.guitar.through_rig()) {
        // Rendering sample by sample lets one mono value go to both channels without another
        // buffer.
        for (std::size_t i = 0; i < m; ++i) {
            float v = 0;
            s.guitar.render(&v, 1);
            left[i] = std::clamp(left[i] + v, -4.0f, 4.0f);
            right[i] = std::clamp(right[i] + v, -4.0f, 4.0f);
        }
    }
    publish_guitar(s);

    if (s.take.samples) play_take(s, left, right);

    play_backing(s, left, right);

    const std::uint64_t clock = shared.frames.load(std::memory_order_relaxed);
    // The click gets the frame at which this chunk starts, so the clock moves on only afterwards.
    s.click.render(left.data(), right.data(), m, sounding ? s.guitar.beats() : std::span<const BeatMark>{}, sounding,
                   clock, shared);
    shared.frames.store(clock + m, std::memory_order_relaxed);

    raise_peak(shared.input_peak, input_peak);
    raise_peak(shared.output_peak, peak_left);
    raise_peak(shared.output_peak_right, peak_right);

    const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    // Time spent over time available: 64 frames at 48000 Hz last 1.33 ms, so 0.67 ms of work is a
    // load of about 0.5. The smoothing takes in a tenth of each new value.
    const double ratio = elapsed / (static_cast<double>(m) / s.rate);
    s.smoothed_load = static_cast<float>(0.9 * s.smoothed_load + 0.1 * ratio);
    shared.load.store(s.smoothed_load);
}

}  // namespace

// A rising sin² curve from 0 that stops one step short of 1; n = 4 gives 0, 0.146, 0.5 and 0.854.
// Entries k and n - k add up to 1, so a fade and its mirror keep a steady sum. Zero gives an empty
// table.
std::vector<float> fade_table(std::size_t n) {
    std::vector<float> table(n);
    for (std::size_t k = 0; k < n; ++k) {
        const double v = std::sin(std::numbers::pi / 2 * static_cast<double>(k) / static_cast<double>(n));
        table[k] = static_cast<float>(v * v);
    }
    return table;
}

// The scratch buffers get their full size here, so rendering need not allocate them. `dry` holds
// two channels of max_chunk each, one after the other.
AudioState::AudioState(std::shared_ptr<AudioShared> shared_record, double sample_rate)
    : click(static_cast<float>(sample_rate)),
      guitar(sample_rate),
      backing(sample_rate),
      mono_scratch(max_chunk, 0.0f),
      dry(2 * max_chunk, 0.0f),
      shared(std::move(shared_record)),
      rate(sample_rate) {
    mix.fill(1.0f);
    // Starting at the present mute setting avoids a fade in the first chunk.
    input_ramp = shared && shared->input_muted.load(std::memory_order_relaxed) ? 0.0f : 1.0f;
    // A full crossfade lasts 10 ms, which is 480 steps at 48000 Hz; the clip's fade-out takes 5
    // ms.
    crossfade_step = static_cast<float>(1.0 / (0.01 * rate));
    clip.fade_step = static_cast<float>(std::min(1.0 / (0.005 * rate), 1.0));
}

// Applies one message outside a render, just as render_chunk does. The state must have its shared
// record.
void apply(AudioState& state, AudioMessage& message) noexcept { std::visit(Apply{state, *state.shared}, message); }

// Takes mono input in left and leaves the result in both channels; what right held before is not
// used. The length must not exceed max_chunk, the size of each dry half.
void run_chain(AudioState& s, std::span<float> left, std::span<float> right) noexcept {
    const std::size_t m = left.size();
    const bool cabinets_off = s.shared->cabinets_off.load(std::memory_order_relaxed);
    std::span<float> dry_left(s.dry.data(), m);
    std::span<float> dry_right(s.dry.data() + max_chunk, m);
    bool stereo = false;
    // What enters a block is always a number (see below).
    for (float& x : left) x = finite(x) ? x : 0.0f;
    for (std::size_t k = 0; k < s.order_len; ++k) {
        const std::uint8_t number = s.order[k];
        BlockSlot* slot = slot_at(s, number);
        if (!slot) continue;
        BlockProcessor& processor = slot->left;
        const bool off = slot->bypassed || (cabinets_off && processor.is_cabinet());
        const float target = off ? 0.0f : 1.0f;
        float f = s.mix[number];
        // A block that is off and fully faded out costs nothing, but a looper must still move on
        // to keep its place in time.
        if (off && f == 0.0f) {
            if (Looper* l = processor.looper()) l->advance(m);
            continue;
        }
        const bool fading = f != target;
        if (fading) {
            std::copy(left.begin(), left.end(), dry_left.begin());
            // While the chain is mono, right holds no signal yet, so left serves as the dry copy
            // for both sides.
            const std::span<float> source = stereo ? right : left;
            std::copy(source.begin(), source.end(), dry_right.begin());
        }
        const bool is_looper = processor.kind() == ProcessorKind::looper;
        if (processor.stereo_kind()) {
            if (!stereo) std::copy(left.begin(), left.end(), right.begin());
            processor.process_stereo(left, right);
            stereo = true;
        } else if (is_looper && stereo) {
            processor.process_stereo(left, right);
        } else if (!stereo) {
            processor.process_mono(left);
        } else if (slot->right) {
            processor.process_mono(left);
            slot->right->process_mono(right);
        } else {
            // With no second processor the two channels are averaged, and the chain is mono again
            // from here.
            for (std::size_t i = 0; i < m; ++i) left[i] = (left[i] + right[i]) * 0.5f;
            processor.process_mono(left);
            stereo = false;
        }
        // Whatever a block leaves between blocks is a number: one bad sample must not reach the
        // state of the blocks after it.
        for (float& x : left) x = finite(x) ? x : 0.0f;
        if (stereo) {
            for (float& x : right) x = finite(x) ? x : 0.0f;
        }
        if (fading) {
            // The wet share moves in a straight line towards its target, whichever way the block
            // was switched.
            const float d = f < target ? s.crossfade_step : -s.crossfade_step;
            for (std::size_t i = 0; i < m; ++i) {
                f = std::clamp(f + d, 0.0f, 1.0f);
                left[i] = dry_left[i] + (left[i] - dry_left[i]) * f;
                if (stereo) right[i] = dry_right[i] + (right[i] - dry_right[i]) * f;
            }
            // Kept between chunks, so a crossfade can span several; once it reaches 0 the block is
            // skipped.
            s.mix[number] = f;
        }
    }
    if (!stereo) std::copy(left.begin(), left.end(), right.begin());
}

// Both channels must have the same length; otherwise it throws before anything is rendered or any
// message is taken.
void render(AudioState& state, std::span<float> left, std::span<float> right) {
    if (left.size() != right.size()) throw std::logic_error("channels differ in length");
    const FlushDenormals flushing;
    std::size_t done = 0;
    while (done < left.size()) {
        const std::size_t m = std::min(max_chunk, left.size() - done);
        render_chunk(state, left.subspan(done, m), right.subspan(done, m));
        done += m;
    }
}

// Accounts for frames that were never rendered: players, loopers, click and frame clock move on as
// if they had been, and the published buffers get silence. Waiting messages stay queued until the
// next render. Without a shared record it does nothing.
void skip(AudioState& s, std::size_t frames) noexcept {
    if (frames == 0 || !s.shared) return;
    AudioShared& shared = *s.shared;
    static constexpr std::array<float, max_chunk> silence{};
    for (std::size_t done = 0; done < frames;) {
        const std::size_t m = std::min(max_chunk, frames - done);
        const std::span<const float> gap(silence.data(), m);
        // The chain's dry copies are free outside run_chain: the sources play into them, unheard.
        const std::span<float> left(s.dry.data(), m);
        const std::span<float> right(s.dry.data() + max_chunk, m);
        const auto quiet = [&] {
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
        };
        // The take and the backing add to what is there, so leftovers in the scratch space must be
        // cleared first.
        quiet();
        if (s.clip.samples) {
            // The clip is the input: its samples in the gap are known, nothing of it was lost.
            play_clip(s, left);
            shared.input.push(left);
        } else {
            shared.input.push(gap);
        }

        s.guitar.begin_chunk();
        const bool sounding = s.guitar.sounding();
        // The guitar is rendered only to move it on, whether or not it goes through the rig.
        if (s.guitar.has_performance()) s.guitar.render(right.data(), m);
        publish_guitar(s);
        if (s.take.samples) play_take(s, left, right);
        play_backing(s, left, right);

        for (std::size_t k = 0; k < s.order_len; ++k) {
            BlockSlot* slot = slot_at(s, s.order[k]);
            Looper* looper = slot ? slot->left.looper() : nullptr;
            if (!looper) continue;
            if (slot->bypassed && s.mix[s.order[k]] == 0.0f) {
                looper->advance(m);
            } else {
                // The players above have written into this space, and a looper that is recording
                // must take in silence instead.
                quiet();
                looper->process_mono(left);
            }
        }

        shared.out_left.push(gap);
        shared.out_right.push(gap);
        const std::uint64_t clock = shared.frames.load(std::memory_order_relaxed);
        s.click.skip(m, sounding ? s.guitar.beats() : std::span<const BeatMark>{}, sounding, clock, shared);
        shared.frames.store(clock + m, std::memory_order_relaxed);
        done += m;
    }
}

// Renders the stereo result and averages it into one channel; a chain that stayed mono has equal
// sides and comes out unchanged. The pieces are cut here because the scratch channel holds only
// max_chunk frames.
void render_mono(AudioState& state, std::span<float> buffer) {
    const FlushDenormals flushing;
    std::size_t done = 0;
    while (done < buffer.size()) {
        const std::size_t m = std::min(max_chunk, buffer.size() - done);
        std::span<float> piece = buffer.subspan(done, m);
        std::span<float> right(state.mono_scratch.data(), m);
        render(state, piece, right);
        for (std::size_t i = 0; i < m; ++i) piece[i] = (piece[i] + right[i]) * 0.5f;
        done += m;
    }
}

}  // namespace ondrel::engine
