#include "app/voice/voice_store_io.hpp"

#include "app/voice/import_check.hpp"

#include "app/rig/bounded_read.hpp"
#include "app/rig/store_failures.hpp"

#include <QCoroFuture>
#include <QFile>
#include <QFuture>
#include <QStandardPaths>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

namespace ondrel::app {

namespace fs = std::filesystem;

namespace {

// ---- File work, on worker threads ----------------------------------------------------------

fs::path pathOf(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
    throw SystemFileError(std::string(what) + ": " + std::strerror(error), path.string(), error);
}

[[noreturn]] void fail(const char* what, const fs::path& path, const std::error_code& error) {
    throw SystemFileError(std::string(what) + ": " + error.message(), path.string(),
                          error.category() == std::generic_category() || error.category() == std::system_category()
                              ? error.value()
                              : 0);
}

// The whole file when it holds at most `largest` bytes, or none when it cannot be opened or read.
// Throws FileTooLarge for a larger file.
std::optional<WavBytes> readFile(const fs::path& path, std::uint64_t largest) {
    try {
        return readBoundedSound(path, largest);
    } catch (const FileTooLarge&) {
        throw;
    } catch (const FileSystemError&) {
        return std::nullopt;
    }
}

// Writes the bytes to target + "." + n + ".tmp" (n from the library's counter) and renames that
// over target, making the target's folder with its missing parents first.
void put(const fs::path& target, const std::uint8_t* data, std::size_t size, std::atomic<std::uint64_t>& counter) {
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error) fail("cannot create the folder", target.parent_path(), error);
    const std::uint64_t n = counter.fetch_add(1);
    const fs::path temporary = target.string() + "." + std::to_string(n) + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("cannot write", temporary, errno);
    int failure = 0;
    while (size > 0 && failure == 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno != EINTR) failure = errno;
            continue;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure != 0) fail("cannot write", temporary, failure);
    fs::rename(temporary, target, error);
    if (error) fail("cannot replace", target, error);
}

std::vector<VoiceItem> readItems(const fs::path& root) {
    std::vector<VoiceItem> items;
    std::error_code error;
    if (!fs::exists(root, error)) {
        if (error) fail("cannot list the library", root, error);
        return items;
    }
    fs::directory_iterator entries(root, error);
    if (error) fail("cannot list the library", root, error);
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) fail("cannot list the library", root, error);
        std::error_code kind;
        if (!entries->is_directory(kind)) continue;
        std::optional<WavBytes> text;
        try {
            text = readFile(entries->path() / "voice.json", recordFileLargest);
        } catch (const FileTooLarge&) {
        }
        if (!text) continue;
        try {
            const Json json = Json::parse(text->begin(), text->end());
            VoiceItem item = VoiceItem::fromJson(json);
            if (isSafeItemId(item.id)) items.push_back(std::move(item));
        } catch (const std::exception&) {
            // Left where it is, and not listed.
        }
    }
    if (error) fail("cannot list the library", root, error);
    return items;
}

}  // namespace

namespace {

JobOutcome outcomeOf(const std::function<void()>& job) {
    try {
        job();
        return {};
    } catch (...) {
        return JobOutcome{std::current_exception()};
    }
}

}  // namespace

QCoro::Task<JobOutcome> offThreadOutcome(std::function<void()> job) {
    QFuture<JobOutcome> running = QtConcurrent::run([job = std::move(job)] { return outcomeOf(job); });
    JobOutcome outcome = co_await running;
    co_return outcome;
}

// ---- FileVoiceLibrary ----------------------------------------------------------------------

struct FileVoiceLibrary::Shared {
    // One piece of work on an id: its future finishes, on the UI thread, once the work has ended.
    struct Turn {
        std::uint64_t serial = 0;
        QFuture<void> done;
    };

    QString root;
    // Temporary names; the worker threads raise it, so it is shared with them (nothing else is).
    std::shared_ptr<std::atomic<std::uint64_t>> counter = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::map<std::string, Turn> turns;  // the last unfinished work of each id
    std::uint64_t serial = 0;
};

FileVoiceLibrary::FileVoiceLibrary(QString root) : shared_(std::make_shared<Shared>()) {
    shared_->root = std::move(root);
}

FileVoiceLibrary::~FileVoiceLibrary() = default;

const QString& FileVoiceLibrary::root() const { return shared_->root; }

QCoro::Task<> FileVoiceLibrary::inTurn(std::shared_ptr<Shared> shared, std::string id, std::function<void()> job) {
    // The works on one id run one after another, in the order they were asked for. Each waits on
    // the UI thread for the end of the one before, then runs on a worker thread. (A continuation
    // chained onto the worker's future with QFuture::then may start with its promise already gone:
    // a worker thread of the pool crashed in it.)
    QFuture<void> before = QtFuture::makeReadyFuture();
    if (auto last = shared->turns.find(id); last != shared->turns.end()) before = last->second.done;
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    const std::uint64_t serial = ++shared->serial;
    shared->turns[id] = Shared::Turn{serial, gate->future()};
    if (!before.isFinished()) co_await before;
    QCoro::Task<JobOutcome> running = offThreadOutcome(std::move(job));
    const JobOutcome outcome = co_await running;
    gate->finish();
    if (auto last = shared->turns.find(id); last != shared->turns.end() && last->second.serial == serial) {
        shared->turns.erase(last);
    }
    if (outcome.error) std::rethrow_exception(outcome.error);
}

QCoro::Task<std::vector<VoiceItem>> FileVoiceLibrary::readAll() {
    const fs::path root = pathOf(shared_->root);
    QCoro::Task<std::vector<VoiceItem>> reading =
        offThread<std::vector<VoiceItem>>([root] { return readItems(root); });
    std::vector<VoiceItem> items = co_await reading;
    co_return items;
}

QCoro::Task<> FileVoiceLibrary::write(VoiceItem item, std::optional<WavBytes> wav) {
    requireSafeItemId(item.id);
    const fs::path folder = pathOf(shared_->root) / item.id;
    std::shared_ptr<std::atomic<std::uint64_t>> counter = shared_->counter;
    const std::string id = item.id;
    auto job = [folder, counter, item = std::move(item), wav = std::move(wav)] {
        if (wav) put(folder / "voice.wav", wav->data(), wav->size(), *counter);
        const std::string text = writeCompact(item.toJson());
        put(folder / "voice.json", reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), *counter);
    };
    QCoro::Task<> writing = inTurn(shared_, id, std::move(job));
    co_await writing;
}

QCoro::Task<> FileVoiceLibrary::remove(std::string id) {
    requireSafeItemId(id);
    const fs::path folder = pathOf(shared_->root) / id;
    QCoro::Task<> removing = inTurn(shared_, id, [folder] {
        std::error_code error;
        fs::remove_all(folder, error);
        if (error && error != std::errc::no_such_file_or_directory) fail("cannot delete", folder, error);
    });
    co_await removing;
}

QCoro::Task<std::optional<WavBytes>> FileVoiceLibrary::readWav(std::string id) {
    if (!isSafeItemId(id)) co_return std::nullopt;
    const fs::path file = pathOf(shared_->root) / id / "voice.wav";
    QCoro::Task<std::optional<WavBytes>> reading = offThread<std::optional<WavBytes>>([file] {
        try {
            return readFile(file, importLargestBytes);
        } catch (const FileTooLarge&) {
            throw SoundTooLarge();
        }
    });
    std::optional<WavBytes> wav = co_await reading;
    co_return wav;
}

// ---- Opening -------------------------------------------------------------------------------

std::shared_ptr<VoiceLibrary> voiceLibraryFor(const QString& dataFolder, const QString& folder) {
    if (dataFolder.isEmpty()) return std::make_shared<MemoryVoiceLibrary>();
    return std::make_shared<FileVoiceLibrary>(dataFolder + QStringLiteral("/ondrel/") + folder);
}

QCoro::Task<std::shared_ptr<VoiceLibrary>> openVoiceLibrary(QString folder) {
    std::shared_ptr<VoiceLibrary> library =
        voiceLibraryFor(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), folder);
    co_return library;
}

}  // namespace ondrel::app
