#pragma once
// Writing a voice corpus archive (the layout is in corpus.hpp) through libzip. Every entry is a
// regular file with permission bits 0644 and the time of writing; no folder entries are written.
// The WAVs wait in a private folder beside the archive until it is closed, so an export holds one
// WAV in memory at a time.
#include "app/voice/voice_library.hpp"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::app {

// The stored WAV of an item id, or none (the voice library's readWav).
using WavReader = std::function<QCoro::Task<std::optional<WavBytes>>(std::string id)>;

// Creates the archive at path (replacing any file there) and writes each item that has a WAV, in
// the given order, then the manifest of those written; completes with them. An item without a
// WAV, or whose id cannot name an archive folder, is left out of the archive and the manifest.
// A failure ends the export after closing the archive with what it holds (the partial file
// stays) and is thrown to the caller: FileSystemError or ZipError for the files, WriteError for an
// item that cannot be written as JSON.
QCoro::Task<std::vector<VoiceItem>> writeCorpus(QString path, std::vector<VoiceItem> items, WavReader readWav);

}  // namespace ondrel::app
