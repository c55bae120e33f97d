/*
 * Decides on which audio frame each metronome click falls and mixes its burst into a stereo chunk.
 * render() and skip() both walk the chunk frame by frame through step(), which asks click() to
 * advance the beat, draw whether the click is heard and publish it. They share the countdown, beat
 * and random state, so skipped frames move the rhythm on just as rendered ones do.
 */
#include "ondrel-studio/metronome.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ondrel::engine {

ClickGenerator::ClickGenerator(float rate) : rate_(rate), period_(0.6 * rate) {}

void ClickGenerator::set(const ClickSettings& s, AudioShared& record) noexcept {
    const bool was_on = on_;
    const std::uint8_t old_beats = beats_;
    // Frames per click, with bpm counting quarter notes: 120 bpm, unit 8 and a rate of 48000 give
    // 0.5 * 0.5 * 48000 = 12000.
    period_ = (60.0 / s.bpm) * 4.0 / s.unit * rate_;
    beats_ = s.beats;
    gain_ = s.volume * s.volume;
    drop_ = s.drop;
    keep_one_ = s.keep_one;
    on_ = s.on;
    if (on_ && !was_on) {
        countdown_ = 0;
        beat_ = 0;
        count_ = 0;
        sounding_ = false;
        // The xorshift in click() would stay at zero forever if it started there, so the lowest
        // bit is forced on.
        random_ = s.seed | 1u;
        record.click_count.store(0, std::memory_order_relaxed);
    } else {
        if (beats_ != old_beats && beats_ != 0) beat_ = static_cast<std::uint8_t>(beat_ % beats_);
        if (!on_) sounding_ = false;
    }
    // A wait longer than the new period is cut to it, so a faster tempo need not sit out the old
    // beat.
    countdown_ = std::min(countdown_, period_);
    record.click_revision.store(s.revision, std::memory_order_release);
}

void ClickGenerator::click(std::uint8_t b, std::uint64_t at, AudioShared& record) noexcept {
    beat_ = static_cast<std::uint8_t>((b + 1) % beats_);
    ++count_;
    bool heard = true;
    if (!(b == 0 && keep_one_)) {
        std::uint32_t x = random_;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        random_ = x;
        // The top 24 bits become a number from 0 up to but not including 1, so a drop of 0
        // silences nothing.
        const float u = static_cast<float>(x >> 8) * 0x1p-24f;
        heard = u >= drop_;
    }
    if (heard) {
        sounding_ = true;
        age_ = 0;
        hz_ = b == 0 ? 1600.0f : 1000.0f;
    }
    record.click_at.store(at, std::memory_order_relaxed);
    record.click_beat.store(b | (heard ? 256u : 0u), std::memory_order_relaxed);
    // Stored last with release order, so a reader that acquires this count also sees the click's
    // time and beat.
    record.click_count.store(count_, std::memory_order_release);
}

bool ClickGenerator::step(std::size_t i, std::span<const BeatMark> marks, bool follow_marks, std::size_t& next_mark,
                          std::uint64_t clock, AudioShared& record) noexcept {
    bool clicked = false;
    if (follow_marks) {
        if (next_mark < marks.size() && marks[next_mark].offset == i) {
            countdown_ = period_;
            click(marks[next_mark].beat, clock + i, record);
            ++next_mark;
            clicked = true;
        }
    } else if (countdown_ <= 0) {
        // Adding instead of assigning carries the fraction over: a period of 100.5 puts clicks on
        // frames 0, 101, 201 and 302.
        countdown_ += period_;
        click(beat_, clock + i, record);
        clicked = true;
    }
    countdown_ -= 1;
    return clicked;
}

void ClickGenerator::skip(std::size_t frames, std::span<const BeatMark> marks, bool follow_marks, std::uint64_t clock,
                          AudioShared& record) noexcept {
    if (!on_) return;
    std::size_t next_mark = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        if (step(i, marks, follow_marks, next_mark, clock, record)) sounding_ = false;  // its sound went with the cycle
    }
    if (sounding_) {
        if (static_cast<float>(age_) + static_cast<float>(frames) > 0.04f * rate_) {
            sounding_ = false;
        } else {
            age_ += static_cast<std::uint32_t>(frames);
        }
    }
}

void ClickGenerator::render(float* left, float* right, std::size_t frames, std::span<const BeatMark> marks,
                            bool follow_marks, std::uint64_t clock, AudioShared& record) noexcept {
    if (!on_) return;
    std::size_t next_mark = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        (void)step(i, marks, follow_marks, next_mark, clock, record);
        if (sounding_) {
            const float t = static_cast<float>(age_) / rate_;
            if (t > 0.04f) {
                sounding_ = false;
            } else {
                const float s = std::sin(2 * std::numbers::pi_v<float> * hz_ * t) *
                                (1 - std::exp(-t / 0.0004f)) * std::exp(-t / 0.006f) * gain_;
                left[i] = std::clamp(left[i] + s, -4.0f, 4.0f);
                right[i] = std::clamp(right[i] + s, -4.0f, 4.0f);
                ++age_;
            }
        }
    }
}

}  // namespace ondrel::engine
