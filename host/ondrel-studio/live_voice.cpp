/*
 * Wraps the voice analyser behind a type the header leaves incomplete, so that a build without
 * voice analysis has the same interface and simply yields no readings.
 */
#include "ondrel-studio/live_voice.hpp"

#include <algorithm>
#include <cmath>

#if ONDREL_WITH_VOICE
#include "ondrel-voice/live.hpp"
#endif

namespace ondrel::engine {

#if ONDREL_WITH_VOICE
struct LiveVoice::State {
    explicit State(std::uint32_t rate) : analyser(rate) {}
    voice::LiveAnalyser analyser;
};
#else
struct LiveVoice::State {};
#endif

// Defined here because destroying the unique_ptr needs the complete State.
LiveVoice::LiveVoice() = default;
LiveVoice::~LiveVoice() = default;

void LiveVoice::prepare(double rate) {
    // Capped before the cast, since converting an out-of-range double is undefined; 0 marks an
    // unusable rate.
    rate_ = std::isfinite(rate) && rate >= 1 ? static_cast<std::uint32_t>(std::min(rate, 4294967295.0)) : 0;
    restart();
}

void LiveVoice::restart() {
    state_.reset();
#if ONDREL_WITH_VOICE
    if (rate_ > 0) state_ = std::make_unique<State>(rate_);
#endif
}

std::optional<LiveVoice::Reading> LiveVoice::push(std::span<const float> samples) {
#if ONDREL_WITH_VOICE
    if (!state_) return std::nullopt;
    const auto estimate = state_->analyser.push(samples);
    if (!estimate) return std::nullopt;
    Reading reading;
    // An estimate without a pitch leaves hertz at its default but still reports voicing and level.
    if (estimate->hertz) reading.voice.hertz = static_cast<float>(*estimate->hertz);
    reading.voice.voicing = estimate->voicing;
    reading.voice.level = estimate->level;
    reading.age = estimate->age;
    return reading;
#else
    (void)samples;
    return std::nullopt;
#endif
}

}  // namespace ondrel::engine
