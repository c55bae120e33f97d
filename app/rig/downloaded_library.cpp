#include "app/rig/downloaded_library.hpp"

#include "app/protocol/look.hpp"
#include "app/rig/library_item.hpp"

#include <QTimer>

#include <coroutine>
#include <deque>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

namespace ondrel::app {
namespace {

bool holds(const GearList& gear, const std::string& asset) {
    for (const LibraryItem& item : gear.items())
        if (item.asset == asset) return true;
    return false;
}

}  // namespace

// The remembers of one library, one at a time in the order they asked. A finished remember hands
// its turn to the next through the event loop, so the next never runs inside the one before.
struct DownloadedLibrary::Turns {
    bool busy = false;
    std::deque<std::coroutine_handle<>> waiting;

    struct Wait {
        Turns& turns;
        bool await_ready() const {
            if (turns.busy) return false;
            turns.busy = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> waiter) const { turns.waiting.push_back(waiter); }
        void await_resume() const {}
    };

    void release() {
        if (waiting.empty()) {
            busy = false;
            return;
        }
        std::coroutine_handle<> next = waiting.front();
        waiting.pop_front();
        QTimer::singleShot(0, [next] { next.resume(); });
    }
};

bool isDownloadedCapture(const LibraryItem& item) {
    return item.external && item.toneReference.has_value() && item.format == Format::nam;
}

Json downloadedEntryOf(const LibraryItem& item) {
    Json entry = Json::object();
    entry["asset"] = item.asset;
    entry["name"] = item.name;
    entry["description"] = item.description;
    entry["category"] = std::string(nameOf(item.category));
    entry["form"] = std::string(wireOf(item.form));
    entry["finish"] = item.finish.toJson();
    entry["layout"] = placesToJson(item.layout);
    entry["format"] = std::string(wireOf(item.format));
    entry["text"] = item.text;
    entry["tone3000"] = item.toneReference ? item.toneReference->toJson() : Json();
    return entry;
}

std::optional<LibraryItem> downloadedItemOf(const Json& value) {
    const Json& entry = requireObject(value, "tone3000-library item");
    std::string name = requireText(entry, "name");
    std::string description = requireText(entry, "description");
    std::string text = requireText(entry, "text");
    const Category category = parseCategory(member(entry, "category"));
    const Form form = parseForm(member(entry, "form"));
    Finish finish = Finish::fromJson(member(entry, "finish"));
    std::vector<Place> layout = Place::listFromJson(member(entry, "layout"));
    const Format format = parseFormat(member(entry, "format"));
    ToneReference tone = ToneReference::fromJson(requireObjectMember(entry, "tone3000"));
    const std::string asset = requireText(entry, "asset");
    if (format != Format::nam) return std::nullopt;
    LibraryItem item(form, format, std::move(name), std::move(text),
                     LibraryItem::Details{.finish = std::move(finish),
                                          .layout = std::move(layout),
                                          .category = category,
                                          .description = std::move(description),
                                          .external = true,
                                          .toneReference = std::move(tone)});
    if (item.asset != asset) return std::nullopt;
    return item;
}

DownloadedLibrary::DownloadedLibrary(PresetStore& store, GearList& gear)
    : store_(store), gear_(gear), turns_(std::make_shared<Turns>()) {}

DownloadedLibrary::~DownloadedLibrary() = default;

QCoro::Task<> DownloadedLibrary::load() {
    PresetStore* store = &store_;
    GearList* gear = &gear_;
    JsonPtr record;
    try {
        QCoro::Task<JsonPtr> reading = store->readData(tone3000LibraryRecord);
        record = co_await reading;
    } catch (const std::exception&) {
        co_return;  // a record that cannot be read counts as none
    }
    if (!record || !record->is_object()) co_return;
    const Json& items = member(*record, "items");
    if (!items.is_array()) co_return;
    for (const Json& entry : items) {
        try {
            std::optional<LibraryItem> item = downloadedItemOf(entry);
            if (item && !holds(*gear, item->asset)) gear->append(std::move(*item));
        } catch (const std::exception&) {
            // this entry only: the others still load
        }
    }
}

QCoro::Task<> DownloadedLibrary::remember(LibraryItem item) {
    if (!isDownloadedCapture(item)) throw std::invalid_argument("Expected a TONE3000 NAM capture.");
    PresetStore* store = &store_;
    GearList* gear = &gear_;
    std::shared_ptr<Turns> turns = turns_;
    Turns::Wait turn{*turns};
    co_await turn;

    std::exception_ptr failed;
    try {
        Json items = Json::array();
        for (const LibraryItem& kept : gear->items())
            if (isDownloadedCapture(kept) && kept.asset != item.asset) items.push_back(downloadedEntryOf(kept));
        items.push_back(downloadedEntryOf(item));
        Json record = Json::object();
        record["version"] = 1;
        record["items"] = std::move(items);
        QCoro::Task<> writing = store->writeData(tone3000LibraryRecord, std::make_shared<const Json>(std::move(record)));
        co_await writing;
        if (!holds(*gear, item.asset)) gear->append(std::move(item));
    } catch (...) {
        failed = std::current_exception();
    }
    turns->release();
    if (failed) std::rethrow_exception(failed);
}

}  // namespace ondrel::app
