#pragma once
// The simulated engine: stands in for the engine host behind the same Transport when no host can
// be started, so every screen works without sound or an audio device. It keeps its own model of
// the engine (assets, the rig's blocks, levels, devices, source and clip player, recordings,
// metronome, voice takes), carries out the 41 commands with the engine's refusals, answers with
// the engine's messages, and delays every line by `delay` in each direction, so an answer arrives
// twice the delay after its request. Lines never overtake each other in either direction.
//
// Everything runs on the UI thread, on the injected clock: send() only schedules, and every
// request, message and clock tick runs later as its own event. A 40 ms clock moves players,
// recorders, looper tracks and the metronome and sends the watched meters, tuner and voice
// readings; it runs only while something needs it.
#include "app/engine/clock.hpp"
#include "app/engine/mock_rig.hpp"
#include "app/engine/mock_track.hpp"
#include "app/engine/transport.hpp"
#include "app/protocol/message.hpp"
#include "app/protocol/request.hpp"
#include "app/protocol/state.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace ondrel::app {

class MockEngine final : public Transport {
  public:
    static constexpr std::int64_t protocolVersion = 1;
    static constexpr std::size_t maxBlocks = 128;
    // The longest rig recording and voice take, in seconds: one that reaches it ends by itself,
    // and a loaded voice longer than a take is refused.
    static constexpr std::int64_t longestRecording = 30;
    static constexpr std::int64_t longestVoiceTake = 120;

    // The assets the engine starts with; those in the rig become its first blocks (ids 1, 2, ...).
    // Nothing runs until a request asks for it.
    explicit MockEngine(Clock& clock, const std::vector<MockSeed>& seeds = {}, QObject* parent = nullptr);
    ~MockEngine() override;

    void send(std::string_view line) override;
    QString description() const override { return QStringLiteral("mock engine"); }

    // The time every line waits in each direction; may change at any time.
    Millis delay() const { return lines_.delay(); }
    void setDelay(Millis delay) { lines_.setDelay(delay); }

    // What the engine would answer "get_state" with now.
    RigState state() const;
    // Whether the 40 ms clock is running.
    bool clockRunning() const { return clockRunning_; }

  private:
    struct VoicePlay {
        double from = 0;
        double to = 0;  // already limited to the take's length
        std::int64_t take = 0;
        bool looping = false;
    };
    struct Backing {
        std::string asset;
        double from = 0;  // from and to already limited to the track
        double to = 0;
        double speed = 1;
    };

    // Requests and messages.
    void receive(const std::string& line);
    void carryOut(const Command& command);
    void post(const Message& message);
    void changed();
    // The action, run only while this engine still exists.
    std::function<void()> guarded(std::function<void()> action) const;

    // Lookups that refuse.
    const MockAsset& asset(const std::string& id) const;
    std::size_t find(std::int64_t block) const;
    std::vector<Port> inputs() const;

    // The 41 commands.
    void handle(const Hello& c);
    void handle(const GetState& c);
    void handle(const Watch& c);
    void handle(const GetAsset& c);
    void handle(const Inspect& c);
    void handle(const SetAudio& c);
    void handle(const SetSource& c);
    void handle(const SetPlayer& c);
    void handle(const Record& c);
    void handle(const PutAsset& c);
    void handle(const AddBlock& c);
    void handle(const RemoveBlock& c);
    void handle(const MoveBlock& c);
    void handle(const SetAsset& c);
    void handle(const SetBypass& c);
    void handle(const Loop& c);
    void handle(const SetControl& c);
    void handle(const SetLaws& c);
    void handle(const SetOversampling& c);
    void handle(const SetInputMute& c);
    void handle(const SetCabinetsOff& c);
    void handle(const SetCalibration& c);
    void handle(const SetLevels& c);
    void handle(const SetMetronome& c);
    void handle(const PlayGuitar& c);
    void handle(const StopGuitar& c);
    void handle(const SeekGuitar& c);
    void handle(const LoopGuitar& c);
    void handle(const RecordVoice& c);
    void handle(const PlayVoice& c);
    void handle(const StopVoice& c);
    void handle(const PlayBacking& c);
    void handle(const StopBacking& c);
    void handle(const LoadVoice& c);
    void handle(const SetRig& c);
    void handle(const SetSnapshot& c);
    void handle(const SetMidiEnabled& c);
    void handle(const SetMidiMap& c);
    void handle(const SetMidiSnapshots& c);
    void handle(const MidiLearn& c);
    void handle(const MidiLearnCancel& c);

    // Whole rigs and snapshots: the checks refuse before anything changes, the puts then succeed.
    void checkSetup(const RigSetup& setup) const;
    void putSetup(const RigSetup& setup);
    void checkSnapshot(const Snapshot& snapshot) const;
    void putSnapshot(const Snapshot& snapshot);
    Block build(std::int64_t id, const std::string& asset, std::int64_t factor,
                const std::vector<Control>& kept) const;

    // The 40 ms clock.
    void run();
    void scheduleTick(Millis at, std::uint64_t generation);
    void advance();
    double inputLevel() const;
    Meters meters();
    Tuner tuner() const;

    // Voice takes and rig recordings.
    Voice voice() const;
    std::string keepVoice(const std::string& name, const std::vector<std::uint8_t>& wav);
    void endVoiceTake();
    void keepTake();
    void reportLater(std::int64_t take, double seconds, std::optional<VoiceTarget> target);

    Clock& clock_;
    LineClocks lines_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // callbacks check it: the engine may be gone

    std::optional<std::int64_t> activeSnapshot_;
    MockAssets assets_;
    std::vector<Block> blocks_;
    double inputDb_ = 0;
    double outputDb_ = 0;
    Metronome metronome_;
    double untilClick_ = 0;
    std::int64_t beat_ = 0;
    std::int64_t clicks_ = 0;
    std::optional<Click> lastClick_;
    std::mt19937_64 random_{7};
    std::int64_t revision_ = 0;
    std::int64_t nextBlockId_ = 1;
    bool clockRunning_ = false;
    std::uint64_t clockGeneration_ = 0;
    double time_ = 0;
    bool watchMeters_ = false;
    bool watchTuner_ = false;
    bool watchVoice_ = false;
    std::map<std::int64_t, std::vector<MockTrack>> tracks_;
    std::string inputDevice_ = "usb";
    bool inputMuted_ = false;
    bool cabinetsOff_ = false;
    std::optional<double> inputDbu_;
    std::string outputDevice_ = "usb";
    std::int64_t sampleRate_ = 48000;
    std::int64_t bufferSize_ = 128;
    Source source_ = PortSource{};
    double clipSeconds_ = 0;
    bool playing_ = false;
    bool looping_ = false;
    double clipPosition_ = 0;
    bool recording_ = false;
    double recorded_ = 0;
    std::vector<Take> takes_;
    bool singing_ = false;
    double singingSeconds_ = 0;
    std::optional<VoiceTarget> target_;
    std::map<std::int64_t, double> voiceTakes_;
    std::int64_t nextTake_ = 1;
    std::optional<VoicePlay> voicePlay_;
    double voicePosition_ = 0;
    std::optional<Backing> backing_;
    double backingPosition_ = 0;
};

// A mono sound read from a WAV file: integer PCM of 8, 16, 24 or 32 bits, floating point of 32 or
// 64 bits, or their extensible form, the channels averaged into one.
struct MockSound {
    std::vector<float> samples;
    std::int64_t rate = 0;

    // The largest absolute value of each window of rate / 100 samples (at least one), in order.
    std::vector<double> peaks() const;
};
// None for fewer than 24 bytes, a file that is not RIFF/WAVE, data before any fmt chunk, no
// channels, a rate below 1000 Hz or a sample format not listed above.
std::optional<MockSound> readMockWav(const std::vector<std::uint8_t>& bytes);

// The simulated voice take of `seconds` as a WAV file: the simulated singer as a sine at 8000 Hz.
std::vector<std::uint8_t> mockSungWav(double seconds);
// The rig recording of `seconds` as a WAV file: a plucked open string every half second at 22050 Hz.
std::vector<std::uint8_t> mockTakeWav(double seconds);
// The waveform peaks of a simulated voice take, one per 10 ms.
std::vector<double> mockVoicePeaks(double seconds);
// The seven singing styles every simulated report stands against; only "neutral" is a profile.
const std::vector<StyleStanding>& mockStyles();

}  // namespace ondrel::app
