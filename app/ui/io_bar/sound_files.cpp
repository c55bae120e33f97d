#include "app/ui/io_bar/sound_files.hpp"

#include "app/rig/bounded_read.hpp"
#include "app/voice/import_check.hpp"

#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>
#include <utility>

namespace ondrel::app {

FileType wavType() {
    return FileType{QStringLiteral("WAV"), QStringLiteral("wav"), QStringLiteral("audio/wav")};
}

std::string soundName(const QString& path) {
    QString name = QFileInfo(path).fileName();
    if (name.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive)) name.chop(4);
    return name.toStdString();
}

QCoro::Task<std::optional<PickedSound>> pickSound() {
    auto choosing = fileChooser().openPath(wavType());
    const std::optional<QString> path = co_await choosing;
    if (!path) co_return std::nullopt;
    // Throws FileSystemError (a std::runtime_error): the file cannot be read, or is larger than any
    // sound the app reads.
    PickedSound sound{soundName(*path), readBoundedSound(*path, importLargestBytes)};
    co_return sound;
}

QCoro::Task<bool> saveSound(std::string name, std::vector<std::uint8_t> bytes) {
    auto choosing = fileChooser().savePath(wavType(), QString::fromStdString(name));
    const std::optional<QString> path = co_await choosing;
    if (!path) co_return false;
    // Written beside the place and moved there whole, so a failed write leaves no half file.
    QSaveFile file(*path);
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) ==
                             static_cast<qint64>(bytes.size()) &&
                         file.commit();
    if (!written) {
        throw std::runtime_error("cannot write " + path->toStdString() + ": " + file.errorString().toStdString());
    }
    co_return true;
}

}  // namespace ondrel::app
