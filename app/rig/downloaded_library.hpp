#pragma once
// The captures downloaded from TONE3000, remembered in the store's data record "tone3000-library"
// so they are offered again with the gear at the next start. load reads them into the app's gear
// list; remember writes the record with a new capture and puts the capture into the list.
//
// The record is {"version": 1, "items": [...]}, each item {"asset", "name", "description",
// "category", "form", "finish", "layout", "format", "text", "tone3000"} in that order; "asset" is
// the asset id of "text", so a capture whose text changed after it was written is not loaded.
//
// Everything runs on the UI thread. The store and the gear list outlive the object and every task
// it started.
#include "app/protocol/json.hpp"
#include "app/rig/library.hpp"
#include "app/rig/preset_store_io.hpp"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace ondrel::app {

// The store's name of the record.
inline constexpr const char* tone3000LibraryRecord = "tone3000-library";

// Whether the item is a remembered kind of gear: external, with a tone reference, in NAM format.
bool isDownloadedCapture(const LibraryItem& item);
// The item's entry in the record (the item must be a downloaded capture).
Json downloadedEntryOf(const LibraryItem& item);
// The external item of an entry; none for an entry of another format or whose text does not have
// its "asset" id. Throws TypeError or FormatError for a key that is missing or does not read.
std::optional<LibraryItem> downloadedItemOf(const Json& entry);

class DownloadedLibrary {
  public:
    DownloadedLibrary(PresetStore& store, GearList& gear);
    ~DownloadedLibrary();
    DownloadedLibrary(const DownloadedLibrary&) = delete;
    DownloadedLibrary& operator=(const DownloadedLibrary&) = delete;

    // Appends the remembered captures to the gear list, each once and only when the list lacks its
    // asset id. Never fails: a record that cannot be read counts as none, and an entry that cannot
    // be read costs only itself.
    QCoro::Task<> load();

    // Completes when the record holds the item (last, replacing an entry of the same asset id) and
    // the gear list holds it. std::invalid_argument "Expected a TONE3000 NAM capture." at once,
    // writing nothing, for an item that is not a downloaded capture. Remembers run one after the
    // other in the order they were started, each whatever became of the one before; a failed
    // write fails that remember and leaves the item out of the list.
    QCoro::Task<> remember(LibraryItem item);

  private:
    struct Turns;

    PresetStore& store_;
    GearList& gear_;
    std::shared_ptr<Turns> turns_;
};

}  // namespace ondrel::app
