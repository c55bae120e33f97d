// The rig's blocks: building, adding, rebuilding, right-channel twins and removal; rig setups,
// snapshots and the commands that edit the rig.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "ondrel-studio/engine.hpp"
#include "ondrel-studio/slot.hpp"

namespace ondrel::engine {

namespace {

// Edits the rig on behalf of commands. Each carry_out checks its command, changes the rig, queues
// what the running slots need and, except for loop commands, reports an event. rig_.blocks,
// slots_, running_ and twinned_ run in parallel by position and must be inserted into, erased from
// and moved together. A slot number stays with its block when the position changes, so queued
// messages name slots, not positions. Edits that may change the order or a block's stereo output
// are followed by refresh_twins, and a removed slot leaves the order before it is removed.
Refusal unsupported(std::string detail) { return Refusal{p::Reason::unsupported, std::move(detail)}; }


bool valid_factor(std::uint32_t f) { return f == 1 || f == 2 || f == 4 || f == 8; }

bool never_twinned(p::Format f) {
    return f == p::Format::looper || f == p::Format::octaver || f == p::Format::harmonizer;
}

bool is_circuit(p::Format f) { return f == p::Format::netlist || f == p::Format::schematic; }

// The target index counts after the erase, so it is the entry's final position: moving 0 to 2 in A
// B C D gives B C A D.
template <class T>
void move_entry(std::vector<T>& v, std::size_t from, std::size_t to) {
    T item = std::move(v[from]);
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(from));
    v.insert(v.begin() + static_cast<std::ptrdiff_t>(to), std::move(item));
}

}  // namespace

// Adds the engine's sample rate and input calibration to the inputs. It changes nothing in the
// engine, so it also serves for trial builds; a block already built keeps the old calibration
// until it is rebuilt.
BuildOutcome Engine::build_block(p::Format format, std::string_view text, std::uint32_t oversampling,
                                 const std::vector<p::Control>* stored, const LearnedLaws* laws) const {
    return engine::build_block(BuildInput{format, text, oversampling, stored, laws}, rate_, io_.input_dbu);
}

// Gives nothing when the block names no laws, or when that asset is gone or has another format;
// the block is then built without them. Laws that are switched off are still handed over, with
// learned false.
std::optional<LearnedLaws> Engine::block_laws(std::size_t position) const {
    const p::Block& b = rig_.blocks[position];
    if (!b.laws) return std::nullopt;
    const auto it = assets_.find(*b.laws);
    if (it == assets_.end() || it->second.format != p::Format::laws) return std::nullopt;
    return LearnedLaws{it->second.text, b.learned};
}

// Needs slots_ to hold the number already, and must run before the slot is moved into the queue.
// The erase clears a meter left under this number when the new slot is no looper.
void Engine::register_slot(std::size_t position, BlockSlot& slot) {
    const std::uint8_t number = slots_[position];
    if (Looper* l = slot.left.looper()) {
        loop_meters_[number] = l->meter();
    } else {
        loop_meters_.erase(number);
    }
}

// Refuses before changing anything, but a failed build is no refusal: the block is added with
// running_ 0 and its build report. The caller still has to call send_order and refresh_twins.
std::optional<Refusal> Engine::add_block(std::uint32_t at, const std::string& id) {
    const Asset* a = nullptr;
    if (auto r = find_asset(id, a)) return r;
    if (rig_.blocks.size() >= max_blocks) {
        return Refusal{p::Reason::full, fmt::format("the rig holds {} blocks at most", max_blocks)};
    }
    if (a->format == p::Format::laws) return unsupported(std::string(laws_not_a_block));
    BuildOutcome outcome = build_block(a->format, a->text, 1, nullptr, nullptr);
    // Takes the lowest number not in use: with slots_ {0, 2} the new block gets 1.
    std::uint8_t number = 0;
    while (std::find(slots_.begin(), slots_.end(), number) != slots_.end()) ++number;
    // A position past the end means append: at 9 in a rig of three blocks becomes 3.
    const std::size_t position = std::min<std::size_t>(at, rig_.blocks.size());
    p::Block block;
    block.name = a->name;
    block.layout = a->layout;
    block.finish = a->finish;
    block.form = a->form;
    block.format = a->format;
    block.asset = id;
    block.controls = outcome.controls.value_or(std::vector<p::Control>{});
    block.build = outcome.build;
    block.id = next_block_id_++;
    const auto at_position = [position](auto& v) { return v.begin() + static_cast<std::ptrdiff_t>(position); };
    rig_.blocks.insert(at_position(rig_.blocks), std::move(block));
    slots_.insert(at_position(slots_), number);
    running_.insert(at_position(running_), outcome.slot ? 1 : 0);
    twinned_.insert(at_position(twinned_), 0);
    if (outcome.slot) {
        register_slot(position, *outcome.slot);
        queue(SlotInstall{number, std::move(outcome.slot)});
    }
    return std::nullopt;
}

// A block that is not stereo needs a second processor for the right channel once some block before
// it is stereo. In mono, stereo, mono only the third needs one. The stereo flag is passed in
// because rebuild_block asks about a new build before storing it. Bypassed stereo blocks count
// too, so a bypass never calls for a rebuild.
bool Engine::needs_twin(std::size_t position, bool stereo) const {
    if (stereo || position == 0 || never_twinned(rig_.blocks[position].format)) return false;
    for (std::size_t i = 0; i < position; ++i) {
        if (rig_.blocks[i].build.stereo) return true;
    }
    return false;
}

// Refuses only when the block's asset is missing, and then nothing has changed. A build that fails
// is written into the block's build report instead, and a slot already running plays on. Callers
// that discard the result rely on this.
std::optional<Refusal> Engine::rebuild_block(std::size_t position) {
    const Asset* a = nullptr;
    if (auto r = find_asset(rig_.blocks[position].asset, a)) return r;
    const std::optional<LearnedLaws> laws = block_laws(position);
    p::Block& b = rig_.blocks[position];
    // A block is built again as what it is: an asset id that was later put with another format
    // does not turn the block into another kind.
    const std::vector<p::Control> stored = b.controls;
    BuildOutcome outcome = build_block(b.format, a->text, b.oversampling, &stored, laws ? &*laws : nullptr);
    b.name = a->name;
    b.form = a->form;
    b.finish = a->finish;
    b.layout = a->layout;
    std::optional<BlockProcessor> twin;
    if (outcome.slot && needs_twin(position, outcome.build.stereo)) {
        // The twin is a second build from the same inputs, of which only the left processor is
        // kept. If it fails, the block runs without one and twinned_ stays 0, so the next
        // refresh_twins tries again.
        BuildOutcome second = build_block(b.format, a->text, b.oversampling, &stored, laws ? &*laws : nullptr);
        if (second.slot) twin.emplace(std::move(second.slot->left));
    }
    if (outcome.slot) {
        b.controls = outcome.controls.value_or(std::vector<p::Control>{});
        b.build = outcome.build;
        // The new slot replaces one that may have been bypassed by an earlier message, so the
        // state has to travel with it.
        outcome.slot->bypassed = b.bypassed;
        twinned_[position] = twin ? 1 : 0;
        outcome.slot->right = std::move(twin);
        running_[position] = 1;
        register_slot(position, *outcome.slot);
        queue(SlotInstall{slots_[position], std::move(outcome.slot)});
    } else if (running_[position]) {
        // The old processor still plays, so its controls and the rest of its build report stay;
        // only the error is new.
        b.build.error = outcome.build.error;
        b.build.warnings.clear();
    } else {
        if (outcome.controls) b.controls = std::move(*outcome.controls);
        b.build = outcome.build;
    }
    return std::nullopt;
}

// Goes front to back because a rebuild can change a block's stereo flag, which decides for the
// blocks after it. Blocks whose twin already matches are left alone, so calling it again costs no
// rebuild.
void Engine::refresh_twins() {
    for (std::size_t i = 0; i < rig_.blocks.size(); ++i) {
        if (!running_[i]) continue;
        if (needs_twin(i, rig_.blocks[i].build.stereo) != (twinned_[i] != 0)) (void)rebuild_block(i);
    }
}

// Returns the slot number, which the caller must queue for removal after sending the new order.
// The number is free for add_block at once.
std::uint8_t Engine::remove_block(std::size_t position) {
    const std::uint8_t number = slots_[position];
    const auto at = [position](auto& v) { return v.begin() + static_cast<std::ptrdiff_t>(position); };
    rig_.blocks.erase(at(rig_.blocks));
    slots_.erase(at(slots_));
    running_.erase(at(running_));
    twinned_.erase(at(twinned_));
    loop_meters_.erase(number);
    return number;
}

// Matches by name, so values survive a build whose controls stand in another order; unknown names
// and values that are not finite are skipped. Others are clamped, 1.4 to 1, and controls not given
// keep their value.
void Engine::apply_controls(std::size_t position, const std::vector<p::Control>& controls) {
    p::Block& b = rig_.blocks[position];
    for (const p::Control& given : controls) {
        if (!std::isfinite(given.value)) continue;
        const auto it = std::find_if(b.controls.begin(), b.controls.end(),
                                     [&](const p::Control& c) { return c.name == given.name; });
        if (it == b.controls.end()) continue;
        it->value = std::clamp(given.value, 0.0f, 1.0f);
        queue(SlotControl{slots_[position], static_cast<std::uint32_t>(it - b.controls.begin()), it->value});
    }
}

// Keeps blocks whose asset is the same at the same position. From A B C to A X C, B is removed, X
// is added at 1 and C moves back to 2, its slot still running. Relies on the SetRig command having
// checked the whole setup.
std::optional<Refusal> Engine::set_rig(const p::RigSetup& setup) {
    const std::size_t n = rig_.blocks.size();
    std::vector<bool> keep(n, false);
    for (std::size_t i = 0; i < n; ++i) keep[i] = i < setup.blocks.size() && setup.blocks[i].asset == rig_.blocks[i].asset;
    std::vector<std::uint8_t> freed;
    // Backwards, so that a removal does not shift the positions still to be visited.
    for (std::size_t i = n; i-- > 0;) {
        if (!keep[i]) freed.push_back(remove_block(i));
    }
    if (!freed.empty()) {
        send_order();
        // Queued before any add_block below, which may hand out the same number again; a later
        // removal would hit the new slot.
        for (std::uint8_t s : freed) queue(SlotRemove{s});
    }
    for (std::size_t i = 0; i < setup.blocks.size(); ++i) {
        const p::SetupBlock& want = setup.blocks[i];
        if (!(i < n && keep[i])) {
            if (auto r = add_block(static_cast<std::uint32_t>(i), want.asset)) return r;
        }
        p::Block& b = rig_.blocks[i];
        // Learned counts only when laws are named. Comparing the raw flag would rebuild a block
        // without laws on every setup that sets it.
        const bool learned = want.learned && want.laws.has_value();
        if (b.oversampling != want.oversampling || b.laws != want.laws || b.learned != learned) {
            b.oversampling = want.oversampling;
            b.laws = want.laws;
            b.learned = learned;
            if (auto r = rebuild_block(i)) return r;
        }
        if (rig_.blocks[i].bypassed != want.bypassed) {
            rig_.blocks[i].bypassed = want.bypassed;
            queue(SlotBypass{slots_[i], want.bypassed});
        }
        // After the rebuild, because the names are looked up in the controls that build produced.
        apply_controls(i, want.controls);
    }
    rig_.input_db = setup.input_db;
    rig_.output_db = setup.output_db;
    send_levels();
    send_order();
    // Last, since whether a block needs a twin depends on all the blocks before it.
    refresh_twins();
    return std::nullopt;
}

// Changes nothing, so callers can refuse before touching the rig. A level the snapshot leaves out
// is checked at its present value, and blocks it does not list are not looked at.
std::optional<Refusal> Engine::check_snapshot(const p::Snapshot& s) const {
    if (!levels_usable(s.input_db.value_or(rig_.input_db), s.output_db.value_or(rig_.output_db), io_.input_dbu)) {
        return unsupported(level_sentence);
    }
    for (const p::SnapshotBlock& b : s.blocks) {
        if (b.position >= rig_.blocks.size()) {
            return unsupported(
                fmt::format("the snapshot has a block at {} and the rig has {}", b.position, rig_.blocks.size()));
        }
        if (b.asset != rig_.blocks[b.position].asset) {
            return unsupported(fmt::format("the block at {} is not the one this snapshot was taken of", b.position));
        }
    }
    return std::nullopt;
}

// Uses positions unchecked, so check_snapshot must have passed first. It does not compare assets,
// which lets midi_recall pass the original snapshot after swapping captures.
void Engine::apply_snapshot(const p::Snapshot& s) {
    for (const p::SnapshotBlock& b : s.blocks) {
        p::Block& block = rig_.blocks[b.position];
        if (block.bypassed != b.bypassed) {
            block.bypassed = b.bypassed;
            queue(SlotBypass{slots_[b.position], b.bypassed});
        }
        apply_controls(b.position, b.controls);
    }
    if (s.input_db || s.output_db) {
        rig_.input_db = s.input_db.value_or(rig_.input_db);
        rig_.output_db = s.output_db.value_or(rig_.output_db);
        send_levels();
    }
}

std::optional<Refusal> Engine::carry_out(const p::Command::AddBlock& c, Said& said) {
    if (auto r = add_block(c.at, c.asset)) return r;
    send_order();
    refresh_twins();
    said.events = state_message();
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::RemoveBlock& c, Said& said) {
    std::size_t at = 0;
    if (auto r = find_block(c.block, at)) return r;
    const std::uint8_t number = remove_block(at);
    send_order();
    queue(SlotRemove{number});
    refresh_twins();
    said.events = state_message();
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::MoveBlock& c, Said& said) {
    std::size_t from = 0;
    if (auto r = find_block(c.block, from)) return r;
    // The last position is the limit: to 9 with three blocks becomes 2. A block was found, so the
    // size is at least 1 and the subtraction cannot wrap.
    const std::size_t to = std::min<std::size_t>(c.to, rig_.blocks.size() - 1);
    move_entry(rig_.blocks, from, to);
    move_entry(slots_, from, to);
    move_entry(running_, from, to);
    move_entry(twinned_, from, to);
    send_order();
    // Passing a stereo block in either direction can change which blocks need a twin; the others
    // keep their running slots.
    refresh_twins();
    said.events = state_message();
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::SetAsset& c, Said& said) {
    std::size_t at = 0;
    if (auto r = find_block(c.block, at)) return r;
    const Asset* a = nullptr;
    if (auto r = find_asset(c.asset, a)) return r;
    if (a->format != rig_.blocks[at].format) {
        return unsupported("a block is built again from an asset of its own format");
    }
    rig_.blocks[at].asset = c.asset;
    // The asset was found above, so no refusal is expected here. If the new asset fails to build,
    // the old sound plays on under the new asset id, with the error in the build report.
    if (auto r = rebuild_block(at)) return r;
    refresh_twins();
    said.events = state_message();
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::SetBypass& c, Said& said) {
    std::size_t at = 0;
    if (auto r = find_block(c.block, at)) return r;
    rig_.blocks[at].bypassed = c.bypassed;
    queue(SlotBypass{slots_[at], c.bypassed});
    said.events = state_message();
    return std::nullopt;
}

// Sends no event; the loop's state reaches the app through the meters. A looper whose build failed
// is refused as well, as it has no running slot.
std::optional<Refusal> Engine::carry_out(const p::Command::Loop& c, Said&) {
    std::size_t at = 0;
    if (auto r = find_block(c.block, at)) return r;
    if (rig_.blocks[at].format != p::Format::looper || !running_[at]) {
        return unsupported(fmt::format("block {} is not a looper", c.block));
    }
    if (c.track >= 4) return unsupported(fmt::format("a looper has {} tracks, not {}", 4, c.track));
    queue(LooperCommand{slots_[at], static_cast<std::uint8_t>(c.track), loop_action(c.action)});
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::SetControl& c, Said& said) {
    std::size_t at = 0;
    if (auto r = find_block(c.block, at)) return r;
    if (!std::isfinite(c.value)) return unsupported(fmt::format("{} is not a position", plain_number(c.value)));
    p::Block& b = rig_.blocks[at];
    float value = std::clamp(c.value, 0.0f, 1.0f);
    // Rounded before it is stored, so that the block, the slot and the app all get the same value.
    if (b.format == p::Format::humbucker || b.format == p::Format::p90) value = round_pickup_control(c.control, value);
    if (c.control >= b.controls.size()) {
        return Refusal{p::Reason::unknown_control, fmt::format("block {} has no control {}", c.block, c.control)};
    }
    b.controls[c.control].value = value;
    queue(SlotControl{slots_[at], c.control, value});
    ++revision_;
    // Reports just this control instead of the whole state, so the revision is raised here by
    // hand.
    said.events.emplace_back(p::ControlMoved{revision_, c.block, c.control, value});
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::SetLaws& c, Said& said) {
    std::size_t at = 0;
    if (auto r = find_block(c.block, at)) return r;
    p::Block& b = rig_.blocks[at];
    if (!is_circuit(b.format)) return unsupported("only a circuit has laws to learn");
    if (!c.laws) {
        // Switching off keeps b.laws, so that the same laws can be switched on again by a message,
        // without a rebuild.
        if (b.learned) {
            b.learned = false;
            queue(SlotLearned{slots_[at], false});
        }
        said.events = state_message();
        return std::nullopt;
    }
    const Asset* laws = nullptr;
    if (auto r = find_asset(*c.laws, laws)) return r;
    if (laws->format != p::Format::laws) return unsupported(fmt::format("{} is not a set of learned laws", *c.laws));
    // The rebuild needs the block's own asset: refuse before anything changes.
    const Asset* own = nullptr;
    if (auto r = find_asset(b.asset, own)) return r;
    // Set before the rebuild, because block_laws passes this flag on to the build.
    b.learned = true;
    if (b.laws == c.laws && running_[at]) {
        queue(SlotLearned{slots_[at], true});
    } else {
        b.laws = c.laws;
        (void)rebuild_block(at);
    }
    said.events = state_message();
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::SetOversampling& c, Said& said) {
    std::size_t at = 0;
    if (auto r = find_block(c.block, at)) return r;
    if (!valid_factor(c.factor)) return unsupported(fmt::format("no oversampling by {}", c.factor));
    if (auto note = oversampling_note(rig_.blocks[at].format, c.factor)) return unsupported(*note);
    const Asset* own = nullptr;
    // Looked up only to refuse early: a missing asset would otherwise leave the new factor stored
    // with no build behind it.
    if (auto r = find_asset(rig_.blocks[at].asset, own)) return r;
    rig_.blocks[at].oversampling = c.factor;
    (void)rebuild_block(at);
    refresh_twins();
    said.events = state_message();
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::SetCalibration& c, Said& said) {
    // Written as a negated range so that NaN is refused too, since it fails both comparisons. No
    // value at all is accepted and clears the calibration.
    if (c.input_dbu && !(*c.input_dbu >= -20.0f && *c.input_dbu <= 30.0f)) {
        return unsupported("a level of -20 to +30 dBu");
    }
    io_.input_dbu = c.input_dbu;
    send_levels();
    for (std::size_t i = 0; i < rig_.blocks.size(); ++i) {
        const p::Block& b = rig_.blocks[i];
        const auto it = assets_.find(b.asset);
        if (it == assets_.end()) continue;
        // Only captures and netlists for which netlist_loudness holds are rebuilt; the other
        // blocks keep their slots. The new level is already stored, as build_block reads it from
        // io_.
        const bool depends = b.format == p::Format::nam ||
                             (b.format == p::Format::netlist && netlist_loudness(it->second.text));
        if (depends) (void)rebuild_block(i);
    }
    refresh_twins();
    said.events = state_message();
    return std::nullopt;
}

std::optional<Refusal> Engine::carry_out(const p::Command::SetRig& c, Said& said) {
    const p::RigSetup& setup = c.setup;
    if (setup.blocks.size() > max_blocks) {
        return Refusal{p::Reason::full, fmt::format("the setup has {} blocks and the rig holds {} at most",
                                                    setup.blocks.size(), max_blocks)};
    }
    if (!levels_usable(setup.input_db, setup.output_db, io_.input_dbu)) return unsupported(level_sentence);
    // Every block is checked before set_rig runs, because set_rig removes and adds blocks as it
    // goes and does not undo them on a refusal.
    for (std::size_t i = 0; i < setup.blocks.size(); ++i) {
        const p::SetupBlock& b = setup.blocks[i];
        const Asset* a = nullptr;
        if (auto r = find_asset(b.asset, a)) {
            return Refusal{r->reason, fmt::format("block {} of the setup: {}", i, r->detail)};
        }
        // Checked here too, so that a setup is never refused half-applied.
        if (a->format == p::Format::laws) {
            return unsupported(fmt::format("block {} of the setup: {}", i, laws_not_a_block));
        }
        if (!valid_factor(b.oversampling)) {
            return unsupported(fmt::format("block {} of the setup: no oversampling by {}", i, b.oversampling));
        }
        if (auto note = oversampling_note(a->format, b.oversampling)) {
            return unsupported(fmt::format("block {} of the setup: {}", i, *note));
        }
        if (b.laws) {
            const Asset* laws = nullptr;
            if (auto r = find_asset(*b.laws, laws)) {
                return Refusal{r->reason, fmt::format("block {} of the setup: {}", i, r->detail)};
            }
            if (!is_circuit(a->format) || laws->format != p::Format::laws) {
                return unsupported(fmt::format("block {} of the setup: learned laws are for a circuit", i));
            }
        }
    }
    if (auto r = set_rig(setup)) return r;
    // The new setup may no longer match the recalled snapshot, so none is marked active.
    midi_.active_snapshot.reset();
    midi_mapper_.forget_sent();
    said.events = state_message();
    return std::nullopt;
}

// No twins to refresh: a snapshot changes bypass, controls and levels, and rebuilds nothing. The
// active index is set only once the check has passed, so a refused snapshot leaves the old one
// marked.
std::optional<Refusal> Engine::carry_out(const p::Command::SetSnapshot& c, Said& said) {
    if (auto r = check_snapshot(c.snapshot)) return r;
    apply_snapshot(c.snapshot);
    midi_.active_snapshot = c.index;
    midi_mapper_.forget_sent();
    said.events = state_message();
    return std::nullopt;
}

}  // namespace ondrel::engine
