#pragma once
// What the lessons area keeps on this device so that lessons work offline: the last catalogue the
// account server sent (with its entity tag) and the lesson media, each named by the SHA-256 of its
// bytes. A store on files under the application-support folder, or in memory for this run only
// when there is no such folder.
#include "app/protocol/json.hpp"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel::app {

using MediumBytes = std::vector<std::uint8_t>;

// The catalogue as it was kept: its entity tag and the catalogue object as the server sent it.
struct KeptRelease {
    std::optional<std::string> etag;
    Json release;
};

// The kept catalogue file's text: {"etag": text or null, "release": object}; none for anything else.
// (Inline, so that the file's reader builds on its own for fuzzing.)
inline std::optional<KeptRelease> readKeptCatalogue(std::string_view text) {
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    const auto release = json.find("release");
    const auto etag = json.find("etag");
    if (release == json.end() || !release->is_object()) return std::nullopt;
    KeptRelease kept;
    if (etag != json.end() && !etag->is_null()) {
        if (!etag->is_string()) return std::nullopt;
        kept.etag = etag->get<std::string>();
    }
    kept.release = std::move(*release);
    return kept;
}

// The file's text, "etag" before "release".
inline std::string keptCatalogueText(const std::optional<std::string>& etag, const Json& release) {
    Json json = Json::object();
    json["etag"] = etag ? Json(*etag) : Json(nullptr);
    json["release"] = release;
    return json.dump();
}

class KeptCatalogue {
  public:
    virtual ~KeptCatalogue() = default;
    // The catalogue kept last, or none.
    virtual QCoro::Task<std::optional<KeptRelease>> read() = 0;
    // Completes when kept; throws when it could not be.
    virtual QCoro::Task<> write(std::optional<std::string> etag, Json release) = 0;
};

// The file "catalogue.json". A file that does not read is left in place until the next write
// replaces it; a write goes to "<path>.tmp" and is renamed over the file, so a failed write leaves
// the old file whole.
class FileKeptCatalogue final : public KeptCatalogue {
  public:
    explicit FileKeptCatalogue(QString path);
    const QString& path() const { return path_; }
    QCoro::Task<std::optional<KeptRelease>> read() override;
    QCoro::Task<> write(std::optional<std::string> etag, Json release) override;

  private:
    QString path_;
};

class MemoryKeptCatalogue final : public KeptCatalogue {
  public:
    QCoro::Task<std::optional<KeptRelease>> read() override;
    QCoro::Task<> write(std::optional<std::string> etag, Json release) override;

  private:
    std::optional<KeptRelease> kept_;
};

// A kept medium as read and checked: bytes none when nothing is kept under the name; whole when
// the bytes hash to the name.
struct CheckedMedium {
    std::optional<MediumBytes> bytes;
    bool whole = false;
};

class KeptMedia {
  public:
    virtual ~KeptMedia() = default;
    // The kept bytes of the medium of that SHA-256 name, or none.
    virtual QCoro::Task<std::optional<MediumBytes>> read(std::string name) = 0;
    // The kept bytes with their check against the name. Here on the calling thread; kept files
    // are read and hashed on a worker thread, so that many large media do not hold the UI.
    virtual QCoro::Task<CheckedMedium> readChecked(std::string name);
    // For each name in order, whether bytes are kept under it and hash to it. Here on the calling
    // thread; kept files are all read and hashed in one worker job that hands back only these
    // verdicts, so that a refresh over many large media costs the UI thread almost nothing.
    virtual QCoro::Task<std::vector<bool>> wholeness(std::vector<std::string> names);
    // Completes when kept; throws when it could not be.
    virtual QCoro::Task<> write(std::string name, MediumBytes bytes) = 0;
};

// One file "<name>.wav" per medium in a folder. Only a name of 64 lower-case hexadecimal digits
// makes a file name: any other name reads as none and is refused on write.
class FileKeptMedia final : public KeptMedia {
  public:
    explicit FileKeptMedia(QString folder);
    const QString& folder() const { return folder_; }
    QCoro::Task<std::optional<MediumBytes>> read(std::string name) override;
    QCoro::Task<CheckedMedium> readChecked(std::string name) override;
    QCoro::Task<std::vector<bool>> wholeness(std::vector<std::string> names) override;
    QCoro::Task<> write(std::string name, MediumBytes bytes) override;

  private:
    QString folder_;
};

class MemoryKeptMedia final : public KeptMedia {
  public:
    QCoro::Task<std::optional<MediumBytes>> read(std::string name) override;
    QCoro::Task<> write(std::string name, MediumBytes bytes) override;

  private:
    std::map<std::string, MediumBytes> kept_;
};

// "<application support>/ondrel/catalogue.json" on files; in memory without the folder.
std::unique_ptr<KeptCatalogue> openKeptCatalogue(const std::optional<QString>& applicationSupport);
// "<application support>/ondrel/media" on files; in memory without the folder.
std::unique_ptr<KeptMedia> openKeptMedia(const std::optional<QString>& applicationSupport);

// The SHA-256 digest of the bytes (32 bytes).
QByteArray sha256Of(std::span<const std::uint8_t> bytes);
// 64 lower-case hexadecimal digits.
bool isMediumName(std::string_view name);
// The name has 64 characters and is the bytes' digest in lower-case hexadecimal.
bool isMedium(std::span<const std::uint8_t> bytes, std::string_view name);

// Asks the platform to leave the file out of backups; nothing on this platform.
void excludeFromBackup(const QString& path);

}  // namespace ondrel::app
