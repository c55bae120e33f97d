#pragma once
// What a file offered for import must be before anything of it is kept: the one place for the
// rules, so that each new one is added to checkImport (in import.cpp) and every import path meets
// it. Kept apart from import.hpp so that the texts can name a refusal without the archives.
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>

namespace ondrel::app {

// Why a file is no voice to keep.
enum class ImportRefusal {
    notWav,      // no RIFF/WAVE file at all
    noAudio,     // a WAV file with no sound in it (no "data" chunk, or an empty one)
    cutFile,     // a WAV file whose sound was cut off before its first frame
    unreadable,  // a WAV file of an encoding this app does not read
    silent,      // nothing above the floor of silence from start to end
    tooLarge,    // a file larger than importLargestBytes, not read
};

// The largest sound file the app reads whole, for import or from the kept takes: far above any
// stem or take a singer keeps (ten minutes of 96 kHz 24-bit stereo are 346 MB), and a bound on
// what a hostile file can make the app hold.
inline constexpr std::uint64_t importLargestBytes = 500'000'000;

// Thrown by a reader of sound that stops at importLargestBytes.
struct SoundTooLarge : std::runtime_error {
    SoundTooLarge() : std::runtime_error("the sound file is larger than the app reads") {}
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
