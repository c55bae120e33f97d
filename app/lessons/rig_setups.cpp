/*
 * Finds library items for the gear a lesson wants, builds the chain the engine is to run, compares
 * chains, and carries out the lesson operations that change the rig. setUp resolves the spec,
 * captures the rig as it was, applies a preset through the book and then records before_ and
 * applied_. Recalling a snapshot depends on applied_, and restoring depends on before_. Those two
 * members change after a successful apply, so a failed one leaves the way back intact. Each
 * operation that gets past its early checks sets the notice, or clears it, and then emits
 * changed().
 */
#include "app/lessons/rig_setups.hpp"

#include "app/engine/asset_id.hpp"
#include "app/lessons/lessons.hpp"
#include "app/protocol/request.hpp"

#include <QString>

#include <cmath>
#include <functional>
#include <utility>

namespace ondrel::app {
namespace {

// No format list lets every item through, but a list that is present and empty lets none through.
bool playable(const LibraryItem& item, const EngineFormats& formats) {
    return !formats || formats->contains(item.format);
}

std::vector<Control> controlsFrom(const GearControls& controls) {
    std::vector<Control> out;
    out.reserve(controls.size());
    for (const auto& [name, value] : controls) out.push_back(Control{name, value});
    return out;
}

std::string joined(const std::vector<std::string>& names, const char* separator) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += separator;
        out += names[i];
    }
    return out;
}

// Compared as Qt strings, so letters outside ASCII are matched without regard to case as well,
// which a byte by byte comparison of UTF-8 would miss.
bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

std::optional<LibraryItem> findGearItem(const SetupSpec& spec, const Gear& gear,
                                        const std::vector<LibraryItem>& library) {
    // The name decides first: an item of that name is taken even when its asset is not the one the
    // gear asks for.
    for (const LibraryItem& item : library)
        if (item.name == gear.name) return item;
    if (!gear.asset) return std::nullopt;
    if (const LibraryItem* item = itemOf(library, *gear.asset)) return *item;
    const PresetAsset* kept = spec.assets.find(*gear.asset);
    // The key alone is not enough. The id is worked out again from the text, so a carried asset
    // whose text does not give the id it is filed under counts as not found.
    if (!kept || assetIdOf(kept->text) != *gear.asset) return std::nullopt;
    LibraryItem::Details details;
    details.finish = kept->finish;
    details.layout = kept->layout;
    // A gear without a category is filed under drive; substitutes() then searches that category if
    // the item turns out to be unplayable.
    details.category = gear.category.value_or(Category::drive);
    return LibraryItem(kept->form, kept->format, kept->name.empty() ? gear.name : kept->name, kept->text,
                       std::move(details));
}

// Gear that is found and playable gets no entry, while an entry without a value means that nothing
// suitable was found. Entries are keyed by gear name, the same key resolve() looks up in `chosen`.
OrderedMap<std::optional<LibraryItem>> substitutes(const SetupSpec& spec, const std::vector<LibraryItem>& library,
                                                   const EngineFormats& formats) {
    OrderedMap<std::optional<LibraryItem>> out;
    for (const Gear& gear : spec.gear) {
        const std::optional<LibraryItem> found = findGearItem(spec, gear, library);
        if (found && playable(*found, formats)) continue;
        // The gear's own category comes first, then that of the item found but not playable. With
        // neither, no candidates are gathered and the entry stays empty.
        const std::optional<Category> sought = gear.category ? gear.category
                                               : found        ? std::optional(found->category)
                                                              : std::nullopt;
        std::vector<const LibraryItem*> candidates;
        if (sought)
            for (const LibraryItem& item : library)
                if (item.category == *sought && item.name != gear.name && playable(item, formats))
                    candidates.push_back(&item);
        std::optional<LibraryItem> chosen;
        // Prefers an item that no gear in the setup names, so that the chain does not use one item
        // twice without need. With candidates A and B and A already in the chain, B is chosen.
        for (const LibraryItem* candidate : candidates) {
            bool named = false;
            for (const Gear& other : spec.gear) named = named || other.name == candidate->name;
            if (!named) {
                chosen = *candidate;
                break;
            }
        }
        // When the setup already names each candidate, doubling the first one is better than
        // proposing nothing.
        if (!chosen && !candidates.empty()) chosen = *candidates.front();
        out.put(gear.name, std::move(chosen));
    }
    return out;
}

SetupResolution resolve(const SetupSpec& spec, const std::vector<LibraryItem>& library, const EngineFormats& formats,
                        const OrderedMap<LibraryItem>& chosen) {
    SetupResolution out;
    out.setup.inputDb = spec.inputDb;
    out.setup.outputDb = spec.outputDb;
    for (const Gear& gear : spec.gear) {
        std::optional<LibraryItem> item = findGearItem(spec, gear, library);
        if (!item || !playable(*item, formats)) {
            const LibraryItem* substitute = chosen.find(gear.name);
            // A substitute is looked up just when the gear's own item fails, and is taken as
            // given: whoever fills `chosen` settles whether it can be played.
            item = substitute ? std::optional(*substitute) : std::nullopt;
        }
        if (!item) {
            // Missing gear leaves no placeholder, so later blocks move up: with the second of
            // three missing, the third lands at position 1. Snapshot positions would then point at
            // the wrong blocks, which is why setUp refuses a resolution with anything missing.
            out.missing.push_back(gear.name);
            continue;
        }
        // Copied out because the item itself is moved into the assets at the end of the loop.
        const std::string asset = item->asset;
        SetupBlock block;
        block.asset = asset;
        block.bypassed = gear.bypassed;
        block.oversampling = 1;
        block.controls = controlsFrom(gear.controls);
        out.setup.blocks.push_back(std::move(block));
        // Two gears with the same asset give two blocks but share this one key.
        out.assets.put(asset, std::move(*item));
    }
    return out;
}

Snapshot snapshotOn(const SetupSnapshot& snapshot, const RigSetup& setup) {
    Snapshot out;
    out.inputDb = snapshot.inputDb;
    out.outputDb = snapshot.outputDb;
    const auto count = static_cast<std::int64_t>(setup.blocks.size());
    for (const SetupSnapshotBlock& entry : snapshot.blocks) {
        // With three blocks, positions 0 to 2 are kept while -1 and 3 are dropped. The check also
        // guards the index into the blocks below.
        if (entry.position < 0 || entry.position >= count) continue;
        out.blocks.push_back(SnapshotBlock{entry.position, setup.blocks[static_cast<std::size_t>(entry.position)].asset,
                                           entry.bypassed, controlsFrom(entry.controls)});
    }
    return out;
}

std::string_view nameOf(RigChange change) {
    switch (change) {
    case RigChange::added: return "added";
    case RigChange::removed: return "removed";
    case RigChange::changed: return "changed";
    case RigChange::kept: return "kept";
    }
    // Reached just for a value outside the enumerators. The switch has no default, so compilers
    // can warn when a new enumerator is not handled.
    return "kept";
}

std::string RigDifference::text() const {
    return std::string(nameOf(change)) + " " + name + " " + joined(controls, " ");
}

// Must use the same joined text as operator==, separator included, so that equal differences hash
// alike.
std::size_t RigDifference::hash() const {
    std::size_t h = std::hash<std::string>{}(name);
    h = h * 31 + static_cast<std::size_t>(change);
    return h * 31 + std::hash<std::string>{}(joined(controls, "|"));
}

bool operator==(const RigDifference& a, const RigDifference& b) {
    return a.name == b.name && a.change == b.change && joined(a.controls, "|") == joined(b.controls, "|");
}

std::vector<RigDifference> rigDiff(const std::vector<Block>& current, const RigSetup& target,
                                   const std::map<std::string, std::vector<Control>>& defaults,
                                   const std::map<std::string, std::string>& names) {
    const auto nameOfAsset = [&](const std::string& asset) {
        const auto found = names.find(asset);
        return found == names.end() ? asset : found->second;
    };
    const auto displayName = [&](const Block& block) { return block.name.empty() ? nameOfAsset(block.asset) : block.name; };
    std::vector<bool> matched(current.size(), false);
    std::vector<RigDifference> out;
    for (const SetupBlock& wanted : target.blocks) {
        std::optional<std::size_t> at;
        // Each running block is used at most once. Running X, Y, X against a target of X, X pairs
        // the first and third and leaves Y to be reported as removed. Positions are not compared,
        // so a block that merely moved can still come out as kept.
        for (std::size_t i = 0; i < current.size() && !at; ++i)
            if (!matched[i] && current[i].asset == wanted.asset) at = i;
        if (!at) {
            out.push_back(RigDifference{nameOfAsset(wanted.asset), RigChange::added, {}});
            continue;
        }
        matched[*at] = true;
        const Block& block = current[*at];
        const auto fresh = defaults.find(block.asset);
        RigDifference difference{displayName(block), RigChange::kept, {}};
        // Walks the running block's controls and looks for the value each would have: the target's
        // setting, else the asset's default. With gain running at 7, no gain in the target and a
        // default of 5, gain is listed. A control with neither value is not compared.
        for (const Control& control : block.controls) {
            std::optional<double> value;
            for (const Control& set : wanted.controls)
                if (set.name == control.name) {
                    value = set.value;
                    break;
                }
            if (!value && fresh != defaults.end())
                for (const Control& standard : fresh->second)
                    if (standard.name == control.name) {
                        value = standard.value;
                        break;
                    }
            // The tolerance keeps tiny rounding differences between doubles from showing as
            // changes.
            if (value && std::abs(*value - control.value) > 0.000001) difference.controls.push_back(control.name);
        }
        if (block.bypassed != wanted.bypassed) difference.controls.push_back("bypass");
        if (!difference.controls.empty()) difference.change = RigChange::changed;
        out.push_back(std::move(difference));
    }
    for (std::size_t i = 0; i < current.size(); ++i)
        if (!matched[i]) out.push_back(RigDifference{displayName(current[i]), RigChange::removed, {}});
    return out;
}

// ---- the operations of the lessons area that change the rig ----

EngineFormats Lessons::formats() const {
    const std::optional<Capabilities>& capabilities = rig_.capabilities();
    if (!capabilities) return std::nullopt;
    return std::set<Format>(capabilities->formats.begin(), capabilities->formats.end());
}

QCoro::Task<Preset> Lessons::_rigBefore(std::string name) {
    // A rig captured earlier is kept while before_ is set. Applying setup A and then setup B
    // therefore still restores the rig from before A, not A itself.
    if (before_) {
        Preset kept = *before_;
        co_return kept;
    }
    QCoro::Task<Preset> capturing = book_.capture("Before " + name);
    Preset captured = co_await capturing;
    co_return captured;
}

// The parameters are taken by value because the coroutine goes on using them after it has been
// suspended.
QCoro::Task<bool> Lessons::setUp(SetupSpec spec, OrderedMap<LibraryItem> chosen) {
    SetupResolution resolution = resolve(spec, library_.items(), formats(), chosen);
    // Refused before anything is captured or applied, so the running rig stays as it is.
    if (!resolution.missing.empty()) {
        notice_ = "Missing: " + joined(resolution.missing, ", ") + ".";
        emit changed();
        co_return false;
    }
    QCoro::Task<Preset> capturing = _rigBefore(spec.name);
    Preset rigBefore = co_await capturing;
    Preset preset;
    preset.id = "lesson";
    preset.name = spec.name;
    preset.setup = resolution.setup;
    // The preset carries just the assets the library cannot supply.
    for (const auto& [asset, item] : resolution.assets)
        if (!itemOf(library_.items(), asset))
            preset.assets.put(asset, PresetAsset{item.name, item.form, item.finish, item.layout, item.format, item.text});
    QCoro::Task<bool> applying = book_.apply(preset);
    const bool applied = co_await applying;
    if (applied) {
        before_ = std::move(rigBefore);
        // Uses the spec's name, so it has to come before the spec is moved into applied_.
        notice_ = spec.name + " is applied.";
        applied_ = AppliedSetup{std::move(resolution.setup), std::move(spec)};
    } else {
        notice_ = book_.notice();
    }
    emit changed();
    co_return applied;
}

QCoro::Task<bool> Lessons::recallSetupSnapshot(std::int64_t index) {
    if (!applied_ || index < 0 || index >= static_cast<std::int64_t>(applied_->spec.snapshots.size())) co_return false;
    // A copy, since applied_ may be reset by another operation while the reply is awaited.
    const SetupSnapshot wanted = applied_->spec.snapshots[static_cast<std::size_t>(index)];
    const Snapshot snapshot = snapshotOn(wanted, applied_->setup);
    bool set = false;
    // Stays empty when the request throws or the reply is neither done nor refused; the former
    // notice is then cleared.
    std::optional<std::string> notice;
    try {
        PendingReply pending = rig_.request(SetSnapshot{snapshot, std::nullopt}, true);
        const Reply reply = co_await pending;
        if (isDone(reply)) {
            set = true;
            notice = wanted.name + " is set.";
        } else if (const Refused* refused = refusalOf(reply)) {
            notice = wanted.name + ": " + refused->detail;
        }
    } catch (...) {
        // no reply: nothing to tell
    }
    notice_ = std::move(notice);
    emit changed();
    co_return set;
}

QCoro::Task<> Lessons::restore() {
    if (!before_) co_return;
    const Preset rigBefore = *before_;
    QCoro::Task<bool> applying = book_.apply(rigBefore);
    const bool restored = co_await applying;
    // Both are dropped just on success, so a failed restore can be tried again. Afterwards the
    // next setup captures a new rig to return to.
    if (restored) {
        before_.reset();
        applied_.reset();
    }
    notice_ = book_.notice();
    emit changed();
}

// The remembered id may belong to a preset the book does not hold; the lesson then counts as
// having none of its own.
std::optional<Preset> Lessons::mineFor(const std::string& lessonId) const {
    const std::string* id = setups_.find(lessonId);
    if (!id) return std::nullopt;
    for (const Preset& preset : book_.presets())
        if (preset.id == *id) return preset;
    return std::nullopt;
}

QCoro::Task<Preset> Lessons::keepMine(std::string lessonId, std::string proposedName) {
    const std::optional<Preset> mine = mineFor(lessonId);
    // A lesson that already has its own rig saves under that preset's present name and skips the
    // search for a free one.
    std::string name = mine ? mine->name : proposedName;
    if (!mine) {
        const auto taken = [&](const std::string& candidate) {
            for (const Preset& preset : book_.presets())
                if (sameIgnoringCase(preset.name, candidate)) return true;
            return false;
        };
        // Counts up from 2 until a name is free, ignoring case: with "Riff" and "riff 2" taken,
        // the result is "Riff 3".
        for (int number = 2; taken(name); ++number) name = proposedName + " " + std::to_string(number);
    }
    QCoro::Task<Preset> saving = book_.saveCurrent(name);
    Preset saved = co_await saving;
    // The link is kept by preset id and not by name, so mineFor still finds the preset under
    // another name.
    setups_.put(lessonId, saved.id);
    notice_.reset();
    emit changed();
    QCoro::Task<> recording = _save();
    co_await recording;
    co_return saved;
}

QCoro::Task<bool> Lessons::setUpMine(std::string lessonId) {
    const std::optional<Preset> mine = mineFor(lessonId);
    if (!mine) co_return false;
    QCoro::Task<Preset> capturing = _rigBefore(mine->name);
    Preset rigBefore = co_await capturing;
    QCoro::Task<bool> applying = book_.apply(*mine);
    const bool applied = co_await applying;
    if (applied) {
        before_ = std::move(rigBefore);
        // The chain no longer comes from a lesson's spec, so its snapshots must not be recalled on
        // it.
        applied_.reset();
        notice_ = mine->name + " is applied.";
    } else {
        notice_ = book_.notice();
    }
    emit changed();
    co_return applied;
}

// Removes just the link from the lesson; the preset stays in the book.
QCoro::Task<> Lessons::forgetMine(std::string lessonId) {
    setups_.remove(lessonId);
    emit changed();
    QCoro::Task<> recording = _save();
    co_await recording;
}

}  // namespace ondrel::app
