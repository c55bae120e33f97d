#include "ondrel-studio-host/portaudio_facility.hpp"

#include "ondrel-driver/jack_clients.hpp"
#include "ondrel-studio-host/backend.hpp"
#include "ondrel-studio-host/jack_stream.hpp"
#include "ondrel-studio-host/portaudio_calls.hpp"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <pa_jack.h>
#include <portaudio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ondrel::host {
namespace {

void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

const PortAudioCalls& pa() { return portaudio_calls(); }

// Holds PortAudio initialised for as long as a host, a device or a stream refers to it.
class Library {
public:
    Library() {
        snd_lib_error_set_handler(quiet_alsa);
        PaJack_SetClientName("Ondrel Studio");
        {
            // PortAudio opens a JACK client as it starts, with handlers of its own set: a client
            // of ours opened first makes any sweep libjack still owes the process, and counts it.
            auto held = driver::hold_jack_clients();
            (void)driver::with_probe_client([](jack_client_t*) { return true; });
            ok_ = pa().initialize() == paNoError;
            driver::hear_jack_library();
            born_ = driver::jack_sweeps();
        }
        if (ok_) {
            const PaHostApiIndex api = pa().default_host_api();
            const PaHostApiInfo* info = api >= 0 ? pa().host_api_info(api) : nullptr;
            on_server_ = info && info->type == paJACK;
        }
        if (on_server_) watch_ = watch_server();
    }
    ~Library() {
        // PortAudio's own client on a server that went away can neither be closed nor ended (its
        // ending waits on the dead server, or reads freed state): it is left to the process's end.
        if (!ok_ || (watch_ && watch_->gone())) return;
        auto held = driver::hold_jack_clients();
        if (!driver::jack_swept(born_)) pa().terminate();
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    bool ok() const { return ok_; }

    // Whether the devices are a sound server's (JACK): its streams are opened through libjack.
    bool on_server() const { return on_server_; }

private:
    bool ok_ = false;
    bool on_server_ = false;
    std::uint64_t born_ = 0;  // the sweep count PortAudio's client was made under
    std::shared_ptr<ServerWatch> watch_;
};

using LibraryRef = std::shared_ptr<Library>;

PaSampleFormat pa_format(SampleFormat format) {
    switch (format) {
        case SampleFormat::f32: return paFloat32;
        case SampleFormat::i32: return paInt32;
        case SampleFormat::i16: return paInt16;
        case SampleFormat::f64:
        case SampleFormat::other: break;
    }
    return 0;
}

constexpr std::array<double, 6> probe_rates{44100, 48000, 88200, 96000, 176400, 192000};
constexpr std::array<SampleFormat, 3> probe_formats{SampleFormat::f32, SampleFormat::i32, SampleFormat::i16};

constexpr BufferSpan any_standard_size{standard_buffer_sizes.front(), standard_buffer_sizes.back()};

// Without a callback for this long a started stream counts as gone.
constexpr auto silence_limit = std::chrono::seconds(2);

// What PortAudio's callback reaches: kept apart from the handle so that a stream whose server died
// can be abandoned whole (see ~PaStreamHandle).
struct StreamCore {
    LibraryRef library;
    bool input = false;
    int channels = 0;
    std::unique_ptr<StreamSink> sink;
    PaStream* stream = nullptr;
    std::atomic<std::uint64_t> calls{0};
};

// Streams on a sound server that found their device gone. Closing them could wait on a server that
// no longer answers, so they are kept, reachable, until the process ends. A device of the system's
// own (ALSA) answers its closing when it is gone, and its streams are closed as any other.
std::vector<std::shared_ptr<StreamCore>>& abandoned_streams() {
    static auto* streams = new std::vector<std::shared_ptr<StreamCore>>();
    return *streams;
}

class PaStreamHandle final : public FacilityStream {
public:
    PaStreamHandle(LibraryRef library, bool input, int channels, std::unique_ptr<StreamSink> sink)
        : core_(std::make_shared<StreamCore>()) {
        core_->library = std::move(library);
        core_->input = input;
        core_->channels = channels;
        core_->sink = std::move(sink);
    }

    ~PaStreamHandle() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (watchdog_.joinable()) watchdog_.join();
        if (!core_->stream) return;
        if (gone_ && core_->library->on_server()) {
            abandoned_streams().push_back(core_);
            return;
        }
        pa().abort_stream(core_->stream);
        pa().close_stream(core_->stream);
    }

    Result<void> open(const PaStreamParameters& params, double rate, unsigned long frames) {
        const bool input = core_->input;
        const PaError e = pa().open_stream(&core_->stream, input ? &params : nullptr, input ? nullptr : &params, rate,
                                        frames, paClipOff | paDitherOff, &PaStreamHandle::callback, core_.get());
        if (e != paNoError) {
            core_->stream = nullptr;
            return error(pa().error_text(e));
        }
        return {};
    }

    Result<void> start() override {
        const PaError e = pa().start_stream(core_->stream);
        if (e != paNoError) return error(pa().error_text(e));
        watchdog_ = std::thread([this] { watch(); });
        return {};
    }

private:
    static int callback(const void* in, void* out, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                        PaStreamCallbackFlags flags, void* core_ptr) {
        auto* core = static_cast<StreamCore*>(core_ptr);
        core->calls.fetch_add(1, std::memory_order_relaxed);
        if (flags & (paInputUnderflow | paInputOverflow | paOutputUnderflow | paOutputOverflow))
            core->sink->on_error(StreamErrorKind::xrun, "a buffer underran or overran");
        const std::size_t count = frames * static_cast<std::size_t>(core->channels);
        if (core->input) {
            if (in) core->sink->on_data(const_cast<void*>(in), count, Instants{time->currentTime, time->inputBufferAdcTime, std::nullopt});
        } else {
            core->sink->on_data(out, count, Instants{time->currentTime, time->outputBufferDacTime, std::nullopt});
        }
        return paContinue;
    }

    void watch() {
        std::uint64_t seen = core_->calls.load();
        auto last_progress = std::chrono::steady_clock::now();
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            wake_.wait_for(lock, std::chrono::milliseconds(100));
            if (stopping_) break;
            const std::uint64_t now_calls = core_->calls.load();
            const auto now = std::chrono::steady_clock::now();
            if (now_calls != seen) {
                seen = now_calls;
                last_progress = now;
            }
            if (pa().is_stream_active(core_->stream) != 1 || now - last_progress > silence_limit) {
                gone_ = true;
                core_->sink->on_error(StreamErrorKind::device_gone, "the device is not available any more");
                break;
            }
        }
    }

    std::shared_ptr<StreamCore> core_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::atomic<bool> gone_{false};
    std::thread watchdog_;
};

class PaDevice final : public FacilityDevice {
public:
    PaDevice(LibraryRef library, PaDeviceIndex index, std::string host_name)
        : library_(std::move(library)), index_(index), host_name_(std::move(host_name)) {}

    std::optional<std::string> name() const override {
        const PaDeviceInfo* info = pa().device_info(index_);
        if (!info || !info->name) return std::nullopt;
        return std::string(info->name);
    }

    std::optional<std::string> id() const override {
        auto n = name();
        if (!n) return std::nullopt;
        return host_name_ + ":" + *n;
    }

    std::optional<DeviceConfig> default_config(bool input) const override {
        const PaDeviceInfo* info = pa().device_info(index_);
        if (!info) return std::nullopt;
        const int channels = input ? info->maxInputChannels : info->maxOutputChannels;
        if (channels <= 0) return std::nullopt;
        return DeviceConfig{static_cast<std::uint16_t>(channels), static_cast<std::uint32_t>(info->defaultSampleRate)};
    }

    // PortAudio cannot list ranges; they are probed at the standard rates (and the device's own) for
    // the device's full channel count. A device of the system's own takes any of the standard
    // buffer sizes: PortAudio fits the device's periods to the callback's buffer. A sound server
    // runs at one rate and one period, read afresh (its settings can change while it runs, and it
    // may have been restarted).
    Result<std::vector<ConfigRange>> ranges(bool input) const override {
        const PaDeviceInfo* info = pa().device_info(index_);
        if (!info) return error("the device is not available any more");
        const int channels = input ? info->maxInputChannels : info->maxOutputChannels;
        std::vector<ConfigRange> found;
        if (channels <= 0) return found;
        if (library_->on_server()) {
            const auto facts = read_server_facts();
            if (!facts) return error("the device is not available any more");
            for (SampleFormat format : probe_formats) {
                found.push_back(ConfigRange{static_cast<std::uint16_t>(channels), facts->rate, facts->rate,
                                            BufferSpan{facts->period, facts->period}, format});
            }
            return found;
        }
        std::vector<double> rates(probe_rates.begin(), probe_rates.end());
        if (std::find(rates.begin(), rates.end(), info->defaultSampleRate) == rates.end())
            rates.push_back(info->defaultSampleRate);
        for (double rate : rates) {
            for (SampleFormat format : probe_formats) {
                PaStreamParameters p = parameters(input, channels, format);
                const PaError e = pa().is_format_supported(input ? &p : nullptr, input ? nullptr : &p, rate);
                if (e == paFormatIsSupported) {
                    const auto r = static_cast<std::uint32_t>(rate);
                    found.push_back(ConfigRange{static_cast<std::uint16_t>(channels), r, r, any_standard_size, format});
                }
            }
        }
        return found;
    }

    Result<std::unique_ptr<FacilityStream>> build_stream(bool input, const StreamConfig& config,
                                                         std::unique_ptr<StreamSink> sink) override {
        if (pa_format(config.format) == 0) return error("the sample format is not supported");
        if (library_->on_server()) {
            const PaDeviceInfo* info = pa().device_info(index_);
            if (!info || !info->name) return error("the device is not available any more");
            return open_jack_stream(JackStreamSpec{input, info->name, config}, std::move(sink));
        }
        auto stream = std::make_unique<PaStreamHandle>(library_, input, config.channels, std::move(sink));
        const PaStreamParameters p = parameters(input, config.channels, config.format);
        const unsigned long frames = config.buffer_frames ? config.buffer_frames : paFramesPerBufferUnspecified;
        if (auto opened = stream->open(p, config.rate, frames); !opened) return Error{opened.error()};
        return std::unique_ptr<FacilityStream>(std::move(stream));
    }

private:
    PaStreamParameters parameters(bool input, int channels, SampleFormat format) const {
        const PaDeviceInfo* info = pa().device_info(index_);
        PaStreamParameters p{};
        p.device = index_;
        p.channelCount = channels;
        p.sampleFormat = pa_format(format);
        p.suggestedLatency = info ? (input ? info->defaultLowInputLatency : info->defaultLowOutputLatency) : 0;
        return p;
    }

    LibraryRef library_;
    PaDeviceIndex index_;
    std::string host_name_;
};

class PaHost final : public FacilityHost {
public:
    PaHost() { start(); }

    // PortAudio reads the system's devices once, as it starts: a device plugged in or back later is
    // seen only by a PortAudio started again, which is possible only while nothing else holds it (no
    // stream open, no device object kept). On a sound server its own client stays: the server's
    // ports are read afresh where they are used.
    void refresh() override {
        if (library_.use_count() != 1 || library_->on_server()) return;
        library_.reset();
        start();
    }

    std::string name() const override { return name_; }

    DevicePtr default_device(bool input) override {
        const PaHostApiInfo* info = api_info();
        if (!info) return nullptr;
        const PaDeviceIndex index = input ? info->defaultInputDevice : info->defaultOutputDevice;
        if (index == paNoDevice) return nullptr;
        return device(index);
    }

    Result<std::vector<DevicePtr>> devices(bool input) override {
        std::vector<DevicePtr> list;
        const PaHostApiInfo* info = api_info();
        if (!info) return list;
        for (int i = 0; i < info->deviceCount; ++i) {
            const PaDeviceIndex index = pa().host_api_device(api_, i);
            const PaDeviceInfo* d = index >= 0 ? pa().device_info(index) : nullptr;
            if (d && (input ? d->maxInputChannels : d->maxOutputChannels) > 0) list.push_back(device(index));
        }
        return list;
    }

    // Ids are "<host name>:<device name>"; host names hold no colon, device names may.
    DevicePtr device_by_id(const std::string& id) override {
        const auto colon = id.find(':');
        if (colon == std::string::npos || id.substr(0, colon) != name_) return nullptr;
        const std::string wanted = id.substr(colon + 1);
        const PaHostApiInfo* info = api_info();
        if (!info) return nullptr;
        for (int i = 0; i < info->deviceCount; ++i) {
            const PaDeviceIndex index = pa().host_api_device(api_, i);
            const PaDeviceInfo* d = index >= 0 ? pa().device_info(index) : nullptr;
            if (d && d->name && wanted == d->name) return device(index);
        }
        return nullptr;
    }

private:
    void start() {
        library_ = std::make_shared<Library>();
        api_ = -1;
        name_.clear();
        if (!library_->ok()) return;
        api_ = pa().default_host_api();
        if (const PaHostApiInfo* info = api_ >= 0 ? pa().host_api_info(api_) : nullptr) name_ = info->name;
    }
    const PaHostApiInfo* api_info() const {
        return library_->ok() && api_ >= 0 ? pa().host_api_info(api_) : nullptr;
    }
    DevicePtr device(PaDeviceIndex index) { return std::make_shared<PaDevice>(library_, index, name_); }

    LibraryRef library_;
    PaHostApiIndex api_ = -1;
    std::string name_;
};

// PortAudio started on first use: on a sound server its own client runs from then on, and a
// fallback that is never used should cost nothing.
class DeferredHost final : public FacilityHost {
public:
    std::string name() const override { return real().name(); }
    DevicePtr default_device(bool input) override { return real().default_device(input); }
    Result<std::vector<DevicePtr>> devices(bool input) override { return real().devices(input); }
    DevicePtr device_by_id(const std::string& id) override { return real().device_by_id(id); }
    void refresh() override {
        if (host_) host_->refresh();
    }

private:
    FacilityHost& real() const {
        if (!host_) host_ = std::make_unique<PaHost>();
        return *host_;
    }
    mutable std::unique_ptr<PaHost> host_;
};

}  // namespace

std::shared_ptr<FacilityHost> make_portaudio_host() { return std::make_shared<PaHost>(); }

std::shared_ptr<FacilityHost> make_deferred_portaudio_host() { return std::make_shared<DeferredHost>(); }

}  // namespace ondrel::host
