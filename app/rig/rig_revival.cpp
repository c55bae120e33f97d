// The controller across the end of its engine: what ends with it, what is held while none runs,
// and how a new engine is given back everything the mirror held.
#include "app/rig/rig_controller.hpp"

#include <QDebug>

#include <set>
#include <type_traits>

namespace ondrel::app {

namespace {

// The assets of the setup's blocks (capture, netlist, cabinet response, learned laws), in chain
// order, each once.
void addAssets(const RigSetup& setup, std::vector<std::string>& assets, std::set<std::string>& seen) {
    for (const SetupBlock& block : setup.blocks) {
        if (seen.insert(block.asset).second) assets.push_back(block.asset);
        if (block.laws && seen.insert(*block.laws).second) assets.push_back(*block.laws);
    }
}

}  // namespace

bool heldWhileDown(const Command& command) {
    return std::visit(
        [](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            return std::is_same_v<C, SetAudio> || std::is_same_v<C, SetSource> || std::is_same_v<C, PutAsset> ||
                   std::is_same_v<C, AddBlock> || std::is_same_v<C, RemoveBlock> || std::is_same_v<C, MoveBlock> ||
                   std::is_same_v<C, SetAsset> || std::is_same_v<C, SetBypass> || std::is_same_v<C, SetControl> ||
                   std::is_same_v<C, SetLaws> || std::is_same_v<C, SetOversampling> ||
                   std::is_same_v<C, SetInputMute> || std::is_same_v<C, SetCabinetsOff> ||
                   std::is_same_v<C, SetCalibration> || std::is_same_v<C, SetLevels> ||
                   std::is_same_v<C, SetMetronome> || std::is_same_v<C, SetRig> || std::is_same_v<C, SetSnapshot> ||
                   std::is_same_v<C, SetMidiEnabled> || std::is_same_v<C, SetMidiMap> ||
                   std::is_same_v<C, SetMidiSnapshots>;
        },
        static_cast<const Command::variant&>(command));
}

void RigController::_remember(const Command& command) {
    if (const auto* put = std::get_if<PutAsset>(&command)) {
        puts_.insert_or_assign(put->asset, *put);
    } else if (const auto* audio = std::get_if<SetAudio>(&command)) {
        audio_ = *audio;
    } else if (const auto* snapshots = std::get_if<SetMidiSnapshots>(&command)) {
        midiSnapshots_ = *snapshots;
    }
}

void RigController::_engineEnded() {
    ++generation_;
    live_ = false;
    fresh_.reset();
    // What ran in the engine ends with it: the running takes, the player, the readings. The
    // takes already reported stay; a take still being recorded was never whole and is not kept.
    recordingVoice_ = false;
    state_.io.recording = false;
    state_.io.playing = false;
    meters_ = Meters{};
    tuner_ = Tuner{};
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
    const RigState before = state_;
    try {
        PendingReply greeting = _request(Hello{.protocol = 1, .client = client}, true, true);
        const Reply greeted = co_await greeting;
        if (generation != generation_) co_return;
        if (!isDone(greeted)) {
            qDebug().noquote() << "engine: the new engine refused the greeting";
            co_return;
        }
        _request(_watchCommand(), true, true);
        const Capabilities can = capabilities_.value_or(Capabilities{});
        std::vector<PendingReply> steps;
        const auto tell = [&](Command command) { steps.push_back(_request(std::move(command), true, true)); };

        if (audio_) tell(*audio_);
        std::vector<std::string> assets;
        std::set<std::string> seen;
        const RigSetup setup = before.rig.setup();
        addAssets(setup, assets, seen);
        if (const auto* clip = std::get_if<ClipSource>(&before.io.source); clip && seen.insert(clip->asset).second)
            assets.push_back(clip->asset);
        if (midiSnapshots_)
            for (const MidiSnapshot& snapshot : midiSnapshots_->snapshots)
                for (const SnapshotBlock& block : snapshot.snapshot.blocks)
                    if (seen.insert(block.asset).second) assets.push_back(block.asset);
        for (const std::string& asset : assets)
            if (const auto put = puts_.find(asset); put != puts_.end()) tell(put->second);
        if (setup.blocks.empty()) {
            tell(SetLevels{.inputDb = setup.inputDb, .outputDb = setup.outputDb});
        } else {
            tell(SetRig{.setup = setup});
        }
        if (const auto* port = std::get_if<PortSource>(&before.io.source); !port || !port->port.empty())
            tell(SetSource{.source = before.io.source});
        if (can.inputMute && before.io.inputMuted) tell(SetInputMute{.muted = true});
        if (before.io.cabinetsOff) tell(SetCabinetsOff{.off = true});
        if (can.calibration && before.io.inputDbu) tell(SetCalibration{.inputDbu = before.io.inputDbu});
        if (can.metronome) tell(SetMetronome{.metronome = before.metronome});
        if (can.midi) {
            for (const std::string& device : before.midi.disabled) tell(SetMidiEnabled{.device = device, .enabled = false});
            for (const MidiSet set : {MidiSet::rig, MidiSet::controller}) {
                std::vector<MidiMapping> mappings;
                for (const MidiMapping& mapping : before.midi.mappings)
                    if (mapping.set == set) mappings.push_back(mapping);
                if (!mappings.empty()) tell(SetMidiMap{.set = set, .mappings = std::move(mappings)});
            }
            if (midiSnapshots_) tell(*midiSnapshots_);
        }
        for (PendingReply& step : steps) {
            const Reply told = co_await step;
            if (generation != generation_) co_return;
            if (const Refused* refused = refusalOf(told))
                qDebug().noquote() << QString::fromStdString("engine: the new engine refused what the old one held: " +
                                                             refused->detail);
        }
        PendingReply reading = _request(GetState{}, true, true);
        co_await reading;
        if (generation != generation_ || !fresh_) co_return;
    } catch (const ReplyLost&) {
        co_return;  // the new engine ended too, or the controller went: nothing here is touched
    }
    state_ = std::move(*fresh_);
    fresh_.reset();
    live_ = true;
    ++revivals_;
    _sendHeld(before);
    emit changed();
}

void RigController::_sendHeld(const RigState& before) {
    // The ended engine's block ids name blocks by their place in the chain it held.
    std::unordered_map<std::int64_t, std::int64_t> renumbered;
    const auto& was = before.rig.blocks;
    const auto& now = state_.rig.blocks;
    for (std::size_t i = 0; i < was.size() && i < now.size(); ++i) renumbered.emplace(was[i].id, now[i].id);
    const auto blockNow = [&](std::int64_t id) {
        const auto it = renumbered.find(id);
        return it == renumbered.end() ? id : it->second;
    };

    std::unordered_map<ControlKey, double, ControlKeyHash> controls;
    std::unordered_map<ControlKey, std::int64_t, ControlKeyHash> controlIds;
    std::unordered_map<std::int64_t, ControlKey> controlOf;
    std::set<std::int64_t> heldIds;
    for (const Held& edit : held_) heldIds.insert(edit.id);
    for (const auto& [key, value] : pendingControls_) {
        const ControlKey moved{blockNow(key.block), key.control};
        controls.insert_or_assign(moved, value);
        const auto id = pendingControlIds_.find(key);
        if (id == pendingControlIds_.end()) continue;
        controlIds.insert_or_assign(moved, id->second);
        controlOf.insert_or_assign(id->second, moved);
    }
    pendingControls_ = std::move(controls);
    pendingControlIds_ = std::move(controlIds);
    controlOfRequest_ = std::move(controlOf);

    // A value the ended engine was sent and never confirmed is sent again, under a new id.
    std::vector<std::pair<ControlKey, double>> unconfirmed;
    for (const auto& [key, value] : pendingControls_) {
        const auto id = pendingControlIds_.find(key);
        if (id == pendingControlIds_.end() || !heldIds.contains(id->second)) unconfirmed.emplace_back(key, value);
    }
    for (const auto& [key, value] : unconfirmed) {
        const std::int64_t id = nextId_;
        if (const auto old = pendingControlIds_.find(key); old != pendingControlIds_.end())
            controlOfRequest_.erase(old->second);
        _request(SetControl{.block = key.block, .control = key.control, .value = value}, false, true);
        pendingControlIds_.insert_or_assign(key, id);
        controlOfRequest_.insert_or_assign(id, key);
    }
    if (pendingLevels_ && (!pendingLevelsId_ || !heldIds.contains(*pendingLevelsId_))) {
        pendingLevelsId_ = nextId_;
        _request(SetLevels{.inputDb = pendingLevels_->first, .outputDb = pendingLevels_->second}, false, true);
    }

    std::vector<Held> held = std::move(held_);
    held_.clear();
    for (Held& edit : held) {
        std::visit(
            [&](auto& c) {
                if constexpr (requires { c.block; }) c.block = blockNow(c.block);
            },
            static_cast<Command::variant&>(edit.command));
        std::string line = Request{edit.id, edit.command}.toLine();
        if (edit.expected) expectedIds_.insert(edit.id);
        replies_.emplace(edit.id, edit.reply);
        _record(true, line);
        transport_.send(line);
    }
}

}  // namespace ondrel::app
