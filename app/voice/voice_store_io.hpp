#pragma once
// The voice libraries on disk: one folder per item, named by its id, directly under the library's
// root, holding "voice.json" and "voice.wav"; nothing else is stored (no index, no manifest). A
// file is written to its path + "." + a counter + ".tmp" and renamed over the target, so readers
// see the old file or the new one, whole.
//
// The file work runs on worker threads; results come back on the UI thread. Work on one item runs
// one at a time in call order; work on different items runs side by side.
#include "app/voice/voice_library.hpp"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace ondrel::app {

// What a job on a worker thread threw, if anything.
struct JobOutcome {
    std::exception_ptr error;
};

// Runs job on a worker thread of the application's pool; completes on the calling (UI) thread.
QCoro::Task<JobOutcome> offThreadOutcome(std::function<void()> job);

// Runs job on a worker thread and gives back its value, or throws what it threw, on the calling
// (UI) thread.
template <class R>
QCoro::Task<R> offThread(std::function<R()> job) {
    auto value = std::make_shared<std::optional<R>>();
    QCoro::Task<JobOutcome> running = offThreadOutcome([job = std::move(job), value] { value->emplace(job()); });
    const JobOutcome outcome = co_await running;
    if (outcome.error) std::rethrow_exception(outcome.error);
    R result = std::move(**value);
    co_return result;
}

class FileVoiceLibrary final : public VoiceLibrary {
  public:
    explicit FileVoiceLibrary(QString root);
    ~FileVoiceLibrary() override;
    FileVoiceLibrary(const FileVoiceLibrary&) = delete;
    FileVoiceLibrary& operator=(const FileVoiceLibrary&) = delete;

    const QString& root() const;

    // Lists the root's folders in the file system's order; the empty list when the root does not
    // exist. Throws FileSystemError when the root cannot be listed. A folder whose "voice.json"
    // cannot be read (missing, not UTF-8 JSON, not an item, an unsafe id) is left untouched.
    QCoro::Task<std::vector<VoiceItem>> readAll() override;
    // "voice.wav" first (when given), then "voice.json"; folders are made as needed. A temporary
    // file of a failed write may remain beside its target.
    QCoro::Task<> write(VoiceItem item, std::optional<WavBytes> wav = std::nullopt) override;
    // Deletes the item's folder with everything in it.
    QCoro::Task<> remove(std::string id) override;
    // Does not wait for work in turn: it sees the old WAV or the new one.
    QCoro::Task<std::optional<WavBytes>> readWav(std::string id) override;

  private:
    struct Shared;
    // Chains job after the last unfinished work of the id, ignoring that work's failure; throws
    // what job threw.
    static QCoro::Task<> inTurn(std::shared_ptr<Shared> shared, std::string id, std::function<void()> job);

    // Shared with the coroutines in flight, so that they may finish after the library is gone.
    std::shared_ptr<Shared> shared_;
};

// The library named folder ("voices", "takes") under a per-user data folder: a FileVoiceLibrary
// on dataFolder + "/ondrel/" + folder, or an empty MemoryVoiceLibrary when dataFolder is empty
// (none could be had).
std::shared_ptr<VoiceLibrary> voiceLibraryFor(const QString& dataFolder, const QString& folder);
// The library of the app, on the platform's per-user data folder. Neither makes nor tests the folder.
QCoro::Task<std::shared_ptr<VoiceLibrary>> openVoiceLibrary(QString folder = QStringLiteral("voices"));

}  // namespace ondrel::app
