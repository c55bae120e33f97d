#include "app/lessons/kept_store.hpp"

#include "app/rig/bounded_read.hpp"
#include "app/voice/import_check.hpp"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace ondrel::app {
namespace {

// Writes the bytes to "<path>.tmp", flushes them to the disk and renames the file over path; the
// file at path is either the old one or the new one, whole. Throws std::runtime_error.
void writeReplacing(const QString& path, const QByteArray& bytes) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw std::runtime_error("cannot make the folder " + info.absolutePath().toStdString());
    const QString temporary = path + QStringLiteral(".tmp");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + temporary.toStdString());
    const bool written = file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        QFile::remove(temporary);
        throw std::runtime_error("cannot write " + temporary.toStdString());
    }
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        throw std::runtime_error("cannot rename " + temporary.toStdString());
    }
    excludeFromBackup(path);
}

// The file a medium of that name is kept in.
QString mediumPath(const QString& folder, const std::string& name) {
    return folder + QLatin1Char('/') + QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())) +
           QStringLiteral(".wav");
}

// The kept catalogue, or none when it cannot be read or is larger than a catalogue is: it is
// then fetched again, as when none was kept.
std::optional<QByteArray> readCatalogue(const QString& path) {
    try {
        return readBoundedBytes(path, catalogueFileLargest);
    } catch (const FileSystemError&) {
        return std::nullopt;
    }
}

// A kept medium, or none when it cannot be read or is larger than a sound the app reads: it is
// then downloaded again.
std::optional<MediumBytes> readMedium(const QString& path) {
    try {
        return readBoundedSound(path, importLargestBytes);
    } catch (const FileSystemError&) {
        return std::nullopt;
    }
}

}  // namespace

FileKeptCatalogue::FileKeptCatalogue(QString path) : path_(std::move(path)) {}

QCoro::Task<std::optional<KeptRelease>> FileKeptCatalogue::read() {
    const std::optional<QByteArray> bytes = readCatalogue(path_);
    if (!bytes) co_return std::nullopt;
    std::optional<KeptRelease> kept = readKeptCatalogue(std::string_view(bytes->constData(), bytes->size()));
    co_return kept;
}

QCoro::Task<> FileKeptCatalogue::write(std::optional<std::string> etag, Json release) {
    const std::string text = keptCatalogueText(etag, release);
    writeReplacing(path_, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    co_return;
}

QCoro::Task<std::optional<KeptRelease>> MemoryKeptCatalogue::read() {
    std::optional<KeptRelease> kept = kept_;
    co_return kept;
}

QCoro::Task<> MemoryKeptCatalogue::write(std::optional<std::string> etag, Json release) {
    kept_ = KeptRelease{std::move(etag), std::move(release)};
    co_return;
}

QCoro::Task<CheckedMedium> KeptMedia::readChecked(std::string name) {
    QCoro::Task<std::optional<MediumBytes>> reading = read(name);
    // The bytes are awaited into a variable of their own, not inside a braced initializer: GCC 12
    // destroys such a temporary twice.
    std::optional<MediumBytes> bytes = co_await reading;
    CheckedMedium checked;
    checked.whole = bytes && isMedium(*bytes, name);
    checked.bytes = std::move(bytes);
    co_return checked;
}

QCoro::Task<std::vector<bool>> KeptMedia::wholeness(std::vector<std::string> names) {
    std::vector<bool> verdicts;
    verdicts.reserve(names.size());
    for (const std::string& name : names) {
        QCoro::Task<CheckedMedium> reading = readChecked(name);
        const CheckedMedium checked = co_await reading;
        verdicts.push_back(checked.whole);
    }
    co_return verdicts;
}

FileKeptMedia::FileKeptMedia(QString folder) : folder_(std::move(folder)) {}

QCoro::Task<std::vector<bool>> FileKeptMedia::wholeness(std::vector<std::string> names) {
    // Each file is streamed through the digest; its bytes never reach the calling thread.
    QFuture<std::vector<bool>> running = QtConcurrent::run([folder = folder_, names = std::move(names)] {
        std::vector<bool> verdicts;
        verdicts.reserve(names.size());
        for (const std::string& name : names) {
            bool whole = false;
            if (isMediumName(name)) {
                QFile file(mediumPath(folder, name));
                QCryptographicHash digest(QCryptographicHash::Sha256);
                if (file.open(QIODevice::ReadOnly) && digest.addData(&file)) {
                    const QByteArray hex = digest.result().toHex();
                    whole = std::string_view(hex.constData(), static_cast<std::size_t>(hex.size())) == name;
                }
            }
            verdicts.push_back(whole);
        }
        return verdicts;
    });
    std::vector<bool> verdicts = co_await running;
    co_return verdicts;
}

QCoro::Task<CheckedMedium> FileKeptMedia::readChecked(std::string name) {
    if (!isMediumName(name)) co_return CheckedMedium{};
    const QString path = mediumPath(folder_, name);
    QFuture<CheckedMedium> running = QtConcurrent::run([path, name] {
        CheckedMedium checked;
        std::optional<std::vector<std::uint8_t>> bytes = readMedium(path);
        if (!bytes) return checked;
        checked.bytes.emplace(std::move(*bytes));
        checked.whole = isMedium(*checked.bytes, name);
        return checked;
    });
    CheckedMedium checked = co_await running;
    co_return checked;
}

QCoro::Task<std::optional<MediumBytes>> FileKeptMedia::read(std::string name) {
    if (!isMediumName(name)) co_return std::nullopt;
    std::optional<MediumBytes> out = readMedium(mediumPath(folder_, name));
    co_return out;
}

QCoro::Task<> FileKeptMedia::write(std::string name, MediumBytes bytes) {
    if (!isMediumName(name)) throw std::invalid_argument("not a medium name: " + name);
    writeReplacing(mediumPath(folder_, name),
                   QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    co_return;
}

QCoro::Task<std::optional<MediumBytes>> MemoryKeptMedia::read(std::string name) {
    const auto found = kept_.find(name);
    if (found == kept_.end()) co_return std::nullopt;
    MediumBytes out = found->second;
    co_return out;
}

QCoro::Task<> MemoryKeptMedia::write(std::string name, MediumBytes bytes) {
    kept_[std::move(name)] = std::move(bytes);
    co_return;
}

std::unique_ptr<KeptCatalogue> openKeptCatalogue(const std::optional<QString>& applicationSupport) {
    if (!applicationSupport || applicationSupport->isEmpty()) return std::make_unique<MemoryKeptCatalogue>();
    return std::make_unique<FileKeptCatalogue>(*applicationSupport + QStringLiteral("/ondrel/catalogue.json"));
}

std::unique_ptr<KeptMedia> openKeptMedia(const std::optional<QString>& applicationSupport) {
    if (!applicationSupport || applicationSupport->isEmpty()) return std::make_unique<MemoryKeptMedia>();
    return std::make_unique<FileKeptMedia>(*applicationSupport + QStringLiteral("/ondrel/media"));
}

QByteArray sha256Of(std::span<const std::uint8_t> bytes) {
    return QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())),
        QCryptographicHash::Sha256);
}

bool isMediumName(std::string_view name) {
    if (name.size() != 64) return false;
    for (const char c : name)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool isMedium(std::span<const std::uint8_t> bytes, std::string_view name) {
    if (name.size() != 64) return false;
    const QByteArray hex = sha256Of(bytes).toHex();
    return std::string_view(hex.constData(), static_cast<std::size_t>(hex.size())) == name;
}

void excludeFromBackup(const QString&) {}

}  // namespace ondrel::app
