#pragma once
// Engine: the one record on the host's main thread of everything the app can see and change.
//
// Every command but "set_audio" reaches it through handle(); every tick asks it for reports. What
// must sound is never done here: the engine builds it and hands it to the audio thread as
// AudioMessages through the AudioShared record, with non-blocking pushes only. Everything in this
// class runs on the main thread.
#include <chrono>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ondrel-studio/audio.hpp"
#include "ondrel-studio/audio_shared.hpp"
#include "ondrel-studio/block_factory.hpp"
#include "ondrel-studio/live_voice.hpp"
#include "ondrel-studio/looper.hpp"
#include "ondrel-studio/midi.hpp"
#include "ondrel-studio/profile.hpp"
#include "ondrel-studio/protocol.hpp"
#include "ondrel-studio/voice_take.hpp"
#include "ondrel-studio/voice_take_pool.hpp"

namespace ondrel::engine {

namespace p = ondrel::protocol;

inline constexpr std::string_view engine_name = "ondrel-studio 0.1.0";
inline constexpr std::uint32_t max_blocks = 128;
inline constexpr std::uint32_t recording_seconds = 300;

// An asset the app has put, kept under its id.
struct Asset {
    std::string name;
    std::vector<p::Place> layout;
    std::string text;
    p::Finish finish;
    p::Format format = p::Format::netlist;
    p::Form form = p::Form::pedal;
};

// Why a command was refused: one reason and one English sentence, lower case, no final period.
struct Refusal {
    p::Reason reason = p::Reason::unsupported;
    std::string detail;
};

// The output of the rig being recorded for a take.
struct ClipRecording {
    std::vector<float> left;
    std::vector<float> right;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> gaps;  // reader scratch, emptied after each read
    std::uint64_t left_read = 0;
    std::uint64_t right_read = 0;
};

// The clip that replaces the live input.
struct ClipSource {
    SampleBuffer samples;
    double rate = 1;
};

// The backing track the engine holds for "play_backing", decoded once per asset.
struct BackingTrack {
    std::string asset;
    SampleBuffer samples;
    double rate = 1;
};

// The analysers that read the live input ring: the tuner, the strike detector and the live voice
// analyser. The signal-block side provides them; without them the engine sends no tuner or voice
// reports.
class InputAnalysers {
public:
    struct Pitch {
        std::optional<float> hertz;
        float level = 0;
        std::uint64_t middle = 0;  // the input ring's count at the middle of the stretch analysed
    };
    virtual ~InputAnalysers() = default;
    // Made again for a rate: at construction and at every change of the sample rate.
    virtual void prepare(double rate) = 0;
    virtual Pitch detect(const SampleRing& input) = 0;
    // Age in seconds of the latest strike, if any.
    virtual std::optional<float> strike(const SampleRing& input) = 0;
    // The input ring's count at the latest strike found, if any.
    virtual std::optional<std::uint64_t> struck_at() const { return std::nullopt; }
    // Only input written from position on counts as strikes.
    virtual void resync_strikes(std::uint64_t position) = 0;
    // A fresh live voice analyser for the rate.
    virtual void restart_voice(double rate) = 0;
    virtual std::optional<LiveVoice::Reading> push_voice(std::span<const float> samples) = 0;
};

// The two lists a request produces: the events are written first, then the replies.
struct Handled {
    std::vector<p::Message> events;
    std::vector<p::Message> replies;
};

inline constexpr const char* level_sentence = "a level is a number of decibels";

// Levels are usable when they and the gains they give (with the calibration factor) are finite.
bool levels_usable(float input_db, float output_db, std::optional<float> input_dbu);

class Engine {
public:
    // rate must be finite and above 0 (a programming error otherwise: the program ends). Without a
    // take analyser, voice takes are kept and played but never analysed: no "voice_report" comes.
    explicit Engine(double rate, std::unique_ptr<InputAnalysers> analysers = nullptr,
                    std::shared_ptr<const TakeAnalyser> take_analyser = nullptr);
    // Voice takes analysed by the caller's workers, which may outlive the engine: the caller drains
    // them before another engine shares them.
    Engine(double rate, std::unique_ptr<InputAnalysers> analysers, std::shared_ptr<TakeAnalysisPool> analysis);
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The audio-thread state made with the engine, for a stream to own; once.
    AudioState take_audio_state();

    // Runs one request: its events, then its replies ending with exactly one "done" or "refused".
    Handled handle(const p::Request& request);
    // Carries out one command; the request frame and MIDI input call it.
    std::optional<Refusal> execute(const p::Command& command, std::vector<p::Message>& events,
                                   std::vector<p::Message>& replies);

    // Flushes the outbox into the message queue in order, keeping what does not fit, and frees what
    // the audio thread handed back. With no stream holding the shared record, nothing can drain the
    // queue: then every waiting message is freed here instead of piling up.
    void pump();

    // The device part of the io, from the host. One "state" message.
    std::vector<p::Message> set_io(p::Io io);
    // A new sample rate: a new shared record and everything sent again. The caller stops the old
    // stream first and starts a new one with the returned state. rate must be finite and above 0.
    AudioState set_format(double rate);

    p::RigState state() const;
    p::Capabilities capabilities() const;
    // Raises the revision and gives one "state" message.
    std::vector<p::Message> state_message();

    // Tick reports.
    p::Meters meters();
    std::uint32_t chain_latency() const;
    std::optional<p::Message> tuner();
    std::vector<p::Message> events();
    std::optional<p::Message> voice_pitch();
    std::vector<p::Message> take_progress();

    // MIDI: the ports the host sees; one "state" message when the list changed. Every call makes
    // the next output send all feedback again.
    std::vector<p::Message> set_midi_ports(const std::vector<p::MidiDevice>& devices);
    // The controllers on these ports came (back) on them: the next output sends them everything again.
    void resend_midi_to(const std::vector<std::string>& ports);
    // The controller profiles, in the order they were read; they replace the ones held before.
    void set_midi_profiles(std::vector<MidiProfile> profiles);
    const std::vector<MidiProfile>& midi_profiles() const { return midi_mapper_.profiles; }
    // What one incoming delivery caused: messages always written, and "midi_activity" messages
    // written only while the app watches MIDI.
    struct MidiResult {
        std::vector<p::Message> messages;
        std::vector<p::Message> activity;
    };
    // Times are measured from the host's MIDI clock.
    MidiResult midi_input(std::string_view port, std::span<const std::uint8_t> bytes,
                          std::uint64_t seconds, std::uint32_t nanoseconds);
    // The state of every looper track of the rig.
    LoopStates loop_states() const;
    const MidiMapper& midi_mapper() const { return midi_mapper_; }
    const p::Midi& midi() const { return midi_; }
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> midi_output(std::uint64_t seconds,
                                                                              std::uint32_t nanoseconds);

    // Ends the output recording and keeps it as a take; true when a take was kept.
    bool export_take();

    // Voice takes (voice_take_engine.cpp). start_take does nothing while a take records (the
    // running take keeps its own target); the target must have passed check_voice_target.
    void start_take(std::optional<p::VoiceTarget> target);
    // Ends the take in progress: its "voice_take" message, or none when no take records. With
    // takes finishing in the background, the take's WAV text, asset id and peaks are made on a
    // thread of its own instead and no message comes here: finished_take hands the take back.
    std::optional<p::Message> finish_take();
    void finish_takes_in_background(bool on) { background_finish_ = on; }
    // A take's end is being made off the main thread; it is not kept yet.
    bool take_finishing() const { return finishing_.has_value(); }
    // Waits at most until `until` for the take being finished; once it is ready, keeps it as
    // finish_take would have and gives its "voice_take" message.
    std::optional<p::Message> finished_take(std::chrono::steady_clock::time_point until);
    std::variant<p::VoiceTake, Refusal> load_voice(const std::string& name, std::string_view wav);
    std::optional<Refusal> play_voice(std::uint32_t take, float from, float to, bool looping);
    void stop_voice();
    bool take_recording() const { return voice_recording_.has_value(); }
    const std::deque<KeptTake>& voice_takes() const { return voice_takes_; }

    // Read access for the host and for tests.
    std::uint64_t revision() const { return revision_; }
    double rate() const { return rate_; }
    const p::Io& io() const { return io_; }
    const p::Rig& rig() const { return rig_; }
    std::size_t outbox_size() const { return outbox_.size(); }
    const std::shared_ptr<AudioShared>& shared() const { return shared_; }
    bool has_asset(const std::string& id) const { return assets_.count(id) != 0; }

private:
    std::optional<Refusal> find_asset(const std::string& id, const Asset*& out) const;
    std::optional<Refusal> find_block(std::uint32_t id, std::size_t& position) const;

    // Rig blocks (engine_rig.cpp).
    BuildOutcome build_block(p::Format format, std::string_view text, std::uint32_t oversampling,
                             const std::vector<p::Control>* stored, const LearnedLaws* laws) const;
    std::optional<LearnedLaws> block_laws(std::size_t position) const;
    std::optional<Refusal> add_block(std::uint32_t at, const std::string& asset);
    std::optional<Refusal> rebuild_block(std::size_t position);
    bool needs_twin(std::size_t position, bool stereo) const;
    void refresh_twins();
    std::uint8_t remove_block(std::size_t position);
    void register_slot(std::size_t position, BlockSlot& slot);
    std::optional<Refusal> set_rig(const p::RigSetup& setup);
    std::optional<Refusal> check_snapshot(const p::Snapshot& snapshot) const;
    void apply_snapshot(const p::Snapshot& snapshot);
    void apply_controls(std::size_t position, const std::vector<p::Control>& controls);
    void queue(AudioMessage message);
    void send_levels();
    void send_order();
    void send_metronome();
    void set_clip(std::optional<ClipSource> clip);
    void feed_recording();
    void release_asset(const std::string& id);
    p::VoiceTake spawn_analysis(std::vector<float> samples, double rate, std::optional<std::string> name,
                                std::optional<p::VoiceTarget> target);
    p::VoiceTake keep_take(std::uint32_t number, PackedTake packed, double rate, std::optional<std::string> name,
                           const std::optional<p::VoiceTarget>& target);
    void update_input_ring();

    // What carrying out one command gives: events (a new state, a control moved, a take) and
    // replies to the request (an asset, the state asked for).
    struct Said {
        std::vector<p::Message>& events;
        std::vector<p::Message>& replies;
    };
    // One handler per command; execute visits the command with them, so a command without its
    // own handler does not compile. A handler gives a refusal, or nothing once it is carried out.
    // (engine_commands.cpp)
    std::optional<Refusal> carry_out(const p::Command::Hello& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::GetState& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::Watch& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::GetAsset& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::Inspect& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::SetAudio& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::SetSource& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::SetPlayer& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::Record& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::PutAsset& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::SetInputMute& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::SetCabinetsOff& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::SetLevels& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::SetMetronome& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::PlayGuitar& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::StopGuitar& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::SeekGuitar& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::LoopGuitar& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::RecordVoice& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::PlayVoice& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::StopVoice& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::PlayBacking& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::StopBacking& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::LoadVoice& c, Said& said);
    // (engine_rig.cpp)
    std::optional<Refusal> carry_out(const p::Command::AddBlock& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::RemoveBlock& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::MoveBlock& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::SetAsset& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::SetBypass& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::Loop& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::SetControl& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::SetLaws& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::SetOversampling& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::SetCalibration& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::SetRig& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::SetSnapshot& c, Said& said);
    // (engine_midi.cpp)
    std::optional<Refusal> carry_out(const p::Command::SetMidiEnabled& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::SetMidiMap& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::SetMidiSnapshots& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::MidiLearn& c, Said& said);
    std::optional<Refusal> carry_out(const p::Command::MidiLearnCancel& c, Said& said);
    std::optional<Refusal> set_source(const p::Command::SetSource& c);
    MidiView midi_view() const;
    void midi_recall(const p::Command::SetSnapshot& recall, std::vector<p::Message>& events);
    void midi_learned(MidiAction::Learned learned, std::vector<p::Message>& events);

    p::Io io_;
    p::Rig rig_;
    p::Midi midi_;
    p::Metronome metronome_;
    std::uint32_t metronome_revision_ = 0;  // of the click settings last sent to the audio thread
    std::uint32_t backing_revision_ = 0;    // of the backing start last sent to the audio thread
    std::uint64_t revision_ = 0;
    std::deque<AudioMessage> outbox_;
    std::vector<std::uint8_t> slots_;
    std::vector<std::uint8_t> running_;
    std::vector<std::uint8_t> twinned_;
    std::uint32_t next_block_id_ = 1;
    std::map<std::uint8_t, std::shared_ptr<LooperMeter>> loop_meters_;
    std::unique_ptr<InputAnalysers> analysers_;
    std::vector<float> live_buffer_;
    bool midi_available_ = false;
    MidiMapper midi_mapper_;
    // The voice take being recorded, none while none records.
    std::optional<std::vector<float>> voice_recording_;
    Gaps take_gaps_;
    std::optional<p::VoiceTarget> voice_target_;
    std::uint64_t voice_read_ = 0;
    std::uint32_t next_voice_take_ = 1;
    std::deque<KeptTake> voice_takes_;  // oldest first
    std::optional<ClipRecording> clip_recording_;
    std::shared_ptr<AudioShared> shared_;
    std::optional<AudioState> first_state_;
    std::map<std::string, Asset> assets_;
    double rate_ = 48000;
    std::uint64_t live_read_ = 0;
    std::optional<ClipSource> clip_source_;
    std::optional<BackingTrack> backing_;
    std::uint32_t levels_generation_ = 0;
    std::uint32_t play_generation_ = 0;
    std::uint32_t next_take_number_ = 1;
    bool guitar_loaded_ = false;
    bool watch_tuner_ = false;
    bool watch_voice_ = false;
    bool mute_while_tuning_ = false;
    bool backing_playing_ = false;
    // A recorded take whose end is being made off the main thread.
    struct FinishingTake {
        std::uint32_t number = 0;
        double rate = 0;
        std::optional<p::VoiceTarget> target;
        std::vector<std::pair<float, float>> gaps;
        std::future<PackedTake> packed;
    };
    std::optional<FinishingTake> finishing_;
    bool background_finish_ = false;
    // Last, so that its workers are joined before anything else of the engine goes.
    std::shared_ptr<TakeAnalysisPool> analysis_;
};

// The rate as the io shows it: the nearest integer, halves away from zero, within 0..4294967295.
std::uint32_t whole_rate(double rate);

// A number as refusal details write it: the shortest decimal that reads back as the same value,
// never with an exponent, whole numbers without a point, "NaN", "inf" or "-inf" when not finite.
std::string plain_number(float value);
std::string plain_number(double value);

}  // namespace ondrel::engine
