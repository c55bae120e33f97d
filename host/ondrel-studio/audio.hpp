#pragma once
// The audio thread's whole state and the render callback.
//
// The engine builds an AudioState for a rate on the main thread and hands it to the stream; from
// then on only the audio thread touches it, and only through render(), which applies the waiting
// AudioMessages at the start of every chunk. Nothing here allocates or frees while rendering:
// whatever the state lets go of travels back to the engine on the return queues of AudioShared.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "ondrel-studio/audio_shared.hpp"
#include "ondrel-studio/backing.hpp"
#include "ondrel-studio/guitar.hpp"
#include "ondrel-studio/metronome.hpp"

namespace ondrel::engine {

inline constexpr std::size_t max_chunk = 4096;

struct ClipPlayer {
    SampleBuffer samples;
    double rate = 1;
    double position = 0;
    double step = 1;
    std::uint32_t generation = 0;
    float fade = 1;
    float fade_step = 1;
    bool playing = false;
    bool looping = false;
    bool stopping = false;
};

struct TakePlayer {
    SampleBuffer samples;
    double rate = 1;
    double position = 0;
    double step = 1;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    bool looping = false;
};

// n values sin²(π/2 × k / n): from 0 up to just below 1.
std::vector<float> fade_table(std::size_t n);

struct AudioState {
    // `shared` may be empty only for a state that is never rendered.
    AudioState(std::shared_ptr<AudioShared> shared, double rate);
    AudioState() : AudioState(nullptr, 48000) {}
    AudioState(AudioState&&) noexcept = default;
    AudioState& operator=(AudioState&&) noexcept = default;

    ClickGenerator click;
    GuitarPlayer guitar;
    BackingPlayer backing;
    std::vector<float> mono_scratch;
    std::vector<float> dry;  // left half, right half
    ClipPlayer clip;
    TakePlayer take;
    std::shared_ptr<AudioShared> shared;
    double rate = 48000;
    std::array<BlockSlotPtr, max_slots> slots;
    std::array<std::uint8_t, max_slots> order{};
    std::size_t order_len = 0;
    std::array<float, max_slots> mix{};
    float input_gain = 1;
    float input_ramp = 1;
    float output_gain = 1;
    float limiter_gain = 1;
    std::uint32_t levels_generation = 0;
    float output_ramp = 1;
    float smoothed_load = 0;
    float crossfade_step = 0;
};

// Applies one message to the state (the first step of every chunk does this for each waiting one).
void apply(AudioState& state, AudioMessage& message) noexcept;

// The chain step: runs the slots of the order on one chunk (at most max_chunk frames); on return
// both channels hold the chain's output.
void run_chain(AudioState& state, std::span<float> left, std::span<float> right) noexcept;

// One device buffer: left holds the input on entry, right is not read; both hold the output on return.
// The thread renders with subnormals flushed to zero and gets its own floating-point mode back on
// return (see float_mode.hpp).
void render(AudioState& state, std::span<float> left, std::span<float> right);
// The same for a one-channel output: each frame becomes the average of the two channels.
void render_mono(AudioState& state, std::span<float> buffer);
// Frames the device ran without the engine (cycles it missed, on a busy machine): the engine's
// audio clock, the click and the sample rings (silence, or the input clip's samples while a clip is
// the input) go on by them, and so does whatever plays
// (the input clip, a guitar performance, a take, the backing track, the loopers, which record the
// silence the device heard), so that every moment told afterwards is still on the device's clock.
// What would have sounded in them is lost with them.
void skip(AudioState& state, std::size_t frames) noexcept;

}  // namespace ondrel::engine
