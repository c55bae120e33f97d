#pragma once
// The live voice for the "voice" message: the voice analysis's live analyser, made for the input's
// sample rate and fed the input that arrived since the previous tick.
//
// Main thread only (prepare, restart and push alike). Without the voice analysis in the build, or
// before prepare with a usable rate, push gives nothing.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "ondrel-studio/protocol.hpp"

namespace ondrel::engine {

class LiveVoice {
public:
    LiveVoice();
    ~LiveVoice();
    LiveVoice(const LiveVoice&) = delete;
    LiveVoice& operator=(const LiveVoice&) = delete;

    // A fresh analyser for the rate (Hz; the fraction is dropped). A rate below 1 Hz or not finite
    // leaves none.
    void prepare(double rate);
    // A fresh analyser for the prepared rate: the samples pushed so far are forgotten.
    void restart();
    struct Reading {
        protocol::Voice voice;  // without its clock, which the caller knows
        // Samples from the middle of what the estimate describes to the end of those pushed.
        std::uint64_t age = 0;
    };
    // The estimate of the newest samples, when they completed a frame and the analyser has enough.
    std::optional<Reading> push(std::span<const float> samples);

private:
    struct State;
    std::uint32_t rate_ = 0;
    std::unique_ptr<State> state_;
};

}  // namespace ondrel::engine
