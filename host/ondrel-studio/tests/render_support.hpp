#pragma once
// The offline render harness: an AudioState and its AudioShared, fed with generated buffers through
// the real render callback. Every render call is armed: an allocation or a free on the rendering
// thread fails the test (in the sanitizer build, where the allocation hooks exist).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ondrel-studio/audio.hpp"
#include "ondrel-studio/slot.hpp"
#include "shifter_support.hpp"

namespace ondrel::engine::test {

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
};

class OfflineRender {
public:
    explicit OfflineRender(double rate = 48000)
        : shared(std::make_shared<AudioShared>()), state(shared, rate) {
        (void)count_allocations();
    }

    void send(AudioMessage message) { ASSERT_TRUE(shared->messages.try_push(message)); }

    void install(std::uint8_t slot, BlockSlotPtr block) { send(SlotInstall{slot, std::move(block)}); }

    void order(std::initializer_list<std::uint8_t> slots) {
        ChainOrder o;
        for (std::uint8_t s : slots) o.slots[o.count++] = s;
        send(o);
    }

    Stereo run(std::vector<float> input) {
        Stereo out{std::move(input), {}};
        out.right.assign(out.left.size(), 0.0f);
        const long before = armed_events.load();
        render_armed = true;
        render(state, out.left, out.right);
        render_armed = false;
        EXPECT_EQ(armed_events.load(), before) << "the render allocated or freed";
        return out;
    }

    Stereo run_constant(float value, std::size_t frames) { return run(std::vector<float>(frames, value)); }

    std::shared_ptr<AudioShared> shared;
    AudioState state;
};

}  // namespace ondrel::engine::test
