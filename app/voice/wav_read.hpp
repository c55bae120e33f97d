#pragma once
// Sung sound as one channel at one rate: WAV files of the common encodings read and mixed down to
// mono, the coarse waveform outline kept for drawing, the first seconds of a sound, and the 16-bit
// mono WAV the engine and the voice libraries are given.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace ondrel::app {

// One channel of 32-bit samples, nominally within -1..1 (integer sources stay within it; float
// sources are not clamped). Immutable: cut() gives a view of the same storage.
class MonoSound {
  public:
    // rate in samples per second; 0 counts as 1 so that every length is defined.
    MonoSound(std::vector<float> samples, std::uint32_t rate);

    std::span<const float> samples() const { return {storage_->data(), size_}; }
    std::size_t size() const { return size_; }
    std::uint32_t rate() const { return rate_; }
    double seconds() const { return static_cast<double>(size_) / rate_; }

    // The largest absolute sample of every window of round(rate / 100) samples (at least one);
    // the last window may be shorter. One pass; an empty sound gives no peaks.
    std::vector<double> peaks() const;
    // The first seconds (round(seconds x rate), within 0 and the length), sharing the storage.
    MonoSound cut(double seconds) const;
    // A 16-bit mono PCM WAV of the sound at its rate (44-byte header, samples clamped to -1..1).
    std::vector<std::uint8_t> toWav() const;

  private:
    MonoSound(std::shared_ptr<const std::vector<float>> storage, std::size_t size, std::uint32_t rate)
        : storage_(std::move(storage)), size_(size), rate_(rate) {}

    std::shared_ptr<const std::vector<float>> storage_;
    std::size_t size_ = 0;
    std::uint32_t rate_ = 1;
};

// The sound of a RIFF/WAVE file: 8, 16, 24 or 32-bit integer PCM, 32 or 64-bit float, plain or
// extensible, any number of channels, mixed to their mean (a mean that is not finite as a 32-bit
// real is silence). None for anything malformed or unsupported: too short, not RIFF/WAVE, no
// "data" chunk or one before "fmt ", no channels, a rate below 1000, another encoding. A "data"
// chunk declared longer than the bytes gives the whole frames present. Never throws.
std::optional<MonoSound> readWav(std::span<const std::uint8_t> bytes);

}  // namespace ondrel::app
