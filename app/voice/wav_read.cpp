/*
 * Decodes the bytes of a WAV file into mono float samples, and derives waveform peaks, shortened
 * sounds and new WAV bytes from them. readWav walks the chunks, remembers the format, and at the
 * data chunk picks a sample decoder by format tag and bit depth. mixDown runs that decoder over
 * the interleaved channels and averages each frame. The resulting MonoSound keeps its samples in
 * constant shared storage beside a length of its own, which lets a cut reuse the storage.
 */
#include "app/voice/wav_read.hpp"

#include "app/engine/wav.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace ondrel::app {

// size_ is read from storage_ after the move, so storage_ must be declared before size_ in the
// class. A rate of 0 is raised to 1.
MonoSound::MonoSound(std::vector<float> samples, std::uint32_t rate)
    : storage_(std::make_shared<const std::vector<float>>(std::move(samples))),
      size_(storage_->size()),
      rate_(std::max<std::uint32_t>(rate, 1)) {}

std::vector<double> MonoSound::peaks() const {
    // round(rate / 100), halves away from zero, in whole numbers.
    const std::size_t window = std::max<std::size_t>((static_cast<std::size_t>(rate_) + 50) / 100, 1);
    std::vector<double> peaks;
    // Rounded up to count a short last window: 1000 samples in windows of 441 make 3 peaks, the
    // last over 118 samples.
    peaks.reserve((size_ + window - 1) / window);
    const float* data = storage_->data();
    for (std::size_t start = 0; start < size_; start += window) {
        const std::size_t end = std::min(size_, start + window);
        float peak = 0;
        // A NaN sample leaves the peak unchanged, because std::max returns its first argument when
        // the comparison is false.
        for (std::size_t i = start; i < end; ++i) peak = std::max(peak, std::fabs(data[i]));
        peaks.push_back(peak);
    }
    return peaks;
}

MonoSound MonoSound::cut(double seconds) const {
    // Compared as a double before any cast, since converting a value out of range is undefined. At
    // 44100, 0.5 seconds keeps 22050 samples; a negative length keeps none, and one past the end
    // keeps size_, so cutting a cut never brings samples back.
    const double end = std::round(seconds * rate_);
    std::size_t count = 0;
    if (end >= static_cast<double>(size_)) {
        count = size_;
    } else if (end > 0) {  // also false for NaN
        count = static_cast<std::size_t>(end);
    }
    return MonoSound(storage_, count, rate_);
}

std::vector<std::uint8_t> MonoSound::toWav() const {
    const std::span<const float> sound = samples();
    const std::vector<double> wide(sound.begin(), sound.end());
    return wavOf(wide, rate_);
}

namespace {

std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Built byte by byte, so neither the host's byte order nor alignment matters. The casts come
// before the shifts because a high byte shifted by 24 would not fit an int.
std::uint32_t u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool idIs(const std::uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// The frames of the data, each the mean of its channels, through one decoder of a sample.
template <std::size_t Width, class Decode>
std::vector<float> mixDown(const std::uint8_t* data, std::size_t frames, std::size_t channels, Decode decode) {
    // The caller guarantees frames * channels * Width readable bytes and at least one channel.
    std::vector<float> samples(frames);
    const double scale = 1.0 / static_cast<double>(channels);
    const std::uint8_t* p = data;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        double sum = 0;
        for (std::size_t channel = 0; channel < channels; ++channel, p += Width) sum += decode(p);
        const auto mean = static_cast<float>(channels == 1 ? sum : sum * scale);
        // Float formats can carry NaN or infinity; a single such channel turns its whole frame
        // into silence.
        samples[frame] = std::isfinite(mean) ? mean : 0.0f;
    }
    return samples;
}

}  // namespace

std::optional<MonoSound> readWav(std::span<const std::uint8_t> bytes) {
    const std::size_t length = bytes.size();
    const std::uint8_t* b = bytes.data();
    // The length is tested first, so both id comparisons stay inside the bytes.
    if (length < 24 || !idIs(b, "RIFF") || !idIs(b + 8, "WAVE")) return std::nullopt;

    bool haveFormat = false;
    std::uint32_t tag = 0;
    std::uint32_t channels = 0;
    std::uint32_t rate = 0;
    std::uint32_t bits = 0;
    // 64 bits wide, so that adding a chunk size of up to 32 bits cannot wrap and the walk moves
    // forward each time.
    std::uint64_t position = 12;
    while (position + 8 <= length) {
        const std::uint8_t* chunk = b + position;
        const std::uint64_t size = u32(chunk + 4);
        // Offsets count from the chunk's header, and the last field read below ends at byte 24.
        if (idIs(chunk, "fmt ") && position + 24 <= length) {
            haveFormat = true;
            tag = u16(chunk + 8);
            channels = u16(chunk + 10);
            rate = u32(chunk + 12);
            bits = u16(chunk + 22);
            // Extensible: the sub-format's first two bytes are the real format tag.
            if (tag == 0xFFFE && position + 34 <= length) tag = u16(chunk + 32);
        } else if (idIs(chunk, "data")) {
            if (!haveFormat || channels == 0 || rate < 1000) return std::nullopt;
            const std::size_t width = bits / 8;
            const std::uint64_t present = length - (position + 8);
            // A declared size beyond the end is cut to what is there. With 402 bytes present in
            // 16-bit stereo, 4 bytes a frame, 100 frames are read and 2 bytes dropped.
            const std::uint64_t usable = std::min(size, present);
            const std::size_t frameSize = channels * width;
            // Fewer than 8 bits make a frame size of 0; this avoids the division, and no decoder
            // below accepts such a depth.
            const std::size_t frames = frameSize == 0 ? 0 : static_cast<std::size_t>(usable / frameSize);
            const std::uint8_t* data = chunk + 8;
            std::vector<float> samples;
            if (tag == 1 && bits == 8) {
                // 8-bit samples are unsigned around 128: 0 becomes -1 and 255 becomes 0.9921875.
                samples = mixDown<1>(data, frames, channels, [](const std::uint8_t* p) { return (p[0] - 128) / 128.0; });
            } else if (tag == 1 && bits == 16) {
                samples = mixDown<2>(data, frames, channels, [](const std::uint8_t* p) {
                    return static_cast<std::int16_t>(u16(p)) / 32768.0;
                });
            } else if (tag == 1 && bits == 24) {
                samples = mixDown<3>(data, frames, channels, [](const std::uint8_t* p) {
                    // The third byte carries the sign: shift it to the top and back.
                    const auto raw = static_cast<std::int32_t>((static_cast<std::uint32_t>(p[0]) << 8) |
                                                               (static_cast<std::uint32_t>(p[1]) << 16) |
                                                               (static_cast<std::uint32_t>(p[2]) << 24));
                    return (raw >> 8) / 8388608.0;
                });
            } else if (tag == 1 && bits == 32) {
                samples = mixDown<4>(data, frames, channels, [](const std::uint8_t* p) {
                    return static_cast<std::int32_t>(u32(p)) / 2147483648.0;
                });
            } else if (tag == 3 && bits == 32) {
                samples = mixDown<4>(data, frames, channels, [](const std::uint8_t* p) {
                    // Float samples keep their scale and are not clamped, so they may lie beyond
                    // -1 to 1.
                    return static_cast<double>(std::bit_cast<float>(u32(p)));
                });
            } else if (tag == 3 && bits == 64) {
                samples = mixDown<8>(data, frames, channels, [](const std::uint8_t* p) {
                    const std::uint64_t raw = u32(p) | (static_cast<std::uint64_t>(u32(p + 4)) << 32);
                    return std::bit_cast<double>(raw);
                });
            } else {
                return std::nullopt;
            }
            return MonoSound(std::move(samples), rate);
        }
        // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14.
        position += 8 + size + (size & 1);
    }
    return std::nullopt;
}

}  // namespace ondrel::app
