/*
 * Keeps presets, the session and named data records as JSON files, or in memory when no folder is
 * given. In the file store, each operation checks its id or name, builds the path on the caller's
 * thread and queues a job on a single worker thread. The job does blocking POSIX file work and
 * touches only what it captured; its value or exception then comes back through onWorker. Reads
 * carry home a list of files they moved aside, which noteAside records and announces once the
 * store is known to be still there. The memory store applies the same name checks but completes
 * without suspending.
 */
#include "app/rig/preset_store_io.hpp"

#include "app/rig/bounded_read.hpp"
#include "app/rig/store_failures.hpp"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>

namespace ondrel::app {
namespace {

// Dots and slashes are refused in both modes, so an accepted name can neither climb out of its
// folder nor carry an ending of its own. Bytes outside ASCII are refused as well.
bool isSafeChar(char c, bool upper) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || (upper && ((c >= 'A' && c <= 'Z') || c == '_'));
}

// The limit of 64 counts bytes, which here equals characters because only ASCII passes. An empty
// name is refused, since its file would be called just ".json".
bool isSafeName(std::string_view name, bool upper) {
    return !name.empty() && name.size() <= 64 &&
           std::all_of(name.begin(), name.end(), [upper](char c) { return isSafeChar(c, upper); });
}

// ---- File work, all on the store's worker thread -------------------------------------------

QByteArray native(const QString& path) { return QFile::encodeName(path); }

std::string utf8(const QString& path) { return path.toStdString(); }

// Takes the error number as an argument because a later call, such as close or unlink, can
// overwrite errno before the message is built.
[[noreturn]] void fail(const char* what, const QString& path, int error) {
    throw SystemFileError(std::string(what) + ": " + std::strerror(error), utf8(path), error);
}

// True when the path names anything (a failure other than "no such file" counts as there).
bool exists(const QString& path) {
    // With a permission error, for example, the path counts as there, so a reader goes on to the
    // read and meets the real failure instead of reporting that nothing was kept.
    struct stat info {};
    return ::stat(native(path).constData(), &info) == 0 || errno != ENOENT;
}

QString folderOf(const QString& path) { return path.left(path.lastIndexOf(QLatin1Char('/'))); }

// Flushing a file does not by itself make its directory entry durable. After a new name or a
// rename, the folder needs its own fsync for the change to survive a crash.
void syncFolder(const QString& folder) {
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail("cannot open the folder", folder, errno);
    const int synced = ::fsync(fd);
    // Saved before close, which may set errno itself.
    const int error = errno;
    ::close(fd);
    if (synced != 0) fail("cannot flush the folder", folder, error);
}

// Works upwards first: for "presets" below a missing root, the root is made and flushed, then
// "presets". The recursion stops at the first ancestor that exists. EEXIST is accepted because
// someone else may make the folder between the check and mkdir.
void makeFolder(const QString& folder) {
    if (exists(folder)) return;
    makeFolder(folderOf(folder));
    if (::mkdir(native(folder).constData(), 0755) != 0 && errno != EEXIST) fail("cannot create the folder", folder, errno);
    syncFolder(folderOf(folder));  // the new folder's entry outlives a crash too
}

// Replaces path with text so that a crash at any moment leaves the old or the new text, whole.
void writeDurably(const QString& path, const std::string& text) {
    const QString folder = folderOf(path);
    makeFolder(folder);
    // The temporary file sits in the target's folder so that the rename stays within one file
    // system, where it replaces the target in one step. The name is fixed, so two writes of one
    // path must not overlap; the single worker thread ensures that within a store. Since it ends
    // in ".tmp", a leftover is not listed as a record, and O_TRUNC empties it at the next write.
    const QString temporary = path + QStringLiteral(".tmp");
    const QByteArray temporaryName = native(temporary);
    const int fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("cannot write", temporary, errno);
    const char* data = text.data();
    std::size_t left = text.size();
    int error = 0;
    // One write call may take fewer bytes than asked: of 10 bytes it may take 4, leaving data
    // advanced by 4 and left at 6 for the next turn. An interrupted call (EINTR) leaves error at 0
    // and is simply tried again; another failure ends the loop.
    while (left > 0 && error == 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno != EINTR) error = errno;
            continue;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    // The contents must be on disk before the rename; otherwise a crash could leave the final name
    // pointing at missing or partial data.
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    // Closing can report a write failure too, but an earlier error is kept because it is nearer
    // the cause.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(temporaryName.constData());
        fail("cannot write", temporary, error);
    }
    if (::rename(temporaryName.constData(), native(path).constData()) != 0) {
        error = errno;
        ::unlink(temporaryName.constData());
        fail("cannot replace", path, error);
    }
    // A failure here throws although the new text already stands under the final name; what is not
    // assured is that the rename survives a crash.
    syncFolder(folder);
}

// The file's JSON object; throws for a file that cannot be read, is larger than `largest`, is not
// JSON or not an object.
Json readObject(const QString& path, std::uint64_t largest) {
    Json value = Json::parse(readBounded(path, largest));
    // Valid JSON such as an array or a number is refused here, so callers treat it like any other
    // unreadable file.
    if (!value.is_object()) throw TypeError("the file holds no JSON object");
    return value;
}

// Moves the file to the first free name of path + ".damaged", ".damaged-2", ".damaged-3", ...
// and gives that name; none when the existence check or the rename fails.
std::optional<QString> setAsideAs(const QString& path) {
    // If ".damaged" is taken, number 2 gives ".damaged-2", and if that is taken too, ".damaged-3".
    // A free name must be found first because rename would silently replace a file kept earlier.
    QString candidate = path + QStringLiteral(".damaged");
    for (int number = 2;; ++number) {
        struct stat info {};
        if (::stat(native(candidate).constData(), &info) != 0) {
            // Only "no such file" proves the name free. After another error the search gives up,
            // since every further name could fail the same way.
            if (errno != ENOENT) return std::nullopt;
            break;
        }
        candidate = path + QStringLiteral(".damaged-") + QString::number(number);
    }
    if (::rename(native(path).constData(), native(candidate).constData()) != 0) return std::nullopt;
    return candidate;
}

// The name of a file below the store's folder, as the notices tell it.
std::string below(const QString& root, const QString& path) {
    // With root "/d/ondrel", the path "/d/ondrel/presets/a.json.damaged" becomes
    // "presets/a.json.damaged". The slash in the test keeps a sibling such as "/d/ondrel2" from
    // matching, and the extra 1 drops that slash.
    return utf8(path.startsWith(root + QLatin1Char('/')) ? path.mid(root.size() + 1) : path);
}

// The regular files directly in folder whose names end in ending, in listing order; none when
// the folder does not exist.
std::vector<std::string> filesIn(const QString& folder, std::string_view ending) {
    std::vector<std::string> names;
    if (!exists(folder)) return names;
    DIR* dir = ::opendir(native(folder).constData());
    if (dir == nullptr) fail("cannot list the folder", folder, errno);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        // The length is tested first because the subtraction is unsigned and would wrap round for
        // a name shorter than the ending. A file named "a.json.damaged" fails the ending test, so
        // files set aside are not read again.
        if (name.size() < ending.size() || name.substr(name.size() - ending.size()) != ending) continue;
        struct stat info {};
        const QString path = folder + QLatin1Char('/') + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        // A folder that happens to end in ".json" is skipped, as is an entry that vanished after
        // it was listed.
        if (::stat(native(path).constData(), &info) == 0 && S_ISREG(info.st_mode)) names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

// A missing file counts as deleted, so removing something never written, or removing it twice,
// succeeds.
void removeFile(const QString& path) {
    if (::unlink(native(path).constData()) != 0 && errno != ENOENT) fail("cannot delete", path, errno);
}

// What a job on the worker gives back to the UI thread: its value or what it threw.
template <class R>
struct Outcome {
    // Empty exactly when error is set. Being optional, it also lets R be a type without a default
    // constructor.
    std::optional<R> value;
    std::exception_ptr error;
};

// Stands in for void as a job's result, since an optional cannot hold void.
struct Nothing {};

// Lets the worker report both results in one value, so that the store's own members change only
// after the job, on the thread that awaits it.
struct PresetsRead {
    std::vector<PresetPtr> presets;
    std::vector<PresetStore::Aside> setAside;
};

struct RecordRead {
    JsonPtr record;
    std::vector<PresetStore::Aside> setAside;
};

}  // namespace

// The base class is built first, so both arguments are still whole when they are joined for
// what(); only then are they moved into the members.
FileSystemError::FileSystemError(std::string message_, std::string path_)
    : std::runtime_error(message_ + " (" + path_ + ")"), message(std::move(message_)), path(std::move(path_)) {}

// "factory:clean-1" passes, while "factory:Clean" fails because the part after the prefix allows
// no capitals, and "factory:" alone fails because that part is empty. Elsewhere a colon is
// refused, so "a:b" is no id.
bool isSafePresetId(std::string_view id) {
    constexpr std::string_view factory = "factory:";
    if (id.substr(0, factory.size()) == factory) return isSafeName(id.substr(factory.size()), false);
    return isSafeName(id, true);
}

bool isSafeRecordName(std::string_view name) { return isSafeName(name, true); }

// All entries are recorded before a listener runs, so a listener can already ask keptAs and
// whyAside about each of them. An entry met again in the same run keeps its place in the set,
// while its kept name and reason are replaced by the latest.
void PresetStore::noteAside(std::vector<Aside> found) {
    if (found.empty()) return;
    for (Aside& aside : found) {
        setAside_.insert(aside.entry);
        aside_[aside.entry] = Kept{std::move(aside.keptAs), aside.why};
    }
    // Copies: a listener may add another one.
    std::vector<std::function<void()>> listeners;
    for (const auto& [owner, listener] : asideListeners_) listeners.push_back(listener);
    for (const std::function<void()>& listener : listeners) listener();
}

namespace {

// Runs job on the worker and gives back its value, or throws what it threw, on the caller's thread.
template <class R>
QCoro::Task<R> onWorker(QThreadPool* worker, std::function<R()> job) {
    // The job is queued as soon as this function is called, not when its task is awaited, so the
    // order of calls is the order of the file work. The exception is caught and carried by hand so
    // that the caller can catch its original type.
    QFuture<Outcome<R>> running = QtConcurrent::run(worker, [job = std::move(job)] {
        Outcome<R> outcome;
        try {
            outcome.value.emplace(job());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    Outcome<R> outcome = co_await running;
    // Must come before the value is taken: after a failure the optional is empty.
    if (outcome.error) std::rethrow_exception(outcome.error);
    R value = std::move(*outcome.value);
    co_return value;
}

QCoro::Task<> onWorker(QThreadPool* worker, std::function<void()> job) {
    QCoro::Task<Nothing> running = onWorker<Nothing>(worker, [job = std::move(job)] {
        job();
        return Nothing{};
    });
    co_await running;
}

// Called before a path is built, so a refused id never reaches the file system.
void requireSafeId(const std::string& id) {
    if (!isSafePresetId(id)) throw FileSystemError("not a preset id that can name a file", id);
}

void requireSafeName(const std::string& name) {
    if (!isSafeRecordName(name)) throw FileSystemError("not a record name that can name a file", name);
}

}  // namespace

FilePresetStore::FilePresetStore(QString root) : root_(std::move(root)), worker_(std::make_unique<QThreadPool>()) {
    // One thread: the file work runs in the order it was started, so the writes of one path
    // follow each other, and a delete or erase comes after the writes started before it.
    worker_->setMaxThreadCount(1);
    // Keeps the one thread alive between jobs instead of letting it end after a spell without
    // work.
    worker_->setExpiryTimeout(-1);
}

// Queued jobs are finished, so writes already started still reach the disk. A read whose job is
// done but whose coroutine has yet to resume finds the flag false and does not touch the destroyed
// store.
FilePresetStore::~FilePresetStore() {
    worker_->waitForDone();
    *alive_ = false;
}

QCoro::Task<std::vector<PresetPtr>> FilePresetStore::readAll() {
    const QString folder = root_ + QStringLiteral("/presets");
    QCoro::Task<PresetsRead> reading = onWorker<PresetsRead>(worker_.get(), [root = root_, folder] {
        PresetsRead read;
        for (const std::string& name : filesIn(folder, ".json")) {
            const QString path = folder + QLatin1Char('/') + QString::fromStdString(name);
            try {
                auto preset = std::make_shared<const Preset>(Preset::fromJson(readObject(path, presetFileLargest)));
                // The id comes from inside the file, not from its name, and later becomes a path
                // in write and remove. An id that cannot be a file name therefore puts the file
                // aside like unreadable JSON.
                if (!isSafePresetId(preset->id)) throw FileSystemError("not a preset id that can name a file", preset->id);
                read.presets.push_back(std::move(preset));
            } catch (const std::exception&) {
                if (const std::optional<QString> kept = setAsideAs(path))
                    read.setAside.push_back({"preset:" + name, below(root, *kept), std::current_exception()});
            }
        }
        return read;
    });
    // Copied into the coroutine before it suspends, because alive_ cannot be reached through a
    // store that has gone. The flag must be tested before any member is used.
    const std::shared_ptr<bool> alive = alive_;
    PresetsRead read = co_await reading;
    if (!*alive) co_return std::vector<PresetPtr>{};
    noteAside(std::move(read.setAside));
    std::vector<PresetPtr> presets = std::move(read.presets);
    co_return presets;
}

QCoro::Task<> FilePresetStore::write(PresetPtr preset) {
    requireSafeId(preset->id);
    const QString path = root_ + QStringLiteral("/presets/") + QString::fromStdString(preset->id) + QStringLiteral(".json");
    // The JSON is made on the worker from the shared, immutable preset. It is complete before
    // writeDurably begins, so a preset that cannot be written as JSON leaves the old file
    // untouched.
    QCoro::Task<> writing =
        onWorker(worker_.get(), [path, preset = std::move(preset)] { writeDurably(path, writeCompact(preset->toJson())); });
    // Nothing after this point uses the store, so unlike the reads it needs no check that the
    // store is still alive.
    co_await writing;
}

QCoro::Task<> FilePresetStore::remove(std::string id) {
    requireSafeId(id);
    const QString path = root_ + QStringLiteral("/presets/") + QString::fromStdString(id) + QStringLiteral(".json");
    QCoro::Task<> removing = onWorker(worker_.get(), [path] { removeFile(path); });
    co_await removing;
}

namespace {

// The session's object from its file, or null when there is none. A file that cannot be read is
// set aside under the entry's name, when it can be.
JsonPtr readSessionFile(const QString& root, const QString& path, const char* entry,
                        std::vector<PresetStore::Aside>& setAside) {
    // A missing file gives null without an entry; an unreadable one gives null with an entry if it
    // could be moved. The caller tries the copy in both cases.
    if (!exists(path)) return nullptr;
    try {
        return std::make_shared<const Json>(readObject(path, presetFileLargest));
    } catch (const std::exception&) {
        if (const std::optional<QString> kept = setAsideAs(path))
            setAside.push_back({entry, below(root, *kept), std::current_exception()});
    }
    return nullptr;
}

}  // namespace

QCoro::Task<JsonPtr> FilePresetStore::readSession() {
    const QString path = root_ + QStringLiteral("/session.json");
    const QString copy = root_ + QStringLiteral("/") + QString::fromLatin1(sessionCopyName);
    struct SessionRead {
        RecordRead read;
        bool fromCopy = false;
    };
    // Both files are looked at in one job, so no session write can come between them. If
    // "session.json" is damaged and the copy is whole, the result is the copy's record, an entry
    // "session" and fromCopy true. If neither file exists, the record is null and fromCopy stays
    // false.
    QCoro::Task<SessionRead> reading = onWorker<SessionRead>(worker_.get(), [root = root_, path, copy] {
        SessionRead got;
        got.read.record = readSessionFile(root, path, "session", got.read.setAside);
        if (!got.read.record) {
            // The session is gone or unreadable: the copy written beside it holds the last rig kept.
            got.read.record = readSessionFile(root, copy, sessionCopyEntry, got.read.setAside);
            got.fromCopy = got.read.record != nullptr;
        }
        return got;
    });
    const std::shared_ptr<bool> alive = alive_;
    SessionRead got = co_await reading;
    if (!*alive) co_return JsonPtr{};
    // Set before noteAside, so a listener that asks sessionFromCopy() gets the answer for this
    // read.
    sessionFromCopy_ = got.fromCopy;
    noteAside(std::move(got.read.setAside));
    JsonPtr session = std::move(got.read.record);
    co_return session;
}

QCoro::Task<> FilePresetStore::writeSession(JsonPtr session) {
    const QString path = root_ + QStringLiteral("/session.json");
    const QString copy = root_ + QStringLiteral("/") + QString::fromLatin1(sessionCopyName);
    QCoro::Task<> writing = onWorker(worker_.get(), [path, copy, session = std::move(session)] {
        // Turned into text once, so both files receive identical contents and an object that
        // cannot be written as JSON changes neither.
        const std::string text = writeCompact(*session);
        writeDurably(path, text);
        // Written only once the session itself is whole, so that one of the two always is.
        writeDurably(copy, text);
    });
    co_await writing;
}

QCoro::Task<JsonPtr> FilePresetStore::readData(std::string name) {
    requireSafeName(name);
    const QString path = root_ + QStringLiteral("/data/") + QString::fromStdString(name) + QStringLiteral(".json");
    QCoro::Task<RecordRead> reading = onWorker<RecordRead>(worker_.get(), [root = root_, path, name] {
        RecordRead read;
        if (!exists(path)) return read;
        try {
            read.record = std::make_shared<const Json>(readObject(path, recordFileLargest));
        } catch (const std::exception&) {
            const std::optional<QString> kept = setAsideAs(path);
            // Returning null here would look like a record that was never written, while its file
            // still stands under the record's name; the caller is told by an exception instead.
            if (!kept) throw FileSystemError("cannot be read nor set aside", utf8(path));
            read.setAside.push_back({name, below(root, *kept), std::current_exception()});
        }
        return read;
    });
    const std::shared_ptr<bool> alive = alive_;
    RecordRead read = co_await reading;
    if (!*alive) co_return JsonPtr{};
    noteAside(std::move(read.setAside));
    JsonPtr record = std::move(read.record);
    co_return record;
}

QCoro::Task<> FilePresetStore::writeData(std::string name, JsonPtr record) {
    requireSafeName(name);
    const QString path = root_ + QStringLiteral("/data/") + QString::fromStdString(name) + QStringLiteral(".json");
    QCoro::Task<> writing =
        onWorker(worker_.get(), [path, record = std::move(record)] { writeDurably(path, writeCompact(*record)); });
    co_await writing;
}

QCoro::Task<std::vector<std::string>> FilePresetStore::dataNames() {
    const QString folder = root_ + QStringLiteral("/data");
    QCoro::Task<std::vector<std::string>> listing = onWorker<std::vector<std::string>>(worker_.get(), [folder] {
        std::vector<std::string> names = filesIn(folder, ".json");
        // Drops the 5 characters of ".json": "tone.json" has 9 and becomes "tone". The subtraction
        // cannot wrap, because filesIn gives only names with that ending.
        for (std::string& name : names) name.resize(name.size() - 5);
        return names;
    });
    std::vector<std::string> names = co_await listing;
    co_return names;
}

QCoro::Task<> FilePresetStore::eraseAll(std::set<std::string> keep) {
    const QString root = root_;
    QCoro::Task<> erasing = onWorker(worker_.get(), [root, keep = std::move(keep)] {
        const QString presets = root + QStringLiteral("/presets");
        // The folder goes with everything in it, including presets set aside. When it was never
        // made, removeFile finds nothing and succeeds. A failure at any step throws and leaves the
        // later steps undone.
        if (QFileInfo(presets).isDir()) {
            if (!QDir(presets).removeRecursively()) throw FileSystemError("cannot delete the folder", utf8(presets));
        } else {
            removeFile(presets);
        }
        removeFile(root + QStringLiteral("/session.json"));
        // The copy has to go too, or the next readSession would find the session missing and bring
        // the erased one back from here.
        removeFile(root + QStringLiteral("/") + QString::fromLatin1(sessionCopyName));
        const QString data = root + QStringLiteral("/data");
        for (const std::string& file : filesIn(data, ".json")) {
            // keep holds bare names, so the ending is cut off before the comparison.
            if (keep.count(file.substr(0, file.size() - 5)) != 0) continue;
            removeFile(data + QLatin1Char('/') + QString::fromStdString(file));
        }
    });
    co_await erasing;
}

QCoro::Task<std::vector<PresetPtr>> MemoryPresetStore::readAll() {
    // Copies the list of pointers, not the presets, so later writes to the store do not alter a
    // list already handed out.
    std::vector<PresetPtr> presets = presets_;
    co_return presets;
}

QCoro::Task<> MemoryPresetStore::write(PresetPtr preset) {
    requireSafeId(preset->id);
    // A known id is replaced in place, which keeps its position and keeps ids unique; a new one
    // goes to the end.
    for (PresetPtr& kept : presets_)
        if (kept->id == preset->id) {
            kept = std::move(preset);
            co_return;
        }
    presets_.push_back(std::move(preset));
}

QCoro::Task<> MemoryPresetStore::remove(std::string id) {
    requireSafeId(id);
    std::erase_if(presets_, [&id](const PresetPtr& preset) { return preset->id == id; });
    co_return;
}

QCoro::Task<JsonPtr> MemoryPresetStore::readSession() {
    JsonPtr session = session_;
    co_return session;
}

QCoro::Task<> MemoryPresetStore::writeSession(JsonPtr session) {
    session_ = std::move(session);
    co_return;
}

QCoro::Task<JsonPtr> MemoryPresetStore::readData(std::string name) {
    requireSafeName(name);
    JsonPtr record;
    // writeData keeps names unique, so at most one entry matches; with none, the record stays
    // null.
    for (const auto& [kept, value] : data_)
        if (kept == name) record = value;
    co_return record;
}

QCoro::Task<> MemoryPresetStore::writeData(std::string name, JsonPtr record) {
    requireSafeName(name);
    for (auto& [kept, value] : data_)
        if (kept == name) {
            value = std::move(record);
            co_return;
        }
    data_.emplace_back(std::move(name), std::move(record));
}

QCoro::Task<std::vector<std::string>> MemoryPresetStore::dataNames() {
    std::vector<std::string> names;
    for (const auto& entry : data_) names.push_back(entry.first);
    co_return names;
}

QCoro::Task<> MemoryPresetStore::eraseAll(std::set<std::string> keep) {
    presets_.clear();
    session_.reset();
    std::erase_if(data_, [&keep](const auto& entry) { return keep.count(entry.first) == 0; });
    co_return;
}

std::unique_ptr<PresetStore> presetStoreFor(const QString& documentsFolder) {
    if (documentsFolder.isEmpty()) return std::make_unique<MemoryPresetStore>();
    return std::make_unique<FilePresetStore>(documentsFolder + QStringLiteral("/ondrel"));
}

// Contains no await, so the task is already complete when it is returned. Qt gives an empty path
// when it cannot determine the location, which selects the memory store.
QCoro::Task<std::unique_ptr<PresetStore>> openPresetStore() {
    std::unique_ptr<PresetStore> store =
        presetStoreFor(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    co_return store;
}

}  // namespace ondrel::app
