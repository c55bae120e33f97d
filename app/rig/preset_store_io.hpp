#pragma once
// The app store: where the app keeps what it saves on the device, as JSON objects under names —
// the user's presets one file each, the session, and named data records, each belonging to the
// one model that writes it. FilePresetStore keeps them in a folder; MemoryPresetStore keeps them
// for the life of the run when no folder can be had.
//
// Every operation is a coroutine started and resumed on the UI thread. Failures are thrown out of
// the awaited task: FileSystemError for the file system and for an id or name that cannot be a
// file name, WriteError (json.hpp) for an object that cannot be written as JSON. A record that
// cannot be read never stops a read: it is moved aside (".damaged", then ".damaged-2", ...) and
// its name joins setAside().
#include "app/protocol/json.hpp"
#include "app/rig/presets.hpp"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QThreadPool;

namespace ondrel::app {

// A failure of the file system, or an id or record name refused as a file name.
struct FileSystemError : std::runtime_error {
    FileSystemError(std::string message, std::string path);
    std::string message;
    std::string path;  // the file or folder concerned (the id or name when it was refused)
};

// Records are immutable and shared: the memory store hands back the very object it was given, and
// the file store writes from the caller's object without copying it.
using PresetPtr = std::shared_ptr<const Preset>;
using JsonPtr = std::shared_ptr<const Json>;

// The ids that become file names: [A-Za-z0-9_-]{1,64} (made ids in base 36, UUIDs of presets kept
// online), or "factory:" and [a-z0-9-]{1,64}.
bool isSafePresetId(std::string_view id);
// The names that become file names: [A-Za-z0-9_-]{1,64}.
bool isSafeRecordName(std::string_view name);

class PresetStore {
public:
    virtual ~PresetStore() = default;

    // The records that could not be read and were moved aside during this run: "preset:" and the
    // file name for a preset, "session" for the session, the record's name for a data record.
    const std::set<std::string>& setAside() const { return setAside_; }
    // The last readSession gave the copy of the session kept beside it, the session itself being
    // gone or unreadable.
    bool sessionFromCopy() const { return sessionFromCopy_; }
    // The file an entry of setAside() was kept as, below the store's folder
    // ("presets/a.json.damaged-2"); empty when the store does not know it.
    std::string keptAs(const std::string& entry) const {
        const auto it = aside_.find(entry);
        return it == aside_.end() ? std::string() : it->second.keptAs;
    }
    // What the reading of an entry of setAside() met: a PresetProblem, a FileTooLarge, a JSON or
    // type error...; null when the store does not know it.
    std::exception_ptr whyAside(const std::string& entry) const {
        const auto it = aside_.find(entry);
        return it == aside_.end() ? nullptr : it->second.why;
    }
    // Calls the listener on the UI thread after entries joined setAside(), whichever reading found
    // them; one listener per owner, replaced by the owner's next one.
    void onSetAside(const void* owner, std::function<void()> listener) { asideListeners_[owner] = std::move(listener); }

    // Every preset that could be read.
    virtual QCoro::Task<std::vector<PresetPtr>> readAll() = 0;
    // Completes when the preset is kept under its id. Writes of one preset, session or record run
    // in the order they were started, each after the one before it whether or not that one failed.
    virtual QCoro::Task<> write(PresetPtr preset) = 0;
    // Completes when the preset is gone (nothing to do when there is none). Waits for the writes
    // of that preset started before it, so a late write cannot bring it back.
    virtual QCoro::Task<> remove(std::string id) = 0;
    // The session object, or null.
    virtual QCoro::Task<JsonPtr> readSession() = 0;
    virtual QCoro::Task<> writeSession(JsonPtr session) = 0;
    // The record's object, or null. Throws FileSystemError "cannot be read nor set aside" when the
    // record's file can neither be read nor moved aside.
    virtual QCoro::Task<JsonPtr> readData(std::string name) = 0;
    virtual QCoro::Task<> writeData(std::string name, JsonPtr record) = 0;
    // The names of the data records held, in the store's order.
    virtual QCoro::Task<std::vector<std::string>> dataNames() = 0;
    // Removes every preset, the session and every data record whose name is not in keep; waits for
    // the writes started before it.
    virtual QCoro::Task<> eraseAll(std::set<std::string> keep) = 0;

    // A file found unreadable and moved aside.
    struct Aside {
        std::string entry;   // as in setAside()
        std::string keptAs;  // below the store's folder
        std::exception_ptr why;
    };

protected:
    // Adds the entries to setAside() and tells the listener once.
    void noteAside(std::vector<Aside> found);

    std::set<std::string> setAside_;
    bool sessionFromCopy_ = false;

private:
    struct Kept {
        std::string keptAs;
        std::exception_ptr why;
    };
    std::map<std::string, Kept> aside_;
    std::map<const void*, std::function<void()>> asideListeners_;
};

// The second copy of the session, beside "session.json", and its entry in setAside() when it could
// not be read either.
inline constexpr const char* sessionCopyName = "session.copy.json";
inline constexpr const char* sessionCopyEntry = "session.copy";

// JSON files under a root folder: "presets/{id}.json", "session.json", "data/{name}.json", each
// written compactly, each read whole only up to its largest size (bounded_read.hpp). The session is written twice, to "session.json" and then to its copy
// (sessionCopyName), which is read when the session itself is gone or cannot be read. A write goes to the path with ".tmp" appended, is flushed to disk, renamed
// over the target and the folder flushed, so the target always holds a whole version. Folders are
// made on the first write that needs them.
//
// The file work runs on one worker thread of the store's own, in the order the operations were
// started; results come back on the UI thread. The destructor waits for work in progress.
class FilePresetStore final : public PresetStore {
public:
    explicit FilePresetStore(QString root);
    ~FilePresetStore() override;
    FilePresetStore(const FilePresetStore&) = delete;
    FilePresetStore& operator=(const FilePresetStore&) = delete;

    const QString& root() const { return root_; }

    QCoro::Task<std::vector<PresetPtr>> readAll() override;
    QCoro::Task<> write(PresetPtr preset) override;
    QCoro::Task<> remove(std::string id) override;
    QCoro::Task<JsonPtr> readSession() override;
    QCoro::Task<> writeSession(JsonPtr session) override;
    QCoro::Task<JsonPtr> readData(std::string name) override;
    QCoro::Task<> writeData(std::string name, JsonPtr record) override;
    QCoro::Task<std::vector<std::string>> dataNames() override;
    QCoro::Task<> eraseAll(std::set<std::string> keep) override;

private:
    QString root_;
    std::unique_ptr<QThreadPool> worker_;
    // False once the store is gone. A read that nothing awaits any more resumes on this thread
    // after its file work, which may be after the store went: it then leaves the store alone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Everything in memory, in the order ids and names were first written; nothing is ever set aside.
class MemoryPresetStore final : public PresetStore {
public:
    QCoro::Task<std::vector<PresetPtr>> readAll() override;
    QCoro::Task<> write(PresetPtr preset) override;
    QCoro::Task<> remove(std::string id) override;
    QCoro::Task<JsonPtr> readSession() override;
    QCoro::Task<> writeSession(JsonPtr session) override;
    QCoro::Task<JsonPtr> readData(std::string name) override;
    QCoro::Task<> writeData(std::string name, JsonPtr record) override;
    QCoro::Task<std::vector<std::string>> dataNames() override;
    QCoro::Task<> eraseAll(std::set<std::string> keep) override;

private:
    std::vector<PresetPtr> presets_;
    JsonPtr session_;
    std::vector<std::pair<std::string, JsonPtr>> data_;
};

// The store on a documents folder: a FilePresetStore on its path with "/ondrel" appended, or a
// MemoryPresetStore when the folder is empty (none could be had).
std::unique_ptr<PresetStore> presetStoreFor(const QString& documentsFolder);
// The store of the app: on the user's documents folder, or in memory when the platform has none.
QCoro::Task<std::unique_ptr<PresetStore>> openPresetStore();

}  // namespace ondrel::app
