#pragma once
// The backing-track player of the audio thread: loops a decoded track between two positions at 0.25
// to 2 times its speed without changing its pitch, by overlapping 15 ms grains whose joins are placed
// where the waveform matches best.
//
// The constructor runs on the main thread (it builds the fade table); everything else runs on the
// audio thread and never allocates or frees. A track the player lets go is handed back to the caller,
// which passes it to the main thread.
#include <atomic>
#include <cstdint>
#include <vector>

#include "ondrel-studio/audio_shared.hpp"

namespace ondrel::engine {

class BackingPlayer {
public:
    explicit BackingPlayer(double rate);

    // Positions are in track samples, already limited to the track. Returns the track it replaces.
    [[nodiscard]] SampleBuffer play(SampleBuffer track, std::size_t length, double track_rate, double span_from,
                                     double span_to, double speed, double start) noexcept;
    void update(double span_from, double span_to, double speed) noexcept;
    void stop() noexcept;

    // Adds the track to both channels over `frames` samples and publishes the position (seconds, or
    // the value with every bit set while no track plays).
    void render(float* left, float* right, std::size_t frames, AtomicF32& position) noexcept;
    // Publishes the position as render does, without rendering.
    void publish(AtomicF32& position) const noexcept;

    // The track that finished fading out during the last render, for the main thread to drop.
    [[nodiscard]] SampleBuffer take_released() noexcept;

    bool has_track() const { return track_ != nullptr; }
    double ideal() const { return ideal_; }
    std::size_t grain() const { return grain_; }

private:
    struct Reader {
        bool active = false;
        double at = 0;
    };

    float sample_at(double p) const noexcept;
    double similarity(std::int64_t candidate, std::int64_t continuation, std::int64_t length,
                      std::int64_t stride) const noexcept;
    std::int64_t best_join(double old_at) const noexcept;

    double rate_;
    std::size_t grain_;
    std::vector<float> fade_;

    SampleBuffer track_;
    SampleBuffer released_;
    const float* samples_ = nullptr;
    std::int64_t length_ = 0;
    double track_rate_ = 48000;
    double step_ = 1;
    double span_from_ = 0;
    double span_to_ = 0;
    double speed_ = 1;
    double ideal_ = 0;
    Reader old_;
    Reader new_;
    std::size_t phase_ = 0;
    bool stopping_ = false;
};

}  // namespace ondrel::engine
