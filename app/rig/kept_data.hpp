#pragma once
// Everything the app keeps on the device, as one exported JSON text or erased at once. Both leave
// out the two records that tie this device to things outside it: "tone3000-library" (downloaded
// captures) and "progress_sync" (the state of the progress sync with the account server).
#include "app/rig/preset_store_io.hpp"

#include <QCoroTask>
#include <QDateTime>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace ondrel::app {

class PresetBook;

class KeptData {
public:
    using Action = std::function<QCoro::Task<>()>;
    using Now = std::function<QDateTime()>;

    // forget empties what the preset book holds without saving; reload loads the preset book, the
    // progress and the lessons again from the store. now gives the time of an export.
    KeptData(PresetStore& store, Action forget, Action reload, Now now = &QDateTime::currentDateTimeUtc);

    // The records the export and the erase leave out.
    static const std::set<std::string>& keptNames();

    // {"format": "ondrel-studio-data", "version": 1, "exported_at", "presets" (sorted by name),
    // "session" (when there is one), "data" (by name, kept names left out)} with two-space
    // indentation. Records that cannot be read are left out; writes nothing.
    QCoro::Task<std::string> exportText();
    // Forgets, erases the store but the kept names, and reloads, each finished before the next;
    // a failing step ends the erase with its error.
    QCoro::Task<> erase();

private:
    PresetStore& store_;
    Action forget_;
    Action reload_;
    Now now_;
};

// The kept data of the app: the forget step is the preset book's forgetAll, the reload step loads
// the book again and then runs each of alsoReload in order (the lessons' progress and the lessons).
// The book and the store outlive it.
KeptData keptDataOf(PresetBook& book, PresetStore& store, std::vector<KeptData::Action> alsoReload = {},
                    KeptData::Now now = &QDateTime::currentDateTimeUtc);

// The time in UTC as "2026-01-31T18:04:05.123Z" (Qt keeps milliseconds only).
std::string utcText(const QDateTime& time);

}  // namespace ondrel::app
