// Arbitrary bytes as voice takes: as a WAV file for "load_voice", then as the times of "play_voice";
// and as a target for "record_voice" over a little input, with the beat times it gives.
#include "ondrel-studio/base64.hpp"
#include "ondrel-studio/engine.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace ondrel::engine;
namespace p = ondrel::protocol;

// Bytes past the end read as zero, so an offset at or beyond the end is allowed: with size 6 and
// offset 4, two bytes come from the data and two are zero. Since the bits are copied unchanged,
// NaN and infinity come out too.
float float_at(const std::uint8_t* data, std::size_t size, std::size_t at) {
    std::uint8_t raw[4] = {};
    for (std::size_t i = 0; i < 4 && at + i < size; ++i) raw[i] = data[at + i];
    float x;
    std::memcpy(&x, raw, 4);
    return x;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no selector byte, and size - 1 below would wrap around.
    if (size == 0) return 0;
    Engine e(48000);
    AudioState stream = e.take_audio_state();
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    if (data[0] & 1) {
        const Handled h =
            e.handle(p::Request{1, p::Command{p::Command::LoadVoice{"fuzz", base64_encode(rest)}}});
        // Up to eight plays take their times from the same bytes as the WAV file, the selector
        // byte included.
        if (!e.voice_takes().empty()) {
            for (std::size_t at = 0; at + 8 <= size && at < 64; at += 8) {
                (void)e.handle(
                    p::Request{2, p::Command{p::Command::PlayVoice{1, float_at(data, size, at),
                                                                   float_at(data, size, at + 4), true}}});
            }
        }
        (void)h;
    } else {
        p::VoiceTarget target;
        std::size_t at = 1;
        // The loop leaves the offset behind the last note, where the beat grid is read. With size
        // 30 it takes notes at 1 and 13 and stops at 25, so the grid's second number is one byte
        // and three zeros.
        for (; at + 12 <= size && target.notes.size() < 16; at += 12) {
            target.notes.push_back(
                {float_at(data, size, at), float_at(data, size, at + 4), float_at(data, size, at + 8)});
        }
        if (data[0] & 2) {
            target.beat =
                p::BeatGrid{float_at(data, size, at), float_at(data, size, at + 4),
                            data[0] & 4 ? std::optional<std::uint32_t>(data[0] >> 4) : std::nullopt};
        }
        (void)e.handle(p::Request{1, p::Command{p::Command::RecordVoice{true, target}}});
        std::vector<float> input(rest.size());
        // Bytes map to -1 up to 127/128, with 128 as silence.
        for (std::size_t i = 0; i < rest.size(); ++i) input[i] = float(int(rest[i]) - 128) / 128.0f;
        stream.shared->input.push(input);
        (void)e.take_progress();
        (void)e.handle(p::Request{2, p::Command{p::Command::RecordVoice{false, {}}}});
        if (target.beat && !check_voice_target(target)) {
            (void)take_target(target, double(input.size()) / 48000.0);
        }
    }
    e.pump();
    return 0;
}
