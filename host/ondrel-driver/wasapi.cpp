// The WASAPI stream: its audio thread, the period loop and the sample conversions.
#include "ondrel-driver/wasapi.hpp"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <variant>

namespace ondrel::driver {

namespace {

constexpr std::uint32_t event_timeout_ms = 2000;

template <class T>
T load(const std::byte* p) noexcept {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void store(std::byte* p, T v) noexcept {
    std::memcpy(p, &v, sizeof v);
}

template <class T, class Convert>
void deinterleave_as(const std::byte* data, std::size_t channels, std::size_t frames, std::size_t period,
                     float* planar, Convert convert) noexcept {
    const std::size_t stride = channels * sizeof(T);
    for (std::size_t c = 0; c < channels; ++c) {
        const std::byte* in = data + c * sizeof(T);
        float* out = planar + c * period;
        for (std::size_t f = 0; f < frames; ++f) out[f] = convert(load<T>(in + f * stride));
    }
}

template <class T, class Convert>
void interleave_as(const float* planar, std::size_t channels, std::size_t frames, std::size_t period,
                   std::byte* data, Convert convert) noexcept {
    const std::size_t stride = channels * sizeof(T);
    for (std::size_t c = 0; c < channels; ++c) {
        const float* in = planar + c * period;
        std::byte* out = data + c * sizeof(T);
        for (std::size_t f = 0; f < frames; ++f) store<T>(out + f * stride, convert(in[f]));
    }
}

}  // namespace

std::size_t bytes_per_sample(SampleKind kind) noexcept {
    return kind == SampleKind::int16 ? 2 : 4;
}

std::int16_t f32_to_i16(float value) noexcept {
    if (std::isnan(value)) return 0;
    const float held = std::clamp(value, -1.0f, 1.0f);
    return static_cast<std::int16_t>(held * 32767.0f);  // truncates toward zero
}

std::int32_t f32_to_i32(float value) noexcept {
    if (std::isnan(value)) return 0;
    const double scaled = double(std::clamp(value, -1.0f, 1.0f)) * 2147483648.0;
    if (scaled >= 2147483647.0) return 2147483647;
    return static_cast<std::int32_t>(scaled);
}

void deinterleave(SampleKind kind, const std::byte* data, std::size_t channels, std::size_t frames,
                  std::size_t period, float* planar) noexcept {
    switch (kind) {
        case SampleKind::float32:
            deinterleave_as<float>(data, channels, frames, period, planar, [](float v) { return v; });
            break;
        case SampleKind::int32:
        case SampleKind::int24_in_32:
            deinterleave_as<std::int32_t>(data, channels, frames, period, planar, i32_to_f32);
            break;
        case SampleKind::int16:
            deinterleave_as<std::int16_t>(data, channels, frames, period, planar, i16_to_f32);
            break;
    }
}

void interleave(SampleKind kind, const float* planar, std::size_t channels, std::size_t frames,
                std::size_t period, std::byte* data) noexcept {
    switch (kind) {
        case SampleKind::float32:
            interleave_as<float>(planar, channels, frames, period, data, [](float v) { return v; });
            break;
        case SampleKind::int32:
        case SampleKind::int24_in_32:
            interleave_as<std::int32_t>(planar, channels, frames, period, data, f32_to_i32);
            break;
        case SampleKind::int16:
            interleave_as<std::int16_t>(planar, channels, frames, period, data, f32_to_i16);
            break;
    }
}

StreamInfo wasapi_info(const WasapiPair& pair) {
    StreamInfo info;
    info.input = pair.capture ? pair.input : std::string();
    info.output = pair.output;
    info.rate = pair.rate;
    info.frames = pair.period;
    info.input_latency = pair.period + (pair.capture ? pair.capture->latency : 0);
    info.waiting = pair.capture ? pair.period : 0;
    info.output_latency = pair.period + pair.render.latency;
    info.inputs = pair.capture ? pair.capture->channels : 0;
    info.outputs = pair.render.channels;
    return info;
}

// What the opener hands to the audio thread, and what comes back.
struct WasapiStream::Thread {
    struct Job {
        EndpointApi* api = nullptr;
        CallbackPtr callback;
        StreamConfig config;
        std::shared_ptr<std::atomic<bool>> stop;
        std::shared_ptr<StreamShared> shared;
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::optional<Job> job;
    std::optional<std::variant<StreamInfo, DriverError>> reply;
    bool ended = false;  // the thread will send nothing more
    CallbackPtr result;  // the thread's result, read after joining
    std::thread thread;

    void send_reply(std::variant<StreamInfo, DriverError> r) {
        {
            std::lock_guard lock(mutex);
            reply = std::move(r);
        }
        changed.notify_all();
    }
};

namespace {

// Steps 5 to 10 of the audio thread: the buffers, the silent prefill, the start and the period loop.
// Leaves the state Gone on any failure, Stopped when it ends on the stop flag.
void run_pair(EndpointApi& api, WasapiPair& pair, BlockCallback& callback, const std::atomic<bool>& stop,
              StreamShared& shared) {
    const std::size_t period = pair.period;
    WasapiSide& render = pair.render;
    WasapiSide* capture = pair.capture ? &*pair.capture : nullptr;
    const std::size_t inputs = capture ? capture->channels : 0;
    const std::size_t outputs = render.channels;
    std::vector<float> input(inputs * period, 0.0f);
    std::vector<float> output(outputs * period, 0.0f);

    bool started = false;
    {
        const auto silence = render.render->get_buffer(std::uint32_t(period));
        started = silence.ok() && silence.value &&
                  succeeded(render.render->release_buffer(std::uint32_t(period), buffer_flags::silent)) &&
                  (!capture || succeeded(capture->client->start())) && succeeded(render.client->start());
    }
    if (!started) {
        shared.set_state(StreamState::gone);
        return;
    }

    const DriverBlock block{input_view(input, period), output_view(output, period), 0};
    bool lost = false;  // an event that did not come, or a failing call
    while (!stop.load(std::memory_order_relaxed)) {
        if (capture) {
            if (api.wait_for_event(*capture->event, event_timeout_ms) != WaitResult::signalled) {
                lost = true;
                break;
            }
            const auto packet = capture->capture->get_buffer();
            if (!packet.ok()) {
                lost = true;
                break;
            }
            const std::uint32_t n = packet.value.frames;
            if ((packet.value.flags & buffer_flags::silent) || !packet.value.data) {
                std::fill(input.begin(), input.end(), 0.0f);
            } else {
                const std::size_t used = std::min<std::size_t>(n, period);
                deinterleave(pair.kind, packet.value.data, inputs, used, period, input.data());
                for (std::size_t c = 0; used < period && c < inputs; ++c) {
                    std::fill(input.begin() + std::ptrdiff_t(c * period + used),
                              input.begin() + std::ptrdiff_t((c + 1) * period), 0.0f);
                }
            }
            if (!succeeded(capture->capture->release_buffer(n))) {
                lost = true;
                break;
            }
            if (n < period || (packet.value.flags & buffer_flags::data_discontinuity)) shared.late_cycle();
        }

        callback.process(block);

        if (api.wait_for_event(*render.event, event_timeout_ms) != WaitResult::signalled) {
            lost = true;
            break;
        }
        const auto buffer = render.render->get_buffer(std::uint32_t(period));
        if (!buffer.ok() || !buffer.value) {
            lost = true;
            break;
        }
        interleave(pair.kind, output.data(), outputs, period, period, buffer.value);
        if (!succeeded(render.render->release_buffer(std::uint32_t(period), 0))) {
            lost = true;
            break;
        }
        shared.cycle_done();
    }
    if (lost) shared.set_state(StreamState::gone);
    (void)render.client->stop();
    if (capture) (void)capture->client->stop();
    if (shared.state() == StreamState::running) shared.set_state(StreamState::stopped);
}

void wasapi_thread(std::shared_ptr<WasapiStream::Thread> t) {
    // The system keeps 15 bytes of a thread's name.
    pthread_setname_np(pthread_self(), std::string("ondrel-driver-wasapi").substr(0, 15).c_str());
    WasapiStream::Thread::Job job;
    {
        std::unique_lock lock(t->mutex);
        t->changed.wait(lock, [&] { return t->job.has_value(); });
        job = std::move(*t->job);
        t->job.reset();
    }
    EndpointApi& api = *job.api;
    const bool com = succeeded(api.com_initialize());
    {
        auto pair = open_wasapi_pair(api, job.config);
        if (!pair) {
            t->send_reply(pair.error());
        } else {
            const bool mmcss = api.join_mmcss();
            const StreamInfo info = wasapi_info(pair.value());
            job.shared->set_latencies(info.input_latency, info.output_latency);
            t->send_reply(info);
            run_pair(api, pair.value(), *job.callback, *job.stop, *job.shared);
            { WasapiPair released = std::move(pair).value(); }
            if (mmcss) api.leave_mmcss();
        }
    }
    if (com) api.com_uninitialize();
    std::lock_guard lock(t->mutex);
    t->result = std::move(job.callback);
    t->ended = true;
    t->changed.notify_all();
}

}  // namespace

WasapiStream::WasapiStream(StreamInfo info, std::shared_ptr<std::atomic<bool>> stop,
                           std::shared_ptr<StreamShared> shared, std::shared_ptr<Thread> thread)
    : info_(std::move(info)),
      stop_(std::move(stop)),
      shared_(std::move(shared)),
      thread_(std::move(thread)) {}

WasapiStream::~WasapiStream() {
    if (thread_ && thread_->thread.joinable()) {
        stop_->store(true, std::memory_order_relaxed);
        thread_->thread.join();
    }
}

CallbackPtr WasapiStream::close() {
    stop_->store(true, std::memory_order_relaxed);
    if (thread_->thread.joinable()) thread_->thread.join();
    return std::move(thread_->result);
}

BasicResult<std::unique_ptr<WasapiStream>, OpenFailure> open_wasapi_stream(EndpointApi& api,
                                                                           const StreamConfig& config,
                                                                           CallbackPtr callback) {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto shared = std::make_shared<StreamShared>();
    auto t = std::make_shared<WasapiStream::Thread>();
    try {
        t->thread = std::thread(wasapi_thread, t);
    } catch (const std::system_error& e) {
        return OpenFailure{DriverError::unsupported(std::string("no thread: ") + e.what()),
                           std::move(callback)};
    }
    {
        std::lock_guard lock(t->mutex);
        if (t->ended) {
            t->thread.join();
            return OpenFailure{DriverError::unsupported("the audio thread went away"), std::move(callback)};
        }
        t->job = WasapiStream::Thread::Job{&api, std::move(callback), config, stop, shared};
    }
    t->changed.notify_all();

    std::optional<std::variant<StreamInfo, DriverError>> reply;
    {
        std::unique_lock lock(t->mutex);
        t->changed.wait(lock, [&] { return t->reply.has_value() || t->ended; });
        reply = std::move(t->reply);
    }
    if (reply && std::holds_alternative<StreamInfo>(*reply)) {
        return std::make_unique<WasapiStream>(std::get<StreamInfo>(std::move(*reply)), stop, shared, t);
    }
    t->thread.join();
    DriverError error = reply ? std::get<DriverError>(std::move(*reply))
                              : DriverError::unsupported("the audio thread went away");
    return OpenFailure{std::move(error), std::move(t->result)};
}

CallbackPtr close_wasapi_stream(std::unique_ptr<WasapiStream> stream) {
    return stream->close();
}

}  // namespace ondrel::driver
