#include "ondrel-studio/input_analysers.hpp"

namespace ondrel::engine {

namespace {

// A ring that only tells its count: what the strike detector needs to start counting from there.
struct CountOnly {
    std::uint64_t count;
    std::uint64_t written() const { return count; }
    float sample(std::uint64_t) const { return 0.0f; }
};

}  // namespace

// The tuner's and the live voice's transforms are planned when they are first read, not here: a
// host whose tuner and voice are never watched makes no plans at start.
void TunerAnalysers::prepare(double rate) {
    rate_ = rate;
    tuner_ready_ = false;
    voice_ready_ = false;
    strikes_.prepare(rate);
}

InputAnalysers::Pitch TunerAnalysers::detect(const SampleRing& input) {
    if (!tuner_ready_) {
        tuner_.prepare(rate_);
        tuner_ready_ = true;
    }
    const TunerReading reading = tuner_.detect(InputRingView(input));
    return Pitch{reading.hertz, reading.level, reading.end - std::min<std::uint64_t>(reading.end, tuner_.size() / 2)};
}

std::optional<float> TunerAnalysers::strike(const SampleRing& input) {
    return strikes_.update(InputRingView(input));
}

void TunerAnalysers::resync_strikes(std::uint64_t position) {
    strikes_.reset(CountOnly{position});
}

void TunerAnalysers::restart_voice(double rate) {
    rate_ = rate;
    voice_.prepare(rate);
    voice_ready_ = true;
}

std::optional<LiveVoice::Reading> TunerAnalysers::push_voice(std::span<const float> samples) {
    if (!voice_ready_) restart_voice(rate_);
    return voice_.push(samples);
}

std::unique_ptr<InputAnalysers> make_input_analysers() {
    return std::make_unique<TunerAnalysers>();
}

}  // namespace ondrel::engine
