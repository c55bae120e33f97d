// The operations around the rig: audio devices and the input source, clips and clip recording,
// levels, input calibration per device, the metronome, tuner and voice watching, voice takes and
// MIDI. Plain requests throughout, so a refusal becomes the refusal text unless noted.
#include "app/rig/rig_controller.hpp"

#include "app/engine/asset_id.hpp"
#include "app/engine/audio_route.hpp"
#include "app/engine/wav.hpp"

#include <stdexcept>

namespace ondrel::app {

namespace {

// The result points into the given vector, so it holds only as long as that vector is neither
// changed nor destroyed. Null when no port has the id.
const Port* portWithId(const std::vector<Port>& ports, const std::string& id) {
    for (const Port& port : ports) {
        if (port.id == id) return &port;
    }
    return nullptr;
}

}  // namespace

// ---- audio ----

void RigController::setAudio(AudioChoice choice) {
    const Io& io = state_.io;
    // Naming the current device again is not a change, so the mirrored buffer size is kept then.
    const bool deviceChanges = (choice.inputDevice && *choice.inputDevice != io.inputDevice) ||
                               (choice.outputDevice && *choice.outputDevice != io.outputDevice);
    // A new device has its own buffer sizes: 0 lets the engine choose.
    const std::int64_t buffer = choice.bufferSize.value_or(deviceChanges ? 0 : io.bufferSize);
    // The command carries every setting, so what the choice leaves out is filled from the mirror.
    // With a mirrored buffer of 128, choosing only a sample rate sends 128 again, choosing only
    // another output device sends 0, and a buffer size given with the device wins over both.
    request(SetAudio{.inputDevice = choice.inputDevice.value_or(io.inputDevice),
                     .outputDevice = choice.outputDevice.value_or(io.outputDevice),
                     .sampleRate = choice.sampleRate.value_or(io.sampleRate),
                     .bufferSize = buffer, .links = {}});
}

PendingReply RigController::setSource(Source source) {
    return request(SetSource{.source = std::move(source)});
}

QCoro::Task<> RigController::loadClip(std::string name, std::vector<std::uint8_t> wav) {
    std::string text = base64Of(wav);
    const std::string asset = assetIdOf(text);
    // Loading a clip whose asset id is already listed only renames it: insert_or_assign then
    // reports no insertion, and the clip keeps its place in the order.
    if (clipNames_.insert_or_assign(asset, name).second) clipOrder_.push_back(asset);
    PendingReply putting = request(PutAsset{.asset = asset,
                                            .name = name,
                                            .form = Form::pedal,
                                            .finish = Finish{},
                                            .layout = {},
                                            .format = Format::wav,
                                            .text = std::move(text)});
    const Reply put = co_await putting;
    // The source is switched only once the engine has taken the asset; after a refusal the rig
    // keeps its present input.
    if (!isDone(put)) co_return;
    PendingReply choosing = request(SetSource{.source = ClipSource{asset}});
    co_await choosing;
}

std::string RigController::sourceName(const Source& source) const {
    const Io& io = state_.io;
    if (const auto* port = std::get_if<PortSource>(&source)) {
        // An empty port id stands for the first input the engine lists. An id that is not listed
        // is shown as it is.
        if (port->port.empty()) return io.inputs.empty() ? std::string("Input") : io.inputs.front().name;
        const Port* input = portWithId(io.inputs, port->port);
        return input ? input->name : port->port;
    }
    // A source that is not a port has to be a clip here, since std::get throws otherwise. The name
    // given at loading wins over that of a recorded take.
    const auto& clip = std::get<ClipSource>(source);
    if (auto it = clipNames_.find(clip.asset); it != clipNames_.end()) return it->second;
    for (const Take& take : io.takes) {
        if (take.asset == clip.asset) return take.name;
    }
    return "Audio file";
}

void RigController::setLevels(std::optional<double> inputDb, std::optional<double> outputDb) {
    // Builds on the pending levels, so that quick changes of input and output do not undo each
    // other. With -3 and -6 mirrored, setting the input to 0 and then, before the reply, the
    // output to -10 sends 0 and -10; starting from the mirror would send -3 and -10.
    const std::pair<double, double> base =
        pendingLevels_.value_or(std::pair{state_.rig.inputDb, state_.rig.outputDb});
    const std::pair<double, double> levels{inputDb.value_or(base.first), outputDb.value_or(base.second)};
    // Read before the request, which takes this id and moves the counter on. If the request throws
    // because a level is not finite, nothing below runs, and the trim and the pending levels stay
    // as they were.
    const std::int64_t id = nextId_;
    request(SetLevels{.inputDb = levels.first, .outputDb = levels.second});
    // An output level the user sets is theirs: a trim in force ends with it.
    if (outputDb) {
        outputTrim_.reset();
        trimUntold_ = false;
    }
    if (!live_) return;  // no engine runs: the mirror took the levels itself
    pendingLevels_ = levels;
    pendingLevelsId_ = id;
    emit changed();
}

// ---- input calibration ----

std::optional<std::string> RigController::inputDeviceName() const {
    if (route_ != nullptr) {
        const std::optional<std::string>& selected = route_->selected();
        // With a route there is no falling back to the engine's device: no selection, or a
        // selected uid that is not among the inputs, gives no name.
        if (!selected) return std::nullopt;
        for (const AudioPort& input : route_->inputs()) {
            if (input.uid == *selected) return input.name;
        }
        return std::nullopt;
    }
    const Port* device = portWithId(state_.io.inputDevices, state_.io.inputDevice);
    if (!device) return std::nullopt;
    return device->name;
}

std::optional<double> RigController::calibration() const {
    const std::optional<std::string> name = inputDeviceName();
    if (!name) return std::nullopt;
    // Levels are kept by device name, not by id, so devices that share a name share a level.
    auto it = calibrations_.find(*name);
    if (it == calibrations_.end()) return std::nullopt;
    return it->second;
}

void RigController::setCalibrations(std::map<std::string, double> calibrations) {
    calibrations_ = std::move(calibrations);
}

QCoro::Task<> RigController::setCalibration(std::optional<double> inputDbu) {
    const std::optional<std::string> name = inputDeviceName();
    if (!name) co_return;
    if (inputDbu) {
        calibrations_.insert_or_assign(*name, *inputDbu);
    } else {
        calibrations_.erase(*name);
    }
    // Follows after the map is changed, because followCalibration reads the wanted level from it.
    // An erased level makes the wanted one none, which is sent if the engine still holds a value.
    auto following = followCalibration();
    co_await following;
}

QCoro::Task<> RigController::followCalibration() {
    if (!capabilities_ || !capabilities_->calibration || calibrating_) co_return;
    const std::optional<double> wanted = calibration();
    // Two absent levels count as equal, so a device without a kept level causes a request only
    // when the engine holds one.
    if (state_.io.inputDbu == wanted) co_return;
    // One request at a time: a difference that arises meanwhile is sent by the next call.
    calibrating_ = true;
    PendingReply sending = request(SetCalibration{.inputDbu = wanted});
    co_await sending;
    // Cleared before notifying, so that a listener that calls followCalibration from the signal is
    // not turned away.
    calibrating_ = false;
    emit changed();
}

// ---- player, clip recording and metronome ----

PendingReply RigController::setInputMute(bool muted) {
    return request(SetInputMute{.muted = muted});
}

PendingReply RigController::setCabinetsOff(bool off) {
    return request(SetCabinetsOff{.off = off});
}

PendingReply RigController::setPlayer(std::optional<bool> playing, std::optional<bool> looping) {
    // Both flags go out each time: asking only for looping resends the mirrored playing state.
    return request(SetPlayer{.playing = playing.value_or(state_.io.playing),
                             .looping = looping.value_or(state_.io.looping)});
}

PendingReply RigController::record(bool recording) {
    return request(Record{.recording = recording});
}

QCoro::Task<std::optional<std::vector<std::uint8_t>>> RigController::fetchTake(Take take) {
    auto fetching = fetchAsset(take.asset);
    const std::optional<AssetMessage> asset = co_await fetching;
    if (!asset) co_return std::nullopt;
    co_return bytesOfBase64(asset->text);
}

PendingReply RigController::setMetronome(Metronome metronome) {
    return request(SetMetronome{.metronome = metronome});
}

// ---- tuner and voice watching ----

void RigController::watchTuner(bool watched, std::optional<bool> mute) {
    const std::optional<bool> override = watched ? mute : std::nullopt;
    // A changed mute alone is enough to send the watch again, even while the tuner is already
    // watched.
    if (watched == tunerWatched_ && override == tunerMuteOverride_) return;
    tunerWatched_ = watched;
    tunerMuteOverride_ = override;
    // Drops the reading and the time of its pitch, so that the next watch does not begin with an
    // old note.
    if (!watched) {
        tuner_ = Tuner{};
        lastPitchAt_.reset();
    }
    _sendWatch();
}

void RigController::setTunerMute(bool mute) {
    if (mute == tunerMute_) return;
    tunerMute_ = mute;
    emit changed();
    // While the tuner is not watched the choice is only stored; the watch sent when watching
    // starts comes after it.
    if (tunerWatched_) _sendWatch();
}

void RigController::watchVoice(bool watched) {
    if (watched == voiceWatched_) return;
    voiceWatched_ = watched;
    if (!watched) voice_ = Voice{};
    _sendWatch();
}

// ---- voice takes ----

std::optional<PendingReply> RigController::recordVoice(bool recording, std::optional<VoiceTarget> target) {
    if (recording == recordingVoice_) return std::nullopt;
    // Set before the engine answers, so a second identical call made meanwhile returns none and
    // clearVoiceTakes already holds back.
    recordingVoice_ = recording;
    PendingReply reply = request(RecordVoice{.recording = recording, .target = std::move(target)});
    emit changed();
    return reply;
}

QCoro::Task<std::shared_ptr<SungTake>> RigController::loadVoice(std::string name,
                                                                std::vector<std::uint8_t> wav) {
    // Sent as expected, so the refusal is handled below. The name is copied, not moved, because
    // the search after the reply needs it.
    PendingReply loading = request(LoadVoice{.name = name, .wav = base64Of(wav)}, true);
    const Reply reply = co_await loading;
    if (const Refused* refused = refusalOf(reply)) {
        _refuse(*refused);
        co_return std::shared_ptr<SungTake>();
    }
    // The engine reports the take ("voice_take") before its "done".
    std::shared_ptr<SungTake> found;
    // Searches from the newest take, so of several with the same name the latest is returned: with
    // A, B, A reported, loading A gives the third. If no name matches, the newest take stands in.
    for (auto it = sungTakes_.rbegin(); it != sungTakes_.rend() && !found; ++it) {
        if ((*it)->name == name) found = *it;
    }
    if (!found && !sungTakes_.empty()) found = sungTakes_.back();
    if (!found) throw std::runtime_error("the engine reported no voice take");
    co_return found;
}

PendingReply RigController::playVoice(const SungTake& take, double from, double to, bool looping) {
    return request(PlayVoice{.take = take.take, .from = from, .to = to, .looping = looping});
}

PendingReply RigController::stopVoice() {
    return request(StopVoice{});
}

void RigController::clearVoiceTakes() {
    if (recordingVoice_) return;
    // Playback is stopped only if the last meters message told a voice position. Whoever still
    // shares a take keeps its object after the list is emptied.
    if (meters_.voicePosition) request(StopVoice{});
    sungTakes_.clear();
    emit changed();
}

// ---- MIDI ----

void RigController::learnMidi(const MidiTarget& target, MidiSet set) {
    learning_ = target;
    request(MidiLearn{.target = target, .set = set});
    emit changed();
}

void RigController::cancelMidiLearn() {
    if (!learning_) return;
    learning_.reset();
    request(MidiLearnCancel{});
    emit changed();
}

PendingReply RigController::setMidiMappings(MidiSet set, std::vector<MidiMapping> mappings) {
    return request(SetMidiMap{.set = set, .mappings = std::move(mappings)});
}

PendingReply RigController::setMidiEnabled(const std::string& device, bool enabled) {
    return request(SetMidiEnabled{.device = device, .enabled = enabled});
}

std::vector<MidiMapping> RigController::midiMappings(MidiSet set) const {
    std::vector<MidiMapping> out;
    for (const MidiMapping& mapping : state_.midi.mappings) {
        if (mapping.set == set) out.push_back(mapping);
    }
    return out;
}

std::optional<MidiMapping> RigController::mappingFor(const MidiTarget& target) const {
    const MidiMapping* any = nullptr;
    for (const MidiMapping& mapping : state_.midi.mappings) {
        if (!(mapping.target == target)) continue;
        // A mapping of the rig set ends the search wherever it stands; the first match of another
        // set is only remembered until the end.
        if (mapping.set == MidiSet::rig) return mapping;
        if (!any) any = &mapping;
    }
    if (!any) return std::nullopt;
    return *any;
}

void RigController::forgetMidi(const MidiTarget& target) {
    for (MidiSet set : {MidiSet::rig, MidiSet::controller}) {
        // Works on a copy, because a request made while no engine runs can change the mirrored
        // mappings at once.
        const std::vector<MidiMapping> held = midiMappings(set);
        std::vector<MidiMapping> kept;
        for (const MidiMapping& mapping : held) {
            if (!(mapping.target == target)) kept.push_back(mapping);
        }
        // Sends the set's whole remaining list, and only when something was dropped: of three rig
        // mappings with one on the target, two are sent, and a controller set without the target
        // is left alone.
        if (kept.size() < held.size()) request(SetMidiMap{.set = set, .mappings = std::move(kept)});
    }
}

}  // namespace ondrel::app
