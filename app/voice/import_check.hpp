#pragma once
// What a file offered for import must be before anything of it is kept: the one place for the
// rules, so that each new one is added to checkImport (in import.cpp) and every import path meets
// it. Kept apart from import.hpp so that the texts can name a refusal without the archives.
#include <cstdint>
#include <optional>
#include <span>

namespace ondrel::app {

// Why a file is no voice to keep.
enum class ImportRefusal {
    notWav,      // no RIFF/WAVE file at all
    noAudio,     // a WAV file with no sound in it (no "data" chunk, or an empty one)
    cutFile,     // a WAV file whose sound was cut off before its first frame
    unreadable,  // a WAV file of an encoding this app does not read
    silent,      // nothing above the floor of silence from start to end
};

struct ImportCheck {
    std::optional<ImportRefusal> refusal;
    double seconds = 0;  // the length of the sound present
};

// Loudest sample (full scale 1) of a file taken as silence: -60 dBFS.
inline constexpr double importSilence = 0.001;

// Checks the bytes of a file offered for import. Never throws.
ImportCheck checkImport(std::span<const std::uint8_t> bytes);

}  // namespace ondrel::app
