#pragma once
// Stem import: the WAV files of a multitrack archive (or single picked WAV files) offered for
// import, the lead vocal first by a score of each file's name.
#include "app/voice/zip_tracks_io.hpp"

#include <QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel::app {

// One WAV offered for import.
struct ImportTrack {
    std::string path;     // the entry's full name in the archive, or the picked file's name
    std::string archive;  // the archive's name without ".zip", or "" for a picked file
    std::uint64_t size = 0;  // the entry's uncompressed size; 0 for a picked file
    std::function<QCoro::Task<std::vector<std::uint8_t>>()> load;  // the WAV bytes

    // The path's last segment, without its extension when that segment's last "." is not its
    // first character ("take.2.wav" is "take.2", ".wav" stays whole).
    std::string name() const;
    double leadScore() const;
};

// How much an entry name looks like the lead vocal, from its lower-cased last segment: -9 for what
// is not a WAV (or an AppleDouble "._" companion), else from -5.5 to 4: a voice word 2, a lead
// word 2 more (0.5 without a voice word), a backing word -2.5, an instrument word -3.
double leadVoiceScore(std::string_view path);

// A copy ordered by leadVoiceScore, highest first, equal scores by path in code-unit order.
std::vector<ImportTrack> sortForImport(const std::vector<ImportTrack>& tracks);

// Every WAV file of the archive (score above -9: no folders, other files or "._" companions), in
// archive order; archive names the tracks by fileName without a final ".zip" in any case. Nested
// archives are not opened. Each load decodes its entry afresh and keeps nothing.
std::vector<ImportTrack> tracksOf(const std::shared_ptr<ZipArchive>& archive, std::string_view fileName);
// The same tracks, for loading one after another: an archive decodes an entry only when it is
// read and keeps none of it, so nothing piles up between loads.
std::vector<ImportTrack> tracksIn(const std::shared_ptr<ZipArchive>& archive, std::string_view fileName);

// A file the user picked: a path, or only its bytes.
struct PickedFile {
    QString path;
    std::optional<std::vector<std::uint8_t>> bytes;
};

// The archive of a picked file, opened on a worker thread: through the file when it has a path,
// else from its bytes. Throws ZipError when it is not a ZIP archive.
QCoro::Task<std::shared_ptr<ZipArchive>> openZip(PickedFile file);

}  // namespace ondrel::app
