/*
 * Changes a track's speed but not its pitch by crossfading two readers that advance at the plain
 * resampling step, while a separate ideal position moves at the requested speed. At the end of a
 * grain the newer reader becomes the older one, and a fresh reader starts at or near the ideal
 * position. Loop jumps and stops are heard only at these joins, so they crossfade too. A stopped
 * track is held until both readers are inactive, then waits for take_released.
 */
#include "ondrel-studio/backing.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace ondrel::engine {

BackingPlayer::BackingPlayer(double rate)
    : rate_(rate), grain_(std::max<std::size_t>(static_cast<std::size_t>(std::llround(rate * 0.015)), 2)) {
    fade_.resize(grain_);
    for (std::size_t k = 0; k < grain_; ++k) {
        const double s = std::sin(std::numbers::pi * static_cast<double>(k) / (2.0 * static_cast<double>(grain_)));
        // The squared sine pairs with 1 - f in render, so the two readers' gains add up to 1.
        fade_[k] = static_cast<float>(s * s);
    }
}

SampleBuffer BackingPlayer::play(SampleBuffer track, std::size_t length, double track_rate, double span_from,
                                  double span_to, double speed, double start) noexcept {
    SampleBuffer previous = std::move(track_);
    track_ = std::move(track);
    samples_ = track_ ? track_->data() : nullptr;
    length_ = track_ ? static_cast<std::int64_t>(std::min(length, track_->size())) : 0;
    track_rate_ = track_rate;
    step_ = track_rate / rate_;
    span_from_ = span_from;
    span_to_ = span_to;
    speed_ = speed;
    ideal_ = start;
    old_ = Reader{};
    // With no old reader beside it, the track fades in over its first grain.
    new_ = Reader{true, start};
    phase_ = 0;
    stopping_ = false;
    return previous;
}

void BackingPlayer::update(double span_from, double span_to, double speed) noexcept {
    if (!track_ || stopping_) return;
    span_from_ = span_from;
    span_to_ = span_to;
    speed_ = speed;
    // The ideal position jumps at once, but the sounding readers carry on until the next join.
    if (span_to_ <= ideal_) ideal_ = span_from_;
}

void BackingPlayer::stop() noexcept {
    // Only a mark: render fades the last reader out over the grain that follows the next join.
    if (track_) stopping_ = true;
}

SampleBuffer BackingPlayer::take_released() noexcept { return std::move(released_); }

float BackingPlayer::sample_at(double p) const noexcept {
    if (p < 0) return 0;
    const auto i = static_cast<std::int64_t>(p);
    const float f = static_cast<float>(p - static_cast<double>(i));
    // Positions past the last sample read as 0, so a reader may run over the track's end before
    // its join.
    const float a = i < length_ ? samples_[i] : 0.0f;
    const float b = i + 1 < length_ ? samples_[i + 1] : 0.0f;
    return a + (b - a) * f;
}

// Σ a·b / sqrt(1e-9 + Σ a²), a being the candidate; samples outside the track count as 0.
double BackingPlayer::similarity(std::int64_t candidate, std::int64_t continuation, std::int64_t length,
                                 std::int64_t stride) const noexcept {
    auto at = [&](std::int64_t i) -> double {
        return i >= 0 && i < length_ ? samples_[i] : 0.0;
    };
    double cross = 0;
    double energy = 0;
    for (std::int64_t j = 0; j < length; j += stride) {
        const double a = at(candidate + j);
        cross += a * at(continuation + j);
        energy += a * a;
    }
    // Dividing by the candidate's energy keeps loud stretches from winning by level alone; the
    // continuation is the same for every candidate and needs no such term.
    return cross / std::sqrt(1e-9 + energy);
}

std::int64_t BackingPlayer::best_join(double old_at) const noexcept {
    const std::int64_t c = std::llround(old_at);
    const std::int64_t u = std::max<std::int64_t>(std::llround(step_ * static_cast<double>(grain_)), 1);
    const std::int64_t base = std::llround(ideal_);
    const std::int64_t reach = std::llround(track_rate_ * 0.006);
    // Keeps base + k from going below 0: with the ideal at 100 in a 48000 Hz track, offsets run
    // from -100 to 288.
    const std::int64_t lowest = -std::min(base, reach);

    std::int64_t best = lowest;
    double best_score = -INFINITY;
    for (std::int64_t k = lowest; k <= reach; k += 2) {
        const double score = similarity(base + k, c, u, 4);
        if (score > best_score) {
            best_score = score;
            best = k;
        }
    }
    const std::int64_t coarse = best;
    best_score = -INFINITY;
    // The first pass tried every second offset on every fourth sample; this one tries each offset
    // within 2 of its winner on all samples.
    for (std::int64_t k = std::max(coarse - 2, lowest); k <= std::min(coarse + 2, reach); ++k) {
        const double score = similarity(base + k, c, u, 1);
        if (score > best_score) {
            best_score = score;
            best = k;
        }
    }
    return best;
}

void BackingPlayer::render(float* left, float* right, std::size_t frames,
                           AtomicF32& position) noexcept {
    if (!track_) {
        publish(position);
        return;
    }
    for (std::size_t i = 0; i < frames; ++i) {
        if (phase_ == grain_) {
            phase_ = 0;
            const bool was_active = new_.active;
            old_ = new_;
            if (stopping_) {
                new_ = Reader{};
            } else if (was_active && speed_ != 1) {
                // At speed 0.5 and step 1, a 720-frame grain moves the readers 720 samples but the
                // ideal only 360, hence the search for a matching waveform.
                new_ = Reader{true, ideal_ + static_cast<double>(best_join(old_.at))};
            } else {
                new_ = Reader{true, ideal_};
            }
        }
        const float f = fade_[phase_];
        float out = 0;
        if (old_.active) {
            out += (1 - f) * sample_at(old_.at);
            old_.at += step_;
        }
        if (new_.active) {
            out += f * sample_at(new_.at);
            new_.at += step_;
        }
        left[i] = std::clamp(left[i] + out, -4.0f, 4.0f);
        right[i] = std::clamp(right[i] + out, -4.0f, 4.0f);
        ++phase_;
        ideal_ += speed_ * step_;
        // Keeps the overshoot: in a span from 200 to 1000, 1000.5 becomes 200.5.
        if (ideal_ >= span_to_) ideal_ = ideal_ - span_to_ + span_from_;
    }
    if (stopping_ && !old_.active && !new_.active) {
        released_ = std::move(track_);
        samples_ = nullptr;
        length_ = 0;
        old_ = new_ = Reader{};
        stopping_ = false;
        publish(position);
        return;
    }
    publish(position);
}

void BackingPlayer::publish(AtomicF32& position) const noexcept {
    if (track_) {
        position.store(static_cast<float>(ideal_ / track_rate_));
    } else {
        position.store_bits(none_u32);
    }
}

}  // namespace ondrel::engine
