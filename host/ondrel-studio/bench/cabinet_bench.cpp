// Cabinet convolution at 48 kHz with a one-second response, in buffers of 128 frames.
// "rt%" is the share of real time that rendering takes.
#include "ondrel-studio/cabinet.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using ondrel::engine::Convolver;

constexpr double rate = 48000.0;
constexpr std::size_t frames = 128;

std::vector<float> one_second_response(std::uint32_t seed) {
    std::vector<float> r(48000);
    for (std::size_t i = 0; i < r.size(); ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        r[i] = (static_cast<float>(seed) / 2147483648.0f - 1.0f) * std::exp(-3.0f * static_cast<float>(i) / 48000.0f);
    }
    return r;
}

using Clock = std::chrono::steady_clock;

void set_real_time_share(benchmark::State& state, Clock::duration spent) {
    const double audio_seconds = static_cast<double>(state.iterations()) * frames / rate;
    state.counters["rt%"] = 100.0 * std::chrono::duration<double>(spent).count() / audio_seconds;
}

void cabinet_mono(benchmark::State& state) {
    Convolver convolver;
    convolver.prepare(one_second_response(1));
    std::vector<float> buffer(frames, 0.1f);
    Clock::duration spent{};
    for (auto _ : state) {
        const auto start = Clock::now();
        convolver.process(buffer.data(), frames);
        benchmark::DoNotOptimize(buffer.data());
        spent += Clock::now() - start;
    }
    set_real_time_share(state, spent);
}

void cabinet_stereo(benchmark::State& state) {
    Convolver left, right;
    left.prepare(one_second_response(1));
    right.prepare(one_second_response(2));
    std::vector<float> l(frames, 0.1f), r(frames, -0.1f);
    Clock::duration spent{};
    for (auto _ : state) {
        const auto start = Clock::now();
        left.process(l.data(), frames);
        right.process(r.data(), frames);
        benchmark::DoNotOptimize(l.data());
        benchmark::DoNotOptimize(r.data());
        spent += Clock::now() - start;
    }
    set_real_time_share(state, spent);
}

}  // namespace

BENCHMARK(cabinet_mono)->Name("cabinet/mono/1s-response/48k/128");
BENCHMARK(cabinet_stereo)->Name("cabinet/stereo/1s-response/48k/128");
