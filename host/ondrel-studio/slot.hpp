#pragma once
// The running form of a rig block on the audio thread: a processor for the left channel (or the
// pair, for a stereo kind), an optional independent twin of a mono kind for the right channel, and
// the block's bypass flag; and the chain step that runs the slots in order with their crossfades.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>

#include "ondrel-studio/audio_shared.hpp"
#include "ondrel-studio/bank.hpp"
#include "ondrel-studio/cabinet.hpp"
#include "ondrel-studio/humbucker.hpp"
#include "ondrel-studio/looper.hpp"
#include "ondrel-studio/p90.hpp"
#include "ondrel-studio/protocol.hpp"
#include "ondrel-studio/shifter.hpp"
#if ONDREL_WITH_NAM
#include "ondrel-nam/engine.hpp"
#endif
#if ONDREL_WITH_SPICE
#include "ondrel-spice/micro_run.hpp"
#include "ondrel-studio/oversample.hpp"
#endif

namespace ondrel::engine {

// The processor kinds, numbered as the rig knows them.
enum class ProcessorKind : std::uint8_t {
    circuit = 0,
    capture = 1,
    cabinet_mono = 2,
    cabinet_stereo = 3,
    looper = 4,
    octaver = 5,
    harmonizer = 6,
    humbucker = 7,
    p90 = 8,
};

// A neural capture with its gliding "Gain" before and "Volume" after the model.
struct CaptureProcessor {
#if ONDREL_WITH_NAM
    nam::NamModel model;
#endif
    float gain_now = 1;
    float gain_target = 1;
    float volume_now = 1;
    float volume_target = 1;
    float input_scale = 1;
    float output_scale = 1;
    float glide = 1;
};

// The linear gain of a capture's control position: -24 dB at 0, 0 dB at 0.5, +24 dB at 1.
float capture_gain(float position) noexcept;

// A circuit in its oversampler, with the DC blocker and the output gain.
#if ONDREL_WITH_SPICE
using CircuitProcessor = spice::CircuitRun<Oversampler>;
#else
struct CircuitProcessor {};  // an engine built without the circuit simulator builds no circuit
#endif

struct CabinetPair {
    Convolver left;
    Convolver right;
};

// Every kind's state lives behind its own pointer, so that a processor moves as one small value.
class BlockProcessor {
public:
    using State = std::variant<std::unique_ptr<Convolver>, std::unique_ptr<CabinetPair>, std::unique_ptr<Looper>,
                               std::unique_ptr<Octaver>, std::unique_ptr<Harmonizer>, std::unique_ptr<Humbucker>,
                               std::unique_ptr<P90>, std::unique_ptr<CaptureProcessor>,
                               std::unique_ptr<CircuitProcessor>>;

    explicit BlockProcessor(State state) : state_(std::move(state)) {}

    ProcessorKind kind() const noexcept;
    // Stereo kinds always take and leave a pair; the looper follows the signal.
    bool stereo_kind() const noexcept;
    bool is_cabinet() const noexcept;

    // One channel in place: the mono kinds, and the looper on a mono signal.
    void process_mono(std::span<float> buffer) noexcept;
    // A pair in place: the stereo kinds, and the looper on a stereo signal.
    void process_stereo(std::span<float> left, std::span<float> right) noexcept;
    // The controls a running processor takes; a control it does not have changes nothing.
    void set_control(std::uint32_t control, float value) noexcept;

    Looper* looper() noexcept;
    State& state() noexcept { return state_; }

private:
    State state_;
};

struct BlockSlot {
    BlockProcessor left;
    std::optional<BlockProcessor> right;  // the right-channel twin of a mono kind
    bool bypassed = false;
};

BlockSlotPtr make_slot(BlockProcessor left);

// The looper's own action and state numbers against the protocol's: the one place they meet.
LoopAction loop_action(protocol::LoopAction action) noexcept;
protocol::LoopState loop_state(LoopState state) noexcept;

}  // namespace ondrel::engine
