#include "app/engine/mock_engine.hpp"

#include "app/engine/asset_id.hpp"
#include "app/engine/reverse_codec.hpp"
#include "app/engine/wav.hpp"

#include <algorithm>
#include <cmath>

namespace ondrel::app {
namespace {

[[noreturn]] void refuse(Reason reason, std::string detail) {
    throw MockRefusal{reason, std::move(detail)};
}
[[noreturn]] void unsupported(std::string detail) {
    refuse(Reason::unsupported, std::move(detail));
}

std::string digits(std::int64_t value) {
    return std::to_string(value);
}

bool validFactor(std::int64_t factor) {
    return factor == 1 || factor == 2 || factor == 4 || factor == 8;
}

// Formats that only run at the rig's own rate, in a set-up.
bool fixedRate(Format format) {
    switch (format) {
        case Format::nam:
        case Format::wav:
        case Format::looper:
        case Format::octaver:
        case Format::harmonizer:
        case Format::humbucker:
        case Format::p90:
            return true;
        default:
            return false;
    }
}

constexpr std::int64_t sampleRates[] = {44100, 48000, 88200, 96000, 176400, 192000};
constexpr std::int64_t bufferSizes[] = {16, 32, 64, 128, 256, 512, 1024};

template <class List>
bool contains(const List& list, std::int64_t value) {
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

const char* const levelSentence = "a level is a number of decibels";
const char* const noMidi = "this engine reads no MIDI";
const char* const noGuitar = "Guitar playback is not available in the mock engine.";

Capabilities mockCapabilities() {
    Capabilities c;
    c.formats = {Format::netlist, Format::schematic,  Format::nam,       Format::wav, Format::looper,
                 Format::octaver, Format::harmonizer, Format::humbucker, Format::p90, Format::laws};
    c.oversampling = {1, 2, 4, 8};
    c.maxBlocks = static_cast<std::int64_t>(MockEngine::maxBlocks);
    c.tuner = c.voice = c.clips = c.metronome = true;
    c.inputMute = c.calibration = c.rigPresets = c.snapshots = true;
    c.recordingSeconds = MockEngine::longestRecording;
    c.voiceTakes = MockEngine::longestVoiceTake;
    c.backing = true;
    return c;
}

// The length in seconds of a sound asset (a WAV file in base64); refuses any other asset.
double soundSeconds(const MockAsset& sound) {
    const std::optional<double> length =
        sound.format == Format::wav
            ? wavSeconds(bytesOfBase64(sound.text).value_or(std::vector<std::uint8_t>{}))
            : std::nullopt;
    if (!length) unsupported(sound.name + " is not sound");
    return *length;
}

}  // namespace

MockEngine::MockEngine(Clock& clock, const std::vector<MockSeed>& seeds, QObject* parent)
    : Transport(parent), clock_(clock), lines_(clock) {
    for (const MockSeed& seed : seeds) {
        const std::string id = assetIdOf(seed.text);
        assets_[id] = static_cast<const MockAsset&>(seed);
        if (seed.inRig) blocks_.push_back(build(nextBlockId_++, id, 1, {}));
    }
}

MockEngine::~MockEngine() = default;

std::function<void()> MockEngine::guarded(std::function<void()> action) const {
    return [alive = std::weak_ptr<int>(alive_), action = std::move(action)] {
        if (!alive.expired()) action();
    };
}

void MockEngine::send(std::string_view line) {
    lines_.request(guarded([this, line = std::string(line)] { receive(line); }));
}

void MockEngine::receive(const std::string& line) {
    Request request;
    try {
        request = requestFromLine(line);
    } catch (const std::exception&) {
        return;  // an unreadable line gets no answer, as from the engine host
    }
    try {
        carryOut(request.command);
        post(Done{request.id});
    } catch (const MockRefusal& refusal) {
        post(Refused{request.id, refusal.reason, refusal.detail});
    } catch (const std::exception&) {
        // Not reached by any request the app writes; the request stays unanswered.
    }
}

void MockEngine::carryOut(const Command& command) {
    std::visit([this](const auto& c) { handle(c); }, static_cast<const Command::variant&>(command));
}

void MockEngine::post(const Message& message) {
    std::string line;
    try {
        line = messageToLine(message);
    } catch (const WriteError&) {
        return;  // a number that is not finite cannot go on the wire
    }
    lines_.message(guarded([this, line = std::move(line)] { emit incoming(line); }));
}

void MockEngine::changed() {
    ++revision_;
    post(StateMessage{state()});
}

RigState MockEngine::state() const {
    RigState s;
    s.revision = revision_;
    s.rig = Rig{inputDb_, outputDb_, blocks_};
    Io& io = s.io;
    io.inputDevices = {{"builtin", "Built-in Microphone"}, {"usb", "USB Audio Interface"}};
    io.inputDevice = inputDevice_;
    io.inputMuted = inputMuted_;
    io.cabinetsOff = cabinetsOff_;
    io.inputDbu = inputDbu_;
    io.outputDevices = {{"builtin", "Built-in Speakers"}, {"usb", "USB Audio Interface"}};
    io.outputDevice = outputDevice_;
    io.sampleRates.assign(std::begin(sampleRates), std::end(sampleRates));
    io.sampleRate = sampleRate_;
    io.bufferSizes.assign(std::begin(bufferSizes), std::end(bufferSizes));
    io.bufferSize = bufferSize_;
    io.inputs = inputs();
    io.source = source_;
    io.clipSeconds = clipSeconds_;
    io.playing = playing_;
    io.looping = looping_;
    io.recording = recording_;
    io.takes = takes_;
    s.metronome = metronome_;
    s.midi.activeSnapshot = activeSnapshot_;
    return s;
}

const MockAsset& MockEngine::asset(const std::string& id) const {
    const auto it = assets_.find(id);
    if (it == assets_.end()) refuse(Reason::unknownAsset, "no asset " + id + ": send it first");
    return it->second;
}

std::size_t MockEngine::find(std::int64_t block) const {
    for (std::size_t i = 0; i < blocks_.size(); ++i)
        if (blocks_[i].id == block) return i;
    refuse(Reason::unknownBlock, "no block " + digits(block));
}

std::vector<Port> MockEngine::inputs() const {
    if (inputDevice_ == "usb") return {{"in1", "Input 1"}, {"in2", "Input 2"}};
    return {{"mic", "Microphone"}};
}

Block MockEngine::build(std::int64_t id, const std::string& assetId, std::int64_t factor,
                        const std::vector<Control>& kept) const {
    return buildMockBlock(assets_, id, assetId, factor, kept);
}

// ---------------------------------------------------------------------------------------------
// Engine and audio settings

void MockEngine::handle(const Hello& c) {
    if (c.protocol != protocolVersion)
        refuse(Reason::protocol,
               "this engine speaks protocol " + digits(protocolVersion) + ", not " + digits(c.protocol));
    post(Welcome{protocolVersion, "ondrel-studio mock", mockCapabilities(), state()});
}

void MockEngine::handle(const GetState&) {
    post(StateMessage{state()});
}

void MockEngine::handle(const Watch& c) {
    watchMeters_ = c.meters;
    watchTuner_ = c.tuner;
    watchVoice_ = c.voice;
    run();
}

void MockEngine::handle(const GetAsset& c) {
    const MockAsset& a = asset(c.asset);
    post(AssetMessage{c.asset, a.name, a.form, a.finish, a.layout, a.format, a.text});
}

void MockEngine::handle(const Inspect& c) {
    asset(c.asset);
    post(Inspected{build(0, c.asset, 1, {})});
}

void MockEngine::handle(const SetAudio& c) {
    const auto known = [](const std::string& id) { return id.empty() || id == "builtin" || id == "usb"; };
    if (!known(c.inputDevice) || !known(c.outputDevice)) unsupported("no such device");
    if (!contains(sampleRates, c.sampleRate)) unsupported("no sample rate of " + digits(c.sampleRate));
    if (c.bufferSize != 0 && !contains(bufferSizes, c.bufferSize))
        unsupported("no buffer of " + digits(c.bufferSize));
    const std::string input = c.inputDevice.empty() ? "usb" : c.inputDevice;
    const std::string output = c.outputDevice.empty() ? "usb" : c.outputDevice;
    if (input != inputDevice_) {
        inputDevice_ = input;
        if (std::holds_alternative<PortSource>(source_)) source_ = PortSource{};
    }
    outputDevice_ = output;
    sampleRate_ = c.sampleRate;
    bufferSize_ = c.bufferSize != 0 ? c.bufferSize : (input == "usb" && output == "usb" ? 32 : 128);
    changed();
}

void MockEngine::handle(const SetSource& c) {
    double seconds = 0;
    if (const auto* port = std::get_if<PortSource>(&c.source)) {
        const std::vector<Port> ports = inputs();
        const bool known = port->port.empty() || std::any_of(ports.begin(), ports.end(), [&](const Port& p) {
                               return p.id == port->port;
                           });
        if (!known) unsupported("no input " + port->port);
    } else {
        seconds = soundSeconds(asset(std::get<ClipSource>(c.source).asset));
    }
    clipSeconds_ = seconds;
    source_ = c.source;
    playing_ = false;
    clipPosition_ = 0;
    changed();
}

void MockEngine::handle(const SetPlayer& c) {
    if (!std::holds_alternative<ClipSource>(source_)) unsupported("there is no clip to play");
    playing_ = c.playing;
    looping_ = c.looping;
    if (!playing_) clipPosition_ = 0;
    run();
    changed();
}

void MockEngine::handle(const Record& c) {
    if (c.recording == recording_) return;
    if (c.recording) {
        recording_ = true;
        recorded_ = 0;
        run();
    } else {
        keepTake();
    }
    changed();
}

void MockEngine::handle(const SetInputMute& c) {
    inputMuted_ = c.muted;
    changed();
}

void MockEngine::handle(const SetCabinetsOff& c) {
    cabinetsOff_ = c.off;
    changed();
}

void MockEngine::handle(const SetCalibration& c) {
    if (c.inputDbu && !(*c.inputDbu >= -20 && *c.inputDbu <= 30)) unsupported("a level of -20 to +30 dBu");
    inputDbu_ = c.inputDbu;
    changed();
}

void MockEngine::handle(const SetLevels& c) {
    if (!std::isfinite(c.inputDb) || !std::isfinite(c.outputDb)) unsupported(levelSentence);
    inputDb_ = c.inputDb;
    outputDb_ = c.outputDb;
    changed();
}

void MockEngine::handle(const SetMetronome& c) {
    const Metronome& m = c.metronome;
    const bool inRange = m.bpm >= 20 && m.bpm <= 400 && m.beats >= 1 && m.beats <= 16 &&
                         (m.unit == 2 || m.unit == 4 || m.unit == 8 || m.unit == 16) && m.volume >= 0 &&
                         m.volume <= 1 && m.drop >= 0 && m.drop <= 1;
    if (!inRange) unsupported("a tempo of 20 to 400, 1 to 16 beats of 2, 4, 8 or 16, and levels of 0 to 1");
    if (m.on && !metronome_.on) {
        untilClick_ = 0;
        beat_ = 0;
        clicks_ = 0;
        lastClick_.reset();
    } else if (m.beats != metronome_.beats) {
        beat_ %= m.beats;
    }
    metronome_ = m;
    changed();
    run();
}

// ---------------------------------------------------------------------------------------------
// Assets and blocks

void MockEngine::handle(const PutAsset& c) {
    const std::string id = assetIdOf(c.text);
    if (id != c.asset) refuse(Reason::badAsset, "this content is asset " + id + ", not " + c.asset);
    assets_[id] = MockAsset{c.finish, c.form, c.format, c.layout, c.name, c.text};
}

void MockEngine::handle(const AddBlock& c) {
    if (asset(c.asset).format == Format::laws)
        unsupported("learned laws are not a block: give them to a circuit (set_laws)");
    if (blocks_.size() >= maxBlocks)
        refuse(Reason::full, "the rig holds " + std::to_string(maxBlocks) + " blocks at most");
    const auto at = std::min<std::size_t>(static_cast<std::size_t>(c.at), blocks_.size());
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(at), build(nextBlockId_++, c.asset, 1, {}));
    changed();
}

void MockEngine::handle(const RemoveBlock& c) {
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(find(c.block)));
    changed();
}

void MockEngine::handle(const MoveBlock& c) {
    const std::size_t from = find(c.block);
    Block block = std::move(blocks_[from]);
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(from));
    const auto to = std::min<std::size_t>(static_cast<std::size_t>(c.to), blocks_.size());
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(to), std::move(block));
    changed();
}

void MockEngine::handle(const SetAsset& c) {
    const std::size_t at = find(c.block);
    const Block& old = blocks_[at];
    if (asset(c.asset).format != old.format)
        unsupported("a block is built again from an asset of its own format");
    Block fresh = build(old.id, c.asset, old.oversampling, old.controls);
    if (!fresh.build.error || old.build.error) {
        fresh.bypassed = old.bypassed;
        blocks_[at] = withLawsOf(std::move(fresh), old);
    } else {
        // The new asset fails where the old one built: the block keeps what it runs with.
        Block kept = old;
        kept.name = fresh.name;
        kept.form = fresh.form;
        kept.finish = fresh.finish;
        kept.layout = fresh.layout;
        kept.asset = c.asset;
        kept.build = Build{fresh.build.error, {}, old.build.latency, false, 0};
        blocks_[at] = std::move(kept);
    }
    changed();
}

void MockEngine::handle(const SetBypass& c) {
    blocks_[find(c.block)].bypassed = c.bypassed;
    changed();
}

void MockEngine::handle(const Loop& c) {
    const Block& block = blocks_[find(c.block)];
    if (block.format != Format::looper) unsupported("block " + digits(c.block) + " is not a looper");
    if (c.track < 0 || c.track > 3) unsupported("no track " + digits(c.track));
    std::vector<MockTrack>& tracks = tracks_[c.block];
    if (tracks.empty()) tracks.resize(4);
    tracks[static_cast<std::size_t>(c.track)].apply(c.action);
}

void MockEngine::handle(const SetControl& c) {
    Block& block = blocks_[find(c.block)];
    if (!std::isfinite(c.value)) unsupported(mockNumber(c.value) + " is not a position");
    if (c.control < 0 || c.control >= static_cast<std::int64_t>(block.controls.size()))
        refuse(Reason::unknownControl, "block " + digits(c.block) + " has no control " + digits(c.control));
    double value = std::clamp(c.value, 0.0, 1.0);
    if (block.format == Format::humbucker || block.format == Format::p90) {
        // A pickup's switches: the first takes three positions, the others two; halves round up.
        value = c.control == 0 ? std::floor(value * 2 + 0.5) / 2 : std::floor(value + 0.5);
    }
    block.controls[static_cast<std::size_t>(c.control)].value = value;
    ++revision_;
    post(ControlMoved{revision_, c.block, c.control, value});
}

void MockEngine::handle(const SetLaws& c) {
    Block& block = blocks_[find(c.block)];
    if (block.format != Format::netlist && block.format != Format::schematic)
        unsupported("only a circuit has laws to learn");
    if (!c.laws) {
        block.learned = false;
    } else {
        const MockAsset& laws = asset(*c.laws);
        if (laws.format != Format::laws) unsupported(*c.laws + " is not a set of learned laws");
        block.laws = *c.laws;
        block.learned = true;
        block.build.learned = networksIn(laws.text);
    }
    changed();
}

void MockEngine::handle(const SetOversampling& c) {
    const std::size_t at = find(c.block);
    const Block& old = blocks_[at];
    if (!validFactor(c.factor)) unsupported("no oversampling by " + digits(c.factor));
    if (c.factor != 1) {
        switch (old.format) {
            case Format::nam:
                unsupported("a capture runs at the rate it was made at");
            // A looper runs at the rig's rate too: a set-up that asks more of it is refused, so the
            // engine never holds a rig it could not restore.
            case Format::looper:
            case Format::octaver:
            case Format::harmonizer:
            case Format::humbucker:
            case Format::p90:
                unsupported("it runs at the rig's rate");
            case Format::wav:
                unsupported("a cabinet runs at the rig's rate: its response is brought to it");
            default:
                break;
        }
    }
    Block fresh = build(old.id, old.asset, c.factor, old.controls);
    fresh.bypassed = old.bypassed;
    blocks_[at] = withLawsOf(std::move(fresh), old);
    changed();
}

// ---------------------------------------------------------------------------------------------
// Whole rigs and snapshots

void MockEngine::checkSetup(const RigSetup& setup) const {
    if (setup.blocks.size() > maxBlocks)
        refuse(Reason::full, "the setup has " + std::to_string(setup.blocks.size()) +
                                 " blocks and the rig holds " + std::to_string(maxBlocks) + " at most");
    if (!std::isfinite(setup.inputDb) || !std::isfinite(setup.outputDb)) unsupported(levelSentence);
    for (std::size_t i = 0; i < setup.blocks.size(); ++i) {
        const SetupBlock& b = setup.blocks[i];
        const std::string prefix = "block " + std::to_string(i) + " of the setup: ";
        const auto own = assets_.find(b.asset);
        if (own == assets_.end())
            refuse(Reason::unknownAsset, prefix + "no asset " + b.asset + ": send it first");
        if (b.laws) {
            const auto laws = assets_.find(*b.laws);
            if (laws == assets_.end())
                refuse(Reason::unknownAsset, prefix + "no asset " + *b.laws + ": send it first");
            const Format format = own->second.format;
            if (laws->second.format != Format::laws ||
                (format != Format::netlist && format != Format::schematic))
                unsupported(prefix + "learned laws are for a circuit");
        }
        if (!validFactor(b.oversampling) || (b.oversampling != 1 && fixedRate(own->second.format)))
            unsupported(prefix + "no oversampling by " + digits(b.oversampling));
    }
}

void MockEngine::putSetup(const RigSetup& setup) {
    std::vector<Block> next;
    next.reserve(setup.blocks.size());
    for (std::size_t i = 0; i < setup.blocks.size(); ++i) {
        const SetupBlock& b = setup.blocks[i];
        Block block = i < blocks_.size() && blocks_[i].asset == b.asset
                          ? blocks_[i]
                          : build(nextBlockId_++, b.asset, 1, {});
        if (block.oversampling != b.oversampling) {
            Block fresh = build(block.id, block.asset, b.oversampling, block.controls);
            fresh.bypassed = block.bypassed;
            block = withLawsOf(std::move(fresh), block);
        }
        const std::int64_t count = b.laws ? networksIn(assets_.at(*b.laws).text) : 0;
        block = withLaws(std::move(block), b.laws, b.learned && b.laws.has_value(), count);
        block = withNamedControls(std::move(block), b.controls);
        block.bypassed = b.bypassed;
        next.push_back(std::move(block));
    }
    for (auto it = tracks_.begin(); it != tracks_.end();) {
        const bool kept =
            std::any_of(next.begin(), next.end(), [&](const Block& b) { return b.id == it->first; });
        it = kept ? std::next(it) : tracks_.erase(it);
    }
    blocks_ = std::move(next);
    inputDb_ = setup.inputDb;
    outputDb_ = setup.outputDb;
}

void MockEngine::checkSnapshot(const Snapshot& snapshot) const {
    const auto bad = [](const std::optional<double>& level) { return level && !std::isfinite(*level); };
    if (bad(snapshot.inputDb) || bad(snapshot.outputDb)) unsupported(levelSentence);
    for (const SnapshotBlock& b : snapshot.blocks) {
        if (b.position < 0 || b.position >= static_cast<std::int64_t>(blocks_.size()))
            unsupported("the snapshot has a block at " + digits(b.position) + " and the rig has " +
                        std::to_string(blocks_.size()));
        if (blocks_[static_cast<std::size_t>(b.position)].asset != b.asset)
            unsupported("the block at " + digits(b.position) + " is not the one this snapshot was taken of");
    }
}

void MockEngine::putSnapshot(const Snapshot& snapshot) {
    for (const SnapshotBlock& b : snapshot.blocks) {
        Block& block = blocks_[static_cast<std::size_t>(b.position)];
        block = withNamedControls(std::move(block), b.controls);
        block.bypassed = b.bypassed;
    }
    if (snapshot.inputDb) inputDb_ = *snapshot.inputDb;
    if (snapshot.outputDb) outputDb_ = *snapshot.outputDb;
}

void MockEngine::handle(const SetRig& c) {
    checkSetup(c.setup);
    putSetup(c.setup);
    activeSnapshot_.reset();
    changed();
}

void MockEngine::handle(const SetSnapshot& c) {
    checkSnapshot(c.snapshot);
    putSnapshot(c.snapshot);
    activeSnapshot_ = c.index;
    changed();
}

// ---------------------------------------------------------------------------------------------
// Backing tracks and what the simulated engine does not do

void MockEngine::handle(const PlayBacking& c) {
    if (!(c.speed >= 0.25 && c.speed <= 2)) unsupported("a backing track plays at 0.25 to 2");
    const double length = soundSeconds(asset(c.asset));
    const double from = std::clamp(c.from, 0.0, length);
    const double to = std::clamp(c.to, 0.0, length);
    if (!(from < to)) unsupported("nothing of it there");
    const bool same = !c.at && backing_ && backing_->asset == c.asset;
    backing_ = Backing{c.asset, from, to, c.speed};
    if (same) {
        if (backingPosition_ >= to) backingPosition_ = from;
    } else {
        backingPosition_ = c.at ? std::clamp(*c.at, 0.0, length) : from;
    }
    run();
}

void MockEngine::handle(const StopBacking&) {
    backing_.reset();
}

void MockEngine::handle(const PlayGuitar&) {
    unsupported(noGuitar);
}
void MockEngine::handle(const StopGuitar&) {
    unsupported(noGuitar);
}
void MockEngine::handle(const SeekGuitar&) {
    unsupported(noGuitar);
}
void MockEngine::handle(const LoopGuitar&) {
    unsupported(noGuitar);
}

void MockEngine::handle(const SetMidiEnabled&) {
    unsupported(noMidi);
}
void MockEngine::handle(const SetMidiMap&) {
    unsupported(noMidi);
}
void MockEngine::handle(const SetMidiSnapshots&) {
    unsupported(noMidi);
}
void MockEngine::handle(const MidiLearn&) {
    unsupported(noMidi);
}
void MockEngine::handle(const MidiLearnCancel&) {
    unsupported(noMidi);
}

}  // namespace ondrel::app
