#include "ondrel-studio/engine_wav.hpp"

#include "ondrel-studio/base64.hpp"
#include "ondrel-studio/wav.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

namespace ondrel::engine {

namespace {

void put_le(std::vector<std::uint8_t>& out, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

}  // namespace

std::vector<float> mix_to_mono(const std::vector<float>& interleaved, std::uint32_t channels) {
    const std::size_t c = channels == 0 ? 1 : channels;
    std::vector<float> out;
    out.reserve((interleaved.size() + c - 1) / c);
    for (std::size_t i = 0; i < interleaved.size(); i += c) {
        const std::size_t end = std::min(interleaved.size(), i + c);
        float sum = 0;
        for (std::size_t k = i; k < end; ++k) sum += interleaved[k];
        const float mean = sum / float(c);
        out.push_back(std::isfinite(mean) ? mean : 0.0f);
    }
    return out;
}

Result<MonoSound> decode_wav(std::string_view base64_text) {
    auto decoded = base64_decode(base64_text);
    if (!decoded) return error(decoded.error());
    auto wav = read_wav(*decoded);
    if (!wav) return error(wav.error());
    return MonoSound{mix_to_mono(wav->samples, wav->channels), double(wav->sample_rate)};
}

std::array<std::uint8_t, wav_header_size> wav_header(std::uint64_t frames, std::uint32_t channels,
                                                     std::uint32_t rate) {
    std::array<std::uint8_t, wav_header_size> out{};
    std::size_t at = 0;
    const auto put = [&](std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) out[at++] = std::uint8_t(v >> (8 * i));
    };
    const auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) out[at++] = std::uint8_t(t[i]);
    };
    // The header's 32-bit sizes saturate: a file too long for them says so with the largest value
    // rather than with a wrapped, small one.
    const std::uint64_t frame_bytes = std::uint64_t(channels) * 3;
    const std::uint64_t data_length =
        frame_bytes != 0 && frames > UINT64_MAX / frame_bytes ? UINT64_MAX : frames * frame_bytes;
    const auto size32 = [](std::uint64_t v) { return std::min<std::uint64_t>(v, 0xFFFFFFFFu); };
    tag("RIFF");
    put(size32(data_length > UINT64_MAX - 60 ? UINT64_MAX : data_length + 60), 4);
    tag("WAVE");
    tag("fmt ");
    put(40, 4);
    put(0xFFFE, 2);
    put(channels, 2);
    put(rate, 4);
    put(size32(std::uint64_t(rate) * frame_bytes), 4);
    put(std::min<std::uint64_t>(frame_bytes, 0xFFFF), 2);
    put(24, 2);
    put(22, 2);
    put(24, 2);
    put(channels >= 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << channels) - 1, 4);
    const std::uint8_t pcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    for (std::uint8_t b : pcm) out[at++] = b;
    tag("data");
    put(size32(data_length), 4);
    return out;
}

namespace {

// The file of frames frames: left alone for one channel, left then right for two.
std::vector<std::uint8_t> pcm24_file(const std::vector<float>& left, const std::vector<float>& right,
                                     std::size_t frames, std::uint32_t n, std::uint32_t rate) {
    const auto header = wav_header(frames, n, rate);
    std::vector<std::uint8_t> out;
    out.reserve(header.size() + frames * n * 3);
    out.assign(header.begin(), header.end());
    const auto put_sample = [&](float s) {
        std::int32_t v = 0;
        if (!std::isnan(s)) v = std::int32_t(std::round(double(std::clamp(s, -1.0f, 1.0f)) * 8388607.0));
        put_le(out, std::uint32_t(v), 3);
    };
    for (std::size_t i = 0; i < frames; ++i) {
        put_sample(left[i]);
        if (n == 2) put_sample(right[i]);
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> wav_bytes(const std::vector<float>& left, const std::vector<float>& right,
                                    std::uint32_t rate) {
    bool same = left.size() == right.size();
    for (std::size_t i = 0; same && i < left.size(); ++i) same = left[i] == right[i];
    return pcm24_file(left, right, std::min(left.size(), right.size()), same ? 1 : 2, rate);
}

std::vector<std::uint8_t> mono_wav_bytes(const std::vector<float>& samples, std::uint32_t rate) {
    return pcm24_file(samples, samples, samples.size(), 1, rate);
}

}  // namespace ondrel::engine
