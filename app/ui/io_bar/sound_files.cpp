/*
 * Wraps the app-wide file chooser in two coroutines, one that reads the chosen WAV file whole and
 * one that writes given bytes. A cancelled dialog ends either early with an empty or false result;
 * failures of the file itself leave as exceptions.
 */
#include "app/ui/io_bar/sound_files.hpp"

#include "app/rig/bounded_read.hpp"
#include "app/rig/file_writer.hpp"
#include "app/voice/import_check.hpp"

#include <QFile>
#include <QFileInfo>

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

// Name and bytes are taken by value because the coroutine is suspended while the dialog is open
// and must own what it writes afterwards.
QCoro::Task<bool> saveSound(std::string name, std::vector<std::uint8_t> bytes) {
    auto choosing = fileChooser().savePath(wavType(), QString::fromStdString(name));
    const std::optional<QString> path = co_await choosing;
    if (!path) co_return false;
    writeUserFile(*path, bytes);
    co_return true;
}

}  // namespace ondrel::app
