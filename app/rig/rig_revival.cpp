// The controller across the end of its engine: what ends with it, how the mirror takes the edits
// made while none runs, and how a new engine is given everything the mirror holds.
#include "app/rig/rig_controller.hpp"

#include "app/engine/mock_rig.hpp"

#include <QDebug>

#include <algorithm>
#include <set>
#include <type_traits>

namespace ondrel::app {

namespace {

// A refusal of what a new engine was given, for whoever reads the app's log.
void logRefused(const Reply& reply) {
    if (const Refused* refused = refusalOf(reply))
        qDebug().noquote() << QString::fromStdString("engine: the new engine refused what the mirror holds: " +
                                                     refused->detail);
}

// The block a refusal of "set_rig" names ("block {n} of the setup: {why}") and its why.
std::optional<std::pair<std::size_t, std::string>> refusedBlockOf(const std::string& detail) {
    static constexpr std::string_view lead = "block ";
    static constexpr std::string_view tail = " of the setup: ";
    if (!detail.starts_with(lead)) return std::nullopt;
    const std::size_t end = detail.find(tail);
    if (end == std::string::npos || end == lead.size()) return std::nullopt;
    std::size_t at = 0;
    for (std::size_t i = lead.size(); i < end; ++i) {
        if (detail[i] < '0' || detail[i] > '9') return std::nullopt;
        at = at * 10 + static_cast<std::size_t>(detail[i] - '0');
    }
    return std::pair{at, detail.substr(end + tail.size())};
}

// The assets of the setup's blocks (capture, netlist, cabinet response, learned laws), in chain
// order, each once.
void addAssets(const RigSetup& setup, std::vector<std::string>& assets, std::set<std::string>& seen) {
    for (const SetupBlock& block : setup.blocks) {
        if (seen.insert(block.asset).second) assets.push_back(block.asset);
        if (block.laws && seen.insert(*block.laws).second) assets.push_back(*block.laws);
    }
}

// Every asset a new engine needs to hold what the mirror shows: the rig's, the clip played as the
// input, and those of the snapshots that MIDI recalls.
std::vector<std::string> assetsNeeded(const RigState& state, const std::optional<SetMidiSnapshots>& snapshots) {
    std::vector<std::string> assets;
    std::set<std::string> seen;
    addAssets(state.rig.setup(), assets, seen);
    if (const auto* clip = std::get_if<ClipSource>(&state.io.source); clip && seen.insert(clip->asset).second)
        assets.push_back(clip->asset);
    if (snapshots)
        for (const MidiSnapshot& snapshot : snapshots->snapshots)
            for (const SnapshotBlock& block : snapshot.snapshot.blocks)
                if (seen.insert(block.asset).second) assets.push_back(block.asset);
    return assets;
}

// The controls of an asset's text as far as the app can read them (a circuit's potentiometers),
// for a block that no engine has built yet.
std::vector<Control> readableControls(Format format, const std::string& text) {
    try {
        if (format == Format::netlist) return netlistControls(text);
        if (format == Format::schematic) return schematicControls(text);
    } catch (const std::exception&) {
        // the engine will tell why it cannot build it
    }
    return {};
}

// The block with the given controls set by name; a block without controls of its own (never built)
// takes them as they are.
Block withControlsOf(Block block, const std::vector<Control>& controls) {
    if (block.controls.empty()) {
        block.controls = controls;
        return block;
    }
    return withNamedControls(std::move(block), controls);
}

// A list of command kinds, asked whether it holds one.
template <typename... Kinds>
struct CommandKinds {
    template <typename C>
    static constexpr bool holds = (std::is_same_v<C, Kinds> || ...);
};

// The commands only an engine can carry out: questions of it, playing, recording and learning.
// While none runs they end at once (ReplyLost); every other command is an edit the mirror holds.
using NotHeldWhileDown =
    CommandKinds<Hello, GetState, Watch, GetAsset, Inspect, SetPlayer, Record, Loop, PlayGuitar, StopGuitar,
                 SeekGuitar, LoopGuitar, RecordVoice, PlayVoice, StopVoice, PlayBacking, StopBacking, LoadVoice,
                 MidiLearn, MidiLearnCancel>;

}  // namespace

bool heldWhileDown(const Command& command) {
    return std::visit([](const auto& c) { return !NotHeldWhileDown::holds<std::decay_t<decltype(c)>>; },
                      static_cast<const Command::variant&>(command));
}

bool changesKeptRig(const Command& command) {
    if (const auto* map = std::get_if<SetMidiMap>(&command)) return map->set == MidiSet::rig;
    return std::visit(
        [](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            return std::is_same_v<C, AddBlock> || std::is_same_v<C, RemoveBlock> || std::is_same_v<C, MoveBlock> ||
                   std::is_same_v<C, SetAsset> || std::is_same_v<C, SetBypass> || std::is_same_v<C, SetControl> ||
                   std::is_same_v<C, SetLaws> || std::is_same_v<C, SetOversampling> ||
                   std::is_same_v<C, SetLevels> || std::is_same_v<C, SetRig> || std::is_same_v<C, SetSnapshot> ||
                   std::is_same_v<C, SetMetronome> || std::is_same_v<C, SetCabinetsOff>;
        },
        static_cast<const Command::variant&>(command));
}

// ---- the asset texts kept for a next engine ----

RigController::AssetHold::AssetHold(AssetHold&& other) noexcept
    : counts_(std::move(other.counts_)), assets_(std::exchange(other.assets_, {})) {}

RigController::AssetHold& RigController::AssetHold::operator=(AssetHold&& other) noexcept {
    if (this != &other) {
        release();
        counts_ = std::move(other.counts_);
        assets_ = std::exchange(other.assets_, {});
    }
    return *this;
}

RigController::AssetHold::~AssetHold() { release(); }

void RigController::AssetHold::release() {
    if (const std::shared_ptr<Counts> counts = counts_.lock()) {
        for (const std::string& asset : assets_) {
            const auto it = counts->find(asset);
            if (it != counts->end() && --it->second == 0) counts->erase(it);
        }
    }
    assets_.clear();
    counts_.reset();
}

RigController::AssetHold RigController::keep(std::vector<PutAsset> puts) {
    AssetHold hold;
    hold.counts_ = held_;
    for (PutAsset& put : puts) {
        ++(*held_)[put.asset];
        hold.assets_.push_back(put.asset);
        std::string asset = put.asset;
        puts_.insert_or_assign(std::move(asset), std::move(put));
    }
    return hold;
}

void RigController::_remember(const Command& command) {
    if (const auto* put = std::get_if<PutAsset>(&command)) {
        puts_.insert_or_assign(put->asset, *put);
        _prunePuts();
    } else if (const auto* audio = std::get_if<SetAudio>(&command)) {
        audio_ = *audio;
    } else if (const auto* snapshots = std::get_if<SetMidiSnapshots>(&command)) {
        midiSnapshots_ = *snapshots;
    }
}

void RigController::_prunePuts() {
    std::set<std::string> kept;
    for (const auto& [asset, holds] : *held_) kept.insert(asset);
    // The loaded clips: the input can be set to any of them again without a put.
    for (const auto& [asset, name] : clipNames_) kept.insert(asset);
    for (std::string& asset : assetsNeeded(state_, midiSnapshots_)) kept.insert(std::move(asset));
    if (fresh_)
        for (std::string& asset : assetsNeeded(*fresh_, midiSnapshots_)) kept.insert(std::move(asset));
    std::erase_if(puts_, [&](const auto& put) { return !kept.contains(put.first); });
}

void RigController::_engineEnded() {
    ++generation_;
    live_ = false;
    fresh_.reset();
    // What the user sees stays: the values sent and never confirmed become the mirror's own.
    bool folded = false;
    for (const auto& [key, value] : pendingControls_) {
        for (Block& block : state_.rig.blocks) {
            if (block.id != key.block || key.control < 0 ||
                key.control >= static_cast<std::int64_t>(block.controls.size()))
                continue;
            block.controls[static_cast<std::size_t>(key.control)].value = value;
            folded = true;
        }
    }
    if (pendingLevels_) {
        state_.rig.inputDb = pendingLevels_->first;
        state_.rig.outputDb = pendingLevels_->second;
        folded = true;
    }
    if (folded) ++state_.revision;
    pendingControls_.clear();
    pendingControlIds_.clear();
    controlOfRequest_.clear();
    pendingLevels_.reset();
    pendingLevelsId_.reset();
    // What ran in the engine ends with it: the running takes and recordings, the readings, the
    // looper's loops (they come back empty from the meters of the next engine). The takes already
    // reported stay; a take still being recorded was never whole and is not kept. A clip that
    // played plays again in the next engine.
    recordingVoice_ = false;
    state_.io.recording = false;
    meters_ = Meters{};
    // The next engine's audio clock starts afresh: its moments are not this one's.
    audioMoments_.clear();
    tuner_ = Tuner{};
    voice_ = Voice{};
    learning_.reset();
    calibrating_ = false;
    std::unordered_map<std::int64_t, PendingReply> waiting = std::move(replies_);
    replies_.clear();
    expectedIds_.clear();
    levelRequests_.clear();
    emit changed();
    for (auto& [id, reply] : waiting) reply.abandon();
}

void RigController::_engineRenewed() {
    if (live_) return;
    fresh_ = RigState{};
    _revive(generation_);
}

QCoro::Task<> RigController::_revive(std::uint64_t generation) {
    std::string watched;
    std::vector<LeftOut> left;
    try {
        PendingReply greeting = _request(Hello{.protocol = 1, .client = client}, true, true);
        const Reply greeted = co_await greeting;
        if (generation != generation_) co_return;
        if (!isDone(greeted)) {
            qDebug().noquote() << "engine: the new engine refused the greeting";
            co_return;
        }
        const Watch watch = _watchCommand();
        watched = Request{0, watch}.toLine();
        _request(watch, true, true);
        std::set<std::string> given;
        std::optional<std::string> toldAudio;
        // Edits made while the engine is given the rig go to the mirror: the engine is then given
        // the rig once more, as it stands now, until a round passes without an edit.
        for (bool again = false;; again = true) {
            const RigState before = state_;
            editedWhileDown_ = false;
            for (PendingReply& step : _replayAssets(before, given, toldAudio)) {
                const Reply reply = co_await step;
                if (generation != generation_) co_return;
                logRefused(reply);
            }
            auto givingRig = _replayRig(before, again);
            RigReplay rig = co_await givingRig;
            if (generation != generation_) co_return;
            left = std::move(rig.left);
            for (PendingReply& step : _replaySettings(before, again, rig.moved)) {
                const Reply reply = co_await step;
                if (generation != generation_) co_return;
                logRefused(reply);
            }
            PendingReply reading = _request(GetState{}, true, true);
            co_await reading;
            if (generation != generation_ || !fresh_) co_return;
            if (!editedWhileDown_) break;
        }
    } catch (const ReplyLost&) {
        co_return;  // the new engine ended too, or the controller went: nothing here is touched
    }
    // The mirror shows what the new engine holds, also when it refused part of the rig.
    state_ = std::move(*fresh_);
    fresh_.reset();
    live_ = true;
    ++revivals_;
    for (LeftOut& out : left)
        if (std::find(leftOut_.begin(), leftOut_.end(), out) == leftOut_.end()) leftOut_.push_back(std::move(out));
    // The tuner or voice may have been watched or left meanwhile.
    if (Request{0, _watchCommand()}.toLine() != watched) _sendWatch();
    emit changed();
}

std::vector<PendingReply> RigController::_replayAssets(const RigState& before, std::set<std::string>& given,
                                                       std::optional<std::string>& toldAudio) {
    std::vector<PendingReply> steps;
    if (audio_) {
        std::string line = Request{0, *audio_}.toLine();
        if (line != toldAudio) {
            steps.push_back(_request(*audio_, true, true));
            toldAudio = std::move(line);
        }
    }
    for (const std::string& asset : assetsNeeded(before, midiSnapshots_)) {
        if (given.contains(asset)) continue;
        // An asset that is not kept may be the engine's own (learned laws): the rig tells.
        if (const auto put = puts_.find(asset); put != puts_.end()) {
            steps.push_back(_request(put->second, true, true));
            given.insert(asset);
        }
    }
    return steps;
}

QCoro::Task<RigController::RigReplay> RigController::_replayRig(RigState before, bool again) {
    RigSetup setup = before.rig.setup();
    // For each block of the setup as it is now given, its position in `before`.
    std::vector<std::size_t> from(setup.blocks.size());
    for (std::size_t at = 0; at < from.size(); ++at) from[at] = at;
    RigReplay replay;
    const auto leaveOut = [&](std::size_t at, Reason reason, std::string why) {
        const Block& block = before.rig.blocks[from[at]];
        replay.left.push_back(LeftOut{.name = block.name, .asset = block.asset, .reason = reason, .why = std::move(why)});
    };
    if (setup.blocks.empty() && !again) {
        PendingReply levels = _request(SetLevels{.inputDb = setup.inputDb, .outputDb = setup.outputDb}, true, true);
        co_await levels;
    }
    // A block the engine refuses is left out and the rest given again, so that what it can build plays.
    while (!setup.blocks.empty() || again) {
        PendingReply setting = _request(SetRig{.setup = setup}, true, true);
        const Reply reply = co_await setting;
        const Refused* refused = refusalOf(reply);
        if (!refused) break;
        logRefused(reply);
        const auto named = refusedBlockOf(refused->detail);
        if (!named || named->first >= setup.blocks.size()) {
            // Refused as a whole: the engine holds none of it.
            for (std::size_t at = 0; at < setup.blocks.size(); ++at) leaveOut(at, refused->reason, refused->detail);
            from.clear();
            break;
        }
        leaveOut(named->first, refused->reason, named->second);
        setup.blocks.erase(setup.blocks.begin() + static_cast<std::ptrdiff_t>(named->first));
        from.erase(from.begin() + static_cast<std::ptrdiff_t>(named->first));
        again = true;  // an empty setup left is still given, for the levels
    }
    std::vector<std::optional<std::int64_t>> to(before.rig.blocks.size());
    for (std::size_t at = 0; at < from.size(); ++at) to[from[at]] = static_cast<std::int64_t>(at);
    replay.moved = [to = std::move(to)](std::int64_t position) -> std::optional<std::int64_t> {
        if (position < 0 || static_cast<std::size_t>(position) >= to.size()) return std::nullopt;
        return to[static_cast<std::size_t>(position)];
    };
    co_return replay;
}

std::vector<PendingReply> RigController::_replaySettings(const RigState& before, bool again,
                                                         const PositionRule& moved) {
    const Capabilities can = capabilities_.value_or(Capabilities{});
    std::vector<PendingReply> steps;
    const auto tell = [&](Command command) { steps.push_back(_request(std::move(command), true, true)); };

    if (const auto* port = std::get_if<PortSource>(&before.io.source); again || !port || !port->port.empty())
        tell(SetSource{.source = before.io.source});
    if (before.io.playing && std::holds_alternative<ClipSource>(before.io.source))
        tell(SetPlayer{.playing = true, .looping = before.io.looping});
    if (can.inputMute && (again || before.io.inputMuted)) tell(SetInputMute{.muted = before.io.inputMuted});
    if (again || before.io.cabinetsOff) tell(SetCabinetsOff{.off = before.io.cabinetsOff});
    if (can.calibration && (again || before.io.inputDbu)) tell(SetCalibration{.inputDbu = before.io.inputDbu});
    if (can.metronome) tell(SetMetronome{.metronome = before.metronome});
    if (can.midi) {
        for (const std::string& device : before.midi.disabled) tell(SetMidiEnabled{.device = device, .enabled = false});
        for (const MidiSet set : {MidiSet::rig, MidiSet::controller}) {
            std::vector<MidiMapping> mappings;
            for (const MidiMapping& mapping : before.midi.mappings)
                if (mapping.set == set) mappings.push_back(mapping);
            // The rig's mappings follow its blocks (a block left out takes its own with it).
            if (set == MidiSet::rig) mappings = movedMappings(mappings, moved);
            if (again || !mappings.empty()) tell(SetMidiMap{.set = set, .mappings = std::move(mappings)});
        }
        if (midiSnapshots_) tell(*midiSnapshots_);
    }
    return steps;
}

// ---- the mirror while no engine runs ----

std::optional<Block> RigController::_unbuiltBlock(const std::string& asset, std::int64_t id) const {
    const auto put = puts_.find(asset);
    if (put == puts_.end()) return std::nullopt;  // the next engine could not be given it
    Block block;
    if (const auto seen = inspected_.find(asset); seen != inspected_.end()) {
        block = seen->second;
    } else {
        block.name = put->second.name;
        block.form = put->second.form;
        block.finish = put->second.finish;
        block.layout = put->second.layout;
        block.format = put->second.format;
        block.controls = readableControls(put->second.format, put->second.text);
    }
    block.id = id;
    block.asset = asset;
    block.bypassed = false;
    block.oversampling = 1;
    block.laws.reset();
    block.learned = false;
    return block;
}

// The edits the mirror takes while no engine runs, one handler per command. Each returns nothing
// when the edit is taken, or the refusal an engine would give. A command that an engine alone can
// carry out (a question, playing, recording, learning) is not held: heldWhileDown() keeps it from
// here, and its overload says so. A command without an overload does not compile.
class RigController::WhileDown {
  public:
    WhileDown(RigController& rig, std::int64_t id) : rig_(rig), blocks_(rig.state_.rig.blocks), id_(id) {}

    template <typename C>
        requires NotHeldWhileDown::holds<C>
    std::optional<Refused> operator()(const C&) const {
        return std::nullopt;  // never reaches here: heldWhileDown() turns it away
    }

    std::optional<Refused> operator()(const SetAudio& c) const {
        Io& io = rig_.state_.io;
        io.inputDevice = c.inputDevice;
        io.outputDevice = c.outputDevice;
        io.sampleRate = c.sampleRate;
        if (c.bufferSize != 0) io.bufferSize = c.bufferSize;
        return std::nullopt;
    }
    std::optional<Refused> operator()(const SetSource& c) const {
        rig_.state_.io.source = c.source;
        rig_.state_.io.playing = false;
        return std::nullopt;
    }
    // Kept for the next engine (_remember), shown nowhere.
    std::optional<Refused> operator()(const PutAsset&) const { return std::nullopt; }
    std::optional<Refused> operator()(const SetMidiSnapshots&) const { return std::nullopt; }

    std::optional<Refused> operator()(const AddBlock& c) const {
        const std::int64_t most = rig_.capabilities_ ? rig_.capabilities_->maxBlocks : 0;
        if (most > 0 && static_cast<std::int64_t>(blocks_.size()) >= most)
            return refusal(Reason::full, "the rig holds " + std::to_string(most) + " blocks at most");
        std::optional<Block> block = rig_._unbuiltBlock(c.asset, newId());
        if (!block) return noAsset("", c.asset);
        const auto at = std::clamp<std::int64_t>(c.at, 0, static_cast<std::int64_t>(blocks_.size()));
        blocks_.insert(blocks_.begin() + at, std::move(*block));
        return std::nullopt;
    }
    std::optional<Refused> operator()(const RemoveBlock& c) const {
        const auto it = blockOf(c.block);
        if (it == blocks_.end()) return noBlock(c.block);
        blocks_.erase(it);
        return std::nullopt;
    }
    std::optional<Refused> operator()(const MoveBlock& c) const {
        const auto it = blockOf(c.block);
        if (it == blocks_.end()) return noBlock(c.block);
        Block moved = std::move(*it);
        blocks_.erase(it);
        const auto to = std::clamp<std::int64_t>(c.to, 0, static_cast<std::int64_t>(blocks_.size()));
        blocks_.insert(blocks_.begin() + to, std::move(moved));
        return std::nullopt;
    }
    std::optional<Refused> operator()(const SetAsset& c) const {
        const auto it = blockOf(c.block);
        if (it == blocks_.end()) return noBlock(c.block);
        std::optional<Block> fresh = rig_._unbuiltBlock(c.asset, it->id);
        if (!fresh) return noAsset("", c.asset);
        Block swapped = withControlsOf(std::move(*fresh), it->controls);
        swapped.bypassed = it->bypassed;
        swapped.oversampling = it->oversampling;
        swapped.laws = it->laws;
        swapped.learned = it->learned;
        *it = std::move(swapped);
        return std::nullopt;
    }
    std::optional<Refused> operator()(const SetBypass& c) const {
        const auto it = blockOf(c.block);
        if (it == blocks_.end()) return noBlock(c.block);
        it->bypassed = c.bypassed;
        return std::nullopt;
    }
    std::optional<Refused> operator()(const SetControl& c) const {
        const auto it = blockOf(c.block);
        if (it == blocks_.end()) return noBlock(c.block);
        if (c.control < 0 || c.control >= static_cast<std::int64_t>(it->controls.size()))
            return refusal(Reason::unknownControl,
                           "block " + std::to_string(c.block) + " has no control " + std::to_string(c.control));
        it->controls[static_cast<std::size_t>(c.control)].value = std::clamp(c.value, 0.0, 1.0);
        return std::nullopt;
    }
    std::optional<Refused> operator()(const SetLaws& c) const {
        const auto it = blockOf(c.block);
        if (it == blocks_.end()) return noBlock(c.block);
        if (c.laws) it->laws = c.laws;
        it->learned = c.laws.has_value();
        return std::nullopt;
    }
    std::optional<Refused> operator()(const SetOversampling& c) const {
        const auto it = blockOf(c.block);
        if (it == blocks_.end()) return noBlock(c.block);
        it->oversampling = c.factor;
        return std::nullopt;
    }
    std::optional<Refused> operator()(const SetInputMute& c) const {
        rig_.state_.io.inputMuted = c.muted;
        return std::nullopt;
    }
    std::optional<Refused> operator()(const SetCabinetsOff& c) const {
        rig_.state_.io.cabinetsOff = c.off;
        return std::nullopt;
    }
    std::optional<Refused> operator()(const SetCalibration& c) const {
        rig_.state_.io.inputDbu = c.inputDbu;
        return std::nullopt;
    }
    std::optional<Refused> operator()(const SetLevels& c) const {
        rig_.state_.rig.inputDb = c.inputDb;
        rig_.state_.rig.outputDb = c.outputDb;
        return std::nullopt;
    }
    std::optional<Refused> operator()(const SetMetronome& c) const {
        rig_.state_.metronome = c.metronome;
        return std::nullopt;
    }
    // The setup's blocks in its order: a block whose place already holds its asset keeps what the
    // mirror knows of it; the others are made from their assets. All or nothing.
    std::optional<Refused> operator()(const SetRig& c) const {
        std::vector<Block> next;
        for (std::size_t i = 0; i < c.setup.blocks.size(); ++i) {
            const SetupBlock& wanted = c.setup.blocks[i];
            std::optional<Block> block;
            if (i < blocks_.size() && blocks_[i].asset == wanted.asset) {
                block = blocks_[i];
            } else {
                block = rig_._unbuiltBlock(wanted.asset, newId());
            }
            if (!block) return noAsset("block " + std::to_string(i) + " of the setup: ", wanted.asset);
            Block placed = withControlsOf(std::move(*block), wanted.controls);
            placed.bypassed = wanted.bypassed;
            placed.oversampling = wanted.oversampling;
            placed.laws = wanted.laws;
            placed.learned = wanted.learned && wanted.laws.has_value();
            next.push_back(std::move(placed));
        }
        blocks_ = std::move(next);
        rig_.state_.rig.inputDb = c.setup.inputDb;
        rig_.state_.rig.outputDb = c.setup.outputDb;
        rig_.state_.midi.activeSnapshot.reset();
        return std::nullopt;
    }
    // A snapshot's block whose position is out of the rig or holds another asset is passed over.
    std::optional<Refused> operator()(const SetSnapshot& c) const {
        for (const SnapshotBlock& wanted : c.snapshot.blocks) {
            if (wanted.position < 0 || wanted.position >= static_cast<std::int64_t>(blocks_.size())) continue;
            Block& block = blocks_[static_cast<std::size_t>(wanted.position)];
            if (block.asset != wanted.asset) continue;
            block = withControlsOf(std::move(block), wanted.controls);
            block.bypassed = wanted.bypassed;
        }
        if (c.snapshot.inputDb) rig_.state_.rig.inputDb = *c.snapshot.inputDb;
        if (c.snapshot.outputDb) rig_.state_.rig.outputDb = *c.snapshot.outputDb;
        rig_.state_.midi.activeSnapshot = c.index;
        return std::nullopt;
    }
    std::optional<Refused> operator()(const SetMidiEnabled& c) const {
        std::vector<std::string>& disabled = rig_.state_.midi.disabled;
        std::erase(disabled, c.device);
        if (!c.enabled) disabled.push_back(c.device);
        return std::nullopt;
    }
    std::optional<Refused> operator()(const SetMidiMap& c) const {
        std::vector<MidiMapping>& mappings = rig_.state_.midi.mappings;
        std::erase_if(mappings, [&](const MidiMapping& mapping) { return mapping.set == c.set; });
        for (MidiMapping mapping : c.mappings) {
            mapping.set = c.set;
            mappings.push_back(std::move(mapping));
        }
        return std::nullopt;
    }

  private:
    std::vector<Block>::iterator blockOf(std::int64_t block) const {
        return std::find_if(blocks_.begin(), blocks_.end(), [&](const Block& b) { return b.id == block; });
    }
    // An id above every block's, for a block no engine has numbered.
    std::int64_t newId() const {
        for (const Block& block : blocks_) rig_.lastUnbuiltId_ = std::max(rig_.lastUnbuiltId_, block.id);
        return ++rig_.lastUnbuiltId_;
    }
    Refused refusal(Reason reason, std::string detail) const {
        return Refused{.request = id_, .reason = reason, .detail = std::move(detail)};
    }
    Refused noBlock(std::int64_t block) const {
        return refusal(Reason::unknownBlock, "no block " + std::to_string(block));
    }
    Refused noAsset(const std::string& prefix, const std::string& asset) const {
        return refusal(Reason::unknownAsset, prefix + "no asset " + asset + ": send it first");
    }

    RigController& rig_;
    std::vector<Block>& blocks_;
    std::int64_t id_;
};

Reply RigController::_applyWhileDown(std::int64_t id, const Command& command) {
    if (std::optional<Refused> refused = std::visit(WhileDown(*this, id), static_cast<const Command::variant&>(command)))
        return *std::move(refused);
    ++state_.revision;
    editedWhileDown_ = true;
    return Done{.request = id};
}

}  // namespace ondrel::app
