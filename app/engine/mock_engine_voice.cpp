// The simulated engine's voice half: the live voice readings of the simulated singer, voice takes
// and rig recordings stored as WAV assets, loaded voices, and the made-up report that follows
// every take by 400 ms. Everything is deterministic: the same take length and target always give
// the same take and report.
#include "app/engine/asset_id.hpp"
#include "app/engine/mock_engine.hpp"
#include "app/engine/mock_voice.hpp"
#include "app/engine/wav.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace ondrel::app {
namespace {

constexpr Millis reportAfter{400};

// Throws, so a handler that calls this after a failed check may use the checked value on the next
// line. The handlers below check before they change state, so a refusal leaves the engine as it
// was.
[[noreturn]] void refuseVoice(Reason reason, std::string detail) {
    throw MockRefusal{reason, std::move(detail)};
}

double hertzOf(double midi) {
    return 440 * std::pow(2.0, (midi - 69) / 12);
}

// Little-endian. Each byte is widened to unsigned before its shift, since a byte of 0x80 or more
// shifted by 24 would not fit a signed int. The index is unchecked: the caller makes sure that
// four bytes follow `at`.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

bool idAt(const std::vector<std::uint8_t>& b, std::size_t at, const char* id) {
    return std::memcmp(b.data() + at, id, 4) == 0;
}

// One sample of the given encoding at `at`, scaled to nominally -1..1.
double sampleAt(const std::vector<std::uint8_t>& b, std::size_t at, bool floating, int bits) {
    if (floating) {
        if (bits == 32) {
            const std::uint32_t raw = le32(b, at);
            float value = 0;
            std::memcpy(&value, &raw, sizeof value);
            return value;
        }
        const std::uint64_t raw =
            static_cast<std::uint64_t>(le32(b, at)) | static_cast<std::uint64_t>(le32(b, at + 4)) << 32;
        double value = 0;
        std::memcpy(&value, &raw, sizeof value);
        return value;
    }
    switch (bits) {
        case 8:
            // 8-bit WAV samples are unsigned with silence at 128, so 0 gives -1 and 255 gives
            // about 0.992; the wider integer formats are signed.
            return (static_cast<double>(b[at]) - 128) / 128;
        case 16:
            return static_cast<std::int16_t>(le16(b, at)) / 32768.0;
        case 24: {
            std::int32_t v = static_cast<std::int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16);
            // Extends the sign of the 24-bit value: bytes 00 00 80 read as 8388608, become
            // -8388608 and scale to -1.
            if (v & 0x800000) v -= 0x1000000;
            return v / 8388608.0;
        }
        default:
            return static_cast<std::int32_t>(le32(b, at)) / 2147483648.0;
    }
}

}  // namespace

std::vector<double> MockSound::peaks() const {
    // A window is 10 ms, 441 samples at 44100 Hz, which gives about 100 peaks a second as in
    // mockVoicePeaks. The minimum of 1 keeps the loop below moving at very low rates. The last
    // window may be shorter.
    const auto window =
        static_cast<std::size_t>(std::max<long long>(1, std::llround(static_cast<double>(rate) / 100)));
    std::vector<double> out;
    for (std::size_t start = 0; start < samples.size(); start += window) {
        double peak = 0;
        for (std::size_t i = start; i < std::min(samples.size(), start + window); ++i)
            peak = std::max(peak, static_cast<double>(std::abs(samples[i])));
        out.push_back(peak);
    }
    return out;
}

// Walks the RIFF chunks from byte 12, remembers the format from "fmt " and returns at the first
// "data" chunk, mixed down to one channel. None means a damaged header, an encoding sampleAt
// cannot read, or no "data" chunk at all.
std::optional<MockSound> readMockWav(const std::vector<std::uint8_t>& b) {
    if (b.size() < 24 || !idAt(b, 0, "RIFF") || !idAt(b, 8, "WAVE")) return std::nullopt;
    std::optional<int> channels;
    std::int64_t rate = 0;
    int bits = 0;
    bool floating = false;
    bool known = false;
    for (std::size_t p = 12; p + 8 <= b.size();) {
        const std::uint32_t size = le32(b, p + 4);
        const std::size_t body = p + 8;
        if (idAt(b, p, "fmt ")) {
            if (body + 16 > b.size()) return std::nullopt;
            std::uint16_t tag = le16(b, body);
            channels = le16(b, body + 2);
            rate = le32(b, body + 4);
            bits = le16(b, body + 14);
            // The extensible format keeps its real encoding in the sub-format, so the tag is
            // replaced before it is tested.
            if (tag == 0xFFFE) {
                if (body + 26 > b.size()) return std::nullopt;
                tag = le16(b, body + 24);  // the first two bytes of the sub-format
            }
            floating = tag == 3;
            known = (tag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
                    (tag == 3 && (bits == 32 || bits == 64));
        } else if (idAt(b, p, "data")) {
            // The format has to come before the data, or there is no way to cut the bytes into
            // samples. These checks also keep `frame` above zero for the division below.
            if (!channels || *channels == 0 || rate < 1000 || !known) return std::nullopt;
            // A chunk may claim more bytes than the file holds, as in a recording that was cut
            // off; what is there is read, and an incomplete last frame is dropped.
            const std::size_t present = std::min<std::size_t>(size, b.size() - body);
            const std::size_t width = static_cast<std::size_t>(bits / 8);
            const std::size_t frame = width * static_cast<std::size_t>(*channels);
            MockSound sound;
            sound.rate = rate;
            sound.samples.reserve(present / frame);
            for (std::size_t at = body; at + frame <= body + present; at += frame) {
                double sum = 0;
                for (std::size_t c = 0; c < static_cast<std::size_t>(*channels); ++c)
                    sum += sampleAt(b, at + c * width, floating, bits);
                sound.samples.push_back(static_cast<float>(sum / *channels));
            }
            return sound;
        }
        // Chunks are padded to an even length: one of 5 bytes whose body starts at 44 is followed
        // by the next chunk at 50.
        p = body + size + (size % 2);
    }
    return std::nullopt;
}

std::vector<std::uint8_t> mockSungWav(double seconds) {
    const auto n = static_cast<std::size_t>(std::max(0.0, std::round(seconds * 8000)));
    std::vector<double> samples(n, 0.0);
    double phase = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::optional<double> pitch = mockSung(static_cast<double>(i) / 8000);
        if (!pitch) continue;
        // The phase is summed step by step instead of computed from the time, so the wave stays
        // continuous when the pitch changes. Through a rest it stands still and the samples stay
        // zero.
        phase += 2 * std::numbers::pi * hertzOf(*pitch) / 8000;
        samples[i] = 0.3 * std::sin(phase);
    }
    return wavOf(samples, 8000);
}

std::vector<std::uint8_t> mockTakeWav(double seconds) {
    static constexpr std::array<double, 4> strings = {82.41, 110.0, 146.83, 196.0};
    const auto n = static_cast<std::size_t>(std::max(0.0, std::round(seconds * 22050)));
    std::vector<double> samples(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 22050;
        // Moves to the next frequency every 0.5 s and starts over after 2 s. At 0.7 s the index is
        // 1, so 110 Hz sounds, 0.2 s into its decay.
        const double f =
            strings[static_cast<std::size_t>(static_cast<std::int64_t>(std::floor(t / 0.5)) % 4)];
        samples[i] = 0.5 * std::exp(-4 * std::fmod(t, 0.5)) * std::sin(2 * std::numbers::pi * f * t);
    }
    return wavOf(samples, 22050);
}

// Computes the peaks straight from mockSung instead of measuring the WAV. The values lie around
// the 0.01 and 0.3 that voice() gives for rest and singing. Where there is a pitch at 0.02 s, the
// rise scales the peak by 0.4.
std::vector<double> mockVoicePeaks(double seconds) {
    const auto count = static_cast<std::int64_t>(std::max(0.0, std::round(seconds * 100)));
    std::vector<double> peaks;
    peaks.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / 100;
        if (!mockSung(t)) {
            peaks.push_back(0.01);
            continue;
        }
        // A 50 ms rise at the start of each note.
        peaks.push_back((0.3 + 0.05 * std::sin(static_cast<double>(i) / 7)) *
                        std::min(1.0, std::fmod(t, 1.2) / 0.05));
    }
    return peaks;
}

const std::vector<StyleStanding>& mockStyles() {
    static const std::vector<StyleStanding> styles = [] {
        std::vector<StyleStanding> out;
        for (const char* name :
             {"classical", "pop", "rock", "soul-blues", "jazz", "musical-theatre", "neutral"})
            out.push_back(StyleStanding{name, std::string_view(name) == "neutral", {}});
        return out;
    }();
    return styles;
}

Voice MockEngine::voice() const {
    const std::optional<double> pitch = mockSung(time_);
    if (!pitch) return Voice{std::nullopt, 0.0, 0.01, std::nullopt};
    return Voice{hertzOf(*pitch), 0.95, 0.3, std::nullopt};
}

std::string MockEngine::keepVoice(const std::string& name, const std::vector<std::uint8_t>& wav) {
    std::string text = base64Of(wav);
    std::string id = assetIdOf(text);
    // The id is taken before the text is moved away. Storing the same sound again replaces the
    // entry under that id, so the later name stays.
    assets_[id] = MockAsset{Finish{}, Form::pedal, Format::wav, {}, name, std::move(text)};
    return id;
}

void MockEngine::reportLater(std::int64_t take, double seconds, std::optional<VoiceTarget> target) {
    // The target travels inside the callback because endVoiceTake clears the engine's own copy
    // before the report is due.
    clock_.at(clock_.now() + reportAfter, guarded([this, take, seconds, target = std::move(target)] {
                  post(VoiceReport{take, mockVoiceReport(seconds, target), mockStyles()});
              }));
}

void MockEngine::endVoiceTake() {
    singing_ = false;
    std::optional<VoiceTarget> target = std::move(target_);
    // A moved-from optional still counts as set, so it needs the reset to leave no target behind.
    target_.reset();
    const std::int64_t take = nextTake_++;
    // Rounded once to 10 ms, 3.14159 s to 3.14, and then used for the stored length, the WAV, the
    // peaks and the report, so that they agree.
    const double seconds = std::round(singingSeconds_ * 100) / 100;
    voiceTakes_[take] = seconds;
    const std::string id = keepVoice("Voice take " + std::to_string(take), mockSungWav(seconds));
    post(VoiceTake{take, seconds, mockVoicePeaks(seconds), std::nullopt, {}, id});
    reportLater(take, seconds, std::move(target));
}

void MockEngine::keepTake() {
    recording_ = false;
    // The same rounding as in mockTakeWav, so the listed length is exactly that of the stored
    // samples. `recorded_` is cleared last because the WAV is made from it.
    const auto samples = static_cast<double>(std::llround(recorded_ * 22050));
    const std::string name = "Take " + std::to_string(takes_.size() + 1);
    const std::string id = keepVoice(name, mockTakeWav(recorded_));
    takes_.push_back(Take{id, name, samples / 22050});
    recorded_ = 0;
}

void MockEngine::handle(const RecordVoice& c) {
    // Checked even while a take is running, and before anything changes. After that, a second
    // start keeps the running take and its target, and a stop without a take does nothing.
    if (c.recording && c.target) {
        if (const std::optional<std::string> bad = badTarget(*c.target)) refuseVoice(Reason::unsupported, *bad);
    }
    if (c.recording && !singing_) {
        singing_ = true;
        singingSeconds_ = 0;
        target_ = c.target;
    } else if (!c.recording && singing_) {
        endVoiceTake();
    }
}

void MockEngine::handle(const PlayVoice& c) {
    const auto take = voiceTakes_.find(c.take);
    if (take == voiceTakes_.end())
        refuseVoice(Reason::unsupported, "no take " + std::to_string(c.take) + " of the voice");
    // An end past the take is cut to its length: 1 to 5 s of a 3 s take plays 1 to 3 s. The
    // negated comparison below refuses an empty range and also NaN.
    const double end = std::min(c.to, take->second);
    if (c.from < 0 || !(c.from < end))
        refuseVoice(Reason::unsupported, "nothing of take " + std::to_string(c.take) + " there");
    voicePlay_ = VoicePlay{c.from, end, c.take, c.looping};
    voicePosition_ = c.from;
}

void MockEngine::handle(const StopVoice&) {
    voicePlay_.reset();
}

// Every check comes before the take number is drawn, so a refused load uses up no number and
// stores nothing. The asset keeps the bytes as given; the mono mix serves only for the length and
// the peaks.
void MockEngine::handle(const LoadVoice& c) {
    const std::optional<std::vector<std::uint8_t>> bytes = bytesOfBase64(c.wav);
    if (!bytes) refuseVoice(Reason::badAsset, "not base64");
    const std::optional<MockSound> sound = readMockWav(*bytes);
    if (!sound || sound->samples.size() < 2) refuseVoice(Reason::badAsset, "no sound in it");
    const double seconds = static_cast<double>(sound->samples.size()) / static_cast<double>(sound->rate);
    if (seconds > longestVoiceTake)
        refuseVoice(Reason::unsupported,
               std::to_string(std::llround(seconds)) + " s is longer than a take may be");
    const std::int64_t take = nextTake_++;
    voiceTakes_[take] = seconds;
    const std::string id = keepVoice(c.name, *bytes);
    post(VoiceTake{take, seconds, sound->peaks(), c.name, {}, id});
    reportLater(take, seconds, std::nullopt);
}

}  // namespace ondrel::app
