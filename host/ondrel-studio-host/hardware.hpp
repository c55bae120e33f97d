#pragma once
// The portable audio backend: the engine's road to the sound devices through the cross-platform
// audio facility, used when the environment asks for it and when the native driver cannot open.
//
// The facility gives separate input and output streams, possibly on different devices. The input
// callback only carries the selected input channel into a lock-free sample ring; the output callback
// takes it from there, runs the engine's render over it and writes the stereo result to the device.
// All calls below are made on the session's main thread; the callbacks run on the facility's threads,
// never allocate and never lock.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ondrel-studio-host/audio_facility.hpp"
#include "ondrel-studio-host/backend.hpp"
#include "ondrel-studio-host/event_channel.hpp"
#include "ondrel-studio/audio_shared.hpp"
#include "ondrel-studio/protocol.hpp"
#include "ondrel-studio/result.hpp"

namespace ondrel::host {

// The engine's render of one chunk: the left buffer holds the input on entry; on return both buffers
// hold the output pair. Runs on the audio thread.
using RenderFn = void (*)(engine::AudioState& state, float* left, float* right, std::size_t frames) noexcept;

// Latency figures the callbacks publish, as independent 32-bit words; rate 0 means closed.
struct PortableStats {
    std::atomic<std::uint32_t> input_us{0};
    std::atomic<std::uint32_t> output_us{0};
    std::atomic<std::uint32_t> waiting{0};
    std::atomic<std::uint32_t> rate{0};
};

// Buffers the output callback has rendered since the streams opened, and those that came late: the
// facility reported an underrun or overrun for the buffer, or rendering it took longer than the
// buffer lasts (at most one late count per buffer). Written by the output callback alone.
struct PortableCycles {
    std::atomic<std::uint64_t> cycles{0};
    std::atomic<std::uint64_t> late{0};
};

// One reading of PortableCycles; the two counts are read one after the other.
struct CycleCount {
    std::uint64_t cycles = 0;
    std::uint64_t late = 0;
};

// A single-producer, single-consumer ring of samples from the input callback to the output callback.
// Positions run from 0 to 2N-1 so that full and empty differ; each side keeps a copy of the other's
// position and rereads it only when its copy says full (producer) or empty (consumer).
//
// On a sound server the producer also stamps its pushes with the server's frames, so that the
// consumer can tell the frame of the sample it would pop next: the samples are taken to follow each
// other frame by frame (a cycle the producer missed is pushed as silence), and each stamp places
// the samples pushed so far anew.
class SampleRing {
public:
    explicit SampleRing(std::size_t capacity);

    std::size_t capacity() const { return capacity_; }

    class Producer {
    public:
        explicit Producer(std::shared_ptr<SampleRing> ring) : ring_(std::move(ring)) {}
        // False when the ring is full: the sample is dropped.
        bool push(float sample) noexcept;
        // Tells the server's frame that follows the last sample pushed; published after the samples.
        void stamp(std::uint32_t frame) noexcept;

    private:
        std::shared_ptr<SampleRing> ring_;
        std::size_t write_ = 0;
        std::size_t read_copy_ = 0;
        std::uint32_t pushed_ = 0;  // samples pushed, modulo 2^32
    };

    class Consumer {
    public:
        explicit Consumer(std::shared_ptr<SampleRing> ring) : ring_(std::move(ring)) {}
        // Rereads the producer's position and gives the number of samples waiting.
        std::size_t fill() noexcept;
        // The oldest sample, or 0 when the ring is empty.
        float pop() noexcept;
        // Drops the `count` oldest samples (at most the fill last read).
        void discard(std::size_t count) noexcept;
        // The server's frame of the next sample to pop, by the producer's latest stamp (read it
        // before the fill, so that the samples the stamp counts are in the fill); none before the
        // first stamp. A sample not pushed yet has the frame it will have if the pushes go on
        // frame by frame.
        std::optional<std::uint32_t> next_frame() noexcept;

    private:
        std::shared_ptr<SampleRing> ring_;
        std::size_t read_ = 0;
        std::size_t write_copy_ = 0;
        std::uint32_t taken_ = 0;  // samples popped or discarded, modulo 2^32
    };

    // Both ends over one ring; the ring lives as long as either end.
    static std::pair<Producer, Consumer> make(std::size_t capacity);

private:
    std::size_t distance(std::size_t write, std::size_t read) const noexcept {
        return (write + 2 * capacity_ - read) % (2 * capacity_);
    }
    std::size_t slot(std::size_t position) const noexcept {
        return position < capacity_ ? position : position - capacity_;
    }
    std::size_t advance(std::size_t position, std::size_t by) const noexcept {
        return (position + by) % (2 * capacity_);
    }

    std::size_t capacity_;
    std::vector<float> slots_;
    alignas(128) std::atomic<std::size_t> write_{0};
    alignas(128) std::atomic<std::size_t> read_{0};
    // The latest stamp: the frame after the last sample pushed (high half) and the count of samples
    // pushed until then (low half), in one word so that the two always agree.
    alignas(128) std::atomic<std::uint64_t> stamp_{0};
    std::atomic<bool> stamped_{false};
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
};

// The ring's target fill for a buffer size: the size capped at 4096, or 256 for the default size.
std::size_t target_fill(std::uint32_t buffer_size);
// Slots of the ring for a target fill T: 8 T + 4096.
inline std::size_t ring_capacity(std::size_t target) { return 8 * target + 4096; }

// Sample conversion before integer formats: NaN becomes 0 and the value is held to ±1.
std::int16_t to_i16(float value) noexcept;
std::int32_t to_i32(float value) noexcept;

// The range to open at `rate`: among those of the four usable formats that cover the rate, the one
// with exactly the wanted channel count, then the best format rank; the first of equals.
std::optional<ConfigRange> choose_config(const std::vector<ConfigRange>& ranges, std::uint16_t channels,
                                         std::uint32_t rate);

// The device an id names: empty means the host's default device of that direction.
DevicePtr find_device(FacilityHost& host, const std::string& id, bool input);

// The devices of one direction as ports ("host:device_id", name); devices without an id are left out.
std::vector<protocol::Port> device_ports(FacilityHost& host, bool input);

// Ports "1" .. "n" named "Input 1" .. "Input n".
std::vector<protocol::Port> input_ports(std::size_t channels);

// Writes one diagnostic line on standard error (with the host's prefix). Tests replace it.
using LogFn = void (*)(std::string_view line);

// The late-cycle line of the running stream, "{} cycles late in {:.1f} s, of {} cycles run": written
// when its late cycles have grown and at least a second has passed since the last line (or the
// stream's start). Main thread only.
class LateReport {
public:
    void restart(Instant now) {
        reported_ = 0;
        at_ = now;
    }
    void check(CycleCount count, Instant now, LogFn log);

private:
    std::uint64_t reported_ = 0;
    Instant at_{};
};

class PortableBackend final : public AudioBackend {
public:
    using NowFn = std::function<Instant()>;

    PortableBackend(std::shared_ptr<FacilityHost> host, RenderFn render, LogFn log = nullptr, NowFn now = nullptr);
    ~PortableBackend();
    PortableBackend(const PortableBackend&) = delete;
    PortableBackend& operator=(const PortableBackend&) = delete;

    // What the devices behind the facility offer, and the settings a start would use. Streams whose
    // device went away (a loss device_gone told) are closed first: nothing more comes of them. With
    // no stream open the facility then looks its devices up afresh, so that a device that came
    // (back) since the last look is listed and opens. Closing may wait on a sound server that does
    // not answer: the session makes this call off its main thread.
    Result<Inspection> inspect(const AudioSettings& settings) override;
    // Opens the output stream and, when it can, the input stream, and starts them. The state is
    // consumed in every case: on success the output stream owns it.
    Result<void> start(const AudioSettings& settings, engine::AudioState state) override;
    // Drops the input stream, then the output stream.
    void stop() override;
    bool is_open() const { return output_ != nullptr; }

    // The 0-based input channel the input callback takes, from its next buffer on.
    void set_input_channel(std::uint32_t index) override {
        input_channel_->store(index, std::memory_order_relaxed);
    }
    // Writes the late-cycle line when it is due, then takes the device-gone flag, clearing it.
    bool device_gone() override;
    // Latency in milliseconds; none while closed.
    std::optional<protocol::Latency> stats() const;
    std::optional<BackendLatency> latency() override;
    // The facility's host ("JACK Audio Connection Kit", "ALSA").
    std::string server_name() const override;
    // Buffers rendered and late since the last start; never waits for a callback.
    CycleCount cycle_count() const {
        return {cycles_->cycles.load(std::memory_order_relaxed), cycles_->late.load(std::memory_order_relaxed)};
    }

private:
    std::shared_ptr<FacilityHost> host_;
    RenderFn render_;
    LogFn log_;
    NowFn now_;
    LateReport late_;
    bool lost_ = false;  // device_gone told a loss of the streams that are open
    std::shared_ptr<std::atomic<std::size_t>> input_channel_;
    std::shared_ptr<std::atomic<bool>> gone_;
    std::shared_ptr<PortableStats> stats_;
    std::shared_ptr<PortableCycles> cycles_;
    std::unique_ptr<FacilityStream> input_;
    std::unique_ptr<FacilityStream> output_;
};

}  // namespace ondrel::host
