#include "ondrel-studio/engine_wav.hpp"

#include "ondrel-studio/base64.hpp"
#include "ondrel-studio/wav.hpp"

#include <algorithm>
#include <cmath>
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

std::vector<std::uint8_t> wav_bytes(const std::vector<float>& left, const std::vector<float>& right,
                                    std::uint32_t rate) {
    bool same = left.size() == right.size();
    for (std::size_t i = 0; same && i < left.size(); ++i) same = left[i] == right[i];
    const std::uint32_t n = same ? 1 : 2;
    const std::size_t frames = std::min(left.size(), right.size());
    const std::uint32_t data_length = std::uint32_t(frames * n * 3);
    std::vector<std::uint8_t> out;
    out.reserve(68 + data_length);
    const auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(t[i]));
    };
    tag("RIFF");
    put_le(out, 60 + data_length, 4);
    tag("WAVE");
    tag("fmt ");
    put_le(out, 40, 4);
    put_le(out, 0xFFFE, 2);
    put_le(out, n, 2);
    put_le(out, rate, 4);
    put_le(out, rate * n * 3, 4);
    put_le(out, n * 3, 2);
    put_le(out, 24, 2);
    put_le(out, 22, 2);
    put_le(out, 24, 2);
    put_le(out, n == 1 ? 1 : 3, 4);
    const std::uint8_t pcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    for (std::uint8_t b : pcm) out.push_back(b);
    tag("data");
    put_le(out, data_length, 4);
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

}  // namespace ondrel::engine
