#pragma once
// The live voice analyser: the whole-take pitch tracker run over a sliding window of the most recent
// 24 frames of an incoming stream. Each estimate describes the fifth newest frame, so the path choice
// has four frames of context after it.
//
// Made, pushed and dropped on one thread (the engine's main thread); it does no work between calls.
// Making one makes its FFT buffers; push allocates only while its buffers grow to their working size.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ondrel-voice/pitch.hpp"

namespace ondrel::voice {

struct LiveEstimate {
    std::optional<double> hertz;  // none while the reported point is unvoiced
    float voicing = 0;
    float level = 0;  // root mean square of the reported frame's analysed half, linear, full scale 1
    // Samples from the reported frame's centre to the end of the samples pushed so far: the
    // estimate describes the sound that long before the newest sample.
    std::uint64_t age = 0;
};

class LiveAnalyser {
public:
    static constexpr std::size_t window_frames = 24;
    static constexpr std::size_t reported_from_end = 5;

    explicit LiveAnalyser(std::uint32_t rate);

    // Consumes the samples that arrived since the previous call (non-finite ones count as 0). An
    // estimate comes only when these samples completed at least one frame and the window holds at
    // least five.
    std::optional<LiveEstimate> push(std::span<const float> samples);

    const PitchConfig& config() const { return config_; }
    std::uint64_t frames() const { return frames_; }

private:
    PitchConfig config_;
    PitchScratch scratch_;
    std::vector<float> samples_;          // stream positions dropped_ on
    std::vector<FrameAnalysis> window_;   // oldest first, at most window_frames
    std::vector<double> voiced_;          // scratch for the decoding
    std::uint64_t dropped_ = 0;
    std::uint64_t frames_ = 0;
    double peak_ = 0;
};

}  // namespace ondrel::voice
