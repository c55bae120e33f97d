#pragma once
// Test analysers for voice takes: they stand in for the whole-take voice analysis on the workers.
#include <gtest/gtest.h>

#include <condition_variable>
#include <latch>
#include <mutex>
#include <set>
#include <span>
#include <thread>
#include <vector>

#include "ondrel-studio/audio.hpp"
#include "ondrel-studio/voice_take.hpp"
#include "shifter_support.hpp"

namespace ondrel::engine::test {

// Blocks every analysis until the test opens the gate, or until the pool stops it.
class GatedAnalyser : public TakeAnalyser {
  public:
    explicit GatedAnalyser(int expected_starts) : started(expected_starts), expected(expected_starts) {}

    Analysis analyse(std::span<const float>, std::uint32_t, const TakeTarget&,
                     std::stop_token stop) const override {
        {
            std::lock_guard lock(m);
            threads.insert(std::this_thread::get_id());
            ++calls;
            if (calls <= expected) started.count_down();
        }
        std::unique_lock lock(m);
        if (!gate.wait(lock, stop, [&] { return open; })) stopped = true;
        Analysis a;
        a.report = wire::Value(nullptr);
        return a;
    }

    void release() {
        {
            std::lock_guard lock(m);
            open = true;
        }
        gate.notify_all();
    }

    mutable std::latch started;
    const int expected;
    mutable std::mutex m;
    mutable std::condition_variable_any gate;
    mutable std::set<std::thread::id> threads;
    mutable int calls = 0;
    mutable bool stopped = false;
    bool open = false;
};

// Renders an engine's stream as a device would, in buffers of `block` frames, with the render
// armed: an allocation or a free on the rendering thread fails the test. Gives the left output.
inline std::vector<float> render_input(AudioState& stream, std::span<const float> input,
                                       std::size_t block = 480) {
    (void)count_allocations();
    std::vector<float> out;
    out.reserve(input.size());
    std::vector<float> left(block), right(block);
    for (std::size_t at = 0; at < input.size(); at += block) {
        const std::size_t n = std::min(block, input.size() - at);
        std::copy_n(input.begin() + std::ptrdiff_t(at), n, left.begin());
        const long before = armed_events.load();
        render_armed = true;
        render(stream, std::span<float>(left.data(), n), std::span<float>(right.data(), n));
        render_armed = false;
        EXPECT_EQ(armed_events.load(), before) << "the render allocated or freed";
        out.insert(out.end(), left.begin(), left.begin() + std::ptrdiff_t(n));
    }
    return out;
}

// Plays the audio thread's side of the queue: takes every message the engine delivered.
inline std::vector<AudioMessage> delivered(AudioShared& shared) {
    std::vector<AudioMessage> out;
    while (auto m = shared.messages.try_pop()) out.push_back(std::move(*m));
    return out;
}

}  // namespace ondrel::engine::test
