#pragma once
// What goes wrong with the files the app keeps, and how the user is told: a write the system
// refused (with its error number, so that a full disk and a folder that cannot be written are told
// apart), a preset file past the bounds a real user never meets or holding values no engine takes,
// and the notices of these failures in English or French. Defined beside what they serve: the
// errors and bounds in presets.cpp, the notices in preset_notices.cpp.
#include "app/protocol/json.hpp"
#include "app/rig/preset_store_io.hpp"
#include "app/rig/presets.hpp"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace ondrel::app {

// A failure of the file system with the system's error number (errno).
struct SystemFileError : FileSystemError {
    SystemFileError(std::string message, std::string path, int code)
        : FileSystemError(std::move(message), std::move(path)), code(code) {}
    int code;
};

// The error number a failure carries; 0 when it is not the system's.
int systemErrorOf(const std::exception& failure);

// The most a preset may hold: far more snapshots than anyone takes of one rig, and the blocks the
// engine holds at most in a rig (and so in a snapshot of it). A file beyond them is refused whole
// before its lists are read: one with a hundred thousand snapshots would hold the app for minutes.
inline constexpr std::size_t maxPresetSnapshots = 512;
inline constexpr std::size_t maxPresetBlocks = 128;

// A preset that holds more than the bounds above, or a value no engine takes: what is wrong, for
// the screens to tell in the user's language (StoreNotices::problem); what() is the English.
// Preset::fromJson throws it.
struct PresetProblem : FormatError {
    enum class Kind {
        snapshots,       // `value` snapshots, more than `limit`
        blocks,          // `value` blocks, more than `limit`
        snapshotBlocks,  // snapshot `where` (from 1) names `value` blocks, more than `limit`
        oversampling,    // block `where` (from 1) has the oversampling `value`, not 1, 2, 4 or 8
        position,        // snapshot `where` (from 1) names the position `value`, outside the rig
    };
    PresetProblem(Kind kind, std::int64_t value, std::int64_t limit, std::size_t where);
    Kind kind;
    std::int64_t value;
    std::int64_t limit;
    std::size_t where;
};

// A preset file whose kept asset no longer matches its key (the asset id of its text): the file
// was changed after it was written. what() is the English the file's readers rely on; the screens
// tell it with StoreNotices::damaged, by the asset's name.
struct DamagedAsset : FormatError {
    DamagedAsset(std::string key, std::string name);
    std::string key;
    std::string name;
};

// The preset object's counts and values against the bounds; throws PresetProblem. Counts are
// looked at before any list is read.
void checkPresetCounts(const Json& object);
void checkPresetValues(const Preset& preset);

struct FileTooLarge;  // bounded_read.hpp

// The notices of these failures, whole sentences in English or French.
class StoreNotices {
  public:
    explicit StoreNotices(bool french) : french_(french) {}

    // What is wrong with a preset file that was refused.
    std::string problem(const PresetProblem& problem) const;
    std::string damaged(const DamagedAsset& damaged) const;
    // The system's reason of a failed write in the user's words ("No space left on the disk", "The
    // folder cannot be written", ...: writeFailureReason), else the failure's own words.
    std::string writeReason(const FileSystemError& failure) const;
    // A preset that could not be kept; what the book holds stays as it was.
    std::string notKept(std::string_view name, const FileSystemError& failure) const;
    // The session could not be written; the rig stays and is written again at the next change.
    std::string sessionNotKept(const FileSystemError& failure) const;
    // Why the store set a file aside, as a clause ("it holds 513 snapshots, more than the 512 a
    // preset may hold"): the failure its reading met (PresetStore::whyAside).
    std::string why(const std::exception_ptr& failure) const;
    // The saved session could not be read and was set aside as `kept` (below the store's folder):
    // the rig starts without it.
    std::string sessionSetAside(std::string_view kept, std::string_view why) const;
    // ... and the copy kept beside it could be read: the rig starts with that.
    std::string sessionSetAsideFromCopy(std::string_view kept, std::string_view why) const;
    // Another file of the store could not be read and was set aside: `entry` as in
    // PresetStore::setAside (a data record's name, or the session's copy).
    std::string recordSetAside(std::string_view entry, std::string_view kept, std::string_view why) const;
    // A file offered to the app that is larger than it reads of such a file: nothing of it was read.
    std::string tooLarge(const FileTooLarge& large) const;
    // A voice take that could not be kept; it stays in the engine and can be kept again.
    std::string takeNotKept(const FileSystemError& failure) const;

  private:
    std::string t(std::string_view english, std::string_view french) const {
        return std::string(french_ ? french : english);
    }
    bool french_;
};

}  // namespace ondrel::app
