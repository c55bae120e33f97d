#pragma once
// The app's one client of the engine. It numbers the requests, writes them to the transport,
// matches every "done" or "refused" to its request, and mirrors what the engine reports: the rig
// state by the revision rule, capabilities, meters, tuner and voice readings, voice takes and their
// reports, MIDI learning and activity, inspected blocks and fetched assets. Values the user sets on
// a control or on the levels show at once as pending values until the reply to their own request.
//
// The controller notifies (changed) once for every engine message it can read but the meters, and
// for the local changes its operations name. The meters (about thirty a second) have their own
// notifier (metersChanged), so that a view that shows none of them costs nothing while they flow;
// the protocol log has its own too (logChanges). Everything runs on the UI thread; operations
// that wait for the engine are coroutines, and other messages and operations run while they wait.
// Coroutine operations take their arguments by value, so nothing they were given has to outlive
// them; one still waiting for the engine when the controller is destroyed ends with ReplyLost.
//
// The controller outlives its engine. When the engine ends, every reply still awaited ends with
// ReplyLost and the mirror keeps what the user saw (the values still pending included), without
// the running takes, recordings and loops. While no engine runs, edits (to the rig, the levels,
// the settings, the MIDI mappings) change the mirror itself and are done at once, so that the
// screens and the session show them as they do any edit; whatever else is asked ends with
// ReplyLost at once. When a new engine takes over (Transport::renewed) the controller greets it,
// gives it everything the mirror holds (audio settings, assets, the rig, input, metronome, MIDI),
// and takes its state whole; edits made while it was being given the rig make it be given the rig
// once more, as it then stands. A block the new engine refuses is left out of the rig it is given
// (leftOut says which and why), so that the rest plays and the mirror shows what it holds.
//
// Every asset text the rig, or the snapshots that MIDI recalls, use is kept for a next engine, for
// as long as they use it, whatever way it came: operations that make the rig use an asset the
// engine may already hold keep its text (keep) whether or not they send it.
#include "app/engine/clock.hpp"
#include "app/engine/transport.hpp"
#include "app/protocol/message.hpp"
#include "app/protocol/request.hpp"
#include "app/protocol/state.hpp"
#include "app/rig/audio_moments.hpp"
#include "app/rig/library_item.hpp"
#include "app/rig/pending_reply.hpp"
#include "app/voice/take.hpp"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ondrel::app {

class AudioRoute;

// One protocol line: outgoing for what the app sent, incoming for what the engine wrote.
struct LogEntry {
    bool outgoing = false;
    std::string line;

    // The engine starts every meters line with {"type":"meters"; the log view hides those lines.
    bool isMeters() const;
};

// Where a block at a chain position goes after an edit: its new position, or none when the edit
// removed it.
using PositionRule = std::function<std::optional<std::int64_t>(std::int64_t position)>;

// The audio settings of set_audio; a value left out is taken from the mirrored state.
struct AudioChoice {
    std::optional<std::string> inputDevice = {};
    std::optional<std::string> outputDevice = {};
    std::optional<std::int64_t> sampleRate = {};
    std::optional<std::int64_t> bufferSize = {};
};

// The engine's own lowering of the output level, which it makes when the output would clip: the
// level the user had chosen and the level the engine set in its place.
struct OutputTrim {
    double chosen = 0;
    double trimmed = 0;
    friend bool operator==(const OutputTrim&, const OutputTrim&) = default;
};

// A block of the rig that a new engine was given and refused: its name and asset as the rig showed
// them, and the engine's reason (its English sentence).
struct LeftOut {
    std::string name;
    std::string asset;
    Reason reason = Reason::unsupported;
    std::string why;
    friend bool operator==(const LeftOut&, const LeftOut&) = default;
};

// Whether the command is an edit that the mirror takes while no engine runs, for the next engine
// to be given (anything else asked then ends with ReplyLost at once).
bool heldWhileDown(const Command& command);
// Whether the command changes what the session keeps of the rig (its blocks, levels, metronome,
// cabinets, the rig's MIDI mappings).
bool changesKeptRig(const Command& command);

class RigController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made at start by the studio, which gives it to the screens")
  public:
    static constexpr std::size_t logLimit = 400;
    static constexpr const char* client = "ondrel_studio 1.0.0";

    // Fetches a chosen capture and makes a library item of it (a capture switch's download).
    using LoadAction = std::function<QCoro::Task<LibraryItem>()>;
    // Keeps a fetched capture among the downloaded gear.
    using RememberAction = std::function<QCoro::Task<>(LibraryItem)>;

    // Asset texts kept for a next engine while the hold lives, whether or not they were sent: an
    // operation that makes the rig use an asset the engine may already hold takes one until the
    // engine has answered, and from then the rig's use keeps the text. Outliving the controller
    // is harmless.
    class AssetHold {
      public:
        AssetHold() = default;
        AssetHold(AssetHold&& other) noexcept;
        AssetHold& operator=(AssetHold&& other) noexcept;
        AssetHold(const AssetHold&) = delete;
        AssetHold& operator=(const AssetHold&) = delete;
        ~AssetHold();

      private:
        friend class RigController;
        using Counts = std::unordered_map<std::string, std::size_t>;
        void release();
        std::weak_ptr<Counts> counts_;
        std::vector<std::string> assets_;
    };

    // Listens to the transport's lines, then greets the engine at once ("hello" with id 1, then
    // "watch" after its "done"). Both transport and clock outlive the controller.
    RigController(Transport& transport, Clock& clock, QObject* parent = nullptr);
    // With the platform's audio route (none on this platform), kept for the whole run: the route,
    // not the engine's device list, then names the input device. The route outlives the controller.
    RigController(Transport& transport, Clock& clock, AudioRoute* route, QObject* parent = nullptr);
    ~RigController() override;
    RigController(const RigController&) = delete;
    RigController& operator=(const RigController&) = delete;

    // ---- requests and the mirror ----

    // Sends one command under the next id and returns its reply. With expected, a refusal is the
    // caller's to handle; otherwise its detail also becomes the refusal text. Does not notify, but
    // while no engine runs an edit that the mirror takes notifies at once (its reply is ready).
    // Throws WriteError (nothing sent, no id taken) when the command holds a number that is not finite.
    PendingReply request(Command command, bool expected = false);
    // The detail of the last refusal nobody has taken, cleared by taking it.
    std::optional<std::string> takeRefusal();
    std::optional<MidiLearned> takeLearned();
    // Input to output in ms: the sum of the last meters' latency parts, or an estimate from the
    // buffer size and the latency of the blocks that are not bypassed.
    double latencyMs() const;

    Transport& transport() const { return transport_; }
    // Whether an engine runs and holds everything the mirror shows: false from the end of an
    // engine until a new one has been given the rig back.
    bool engineLive() const { return live_; }
    // How the engine runs, as the transport tells (the screens' notices follow it).
    EngineRun engineRun() const { return transport_.run(); }
    // How many times a new engine was given the rig back.
    std::uint64_t revivals() const { return revivals_; }
    // Whether the audio devices were set in this run: the start-up audio dialog stands over the
    // screens until the user confirms them.
    bool audioSet() const { return audio_.has_value(); }
    // The audio devices, rate and buffer size the last session ran with, as it kept them (without
    // links): the start-up audio dialog offers them first, where the engine lists them. None when
    // no session told them.
    const std::optional<SetAudio>& sessionAudio() const { return sessionAudio_; }
    void setSessionAudio(std::optional<SetAudio> audio) {
        sessionAudio_ = std::move(audio);
        emit changed();
    }
    // How many asset texts are kept to give a next engine.
    std::size_t keptAssets() const { return puts_.size(); }
    // Whether the text of the asset is kept to give a next engine.
    bool keeps(const std::string& asset) const { return puts_.contains(asset); }
    // Keeps the assets' texts for a next engine (sends nothing), held while the result lives.
    AssetHold keep(std::vector<PutAsset> puts);
    // The blocks that new engines refused since the user last changed the rig (a change after the
    // restart that left them out ends it): empty when every restart gave back the whole rig.
    const std::vector<LeftOut>& leftOut() const { return leftOut_; }
    // The injected clock, for the timers of the models built on the controller.
    Clock& clock() const { return clock_; }
    const RigState& state() const { return state_; }
    const std::optional<Capabilities>& capabilities() const { return capabilities_; }
    const std::string& engineName() const { return engineName_; }
    // The last meters message; metersChanged tells of each new one.
    const Meters& meters() const { return meters_; }
    // The reading to show: a pitch holds for 2 s while the note decays.
    const Tuner& tuner() const { return tuner_; }
    const Tuner& lastTuner() const { return lastTuner_; }
    // How many meters and tuner messages have arrived: meters() and lastTuner() are overwritten in
    // place, so a follower tells a new message by a count that moved.
    std::uint64_t metersReceived() const { return metersReceived_; }
    std::uint64_t tunerReceived() const { return tunerReceived_; }
    const Voice& voice() const { return voice_; }
    // A voice message that told its audio moment, and that moment on the controller's clock
    // (seconds): from the meters' audio clock once a meters message told it, else its arrival.
    // Each is later than the one before.
    struct HeardVoice {
        Voice voice;
        double time = 0;
    };
    // The newest voice messages that told their moment, oldest first (at most two seconds' worth),
    // and how many such have been heard since the start: a reader tells the new ones by the count.
    const std::deque<HeardVoice>& heardVoices() const { return heardVoices_; }
    std::uint64_t voicesHeard() const { return voicesHeard_; }
    // The takes the engine reported, oldest first. They are the controller's own objects: the voice
    // shelves set a take's kept item and report on them, the take screens its annotations.
    const std::vector<std::shared_ptr<SungTake>>& sungTakes() const { return sungTakes_; }
    bool recordingVoice() const { return recordingVoice_; }
    bool tunerWatched() const { return tunerWatched_; }
    bool voiceWatched() const { return voiceWatched_; }
    bool tunerMute() const { return tunerMute_; }
    const std::optional<MidiTarget>& learning() const { return learning_; }
    // When the last "midi_activity" of each device arrived, on the controller's clock.
    const std::unordered_map<std::string, Millis>& midiSeen() const { return midiSeen_; }
    const std::unordered_map<MidiTarget, double>& pickups() const { return pickups_; }
    const std::unordered_map<std::string, std::string>& clipNames() const { return clipNames_; }
    // The assets of the loaded clips, in the order they were first loaded.
    const std::vector<std::string>& clipOrder() const { return clipOrder_; }
    const std::optional<AssetMessage>& lastAsset() const { return lastAsset_; }
    const std::unordered_map<std::string, Block>& inspected() const { return inspected_; }
    const std::deque<LogEntry>& log() const { return log_; }
    // Levels set and not yet confirmed; screens show them instead of the mirrored ones.
    const std::optional<std::pair<double, double>>& pendingLevels() const { return pendingLevels_; }
    // The output trim in force: from the engine's first lowering of the output until the user sets
    // an output level (back, or any other), keeps the trimmed one, or a preset or snapshot brings
    // levels of its own.
    const std::optional<OutputTrim>& outputTrim() const { return outputTrim_; }
    // The trim nobody has told of yet (a first lowering or a further one), cleared by taking it.
    std::optional<OutputTrim> takeTrim();
    // The trimmed level becomes the user's own.
    void keepTrim();
    // Sets the output level the user had chosen back.
    void undoTrim();
    // The mirrored rig as the user set it: with the chosen output level while a trim is in force.
    // What is kept (the session, presets, snapshots) is taken from it.
    Rig keptRig() const;

    // ---- rig editing ----

    // Adds the item at a position (none: the end). Puts the asset and tries once more when the
    // engine does not hold it; renumbers the rig's MIDI mappings once the block is in.
    QCoro::Task<> add(LibraryItem item, std::optional<std::int64_t> at = std::nullopt);
    QCoro::Task<> remove(Block block);
    // Moves a block to a position within the rig; anything else is ignored.
    void place(const Block& block, std::int64_t to);
    // Moves a block by a number of places, when it stays within the rig.
    void nudge(const Block& block, std::int64_t by);
    void setControl(const Block& block, std::int64_t control, double value);
    // The pending value of the control when there is one, else the block's own.
    double controlValue(const Block& block, std::int64_t control) const;
    // The block's index in the mirrored rig, or -1.
    std::int64_t positionOf(const Block& block) const;
    PendingReply setBypass(const Block& block, bool bypassed);
    PendingReply setOversampling(const Block& block, std::int64_t factor);
    // On: the block's own laws (nothing when it has none); off: no laws.
    void setLearned(const Block& block, bool learned);
    PendingReply loop(const Block& block, std::int64_t track, LoopAction action);
    QCoro::Task<> setVersion(Block block, LibraryItem item);
    // The block the engine builds from the item, asked once for the life of the app.
    QCoro::Task<std::optional<Block>> inspect(LibraryItem item);
    // The asset as the engine holds it; while no engine runs, as it was put for the next one.
    QCoro::Task<std::optional<AssetMessage>> fetchAsset(std::string asset);
    // Replaces a block's capture: none on success or when a newer switch of the block took over,
    // else the reason it failed. Never throws.
    QCoro::Task<std::optional<std::string>> switchCapture(Block block, LoadAction load,
                                                          RememberAction remember);
    bool switching(const Block& block) const;

    // ---- audio, voice, tuner and MIDI ----

    void setAudio(AudioChoice choice = {});
    PendingReply setSource(Source source);
    // Sends the WAV file as an asset, then makes it the rig's input.
    QCoro::Task<> loadClip(std::string name, std::vector<std::uint8_t> wav);
    std::string sourceName(const Source& source) const;
    void setLevels(std::optional<double> inputDb, std::optional<double> outputDb);
    // Keeps (or, with none, forgets) the level for the current input device and lets the engine follow.
    QCoro::Task<> setCalibration(std::optional<double> inputDbu);
    // The kept level of the current input device.
    std::optional<double> calibration() const;
    // Sends the current device's kept level when the engine holds another; one request at a time.
    QCoro::Task<> followCalibration();
    // With a route: the name of the route's selected input; else the engine's current input device.
    std::optional<std::string> inputDeviceName() const;
    AudioRoute* route() const { return route_; }
    const std::map<std::string, double>& calibrations() const { return calibrations_; }
    // Replaces the kept levels (the session's record); sends nothing.
    void setCalibrations(std::map<std::string, double> calibrations);
    bool calibrating() const { return calibrating_; }
    PendingReply setInputMute(bool muted);
    PendingReply setCabinetsOff(bool off);
    PendingReply setPlayer(std::optional<bool> playing, std::optional<bool> looping);
    PendingReply record(bool recording);
    // The WAV bytes of a recorded clip, or none when the engine does not send it.
    QCoro::Task<std::optional<std::vector<std::uint8_t>>> fetchTake(Take take);
    PendingReply setMetronome(Metronome metronome);
    // mute, while watching, takes the place of the user's tuner mute.
    void watchTuner(bool watched, std::optional<bool> mute = std::nullopt);
    void setTunerMute(bool mute);
    void watchVoice(bool watched);
    // None when the recording already is as asked.
    std::optional<PendingReply> recordVoice(bool recording, std::optional<VoiceTarget> target = std::nullopt);
    // The take the engine made of the file (one of sungTakes), or null when refused. Throws when the
    // engine answers "done" and has reported no take at all.
    QCoro::Task<std::shared_ptr<SungTake>> loadVoice(std::string name, std::vector<std::uint8_t> wav);
    PendingReply playVoice(const SungTake& take, double from, double to, bool looping = false);
    PendingReply stopVoice();
    // Forgets the takes (the engine keeps its own); not while a voice recording runs.
    void clearVoiceTakes();
    void learnMidi(const MidiTarget& target, MidiSet set);
    void cancelMidiLearn();
    PendingReply setMidiMappings(MidiSet set, std::vector<MidiMapping> mappings);
    PendingReply setMidiEnabled(const std::string& device, bool enabled);
    // The rig set's mapping of the target, else any set's, else none.
    std::optional<MidiMapping> mappingFor(const MidiTarget& target) const;
    std::vector<MidiMapping> midiMappings(MidiSet set) const;
    void forgetMidi(const MidiTarget& target);

    // The mappings with every block position renumbered by rule (dropped where it gives none);
    // targets without a position are copied as they are.
    static std::vector<MidiMapping> movedMappings(const std::vector<MidiMapping>& mappings,
                                                  const PositionRule& rule);
    // The rules of the chain edits: a block added at A, removed at R, moved from F to T.
    static PositionRule addingRule(std::int64_t at);
    static PositionRule removingRule(std::int64_t at);
    static PositionRule movingRule(std::int64_t from, std::int64_t to);

  signals:
    void changed();
    // A meters message arrived: it changes meters(), metersReceived() and latencyMs(), nothing else
    // that a view shows.
    void metersChanged();
    // A line was added to the protocol log.
    void logChanges();

  private:
    struct ControlKey {
        std::int64_t block = 0;
        std::int64_t control = 0;
        friend bool operator==(const ControlKey&, const ControlKey&) = default;
    };
    struct ControlKeyHash {
        std::size_t operator()(const ControlKey& key) const;
    };

    QCoro::Task<> _hello();
    // request, sent even while no engine is live (the revival's own requests).
    PendingReply _request(Command command, bool expected, bool always);
    // Keeps what a later engine must be told again and the mirror does not hold.
    void _remember(const Command& command);
    void _engineEnded();
    void _engineRenewed();
    QCoro::Task<> _revive(std::uint64_t generation);
    // What a new engine is told of the mirror `before`, each part once its replies are awaited:
    // the audio settings and the assets it was not given yet; the rig, with every block it refuses
    // left out, and where each block of `before` went; the rest (input,
    // metronome, MIDI, the rig's mappings following the blocks). Again: a later round, which also
    // tells what went back to the engine's defaults.
    std::vector<PendingReply> _replayAssets(const RigState& before, std::set<std::string>& given,
                                            std::optional<std::string>& toldAudio);
    struct RigReplay {
        PositionRule moved;
        std::vector<LeftOut> left;
    };
    QCoro::Task<RigReplay> _replayRig(RigState before, bool again);
    std::vector<PendingReply> _replaySettings(const RigState& before, bool again, const PositionRule& rule);
    // An edit made while no engine runs, taken by the mirror as the engine would take it: done,
    // or refused as the engine would refuse it (an asset it was never given, a full rig).
    Reply _applyWhileDown(std::int64_t id, const Command& command);
    class WhileDown;
    // The block the mirror shows for an asset before any engine built it: the inspected block when
    // there is one, else one made from the asset as it was put; none for an asset never put.
    std::optional<Block> _unbuiltBlock(const std::string& asset, std::int64_t id) const;
    // Only what the mirror still needs, what is held and the loaded clips stay in the asset cache.
    void _prunePuts();
    Watch _watchCommand() const;
    void _sendWatch();
    void _receive(const std::string& line);
    void _record(bool outgoing, std::string line);
    // The reply bookkeeping of "done" and "refused"; returns the reply to complete, if pending.
    std::optional<PendingReply> _answer(std::int64_t request, const Reply& reply);
    void _showTuner(const Tuner& reading);
    void _heardVoice(const Voice& voice);
    void _midiActivity(const MidiActivity& activity);
    void _voiceReport(const VoiceReport& report);
    void _refuse(const Refused& refused);
    PutAsset _putOf(const LibraryItem& item) const;
    QCoro::Task<> _move(Block block, std::int64_t from, std::int64_t to);
    void _moveMappings(const PositionRule& rule);

    Transport& transport_;
    Clock& clock_;
    AudioRoute* route_ = nullptr;

    RigState state_;
    std::optional<Capabilities> capabilities_;
    std::string engineName_;
    Meters meters_;
    Tuner tuner_;
    Tuner lastTuner_;
    std::uint64_t metersReceived_ = 0;
    std::uint64_t tunerReceived_ = 0;
    std::optional<Millis> lastPitchAt_;  // none: never (the epoch)
    bool tunerWatched_ = false;
    bool tunerMute_ = true;
    std::optional<bool> tunerMuteOverride_;
    Voice voice_;
    std::deque<HeardVoice> heardVoices_;
    std::uint64_t voicesHeard_ = 0;
    AudioMoments audioMoments_;
    bool voiceWatched_ = false;
    std::vector<std::shared_ptr<SungTake>> sungTakes_;
    bool recordingVoice_ = false;
    std::unordered_map<std::string, std::string> clipNames_;
    std::vector<std::string> clipOrder_;
    std::optional<AssetMessage> lastAsset_;
    std::unordered_map<std::string, Block> inspected_;
    std::optional<std::string> refusal_;
    std::optional<MidiLearned> learned_;
    std::optional<MidiTarget> learning_;
    std::unordered_map<std::string, Millis> midiSeen_;
    std::unordered_map<MidiTarget, double> pickups_;
    std::map<std::string, double> calibrations_;
    bool calibrating_ = false;
    std::unordered_map<std::int64_t, std::uint64_t> switches_;  // block id to ticket
    std::uint64_t switchCount_ = 0;
    std::deque<LogEntry> log_;

    bool live_ = true;
    std::uint64_t generation_ = 0;  // one per engine the controller has talked to
    std::uint64_t revivals_ = 0;
    std::optional<RigState> fresh_;  // the new engine's state while it is given the rig back
    bool editedWhileDown_ = false;   // the mirror took an edit since the replay began
    std::int64_t lastUnbuiltId_ = 0;  // block ids given while no engine runs go above every other
    // The assets put or kept, by asset id, for the next engine: what the mirror needs and what is held.
    std::map<std::string, PutAsset> puts_;
    std::shared_ptr<AssetHold::Counts> held_ = std::make_shared<AssetHold::Counts>();
    std::vector<LeftOut> leftOut_;
    std::optional<SetAudio> audio_;
    std::optional<SetAudio> sessionAudio_;
    std::optional<SetMidiSnapshots> midiSnapshots_;

    std::int64_t nextId_ = 1;
    std::unordered_map<std::int64_t, PendingReply> replies_;
    std::unordered_set<std::int64_t> expectedIds_;
    std::unordered_map<ControlKey, double, ControlKeyHash> pendingControls_;
    std::unordered_map<ControlKey, std::int64_t, ControlKeyHash> pendingControlIds_;
    std::unordered_map<std::int64_t, ControlKey> controlOfRequest_;  // set_control id to its control
    std::optional<std::pair<double, double>> pendingLevels_;
    std::optional<std::int64_t> pendingLevelsId_;
    // Requests that set levels of their own (set_levels, set_rig, set_snapshot) not yet answered:
    // a lower output level the engine reports meanwhile is theirs, not a trim.
    std::unordered_set<std::int64_t> levelRequests_;
    std::optional<OutputTrim> outputTrim_;
    bool trimUntold_ = false;
};

}  // namespace ondrel::app
