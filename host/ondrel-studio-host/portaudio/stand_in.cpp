/*
 * Plays the part of the PortAudio library with devices described in a text file, offered through
 * the same table of calls. The first initialize takes a snapshot of the file, and the device
 * queries and format checks answer from it until the last terminate. An opened Stream keeps its
 * own path and device name, and once started runs a thread that calls the user's callback once per
 * period, with a sine as input. The thread reads the file again as it runs, so deleting a device's
 * line while a stream is open acts like unplugging it.
 */
#include "ondrel-studio-host/portaudio/stand_in.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <numbers>
#include <sstream>
#include <thread>
#include <vector>

namespace ondrel::host {
namespace {

// info.name points into `name`, so a Device must stay at one address once filled; that is why the
// state holds each through a unique_ptr.
struct Device {
    std::string name;
    std::vector<double> rates;
    PaDeviceInfo info{};
};

struct Listed {
    std::string name;
    int inputs = 0;
    int outputs = 0;
    std::vector<double> rates;
};

// The devices the file lists now; a line that does not read is skipped.
std::vector<Listed> read_devices(const std::string& path) {
    std::vector<Listed> found;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line.front() == '#') continue;
        std::vector<std::string> fields;
        std::stringstream parts(line);
        for (std::string field; std::getline(parts, field, ';');) fields.push_back(field);
        // A readable line has four fields, as in "Desk;2;2;44100,48000": name, inputs, outputs,
        // rates. An empty last field is not produced by getline, so "Desk;2;2;" counts three and
        // is skipped.
        if (fields.size() != 4 || fields[0].empty()) continue;
        Listed d;
        d.name = fields[0];
        d.inputs = std::atoi(fields[1].c_str());
        d.outputs = std::atoi(fields[2].c_str());
        std::stringstream rates(fields[3]);
        for (std::string rate; std::getline(rates, rate, ',');) {
            // atof gives 0 for text that is not a number, so such entries drop out here. A device
            // left without rates is skipped, which lets initialize take the first rate unchecked.
            if (const double r = std::atof(rate.c_str()); r > 0) d.rates.push_back(r);
        }
        if (d.rates.empty()) continue;
        found.push_back(std::move(d));
    }
    return found;
}

// Reads the whole file anew on each call, so edits count at once; a missing file lists nothing.
bool still_listed(const std::string& path, const std::string& name) {
    const auto devices = read_devices(path);
    return std::any_of(devices.begin(), devices.end(), [&](const Listed& d) { return d.name == name; });
}

struct State {
    std::mutex mutex;
    std::string path;
    // Counts initialize calls not yet matched by terminate; the device list lives while it is
    // above zero.
    int starts = 0;
    std::vector<std::unique_ptr<Device>> devices;
    PaHostApiInfo api{};
};

State& state() {
    // Allocated once and not deleted, so it remains usable while other static objects are being
    // destroyed.
    static auto* s = new State();
    return *s;
}

// Zero marks a format that is not supported; check turns it away before a Stream sizes its buffer
// with it.
std::size_t sample_bytes(PaSampleFormat format) {
    switch (format) {
        case paFloat32:
        case paInt32: return 4;
        case paInt16: return 2;
        default: return 0;
    }
}

class Stream {
public:
    // The buffer is sized from frames_, already resolved by then because that member is declared
    // earlier. An unspecified size becomes 256 frames; with 2 channels of 4 bytes that makes 2048
    // bytes.
    Stream(std::string path, std::string device, bool input, int channels, PaSampleFormat format, double rate,
           unsigned long frames, PaStreamCallback* callback, void* user)
        : path_(std::move(path)),
          device_(std::move(device)),
          input_(input),
          channels_(channels),
          format_(format),
          rate_(rate),
          frames_(frames == paFramesPerBufferUnspecified ? 256 : frames),
          callback_(callback),
          user_(user),
          buffer_(frames_ * static_cast<std::size_t>(channels) * sample_bytes(format), 0) {}
    // Joining first is required: destroying a std::thread that is still joinable ends the process.
    ~Stream() { stop(); }

    void start() {
        // A thread that ended by itself is still joinable, and assigning over it would end the
        // process, so it is joined first.
        stop();
        stopping_ = false;
        // Set before the thread exists, so active() is true as soon as start returns and a run
        // that ends at once can still clear it.
        active_ = true;
        thread_ = std::thread([this] { run(); });
    }
    // Blocks until the thread leaves its loop, which can take the callback in progress plus the
    // sleep to the next period. It must not be called from the stream's own callback, as the
    // thread would then be joining itself.
    void stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        active_ = false;
    }
    bool active() const { return active_; }

private:
    void run() {
        using Clock = std::chrono::steady_clock;
        // 480 frames at 48000 Hz make a period of 10 ms.
        const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frames_ / rate_));
        const auto began = Clock::now();
        auto next = began;
        auto looked = began;
        double phase = 0;
        while (!stopping_) {
            const auto now = Clock::now();
            // Looks at the file at most once per 100 ms rather than every period. When the device
            // has gone the loop ends without a further callback, and the user sees it through
            // is_stream_active.
            if (now - looked >= std::chrono::milliseconds(100)) {
                looked = now;
                if (!still_listed(path_, device_)) break;
            }
            if (input_) phase = fill(phase);
            // Times are in seconds since the thread began; input is stamped one period before the
            // call and output one period after it.
            PaStreamCallbackTimeInfo time{};
            time.currentTime = std::chrono::duration<double>(now - began).count();
            time.inputBufferAdcTime = time.currentTime - frames_ / rate_;
            time.outputBufferDacTime = time.currentTime + frames_ / rate_;
            void* data = buffer_.data();
            // Just one of the two pointers is set, as a stream has a single direction. What the
            // callback writes for output is not used. Any answer other than paContinue ends the
            // stream.
            if (callback_(input_ ? data : nullptr, input_ ? nullptr : data, frames_, &time, 0, user_) != paContinue)
                break;
            // Counting from the previous deadline, not from the present moment, keeps small sleep
            // errors from adding up.
            next += period;
            // A machine that fell behind goes on from now rather than calling in a burst.
            if (Clock::now() - next > std::chrono::milliseconds(100)) next = Clock::now();
            std::this_thread::sleep_until(next);
        }
        active_ = false;
    }

    // One buffer of the sine on every channel; the phase after it.
    double fill(double phase) {
        // The phase advance per frame for a 220 Hz tone: at 48000 Hz about 0.0288 radians, or some
        // 218 frames to a cycle.
        const double step = 2 * std::numbers::pi * 220.0 / rate_;
        for (std::size_t f = 0; f < frames_; ++f) {
            const double value = 0.5 * std::sin(phase);
            // Wrapping keeps the phase small, so precision does not fade in a long run; returning
            // it lets the next buffer continue without a jump.
            phase = std::fmod(phase + step, 2 * std::numbers::pi);
            for (int c = 0; c < channels_; ++c) {
                // Samples are interleaved: with 2 channels, frame 3 of channel 1 lands at 3 * 2 +
                // 1 = 7.
                const std::size_t at = f * static_cast<std::size_t>(channels_) + static_cast<std::size_t>(c);
                if (format_ == paFloat32) {
                    reinterpret_cast<float*>(buffer_.data())[at] = static_cast<float>(value);
                } else if (format_ == paInt32) {
                    reinterpret_cast<std::int32_t*>(buffer_.data())[at] = static_cast<std::int32_t>(value * 2147483647.0);
                } else {
                    // Only 16-bit samples remain here, since check admits just three formats. The
                    // sine peaks at 0.5, so the scaled value stays within range.
                    reinterpret_cast<std::int16_t*>(buffer_.data())[at] = static_cast<std::int16_t>(value * 32767.0);
                }
            }
        }
        return phase;
    }

    std::string path_;
    std::string device_;
    bool input_;
    int channels_;
    PaSampleFormat format_;
    double rate_;
    unsigned long frames_;
    PaStreamCallback* callback_;
    void* user_;
    std::vector<unsigned char> buffer_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> active_{false};
};

PaError initialize() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    // Nested calls only raise the count and keep the first snapshot. A device added to the file
    // shows up after the count has gone back to zero and initialize runs again.
    if (s.starts++ > 0) return paNoError;
    s.devices.clear();
    for (Listed& listed : read_devices(s.path)) {
        auto d = std::make_unique<Device>();
        d->name = std::move(listed.name);
        d->rates = std::move(listed.rates);
        d->info.structVersion = 2;
        d->info.name = d->name.c_str();
        d->info.hostApi = 0;
        d->info.maxInputChannels = listed.inputs;
        d->info.maxOutputChannels = listed.outputs;
        d->info.defaultLowInputLatency = d->info.defaultLowOutputLatency = 0.005;
        d->info.defaultHighInputLatency = d->info.defaultHighOutputLatency = 0.05;
        d->info.defaultSampleRate = d->rates.front();
        s.devices.push_back(std::move(d));
    }
    s.api = PaHostApiInfo{};
    s.api.structVersion = 1;
    s.api.type = paALSA;
    s.api.name = "ALSA";
    s.api.deviceCount = static_cast<int>(s.devices.size());
    // The first device with inputs and the first with outputs become the defaults, possibly the
    // same one; paNoDevice stays where there is none.
    s.api.defaultInputDevice = paNoDevice;
    s.api.defaultOutputDevice = paNoDevice;
    for (std::size_t i = 0; i < s.devices.size(); ++i) {
        const PaDeviceInfo& info = s.devices[i]->info;
        if (s.api.defaultInputDevice == paNoDevice && info.maxInputChannels > 0)
            s.api.defaultInputDevice = static_cast<PaDeviceIndex>(i);
        if (s.api.defaultOutputDevice == paNoDevice && info.maxOutputChannels > 0)
            s.api.defaultOutputDevice = static_cast<PaDeviceIndex>(i);
    }
    return paNoError;
}

PaError terminate() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.starts == 0) return paNotInitialized;
    // The last call frees the devices, and with them the PaDeviceInfo pointers handed out earlier.
    // Open streams do not depend on them.
    if (--s.starts == 0) s.devices.clear();
    return paNoError;
}

PaHostApiIndex default_host_api() { return state().starts > 0 ? 0 : paNotInitialized; }

const PaHostApiInfo* host_api_info(PaHostApiIndex api) {
    State& s = state();
    return s.starts > 0 && api == 0 ? &s.api : nullptr;
}

PaDeviceIndex host_api_device(PaHostApiIndex api, int index) {
    State& s = state();
    // With a single host API, the index within it is also the global device index and can be
    // returned unchanged.
    if (s.starts == 0 || api != 0 || index < 0 || index >= static_cast<int>(s.devices.size())) return paInvalidDevice;
    return index;
}

const Device* device_at(PaDeviceIndex index) {
    State& s = state();
    if (s.starts == 0 || index < 0 || index >= static_cast<PaDeviceIndex>(s.devices.size())) return nullptr;
    return s.devices[static_cast<std::size_t>(index)].get();
}

const PaDeviceInfo* device_info(PaDeviceIndex index) {
    const Device* d = device_at(index);
    return d ? &d->info : nullptr;
}

PaError check(const PaStreamParameters* input, const PaStreamParameters* output, double rate) {
    // The comparison is true when both directions are given or neither is; exactly one is
    // accepted.
    if ((input == nullptr) == (output == nullptr)) return paInvalidDevice;
    const PaStreamParameters& p = input ? *input : *output;
    const Device* d = device_at(p.device);
    if (!d) return paInvalidDevice;
    const int most = input ? d->info.maxInputChannels : d->info.maxOutputChannels;
    if (p.channelCount <= 0 || p.channelCount > most) return paInvalidChannelCount;
    if (sample_bytes(p.sampleFormat) == 0) return paSampleFormatNotSupported;
    // Rates must match a listed value exactly: 44100 is refused by a device listing only 48000.
    if (std::find(d->rates.begin(), d->rates.end(), rate) == d->rates.end()) return paInvalidSampleRate;
    return paFormatIsSupported;
}

PaError open_stream(PaStream** stream, const PaStreamParameters* input, const PaStreamParameters* output, double rate,
                    unsigned long frames, PaStreamFlags, PaStreamCallback* callback, void* user) {
    // check answers from the snapshot, while still_listed below reads the file as it is now. A
    // device removed since initialize passes the first and fails the second with
    // paDeviceUnavailable.
    if (const PaError e = check(input, output, rate); e != paFormatIsSupported) return e;
    const PaStreamParameters& p = input ? *input : *output;
    // The name is copied so that the stream can outlive the device list. The caller holds the new
    // Stream until close_stream deletes it.
    const std::string name = device_at(p.device)->name;
    const std::string path = state().path;
    if (!still_listed(path, name)) return paDeviceUnavailable;
    *stream = new Stream(path, name, input != nullptr, p.channelCount, p.sampleFormat, rate, frames, callback, user);
    return paNoError;
}

PaError start_stream(PaStream* stream) {
    // Starting a running stream ends its thread first and begins again, with its clock and sine
    // phase back at zero.
    static_cast<Stream*>(stream)->start();
    return paNoError;
}

PaError abort_stream(PaStream* stream) {
    // Returns only once the thread has ended, so no callback runs after it.
    static_cast<Stream*>(stream)->stop();
    return paNoError;
}

PaError close_stream(PaStream* stream) {
    // The destructor joins the thread, so a running stream may be closed without aborting it
    // first.
    delete static_cast<Stream*>(stream);
    return paNoError;
}

// Turns 0 after a stop, but also when the callback ended the stream or the device left the file.
PaError is_stream_active(PaStream* stream) { return static_cast<Stream*>(stream)->active() ? 1 : 0; }

const char* error_text(PaError e) {
    switch (e) {
        case paInvalidDevice: return "Invalid device";
        case paInvalidChannelCount: return "Invalid number of channels";
        case paInvalidSampleRate: return "Invalid sample rate";
        case paSampleFormatNotSupported: return "Sample format not supported";
        case paDeviceUnavailable: return "Device unavailable";
        case paNotInitialized: return "PortAudio not initialized";
        default: return "Unanticipated host error";
    }
}

}  // namespace

const PortAudioCalls& portaudio_stand_in(const std::string& device_file) {
    // Set on each call, although the table is built once. A new path counts for the next first
    // initialize and for streams opened later; existing streams keep theirs.
    state().path = device_file;
    // Entries are matched by position, so their order must follow the parameters or fields of
    // PortAudioCalls.
    static const PortAudioCalls calls{initialize,  terminate,   default_host_api, host_api_info, host_api_device,
                                      device_info, check,       open_stream,      start_stream,  abort_stream,
                                      close_stream, is_stream_active, error_text};
    return calls;
}

}  // namespace ondrel::host
