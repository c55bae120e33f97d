#pragma once
// AudioShared: the one record shared by the engine (main thread) and the audio thread.
//
// Everything in it is lock-free: bounded SPSC queues for messages and for what the audio thread
// hands back, single atomic words for published values (floats travel as their bit patterns), and
// three sample rings whose samples are published by a release store of their write counter.
//
// This header also holds what the engine needs of the audio-thread side: the message record, the
// shared immutable sample buffer, the retired block slot and the audio-thread state that a stream
// owns. The render side extends these.
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "ondrel-studio/looper.hpp"
#include "ondrel-studio/spsc_queue.hpp"

namespace ondrel::engine {

inline constexpr std::size_t message_capacity = 256;
inline constexpr std::size_t retired_capacity = 512;
inline constexpr std::size_t returned_capacity = 8;
inline constexpr std::size_t ring_size = 32768;
// One read of a ring never takes more than this, so the writer cannot lap the samples being copied.
inline constexpr std::uint64_t ring_read_limit = 28672;
inline constexpr std::uint32_t none_u32 = 0xFFFFFFFFu;
inline constexpr std::size_t max_slots = 128;

// An immutable, reference-counted array of mono samples (clip, voice take, backing track).
using SampleBuffer = std::shared_ptr<const std::vector<float>>;

// The notes and timing of one guitar performance, shared read-only with the audio thread.
struct GuitarPerformance;
using GuitarPerformanceRef = std::shared_ptr<const GuitarPerformance>;

// The running form of a block in its audio slot. Built on the main thread, owned by the audio thread
// once installed, and sent back on the retired queue to be destroyed on the main thread.
struct BlockSlot;
struct BlockSlotDelete {
    void operator()(BlockSlot* slot) const noexcept;
};
using BlockSlotPtr = std::unique_ptr<BlockSlot, BlockSlotDelete>;

// Audio messages: fixed-size values carried from the engine to the audio thread. Dropping one that
// was never delivered releases what it owns (on the thread that drops it).
struct SlotInstall {
    std::uint8_t slot = 0;
    BlockSlotPtr block;
};
struct SlotRemove {
    std::uint8_t slot = 0;
};
struct ChainOrder {
    std::uint8_t count = 0;
    std::array<std::uint8_t, max_slots> slots{};
};
struct SlotBypass {
    std::uint8_t slot = 0;
    bool bypassed = false;
};
struct SlotControl {
    std::uint8_t slot = 0;
    std::uint32_t control = 0;
    float value = 0;
};
struct GainLevels {
    float input = 1;
    float output = 1;
    std::uint32_t generation = 0;
};
struct SlotLearned {
    std::uint8_t slot = 0;
    bool on = false;
};
struct ClickSettings {
    float bpm = 100;
    float volume = 0.5f;
    float drop = 0;
    std::uint8_t beats = 4;
    std::uint8_t unit = 4;
    bool on = false;
    bool keep_one = true;
    std::uint32_t seed = 0;
    std::uint32_t revision = 0;  // which of the engine's settings these are, counted from 1
};
struct ClipLoad {
    double rate = 1;
    SampleBuffer samples;  // none unloads the clip
};
struct ClipTransport {
    bool playing = false;
    bool looping = false;
    std::uint32_t generation = 0;
};
struct GuitarStart {
    GuitarPerformanceRef performance;
    std::uint32_t from_tick = 0;
    std::uint32_t end_tick = 0;
    bool through_rig = false;
    bool input_muted = false;  // the performance's input choice: muted silences the live input
};
struct GuitarStop {};
struct GuitarSeek {
    std::uint32_t tick = 0;
};
struct GuitarLoopSpan {
    std::optional<std::pair<std::uint32_t, std::uint32_t>> span;  // from_tick, to_tick
};
struct LooperCommand {
    std::uint8_t slot = 0;
    std::uint8_t track = 0;
    LoopAction action = LoopAction::record;
};
struct TakeStart {
    bool looping = false;
    double rate = 1;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    SampleBuffer samples;
};
struct TakeStop {};
struct BackingStart {
    double rate = 1;
    double position = 0;
    double from = 0;
    double to = 0;
    double speed = 1;
    SampleBuffer samples;
    std::uint32_t revision = 0;  // the engine's count of the tracks it started
};
struct BackingAdjust {
    double from = 0;
    double to = 0;
    double speed = 1;
};
struct BackingStop {};
// The kinds in their wire order: the variant index is the kind number.
using AudioMessage = std::variant<SlotInstall, SlotRemove, ChainOrder, SlotBypass, SlotControl, GainLevels,
                                  SlotLearned, ClickSettings, GuitarStart, GuitarStop, GuitarSeek,
                                  GuitarLoopSpan, LooperCommand, TakeStart, TakeStop, ClipLoad,
                                  ClipTransport, BackingStart, BackingAdjust, BackingStop>;

// f32 carried in a 32-bit atomic word.
class AtomicF32 {
public:
    explicit AtomicF32(float v = 0) : bits_(std::bit_cast<std::uint32_t>(v)) {}
    float load() const noexcept { return std::bit_cast<float>(bits_.load(std::memory_order_relaxed)); }
    void store(float v) noexcept { bits_.store(std::bit_cast<std::uint32_t>(v), std::memory_order_relaxed); }
    float exchange(float v) noexcept {
        return std::bit_cast<float>(bits_.exchange(std::bit_cast<std::uint32_t>(v), std::memory_order_relaxed));
    }
    std::uint32_t bits() const noexcept { return bits_.load(std::memory_order_relaxed); }
    void store_bits(std::uint32_t b) noexcept { bits_.store(b, std::memory_order_relaxed); }

private:
    std::atomic<std::uint32_t> bits_;
};

// A ring of samples written by the audio thread while enabled and read by the main thread.
struct SampleRing {
    std::array<std::atomic<std::uint32_t>, ring_size> data{};  // f32 bit patterns
    std::atomic<std::uint64_t> write{0};                       // samples ever written
    std::atomic<bool> enabled{false};

    // Audio thread: appends samples when enabled, then publishes the new counter. No allocation.
    void push(std::span<const float> samples) noexcept;
};

// Copies what was written into ring since read (at most the last ring_read_limit samples) onto the
// end of out and moves read to the ring's counter. A stretch the reader fell behind on is inserted
// as silence of the same length before the copied samples, and recorded as (position in out,
// length) in gaps. Main thread.
void drain_ring(const SampleRing& ring, std::uint64_t& read, std::vector<float>& out,
                std::vector<std::pair<std::uint64_t, std::uint64_t>>& gaps);

struct AudioShared {
    SpscQueue<AudioMessage> messages{message_capacity};
    SpscQueue<BlockSlotPtr> retired{retired_capacity};
    SpscQueue<SampleBuffer> returned_buffers{returned_capacity};
    SpscQueue<GuitarPerformanceRef> returned_performances{returned_capacity};
    std::atomic<std::uint64_t> click_at{0};
    std::atomic<std::uint32_t> click_count{0};
    std::atomic<std::uint32_t> click_beat{0};
    // The revision of the click settings the audio thread runs on: until it reaches the engine's
    // latest, the click fields tell of the settings before (a count that a restart has not yet
    // begun again).
    std::atomic<std::uint32_t> click_revision{0};
    std::atomic<std::uint64_t> frames{0};
    // The frame clock less the input ring's count, stored by the audio thread whenever it writes the
    // ring: input sample n was captured with output frame `input_origin` + n. Constant while the
    // ring stays enabled.
    std::atomic<std::uint64_t> input_origin{0};
    std::atomic<std::uint64_t> limiter{pack_limiter(1.0f, 0)};
    SampleRing out_left;
    SampleRing out_right;
    SampleRing input;
    std::atomic<std::uint32_t> guitar_tick{none_u32};
    AtomicF32 position{0};
    std::atomic<std::uint32_t> played_generation{0};
    AtomicF32 voice_position{std::bit_cast<float>(none_u32)};
    AtomicF32 backing_position{std::bit_cast<float>(none_u32)};
    // The revision of the last backing start the audio thread ran: until it reaches the engine's
    // latest, the backing position tells of the track played before (a restart not yet begun).
    std::atomic<std::uint32_t> backing_revision{0};
    AtomicF32 input_peak{0};
    AtomicF32 output_peak{0};
    AtomicF32 output_peak_right{0};
    AtomicF32 load{0};
    std::atomic<bool> mute_while_tuning{false};
    std::atomic<bool> input_muted{false};
    std::atomic<bool> cabinets_off{false};
    std::atomic<bool> guitar_ended{false};

    // The limiter word: held gain in the low half, the levels generation it applies in the high half.
    static constexpr std::uint64_t pack_limiter(float gain, std::uint32_t generation) {
        return (std::uint64_t{generation} << 32) | std::bit_cast<std::uint32_t>(gain);
    }
    static constexpr std::pair<float, std::uint32_t> unpack_limiter(std::uint64_t word) {
        return {std::bit_cast<float>(static_cast<std::uint32_t>(word)),
                static_cast<std::uint32_t>(word >> 32)};
    }
};

}  // namespace ondrel::engine
