#pragma once
// SampleBuffer: decoded mono samples (a clip, a voice take, a backing track) shared read-only between
// the engine and the audio thread. The audio thread never drops the last reference: whatever it lets
// go travels back to the main thread, which frees it.
#include <memory>
#include <vector>

namespace ondrel::engine {

struct SampleBuffer {
    std::vector<float> samples;
    double rate = 48000;
};

using SharedSamples = std::shared_ptr<const SampleBuffer>;

}  // namespace ondrel::engine
