// The request path, the handling of every engine message and the mirror of the engine's state.
// The rig editing operations are in rig_editing.cpp, the audio, voice, tuner and MIDI ones in
// rig_devices.cpp.
#include "app/rig/rig_controller.hpp"

#include <QDebug>

#include <algorithm>
#include <exception>
#include <memory>
#include <string_view>
#include <type_traits>

namespace ondrel::app {

namespace {

// How long a pitch stays on the tuner after the readings lose it.
constexpr Millis pitchHold{2000};
// Voice messages kept for the readers that poll them: two seconds at thirty a second.
constexpr std::size_t heardVoicesKept = 64;

double secondsOf(Millis time) { return static_cast<double>(time.count()) / 1000.0; }

}  // namespace

bool LogEntry::isMeters() const {
    return std::string_view(line).starts_with(R"({"type":"meters")");
}

std::size_t RigController::ControlKeyHash::operator()(const ControlKey& key) const {
    std::size_t seed = std::hash<std::int64_t>{}(key.block);
    hashCombine(seed, std::hash<std::int64_t>{}(key.control));
    return seed;
}

RigController::RigController(Transport& transport, Clock& clock, QObject* parent)
    : RigController(transport, clock, nullptr, parent) {}

RigController::RigController(Transport& transport, Clock& clock, AudioRoute* route, QObject* parent)
    : QObject(parent), transport_(transport), clock_(clock), route_(route) {
    connect(&transport_, &Transport::incoming, this, [this](const std::string& line) { _receive(line); });
    connect(&transport_, &Transport::ended, this, &RigController::_engineEnded);
    connect(&transport_, &Transport::renewed, this, &RigController::_engineRenewed);
    connect(&transport_, &Transport::runChanged, this, &RigController::changed);
    _hello();
}

RigController::~RigController() {
    // Operations still waiting for the engine end with ReplyLost (while every member is still
    // here) instead of staying suspended for ever.
    while (!replies_.empty()) {
        std::unordered_map<std::int64_t, PendingReply> waiting = std::move(replies_);
        replies_.clear();
        for (auto& [id, reply] : waiting) reply.abandon();
    }
}

QCoro::Task<> RigController::_hello() {
    PendingReply greeting = request(Hello{.protocol = 1, .client = client});
    try {
        const Reply reply = co_await greeting;
        if (isDone(reply)) _sendWatch();
    } catch (const ReplyLost&) {
        // the controller went before the engine greeted
    }
}

Watch RigController::_watchCommand() const {
    return Watch{.meters = true,
                 .tuner = tunerWatched_,
                 .mute = tunerMuteOverride_.value_or(tunerMute_),
                 .voice = voiceWatched_,
                 .midi = capabilities_ && capabilities_->midi};
}

void RigController::_sendWatch() {
    request(_watchCommand());
}

PendingReply RigController::request(Command command, bool expected) {
    return _request(std::move(command), expected, false);
}

PendingReply RigController::_request(Command command, bool expected, bool always) {
    const std::int64_t id = nextId_;
    // Written before anything is kept, so a command that cannot be written leaves no trace.
    std::string line = Request{id, command}.toLine();
    ++nextId_;
    _remember(command);
    // The user changes the rig that a new engine took only in part: that rig is now the one to keep.
    if (!always && !leftOut_.empty() && changesKeptRig(command)) leftOut_.clear();
    // A preset or snapshot brings its own levels: a trim of the levels before is over (a new
    // engine given the rig back keeps it).
    if (!always && (std::holds_alternative<SetRig>(command) || std::holds_alternative<SetSnapshot>(command))) {
        outputTrim_.reset();
        trimUntold_ = false;
    }
    if (!live_ && !always) {
        PendingReply reply;
        if (!heldWhileDown(command)) {
            reply.abandon();
            return reply;
        }
        Reply taken = _applyWhileDown(id, command);
        if (const Refused* refused = refusalOf(taken); refused && !expected) refusal_ = refused->detail;
        reply.complete(std::move(taken));
        emit changed();
        return reply;
    }
    if (expected) expectedIds_.insert(id);
    const bool setsLevels = std::holds_alternative<SetLevels>(command) || std::holds_alternative<SetRig>(command) ||
                            std::holds_alternative<SetSnapshot>(command);
    if (setsLevels) levelRequests_.insert(id);
    PendingReply reply;
    replies_.emplace(id, reply);
    _record(true, line);
    transport_.send(line);
    return reply;
}

void RigController::_record(bool outgoing, std::string line) {
    log_.push_back(LogEntry{outgoing, std::move(line)});
    while (log_.size() > logLimit) log_.pop_front();
    emit logChanges();
}

std::optional<std::string> RigController::takeRefusal() {
    return std::exchange(refusal_, std::nullopt);
}

std::optional<MidiLearned> RigController::takeLearned() {
    return std::exchange(learned_, std::nullopt);
}

void RigController::_refuse(const Refused& refused) {
    refusal_ = refused.detail;
    emit changed();
}

void RigController::_receive(const std::string& line) {
    _record(false, line);
    std::optional<Message> read;
    try {
        read = Message::fromLine(line);
    } catch (const std::exception&) {
        return;  // not a message: logged, nothing else
    }
    const Message& message = *read;

    std::optional<PendingReply> answered;
    bool whole = false;  // the message may move the mirrored state
    std::visit(
        [&](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, AssetMessage>) {
                lastAsset_ = m;
            } else if constexpr (std::is_same_v<M, Inspected>) {
                inspected_.insert_or_assign(m.block.asset, m.block);
            } else if constexpr (std::is_same_v<M, VoiceReport>) {
                _voiceReport(m);
            } else if constexpr (std::is_same_v<M, VoiceTake>) {
                if (!m.name) recordingVoice_ = false;
                sungTakes_.push_back(
                    std::make_shared<SungTake>(m.take, m.seconds, m.peaks, m.name, m.gaps, m.asset));
            } else if constexpr (std::is_same_v<M, Voice>) {
                voice_ = m;
                if (m.clock) _heardVoice(m);
            } else if constexpr (std::is_same_v<M, Tuner>) {
                lastTuner_ = m;
                ++tunerReceived_;
                if (tunerWatched_) _showTuner(m);
            } else if constexpr (std::is_same_v<M, Meters>) {
                meters_ = m;
                ++metersReceived_;
                // The next engine is handed them with the audio settings.
                if (m.links && audio_) audio_->links = *m.links;
                if (m.clock) audioMoments_.arrived(secondsOf(clock_.now()), *m.clock);
            } else if constexpr (std::is_same_v<M, Welcome>) {
                capabilities_ = m.capabilities;
                engineName_ = m.engine;
                whole = true;
            } else if constexpr (std::is_same_v<M, MidiLearned>) {
                learning_.reset();
                learned_ = m;
            } else if constexpr (std::is_same_v<M, Done>) {
                answered = _answer(m.request, m);
            } else if constexpr (std::is_same_v<M, Refused>) {
                answered = _answer(m.request, m);
            } else if constexpr (std::is_same_v<M, MidiActivity>) {
                _midiActivity(m);
            } else {
                static_assert(std::is_same_v<M, StateMessage> || std::is_same_v<M, ControlMoved>);
                whole = true;
            }
        },
        static_cast<const Message::variant&>(message));

    // Every other kind leaves the state as it is, so only these are put through the rule (which
    // copies the state).
    if (whole) {
        // A new engine's state is kept aside until it holds the rig again.
        RigState& mirror = fresh_ ? *fresh_ : state_;
        const double outputBefore = mirror.rig.outputDb;
        const std::optional<std::int64_t> snapshotBefore = mirror.midi.activeSnapshot;
        auto [next, applied] = mirror.apply(message);
        if (applied == Applied::changed) mirror = std::move(next);
        // A lower output level that no request of ours asked for, and no snapshot recalled from a
        // MIDI controller brought, is the engine's trim.
        if (applied == Applied::changed && !fresh_ && std::holds_alternative<StateMessage>(message) &&
            levelRequests_.empty() && state_.rig.outputDb < outputBefore &&
            state_.midi.activeSnapshot == snapshotBefore) {
            if (!outputTrim_) outputTrim_ = OutputTrim{.chosen = outputBefore, .trimmed = outputBefore};
            outputTrim_->trimmed = state_.rig.outputDb;
            trimUntold_ = true;
        }
        if (applied == Applied::outOfStep) _request(GetState{}, false, true);
    }
    if (std::holds_alternative<Meters>(message)) {
        emit metersChanged();
    } else {
        emit changed();
    }
    // Resumed last, so the waiting operation sees this message fully handled.
    if (answered) {
        answered->complete(std::holds_alternative<Done>(message) ? Reply{std::get<Done>(message)}
                                                                 : Reply{std::get<Refused>(message)});
    }
}

std::optional<PendingReply> RigController::_answer(std::int64_t request, const Reply& reply) {
    const bool expected = expectedIds_.erase(request) > 0;
    if (const Refused* refused = refusalOf(reply); refused && !expected) refusal_ = refused->detail;

    if (auto it = controlOfRequest_.find(request); it != controlOfRequest_.end()) {
        const ControlKey key = it->second;
        controlOfRequest_.erase(it);
        // A control set again after this request keeps its newer value.
        if (auto pending = pendingControlIds_.find(key);
            pending != pendingControlIds_.end() && pending->second == request) {
            pendingControlIds_.erase(pending);
            pendingControls_.erase(key);
        }
    }
    if (pendingLevelsId_ == request) pendingLevels_.reset();
    levelRequests_.erase(request);

    auto it = replies_.find(request);
    if (it == replies_.end()) return std::nullopt;  // answered already, or never ours
    PendingReply pending = it->second;
    replies_.erase(it);
    return pending;
}

std::optional<OutputTrim> RigController::takeTrim() {
    if (!std::exchange(trimUntold_, false)) return std::nullopt;
    return outputTrim_;
}

void RigController::keepTrim() {
    if (!outputTrim_) return;
    outputTrim_.reset();
    trimUntold_ = false;
    emit changed();
}

void RigController::undoTrim() {
    if (outputTrim_) setLevels(std::nullopt, outputTrim_->chosen);
}

Rig RigController::keptRig() const {
    Rig rig = state_.rig;
    if (outputTrim_) rig.outputDb = outputTrim_->chosen;
    return rig;
}

void RigController::_showTuner(const Tuner& reading) {
    const Millis now = clock_.now();
    if (reading.hertz) {
        tuner_ = reading;
        lastPitchAt_ = now;
    } else if (!lastPitchAt_ || now - *lastPitchAt_ > pitchHold) {
        tuner_ = reading;
    } else {
        tuner_ = Tuner{.hertz = tuner_.hertz, .level = reading.level, .strike = std::nullopt, .clock = std::nullopt,
                       .strikeClock = std::nullopt};
    }
}

void RigController::_heardVoice(const Voice& voice) {
    const double arrived = secondsOf(clock_.now());
    // The sound a message describes came before the message did.
    double time = std::min(audioMoments_.timeOf(*voice.clock).value_or(arrived), arrived);
    // A better offset can move the moments back a little; the order they were heard in stays.
    if (!heardVoices_.empty()) time = std::max(time, heardVoices_.back().time + 1e-6);
    heardVoices_.push_back(HeardVoice{voice, time});
    ++voicesHeard_;
    while (heardVoices_.size() > heardVoicesKept) heardVoices_.pop_front();
}

void RigController::_midiActivity(const MidiActivity& activity) {
    midiSeen_.insert_or_assign(activity.source.device, clock_.now());
    for (const MidiMapping& mapping : state_.midi.mappings) {
        if (!(mapping.source == activity.source)) continue;
        if (activity.pickup) {
            pickups_.insert_or_assign(mapping.target, *activity.pickup);
        } else {
            pickups_.erase(mapping.target);
        }
        return;
    }
}

void RigController::_voiceReport(const VoiceReport& message) {
    std::vector<SungTake*> takes;
    for (const std::shared_ptr<SungTake>& take : sungTakes_) {
        if (take->take == message.take) takes.push_back(take.get());
    }
    if (takes.empty()) return;
    Json report = message.report;
    if (!message.styles.empty()) {
        Json styles = Json::array();
        for (const StyleStanding& standing : message.styles) styles.push_back(standing.toJson());
        report["styles"] = std::move(styles);
    }
    std::shared_ptr<const TakeReport> reading;
    try {
        reading = std::make_shared<const TakeReport>(std::move(report));
    } catch (const FormatError& e) {
        // A report the app cannot read is dropped; the take stays as it was.
        qDebug().noquote() << QString::fromStdString(std::string("voice: ") + e.what());
        return;
    }
    for (SungTake* take : takes) take->report = reading;
}

double RigController::latencyMs() const {
    if (const auto& latency = meters_.latency) {
        return latency->input + latency->waiting + latency->rig + latency->output;
    }
    double blockSamples = 0;
    for (const Block& block : state_.rig.blocks) {
        if (!block.bypassed) blockSamples += static_cast<double>(block.build.latency);
    }
    const double rate = state_.io.sampleRate < 1 ? 48000.0 : static_cast<double>(state_.io.sampleRate);
    return (2000.0 * static_cast<double>(state_.io.bufferSize) + 1000.0 * blockSamples) / rate;
}

}  // namespace ondrel::app
