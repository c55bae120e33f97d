#include "ondrel-studio-host/hardware.hpp"

#include "ondrel-studio-host/lines.hpp"

#include "ondrel-driver/jack.hpp"
#include "ondrel-studio/audio.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <tuple>

namespace ondrel::host {

// ---------------------------------------------------------------------------------------------
// The sample ring

SampleRing::SampleRing(std::size_t capacity) : capacity_(capacity), slots_(capacity, 0.0f) {}

std::pair<SampleRing::Producer, SampleRing::Consumer> SampleRing::make(std::size_t capacity) {
    auto ring = std::make_shared<SampleRing>(capacity);
    return {Producer(ring), Consumer(ring)};
}

bool SampleRing::Producer::push(float sample) noexcept {
    SampleRing& r = *ring_;
    if (r.distance(write_, read_copy_) == r.capacity_) {
        read_copy_ = r.read_.load(std::memory_order_acquire);
        if (r.distance(write_, read_copy_) == r.capacity_) return false;
    }
    r.slots_[r.slot(write_)] = sample;
    write_ = r.advance(write_, 1);
    r.write_.store(write_, std::memory_order_release);
    ++pushed_;
    return true;
}

void SampleRing::Producer::stamp(std::uint32_t frame) noexcept {
    SampleRing& r = *ring_;
    r.stamp_.store(std::uint64_t{frame} << 32 | pushed_, std::memory_order_release);
    r.stamped_.store(true, std::memory_order_release);
}

std::optional<std::uint32_t> SampleRing::Consumer::next_frame() noexcept {
    SampleRing& r = *ring_;
    if (!r.stamped_.load(std::memory_order_acquire)) return std::nullopt;
    const std::uint64_t stamp = r.stamp_.load(std::memory_order_acquire);
    const auto frame = static_cast<std::uint32_t>(stamp >> 32);
    const auto pushed = static_cast<std::uint32_t>(stamp);
    return frame - (pushed - taken_);
}

std::size_t SampleRing::Consumer::fill() noexcept {
    write_copy_ = ring_->write_.load(std::memory_order_acquire);
    return ring_->distance(write_copy_, read_);
}

float SampleRing::Consumer::pop() noexcept {
    SampleRing& r = *ring_;
    if (read_ == write_copy_) {
        write_copy_ = r.write_.load(std::memory_order_acquire);
        if (read_ == write_copy_) return 0.0f;
    }
    const float sample = r.slots_[r.slot(read_)];
    read_ = r.advance(read_, 1);
    r.read_.store(read_, std::memory_order_release);
    ++taken_;
    return sample;
}

void SampleRing::Consumer::discard(std::size_t count) noexcept {
    SampleRing& r = *ring_;
    count = std::min(count, r.distance(write_copy_, read_));
    read_ = r.advance(read_, count);
    r.read_.store(read_, std::memory_order_release);
    taken_ += static_cast<std::uint32_t>(count);
}

std::size_t target_fill(std::uint32_t buffer_size) {
    if (buffer_size == 0) return 256;
    return std::min<std::size_t>(buffer_size, 4096);
}

// ---------------------------------------------------------------------------------------------
// Sample formats

std::int16_t to_i16(float value) noexcept {
    if (std::isnan(value)) return 0;
    const float v = std::clamp(value, -1.0f, 1.0f) * 32768.0f;
    return static_cast<std::int16_t>(std::clamp(v, -32768.0f, 32767.0f));
}

std::int32_t to_i32(float value) noexcept {
    if (std::isnan(value)) return 0;
    const double v = static_cast<double>(std::clamp(value, -1.0f, 1.0f)) * 2147483648.0;
    return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

namespace {

int rank_of(SampleFormat format) {
    switch (format) {
        case SampleFormat::f32: return 0;
        case SampleFormat::i32: return 1;
        case SampleFormat::i16: return 2;
        case SampleFormat::f64: return 3;
        case SampleFormat::other: break;
    }
    return -1;
}

template <SampleFormat F>
struct Sample;
template <>
struct Sample<SampleFormat::f32> {
    using type = float;
    static float in(float v) { return v; }
    static float out(float v) { return v; }
};
template <>
struct Sample<SampleFormat::i32> {
    using type = std::int32_t;
    static float in(std::int32_t v) { return static_cast<float>(v * 0x1p-31); }
    static std::int32_t out(float v) { return to_i32(v); }
};
template <>
struct Sample<SampleFormat::i16> {
    using type = std::int16_t;
    static float in(std::int16_t v) { return static_cast<float>(v) * 0x1p-15f; }
    static std::int16_t out(float v) { return to_i16(v); }
};
template <>
struct Sample<SampleFormat::f64> {
    using type = double;
    static float in(double v) { return static_cast<float>(v); }
    static double out(float v) { return v; }
};

std::uint32_t micros_between(double earlier, double later) {
    if (!(later >= earlier)) return 0;
    const double us = std::floor((later - earlier) * 1e6);
    return us >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(us);
}

// Both streams share the device-gone flag and the logger through their error callbacks.
struct ErrorReport {
    std::shared_ptr<std::atomic<bool>> gone;
    LogFn log;

    void operator()(StreamErrorKind kind, const std::string& text) const noexcept {
        switch (kind) {
            case StreamErrorKind::xrun: return;
            case StreamErrorKind::device_gone: gone->store(true); return;
            case StreamErrorKind::other: log(text); return;
        }
    }
};

template <SampleFormat F>
class InputSink final : public StreamSink {
public:
    InputSink(SampleRing::Producer ring, std::shared_ptr<std::atomic<std::size_t>> channel,
              std::shared_ptr<PortableStats> stats, std::uint16_t channels, std::uint32_t rate, ErrorReport errors)
        : ring_(std::move(ring)),
          channel_(std::move(channel)),
          stats_(std::move(stats)),
          channels_(std::max<std::uint16_t>(channels, 1)),
          rate_(rate),
          errors_(std::move(errors)) {}

    void on_data(void* data, std::size_t count, const Instants& when) noexcept override {
        stats_->input_us.store(micros_between(when.other, when.callback), std::memory_order_relaxed);
        const std::size_t frames = count / channels_;
        if (frames == 0) return;
        // The cycles this stream missed hold silence, so that the input keeps the server's time.
        if (when.frame) {
            const std::uint64_t missed = missed_cycles_.missed(*when.frame, static_cast<std::uint32_t>(frames), rate_);
            for (std::uint64_t i = 0; i < missed; ++i) (void)ring_.push(0.0f);
        }
        const std::size_t take = std::min<std::size_t>(channel_->load(std::memory_order_relaxed), channels_ - 1);
        const auto* samples = static_cast<const typename Sample<F>::type*>(data);
        for (std::size_t f = 0; f < frames; ++f) (void)ring_.push(Sample<F>::in(samples[f * channels_ + take]));
        // By the cycle's own frame, not by the frames counted since the first: a cycle run late
        // reads a later frame, and the next stamp puts its samples back in place.
        if (when.frame) ring_.stamp(*when.frame + static_cast<std::uint32_t>(frames));
    }
    void on_error(StreamErrorKind kind, const std::string& text) noexcept override { errors_(kind, text); }

private:
    SampleRing::Producer ring_;
    std::shared_ptr<std::atomic<std::size_t>> channel_;
    std::shared_ptr<PortableStats> stats_;
    std::size_t channels_;
    std::uint32_t rate_;
    driver::MissedCycles missed_cycles_;
    ErrorReport errors_;
};

constexpr std::size_t chunk_frames = 4096;

template <SampleFormat F>
class OutputSink final : public StreamSink {
public:
    OutputSink(std::unique_ptr<engine::AudioState> state, RenderFn render, SampleRing::Consumer ring,
               std::shared_ptr<PortableStats> stats, std::shared_ptr<PortableCycles> cycles, std::size_t target,
               std::uint16_t channels, std::uint32_t rate, ErrorReport errors)
        : state_(std::move(state)),
          render_(render),
          left_(chunk_frames, 0.0f),
          right_(chunk_frames, 0.0f),
          ring_(std::move(ring)),
          stats_(std::move(stats)),
          cycles_(std::move(cycles)),
          target_(target),
          channels_(std::max<std::uint16_t>(channels, 1)),
          seconds_per_frame_(rate > 0 ? 1.0 / double(rate) : 0.0),
          rate_(rate),
          capacity_(ring_capacity(target)),
          errors_(std::move(errors)) {}

    void on_data(void* data, std::size_t count, const Instants& when) noexcept override {
        const auto began = std::chrono::steady_clock::now();
        stats_->output_us.store(micros_between(when.callback, when.other), std::memory_order_relaxed);
        const std::size_t frames = count / channels_;
        // The cycles this stream missed: the engine's time goes on by them.
        std::uint64_t missed = 0;
        if (when.frame) {
            missed = missed_cycles_.missed(*when.frame, static_cast<std::uint32_t>(frames), rate_);
            if (missed > 0) engine::skip(*state_, static_cast<std::size_t>(missed));
        }
        if (const std::optional<Span> span = when.frame ? by_frames(*when.frame, frames) : std::nullopt) {
            span_ = *span;
            stats_->waiting.store(static_cast<std::uint32_t>(span->fill - span->take), std::memory_order_relaxed);
        } else {
            span_ = Span{0, frames, 0};
            by_fill(frames, missed);
        }
        auto* out = static_cast<typename Sample<F>::type*>(data);
        for (std::size_t done = 0; done < frames;) {
            const std::size_t n = std::min(chunk_frames, frames - done);
            for (std::size_t i = 0; i < n; ++i) left_[i] = next_sample(done + i);
            render_(*state_, left_.data(), right_.data(), n);
            for (std::size_t i = 0; i < n; ++i) {
                auto* frame = out + (done + i) * channels_;
                if (channels_ == 1) {
                    frame[0] = Sample<F>::out((left_[i] + right_[i]) * 0.5f);
                } else {
                    for (std::size_t k = 0; k < channels_; ++k)
                        frame[k] = Sample<F>::out(k % 2 == 0 ? left_[i] : right_[i]);
                }
            }
            done += n;
        }
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        const bool flagged = xrun_.exchange(false, std::memory_order_relaxed);
        const bool overlong = frames > 0 && took > double(frames) * seconds_per_frame_;
        if (flagged || overlong) cycles_->late.fetch_add(1, std::memory_order_relaxed);
        cycles_->cycles.fetch_add(1, std::memory_order_relaxed);
    }
    void on_error(StreamErrorKind kind, const std::string& text) noexcept override {
        // The facility reports an underrun or overrun before the data of the buffer it concerns.
        if (kind == StreamErrorKind::xrun) xrun_.store(true, std::memory_order_relaxed);
        errors_(kind, text);
    }

private:
    // Where this cycle's frames find their input: the first `lead` play silence, the `take` after
    // them pop the ring, the rest play silence; `fill` is the ring's fill before popping.
    struct Span {
        std::size_t lead = 0, take = 0, fill = 0;
    };
    // The output at server frame `cycle` plays the input captured `lag_` frames before: the samples
    // older than that are dropped, and the frames whose samples have not come yet play silence
    // (those samples, once come, are older than wanted and dropped in turn), so that an input
    // cycle run late loses its own samples and moves none of the ones after it. None without the
    // input's stamps, or when the ring's frames are further from the wanted ones than the ring
    // holds (frames not of one count): the fill decides then.
    std::optional<Span> by_frames(std::uint32_t cycle, std::size_t frames) noexcept {
        const auto next = ring_.next_frame();
        if (!next) return std::nullopt;
        std::size_t fill = ring_.fill();
        // The latency of the ordinary order of the two streams' cycles, fixed at the first
        // cycle that finds input: the ring's target, or a period when the period is longer (the
        // input of a cycle run after this one's is in time for the next).
        if (!lag_) lag_ = static_cast<std::uint32_t>(std::max(target_, frames));
        const auto ahead = static_cast<std::int32_t>(cycle - *lag_ - *next);
        const auto distance = static_cast<std::size_t>(ahead < 0 ? -std::int64_t{ahead} : std::int64_t{ahead});
        if (distance > capacity_) return std::nullopt;
        started_ = true;
        Span span;
        if (ahead > 0) {
            // A ring short of the wanted samples is emptied: none of its samples is this cycle's.
            const std::size_t dropped = std::min(distance, fill);
            ring_.discard(dropped);
            fill -= dropped;
        } else {
            span.lead = std::min(distance, frames);
        }
        span.take = std::min(frames - span.lead, fill);
        span.fill = fill;
        return span;
    }

    // Without the server's frames: the ring's fill is held near the target.
    void by_fill(std::size_t frames, std::uint64_t missed) noexcept {
        // The input that came in during the cycles this stream missed belongs to them.
        if (missed > 0) ring_.discard(std::min<std::size_t>(static_cast<std::size_t>(missed), ring_.fill()));
        std::size_t fill = ring_.fill();
        // What the input pushed before this stream's first cycle is the gap between the two
        // streams' starts, not drift: it is cut to the target at once, where drift has a margin of
        // one more target before it is cut.
        const std::size_t most = frames + (started_ ? 2 * target_ : target_);
        started_ = true;
        if (fill > most) {
            ring_.discard(fill - (frames + target_));
            fill = frames + target_;
        }
        stats_->waiting.store(static_cast<std::uint32_t>(fill >= frames ? fill - frames : 0),
                              std::memory_order_relaxed);
    }

    float next_sample(std::size_t frame) noexcept {
        if (frame < span_.lead || frame >= span_.lead + span_.take) return 0.0f;
        return ring_.pop();
    }

    std::unique_ptr<engine::AudioState> state_;
    RenderFn render_;
    std::vector<float> left_;
    std::vector<float> right_;
    SampleRing::Consumer ring_;
    std::shared_ptr<PortableStats> stats_;
    std::shared_ptr<PortableCycles> cycles_;
    std::size_t target_;
    std::size_t channels_;
    double seconds_per_frame_;
    std::uint32_t rate_;
    driver::MissedCycles missed_cycles_;
    std::atomic<bool> xrun_{false};
    bool started_ = false;
    std::optional<std::uint32_t> lag_;
    std::size_t capacity_;
    Span span_;  // this cycle's
    ErrorReport errors_;
};

// A sink of one of the four usable formats; none for any other.
template <template <SampleFormat> class Sink, class... Args>
std::unique_ptr<StreamSink> make_sink(SampleFormat format, Args&&... args) {
    switch (format) {
        case SampleFormat::f32: return std::make_unique<Sink<SampleFormat::f32>>(std::forward<Args>(args)...);
        case SampleFormat::i32: return std::make_unique<Sink<SampleFormat::i32>>(std::forward<Args>(args)...);
        case SampleFormat::i16: return std::make_unique<Sink<SampleFormat::i16>>(std::forward<Args>(args)...);
        case SampleFormat::f64: return std::make_unique<Sink<SampleFormat::f64>>(std::forward<Args>(args)...);
        case SampleFormat::other: break;
    }
    return nullptr;
}

std::string name_of(const FacilityDevice& device) { return device.name().value_or("the audio device"); }

// The range to open one direction of a device with at `rate`: the device's default channel count is
// wanted (`fallback` when it has none), among the ranges it lists (none when it cannot list them).
std::optional<ConfigRange> stream_range(const FacilityDevice& device, bool input, std::uint16_t fallback,
                                        std::uint32_t rate) {
    const auto config = device.default_config(input);
    const auto ranges = device.ranges(input);
    return choose_config(ranges ? *ranges : std::vector<ConfigRange>{}, config ? config->channels : fallback, rate);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Configurations and devices

std::optional<ConfigRange> choose_config(const std::vector<ConfigRange>& ranges, std::uint16_t channels,
                                         std::uint32_t rate) {
    std::optional<ConfigRange> best;
    std::tuple<bool, int> best_key{};
    for (const ConfigRange& r : ranges) {
        if (!r.covers(rate) || rank_of(r.format) < 0) continue;
        const std::tuple<bool, int> key{r.channels != channels, rank_of(r.format)};
        if (!best || key < best_key) {
            best = r;
            best_key = key;
        }
    }
    return best;
}

DevicePtr find_device(FacilityHost& host, const std::string& id, bool input) {
    if (id.empty()) return host.default_device(input);
    return host.device_by_id(id);
}

std::vector<protocol::Port> device_ports(FacilityHost& host, bool input) {
    std::vector<protocol::Port> ports;
    auto devices = host.devices(input);
    if (!devices) return ports;
    for (const DevicePtr& d : *devices) {
        if (auto id = d->id()) ports.push_back(protocol::Port{*id, name_of(*d)});
    }
    return ports;
}

std::vector<protocol::Port> input_ports(std::size_t channels) {
    std::vector<protocol::Port> ports;
    for (std::size_t k = 1; k <= channels; ++k) ports.push_back(protocol::Port{std::to_string(k), fmt::format("Input {}", k)});
    return ports;
}

// ---------------------------------------------------------------------------------------------
// The backend

void LateReport::check(CycleCount count, Instant now, LogFn log) {
    if (count.late <= reported_ || now - at_ < std::chrono::seconds(1)) return;
    const double seconds = std::chrono::duration<double>(now - at_).count();
    log(fmt::format("{} cycles late in {:.1f} s, of {} cycles run", count.late - reported_, seconds, count.cycles));
    reported_ = count.late;
    at_ = now;
}

PortableBackend::PortableBackend(std::shared_ptr<FacilityHost> host, RenderFn render, LogFn log, NowFn now)
    : host_(std::move(host)),
      render_(render),
      log_(log ? log : log_error),
      now_(now ? std::move(now) : NowFn([] { return Clock::now(); })),
      input_channel_(std::make_shared<std::atomic<std::size_t>>(0)),
      gone_(std::make_shared<std::atomic<bool>>(false)),
      stats_(std::make_shared<PortableStats>()),
      cycles_(std::make_shared<PortableCycles>()) {}

PortableBackend::~PortableBackend() { stop(); }

void PortableBackend::stop() {
    lost_ = false;
    input_.reset();
    output_.reset();
    stats_->rate.store(0);
}

bool PortableBackend::device_gone() {
    if (output_) late_.check(cycle_count(), now_(), log_);
    if (!gone_->exchange(false)) return false;
    lost_ = is_open();
    return true;
}

std::optional<protocol::Latency> PortableBackend::stats() const {
    const std::uint32_t rate = stats_->rate.load();
    if (rate == 0) return std::nullopt;
    protocol::Latency latency;
    latency.input = static_cast<float>(stats_->input_us.load()) / 1000.0f;
    latency.waiting = static_cast<float>(stats_->waiting.load()) * 1000.0f / static_cast<float>(rate);
    latency.rig = 0;
    latency.output = static_cast<float>(stats_->output_us.load()) / 1000.0f;
    return latency;
}

std::optional<BackendLatency> PortableBackend::latency() {
    const auto figures = stats();
    if (!figures) return std::nullopt;
    return BackendLatency{figures->input, figures->waiting, figures->output};
}

std::string PortableBackend::server_name() const {
    std::string name = host_->name();
    return name.empty() ? "the audio devices" : name;
}

Result<void> PortableBackend::start(const AudioSettings& settings, engine::AudioState state) {
    gone_->store(false);
    DevicePtr output = find_device(*host_, settings.output_device, false);
    if (!output) return error("the output device went away");
    const auto out_range = stream_range(*output, false, 2, settings.sample_rate);
    if (!out_range) return error(fmt::format("{} cannot play at {} Hz", name_of(*output), settings.sample_rate));
    const StreamConfig out_config{out_range->channels, settings.sample_rate, settings.buffer_size, out_range->format};

    stats_->input_us.store(0);
    stats_->output_us.store(0);
    stats_->waiting.store(0);
    stats_->rate.store(settings.sample_rate);

    const std::size_t target = target_fill(settings.buffer_size);
    auto [producer, consumer] = SampleRing::make(ring_capacity(target));
    for (std::size_t i = 0; i < target; ++i) (void)producer.push(0.0f);

    const ErrorReport errors{gone_, log_};
    std::unique_ptr<FacilityStream> input_stream;
    if (DevicePtr input = find_device(*host_, settings.input_device, true)) {
        if (const auto in_range = stream_range(*input, true, 1, settings.sample_rate)) {
            const StreamConfig in_config{in_range->channels, settings.sample_rate, settings.buffer_size,
                                         in_range->format};
            auto sink = make_sink<InputSink>(in_range->format, std::move(producer), input_channel_, stats_,
                                             in_range->channels, settings.sample_rate, errors);
            auto built = input->build_stream(true, in_config, std::move(sink));
            if (built) {
                input_stream = std::move(built.value());
            } else {
                log_(fmt::format("no input from {}: {}", name_of(*input), built.error()));
            }
        }
    }

    // Fresh counts for the new streams; the old ones, still playing until they are replaced, keep theirs.
    auto cycles = std::make_shared<PortableCycles>();
    auto sink = make_sink<OutputSink>(out_range->format, std::make_unique<engine::AudioState>(std::move(state)),
                                      render_, std::move(consumer), stats_, cycles, target, out_range->channels,
                                      settings.sample_rate, errors);
    auto built = output->build_stream(false, out_config, std::move(sink));
    if (!built) return error(fmt::format("{}: {}", name_of(*output), built.error()));
    std::unique_ptr<FacilityStream> output_stream = std::move(built.value());

    if (input_stream) {
        if (auto started = input_stream->start(); !started) return error(started.error());
    }
    if (auto started = output_stream->start(); !started) {
        input_stream.reset();
        return error(started.error());
    }
    input_.reset();
    output_.reset();
    input_ = std::move(input_stream);
    output_ = std::move(output_stream);
    cycles_ = std::move(cycles);
    lost_ = false;
    late_.restart(now_());
    return {};
}

// ---------------------------------------------------------------------------------------------
// Inspection

namespace {

bool any_covers(const std::vector<ConfigRange>& ranges, std::uint32_t rate) {
    return std::any_of(ranges.begin(), ranges.end(), [&](const ConfigRange& r) { return r.covers(rate); });
}

template <class List>
bool contains(const List& list, std::uint32_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

Result<Inspection> PortableBackend::inspect(const AudioSettings& settings) {
    if (lost_) stop();
    if (!is_open()) host_->refresh();
    DevicePtr output = find_device(*host_, settings.output_device, false);
    if (!output) return error("no output device");
    DevicePtr input = find_device(*host_, settings.input_device, true);

    auto listed = output->ranges(false);
    const std::vector<ConfigRange> out_ranges = listed ? std::move(listed.value()) : std::vector<ConfigRange>{};
    std::vector<ConfigRange> in_ranges;
    if (input) {
        auto in_listed = input->ranges(true);
        if (in_listed) in_ranges = std::move(in_listed.value());
    }

    std::vector<std::uint32_t> rates;
    for (std::uint32_t rate : standard_rates) {
        if (any_covers(out_ranges, rate) && (!input || any_covers(in_ranges, rate))) rates.push_back(rate);
    }
    std::optional<std::uint32_t> default_rate;
    if (contains(rates, 48000)) {
        default_rate = 48000;
    } else if (auto config = output->default_config(false)) {
        default_rate = config->rate;
    }
    if (rates.empty())
        return error(fmt::format("{} and the input share no sample rate this engine runs at", name_of(*output)));
    std::uint32_t rate = rates.front();
    if (contains(rates, settings.sample_rate)) {
        rate = settings.sample_rate;
    } else if (default_rate && contains(rates, *default_rate)) {
        rate = *default_rate;
    }

    std::uint32_t lowest = 0, highest = 0xFFFFFFFFu;
    bool known = true;
    for (const std::vector<ConfigRange>* list : {&out_ranges, static_cast<const std::vector<ConfigRange>*>(&in_ranges)}) {
        for (const ConfigRange& r : *list) {
            if (!r.covers(rate)) continue;
            if (!r.buffer) {
                known = false;
                break;
            }
            lowest = std::max(lowest, r.buffer->lowest);
            highest = std::min(highest, r.buffer->highest);
        }
        if (!known) break;
    }
    std::vector<std::uint32_t> sizes;
    if (known) {
        for (std::uint32_t size : standard_buffer_sizes) {
            if (lowest <= size && size <= highest) sizes.push_back(size);
        }
    }
    std::uint32_t size = 0;
    if (contains(sizes, settings.buffer_size)) {
        size = settings.buffer_size;
    } else if (!sizes.empty()) {
        auto it = std::find_if(sizes.begin(), sizes.end(), [](std::uint32_t s) { return s >= 128; });
        size = it != sizes.end() ? *it : sizes.back();
    }

    std::uint16_t channels = 0;
    for (const ConfigRange& r : in_ranges) channels = std::max(channels, r.channels);
    std::vector<protocol::Port> inputs = input_ports(channels);
    const bool port_known = lists_port(inputs, settings.port);

    Inspection result;
    result.settings.input_device = input ? input->id().value_or("") : "";
    result.settings.output_device = output->id().value_or("");
    result.settings.port = port_known ? settings.port : "";
    result.settings.sample_rate = rate;
    result.settings.buffer_size = size;
    result.io.input_devices = device_ports(*host_, true);
    result.io.input_device = result.settings.input_device;
    result.io.output_devices = device_ports(*host_, false);
    result.io.output_device = result.settings.output_device;
    result.io.sample_rates = std::move(rates);
    result.io.sample_rate = rate;
    result.io.buffer_sizes = std::move(sizes);
    result.io.buffer_size = size;
    result.io.inputs = std::move(inputs);
    return result;
}

}  // namespace ondrel::host
