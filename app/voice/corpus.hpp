#pragma once
// The voice corpus: chosen reference voices exported into one ZIP archive, each voice's
// "voice.json" and "voice.wav" under one top folder with a manifest, and read back from any such
// archive for restoring into the reference shelf:
//
//   ondrel-voices/<id>/voice.json   the item's JSON, compact UTF-8     deflated
//   ondrel-voices/<id>/voice.wav    the stored WAV bytes, unchanged    stored
//   ondrel-voices/manifest.json     the manifest, compact UTF-8        deflated
//
// Reading follows the manifest wherever it sits, so a corpus renamed or moved into another folder
// of an archive still reads.
#include "app/protocol/json.hpp"
#include "app/voice/voice_library.hpp"
#include "app/voice/zip_tracks_io.hpp"

#include <QCoroTask>
#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel::app {

inline constexpr std::string_view corpusFormat = "ondrel-voices";

// "ondrel-voices-" + the local date (YYYY-MM-DD) + ".zip".
std::string corpusFileName(const QDateTime& time);

// {"format": "ondrel-voices", "version": 1, "exported": local ISO time, "voices": [{"id", "name"}]}.
Json corpusManifest(const std::vector<VoiceItem>& items, const QDateTime& time);

// One voice of a corpus archive: its item and a reader of its WAV (decoded when called; throws
// ZipError when the entry cannot be read).
struct CorpusEntry {
    VoiceItem item;
    std::function<QCoro::Task<WavBytes>()> wav;
};

// The voices of the archive's corpus, in the manifest's order, or none when the archive holds no
// manifest whose "format" is "ondrel-voices". A voice whose id is not a safe text, whose entries
// are missing or whose "voice.json" cannot be read is passed over. Throws FormatError when
// "voices" is not a list or holds something other than objects. Blocks: call it off the UI thread.
std::optional<std::vector<CorpusEntry>> corpusIn(const std::shared_ptr<ZipArchive>& archive);
// corpusIn on a worker thread, completing on the caller's.
QCoro::Task<std::optional<std::vector<CorpusEntry>>> corpusOf(std::shared_ptr<ZipArchive> archive);

}  // namespace ondrel::app
