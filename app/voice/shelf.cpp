/*
 * Holds a list of voices in memory and mirrors it in a library whose reads and writes are
 * asynchronous. Construction connects to the rig controller and starts reading the library; later
 * operations edit voices_ and go through library_, some before the write and some only after it
 * succeeds. Coroutines that touch the shelf after a wait check a QPointer first. Reports come from
 * the other side: the controller's changed signal runs _keepReports, which matches takes to items
 * by itemId and stores report objects not seen before.
 */
#include "app/voice/shelf.hpp"

#include "app/rig/rig_controller.hpp"
#include "app/engine/wav.hpp"
#include "app/voice/corpus_write_io.hpp"
#include "app/voice/import_check.hpp"

#include <QDateTime>
#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

namespace ondrel::app {

namespace {

// Base 36, digits then lower-case letters, no padding.
std::string base36(std::uint64_t value) {
    constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string text;
    // The test comes last so that 0 still gives "0". For 71 the digits are "z" (71 % 36 = 35),
    // then "1" in front: "1z".
    do {
        text.insert(text.begin(), digits[value % 36]);
        value /= 36;
    } while (value > 0);
    return text;
}

std::int64_t microsecondsNow() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

VoiceShelf::VoiceShelf(RigController& rig, QCoro::Task<std::shared_ptr<VoiceLibrary>> library, QObject* parent)
    : QObject(parent), rig_(rig) {
    listening_ = connect(&rig_, &RigController::changed, this, &VoiceShelf::_keepReports);
    _open(std::move(library));
}

VoiceShelf::~VoiceShelf() = default;

void VoiceShelf::dispose() { disconnect(listening_); }

// Slots may run inside the emit, so callers finish their change to voices_ first.
void VoiceShelf::_notify() {
    ++revision_;
    emit changed();
}

void VoiceShelf::_sort() {
    std::stable_sort(voices_.begin(), voices_.end(),
                     [](const VoiceItem& a, const VoiceItem& b) { return a.added > b.added; });
}

// The pointer leads into voices_; an insertion, erasure or replacement there ends it, so it must
// not be kept across a wait or a notification.
VoiceItem* VoiceShelf::_find(const std::string& id) {
    const auto found = std::find_if(voices_.begin(), voices_.end(), [&](const VoiceItem& v) { return v.id == id; });
    return found == voices_.end() ? nullptr : &*found;
}

std::string VoiceShelf::_newId() const {
    // A clock before 1970 counts as 0 instead of wrapping to a huge unsigned number. The random
    // part, below 1048576, adds one to four characters, so ids made in the same microsecond seldom
    // match.
    const auto now = static_cast<std::uint64_t>(std::max<std::int64_t>(microsecondsNow(), 0));
    return base36(now) + base36(QRandomGenerator::global()->bounded(0x100000u));
}

QCoro::Task<> VoiceShelf::_open(QCoro::Task<std::shared_ptr<VoiceLibrary>> opening) {
    // The shelf can be destroyed during either wait; this pointer then turns null and the
    // coroutine stops before touching a member.
    QPointer<VoiceShelf> self(this);
    std::shared_ptr<VoiceLibrary> library;
    try {
        library = co_await opening;
    } catch (const std::exception&) {
        // No library: the shelf stays closed.
    }
    if (!self || !library) co_return;
    // From here isOpen() is true and items can be added, although the list is still being read.
    library_ = library;
    std::vector<VoiceItem> items;
    try {
        QCoro::Task<std::vector<VoiceItem>> reading = library->readAll();
        items = co_await reading;
    } catch (const std::exception&) {
        items.clear();  // a library that cannot be listed shows nothing
    }
    if (!self) co_return;
    // An item added while the library was read is stored already; the list read may not hold it.
    for (VoiceItem& added : voices_)
        if (std::none_of(items.begin(), items.end(), [&](const VoiceItem& v) { return v.id == added.id; }))
            items.push_back(std::move(added));
    voices_ = std::move(items);
    _sort();
    _notify();
}

std::optional<VoiceItem> VoiceShelf::item(const std::string& id) const {
    const auto found = std::find_if(voices_.begin(), voices_.end(), [&](const VoiceItem& v) { return v.id == id; });
    if (found == voices_.end()) return std::nullopt;
    return *found;
}

std::vector<VoiceItem> VoiceShelf::of(ReferenceStyle style) const {
    std::vector<VoiceItem> items;
    for (const VoiceItem& voice : voices_) {
        if (voice.style == style) items.push_back(voice);
    }
    return items;
}

QCoro::Task<std::optional<VoiceItem>> VoiceShelf::add(MonoSound sound, VoiceKind kind, std::string name,
                                                      std::shared_ptr<SungTake> take) {
    QCoro::Task<std::optional<VoiceItem>> adding = add(std::move(sound), kind, std::move(name), std::move(take), {});
    std::optional<VoiceItem> item = co_await adding;
    co_return item;
}

QCoro::Task<std::optional<VoiceItem>> VoiceShelf::add(MonoSound sound, VoiceKind kind, std::string name,
                                                      std::shared_ptr<SungTake> take, AddOptions options) {
    if (!library_) co_return std::nullopt;
    QPointer<VoiceShelf> self(this);
    std::shared_ptr<VoiceLibrary> library = library_;
    VoiceItem item;
    item.id = _newId();
    item.name = std::move(name);
    item.source = std::move(options.source);
    item.kind = kind;
    item.style = options.style;
    item.added = QDateTime::currentDateTime();
    item.seconds = sound.seconds();
    item.peaks = sound.peaks();
    // Shares the handle instead of copying the content, so _keepReports can later tell by identity
    // that the item has this report.
    if (take && take->report) item.report = take->report->reportObject();
    WavBytes wav = options.wav ? std::move(*options.wav) : sound.toWav();

    QCoro::Task<> writing = library->write(item, std::move(wav));
    co_await writing;
    // The item is stored even though no shelf is left to list it, so it is still returned.
    if (!self) co_return item;
    voices_.insert(voices_.begin(), item);
    // Linked only after the write; until then _keepReports passes over the take, whose item is not
    // listed yet.
    if (take) take->itemId = item.id;
    _notify();
    // A report that arrived while the item was written is stored now.
    _keepReports();
    co_return item;
}

QCoro::Task<std::shared_ptr<SungTake>> VoiceShelf::open(VoiceItem item) {
    if (!library_) co_return std::shared_ptr<SungTake>();
    QPointer<VoiceShelf> self(this);
    std::shared_ptr<VoiceLibrary> library = library_;
    QCoro::Task<std::optional<WavBytes>> reading = library->readWav(item.id);
    std::optional<WavBytes> wav = co_await reading;
    if (!self || !wav) co_return std::shared_ptr<SungTake>();
    if (wav->size() > importLargestBytes) throw SoundTooLarge();
    // A reported limit below 1 counts as 1 s. Before the capabilities are known, a 320 s sound is
    // refused against 300.
    const double longest =
        rig_.capabilities() ? static_cast<double>(std::max<std::int64_t>(1, rig_.capabilities()->voiceTakes)) : 300.0;
    if (const std::optional<double> seconds = wavSeconds(*wav); seconds && *seconds > longest)
        throw TakeTooLong(*seconds, longest);
    QCoro::Task<std::shared_ptr<SungTake>> loading = rig_.loadVoice(item.name, std::move(*wav));
    std::shared_ptr<SungTake> take = co_await loading;
    if (!take) co_return take;
    take->itemId = item.id;
    take->annotations.insert(take->annotations.end(), item.annotations.begin(), item.annotations.end());
    // A report the take already has wins over the stored one. The stored one is wrapped through
    // its own handle, so _keepReports finds the same object on the item and writes nothing.
    if (!take->report && item.report) {
        try {
            take->report = std::make_shared<const TakeReport>(item.report);
        } catch (const std::exception&) {
            // A stored report that cannot be read is left out; the engine's fresh one replaces it.
        }
    }
    if (self) _notify();
    co_return take;
}

// The item comes by value: a reference into voices_ would not survive the erase, and the id is
// still needed for the library. If the deletion throws, the item stays off the list.
QCoro::Task<> VoiceShelf::remove(VoiceItem item) {
    std::erase_if(voices_, [&](const VoiceItem& v) { return v.id == item.id; });
    _notify();
    if (!library_) co_return;
    std::shared_ptr<VoiceLibrary> library = library_;
    QCoro::Task<> removing = library->remove(item.id);
    co_await removing;
}

QCoro::Task<> VoiceShelf::restyle(VoiceItem item, ReferenceStyle style) {
    VoiceItem* listed = _find(item.id);
    if (listed == nullptr) co_return;
    listed->style = style;
    // Copied before the notification, since a listener may change voices_ and leave the pointer
    // dangling.
    VoiceItem changed = *listed;
    _notify();
    if (!library_) co_return;
    std::shared_ptr<VoiceLibrary> library = library_;
    QCoro::Task<> writing = library->write(std::move(changed));
    co_await writing;
}

QCoro::Task<> VoiceShelf::saveAnnotations(std::shared_ptr<SungTake> take) {
    if (!take || !take->itemId) co_return;
    VoiceItem* listed = _find(*take->itemId);
    if (listed == nullptr) co_return;
    listed->annotations = take->annotations;
    if (!library_) co_return;
    std::shared_ptr<VoiceLibrary> library = library_;
    QCoro::Task<> writing = library->write(*listed);
    co_await writing;
}

QCoro::Task<bool> VoiceShelf::restore(VoiceItem item, WavBytes wav) {
    // A listed id is refused before anything is written, so a restore does not replace a listed
    // voice.
    if (!library_ || _find(item.id) != nullptr || !isSafeItemId(item.id)) co_return false;
    QPointer<VoiceShelf> self(this);
    std::shared_ptr<VoiceLibrary> library = library_;
    QCoro::Task<> writing = library->write(item, std::move(wav));
    co_await writing;
    if (!self) co_return true;
    voices_.push_back(std::move(item));
    _sort();
    _notify();
    co_return true;
}

QCoro::Task<std::vector<VoiceItem>> VoiceShelf::exportCorpus(QString path, std::vector<VoiceItem> items) {
    if (!library_) co_return std::vector<VoiceItem>{};
    std::shared_ptr<VoiceLibrary> library = library_;
    // Captures the library handle and not the shelf, so reading can go on after the shelf is gone.
    WavReader reader = [library](std::string id) { return library->readWav(std::move(id)); };
    QCoro::Task<std::vector<VoiceItem>> writing = writeCorpus(std::move(path), std::move(items), std::move(reader));
    std::vector<VoiceItem> written = co_await writing;
    co_return written;
}

void VoiceShelf::_keepReports() {
    // The weak handles do not keep reports alive; dropping expired ones stops the list from
    // growing with every take.
    std::erase_if(seenReports_, [](const std::weak_ptr<const Json>& seen) { return seen.expired(); });
    const auto seen = [this](const std::shared_ptr<const Json>& report) {
        return std::any_of(seenReports_.begin(), seenReports_.end(), [&](const std::weak_ptr<const Json>& s) {
            // When neither handle orders before the other they share one control block, which is
            // the identity test without locking.
            return !s.owner_before(report) && !report.owner_before(s);
        });
    };
    for (const std::shared_ptr<SungTake>& take : rig_.sungTakes()) {
        if (!take->itemId || !take->report) continue;
        const std::shared_ptr<const Json>& report = take->report->reportObject();
        if (seen(report)) continue;
        VoiceItem* listed = _find(*take->itemId);
        // Left unmarked, so the report is still picked up if the item is listed later.
        if (listed == nullptr) continue;
        // Marked even when the item already holds this object. With two takes of one item and
        // reports A and B, each is stored at most once, and later notifications write nothing.
        seenReports_.push_back(report);
        if (listed->report.get() == report.get()) continue;
        listed->report = report;
        if (library_) {
            // Not awaited: the write runs on by itself, and its failure is not reported.
            QCoro::Task<> writing = library_->write(*listed);
        }
        _notify();
    }
}

}  // namespace ondrel::app
