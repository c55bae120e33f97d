#pragma once
// The files a user asks for (a take, a preset, the data, a MIDI file, the WAVs of a corpus):
// written whole or not at all, and, when the system refuses, its reason kept as its error number,
// so that every screen tells the user why in their language.
#include <QString>

#include <cstdint>
#include <exception>
#include <string_view>
#include <vector>

namespace ondrel::app {

class S;

// Writes the bytes to path: to a new file beside it first, flushed to the disk and then moved
// over path, so that a write that fails leaves what was there (and no file of its own). A path
// that names a link writes its target; one that names a device or a pipe is written in place.
// Throws SystemFileError with the error number of the call that failed and the path.
void writeUserFile(const QString& path, std::string_view bytes);
void writeUserFile(const QString& path, const std::vector<std::uint8_t>& bytes);

// Why a write failed, for the user: the system's reason in words of their language when the
// failure carries its error number (SystemFileError), else the failure's own text.
QString writeFailureReason(const std::exception& failure, const S& texts);

}  // namespace ondrel::app
