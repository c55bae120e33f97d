// The operations that change the engine's rig. None edits the mirror itself: the engine answers
// with "state" or "control" and then the reply; only control values show before it confirms them.
#include "app/rig/rig_controller.hpp"

#include <exception>

namespace ondrel::app {

namespace {

constexpr const char* engineSilent = "the engine did not answer";
constexpr const char* rigChanged = "the rig changed while the capture was loading";

// Picks out the one refusal that sending the asset's text can cure; a done reply has no refusal
// and gives false.
bool refusedForAsset(const Reply& reply) {
    const Refused* refused = refusalOf(reply);
    return refused && refused->reason == Reason::unknownAsset;
}

}  // namespace

PutAsset RigController::_putOf(const LibraryItem& item) const {
    return PutAsset{.asset = item.asset,
                    .name = item.name,
                    .form = item.form,
                    .finish = item.finish,
                    .layout = item.layout,
                    .format = item.format,
                    .text = item.text};
}

// Looks the block up by id, because a caller's Block is a copy that may be older than the mirror.
// The result counts from 0, as the positions in MIDI mappings do, and is -1 once the block is
// gone.
std::int64_t RigController::positionOf(const Block& block) const {
    const auto& blocks = state_.rig.blocks;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].id == block.id) return static_cast<std::int64_t>(i);
    }
    return -1;
}

// Tries the add without the asset's text, and only on unknownAsset sends the text and tries again.
// The mappings are renumbered after a done reply, so a refused add leaves them as they were.
QCoro::Task<> RigController::add(LibraryItem item, std::optional<std::int64_t> at) {
    // The engine may hold the asset already (a preview put it) and take the add without a put: the
    // text is kept for a next engine all the same.
    const AssetHold hold = keep({_putOf(item)});
    // Fixed before the first await, so both tries and the renumbering speak of the same place.
    // Without `at` the block goes to the end: with 3 blocks the position is 3, and no mapping to
    // 0..2 shifts.
    const std::int64_t position = at.value_or(static_cast<std::int64_t>(state_.rig.blocks.size()));
    const AddBlock adding{.at = position, .asset = item.asset};
    PendingReply firstTry = request(adding, true);
    const Reply first = co_await firstTry;
    if (isDone(first)) {
        _moveMappings(addingRule(position));
        co_return;
    }
    if (!refusedForAsset(first)) {
        // The first try was sent quietly, so a refusal that a put cannot cure has to be shown by
        // hand.
        _refuse(*refusalOf(first));
        co_return;
    }
    // The put and the second try are plain requests: their refusals show by themselves.
    PendingReply putting = request(_putOf(item));
    const Reply put = co_await putting;
    if (!isDone(put)) co_return;
    PendingReply secondTry = request(adding);
    const Reply second = co_await secondTry;
    if (isDone(second)) _moveMappings(addingRule(position));
}

QCoro::Task<> RigController::remove(Block block) {
    // Read before the request: once the engine has confirmed, the mirror no longer holds the block
    // and its old position could not be found.
    const std::int64_t position = positionOf(block);
    PendingReply removing = request(RemoveBlock{.block = block.id});
    const Reply reply = co_await removing;
    if (isDone(reply) && position >= 0) _moveMappings(removingRule(position));
}

// `to` is the block's index after the move, so the last valid one is count - 1. A place outside
// the rig, the block's own place or an unknown block sends nothing.
void RigController::place(const Block& block, std::int64_t to) {
    const std::int64_t from = positionOf(block);
    const auto count = static_cast<std::int64_t>(state_.rig.blocks.size());
    if (from < 0 || to < 0 || to >= count || to == from) return;
    _move(block, from, to);
}

// A step past either end is dropped, not clamped: in a rig of 4, moving block 3 by +1 gives 4 and
// nothing is sent.
void RigController::nudge(const Block& block, std::int64_t by) {
    const std::int64_t from = positionOf(block);
    const auto count = static_cast<std::int64_t>(state_.rig.blocks.size());
    if (from < 0) return;
    const std::int64_t to = from + by;
    if (to < 0 || to >= count) return;
    _move(block, from, to);
}

// Takes the block by value because place() and nudge() return, and their references may end,
// before the reply comes.
QCoro::Task<> RigController::_move(Block block, std::int64_t from, std::int64_t to) {
    PendingReply moving = request(MoveBlock{.block = block.id, .to = to});
    const Reply reply = co_await moving;
    if (isDone(reply)) _moveMappings(movingRule(from, to));
}

void RigController::setControl(const Block& block, std::int64_t control, double value) {
    // The request below takes this id, so it must be read first and nothing may be sent in
    // between.
    const std::int64_t id = nextId_;
    request(SetControl{.block = block.id, .control = control, .value = value});
    if (!live_) return;  // no engine runs: the mirror took the value itself
    const ControlKey key{block.id, control};
    // The newest value per control replaces the one before. If requests 7 and 8 set the same
    // control, pendingControlIds_ holds 8, while controlOfRequest_ gets an entry for each.
    pendingControls_.insert_or_assign(key, value);
    pendingControlIds_.insert_or_assign(key, id);
    controlOfRequest_.insert_or_assign(id, key);
    emit changed();
}

// A value sent but not yet confirmed wins over the block's own. The fallback reads the block
// passed in, not the mirror, and an index outside its controls gives 0.
double RigController::controlValue(const Block& block, std::int64_t control) const {
    if (auto it = pendingControls_.find(ControlKey{block.id, control}); it != pendingControls_.end())
        return it->second;
    if (control < 0 || static_cast<std::size_t>(control) >= block.controls.size()) return 0;
    return block.controls[static_cast<std::size_t>(control)].value;
}

PendingReply RigController::setBypass(const Block& block, bool bypassed) {
    return request(SetBypass{.block = block.id, .bypassed = bypassed});
}

PendingReply RigController::setOversampling(const Block& block, std::int64_t factor) {
    return request(SetOversampling{.block = block.id, .factor = factor});
}

// Switching on sends the laws the block already carries; a block without laws is left alone. With
// no engine running, switching off clears only the learned flag in the mirror, so the laws remain
// for switching on again.
void RigController::setLearned(const Block& block, bool learned) {
    if (!learned) {
        request(SetLaws{.block = block.id, .laws = std::nullopt});
    } else if (block.laws) {
        request(SetLaws{.block = block.id, .laws = block.laws});
    }
}

// Loop is not held while no engine runs: its reply is then lost instead of becoming an edit of the
// mirror.
PendingReply RigController::loop(const Block& block, std::int64_t track, LoopAction action) {
    return request(Loop{.block = block.id, .track = track, .action = action});
}

// Puts another asset into the same block, so positions stay and no mapping is renumbered. All
// requests are quiet, and at most one refusal is shown at the end.
QCoro::Task<> RigController::setVersion(Block block, LibraryItem item) {
    // Until the rig itself names the asset, this hold keeps _prunePuts() from dropping its text
    // during the awaits.
    const AssetHold hold = keep({_putOf(item)});
    const SetAsset swapping{.block = block.id, .asset = item.asset};
    PendingReply firstTry = request(swapping, true);
    Reply last = co_await firstTry;
    if (refusedForAsset(last)) {
        PendingReply putting = request(_putOf(item), true);
        const Reply put = co_await putting;
        if (isDone(put)) {
            PendingReply secondTry = request(swapping, true);
            last = co_await secondTry;
        }
    }
    // When the put is refused, the first refusal (no such asset) is the one shown.
    if (const Refused* refused = refusalOf(last)) _refuse(*refused);
}

QCoro::Task<std::optional<Block>> RigController::inspect(LibraryItem item) {
    // The cache's blocks are copied out: QCoro's return_value moves from any non-const lvalue.
    if (auto it = inspected_.find(item.asset); it != inspected_.end()) {
        Block found = it->second;
        co_return found;
    }
    const Inspect asking{.asset = item.asset};
    PendingReply firstTry = request(asking, true);
    const Reply first = co_await firstTry;
    if (refusedForAsset(first)) {
        PendingReply putting = request(_putOf(item), true);
        const Reply put = co_await putting;
        if (isDone(put)) {
            // The second reply is not examined: whether the cache now has the asset decides the
            // result, so a refusal ends as nullopt.
            PendingReply askingAgain = request(asking, true);
            co_await askingAgain;
        }
    }
    // The engine sends "inspected" before its "done", so the cache holds the answer by now.
    if (auto it = inspected_.find(item.asset); it != inspected_.end()) {
        Block found = it->second;
        co_return found;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<AssetMessage>> RigController::fetchAsset(std::string asset) {
    if (!live_) {
        // No engine to ask: the assets kept for the next one are the very texts it would give.
        std::optional<AssetMessage> kept;
        if (const auto put = puts_.find(asset); put != puts_.end())
            kept = AssetMessage{.asset = put->second.asset, .name = put->second.name, .form = put->second.form,
                                .finish = put->second.finish, .layout = put->second.layout,
                                .format = put->second.format, .text = put->second.text};
        co_return kept;
    }
    // Clears what an earlier fetch left, which could otherwise pass for this one's answer if it
    // was the same asset.
    lastAsset_.reset();
    PendingReply fetching = request(GetAsset{.asset = asset}, true);
    const Reply reply = co_await fetching;
    // Two fetches at once may see each other's message; the id tells them apart.
    std::optional<AssetMessage> found;
    if (isDone(reply) && lastAsset_ && lastAsset_->asset == asset) found = lastAsset_;
    co_return found;
}

bool RigController::switching(const Block& block) const {
    return switches_.contains(block.id);
}

// Loads a capture, has the engine build it for inspection, remembers it, and only then swaps it
// into the block, so a failure before that leaves the rig as it was. Text returned is the error to
// show; nullopt means success or that a newer switch took over.
QCoro::Task<std::optional<std::string>> RigController::switchCapture(Block block, LoadAction load,
                                                                     RememberAction remember) {
    // Tickets are never reused. If a switch with ticket 4 is followed by one with 5 on the same
    // block, the first finds 5, or no entry once the second has finished, and stops without
    // touching it.
    const std::uint64_t ticket = ++switchCount_;
    switches_.insert_or_assign(block.id, ticket);
    emit changed();
    // A newer switch of the same block has started, or finished: this one only steps aside.
    const auto superseded = [this, id = block.id, ticket] {
        auto it = switches_.find(id);
        return it == switches_.end() || it->second != ticket;
    };

    std::optional<std::string> result;
    // A throw from loading, remembering or a lost reply becomes the result text, so the block's
    // entry in switches_ is still removed below.
    try {
        auto loading = load();
        LibraryItem item = co_await loading;
        if (superseded()) co_return std::nullopt;
        const AssetHold hold = keep({_putOf(item)});
        auto inspecting = inspect(item);
        const std::optional<Block> built = co_await inspecting;
        if (superseded()) co_return std::nullopt;
        // Looked up afresh, as the rig may have changed during the awaits. The swap goes ahead
        // only if the block is still there with the asset it had at the start.
        const std::int64_t now = positionOf(block);
        if (!built) {
            result = engineSilent;
        } else if (built->build.error) {
            result = *built->build.error;
        } else if (now < 0 || state_.rig.blocks[static_cast<std::size_t>(now)].asset != block.asset) {
            result = rigChanged;
        } else {
            // Done before the swap, so that if remembering throws, the block keeps its old
            // capture.
            auto remembering = remember(item);
            co_await remembering;
            if (superseded()) co_return std::nullopt;
            PendingReply swapping = request(SetAsset{.block = block.id, .asset = item.asset}, true);
            const Reply reply = co_await swapping;
            if (const Refused* refused = refusalOf(reply)) result = refused->detail;
        }
    } catch (const std::exception& error) {
        result = error.what();
    } catch (...) {
        result = "the capture could not be loaded";
    }
    // Asked again because a throw can arrive after a newer switch began; erasing then would remove
    // that switch's entry.
    if (superseded()) co_return std::nullopt;
    switches_.erase(block.id);
    emit changed();
    co_return result;
}

// ---- renumbering the MIDI mappings of the rig ----

PositionRule RigController::addingRule(std::int64_t at) {
    // A rule maps an old position to the new one. Adding at 2 keeps 1 and turns 2 into 3 and 3
    // into 4.
    return [at](std::int64_t p) -> std::optional<std::int64_t> { return p >= at ? p + 1 : p; };
}

// Removing 1 keeps 0, turns 2 into 1, and gives nullopt for 1 itself, whose mappings are then
// dropped.
PositionRule RigController::removingRule(std::int64_t at) {
    return [at](std::int64_t p) -> std::optional<std::int64_t> {
        if (p == at) return std::nullopt;
        return p > at ? p - 1 : p;
    };
}

// The blocks between the two places close the gap. Moving 1 to 3 turns 2 into 1 and 3 into 2;
// moving 3 to 1 turns 1 into 2 and 2 into 3.
PositionRule RigController::movingRule(std::int64_t from, std::int64_t to) {
    return [from, to](std::int64_t p) -> std::optional<std::int64_t> {
        if (p == from) return to;
        if (from < p && p <= to) return p - 1;
        if (to <= p && p < from) return p + 1;
        return p;
    };
}

// Keeps the order of the mappings. It also serves the replay to a new engine, where the rule drops
// the mappings of blocks left out.
std::vector<MidiMapping> RigController::movedMappings(const std::vector<MidiMapping>& mappings,
                                                      const PositionRule& rule) {
    std::vector<MidiMapping> moved;
    moved.reserve(mappings.size());
    for (const MidiMapping& mapping : mappings) {
        std::optional<MidiTarget> target;
        // Tells apart the two ways `target` stays empty: a target without a position is copied
        // unchanged, one whose block is gone is dropped.
        bool positioned = true;
        if (const auto* control = std::get_if<MidiControl>(&mapping.target)) {
            if (auto p = rule(control->position)) target = MidiControl{*p, control->control};
        } else if (const auto* bypass = std::get_if<MidiBypass>(&mapping.target)) {
            if (auto p = rule(bypass->position)) target = MidiBypass{*p};
        } else if (const auto* looper = std::get_if<MidiLoop>(&mapping.target)) {
            if (auto p = rule(looper->position)) target = MidiLoop{*p, looper->track, looper->action};
        } else {
            positioned = false;
        }
        if (!positioned) {
            moved.push_back(mapping);
        } else if (target) {
            MidiMapping renumbered = mapping;
            renumbered.target = *target;
            moved.push_back(std::move(renumbered));
        }
    }
    return moved;
}

// Call it once per confirmed edit, with a rule written for the positions before that edit, since
// the mirror's mappings still carry those.
void RigController::_moveMappings(const PositionRule& rule) {
    const std::vector<MidiMapping> rig = midiMappings(MidiSet::rig);
    if (!capabilities_ || !capabilities_->midi || rig.empty()) return;
    // The list replaces the whole set, so it is sent even when the rule has emptied it; otherwise
    // the removed block's mappings would stay.
    request(SetMidiMap{.set = MidiSet::rig, .mappings = movedMappings(rig, rule)});
}

}  // namespace ondrel::app
