// The preset book's session, session options, MIDI controller record and input calibrations: the
// three listeners that follow the rig controller, the session save and its timer, and the restore
// of the last session at start.
#include "app/rig/preset_book.hpp"

#include "app/rig/factory_presets.hpp"
#include "app/rig/store_failures.hpp"

#include <QPointer>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace ondrel::app {
namespace {

// Kept among the failures already told (reportedAside_) while the writes of the session fail, so
// that a failing disk is told once rather than after every change.
constexpr const char* sessionNotKeptMark = "session:not-kept";

// How long the session waits after the last change of what it holds before it is written.
constexpr Millis sessionDelay{1000};

Json midiRecord(const std::vector<MidiMapping>& mappings, const std::vector<std::string>& disabled) {
    Json controller = Json::array();
    for (const MidiMapping& mapping : mappings) controller.push_back(mapping.toJson());
    Json devices = Json::array();
    for (const std::string& device : disabled) devices.push_back(device);
    Json record = Json::object();
    record["controller"] = std::move(controller);
    record["disabled"] = std::move(devices);
    return record;
}

Json calibrationsJson(const std::map<std::string, double>& calibrations) {
    Json interfaces = Json::object();
    for (const auto& [device, dbu] : calibrations) interfaces[device] = dbu;
    return interfaces;
}

// The audio the session keeps: the devices, rate and buffer size the engine runs at, under the
// names "set_audio" gives them.
Json audioRecord(const std::string& input, const std::string& output, std::int64_t rate, std::int64_t buffer) {
    Json record = Json::object();
    record["input_device"] = input;
    record["output_device"] = output;
    record["sample_rate"] = rate;
    record["buffer_size"] = buffer;
    return record;
}

// The kept audio of a session, or none when it has none or one that does not read (the rest of the
// session stands without it).
std::optional<SetAudio> audioOf(const Json& session) {
    const auto kept = session.find("audio");
    if (kept == session.end() || !kept->is_object()) return std::nullopt;
    const auto text = [&](const char* key) -> std::optional<std::string> {
        const auto value = kept->find(key);
        if (value == kept->end() || !value->is_string()) return std::nullopt;
        return value->get<std::string>();
    };
    const auto number = [&](const char* key) -> std::optional<std::int64_t> {
        const auto value = kept->find(key);
        if (value == kept->end() || !value->is_number_integer() || value->get<std::int64_t>() < 0) return std::nullopt;
        return value->get<std::int64_t>();
    };
    const auto input = text("input_device");
    const auto output = text("output_device");
    const auto rate = number("sample_rate");
    const auto buffer = number("buffer_size");
    if (!input || !output || !rate || !buffer) return std::nullopt;
    return SetAudio{.inputDevice = *input, .outputDevice = *output, .sampleRate = *rate, .bufferSize = *buffer, .links = {}};
}

bool sameMappings(const std::vector<MidiMapping>& a, const std::vector<MidiMapping>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t at = 0; at < a.size(); ++at)
        if (!(a[at] == b[at])) return false;
    return true;
}

// Awaits a write without holding the book: what is written is already decided.
QCoro::Task<> writeRecord(PresetStore& store, std::string name, JsonPtr record) {
    try {
        auto writing = store.writeData(std::move(name), std::move(record));
        co_await writing;
    } catch (const std::exception&) {
        // a failing write of a record is not reported
    }
}

QCoro::Task<> writePreset(PresetStore& store, PresetPtr preset) {
    try {
        auto writing = store.write(std::move(preset));
        co_await writing;
    } catch (const std::exception&) {
        // as above
    }
}

}  // namespace

// ---- the session timer ----

void PresetBook::_cancelSaveTimer() {
    saveTimer_.reset();
}

void PresetBook::_changed() {
    if (forgetting_ || !rig_.capabilities()) return;
    // A restore or a held session writes nothing; only the first sight is still taken (below).
    if (sessionSeen_ && (restoring_ || sessionHeld_)) return;
    // Only a change of what the session holds restarts the timer: the meters alone notify about
    // thirty times a second and would otherwise keep the session from ever being written.
    const RigState& state = rig_.state();
    SessionView view{.revision = state.revision,
                     .outputDb = rig_.keptRig().outputDb,
                     .metronome = state.metronome,
                     .tunerMute = rig_.tunerMute(),
                     .cabinetsOff = state.io.cabinetsOff,
                     .preset = activeId_,
                     .mappings = rig_.midiMappings(MidiSet::rig)};
    if (!sessionSeen_) {
        // The first sight after the greeting is where the session starts from, not a change of it.
        // It is taken during a restore or a hold too: were it taken only once the hold ends, the
        // preset that ends it would be that first sight, and the session would keep the held rig.
        sessionSeen_ = std::move(view);
        return;
    }
    // A new engine took the rig only in part: the session keeps the whole rig until the user changes
    // what the engine holds.
    if (!rig_.leftOut().empty()) {
        sessionSeen_ = std::move(view);
        _cancelSaveTimer();
        return;
    }
    if (*sessionSeen_ == view) return;
    sessionSeen_ = std::move(view);
    const std::uint64_t ticket = ++saveTickets_;
    saveTimer_ = ticket;
    QPointer<PresetBook> self(this);
    rig_.clock().at(rig_.clock().now() + sessionDelay, [self, ticket] {
        if (!self || self->saveTimer_ != ticket) return;
        self->saveTimer_.reset();
        self->saveSession();
    });
}

QCoro::Task<> PresetBook::savePendingSession() {
    if (!saveTimer_) co_return;
    saveTimer_.reset();
    auto saving = saveSession();
    co_await saving;
}

QCoro::Task<> PresetBook::saveSession() {
    if (!rig_.capabilities() || sessionHeld_ || !rig_.leftOut().empty()) co_return;
    const std::uint64_t erasures = erasures_;
    QPointer<PresetBook> self(this);
    const RigState state = rig_.state();
    // The level the user chose, not an output trim of the engine the user has not kept.
    const RigSetup setup = rig_.keptRig().setup();
    Json session = Json::object();
    session["version"] = 1;
    session["setup"] = setup.toJson();
    session["metronome"] = state.metronome.toJson();
    session["tuner_mute"] = rig_.tunerMute();
    session["cabinets_off"] = state.io.cabinetsOff;
    // The devices the user opened in this run; before any, those the last session kept.
    if (rig_.audioSet() && !state.io.outputDevice.empty()) {
        session["audio"] = audioRecord(state.io.inputDevice, state.io.outputDevice, state.io.sampleRate,
                                       state.io.bufferSize);
    } else if (const std::optional<SetAudio>& kept = rig_.sessionAudio()) {
        session["audio"] = audioRecord(kept->inputDevice, kept->outputDevice, kept->sampleRate, kept->bufferSize);
    }
    session["preset"] = activeId_ ? Json(*activeId_) : Json(nullptr);
    Json names = Json::object();
    for (const Block& block : state.rig.blocks) names[block.asset] = block.name;
    session["names"] = std::move(names);
    const std::vector<MidiMapping> mappings = rig_.midiMappings(MidiSet::rig);
    if (!mappings.empty()) {
        Json midi = Json::array();
        for (const MidiMapping& mapping : mappings) midi.push_back(mapping.toJson());
        session["midi"] = std::move(midi);
    }
    const OrderedMap<ToneReference> references = toneReferencesOf(setup);
    OrderedMap<PresetAsset> assets;
    try {
        auto gathering = assetsOf(setup, false);
        assets = co_await gathering;
    } catch (const std::exception&) {
        co_return;  // the engine went while the assets were asked for
    }
    // The book may have gone, or everything been forgotten, while the engine gave the assets.
    if (!self || erasures != erasures_ || sessionHeld_ || !rig_.leftOut().empty()) co_return;
    Json assetsJson = Json::object();
    for (const auto& [id, asset] : assets) assetsJson[id] = asset.toJson();
    session["assets"] = std::move(assetsJson);
    Json tone = Json::object();
    for (const auto& [id, reference] : references) tone[id] = reference.toJson();
    session["tone3000"] = std::move(tone);
    PresetStore& store = store_;
    try {
        auto writing = store.writeSession(std::make_shared<const Json>(std::move(session)));
        co_await writing;
    } catch (const FileSystemError& failure) {
        // Told once until a write goes through again: the session is written after every change, and
        // the rig itself stays as it is, so the next write after the disk is mended keeps it all.
        if (!self || !reportedAside_.insert(sessionNotKeptMark).second) co_return;
        notice_ = StoreNotices(french_).sessionNotKept(failure);
        emit changed();
        co_return;
    } catch (const std::exception&) {
        co_return;  // an object that cannot be written as JSON: nothing the user can mend
    }
    if (self) reportedAside_.erase(sessionNotKeptMark);
}

// ---- the session options ----

QCoro::Task<> PresetBook::_readSessionOptions() {
    QPointer<PresetBook> self(this);
    PresetStore& store = store_;
    JsonPtr record;
    try {
        auto reading = store.readData("session_options");
        record = co_await reading;
    } catch (const std::exception&) {
        co_return;  // the options keep their values
    }
    if (!self) co_return;
    if (!record || !record->is_object()) {
        restoreAtStart_ = true;
        startEmptyNext_ = false;
        co_return;
    }
    const auto restore = record->find("restore");
    if (restore == record->end()) {
        restoreAtStart_ = true;
    } else if (restore->is_boolean()) {
        restoreAtStart_ = restore->get<bool>();
    } else {
        co_return;
    }
    const auto empty = record->find("empty_next");
    if (empty == record->end()) {
        startEmptyNext_ = false;
    } else if (empty->is_boolean()) {
        startEmptyNext_ = empty->get<bool>();
    }
}

void PresetBook::_writeSessionOptions() {
    Json record = Json::object();
    record["restore"] = restoreAtStart_;
    record["empty_next"] = startEmptyNext_;
    _writeData("session_options", std::move(record), erasures_);
}

void PresetBook::_writeData(std::string name, Json record, std::uint64_t erasures) {
    if (erasures != erasures_) return;
    writeRecord(store_, std::move(name), std::make_shared<const Json>(std::move(record)));
}

void PresetBook::setRestoreAtStart(bool restore) {
    restoreAtStart_ = restore;
    emit changed();
    _writeSessionOptions();
}

void PresetBook::setStartEmptyNext(bool empty) {
    startEmptyNext_ = empty;
    emit changed();
    _writeSessionOptions();
}

// ---- restoring the session ----

QCoro::Task<bool> PresetBook::restoreSession() {
    QPointer<PresetBook> self(this);
    auto readingOptions = _readSessionOptions();
    co_await readingOptions;
    if (!self) co_return false;  // the book went while its options were read
    if (startEmptyNext_) {
        startedEmpty_ = true;
        startEmptyNext_ = false;
        _writeSessionOptions();
        emit changed();
        co_return false;
    }
    if (!restoreAtStart_ || !rig_.state().rig.blocks.empty()) co_return false;
    PresetStore& store = store_;
    JsonPtr session;
    try {
        auto reading = store.readSession();
        session = co_await reading;
    } catch (const std::exception&) {
        co_return false;
    }
    if (!self) co_return false;
    if (!session || !session->is_object()) co_return false;
    restoring_ = true;
    try {
        auto restoring = _restoreFrom(session);
        const bool restored = co_await restoring;
        if (!self) co_return restored;
        restoring_ = false;
        co_return restored;
    } catch (const std::exception&) {
        if (self) restoring_ = false;
        co_return false;
    }
}

QCoro::Task<bool> PresetBook::_restoreFrom(JsonPtr sessionPtr) {
    const Json& session = *sessionPtr;
    QPointer<PresetBook> self(this);
    const RigSetup setup = RigSetup::fromJson(requireObjectMember(session, "setup"));
    if (std::optional<SetAudio> audio = audioOf(session)) rig_.setSessionAudio(std::move(audio));
    if (setup.blocks.empty()) co_return false;

    OrderedMap<ToneReference> references;
    for (const auto& [id, value] : optionalObjectMember(session, "tone3000").items())
        references.put(id, ToneReference::fromJson(value));
    for (const auto& [id, reference] : references) {
        if (itemOf(library_.items(), id)) continue;
        sessionHeld_ = true;
        notice_ = _notices().sessionNeedsTone3000();
        emit changed();
        co_return false;
    }

    OrderedMap<PresetAsset> assets;
    for (const auto& [id, value] : optionalObjectMember(session, "assets").items())
        assets.put(id, PresetAsset::fromJson(value));
    const Json& names = optionalObjectMember(session, "names");
    std::vector<MidiMapping> midi;
    if (const Json* list = optionalList(session, "midi"))
        for (const Json& value : *list) midi.push_back(MidiMapping::fromJson(value));

    Preset preset;
    preset.id = "session";
    preset.name = "Last session";
    preset.setup = setup;
    preset.assets = std::move(assets);
    preset.toneReferences = std::move(references);
    preset.midi = std::move(midi);

    std::vector<std::string> left;
    applying_ = true;
    bool applied = false;
    try {
        auto applyingSession = applyPartly(std::move(preset), &left);
        applied = co_await applyingSession;
    } catch (...) {
        if (self) applying_ = false;
        throw;
    }
    if (!self) co_return false;
    applying_ = false;

    if (!left.empty()) {
        for (std::string& name : left)
            if (names.is_object())
                if (const auto named = names.find(name); named != names.end() && named->is_string())
                    name = named->get<std::string>();
        sessionHeld_ = true;
        notice_ = _notices().sessionBackWithout(left);
    }
    activeId_.reset();

    if (applied && rig_.capabilities() && rig_.capabilities()->metronome) {
        const Metronome metronome = Metronome::fromJson(requireObjectMember(session, "metronome"));
        PendingReply setting = rig_.request(SetMetronome{.metronome = metronome.copyWith({.on = false})});
        co_await setting;
        if (!self) co_return false;
    }
    if (const auto mute = session.find("tuner_mute"); mute != session.end() && mute->is_boolean())
        rig_.setTunerMute(mute->get<bool>());
    if (const auto off = session.find("cabinets_off"); off != session.end() && off->is_boolean() && off->get<bool>()) {
        PendingReply turning = rig_.setCabinetsOff(true);
        co_await turning;
        if (!self) co_return false;
    }
    if (const auto active = session.find("preset"); active == session.end() || active->is_null())
        activeId_.reset();
    else if (active->is_string())
        activeId_ = active->get<std::string>();
    else
        throw TypeError("the session's \"preset\" is not a text");
    emit changed();
    co_return applied;
}

// ---- following MIDI ----

void PresetBook::_followMidi() {
    if (!rig_.capabilities() || !rig_.capabilities()->midi) return;
    if (!midiLoaded_) {
        midiLoaded_ = true;
        _readControllerMidi();
        return;
    }
    const RigState& state = rig_.state();
    if (state.midi.activeSnapshot != lastMidiSnapshot_) {
        lastMidiSnapshot_ = state.midi.activeSnapshot;
        if (lastMidiSnapshot_ && lastMidiSnapshot_ != activeSnapshot_) {
            activeSnapshot_ = lastMidiSnapshot_;
            emit changed();
        }
    }
    // A user preset's mappings follow the rig without an explicit save. A factory preset is never
    // written under its id (it could then be neither deleted nor renamed): its changed mappings stay
    // in the rig and the session until the user saves or duplicates it.
    if (!applying_ && !forgetting_ && activeId_ && !isFactoryId(*activeId_) && rig_.leftOut().empty()) {
        const auto active = std::find_if(presets_.begin(), presets_.end(),
                                         [&](const Preset& preset) { return preset.id == *activeId_; });
        if (active != presets_.end()) {
            std::vector<MidiMapping> mappings = rig_.midiMappings(MidiSet::rig);
            if (!sameMappings(mappings, active->midi)) {
                *active = active->copyWith({.midi = std::move(mappings)});
                writePreset(store_, std::make_shared<const Preset>(*active));
            }
        }
    }
    if (forgetting_ || !lastMidi_) return;
    std::string text = midiRecord(rig_.midiMappings(MidiSet::controller), state.midi.disabled).dump();
    if (text == *lastMidi_) return;
    lastMidi_ = text;
    _writeData("midi", Json::parse(text), erasures_);
}

QCoro::Task<> PresetBook::_readControllerMidi() {
    QPointer<PresetBook> self(this);
    PresetStore& store = store_;
    JsonPtr record;
    try {
        auto reading = store.readData("midi");
        record = co_await reading;
    } catch (const std::exception&) {
        record.reset();  // counts as no record
    }
    if (!self) co_return;
    std::vector<MidiMapping> mappings;
    std::vector<std::string> disabled;
    try {
        if (record) {
            if (const Json* list = optionalList(*record, "controller"))
                for (const Json& value : *list) mappings.push_back(MidiMapping::fromJson(value));
            if (const Json* list = optionalList(*record, "disabled"))
                for (const Json& value : *list) {
                    if (!value.is_string()) throw TypeError("a disabled MIDI device is not a text");
                    disabled.push_back(value.get<std::string>());
                }
        }
    } catch (const std::exception&) {
        co_return;  // nothing sent, and the record is not written during this run
    }
    lastMidi_ = midiRecord(mappings, disabled).dump();
    try {
        PendingReply mapping = rig_.request(SetMidiMap{.set = MidiSet::controller, .mappings = mappings});
        co_await mapping;
        if (!self) co_return;
        for (const std::string& device : disabled) {
            PendingReply disabling = rig_.setMidiEnabled(device, false);
            co_await disabling;
            if (!self) co_return;
        }
        auto sending = _sendSnapshots(active());
        co_await sending;
    } catch (const std::exception&) {
        // the engine went meanwhile
    }
}

// ---- following the calibration ----

void PresetBook::_followCalibration() {
    if (!rig_.capabilities() || !rig_.capabilities()->calibration) return;
    if (!calibrationsRead_) {
        calibrationsRead_ = true;
        _readCalibrations();
        return;
    }
    if (!forgetting_ && lastCalibration_) {
        const Json interfaces = calibrationsJson(rig_.calibrations());
        std::string text = interfaces.dump();
        if (text != *lastCalibration_) {
            lastCalibration_ = std::move(text);
            Json record = Json::object();
            record["interfaces"] = interfaces;
            _writeData("calibration", std::move(record), erasures_);
        }
    }
    rig_.followCalibration();
}

QCoro::Task<> PresetBook::_readCalibrations() {
    QPointer<PresetBook> self(this);
    PresetStore& store = store_;
    JsonPtr record;
    try {
        auto reading = store.readData("calibration");
        record = co_await reading;
    } catch (const std::exception&) {
        record.reset();  // counts as no record
    }
    if (!self) co_return;
    std::map<std::string, double> calibrations;
    if (record && record->is_object()) {
        const auto interfaces = record->find("interfaces");
        if (interfaces != record->end() && !interfaces->is_null()) {
            if (!interfaces->is_object()) co_return;  // kept as they were; not written this run
            for (const auto& [device, value] : interfaces->items())
                if (value.is_number()) calibrations.emplace(device, value.get<double>());
        }
    }
    lastCalibration_ = calibrationsJson(calibrations).dump();
    rig_.setCalibrations(std::move(calibrations));
    try {
        auto following = rig_.followCalibration();
        co_await following;
    } catch (const std::exception&) {
        // the engine went meanwhile
    }
}

}  // namespace ondrel::app
