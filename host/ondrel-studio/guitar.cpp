/*
 * Turns a performance into samples by way of a sample clock. Ticks are converted to sample
 * positions through the tempo map, and the player compares its clock with the next note, the next
 * beat and the loop end on each sample. A due note starts the voice of its string, whose two
 * delay-line strings are summed with pick noise; the sum of the six voices then passes one shared
 * body filter and is added to the buffer. Call begin_chunk before rendering a chunk, since beat
 * offsets count from there. Seeking moves the clock and all the next positions together.
 */
#include "ondrel-studio/guitar.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ondrel::engine {

namespace {

constexpr float two_pi = 2 * std::numbers::pi_v<float>;

// Zero maps to zero, so a generator has to be seeded with a nonzero state; a nonzero state never
// reaches zero.
std::uint32_t xorshift(std::uint32_t x) noexcept {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// The result can be exactly 1: the largest states round up to 2^32 when converted to float.
float unit_of(std::uint32_t state) noexcept { return static_cast<float>(state) * 0x1p-32f; }

// The negated test sends NaN to 0 along with negative values. The upper limit is 2^64 once it is a
// double, so whatever reaches the cast fits.
std::uint64_t saturate_position(double p) noexcept {
    const double r = std::round(p);
    if (!(r > 0)) return 0;
    if (r >= 18446744073709551615.0) return never;
    return static_cast<std::uint64_t>(r);
}

}  // namespace

GuitarPerformance make_performance(std::uint16_t bpm, std::vector<GuitarNote> notes,
                                   const std::vector<protocol::GuitarTempo>& tempos,
                                   const std::vector<protocol::GuitarSignature>& signatures) {
    GuitarPerformance p;
    p.notes = std::move(notes);
    // This first mark keeps the map from being empty, which the lookups rely on because they
    // dereference the mark they find.
    p.tempo_map.push_back(TempoMark{0, 0, bpm});
    for (const auto& t : tempos) {
        const TempoMark& last = p.tempo_map.back();
        // Each mark adds the time since the previous one at the previous tempo, so the changes
        // must come in rising tick order. From 120 bpm, a change at tick 960 lands at 960 * 60 /
        // (480 * 120) = 1 second.
        const double seconds = last.seconds + (static_cast<double>(t.tick) - static_cast<double>(last.tick)) * 60.0 /
                                                  (480.0 * static_cast<double>(last.bpm));
        p.tempo_map.push_back(TempoMark{seconds, t.tick, t.bpm});
    }
    if (signatures.empty() || signatures.front().tick != 0) p.signatures.push_back(Signature{0, 4, 4});
    for (const auto& s : signatures) p.signatures.push_back(Signature{s.tick, s.beats, s.unit});
    return p;
}

// Notes are sorted by start, not by end, so the whole list is searched; an early long note may end
// last. The sum is made in 64 bits and capped, and no notes give 0.
std::uint32_t end_tick_of(const GuitarPerformance& performance) {
    std::uint64_t end = 0;
    for (const auto& n : performance.notes) end = std::max<std::uint64_t>(end, std::uint64_t{n.start} + n.duration);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(end, 0xFFFFFFFFu));
}

namespace {

// Finds the mark in force at a tick. Of several marks on one tick the last wins, and a tick before
// the first mark gets the first. The list must not be empty, as callers dereference the result.
template <class Marks>
auto last_at_or_before(const Marks& marks, std::uint32_t tick) {
    auto it = std::upper_bound(marks.begin(), marks.end(), tick,
                               [](std::uint32_t t, const auto& m) { return t < m.tick; });
    return it == marks.begin() ? marks.begin() : std::prev(it);
}

}  // namespace

// Counts from the nearest earlier tempo mark: at 48000 Hz and 120 bpm, tick 480 is sample 24000.
std::uint64_t sample_at_tick(const std::vector<TempoMark>& tempo_map, double rate, std::uint32_t tick) {
    const TempoMark& m = *last_at_or_before(tempo_map, tick);
    const double at = rate * m.seconds + rate * (static_cast<double>(tick) - static_cast<double>(m.tick)) * 60.0 /
                                             (static_cast<double>(m.bpm) * 480.0);
    return saturate_position(at);
}

// Beats are counted from the signature in force, and the division rounds up. In 3/4 from tick 0,
// tick 1441 gives k = (1441 + 479) / 480 = 4, so the beat is at 1920 with index 4 % 3 = 1. The
// unit must be from 1 to 1920 and the beats nonzero, or a division by zero follows.
BeatAt next_beat(const std::vector<Signature>& signatures, std::uint32_t tick) {
    auto it = last_at_or_before(signatures, tick);
    const std::int64_t step = 1920 / it->unit;
    const std::int64_t from = static_cast<std::int64_t>(tick) - it->tick;
    const std::int64_t k = from <= 0 ? 0 : (from + step - 1) / step;
    const std::int64_t b = it->tick + k * step;
    auto later = std::next(it);
    // A new signature starts its own bar even if it cuts the old one short: with a change at tick
    // 700, a beat computed at 960 becomes index 0 at 700.
    if (later != signatures.end() && b >= later->tick) return BeatAt{later->tick, 0};
    return BeatAt{static_cast<std::uint32_t>(std::min<std::int64_t>(b, 0xFFFFFFFF)),
                  static_cast<std::uint8_t>(k % it->beats)};
}

// ---------------------------------------------------------------------------------------------
// PluckedString

float PluckedString::delay_for(float hz) const noexcept {
    // The loop delays by more than the read alone: the averaging in step adds half a sample, and
    // each of the two allpasses adds its phase delay, with 1.2727273 = 1.12 / 0.88 from their
    // coefficient 0.12. At 48000 Hz, 110 Hz has a period of 436.4 samples and needs a read delay
    // of about 433.3. The clamp keeps the four points that step reads inside the line and already
    // written.
    const float omega = two_pi * hz / rate;
    const float period = rate / hz;
    const float allpass = 2 * std::atan(1.2727273f * std::tan(omega / 2)) / omega;
    return std::clamp(period - 0.5f - 2 * allpass, 3.0f, 4092.0f);
}

void PluckedString::clear_filters() noexcept { previous_ = ap1_in_ = ap1_out_ = ap2_in_ = ap2_out_ = 0; }

// Fills one period of the line with a triangle peaking at the pluck position, takes off its mean
// and smooths it; a lower coefficient gives a duller tone. At 48000 Hz, 120 Hz and position 0.15,
// the period is 400 samples and the peak is at 60.
void PluckedString::excite(float position, float amplitude, float coefficient, float hz) noexcept {
    const auto length = static_cast<std::uint32_t>(std::clamp(std::lround(rate / hz), 4l, 4088l));
    auto n = static_cast<std::uint32_t>(static_cast<float>(length) * position);
    // Keeping n between 1 and length - 1 keeps both slopes in shape free of a division by zero.
    n = std::min(n, length - 1);
    if (n == 0) n = 1;
    auto shape = [&](std::uint32_t j) {
        return j <= n ? static_cast<float>(j) / static_cast<float>(n)
                      : static_cast<float>(length - j) / static_cast<float>(length - n);
    };
    float mean = 0;
    for (std::uint32_t j = 0; j < length; ++j) mean += shape(j);
    mean /= static_cast<float>(length);
    line_.fill(0);
    float s = 0;
    for (std::uint32_t j = 0; j < length; ++j) {
        s += coefficient * (shape(j) - mean - s);
        line_[j] = amplitude * s;
    }
    // Writing goes on right after the period, so a read delay of nearly that length begins near
    // its front.
    write_ = length;
}

// Makes one turn of the loop: read, lose energy, disperse, write back. The line size is a power of
// two, so the mask also corrects indices that wrap below zero: 2 - 5 becomes 4093.
float PluckedString::step(bool released) noexcept {
    constexpr std::uint32_t mask = line_size - 1;
    const float D = delay_;
    const auto i = static_cast<std::uint32_t>(D);
    const float d = D - static_cast<float>(i);
    const float x0 = line_[(write_ - i + 1) & mask];
    const float x1 = line_[(write_ - i) & mask];
    const float x2 = line_[(write_ - i - 1) & mask];
    const float x3 = line_[(write_ - i - 2) & mask];
    // Cubic interpolation between x1 and x2: d = 0 gives exactly x1, and d near 1 approaches x2.
    const float y = -d * (d - 1) * (d - 2) / 6 * x0 + (d + 1) * (d - 1) * (d - 2) / 2 * x1 -
                    (d + 1) * d * (d - 2) / 2 * x2 + (d + 1) * d * (d - 1) / 6 * x3;

    // Averaging neighbouring samples damps high harmonics faster than low ones, and the decay
    // factor takes the same share from all of them on every turn.
    const float a = 0.5f * (y + previous_) * (released ? released_decay_ : held_decay_);
    previous_ = y;
    // Two equal allpass stages change no level but delay frequencies by different amounts, which
    // pulls the overtones slightly out of tune. A change of 0.12 must be matched in delay_for.
    const float b = -0.12f * a + ap1_in_ + 0.12f * ap1_out_;
    ap1_in_ = a;
    ap1_out_ = b;
    const float c = -0.12f * b + ap2_in_ + 0.12f * ap2_out_;
    ap2_in_ = b;
    ap2_out_ = c;

    auto tap = [&](float back) {
        const auto j = static_cast<std::uint32_t>(back);
        const float f = back - static_cast<float>(j);
        return (1 - f) * line_[(write_ - j) & mask] + f * line_[(write_ - j - 1) & mask];
    };
    // Subtracting a tap weakens the harmonics that are in phase at both points; the tap at 0.75
    // nearly removes every fourth one.
    const float tap_a = tap(0.83f * D);
    const float tap_b = tap(0.75f * D);

    line_[write_] = c;
    write_ = (write_ + 1) & mask;
    return 0.5f * ((y - tap_a) + (y - tap_b));
}

// ---------------------------------------------------------------------------------------------
// StringVoice

float StringVoice::draw() noexcept {
    seed_ = xorshift(seed_);
    return 2 * unit_of(seed_) - 1;
}

// The three draws are separate statements so that their order, and with it the sound of a given
// seed, is fixed. Pitch 69 is 440 Hz and 12 steps double it.
void StringVoice::start(const GuitarNote& note, std::uint64_t end_at, float bend_time, float rate) noexcept {
    const float f = 440.0f * std::exp2((static_cast<float>(note.pitch) - 69) / 12);
    const float r1 = draw();
    const float r2 = draw();
    const float r3 = draw();
    const float F = std::clamp(static_cast<float>(note.velocity) / 127 * (1 + 0.06f * r1), 0.05f, 1.0f);
    const float G = 0.15f * (1 + 0.1f * r2);
    const float detune = 1.2f + 1.8f * (0.5f * r3 + 0.5f);
    const float H = (0.25f + 0.7f * F) * (note.mute ? 0.55f : 1.0f);
    const float T = note.mute ? 0.22f : std::max(6.5f - 3.5f * std::min(f / 1000, 1.0f), 1.5f);
    // Decided before end_at_ and active_ are overwritten below. A seek sets end_at_ to 0, so the
    // first note after a jump is plucked even if it is marked legato.
    const bool legato = active_ && note.legato && end_at_ != 0;

    rate_ = rate;
    end_at_ = end_at;
    age_ = 0;
    bend_from_ = note.bend_from;
    bend_to_ = note.bend_to;
    bend_time_ = bend_time;
    vibrato_ = note.vibrato;
    phase_ = 0;
    // Zero makes the next sample update the pitch at once; a legato note gets its new frequency
    // only that way.
    countdown_ = 0;
    overshoot_ = legato ? 0 : 14 * F * F;
    detune_ = detune;
    active_ = true;

    // The second string is 1.2 to 3 cents sharp, so the pair beats slowly.
    const float second_hz = f * std::exp2(detune / 1200);
    first_.rate = second_.rate = rate;
    first_.base_hz = f;
    second_.base_hz = second_hz;
    // The factor applies once per period, so after T seconds, or T * f periods, the level is down
    // to 10^-3, which is 60 dB. At 110 Hz, T is about 6.1 seconds and the factor about 0.99.
    first_.set_decay(std::pow(10.0f, -3 / (T * f)), std::pow(10.0f, -3 / (0.25f * f)));
    second_.set_decay(std::pow(10.0f, -3 / (0.6f * T * second_hz)), std::pow(10.0f, -3 / (0.25f * second_hz)));

    // A legato note keeps the vibration in the lines and adds only a short, quiet noise; any other
    // note refills them.
    if (legato) {
        noise_left_ = static_cast<std::uint32_t>(rate * 0.003f);
        noise_level_ = 0.025f * F + 0.01f;
    } else {
        // This is the pitch update_pitch gives at age 0, where the overshoot is full and vibrato
        // has not begun, so the excitation's length fits the delay.
        const float b = bend_time_ > 0 ? bend_from_ : bend_to_;
        const float k = std::exp2((b + overshoot_) / 1200);
        const float J = 0.2f * F + 0.05f;
        first_.set_frequency(f * k);
        first_.clear_filters();
        first_.excite(G, 0.72f * J, H, f * k);
        second_.set_frequency(second_hz * k);
        second_.clear_filters();
        second_.excite(1.07f * G, 0.4f * J, 0.9f * H, second_hz * k);
        noise_left_ = static_cast<std::uint32_t>(rate * 0.006f);
        noise_level_ = (0.06f * F + 0.02f) * (note.mute ? 0.5f : 1.0f);
    }
    noise_low_ = 0;
}

// Works in cents around the base frequency. The overshoot dies away with a time constant of 70 ms,
// and vibrato fades in between 0.18 and 0.43 seconds.
void StringVoice::update_pitch() noexcept {
    const float t = static_cast<float>(age_) / rate_;
    float b = bend_to_;
    if (bend_time_ > 0) {
        // Both age_ and bend_time_ are in samples here, while t is in seconds. The curve leaves
        // and arrives smoothly: a quarter of the way in time it has covered about 16% of the bend.
        const float x = std::min(static_cast<float>(age_) / bend_time_, 1.0f);
        b = bend_from_ + (3 - 2 * x) * x * x * (bend_to_ - bend_from_);
    }
    const float cents = overshoot_ * std::exp(-t / 0.07f) + b +
                        std::clamp((t - 0.18f) * 4, 0.0f, 1.0f) * vibrato_ * std::sin(phase_);
    const float k = std::exp2(cents / 1200);
    first_.set_frequency(first_.base_hz * k);
    second_.set_frequency(second_.base_hz * k);
}

float StringVoice::sample(bool released) noexcept {
    if (!active_) return 0;
    // Pitch is recomputed every 16 samples, because the exponentials and tangents cost too much
    // for each one.
    if (countdown_ == 0) {
        update_pitch();
        countdown_ = 15;
    } else {
        --countdown_;
    }
    ++age_;
    phase_ += 34.55752f / rate_;
    if (phase_ > two_pi) phase_ -= two_pi;
    float y = first_.step(released) + second_.step(released);
    if (noise_left_ > 0) {
        // Subtracting a running low-pass leaves the bright part of the noise, and the squared ramp
        // fades it out without a click.
        const float d = draw() - noise_low_;
        noise_low_ += 0.3f * d;
        const float ramp = std::min(static_cast<float>(noise_left_) / 300, 1.0f);
        y += ramp * ramp * d * noise_level_;
        --noise_left_;
    }
    return y;
}

// ---------------------------------------------------------------------------------------------
// GuitarPlayer

GuitarPlayer::GuitarPlayer(double rate)
    : rate_(rate),
      voices_{StringVoice(seeds[0]), StringVoice(seeds[1]), StringVoice(seeds[2]),
              StringVoice(seeds[3]), StringVoice(seeds[4]), StringVoice(seeds[5])} {
    // Four low-pass sections in series at 3600 Hz. The first is resonant, with a Q of 1.8 against
    // 0.7 for the rest; all pass a constant signal at gain 1.
    const double omega = 2 * std::numbers::pi * 3600 / rate;
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        const double alpha = std::sin(omega) / (i == 0 ? 3.6 : 1.4);
        const double a0 = 1 + alpha;
        Biquad& q = sections_[i];
        q.b0 = q.b2 = (1 - std::cos(omega)) / (2 * a0);
        q.b1 = (1 - std::cos(omega)) / a0;
        q.a1 = -2 * std::cos(omega) / a0;
        q.a2 = (1 - alpha) / a0;
    }
    // Scales the sample difference in body to gain 1 at 350 Hz at any rate.
    weight_ = static_cast<float>(1 / (2 * std::sin(2 * std::numbers::pi * 175 / rate)));
    // Keeps the time constant of the DC filter the same at every rate: 0.995 at 48000 Hz becomes
    // about 0.9975 at 96000.
    dc_r_ = static_cast<float>(std::pow(0.995, 48000 / rate));
}

void GuitarPlayer::clear_body() noexcept {
    previous_sum_ = 0;
    envelope_ = 0;
    previous_noise_ = 0;
    dc_in_ = dc_out_ = 0;
    for (auto& q : sections_) q.x1 = q.x2 = q.y1 = q.y2 = 0;
}

void GuitarPlayer::clear() noexcept {
    for (auto& v : voices_) v.deactivate();
    loop_.reset();
    sounding_ = false;
    clear_body();
    now_ = 0;
    next_note_ = 0;
    next_note_at_ = never;
    next_beat_at_ = never;
}

// The old performance is moved out to the caller instead of being dropped here, on the audio
// thread. The seek comes last because it needs the new one in place.
GuitarPerformanceRef GuitarPlayer::play(GuitarPerformanceRef performance, std::uint32_t from_tick, std::uint32_t end_tick,
                                     bool through_rig, bool input_muted) noexcept {
    clear();
    GuitarPerformanceRef old = std::move(performance_);
    performance_ = std::move(performance);
    from_tick_ = from_tick;
    end_tick_ = end_tick;
    through_rig_ = through_rig;
    input_muted_ = input_muted;
    seek(from_tick);
    return old;
}

GuitarPerformanceRef GuitarPlayer::stop() noexcept {
    clear();
    return std::move(performance_);
}

std::uint64_t GuitarPlayer::sample_at(std::uint32_t tick) const noexcept {
    return sample_at_tick(performance_->tempo_map, rate_, tick);
}

std::uint16_t GuitarPlayer::bpm_at(std::uint32_t tick) const noexcept {
    return last_at_or_before(performance_->tempo_map, tick)->bpm;
}

// Notes that began before the tick are not started, even if they would still be held there; a note
// exactly on it is.
void GuitarPlayer::seek(std::uint32_t tick) noexcept {
    if (!performance_) return;
    now_ = sample_at(tick);
    const auto& notes = performance_->notes;
    auto it = std::lower_bound(notes.begin(), notes.end(), tick,
                               [](const GuitarNote& n, std::uint32_t t) { return n.start < t; });
    next_note_ = static_cast<std::size_t>(it - notes.begin());
    next_note_at_ = it == notes.end() ? never : sample_at(it->start);
    const BeatAt beat = next_beat(performance_->signatures, tick);
    next_beat_tick_ = beat.tick;
    next_beat_index_ = beat.index;
    next_beat_at_ = sample_at(beat.tick);
    // An end of 0 is already past, so voices still sounding ring out with the released decay
    // rather than being cut.
    for (auto& v : voices_) v.set_end_at(0);
}

void GuitarPlayer::set_loop(bool looping, std::uint32_t from_tick, std::uint32_t to_tick) noexcept {
    if (!performance_ || !looping) {
        loop_.reset();
        return;
    }
    loop_ = Loop{from_tick, sample_at(to_tick)};
    // A loop switched on where the part has already played past its end starts over at its start,
    // as a player expects; one set ahead of the position takes effect when its end comes.
    if (now_ >= loop_->end_at) seek(from_tick);
}

void GuitarPlayer::begin_chunk() noexcept {
    beat_count_ = 0;
    chunk_offset_ = 0;
    const auto p = position();
    sounding_ = p && !p->ended;
}

float GuitarPlayer::body(float s) noexcept {
    // Mixes the string sum with its difference, which favours high frequencies.
    float v = 0.25f * s + 0.75f * weight_ * (s - previous_sum_);
    previous_sum_ = s;
    double x = v;
    for (auto& q : sections_) x = q.run(x);
    v = static_cast<float>(x);
    // The noise follows the level of the strings, so it fades away with them.
    envelope_ += (std::fabs(s) - envelope_) * 0.002f;
    noise_ = xorshift(noise_);
    const float n = 2 * unit_of(noise_) - 1;
    v += envelope_ * (n - previous_noise_) * 0.008f;
    previous_noise_ = n;
    const float y = dc_r_ * dc_out_ + (v - dc_in_);
    dc_in_ = v;
    dc_out_ = y;
    return y;
}

void GuitarPlayer::render(float* buffer, std::size_t frames) noexcept {
    for (std::size_t i = 0; i < frames; ++i) {
        // The jump comes before the note check, so a note at the loop's end is not played and one
        // at its start begins in this very sample.
        if (loop_ && now_ == loop_->end_at) seek(loop_->from_tick);
        if (!performance_) return;
        const auto& notes = performance_->notes;
        // A loop, so that the notes of a chord all start in the same sample.
        while (next_note_at_ <= now_) {
            const GuitarNote& note = notes[next_note_];
            // Bend length in samples at the tempo of the note's start: 240 ticks at 120 bpm and
            // 48000 Hz make 12000.
            const double bend_time = static_cast<double>(note.bend_ticks) * rate_ * 60.0 /
                                     (static_cast<double>(bpm_at(note.start)) * 480.0);
            const auto end = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(std::uint64_t{note.start} + note.duration, 0xFFFFFFFFu));
            // A note for a string outside the six is skipped but still counted as played, so the
            // loop moves on.
            if (note.string < voices_.size()) voices_[note.string].start(note, sample_at(end), static_cast<float>(bend_time),
                                       static_cast<float>(rate_));
            ++next_note_;
            next_note_at_ = next_note_ < notes.size() ? sample_at(notes[next_note_].start) : never;
        }
        if (next_beat_at_ <= now_) {
            // Marks beyond max_beats are dropped, while the beat position still advances.
            // Searching from one tick later keeps the same beat from being found again.
            if (beat_count_ < max_beats) beats_[beat_count_++] = BeatMark{chunk_offset_, next_beat_index_};
            const BeatAt beat = next_beat(performance_->signatures, next_beat_tick_ + 1);
            next_beat_tick_ = beat.tick;
            next_beat_index_ = beat.index;
            next_beat_at_ = sample_at(beat.tick);
        }
        if (chunk_offset_ != 0xFFFFFFFFu) ++chunk_offset_;
        float s = 0;
        for (auto& v : voices_) s += v.sample(v.end_at() <= now_);
        const float y = body(s);
        // A NaN or infinity would stay in the recursive filters for good, so the sample is left
        // out and the state dropped. With the voices inactive, the next note on each string
        // refills its lines even if it is legato.
        if (std::isfinite(y)) {
            buffer[i] += y;
        } else {
            clear_body();
            for (auto& v : voices_) v.deactivate();
        }
        if (now_ != never) ++now_;
    }
}

// Reverses sample_at_tick: at 48000 Hz and 120 bpm, sample 24000 is tick 480. Fractions are cut
// off.
std::optional<GuitarPosition> GuitarPlayer::position() const noexcept {
    if (!performance_) return std::nullopt;
    const auto& map = performance_->tempo_map;
    const double now = static_cast<double>(now_);
    auto it = std::upper_bound(map.begin(), map.end(), now,
                               [&](double t, const TempoMark& m) { return t < rate_ * m.seconds; });
    if (it != map.begin()) --it;
    const double tick = (now - rate_ * it->seconds) * it->bpm * 480.0 / (rate_ * 60.0) +
                        static_cast<double>(it->tick);
    GuitarPosition p;
    p.tick = static_cast<std::uint32_t>(std::clamp(tick, 0.0, 4294967295.0));
    // While a loop is still ahead the part has not ended, even if the position is past end_tick_.
    if (loop_ && now_ < loop_->end_at) {
        p.ended = false;
    } else {
        p.ended = now_ >= sample_at(end_tick_);
    }
    return p;
}

}  // namespace ondrel::engine
