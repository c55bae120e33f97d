#pragma once
// The engine's analysers of the live input: the tuner and the strike detector, reading the input
// ring of AudioShared on the main thread each tick while the tuner is watched, and the live voice,
// fed the input that arrived since the previous tick while the voice is watched.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "ondrel-studio/engine.hpp"
#include "ondrel-studio/live_voice.hpp"
#include "ondrel-studio/tuner.hpp"

namespace ondrel::engine {

// The input ring of AudioShared as the tuner's analysers read it: the counter once, then samples.
class InputRingView {
  public:
    explicit InputRingView(const SampleRing& ring) : ring_(ring) {}
    std::uint64_t written() const { return ring_.write.load(std::memory_order_acquire); }
    float sample(std::uint64_t n) const {
        return std::bit_cast<float>(ring_.data[n % ring_size].load(std::memory_order_relaxed));
    }

  private:
    const SampleRing& ring_;
};

class TunerAnalysers final : public InputAnalysers {
  public:
    // Main thread. Makes the tuner's buffers and plans for the rate; strikes and the live voice
    // start afresh.
    void prepare(double rate) override;
    Pitch detect(const SampleRing& input) override;
    std::optional<float> strike(const SampleRing& input) override;
    std::optional<std::uint64_t> struck_at() const override { return strikes_.last_strike(); }
    void resync_strikes(std::uint64_t position) override;
    void restart_voice(double rate) override;
    std::optional<LiveVoice::Reading> push_voice(std::span<const float> samples) override;

  private:
    TunerState tuner_;
    StrikeDetector strikes_;
    LiveVoice voice_;
    double rate_ = 48000;
    bool tuner_ready_ = false;
    bool voice_ready_ = false;
};

std::unique_ptr<InputAnalysers> make_input_analysers();

}  // namespace ondrel::engine
