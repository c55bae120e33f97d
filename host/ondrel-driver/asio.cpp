/*
 * Runs audio streams on ASIO drivers, from finding and probing them to converting their samples.
 * open_asio_stream picks a driver, takes a gate that admits one stream, and starts a thread that
 * creates the driver object, runs it and releases it. That thread tries buffer sizes until the
 * driver calls back, reports to the waiting opener, then watches the cycle count until told to
 * stop. Driver callbacks carry no context, so they reach the stream through a global slot, which
 * teardown empties and drains before the context is freed. The caller's audio callback travels
 * along this path and comes back when opening fails or the stream is closed.
 */
#include "ondrel-driver/asio.hpp"

#include <fmt/format.h>
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <variant>

#include "ondrel-driver/utf8.hpp"
#include "ondrel-driver/wasapi.hpp"

namespace ondrel::driver {

namespace {

// Marks a device id as belonging to this backend: list_asio_devices puts it before the driver's
// name and asio_driver_of strips it again.
constexpr std::string_view asio_prefix = "asio:";

constexpr char32_t replacement = 0xFFFD;

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string from_utf16(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // Each half of a pair carries ten bits above 0x10000: D83D DE00 gives 0x10000 + (0x3D
            // << 10) + 0x200 = U+1F600. The extra step of i skips the second half, which would
            // otherwise be taken for an unpaired one.
            put_utf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            put_utf8(out, replacement);
        } else {
            put_utf8(out, u);
        }
    }
    return out;
}

// Bytes as UTF-8; every invalid sequence becomes U+FFFD.
std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        char32_t c = 0;
        if (b < 0x80) {
            out += char(b);
            ++i;
            continue;
        }
        // C0 and C1 could only start overlong forms, and nothing valid starts with 80 to BF or F5
        // to FF. Such bytes leave length at 0 and are replaced one by one.
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2, c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3, c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4, c = b & 0x07;
        }
        std::size_t taken = 1;
        bool valid = length != 0;
        for (; valid && taken < length; ++taken) {
            if (i + taken >= bytes.size()) {
                valid = false;
                break;
            }
            const auto next = static_cast<unsigned char>(bytes[i + taken]);
            if ((next & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            c = (c << 6) | (next & 0x3F);
            // Overlong three- and four-byte forms, surrogates and values past U+10FFFF end at their
            // second byte.
            if (taken == 1 && ((length == 3 && c < 0x20) || (length == 3 && c >= 0x360) ||
                               (length == 4 && (c < 0x10 || c >= 0x110)))) {
                valid = false;
                break;
            }
        }
        if (valid) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            put_utf8(out, replacement);
            // Skips only the bytes accepted so far, so the byte that broke the sequence is looked
            // at again as a possible start. E2 82 41 stops with taken at 2: one U+FFFD stands for
            // the first two bytes, and the "A" survives.
            i += std::max<std::size_t>(taken, 1);
        }
    }
    return out;
}

std::int32_t read_i24(const std::uint8_t* p) noexcept {
    const std::uint32_t raw = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
    // Moves the 24-bit sign into bit 31, and the arithmetic shift back spreads it: FF FF FF
    // becomes 0xFFFFFF00, which is -256, then -1.
    return std::int32_t(raw << 8) >> 8;
}

// Clamped to ±1 and scaled by 8388607, truncated toward zero; NaN gives 0.
std::int32_t f32_to_i24(float value) noexcept {
    // Tested first because clamping lets NaN through and converting it to an integer is undefined.
    // The scale is the same on both sides, so -1 gives -8388607 and the lowest 24-bit value is not
    // produced; 0.5 gives 4194303.
    if (std::isnan(value)) return 0;
    return std::int32_t(std::clamp(value, -1.0f, 1.0f) * 8388607.0f);
}

template <class T>
T load(const std::uint8_t* p) noexcept {
    // Copies the bytes instead of casting the pointer, so p needs no particular alignment and no
    // aliasing rule is broken.
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

template <class T>
void store(std::uint8_t* p, T value) noexcept {
    std::memcpy(p, &value, sizeof value);
}

}  // namespace

// Samples: this platform is little-endian like the drivers' buffers.
std::size_t asio_sample_bytes(SampleType type) noexcept {
    // The three formats that leave the switch take four bytes; int32_lsb24 is among them because
    // its 24 bits travel in a 32-bit word.
    switch (type) {
        case SampleType::int16:
            return 2;
        case SampleType::int24:
            return 3;
        case SampleType::float64:
            return 8;
        case SampleType::int32:
        case SampleType::float32:
        case SampleType::int32_lsb24:
            break;
    }
    return 4;
}

// Converts one channel. Integers are divided by the size of their negative range, so int16 -32768
// becomes exactly -1 and 32767 becomes 0.99997. The float formats are passed on without clamping,
// so their values may lie outside -1..1.
void asio_to_float(SampleType type, const void* samples, float* planar, std::size_t count) noexcept {
    const auto* p = static_cast<const std::uint8_t*>(samples);
    switch (type) {
        case SampleType::int16:
            for (std::size_t i = 0; i < count; ++i) planar[i] = float(load<std::int16_t>(p + 2 * i)) * (1.0f / 32768.0f);
            return;
        case SampleType::int24:
            for (std::size_t i = 0; i < count; ++i) planar[i] = float(read_i24(p + 3 * i)) * (1.0f / 8388608.0f);
            return;
        case SampleType::int32:
            for (std::size_t i = 0; i < count; ++i)
                planar[i] = float(load<std::int32_t>(p + 4 * i)) * (1.0f / 2147483648.0f);
            return;
        case SampleType::float32:
            std::memcpy(planar, p, count * sizeof(float));
            return;
        case SampleType::float64:
            for (std::size_t i = 0; i < count; ++i) planar[i] = float(load<double>(p + 8 * i));
            return;
        case SampleType::int32_lsb24:
            for (std::size_t i = 0; i < count; ++i)
                planar[i] = float(load<std::int32_t>(p + 4 * i)) * (1.0f / 8388608.0f);
            return;
    }
}

// The way back for one channel. The 24-bit formats go through f32_to_i24 and so are clamped, while
// the float formats are written as they are, including values out of range and NaN.
void float_to_asio(SampleType type, const float* planar, std::size_t count, void* samples) noexcept {
    auto* p = static_cast<std::uint8_t*>(samples);
    switch (type) {
        case SampleType::int16:
            for (std::size_t i = 0; i < count; ++i) store(p + 2 * i, f32_to_i16(planar[i]));
            return;
        case SampleType::int24:
            for (std::size_t i = 0; i < count; ++i) {
                // Unsigned, so that the shifts take the two's complement bytes apart, lowest
                // first: -2 is 0xFFFFFFFE and is stored as FE FF FF.
                const auto v = std::uint32_t(f32_to_i24(planar[i]));
                p[3 * i] = std::uint8_t(v);
                p[3 * i + 1] = std::uint8_t(v >> 8);
                p[3 * i + 2] = std::uint8_t(v >> 16);
            }
            return;
        case SampleType::int32:
            for (std::size_t i = 0; i < count; ++i) store(p + 4 * i, f32_to_i32(planar[i]));
            return;
        case SampleType::float32:
            std::memcpy(p, planar, count * sizeof(float));
            return;
        case SampleType::float64:
            for (std::size_t i = 0; i < count; ++i) store(p + 8 * i, double(planar[i]));
            return;
        case SampleType::int32_lsb24:
            for (std::size_t i = 0; i < count; ++i) store(p + 4 * i, f32_to_i24(planar[i]));
            return;
    }
}

// Drivers.

std::vector<AsioDriver> find_asio_drivers(AsioApi& api) {
    // Walks the subkeys by index until one is missing. A subkey whose CLSID is absent, not a
    // string, too long or unparsable is passed over, so one bad registration does not hide the
    // drivers after it. The key is closed only on the path where it was opened.
    std::vector<AsioDriver> drivers;
    if (!api.open_driver_key()) return drivers;
    for (std::uint32_t index = 0;; ++index) {
        const std::optional<std::u16string> key = api.subkey(index);
        if (!key || key->size() > 255) break;  // a name that does not fit 256 units ends it too
        const RegistryValue value = api.value(*key, u"CLSID");
        const auto* text = std::get_if<std::u16string>(&value);
        if (!text || text->size() + 1 > 64) continue;  // 128 bytes with the terminating zero
        const std::optional<Guid> clsid = parse_clsid(*text);
        if (!clsid) continue;
        drivers.push_back({from_utf16(*key), *clsid});
    }
    api.close_driver_key();
    return drivers;
}

std::string asio_error_text(AsioDriverObject& driver) {
    std::array<char, 128> text{};
    // The buffer starts zeroed, so a driver that writes nothing yields an empty text, and one that
    // fills it without a terminating zero yields 128 bytes at most. The text's encoding is not
    // known, hence the lossy conversion.
    driver.get_error_message(text.data());
    const auto end = std::find(text.begin(), text.end(), '\0');
    return lossy_utf8(std::string_view(text.data(), std::size_t(end - text.begin())));
}

// Creates the driver object and initialises it without a window handle; init answers 1 for
// success. A call that reports success but brings no object counts as a failure too. On a failed
// init the message is fetched before the object is released, because the driver itself holds it.
BasicResult<AsioObject, DriverError> create_asio_driver(AsioApi& api, const std::string& name,
                                                        const Guid& clsid) {
    Call<AsioObject> made = api.create_instance(clsid);
    if (!made.ok() || !made.value) return DriverError::failed("CoCreateInstance(ASIO driver)", made.code);
    if (made.value->init(nullptr) == 1) return std::move(made.value);
    std::string text = asio_error_text(*made.value);
    made.value.reset();
    return DriverError::device(fmt::format("{}: {}", name, text));
}

// Turns a driver's return code into an error, or nothing for ok. The driver's own words are
// preferred, as in "ASIOStart: device in use"; the bare code is reported only when the driver has
// no text. Call it right after the failing call, while the driver's message still refers to it.
std::optional<DriverError> check_asio(AsioDriverObject& driver, const char* call, AsioError code) {
    if (code == ase::ok) return std::nullopt;
    std::string text = asio_error_text(driver);
    if (!text.empty()) return DriverError::unsupported(fmt::format("{}: {}", call, text));
    return DriverError::failed(call, code);
}

BasicResult<SampleType, DriverError> asio_channel_type(AsioDriverObject& driver, std::int32_t channel,
                                                       bool is_input) {
    AsioChannelInfo info;
    info.channel = channel;
    info.is_input = is_input ? 1 : 0;
    if (auto e = check_asio(driver, "ASIOGetChannelInfo", driver.get_channel_info(&info))) return *e;
    // The number is cast straight to SampleType, so the enumerators must keep ASIO's numbering. A
    // format added here also needs its case in asio_sample_bytes and in both conversions.
    switch (info.type) {
        case 16:
        case 17:
        case 18:
        case 19:
        case 20:
        case 27:
            return SampleType(info.type);
        default:
            return DriverError::unsupported(fmt::format("ASIO sample type {}", info.type));
    }
}

namespace {

// The thread's single-threaded apartment, uninitialised only when it was had.
class ComApartment {
  public:
    explicit ComApartment(AsioApi& api) : api_(api) {
        const HResult code = api_.com_initialize();
        // S_FALSE means that the thread already had the apartment, yet the call still counts and
        // needs its own uninitialise. A real failure must not be balanced, or it would take away
        // an initialisation made elsewhere.
        initialized_ = code == hr::ok || code == hr::s_false;
    }
    ~ComApartment() {
        if (initialized_) api_.com_uninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

  private:
    AsioApi& api_;
    bool initialized_ = false;
};

// Guards the record below, which the stream's thread writes and device listing reads from other
// threads.
std::mutex open_driver_lock;
// The driver in use and its channel counts, set from a successful open until the thread has
// released the driver.
std::optional<OpenDriver> open_driver_record;
// True while a stream is open or being opened. open_asio_stream sets it, and clear_open_state
// clears it once the thread has started.
std::atomic<bool> asio_gate{false};

std::uint16_t channel_count(std::int32_t count) {
    // Drivers report signed counts; a negative one becomes 0 and a huge one max_channels, so the
    // narrowing cannot wrap.
    return std::uint16_t(std::clamp<std::int32_t>(count, 0, std::int32_t(max_channels)));
}

}  // namespace

std::optional<OpenDriver> open_asio_driver() {
    std::lock_guard lock(open_driver_lock);
    return open_driver_record;
}

// Loads the driver just to ask for its channels; any failure gives none. The apartment is declared
// first so that it outlives the driver object, which has to be released while COM is still
// initialised on this thread.
std::optional<std::pair<std::int32_t, std::int32_t>> probe_asio_channels(AsioApi& api, const Guid& clsid) {
    ComApartment apartment(api);
    auto made = create_asio_driver(api, "", clsid);
    if (!made) return std::nullopt;
    AsioObject driver = std::move(made).value();
    std::int32_t inputs = 0, outputs = 0;
    std::optional<std::pair<std::int32_t, std::int32_t>> counts;
    if (driver->get_channels(&inputs, &outputs) == ase::ok) {
        counts.emplace(inputs, outputs);
    } else {
        (void)asio_error_text(*driver);
    }
    driver.reset();
    return counts;
}

// Lists the registered drivers that can tell their channels. The one that is streaming is answered
// from the record instead of being loaded a second time; the others are probed one after another,
// so the call lasts as long as the slowest drivers take to load.
std::vector<DriverDevice> list_asio_devices(AsioApi& api) {
    const std::optional<OpenDriver> open = open_asio_driver();
    std::vector<DriverDevice> devices;
    for (const AsioDriver& d : find_asio_drivers(api)) {
        std::optional<std::pair<std::int32_t, std::int32_t>> counts;
        if (open && open->name == d.name) {
            counts.emplace(open->inputs, open->outputs);
        } else {
            // A probe that throws, or a thread that cannot be had, leaves the driver out.
            try {
                // COM apartments belong to a thread, so a thread of its own leaves the caller's
                // COM state alone. Capturing by reference works because the join follows at once.
                std::thread probe([&] {
                    try {
                        counts = probe_asio_channels(api, d.clsid);
                    } catch (...) {
                        counts.reset();
                    }
                });
                probe.join();
            } catch (const std::system_error&) {
                counts.reset();
            }
        }
        if (!counts) continue;
        devices.push_back({fmt::format("{}{}", asio_prefix, d.name), fmt::format("{} (ASIO)", d.name),
                           channel_count(counts->first), channel_count(counts->second), true});
    }
    return devices;
}

// Buffer sizes and preparation.

std::vector<std::uint32_t> asio_buffer_sizes(std::int32_t requested, std::int32_t minimum, std::int32_t maximum,
                                             std::int32_t preferred, std::int32_t granularity) {
    // Held in 64 bits so that doubling past 2^30 or stepping past a maximum near the 32-bit limit
    // cannot overflow.
    std::vector<std::int64_t> sizes;
    if (granularity == -1) {
        for (std::int64_t s = 1; s <= (std::int64_t(1) << 30); s *= 2) {
            if (s <= maximum && s >= minimum) sizes.push_back(s);
        }
    } else if (granularity >= 1) {
        for (std::int64_t s = minimum; s <= maximum; s += granularity) sizes.push_back(s);
    } else {
        sizes.push_back(preferred);
    }
    if (sizes.empty()) sizes.push_back(preferred);
    auto as_size = [](std::int64_t s) { return std::uint32_t(s); };
    if (sizes.size() == 1) return {as_size(sizes[0])};

    // A request of 0 means no wish and aims at the driver's preferred size.
    const std::int64_t target = requested == 0 ? preferred : requested;
    std::int64_t best = sizes[0];
    for (std::int64_t s : sizes) {
        const std::int64_t d = s > target ? s - target : target - s;
        const std::int64_t b = best > target ? best - target : target - best;
        // A tie goes to the larger size: for 192, both 128 and 256 are 64 away and 256 wins.
        if (d < b || (d == b && s > best)) best = s;
    }
    // Only larger sizes serve as fallbacks, nearest first and at most five of them, which makes
    // six attempts with the best one.
    std::vector<std::int64_t> larger;
    for (std::int64_t s : sizes) {
        if (s > best) larger.push_back(s);
    }
    std::sort(larger.begin(), larger.end());
    std::vector<std::uint32_t> result{as_size(best)};
    for (std::int64_t s : larger) {
        if (result.size() == 6) break;
        result.push_back(as_size(s));
    }
    return result;
}

// Tells which ASIO driver the configuration names. An empty optional means that no used side names
// one, which leaves the choice to the caller. A side counts as used when it has channels and a
// device id, so "asio:X" on one side and no id on the other still gives X. One ASIO side beside
// another backend, or two different drivers, is an error.
BasicResult<std::optional<std::string>, DriverError> asio_driver_of(const StreamConfig& config) {
    std::vector<const std::string*> used;
    if (config.inputs > 0 && !config.input.empty()) used.push_back(&config.input);
    if (config.outputs > 0 && !config.output.empty()) used.push_back(&config.output);
    std::vector<std::string> names;
    for (const std::string* id : used) {
        if (id->starts_with(asio_prefix)) names.push_back(id->substr(asio_prefix.size()));
    }
    if (names.empty()) return std::optional<std::string>{};
    if (names.size() != used.size())
        return DriverError::unsupported("ASIO goes in and out through one driver, not with another");
    if (std::all_of(names.begin(), names.end(), [&](const std::string& n) { return n == names[0]; }))
        return std::optional<std::string>{names[0]};
    return DriverError::unsupported(fmt::format("{} are two ASIO drivers; one goes both ways",
                                                fmt::join(names, " and ")));
}

// Rounds the driver's rate, so 44099.99 is reported as 44100. The range is checked before the cast
// because converting an infinite, NaN or too large double to an integer is undefined; those that
// are not finite or not positive give 0, and large ones the maximum.
std::uint32_t asio_rate(double rate) noexcept {
    if (!std::isfinite(rate)) return 0;
    const double rounded = std::round(rate);
    if (rounded <= 0) return 0;
    if (rounded >= 4294967295.0) return 4294967295u;
    return std::uint32_t(rounded);
}

// Settles channels, rate, sample types and buffer sizes without creating any buffers. The rate is
// set before types and sizes are asked for, so those answers apply to the rate the stream will run
// at. The first failing step ends it.
BasicResult<AsioSetup, DriverError> prepare_asio(AsioDriverObject& driver, const StreamConfig& config) {
    AsioSetup setup;
    std::int32_t inputs = 0, outputs = 0;
    if (auto e = check_asio(driver, "ASIOGetChannels", driver.get_channels(&inputs, &outputs))) return *e;
    // Asking for more channels than the driver has is no error: 8 wanted of 2 gives 2, and
    // StreamInfo later tells the caller the real count.
    setup.inputs = channel_count(std::min<std::int32_t>(inputs, config.inputs));
    setup.outputs = channel_count(std::min<std::int32_t>(outputs, config.outputs));

    if (config.rate != 0) {
        const double wanted = double(config.rate);
        if (driver.can_sample_rate(wanted) != ase::ok)
            return DriverError::unsupported(fmt::format("{} Hz", config.rate));
        // A failed query that leaves this at 0 differs from any wanted rate, so the rate is then
        // set. A driver already at the rate is not told to change it.
        double current = 0;
        (void)driver.get_sample_rate(&current);
        if (current != wanted) {
            if (auto e = check_asio(driver, "ASIOSetSampleRate", driver.set_sample_rate(wanted))) return *e;
        }
    }
    // Read back even after setting it: the stream reports what the driver says, and with no rate
    // configured this is the driver's current one.
    if (auto e = check_asio(driver, "ASIOGetSampleRate", driver.get_sample_rate(&setup.rate))) return *e;

    std::int32_t minimum = 0, maximum = 0, preferred = 0, granularity = 0;
    if (auto e = check_asio(driver, "ASIOGetBufferSize",
                            driver.get_buffer_size(&minimum, &maximum, &preferred, &granularity)))
        return *e;

    // Channel 0 decides the format of its direction and the loops below compare the rest with it,
    // because the context holds a single type for inputs and a single one for outputs.
    if (setup.inputs > 0) {
        auto type = asio_channel_type(driver, 0, true);
        if (!type) return type.error();
        setup.input_type = *type;
    }
    if (setup.outputs > 0) {
        auto type = asio_channel_type(driver, 0, false);
        if (!type) return type.error();
        setup.output_type = *type;
    }
    for (std::int32_t c = 1; c < setup.inputs; ++c) {
        auto type = asio_channel_type(driver, c, true);
        if (!type) return type.error();
        if (*type != setup.input_type) return DriverError::unsupported("inputs in two formats");
    }
    for (std::int32_t c = 1; c < setup.outputs; ++c) {
        auto type = asio_channel_type(driver, c, false);
        if (!type) return type.error();
        if (*type != setup.output_type) return DriverError::unsupported("outputs in two formats");
    }
    setup.sizes = asio_buffer_sizes(std::int32_t(config.frames), minimum, maximum, preferred, granularity);
    return setup;
}

// Callbacks.

namespace {

// The target of the open stream, or null. The slot owns it: install_asio_target fills it and
// dispose_asio_buffers takes it out and deletes it.
std::atomic<AsioTarget*> asio_slot{nullptr};
std::atomic<std::uint32_t> callbacks_in_progress{0};

// Runs `work` on the installed target inside the in-progress count.
template <class Work>
void with_target(Work work) noexcept {
    // The count must go up before the slot is read. Teardown does the reverse, emptying the slot
    // and then reading the count, so either this callback finds null or teardown sees it and
    // waits. With the order swapped, the target could be deleted between the load and its use.
    callbacks_in_progress.fetch_add(1);
    if (AsioTarget* target = asio_slot.load()) work(*target);
    callbacks_in_progress.fetch_sub(1);
}

void on_buffer_switch(std::int32_t index, AsioBool) {
    // The mask keeps the index at 0 or 1, as it selects one of two buffer halves.
    with_target([&](AsioTarget& t) { t.buffer_switch(*t.context, std::uint32_t(index) & 1u); });
}

AsioTime* on_buffer_switch_time_info(AsioTime* params, std::int32_t index, AsioBool direct) {
    on_buffer_switch(index, direct);
    return params;
}

void on_sample_rate_did_change(double) {
    // The stream is not adapted to a new rate; it is marked gone, and the thread keeps the driver
    // until the stream is closed.
    with_target([](AsioTarget& t) { t.shared->set_state(StreamState::gone); });
}

std::int32_t on_asio_message(std::int32_t selector, std::int32_t value, void*, double*) {
    switch (selector) {
        case 1:  // kAsioSelectorSupported
            // Names the selectors that the cases below answer, apart from this query itself; a
            // case added or removed there must be changed here too.
            return value == 2 || value == 3 || value == 4 || value == 5 || value == 6 || value == 15 ? 1 : 0;
        case 2:  // kAsioEngineVersion
            return 2;
        case 3:  // kAsioResetRequest
        case 4:  // kAsioBufferSizeChange
            // Nothing is reset in place. The state turns to gone and the answer 1 tells the driver
            // that the request was taken.
            with_target([](AsioTarget& t) { t.shared->set_state(StreamState::gone); });
            return 1;
        case 5:   // kAsioResyncRequest
        case 15:  // kAsioOverload
            with_target([](AsioTarget& t) { t.shared->late_cycle(); });
            return 1;
        case 6:  // kAsioLatenciesChanged: the latencies reported at open stay
            return 1;
        default:
            return 0;
    }
}

// The driver is given this table's address with its buffers and calls through it later, so it
// lives as long as the program and not just for one stream.
const AsioCallbacks callback_table{on_buffer_switch, on_sample_rate_did_change, on_asio_message,
                                   on_buffer_switch_time_info};

}  // namespace

const AsioCallbacks& asio_callbacks() noexcept {
    return callback_table;
}

// One cycle, run inside the driver's callback: inputs are converted to planar floats, the caller's
// callback processes the block, and its output is converted into the half that the driver named.
void asio_buffer_switch(AsioContext& c, std::uint32_t half) noexcept {
    AsioSamples position;
    AsioTimeStamp stamp;
    if (c.driver->get_sample_position(&position, &stamp) == ase::ok) {
        const std::uint64_t now = (std::uint64_t(position.hi) << 32) + position.lo;
        // Consecutive positions should lie one block apart. With 256 frames, going from 1024 to
        // 1536 is a step of 512 and counts as one late cycle, however many blocks were lost. The
        // first position has nothing to be compared with.
        if (c.seen_position && now - c.last_position > c.frames) c.shared->late_cycle();
        c.seen_position = true;
        c.last_position = now;
    }
    const std::size_t frames = c.frames;
    for (std::size_t i = 0; i < c.input_buffers.size(); ++i)
        asio_to_float(c.input_type, c.input_buffers[i][half], c.input_scratch.data() + i * frames, frames);
    DriverBlock block{input_view(c.input_scratch, frames), output_view(c.output_scratch, frames), 0};
    c.callback->process(block);
    for (std::size_t i = 0; i < c.output_buffers.size(); ++i)
        float_to_asio(c.output_type, c.output_scratch.data() + i * frames, frames, c.output_buffers[i][half]);
    // Told only to drivers that accepted the same call while the stream was being opened.
    if (c.output_ready) (void)c.driver->output_ready();
    // Comes last, so a counted cycle is a finished one. run_asio takes the first as proof that the
    // buffer size works, and later ones as a sign of life.
    c.shared->cycle_done();
}

// Hands ownership to the slot, but only when it is empty. It has to happen before the driver
// starts, since a callback that finds no target does nothing.
void install_asio_target(std::unique_ptr<AsioTarget> target) noexcept {
    AsioTarget* empty = nullptr;
    AsioTarget* t = target.release();
    if (!asio_slot.compare_exchange_strong(empty, t)) delete t;  // one stream at a time: never happens
}

// Detaches the stream from the callbacks in a fixed order: empty the slot so that new callbacks
// find nothing, wait until those already running have left, and only then delete the target and
// the driver's buffers. Once it returns, no callback holds the context and the caller may free it.
void dispose_asio_buffers(AsioApi& api, AsioDriverObject& driver) noexcept {
    AsioTarget* target = asio_slot.exchange(nullptr);
    while (callbacks_in_progress.load() != 0) api.yield();
    delete target;
    (void)driver.dispose_buffers();
}

// The stream.

using Reply = std::variant<StreamInfo, DriverError>;

// What the opener, the stream object and the driver thread share, kept alive by a shared pointer
// on both sides. The job's plain values are filled in before the thread starts. The callback,
// reply, result and ended flag pass between the threads under the lock.
struct AsioStream::Thread {
    // Borrowed: the AsioApi must outlive the thread, and so the stream.
    AsioApi* api = nullptr;
    std::thread thread;

    std::mutex lock;
    std::condition_variable changed;
    // The job, until the thread takes it.
    CallbackPtr callback;
    StreamConfig config;
    std::string driver;
    Guid clsid{};
    std::shared_ptr<StreamShared> shared;
    // What the thread sends back.
    std::optional<Reply> reply;
    // Set together with the result as the thread's last act; the opener waits for it too, so a
    // thread that ends without replying cannot leave it hanging.
    bool ended = false;
    CallbackPtr result;  // the callback, once the thread has ended

    // Set by close and polled by the thread, which needs no lock or wake-up for it.
    std::atomic<bool> stop{false};

    void send(Reply r) {
        std::lock_guard guard(lock);
        reply = std::move(r);
        changed.notify_all();
    }
};

namespace {

// Empties the open-driver record, then clears the gate.
void clear_open_state() {
    {
        // The record goes first. Were the gate opened before, a new stream could write its record
        // in between and have it erased here.
        std::lock_guard lock(open_driver_lock);
        open_driver_record.reset();
    }
    asio_gate.store(false);
}

// Buffers created and a context installed for them: stopping (when started) and disposing of them
// gives the callback back, also when the thread leaves by an exception.
class Installed {
  public:
    Installed(AsioApi& api, AsioDriverObject& driver, std::unique_ptr<AsioContext> context, CallbackPtr& callback)
        : api_(api), driver_(driver), context_(std::move(context)), callback_(callback) {}
    ~Installed() { end(); }
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;

    void started() { started_ = true; }
    // Stops the driver if it was started, detaches the callbacks, then moves the audio callback
    // back to the owner's variable and frees the context. The order matters: until the callbacks
    // are drained, one of them may still be using the context. The first call empties context_, so
    // the destructor after an explicit end does nothing.
    void end() noexcept {
        if (!context_) return;
        if (started_) (void)driver_.stop();
        dispose_asio_buffers(api_, driver_);
        callback_ = std::move(context_->callback);
        context_.reset();
    }

  private:
    AsioApi& api_;
    AsioDriverObject& driver_;
    std::unique_ptr<AsioContext> context_;
    CallbackPtr& callback_;
    bool started_ = false;
};

// The thread's work between creating the driver and releasing it; the callback is back in
// `callback` when it returns.
void run_asio(AsioStream::Thread& t, AsioApi& api, AsioDriverObject& driver, CallbackPtr& callback) {
    auto prepared = prepare_asio(driver, t.config);
    if (!prepared) {
        // Cleared before the reply goes out, so the gate is already open when the opener learns of
        // the failure.
        clear_open_state();
        t.send(prepared.error());
        return;
    }
    const AsioSetup setup = std::move(prepared).value();
    std::vector<std::string> failed;
    for (const std::uint32_t size : setup.sizes) {
        // Taken anew for each size, because the counter is shared by the attempts and cycles from
        // an earlier one must not count as success.
        const std::uint64_t noted = t.shared->cycles();
        // Inputs come first and outputs follow: with two of each, infos[2] is the first output.
        // The driver fills in the buffer pointers, which are read back below in the same order.
        std::vector<AsioBufferInfo> infos(std::size_t(setup.inputs) + setup.outputs);
        for (std::uint16_t c = 0; c < setup.inputs; ++c) infos[c] = {1, c, {}};
        for (std::uint16_t c = 0; c < setup.outputs; ++c) infos[setup.inputs + c] = {0, c, {}};
        if (auto e = check_asio(driver, "ASIOCreateBuffers",
                                driver.create_buffers(infos.data(), std::int32_t(infos.size()),
                                                      std::int32_t(size), &asio_callbacks()))) {
            clear_open_state();
            t.send(*e);
            return;
        }
        // Stay 0 when the driver cannot tell its latencies; that does not stop the opening.
        std::int32_t input_latency = 0, output_latency = 0;
        (void)driver.get_latencies(&input_latency, &output_latency);
        // Asked once here to learn whether the driver wants the call after each block.
        const bool output_ready = driver.output_ready() == ase::ok;

        auto context = std::make_unique<AsioContext>();
        // From here the caller's variable is empty until Installed::end puts the callback back,
        // which the next size in the loop depends on.
        context->callback = std::move(callback);
        for (std::uint16_t c = 0; c < setup.inputs; ++c) context->input_buffers.push_back(infos[c].buffers);
        for (std::uint16_t c = 0; c < setup.outputs; ++c)
            context->output_buffers.push_back(infos[setup.inputs + c].buffers);
        // Sized now so that a cycle only has to index into it: two channels of 256 frames take 512
        // floats.
        context->input_scratch.assign(std::size_t(setup.inputs) * size, 0.0f);
        context->output_scratch.assign(std::size_t(setup.outputs) * size, 0.0f);
        context->shared = t.shared;
        context->driver = &driver;
        context->frames = size;
        context->output_ready = output_ready;
        context->input_type = setup.input_type;
        context->output_type = setup.output_type;
        // Holds a plain pointer to the context, which stays valid when the unique_ptr moves into
        // `installed` because the object itself does not move.
        auto target = std::make_unique<AsioTarget>(AsioTarget{asio_buffer_switch, t.shared, context.get()});
        install_asio_target(std::move(target));
        Installed installed(api, driver, std::move(context), callback);

        if (auto e = check_asio(driver, "ASIOStart", driver.start())) {
            // started() has not been called yet, so this disposes of the buffers without stopping
            // a driver that did not start.
            installed.end();
            clear_open_state();
            t.send(*e);
            return;
        }
        installed.started();

        // A driver may accept a size and still never call back, so start alone proves nothing. The
        // cycle count is looked at every 5 ms for about half a second. Messages are pumped
        // meanwhile because the driver lives in this thread's single-threaded apartment, where COM
        // delivers calls as window messages.
        const auto deadline = api.now() + std::chrono::milliseconds(500);
        bool running = false;
        for (;;) {
            api.pump_messages();
            if (t.shared->cycles() > noted) {
                running = true;
                break;
            }
            if (api.now() > deadline) break;
            api.sleep(std::chrono::milliseconds(5));
        }
        if (!running) {
            installed.end();
            failed.push_back(std::to_string(size));
            continue;
        }

        StreamInfo info;
        // The input id stays empty without input channels; the output id names the driver in
        // either case.
        info.input = setup.inputs > 0 ? fmt::format("{}{}", asio_prefix, t.driver) : std::string();
        info.output = fmt::format("{}{}", asio_prefix, t.driver);
        info.rate = asio_rate(setup.rate);
        info.frames = size;
        // A negative latency from the driver would turn into a huge unsigned number, so it counts
        // as 0.
        info.input_latency = std::uint32_t(std::max(input_latency, 0));
        info.output_latency = std::uint32_t(std::max(output_latency, 0));
        info.waiting = 0;
        info.inputs = setup.inputs;
        info.outputs = setup.outputs;
        {
            std::lock_guard lock(open_driver_lock);
            // Written before the reply, so an opener that lists devices right after a successful
            // open already gets this driver from the record.
            open_driver_record = OpenDriver{t.driver, setup.inputs, setup.outputs};
        }
        t.shared->set_latencies(info.input_latency, info.output_latency);
        t.send(info);

        std::uint64_t seen = t.shared->cycles();
        auto seen_at = api.now();
        while (!t.stop.load()) {
            // Four naps of 5 ms put about 20 ms between looks at the counter, while the stop flag
            // is read before each nap so that close is not kept waiting for the whole round.
            for (int look = 0; look < 4 && !t.stop.load(); ++look) {
                api.pump_messages();
                api.sleep(std::chrono::milliseconds(5));
            }
            if (t.stop.load()) break;
            const std::uint64_t cycles = t.shared->cycles();
            if (cycles != seen) {
                seen = cycles;
                seen_at = api.now();
            } else if (api.now() - seen_at > std::chrono::seconds(2) &&
                       t.shared->state() == StreamState::running) {
                t.shared->set_state(StreamState::gone);
            }
        }
        installed.end();
        // A stream already marked gone keeps that state, so its owner can still tell a lost driver
        // from an ordinary close.
        if (t.shared->state() == StreamState::running) t.shared->set_state(StreamState::stopped);
        return;  // the caller releases the driver, then clears the open state
    }
    clear_open_state();
    t.send(DriverError::unsupported(
        fmt::format("the driver never called back at {} frames", fmt::join(failed, ", "))));
}

// The body of "ondrel-driver-asio". Nothing thrown leaves it: the callback always comes back.
void asio_thread(std::shared_ptr<AsioStream::Thread> t) {
    // Linux takes thread names of at most 15 characters and refuses longer ones, so this one is
    // cut to "ondrel-driver-a".
    pthread_setname_np(pthread_self(), std::string("ondrel-driver-asio").substr(0, 15).c_str());
    CallbackPtr callback;
    {
        std::lock_guard guard(t->lock);
        callback = std::move(t->callback);
    }
    AsioApi& api = *t->api;
    try {
        // Declared before the driver object and thus destroyed after it, on an exception too,
        // because the driver must be released inside the apartment.
        ComApartment apartment(api);
        auto made = create_asio_driver(api, t->driver, t->clsid);
        if (!made) {
            clear_open_state();
            t->send(made.error());
        } else {
            AsioObject driver = std::move(made).value();
            run_asio(*t, api, *driver, callback);
            // Released before the open state is cleared: as long as the record stands,
            // list_asio_devices does not load this driver a second time.
            driver.reset();
            clear_open_state();
        }
    } catch (...) {
        // Only running short of memory throws; the installed buffers were disposed of on the way
        // out and the callback is back in `callback`.
        clear_open_state();
        // Once a reply is out the opener has its answer, so one is sent only when the exception
        // came first.
        if (!t->reply) t->send(DriverError::unsupported("the ASIO thread went away"));
    }
    std::lock_guard guard(t->lock);
    t->result = std::move(callback);
    t->ended = true;
    t->changed.notify_all();
}

}  // namespace

AsioStream::AsioStream(StreamInfo info, std::shared_ptr<StreamShared> shared, std::shared_ptr<Thread> thread)
    : info_(std::move(info)), shared_(std::move(shared)), thread_(std::move(thread)) {}

AsioStream::~AsioStream() {
    (void)close();
}

// Asks the thread to stop, waits for it and hands the audio callback back; a second call gives
// null. The join makes the result readable without the lock. It must not be called from inside the
// audio callback: the thread waits for running callbacks to finish, and that one would be waiting
// for the thread.
CallbackPtr AsioStream::close() {
    if (!thread_) return nullptr;
    thread_->stop.store(true);
    if (thread_->thread.joinable()) thread_->thread.join();
    CallbackPtr back = std::move(thread_->result);
    thread_.reset();
    return back;
}

// Chooses the driver, starts its thread and waits for the first reply. Each failure carries the
// audio callback back to the caller. With no ASIO driver named in the configuration, the first
// registered one is used.
BasicResult<std::unique_ptr<AsioStream>, OpenFailure> open_asio_stream(AsioApi& api, const StreamConfig& config,
                                                                       CallbackPtr callback) {
    const std::vector<AsioDriver> drivers = find_asio_drivers(api);
    auto named = asio_driver_of(config);
    if (!named) return OpenFailure{named.error(), std::move(callback)};
    const AsioDriver* driver = nullptr;
    if (*named) {
        for (const AsioDriver& d : drivers) {
            if (d.name == **named) {
                driver = &d;
                break;
            }
        }
        if (!driver)
            return OpenFailure{DriverError::device(fmt::format("no ASIO driver {}", **named)), std::move(callback)};
    } else {
        if (drivers.empty()) return OpenFailure{DriverError::device("no ASIO driver"), std::move(callback)};
        driver = &drivers.front();
    }
    // Tests and takes the gate in one step, so of two simultaneous opens one gets through. The
    // checks above come first and can return without clearing it; on this return it belongs to the
    // other stream and stays set.
    if (asio_gate.exchange(true))
        return OpenFailure{DriverError::device("an ASIO stream is open already"), std::move(callback)};

    auto t = std::make_shared<AsioStream::Thread>();
    t->api = &api;
    t->callback = std::move(callback);
    t->config = config;
    t->driver = driver->name;
    t->clsid = driver->clsid;
    t->shared = std::make_shared<StreamShared>();
    try {
        t->thread = std::thread(asio_thread, t);
    } catch (const std::system_error& e) {
        asio_gate.store(false);
        // The thread never ran, so the callback is still in the job and nobody else would open the
        // gate again.
        return OpenFailure{DriverError::unsupported(fmt::format("no thread: {}", e.what())), std::move(t->callback)};
    }

    std::unique_lock lock(t->lock);
    t->changed.wait(lock, [&] { return t->reply.has_value() || t->ended; });
    if (t->reply && std::holds_alternative<StreamInfo>(*t->reply)) {
        // Copied under the lock while the thread runs on; from here the stream object is what
        // stops and joins it.
        StreamInfo info = std::get<StreamInfo>(*t->reply);
        lock.unlock();
        std::shared_ptr<StreamShared> shared = t->shared;
        return std::make_unique<AsioStream>(std::move(info), std::move(shared), std::move(t));
    }
    std::optional<Reply> reply = std::move(t->reply);
    lock.unlock();
    // Joined before the result is read: by then the thread has released the driver and put the
    // callback back.
    t->thread.join();
    CallbackPtr back = std::move(t->result);
    if (reply) return OpenFailure{std::get<DriverError>(*reply), std::move(back)};
    return OpenFailure{DriverError::unsupported("the ASIO thread went away"), std::move(back)};
}

}  // namespace ondrel::driver
