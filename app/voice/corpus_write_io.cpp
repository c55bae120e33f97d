/*
 * Writes voices and their manifest into one ZIP through libzip, from a coroutine that passes the
 * blocking file work to worker jobs. libzip reads its sources only when the archive is closed, so
 * texts are copied into buffers it owns and WAVs are staged as files that must last until then.
 * Each job is awaited before the next starts, which is why the shared archive object needs no
 * lock. Once the archive object exists, a failure in the loop still leads to a close before it is
 * thrown on.
 */
#include "app/voice/corpus_write_io.hpp"

#include "app/rig/file_writer.hpp"
#include "app/rig/store_failures.hpp"

#include "app/voice/corpus.hpp"
#include "app/voice/voice_store_io.hpp"
#include "app/voice/zip_tracks_io.hpp"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <utility>

namespace ondrel::app {

namespace {

// A failure of libzip, thrown with the system's error number when the system refused (a full
// disk, a folder that cannot be written), so that the user is told why.
[[noreturn]] void failWith(const std::string& what, zip_error_t* error, const std::string& path) {
    const std::string reason = what + ": " + zip_error_strerror(error);
    // Only for ZIP_ET_SYS is the second code an errno; for a zlib error it is zlib's own code.
    // Text and code are both taken before zip_error_fini, which frees the message.
    const int code = zip_error_system_type(error) == ZIP_ET_SYS ? zip_error_code_system(error) : 0;
    zip_error_fini(error);
    if (code != 0) throw SystemFileError(reason, path, code);
    throw ZipError(reason);
}

// A private folder beside the archive, removed with what it holds when it goes.
class StagingFolder {
  public:
    explicit StagingFolder(const QString& beside) {
        // mkdtemp overwrites the six X's in place, so the pattern must be a writable string. It
        // makes the folder with access for its owner only.
        std::string pattern = QFile::encodeName(beside + QStringLiteral("/.ondrel-voices-XXXXXX")).toStdString();
        if (::mkdtemp(pattern.data()) == nullptr) {
            // Copied at once, since building the message may change errno.
            const int code = errno;
            throw SystemFileError(std::string("cannot make a folder beside the archive: ") + std::strerror(code),
                                  beside.toStdString(), code);
        }
        path_ = QFile::decodeName(pattern.c_str());
    }
    // Runs only if the constructor succeeded, so path_ names a real folder here. That matters
    // because QDir takes an empty path as the current folder.
    ~StagingFolder() { QDir(path_).removeRecursively(); }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    QString filePath(const QString& name) const { return path_ + u'/' + name; }

  private:
    QString path_;
};

// One archive being written; used by one worker job at a time.
class CorpusZip {
  public:
    // The staging folder is made before the archive is opened. If opening fails, the constructor
    // throws and the finished member removes the folder again.
    explicit CorpusZip(const QString& path)
        : path_(QFile::encodeName(path).toStdString()), staging_(QFileInfo(path).absolutePath()),
          written_(std::time(nullptr)) {
        int code = 0;
        archive_ = zip_open(path_.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        if (archive_ == nullptr) {
            zip_error_t error;
            zip_error_init_with_code(&error, code);
            failWith("cannot create the archive", &error, path_);
        }
    }
    ~CorpusZip() {
        // archive_ is still set only if close() was never called; the pending entries are then
        // dropped unwritten. This body runs before staging_ is destroyed.
        if (archive_ != nullptr) zip_discard(archive_);
    }
    CorpusZip(const CorpusZip&) = delete;
    CorpusZip& operator=(const CorpusZip&) = delete;

    // A deflated entry holding text.
    void addText(const std::string& name, const std::string& text) {
        // The last argument of zip_source_buffer lets libzip release the copy with free(), so it
        // must come from malloc. An empty text asks for one byte, because malloc(0) may return
        // null and would look like a lack of memory.
        void* copy = std::malloc(text.empty() ? 1 : text.size());
        if (copy == nullptr) throw std::bad_alloc();
        std::memcpy(copy, text.data(), text.size());
        zip_source_t* source = zip_source_buffer(archive_, copy, text.size(), 1);
        if (source == nullptr) {
            std::free(copy);
            fail("cannot add " + name);
        }
        add(name, source, ZIP_CM_DEFLATE);
    }

    // A stored entry holding the bytes; they wait in the staging folder until close().
    void addStored(const std::string& name, const WavBytes& bytes) {
        // Staged files are named 0, 1, 2 and so on, which keeps item ids out of paths on disk.
        const QString staged = staging_.filePath(QString::number(staged_++));
        writeUserFile(staged, bytes);
        // Start 0 and length -1 take the whole file. A null source has not taken anything over, so
        // there is nothing to free.
        zip_source_t* source = zip_source_file(archive_, QFile::encodeName(staged).constData(), 0, -1);
        if (source == nullptr) fail("cannot add " + name);
        add(name, source, ZIP_CM_STORE);
    }

    // Writes the archive (its entries and central directory) and lets it go.
    void close() {
        ::zip* archive = std::exchange(archive_, nullptr);
        // zip_close frees the archive only on success; after a failure it must still be discarded.
        // archive_ is already null by now, so the destructor cannot release it a second time.
        if (zip_close(archive) != 0) {
            // The archive's error goes with it: a copy is kept.
            zip_error_t error;
            zip_error_init(&error);
            zip_error_set(&error, zip_error_code_zip(zip_get_error(archive)), zip_error_code_system(zip_get_error(archive)));
            zip_discard(archive);
            failWith("cannot write the archive", &error, path_);
        }
    }

  private:
    [[noreturn]] void fail(const std::string& what) { throw ZipError(what + ": " + zip_strerror(archive_)); }

    void add(const std::string& name, zip_source_t* source, zip_int32_t method) {
        // With ZIP_FL_OVERWRITE a name that already exists is replaced, so a repeated id ends with
        // the later item's entries instead of an error. The archive takes the source over only on
        // success, hence the zip_source_free below.
        const zip_int64_t index = zip_file_add(archive_, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(source);
            fail("cannot add " + name);
        }
        const auto at = static_cast<zip_uint64_t>(index);
        // The source now belongs to the archive, so a failure here frees nothing. Unix mode bits
        // sit in the upper half of the attributes: S_IFREG with 0644 is 0x81A4, which shifts to
        // 0x81A40000.
        if (zip_set_file_compression(archive_, at, method, 0) != 0 ||
            zip_file_set_external_attributes(archive_, at, 0, ZIP_OPSYS_UNIX, (S_IFREG | 0644u) << 16) != 0 ||
            zip_file_set_mtime(archive_, at, written_, 0) != 0) {
            fail("cannot add " + name);
        }
    }

    std::string path_;
    StagingFolder staging_;
    // Taken once in the constructor, so all entries carry the same time.
    std::time_t written_;
    ::zip* archive_ = nullptr;
    int staged_ = 0;
};

}  // namespace

// The arguments are taken by value because the coroutine goes on using them after it has suspended
// and the caller's own objects may be gone.
QCoro::Task<std::vector<VoiceItem>> writeCorpus(QString path, std::vector<VoiceItem> items, WavReader readWav) {
    const std::string top = std::string(corpusFormat) + "/";
    QCoro::Task<std::shared_ptr<CorpusZip>> creating =
        offThread<std::shared_ptr<CorpusZip>>([path] { return std::make_shared<CorpusZip>(path); });
    // Stands outside the try block: if creation fails there is no archive to close, and the error
    // goes straight to the caller.
    std::shared_ptr<CorpusZip> zip = co_await creating;

    std::vector<VoiceItem> written;
    std::exception_ptr failure;
    try {
        for (VoiceItem& item : items) {
            if (!isSafeItemId(item.id)) continue;
            QCoro::Task<std::optional<WavBytes>> reading = readWav(item.id);
            std::optional<WavBytes> wav = co_await reading;
            if (!wav) continue;
            std::string json = writeCompact(item.toJson());
            const std::string folder = top + item.id + "/";
            // The job owns its text and WAV and shares the archive. Awaiting it before the next
            // item is read keeps two jobs from using the archive at once.
            QCoro::Task<bool> adding = offThread<bool>([zip, folder, json = std::move(json), wav = std::move(*wav)] {
                zip->addText(folder + "voice.json", json);
                zip->addStored(folder + "voice.wav", wav);
                return true;
            });
            co_await adding;
            // Comes after the await, so an item counts as written only when both of its entries
            // were added.
            written.push_back(std::move(item));
        }
        // Made last, from the items that really went in. If an item fails earlier, no manifest is
        // added, and corpusIn does not take the partial archive for a corpus.
        std::string manifest = writeCompact(corpusManifest(written, QDateTime::currentDateTime()));
        QCoro::Task<bool> finishing = offThread<bool>([zip, name = top + "manifest.json", manifest = std::move(manifest)] {
            zip->addText(name, manifest);
            return true;
        });
        co_await finishing;
    } catch (...) {
        // C++ forbids co_await inside a catch handler, so the exception is kept and the archive is
        // closed after the block.
        failure = std::current_exception();
    }
    QCoro::Task<bool> closing = offThread<bool>([zip] {
        zip->close();
        return true;
    });
    if (failure) {
        try {
            co_await closing;
        } catch (...) {
            // The first failure is the one to report.
        }
        std::rethrow_exception(failure);
    }
    co_await closing;
    co_return written;
}

}  // namespace ondrel::app
