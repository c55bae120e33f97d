// The render callback at 48 kHz in buffers of 128 frames: an empty rig, and a chain of eight
// built-in blocks (pickups, octaver, looper, harmonizer, with right-channel twins after the first
// stereo block), printed as a share of real time.
#include "ondrel-studio/audio.hpp"

#include <benchmark/benchmark.h>

#include "chunk_timing.hpp"
#include "ondrel-studio/block_factory.hpp"
#include "ondrel-studio/slot.hpp"

namespace ondrel::engine {
namespace {

namespace p = ondrel::protocol;

BlockSlotPtr built(p::Format format, bool twin) {
    BuildInput input;
    input.format = format;
    BlockSlotPtr slot = build_block(input, bench::rate, std::nullopt).slot;
    if (twin) slot->right.emplace(std::move(build_block(input, bench::rate, std::nullopt).slot->left));
    return slot;
}

void render_48k_128(benchmark::State& state) {
    auto shared = std::make_shared<AudioShared>();
    AudioState audio(shared, bench::rate);
    if (state.range(0) != 0) {
        const std::pair<p::Format, bool> chain[] = {
            {p::Format::humbucker, false}, {p::Format::p90, false},       {p::Format::octaver, false},
            {p::Format::p90, true},        {p::Format::humbucker, true}, {p::Format::looper, false},
            {p::Format::harmonizer, false}, {p::Format::p90, true},
        };
        ChainOrder order;
        for (const auto& [format, twin] : chain) {
            AudioMessage install = SlotInstall{order.count, built(format, twin)};
            shared->messages.try_push(install);
            order.slots[order.count] = order.count;
            ++order.count;
        }
        AudioMessage message = order;
        shared->messages.try_push(message);
    }
    bench::run_chunks(state, state.range(0) ? "render, 8 blocks" : "render, empty rig",
                      [&](std::span<float> left, std::span<float> right) { render(audio, left, right); });
}
BENCHMARK(render_48k_128)->Arg(0)->Arg(1)->Iterations(bench::chunks)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ondrel::engine
