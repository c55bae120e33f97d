/*
 * Carries samples from the audio thread to the main thread through a ring: the writer publishes a
 * running total, and the reader keeps its own count and turns the difference into copied samples
 * and silence.
 */
#include "ondrel-studio/audio_shared.hpp"

#include <algorithm>

namespace ondrel::engine {

void SampleRing::push(std::span<const float> samples) noexcept {
    if (!enabled.load(std::memory_order_relaxed)) {
        return;
    }
    std::uint64_t w = write.load(std::memory_order_relaxed);
    for (float s : samples) {
        data[w % ring_size].store(std::bit_cast<std::uint32_t>(s), std::memory_order_relaxed);
        ++w;
    }
    // Release order makes the samples stored above visible to a reader that acquires this count.
    write.store(w, std::memory_order_release);
}

void drain_ring(const SampleRing& ring, std::uint64_t& read, std::vector<float>& out,
                std::vector<std::pair<std::uint64_t, std::uint64_t>>& gaps) {
    const std::uint64_t w = ring.write.load(std::memory_order_acquire);
    const std::uint64_t r = read;
    const std::uint64_t behind = w > r ? w - r : 0;
    read = w;
    if (behind == 0) {
        return;
    }
    const std::uint64_t copied = std::min(behind, ring_read_limit);
    // With 40000 written and 10000 read, 30000 are behind: 28672 are copied from sample 11328 on,
    // after 1328 zeros.
    const std::uint64_t first = w - copied;
    const std::uint64_t skipped = behind - copied;
    // Taken before anything is inserted, so it marks where the silence starts.
    const std::uint64_t at = out.size();
    // Grown geometrically: reserving exactly what this read needs would copy a long recording
    // whole on every tick once it outgrows its first room.
    const std::size_t needed = out.size() + std::size_t(skipped + copied);
    if (needed > out.capacity()) out.reserve(std::max(needed, 2 * out.capacity()));
    if (skipped > 0) {
        out.insert(out.end(), skipped, 0.0f);
        gaps.emplace_back(at, skipped);
    }
    for (std::uint64_t s = first; s < w; ++s) {
        out.push_back(std::bit_cast<float>(ring.data[s % ring_size].load(std::memory_order_relaxed)));
    }
}

}  // namespace ondrel::engine
