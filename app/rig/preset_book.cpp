#include "app/rig/preset_book.hpp"

#include "app/engine/asset_id.hpp"
#include "app/l10n/strings.hpp"
#include "app/rig/factory_presets.hpp"
#include "app/rig/store_failures.hpp"

#include <fmt/format.h>

#include <QDateTime>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <utility>

namespace ondrel::app {
namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

PutAsset putOfItem(const LibraryItem& item) {
    return PutAsset{.asset = item.asset, .name = item.name, .form = item.form, .finish = item.finish,
                    .layout = item.layout, .format = item.format, .text = item.text};
}

LibraryItem itemOfPut(const PutAsset& put) {
    return LibraryItem(put.form, put.format, put.name, put.text, put.finish, put.layout);
}

PresetAsset presetAssetOf(const PutAsset& put) {
    return PresetAsset{.name = put.name, .form = put.form, .finish = put.finish, .layout = put.layout,
                       .format = put.format, .text = put.text};
}

// The asset id a refusal's detail names ("no asset {id}: send it first").
std::optional<std::string> missingAssetOf(const std::string& detail) {
    static constexpr std::string_view lead = "no asset ";
    for (std::size_t at = detail.find(lead); at != std::string::npos; at = detail.find(lead, at + 1)) {
        const std::size_t from = at + lead.size();
        if (detail.size() < from + 16) break;
        const std::string id = detail.substr(from, 16);
        if (std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
            return id;
    }
    return std::nullopt;
}

}  // namespace

PresetBook::PresetBook(RigController& rig, bool french, GearList& library, PresetStore& store, QObject* parent)
    : QObject(parent), rig_(rig), french_(french), library_(library), store_(store) {
    // The meters too: their steady flow is when the book notices what changes without a
    // notification of its own (a hold that ended, the kept calibrations replaced).
    for (auto signal : {&RigController::changed, &RigController::metersChanged}) {
        connect(&rig_, signal, this, &PresetBook::_changed);
        connect(&rig_, signal, this, &PresetBook::_followMidi);
        connect(&rig_, signal, this, &PresetBook::_followCalibration);
    }
    // Files set aside by any reading of the store are told as they are found; those found before
    // the book was made are told at its first load. The store may outlive the book or go first:
    // the listener holds the book weakly and is left in the store.
    store_.onSetAside(this, [book = QPointer<PresetBook>(this)] {
        if (book && book->_tellSetAside()) emit book->changed();
    });
}

PresetBook::~PresetBook() = default;

DownloadedLibrary& PresetBook::downloadedLibrary() {
    if (!downloaded_) downloaded_ = std::make_unique<DownloadedLibrary>(store_, library_);
    return *downloaded_;
}

PresetNotices PresetBook::_notices() const {
    // The book's own texts, chosen by the text object's flag as the factory rigs' names are.
    return PresetNotices(S(french_).french());
}

std::string PresetBook::newId() {
    std::uint64_t value = static_cast<std::uint64_t>(QDateTime::currentMSecsSinceEpoch()) * 1000u;
    // Two ids made in one millisecond still differ: the microseconds are counted on from the last id.
    static std::uint64_t last = 0;
    if (value <= last) value = last + 1;
    last = value;
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out;
    do {
        out.insert(out.begin(), digits[value % 36]);
        value /= 36;
    } while (value != 0);
    return out;
}

// ---- loading and looking ----

QCoro::Task<> PresetBook::load() {
    auto readingOptions = _readSessionOptions();
    co_await readingOptions;
    auto reading = store_.readAll();
    std::vector<PresetPtr> read = co_await reading;
    std::vector<Preset> presets;
    presets.reserve(read.size());
    for (const PresetPtr& preset : read) presets.push_back(*preset);
    std::stable_sort(presets.begin(), presets.end(),
                     [](const Preset& a, const Preset& b) { return lowered(a.name) < lowered(b.name); });
    presets_ = std::move(presets);
    _tellSetAside();
    emit changed();
}

bool PresetBook::_tellSetAside() {
    const StoreNotices notices(french_);
    std::vector<std::string> told;
    bool presets = false;
    for (const std::string& entry : store_.setAside()) {
        if (!reportedAside_.insert(entry).second) continue;
        const std::string why = notices.why(store_.whyAside(entry));
        std::string kept = store_.keptAs(entry);
        if (entry.starts_with("preset:")) {
            asidePresets_.push_back({kept.empty() ? "presets/" + entry.substr(7) + ".damaged" : std::move(kept), why});
            presets = true;
        } else if (entry == "session") {
            if (kept.empty()) kept = "session.json.damaged";
            // The copy beside it brings the last rig back, unless the options start the board without it.
            const bool fromCopy = store_.sessionFromCopy() && restoreAtStart_ && !startEmptyNext_;
            told.push_back(fromCopy ? notices.sessionSetAsideFromCopy(kept, why) : notices.sessionSetAside(kept, why));
        } else {
            told.push_back(notices.recordSetAside(entry, kept, why));
        }
    }
    for (std::string& text : told) asideNotices_.push_back(std::move(text));
    return presets || !told.empty();
}

const Preset* PresetBook::_userPreset(const std::string& id) const {
    for (const Preset& preset : presets_)
        if (preset.id == id) return &preset;
    return nullptr;
}

std::optional<Preset> PresetBook::active() const {
    if (!activeId_) return std::nullopt;
    if (const Preset* preset = _userPreset(*activeId_)) return *preset;
    for (const Preset& preset : factory())
        if (preset.id == *activeId_) return preset;
    return std::nullopt;
}

const std::vector<Preset>& PresetBook::factory() const {
    if (!factory_) factory_ = factoryPresets(library_.items(), S(french_));
    return *factory_;
}

bool PresetBook::modified() const {
    const std::optional<Preset> preset = active();
    if (!preset || !activeSnapshot_) return false;
    if (*activeSnapshot_ < 0 || static_cast<std::size_t>(*activeSnapshot_) >= preset->snapshots.size()) return false;
    return !(rig_.keptRig().snapshot() == preset->snapshots[static_cast<std::size_t>(*activeSnapshot_)].snapshot);
}

std::optional<std::string> PresetBook::takeNotice() {
    std::optional<std::string> notice = std::move(notice_);
    notice_.reset();
    // The files set aside come first, each told once, the presets in one sentence; no other notice
    // replaces them.
    if (asidePresets_.empty() && asideNotices_.empty()) return notice;
    std::string text;
    if (!asidePresets_.empty()) text = _notices().setAsideAs(asidePresets_);
    for (const std::string& aside : asideNotices_) text += (text.empty() ? "" : "\n") + aside;
    asidePresets_.clear();
    asideNotices_.clear();
    if (notice) text += "\n" + *notice;
    return text;
}

std::vector<std::string> PresetBook::blockNames(const Preset& preset) const {
    std::vector<std::string> names;
    for (const SetupBlock& block : preset.setup.blocks) {
        if (const LibraryItem* item = itemOf(library_.items(), block.asset))
            names.push_back(item->name);
        else if (const PresetAsset* kept = preset.assets.find(block.asset))
            names.push_back(kept->name);
        else
            names.emplace_back("?");
    }
    return names;
}

// ---- putting a preset into the engine ----

std::optional<PresetBook::Source> PresetBook::_putFor(const Preset& preset, const std::string& asset) const {
    if (const PresetAsset* kept = preset.assets.find(asset)) return Source{kept->put(asset)};
    if (const LibraryItem* item = itemOf(library_.items(), asset)) return Source{putOfItem(*item)};
    return std::nullopt;
}

RigController::AssetHold PresetBook::_keepGear(const Preset& preset, const std::vector<std::string>& assets) {
    std::vector<PutAsset> puts;
    for (const std::string& asset : assets)
        if (std::optional<Source> source = _putFor(preset, asset)) puts.push_back(std::move(source->put));
    return rig_.keep(std::move(puts));
}

QCoro::Task<bool> PresetBook::apply(Preset preset) {
    applying_ = true;
    try {
        auto applying = applyPartly(std::move(preset), nullptr);
        const bool done = co_await applying;
        applying_ = false;
        co_return done;
    } catch (...) {
        applying_ = false;
        throw;
    }
}

QCoro::Task<bool> PresetBook::applyPartly(Preset preset, std::vector<std::string>* left) {
    const bool partial = left != nullptr;
    RigSetup setup = preset.setup;
    std::vector<MidiMapping> midi = preset.midi;
    std::set<std::string> put;
    // The engine may hold some of the gear already and take the rig without a put: the texts are
    // kept for a next engine all the same.
    const RigController::AssetHold hold = _keepGear(preset, namedBy(preset.setup, preset.snapshots));
    for (;;) {
        PendingReply setting = rig_.request(SetRig{.setup = setup}, true);
        const Reply reply = co_await setting;
        if (isDone(reply)) {
            if (preset.id != "session") sessionHeld_ = false;
            activeId_ = preset.id;
            activeSnapshot_.reset();
            if (rig_.capabilities() && rig_.capabilities()->midi) {
                PendingReply mapping = rig_.request(SetMidiMap{.set = MidiSet::rig, .mappings = midi});
                co_await mapping;
                auto sending = _sendSnapshots(preset);
                co_await sending;
            }
            if (preset.hasLooper)
                notice_ = _notices().loadedWithLooper(preset.name);
            else
                notice_.reset();
            emit changed();
            co_return true;
        }
        const Refused& refused = *refusalOf(reply);
        if (refused.reason != Reason::unknownAsset) {
            notice_ = _notices().notLoaded(preset.name, refused.detail);
            emit changed();
            co_return false;
        }
        const std::optional<std::string> asset = missingAssetOf(refused.detail);
        if (asset && put.insert(*asset).second) {
            if (const std::optional<Source> source = _putFor(preset, *asset)) {
                PendingReply putting = rig_.request(source->put);
                co_await putting;
                continue;
            }
        }
        std::vector<std::size_t> dropped;
        if (asset)
            for (std::size_t at = 0; at < setup.blocks.size(); ++at)
                if (setup.blocks[at].asset == *asset) dropped.push_back(at);
        if (!partial || dropped.empty()) {
            notice_ = _notices().needsGear(preset.name, asset ? *asset : refused.detail);
            emit changed();
            co_return false;
        }
        if (const PresetAsset* kept = preset.assets.find(*asset))
            left->push_back(kept->name);
        else if (const LibraryItem* item = itemOf(library_.items(), *asset))
            left->push_back(item->name);
        else
            left->push_back(*asset);
        std::vector<std::optional<std::int64_t>> positions(setup.blocks.size());
        RigSetup kept{.inputDb = setup.inputDb, .outputDb = setup.outputDb, .blocks = {}};
        for (std::size_t at = 0; at < setup.blocks.size(); ++at) {
            if (setup.blocks[at].asset == *asset) continue;
            positions[at] = static_cast<std::int64_t>(kept.blocks.size());
            kept.blocks.push_back(setup.blocks[at]);
        }
        if (kept.blocks.empty()) co_return false;
        midi = RigController::movedMappings(midi, [positions](std::int64_t position) -> std::optional<std::int64_t> {
            if (position < 0 || static_cast<std::size_t>(position) >= positions.size()) return std::nullopt;
            return positions[static_cast<std::size_t>(position)];
        });
        setup = std::move(kept);
    }
}

QCoro::Task<> PresetBook::_sendSnapshots(std::optional<Preset> preset) {
    if (!rig_.capabilities() || !rig_.capabilities()->midi) co_return;
    RigController::AssetHold hold;
    std::vector<MidiSnapshot> snapshots;
    if (preset) {
        // The engine recalls them by itself (MIDI): their gear is kept for a next engine while they are its.
        hold = _keepGear(*preset, namedBy({}, preset->snapshots));
        std::set<std::string> held;
        for (const Block& block : rig_.state().rig.blocks) held.insert(block.asset);
        for (const NamedSnapshot& named : preset->snapshots)
            for (const SnapshotBlock& block : named.snapshot.blocks) {
                if (!held.insert(block.asset).second) continue;
                const std::optional<Source> source = _putFor(*preset, block.asset);
                if (!source || source->put.format != Format::nam) continue;
                auto inspecting = rig_.inspect(itemOfPut(source->put));
                co_await inspecting;
            }
        for (const NamedSnapshot& named : preset->snapshots)
            snapshots.push_back(MidiSnapshot{
                .snapshot = named.snapshot, .name = named.name,
                .colour = named.colour ? std::optional<std::string>(colourText(*named.colour)) : std::nullopt});
    }
    PendingReply sending = rig_.request(SetMidiSnapshots{.snapshots = std::move(snapshots)});
    co_await sending;
}

// ---- snapshots ----

QCoro::Task<bool> PresetBook::recall(std::int64_t index) {
    const std::optional<Preset> preset = active();
    if (!preset || index < 0 || static_cast<std::size_t>(index) >= preset->snapshots.size()) co_return false;
    const NamedSnapshot named = preset->snapshots[static_cast<std::size_t>(index)];
    const std::vector<Block> blocks = rig_.state().rig.blocks;
    const std::string notOfRig = _notices().snapshotNotOfRig(named.name, preset->name);
    struct Swap {
        Block block;
        PutAsset source;
    };
    std::vector<Swap> swaps;
    for (const SnapshotBlock& wanted : named.snapshot.blocks) {
        if (wanted.position < 0 || static_cast<std::size_t>(wanted.position) >= blocks.size()) continue;
        const Block& block = blocks[static_cast<std::size_t>(wanted.position)];
        if (block.asset == wanted.asset) continue;
        if (block.format != Format::nam) continue;
        const std::optional<Source> source = _putFor(*preset, wanted.asset);
        if (!source) {
            notice_ = _notices().snapshotNeedsCapture(named.name, wanted.asset);
            emit changed();
            co_return false;
        }
        if (source->put.format == Format::nam) swaps.push_back(Swap{block, source->put});
    }
    if (swaps.empty()) {
        PendingReply setting = rig_.request(SetSnapshot{.snapshot = named.snapshot, .index = index}, true);
        const Reply reply = co_await setting;
        const bool done = isDone(reply);
        if (done) {
            activeSnapshot_ = index;
            notice_.reset();
        } else {
            notice_ = notOfRig;
        }
        emit changed();
        co_return done;
    }
    for (const SnapshotBlock& wanted : named.snapshot.blocks) {
        const bool fits = wanted.position >= 0 && static_cast<std::size_t>(wanted.position) < blocks.size() &&
                          (blocks[static_cast<std::size_t>(wanted.position)].asset == wanted.asset ||
                           std::any_of(swaps.begin(), swaps.end(), [&](const Swap& swap) {
                               return swap.block.id == blocks[static_cast<std::size_t>(wanted.position)].id;
                           }));
        if (!fits) {
            notice_ = notOfRig;
            emit changed();
            co_return false;
        }
    }
    for (const Swap& swap : swaps) {
        auto inspecting = rig_.inspect(itemOfPut(swap.source));
        const std::optional<Block> built = co_await inspecting;
        std::optional<std::string> error;
        if (!built)
            error = "the engine did not answer";
        else if (built->build.error)
            error = *built->build.error;
        if (error) {
            notice_ = _notices().snapshotNotBuilt(named.name, swap.source.name, *error);
            emit changed();
            co_return false;
        }
    }
    std::vector<PutAsset> puts;
    for (const Swap& swap : swaps) puts.push_back(swap.source);
    const RigController::AssetHold hold = rig_.keep(std::move(puts));
    std::size_t switched = 0;
    bool allDone = true;
    for (const Swap& swap : swaps) {
        PendingReply setting = rig_.request(SetAsset{.block = swap.block.id, .asset = swap.source.asset}, true);
        const Reply reply = co_await setting;
        if (!isDone(reply)) {
            allDone = false;
            break;
        }
        ++switched;
    }
    if (allDone) {
        PendingReply setting = rig_.request(SetSnapshot{.snapshot = named.snapshot, .index = index}, true);
        const Reply reply = co_await setting;
        if (isDone(reply)) {
            activeSnapshot_ = index;
            notice_.reset();
            emit changed();
            co_return true;
        }
    }
    for (std::size_t at = 0; at < switched; ++at) {
        PendingReply back = rig_.request(SetAsset{.block = swaps[at].block.id, .asset = swaps[at].block.asset}, true);
        co_await back;
    }
    notice_ = notOfRig;
    emit changed();
    co_return false;
}

// ---- asset gathering ----

std::vector<std::string> PresetBook::namedBy(const RigSetup& setup, const std::vector<NamedSnapshot>& snapshots) {
    std::vector<std::string> ids;
    std::set<std::string> seen;
    for (const SetupBlock& block : setup.blocks)
        if (seen.insert(block.asset).second) ids.push_back(block.asset);
    for (const NamedSnapshot& named : snapshots)
        for (const SnapshotBlock& block : named.snapshot.blocks)
            if (seen.insert(block.asset).second) ids.push_back(block.asset);
    return ids;
}

QCoro::Task<OrderedMap<PresetAsset>> PresetBook::assetsOf(RigSetup setup, bool withLibrary,
                                                          std::vector<NamedSnapshot> snapshots) {
    OrderedMap<PresetAsset> assets;
    for (const std::string& id : namedBy(setup, snapshots)) {
        if (const LibraryItem* item = itemOf(library_.items(), id)) {
            if (withLibrary && !item->external) assets.put(id, presetAssetOf(putOfItem(*item)));
            continue;
        }
        auto fetching = rig_.fetchAsset(id);
        const std::optional<AssetMessage> fetched = co_await fetching;
        if (fetched)
            assets.put(id, PresetAsset{.name = fetched->name, .form = fetched->form, .finish = fetched->finish,
                                       .layout = fetched->layout, .format = fetched->format, .text = fetched->text});
    }
    co_return assets;
}

OrderedMap<ToneReference> PresetBook::toneReferencesOf(const RigSetup& setup,
                                                       const std::vector<NamedSnapshot>& snapshots) const {
    OrderedMap<ToneReference> references;
    for (const std::string& id : namedBy(setup, snapshots))
        if (const LibraryItem* item = itemOf(library_.items(), id); item && item->toneReference)
            references.put(id, *item->toneReference);
    return references;
}

bool PresetBook::hasLooper() const {
    const std::vector<Block>& blocks = rig_.state().rig.blocks;
    return std::any_of(blocks.begin(), blocks.end(), [](const Block& block) { return block.format == Format::looper; });
}

// ---- saving ----

QCoro::Task<> PresetBook::_write(Preset preset, std::uint64_t erasures) {
    // An erase that came while this write was being prepared wins: the write is dropped.
    if (erasures != erasures_) co_return;
    const std::string name = preset.name;
    try {
        auto writing = store_.write(std::make_shared<const Preset>(std::move(preset)));
        co_await writing;
    } catch (const FileSystemError& failure) {
        // Told on the rig page, where presets and snapshots are kept; the book and the files stay
        // as they were, so that keeping it again once the disk is mended works.
        notice_ = StoreNotices(french_).notKept(name, failure);
        emit changed();
        throw;
    }
}

QCoro::Task<Preset> PresetBook::capture(std::string name) {
    const RigSetup setup = rig_.keptRig().setup();
    auto gathering = assetsOf(setup, false);
    OrderedMap<PresetAsset> assets = co_await gathering;
    Preset preset;
    preset.id = "captured";
    preset.name = std::move(name);
    preset.setup = setup;
    preset.assets = std::move(assets);
    preset.toneReferences = toneReferencesOf(setup);
    preset.hasLooper = hasLooper();
    co_return preset;
}

QCoro::Task<Preset> PresetBook::saveCurrent(std::string name) {
    const std::uint64_t erasures = erasures_;
    const RigSetup setup = rig_.keptRig().setup();
    Preset preset;
    const std::string key = lowered(name);
    const auto same = std::find_if(presets_.begin(), presets_.end(),
                                   [&](const Preset& p) { return lowered(p.name) == key; });
    if (same != presets_.end()) {
        preset = *same;
    } else {
        preset.id = newId();
        preset.saved = QDateTime::currentDateTime();
    }
    auto gathering = assetsOf(setup, false, preset.snapshots);
    OrderedMap<PresetAsset> assets = co_await gathering;
    preset = preset.copyWith({.name = name,
                              .setup = setup,
                              .assets = std::move(assets),
                              .toneReferences = toneReferencesOf(setup, preset.snapshots),
                              .hasLooper = hasLooper(),
                              .midi = rig_.midiMappings(MidiSet::rig)});
    auto writing = _write(preset, erasures);
    co_await writing;
    auto loading = load();
    co_await loading;
    if (erasures == erasures_) {
        activeId_ = preset.id;
        activeSnapshot_.reset();
    }
    emit changed();
    co_return preset;
}

QCoro::Task<Preset> PresetBook::duplicate(Preset preset) {
    const std::uint64_t erasures = erasures_;
    Preset copy = preset.copyWith({.id = newId(),
                                   .name = _notices().copyName(preset.name)});
    auto writing = _write(copy, erasures);
    co_await writing;
    auto loading = load();
    co_await loading;
    co_return copy;
}

bool PresetBook::_readOnly(const Preset& preset) {
    if (!isFactory(preset)) return false;
    notice_ = _notices().readOnly(preset.name);
    emit changed();
    return true;
}

QCoro::Task<> PresetBook::remove(Preset preset) {
    if (_readOnly(preset)) co_return;
    auto removing = store_.remove(preset.id);
    co_await removing;
    if (activeId_ == preset.id) {
        activeId_.reset();
        activeSnapshot_.reset();
    }
    auto loading = load();
    co_await loading;
}

QCoro::Task<> PresetBook::rename(Preset preset, std::string name) {
    if (_readOnly(preset)) co_return;
    const std::uint64_t erasures = erasures_;
    auto writing = _write(preset.copyWith({.name = std::move(name)}), erasures);
    co_await writing;
    auto loading = load();
    co_await loading;
}

QCoro::Task<Preset> PresetBook::_withAssetsOf(Preset preset, std::vector<NamedSnapshot> snapshots) {
    auto gathering = assetsOf(preset.setup, false, snapshots);
    const OrderedMap<PresetAsset> gathered = co_await gathering;
    OrderedMap<PresetAsset> assets = preset.assets;
    for (const auto& [id, asset] : gathered) assets.put(id, asset);
    OrderedMap<ToneReference> references = preset.toneReferences;
    for (const auto& [id, reference] : toneReferencesOf(preset.setup, snapshots)) references.put(id, reference);
    co_return preset.copyWith({.snapshots = std::move(snapshots), .assets = std::move(assets),
                               .toneReferences = std::move(references)});
}

QCoro::Task<> PresetBook::_changeSnapshots(std::vector<NamedSnapshot> snapshots, bool withAssets) {
    const std::uint64_t erasures = erasures_;
    const std::optional<Preset> preset = active();
    if (!preset) co_return;
    Preset written = preset->copyWith({.snapshots = snapshots});
    if (withAssets) {
        auto adding = _withAssetsOf(*preset, std::move(snapshots));
        written = co_await adding;
    }
    auto writing = _write(written, erasures);
    co_await writing;
    auto loading = load();
    co_await loading;
    auto sending = _sendSnapshots(active());
    co_await sending;
}

QCoro::Task<> PresetBook::saveSnapshot(std::string name) {
    const std::optional<Preset> preset = active();
    if (!preset || _readOnly(*preset)) co_return;
    if (preset->snapshots.size() >= maxPresetSnapshots) {
        notice_ = StoreNotices(french_).problem(PresetProblem(PresetProblem::Kind::snapshots,
                                                   static_cast<std::int64_t>(preset->snapshots.size()) + 1,
                                                   static_cast<std::int64_t>(maxPresetSnapshots), 0));
        emit changed();
        co_return;
    }
    std::vector<NamedSnapshot> snapshots = preset->snapshots;
    snapshots.push_back(NamedSnapshot{.name = std::move(name), .snapshot = rig_.keptRig().snapshot(), .colour = {}});
    const auto index = static_cast<std::int64_t>(snapshots.size()) - 1;
    auto changing = _changeSnapshots(std::move(snapshots), true);
    co_await changing;
    activeSnapshot_ = index;
    emit changed();
}

QCoro::Task<> PresetBook::updateSnapshot(std::int64_t index) {
    const std::optional<Preset> preset = active();
    if (!preset || index < 0 || static_cast<std::size_t>(index) >= preset->snapshots.size() || _readOnly(*preset))
        co_return;
    std::vector<NamedSnapshot> snapshots = preset->snapshots;
    auto& changed = snapshots[static_cast<std::size_t>(index)];
    changed = changed.copyWith({.snapshot = rig_.keptRig().snapshot()});
    auto changing = _changeSnapshots(std::move(snapshots), true);
    co_await changing;
}

QCoro::Task<> PresetBook::deleteSnapshot(std::int64_t index) {
    const std::optional<Preset> preset = active();
    if (!preset || index < 0 || static_cast<std::size_t>(index) >= preset->snapshots.size() || _readOnly(*preset))
        co_return;
    std::vector<NamedSnapshot> snapshots = preset->snapshots;
    snapshots.erase(snapshots.begin() + index);
    auto changing = _changeSnapshots(std::move(snapshots), false);
    co_await changing;
    if (activeSnapshot_ == index)
        activeSnapshot_.reset();
    else if (activeSnapshot_ && *activeSnapshot_ > index)
        activeSnapshot_ = *activeSnapshot_ - 1;
    emit changed();
}

QCoro::Task<> PresetBook::colourSnapshot(std::int64_t index, std::optional<std::uint32_t> colour) {
    const std::optional<Preset> preset = active();
    if (!preset || index < 0 || static_cast<std::size_t>(index) >= preset->snapshots.size() || _readOnly(*preset))
        co_return;
    std::vector<NamedSnapshot> snapshots = preset->snapshots;
    auto& changed = snapshots[static_cast<std::size_t>(index)];
    changed = changed.copyWith({.colour = colour});
    auto changing = _changeSnapshots(std::move(snapshots), false);
    co_await changing;
}

QCoro::Task<> PresetBook::renameSnapshot(std::int64_t index, std::string name) {
    const std::optional<Preset> preset = active();
    if (!preset || index < 0 || static_cast<std::size_t>(index) >= preset->snapshots.size() || _readOnly(*preset))
        co_return;
    std::vector<NamedSnapshot> snapshots = preset->snapshots;
    auto& changed = snapshots[static_cast<std::size_t>(index)];
    changed = changed.copyWith({.name = std::move(name)});
    auto changing = _changeSnapshots(std::move(snapshots), false);
    co_await changing;
}

// ---- preset files ----

QCoro::Task<std::string> PresetBook::exportText(Preset preset) {
    auto gathering = assetsOf(preset.setup, true, preset.snapshots);
    OrderedMap<PresetAsset> candidates = co_await gathering;
    OrderedMap<ToneReference> references = preset.toneReferences;
    for (const auto& [id, reference] : toneReferencesOf(preset.setup, preset.snapshots)) references.put(id, reference);
    for (const auto& [id, asset] : preset.assets) candidates.put(id, asset);
    OrderedMap<PresetAsset> assets;
    for (const auto& [id, asset] : candidates)
        if (!references.contains(id)) assets.put(id, asset);
    const Preset file = preset.copyWith({.assets = std::move(assets), .toneReferences = std::move(references)});
    co_return file.toJson().dump(2);
}

QCoro::Task<Preset> PresetBook::import(std::string text) {
    const std::uint64_t erasures = erasures_;
    Json value;
    try {
        value = Json::parse(text);
    } catch (const Json::parse_error&) {
        throw FormatError("this file is not a preset");
    }
    if (!value.is_object()) throw FormatError("this file is not a preset");
    const Preset read = Preset::fromJson(value);
    for (const auto& [id, asset] : read.assets)
        if (assetIdOf(asset.text) != id) throw DamagedAsset(id, asset.name);
    OrderedMap<PresetAsset> assets;
    for (const auto& [id, asset] : read.assets)
        if (!itemOf(library_.items(), id)) assets.put(id, asset);
    // A file read twice, or a preset named as one kept already, is told apart as a duplicate is.
    auto taken = [this](const std::string& name) {
        auto named = [&](const Preset& kept) { return kept.name == name; };
        return std::ranges::any_of(presets_, named) || std::ranges::any_of(factory(), named);
    };
    std::string name = read.name;
    while (taken(name)) name = _notices().copyName(name);
    const Preset preset = read.copyWith({.id = newId(), .name = std::move(name), .assets = std::move(assets)});
    auto writing = _write(preset, erasures);
    co_await writing;
    auto loading = load();
    co_await loading;
    co_return preset;
}

// ---- forgetting ----

QCoro::Task<> PresetBook::forgetAll() {
    forgetting_ = true;
    ++erasures_;
    _cancelSaveTimer();
    activeId_.reset();
    activeSnapshot_.reset();
    presets_.clear();
    restoreAtStart_ = true;
    startEmptyNext_ = false;
    rig_.setCalibrations({});
    lastCalibration_ = "{}";
    const std::string noMidi = R"({"controller":[],"disabled":[]})";
    try {
        if (rig_.capabilities() && rig_.capabilities()->midi) {
            PendingReply clearing = rig_.request(SetMidiMap{.set = MidiSet::controller, .mappings = {}});
            co_await clearing;
            const std::vector<std::string> disabled = rig_.state().midi.disabled;
            for (const std::string& device : disabled) {
                PendingReply enabling = rig_.setMidiEnabled(device, true);
                co_await enabling;
            }
        }
        auto following = rig_.followCalibration();
        co_await following;
    } catch (...) {
        lastMidi_ = noMidi;
        forgetting_ = false;
        throw;
    }
    lastMidi_ = noMidi;
    forgetting_ = false;
    emit changed();
}

}  // namespace ondrel::app
