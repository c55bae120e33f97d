#pragma once
// WAV sounds in the user's files: choosing one to play or to back a workout (pickSound), and
// saving the bytes of a recorded take (saveSound). Both go through the app-wide file chooser.
#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/io_bar/file_chooser.hpp"

namespace ondrel::app {

// A chosen sound: its file name without a final ".wav", and all its bytes, unchecked.
struct PickedSound {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// The one type filter of both dialogs.
FileType wavType();

// The file name of a path with a final ".wav" removed whatever its case ("Riff.WAV" gives "Riff").
std::string soundName(const QString& path);

// Lets the user choose a WAV file; none when cancelled. Throws std::runtime_error when the chosen
// file cannot be read.
QCoro::Task<std::optional<PickedSound>> pickSound();

// Lets the user choose where to save the bytes under the suggested name and writes them there
// whole (writeUserFile): true once written, false when cancelled. Throws SystemFileError, with the
// system's reason, when the file cannot be written.
QCoro::Task<bool> saveSound(std::string name, std::vector<std::uint8_t> bytes);

}  // namespace ondrel::app
